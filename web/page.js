// The page's half of the web back end (src/platform/web.cpp): the canvas, the
// keyboard, pointer and buttons, the pacing of the frame loop, the page's own
// keys (F1, Pause, F12) and the hold hook. Runs inside the generated module,
// once for each run that web/start.js starts (the page, and again for every
// .3d1 dropped onto it); a run that is replaced stops and lets go of the page.
//
// A run started for a dropped file (marshookRun.pending) stays off the page
// until its first frame is drawn: only then does it know whether its files
// loaded, and only a run whose files loaded replaces the one playing.
//
// The query parameter holdAt=N stops the demonstration right after frame N
// (counted from 0) has been presented: the frame stays on the canvas, the
// page's title says "held at frame N", and window.marshook.resume() lets it
// go on (window.marshook.holdAt(M) sets the next stop first). The body's
// data-frames says how many frames were shown when it held, paused or ended
// (not at every frame: a change to the page each frame costs the renderer
// measurably more time).

Module.marshook = (function () {
  'use strict';

  const kModeText = 0x03;
  const kMode13h = 0x13;
  const kWidth = 320;
  const kHeight = 200;
  const kFrameMs = 1000 / 70;
  // A frame whose time falls this close after an animation frame's is drawn
  // in it; more than a few frames in one animation frame only after a stall.
  const kTurnSlackMs = 1;
  const kMostFramesATurn = 3;
  // What a DOS program would find in its keyboard buffer, by the same rule
  // as the window: every key of a PC keyboard that yields a character or a
  // key code, by its place on the keyboard. Modifiers and lock keys alone
  // yield nothing, nor do Print Screen, Pause and the system and media keys;
  // F1, F11 and F12 are the page's own (the caption, full screen, a picture).
  const kKeystrokeCode = new RegExp('^(' + [
    'Key[A-Z]', 'Digit[0-9]', 'F[2-9]', 'F10', 'Numpad[0-9]',
    'Enter', 'Escape', 'Backspace', 'Tab', 'Space', 'Minus', 'Equal', 'BracketLeft', 'BracketRight',
    'Backslash', 'Semicolon', 'Quote', 'Backquote', 'Comma', 'Period', 'Slash',
    'Insert', 'Home', 'PageUp', 'Delete', 'End', 'PageDown', 'ArrowRight', 'ArrowLeft', 'ArrowDown', 'ArrowUp',
    'NumpadDivide', 'NumpadMultiply', 'NumpadSubtract', 'NumpadAdd', 'NumpadEnter', 'NumpadDecimal',
    // The extra key of 102-key keyboards and the character keys of
    // Japanese, Brazilian and Korean ones.
    'IntlBackslash', 'IntlRo', 'IntlYen', 'KanaMode', 'Convert', 'NonConvert', 'Lang1', 'Lang2',
  ].join('|') + ')$');
  const kPageKeys = new Set(['F1', 'F11', 'F12', 'Pause']);

  function isFullScreenToggle(event) {
    return event.code === 'F11' || ((event.code === 'Enter' || event.code === 'NumpadEnter') && event.altKey);
  }

  // The viewer's keys (platform/input.h numbers them): by their place on the
  // keyboard where the label varies with the layout, by the label for Z, + and -.
  const kViewerKeyByCode = {
    ArrowLeft: 1, ArrowRight: 2, ArrowUp: 3, ArrowDown: 4, NumpadAdd: 5, NumpadSubtract: 6, Space: 7, Home: 8,
    Digit1: 9, Numpad1: 9, Digit2: 10, Numpad2: 10, Digit3: 11, Numpad3: 11, Tab: 13, Escape: 14, End: 21,
  };
  // [ and ] by the character typed, wherever the layout puts them.
  const kViewerKeyByLabel = {
    z: 12, Z: 12, '+': 5, '=': 5, '-': 6, e: 15, E: 15, b: 16, B: 16, o: 17, O: 17, p: 18, P: 18, '[': 19, ']': 20,
  };
  const kInputKey = 0;
  const kInputDrag = 1;
  const kInputWheel = 2;
  const kDragUnitsPerPixel = 16;
  const kInputQueueSize = 256;
  // A pinch of this ratio is one notch of the wheel (the viewer's distance
  // step is 20 of its 400).
  const kPinchNotch = Math.log(1.05);

  function viewerKey(event) {
    // A layout may put [ and ] under AltGr, which comes as Ctrl and Alt.
    if (event.key === '[' || event.key === ']') return kViewerKeyByLabel[event.key];
    if (event.ctrlKey || event.altKey || event.metaKey) return 0;
    return kViewerKeyByCode[event.code] || kViewerKeyByLabel[event.key] || 0;
  }

  function isKeystroke(event) {
    if (kPageKeys.has(event.code)) return false;
    if (kKeystrokeCode.test(event.code)) return true;
    // A character from a key the list does not know (another layout, an
    // input method) is a keystroke all the same.
    return [...event.key].length === 1;
  }

  const canvas = document.getElementById('screen');
  const status = document.getElementById('status');
  const notice = document.getElementById('notice');
  const pauseButton = document.getElementById('pause');
  const saveLink = document.getElementById('save');
  const context = canvas.getContext('2d', { alpha: false });
  let image = null;
  let framePointer = 0;    // the frame's colour indices in the heap, while mode 13h is on
  let coloursPointer = 0;  // its 256 colours, one RGBA word each

  const run = Module.marshookRun || { view: false };
  let onPage = !run.pending;
  const errorLines = [];  // what a pending run said on stderr, for its refusal
  let keyWaiting = false;
  let framesShown = 0;
  let holdAt = parseHoldAt(new URLSearchParams(location.search).get('holdAt'));
  let release = null;
  let paused = false;
  let unpause = null;
  let everOpened = false;
  let stopped = false;
  const input = [];
  const listeners = [];

  // Every listener of this run, so that a run that is replaced lets go.
  function listen(target, type, handler, options) {
    target.addEventListener(type, handler, options);
    listeners.push([target, type, handler, options]);
  }

  function queueInput(event) {
    if (input.length < kInputQueueSize) input.push(event);
  }

  function queueKey(key, repeat = false) {
    queueInput({ type: kInputKey, key, button: 0, dx: 0, dy: 0, wheel: 0, repeat });
  }

  // When the last frames went out, and how long the program worked on each
  // (from waking up to presenting), for the frame rate; rings, so that a
  // long run does not grow them.
  const times = new Float64Array(256);
  const work = new Float64Array(256);
  let resumedAt = 0;

  function parseHoldAt(text) {
    if (text === null) return -1;
    if (!/^[0-9]+$/.test(text)) {
      console.warn('marshook: holdAt=' + text + ' ignored: expected a frame number (0, 1, 2, ...)');
      return -1;
    }
    return Number(text);
  }

  function setState(state, title, statusText) {
    if (!onPage) return;
    document.body.dataset.state = state;
    document.title = paused && state === 'playing' ? title + ' \u2014 paused' : title;
    status.textContent = statusText;
  }

  // Pacing: a frame waits for the first animation frame at or after its time
  // (1/70 s after the one before), so that the browser paints it and the
  // page sleeps in between. A display slower than 70 Hz gets two frames in
  // some of its animation frames and shows the later one, as a 60 Hz monitor
  // showed a 70 Hz demo; a faster one gets one frame or none.
  let deadline = 0;
  let turn = null;  // wakes the program when its frame's time has come
  let tickAsked = false;
  let lastTick = -Infinity;
  let framesThisTick = 0;

  function askTick() {
    if (tickAsked) return;
    tickAsked = true;
    requestAnimationFrame(onTick);
  }

  function onTick(time) {
    tickAsked = false;
    if (stopped) return;
    lastTick = time;
    framesThisTick = 0;
    if (turn === null || paused) return;
    if (time + kTurnSlackMs >= deadline) {
      const go = turn;
      turn = null;
      ++framesThisTick;
      go();
    } else {
      askTick();
    }
  }

  function waitForTurn() {
    if (lastTick + kTurnSlackMs >= deadline && framesThisTick < kMostFramesATurn) {
      ++framesThisTick;
      return Promise.resolve();
    }
    return new Promise((resolve) => {
      turn = resolve;
      askTick();
    });
  }

  // Browsers allow full screen only from a user gesture: a double click, or
  // Alt+Enter as in the window (F11 is the browser's own).
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  // A word over the picture for a moment (what was saved), or for as long as
  // it holds (paused); never in the frame itself.
  let noticeTimer = 0;
  function showNotice(text, ms) {
    clearTimeout(noticeTimer);
    notice.textContent = text;
    notice.hidden = false;
    if (ms > 0) noticeTimer = setTimeout(() => { notice.hidden = true; if (paused) showNotice(kPausedNotice, 0); }, ms);
  }
  function hideNotice() {
    clearTimeout(noticeTimer);
    notice.hidden = true;
  }
  const kPausedNotice = 'paused \u2014 Pause goes on';

  function setPaused(on) {
    if (on === paused || !everOpened || stopped) return;
    paused = on;
    pauseButton.textContent = paused ? 'go on' : 'pause';
    pauseButton.setAttribute('aria-pressed', String(paused));
    if (paused) {
      document.body.dataset.paused = '';
      if (document.body.dataset.state === 'playing') document.title = 'marshook \u2014 paused';
      showNotice(kPausedNotice, 0);
      return;
    }
    delete document.body.dataset.paused;
    if (document.body.dataset.state === 'playing') document.title = 'marshook';
    hideNotice();
    deadline = performance.now();  // the hold is not a delay to catch up on
    if (unpause !== null) {
      const go = unpause;
      unpause = null;
      go();
    } else if (turn !== null) {
      askTick();
    }
  }

  // The frame on the canvas as the recorder writes it (web/page_png.js); null
  // while there is none.
  function framePng() {
    if (framePointer === 0) return null;
    const rgb = new Uint8Array(768);
    const colours = HEAPU32.subarray(coloursPointer >> 2, (coloursPointer >> 2) + 256);
    for (let c = 0; c < 256; ++c) {
      rgb[3 * c] = colours[c] & 0xff;
      rgb[3 * c + 1] = (colours[c] >>> 8) & 0xff;
      rgb[3 * c + 2] = (colours[c] >>> 16) & 0xff;
    }
    return marshookPng(HEAPU8.subarray(framePointer, framePointer + kWidth * kHeight), rgb);
  }

  // The save link always points at the picture as it is when it is used: a
  // click downloads it, and the link's own menu offers "save link as".
  let savedCount = 0;
  let saveUrl = null;
  function refreshSaveLink() {
    const png = framePng();
    if (png === null) return false;
    if (saveUrl !== null) URL.revokeObjectURL(saveUrl);
    saveUrl = URL.createObjectURL(new Blob([png], { type: 'image/png' }));
    saveLink.href = saveUrl;
    saveLink.download = 'marshook_' + String(savedCount + 1).padStart(4, '0') + '.png';
    return true;
  }
  function saved() {
    ++savedCount;
    showNotice('downloaded ' + saveLink.download, 3000);
  }
  function savePicture() {
    if (!refreshSaveLink()) return;
    saveLink.click();  // its click handler says so
  }

  function onKeyDown(event) {
    if (isFullScreenToggle(event)) {
      if (event.code !== 'F11') {
        event.preventDefault();
        if (!event.repeat) toggleFullScreen();
      }
      return;
    }
    if (kPageKeys.has(event.code)) {
      event.preventDefault();
      if (event.repeat) return;
      if (event.code === 'F1') {
        if ('caption' in document.body.dataset) delete document.body.dataset.caption;
        else document.body.dataset.caption = 'hidden';
      }
      if (event.code === 'Pause') setPaused(!paused);
      if (event.code === 'F12') savePicture();
      return;
    }
    if (isKeystroke(event)) keyWaiting = true;
    if (!run.view) return;
    // Held down, the arrow keys repeat: every repeat is a step.
    const key = viewerKey(event);
    if (key !== 0) {
      // Not the browser's: Tab moves no focus, Space and the arrows scroll nothing.
      event.preventDefault();
      queueKey(key, event.repeat);
    }
  }

  // The viewer turns with a drag (the left button, or a finger), and the
  // right button moves its light; motion in sixteenths of a frame pixel of
  // the picture as shown, whatever its size. Two fingers pinch to come
  // nearer or go farther, as the wheel does.
  let dragButton = -1;
  let dragPointer = -1;
  let lastX = 0, lastY = 0, restX = 0, restY = 0;
  const touches = new Map();  // pointer id -> [x, y] of the fingers down
  let pinchSpread = 0;
  let pinchRest = 0;

  function spread() {
    const [a, b] = [...touches.values()];
    return Math.hypot(a[0] - b[0], a[1] - b[1]);
  }

  function onPointerDown(event) {
    if (event.pointerType === 'touch') {
      touches.set(event.pointerId, [event.clientX, event.clientY]);
      if (touches.size === 2) {
        dragPointer = -1;  // a second finger turns a drag into a pinch
        pinchSpread = spread();
        pinchRest = 0;
      }
      if (touches.size > 1) return;
    }
    if (dragPointer !== -1) return;
    dragButton = event.pointerType !== 'mouse' || event.button === 0 ? 0 : event.button === 2 ? 1 : -1;
    if (dragButton === -1) return;
    dragPointer = event.pointerId;
    lastX = event.clientX;
    lastY = event.clientY;
    restX = restY = 0;
    try {
      canvas.setPointerCapture(event.pointerId);
    } catch (error) {
      // A pointer the browser does not track (a synthetic one): followed all the same.
    }
    event.preventDefault();
  }

  function onPointerMove(event) {
    if (touches.has(event.pointerId)) touches.set(event.pointerId, [event.clientX, event.clientY]);
    if (touches.size === 2 && touches.has(event.pointerId)) {
      const now = spread();
      if (pinchSpread > 0 && now > 0) {
        pinchRest += Math.log(now / pinchSpread) / kPinchNotch;
        const notches = Math.trunc(pinchRest);
        pinchRest -= notches;
        // Fingers apart: nearer, as the wheel turned away from the user.
        if (notches !== 0) queueInput({ type: kInputWheel, key: 0, button: 0, dx: 0, dy: 0, wheel: notches });
      }
      pinchSpread = now;
      return;
    }
    if (event.pointerId !== dragPointer) return;
    const box = canvas.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0) return;
    // The rests are kept scaled by the picture's size, so that whole
    // pixels of motion add up exactly, as in the window.
    restX += (event.clientX - lastX) * kDragUnitsPerPixel * kWidth;
    restY += (event.clientY - lastY) * kDragUnitsPerPixel * kHeight;
    lastX = event.clientX;
    lastY = event.clientY;
    const dx = Math.trunc(restX / box.width), dy = Math.trunc(restY / box.height);
    restX -= dx * box.width;
    restY -= dy * box.height;
    if (dx !== 0 || dy !== 0) queueInput({ type: kInputDrag, key: 0, button: dragButton, dx, dy, wheel: 0 });
  }

  function onPointerEnd(event) {
    touches.delete(event.pointerId);
    if (touches.size < 2) pinchSpread = 0;
    if (event.pointerId === dragPointer) dragPointer = -1;
  }

  function onWheel(event) {
    event.preventDefault();
    // One notch per event, away from the user (scrolling up) nearer.
    if (event.deltaY !== 0) queueInput({ type: kInputWheel, key: 0, button: 0, dx: 0, dy: 0, wheel: event.deltaY < 0 ? 1 : -1 });
  }

  // The right button moves the light, so the canvas's menu is the browser's
  // only while paused or with Shift held; the save link's menu always is.
  function onContextMenu(event) {
    if (!paused && !event.shiftKey) event.preventDefault();
  }

  // The page takes its keys, pointer and buttons once it is the run shown.
  function attach() {
    listen(window, 'keydown', onKeyDown);
    listen(document, 'dblclick', (event) => {
      // Not on a button or a link, where a quick second press is just that.
      if (!(event.target instanceof Element && event.target.closest('button, a, #caption'))) toggleFullScreen();
    });
    listen(pauseButton, 'click', () => setPaused(!paused));
    listen(saveLink, 'click', (event) => {
      // A click on the link itself: the picture of this moment.
      if (event.isTrusted && !refreshSaveLink()) {
        event.preventDefault();
        return;
      }
      saved();
    });
    listen(saveLink, 'contextmenu', refreshSaveLink);
    // Pressed, a button takes no focus: Space and Tab stay the viewer's.
    listen(document.getElementById('controls'), 'mousedown', (event) => event.preventDefault());
    for (const button of document.querySelectorAll('#controls button[data-key]')) {
      listen(button, 'click', () => queueKey(Number(button.dataset.key)));
    }
    if (!run.view) return;
    canvas.style.touchAction = 'none';
    listen(canvas, 'contextmenu', onContextMenu);
    listen(canvas, 'pointerdown', onPointerDown);
    listen(canvas, 'pointermove', onPointerMove);
    listen(canvas, 'pointerup', onPointerEnd);
    listen(canvas, 'pointercancel', onPointerEnd);
    listen(canvas, 'wheel', onWheel, { passive: false });
  }

  // A pending run's first frame: shown, and the run the page's, when every
  // file loaded; otherwise it stops here and the run before plays on.
  function decide() {
    const failed = Module._marshookLoadFailures() > 0;
    if (failed) {
      stopped = true;
      run.refused(errorLines.length > 0 ? errorLines.join('\n') : 'it could not be loaded');
      return false;
    }
    onPage = true;
    run.accepted(api);
    window.marshook = api;
    attach();
    // A warning of a model that plays all the same stays in view.
    setState('playing', 'marshook', errorLines.join('; '));
    deadline = performance.now();
    return true;
  }

  const page = {
    setMode(mode) {
      if (stopped) return;
      framePointer = 0;
      if (mode === kMode13h) {
        everOpened = true;
        deadline = performance.now();
        resumedAt = deadline;
      }
      if (!onPage) return;
      context.fillStyle = '#000';
      context.fillRect(0, 0, kWidth, kHeight);
      if (mode === kMode13h) {
        setState('playing', 'marshook', '');
      } else if (mode === kModeText && everOpened) {
        setPaused(false);
        document.body.dataset.frames = String(framesShown);
        setState('ended', 'marshook \u2014 ended', run.view
          ? 'The viewer has ended. Reload the page to open it again.'
          : 'The demonstration has ended. Reload the page to play it again.');
      }
    },

    showFrame(pixels, frame, colours) {
      if (stopped) return;
      framePointer = frame;
      coloursPointer = colours;
      if (image === null || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pixels) {
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, kWidth * kHeight * 4), kWidth, kHeight);
      }
      if (onPage) context.putImageData(image, 0, 0);
    },

    async frameDone(index) {
      // A replaced run sleeps here for good, and is let go of.
      if (stopped) await new Promise(() => {});
      if (!onPage) {
        if (!decide()) await new Promise(() => {});
        context.putImageData(image, 0, 0);
      }
      const now = performance.now();
      times[index % times.length] = now;
      work[index % work.length] = now - resumedAt;
      framesShown = index + 1;
      if (api.onFrame) api.onFrame(index, image.data);
      if (index === holdAt) {
        // Said in the title and on the body only: the picture stays clean.
        setState('held', 'marshook \u2014 held at frame ' + index, '');
        document.body.dataset.frames = String(framesShown);
        document.body.dataset.heldAt = String(index);
        await new Promise((resolve) => { release = resolve; });
        deadline = performance.now();
      } else {
        // A frame that took too long moves the schedule instead of being
        // caught up with a burst.
        deadline += kFrameMs;
        if (deadline < now - kFrameMs) deadline = now;
      }
      if (paused && !stopped) {
        document.body.dataset.frames = String(framesShown);
        await new Promise((resolve) => { unpause = resolve; });
      }
      if (!stopped) await waitForTurn();
      if (stopped) await new Promise(() => {});
      resumedAt = performance.now();
    },

    keyWaiting() {
      return keyWaiting;
    },

    nextInput(word) {
      if (input.length === 0) return 0;
      const event = input.shift();
      HEAP32[word] = event.type;
      HEAP32[word + 1] = event.key;
      HEAP32[word + 2] = event.button;
      HEAP32[word + 3] = event.dx;
      HEAP32[word + 4] = event.dy;
      HEAP32[word + 5] = event.wheel;
      HEAP32[word + 6] = event.repeat ? 1 : 0;
      return 1;
    },

    console(text) {
      console.log(text);
    },
  };

  // For tests and the curious: the hold hook, the frame times, and onFrame,
  // called with the frame's number and its RGBA bytes as each frame is shown.
  const api = {
    onFrame: null,
    // What this run shows: the demo or the viewer, and the model given.
    run: { view: !!run.view, model: run.model ? run.model.name : null },
    // Ends this run for the one that replaces it.
    stop() {
      stopped = true;
      if (onPage) {
        delete document.body.dataset.heldAt;
        delete document.body.dataset.frames;
        delete document.body.dataset.paused;
        hideNotice();
      }
      for (const entry of listeners) entry[0].removeEventListener(entry[1], entry[2], entry[3]);
      listeners.length = 0;
      for (const hook of [release, unpause, turn]) if (hook !== null) hook();
      release = unpause = turn = null;
    },
    get frames() { return framesShown; },
    get paused() { return paused; },
    holdAt(frame) { holdAt = frame; },
    resume() {
      if (release === null) return false;
      const go = release;
      release = null;
      delete document.body.dataset.heldAt;
      setState('playing', 'marshook', '');
      go();
      return true;
    },
    // The PNG that F12 saves now, or null before the first frame.
    picture: framePng,
    // Milliseconds between the last count + 1 frames presented.
    frameIntervals(count) {
      const n = Math.min(count, framesShown - 1, times.length - 1);
      const intervals = [];
      for (let i = framesShown - n; i < framesShown; ++i) {
        intervals.push(times[i % times.length] - times[(i - 1) % times.length]);
      }
      return intervals;
    },
    // Milliseconds the program worked on each of the last count frames.
    frameWork(count) {
      const n = Math.min(count, framesShown - 1, work.length);
      const result = [];
      for (let i = framesShown - n; i < framesShown; ++i) result.push(work[i % work.length]);
      return result;
    },
  };

  Module.onAbort = (what) => {
    if (stopped) return;
    if (!onPage) {
      stopped = true;
      run.refused('it stopped the program: ' + what);
      return;
    }
    setState('failed', 'marshook \u2014 failed', 'The demonstration stopped: ' + what);
  };

  // A model given or dropped goes into the page's file system before main
  // runs; the program is told its path.
  if (run.model) {
    Module.preRun = [].concat(Module.preRun || [], () => {
      FS.mkdir('/model');
      FS.writeFile('/model/' + run.model.name, new Uint8Array(run.model.bytes));
    });
  }
  // What the program says on stderr (a model that did not load) is said on
  // the page too, not only in the console; named as the visitor named it.
  Module.printErr = (text) => {
    console.error(text);
    if (stopped || text.trim() === '') return;
    const line = text.split('/model/').join('');
    if (onPage) status.textContent = line;
    else errorLines.push(line);
  };

  run.api = api;
  if (onPage) {
    window.marshook = api;
    attach();
    if (location.protocol === 'file:') {
      setState('failed', 'marshook \u2014 not served',
        'A page opened from a file cannot load its WebAssembly: serve this folder over http, ' +
        'e.g. python3 -m http.server -b 127.0.0.1 8000');
    } else {
      setState('loading', 'marshook', 'loading\u2026');
    }
  }
  return page;
})();
