// The page's half of the web back end (src/platform/web.cpp): the canvas, the
// keyboard and pointer, the pacing of the frame loop and the hold hook. Runs
// inside the generated module, once for each run that web/start.js starts
// (the page, and again for every .3d1 dropped onto it); a run that is
// replaced stops and lets go of the page.
//
// The query parameter holdAt=N stops the demonstration right after frame N
// (counted from 0) has been presented: the frame stays on the canvas, the
// page's title says "held at frame N", and window.marshook.resume() lets it
// go on (window.marshook.holdAt(M) sets the next stop first).

Module.marshook = (function () {
  'use strict';

  const kModeText = 0x03;
  const kMode13h = 0x13;
  const kWidth = 320;
  const kHeight = 200;
  const kFrameMs = 1000 / 70;
  // What a DOS program would find in its keyboard buffer, by the same rule
  // as the window: every key of a PC keyboard that yields a character or a
  // key code, by its place on the keyboard. Modifiers and lock keys alone
  // yield nothing, nor do Print Screen, Pause and the system and media keys.
  const kKeystrokeCode = new RegExp('^(' + [
    'Key[A-Z]', 'Digit[0-9]', 'F[1-9]', 'F1[0-2]', 'Numpad[0-9]',
    'Enter', 'Escape', 'Backspace', 'Tab', 'Space', 'Minus', 'Equal', 'BracketLeft', 'BracketRight',
    'Backslash', 'Semicolon', 'Quote', 'Backquote', 'Comma', 'Period', 'Slash',
    'Insert', 'Home', 'PageUp', 'Delete', 'End', 'PageDown', 'ArrowRight', 'ArrowLeft', 'ArrowDown', 'ArrowUp',
    'NumpadDivide', 'NumpadMultiply', 'NumpadSubtract', 'NumpadAdd', 'NumpadEnter', 'NumpadDecimal',
    // The extra key of 102-key keyboards and the character keys of
    // Japanese, Brazilian and Korean ones.
    'IntlBackslash', 'IntlRo', 'IntlYen', 'KanaMode', 'Convert', 'NonConvert', 'Lang1', 'Lang2',
  ].join('|') + ')$');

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

  function viewerKey(event) {
    // A layout may put [ and ] under AltGr, which comes as Ctrl and Alt.
    if (event.key === '[' || event.key === ']') return kViewerKeyByLabel[event.key];
    if (event.ctrlKey || event.altKey || event.metaKey) return 0;
    return kViewerKeyByCode[event.code] || kViewerKeyByLabel[event.key] || 0;
  }

  function isKeystroke(event) {
    if (kKeystrokeCode.test(event.code)) return true;
    // A character from a key the list does not know (another layout, an
    // input method) is a keystroke all the same.
    return [...event.key].length === 1;
  }

  const canvas = document.getElementById('screen');
  const caption = document.getElementById('caption');
  const context = canvas.getContext('2d', { alpha: false });
  let image = null;

  let keyWaiting = false;
  let deadline = 0;
  let framesShown = 0;
  let holdAt = parseHoldAt(new URLSearchParams(location.search).get('holdAt'));
  let release = null;
  let everOpened = false;
  const run = Module.marshookRun || { view: false };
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

  function setState(state, title, captionText) {
    document.body.dataset.state = state;
    document.title = title;
    caption.textContent = captionText;
  }

  // One turn of the browser's event loop without the timers' 4 ms floor.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  function yieldToBrowser() {
    return new Promise((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(0);
    });
  }

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // The timer for the bulk of the wait, asked to wake a millisecond early
  // (it tends to be that late) and never for less than the 4 ms that nested
  // timers are held to; plain yields for the rest. At least one yield a
  // frame, so that keys and painting are never starved.
  async function waitUntil(time) {
    await yieldToBrowser();
    for (;;) {
      const left = time - performance.now();
      if (left <= 0) return;
      if (left > 5) await sleep(left - 1);
      else await yieldToBrowser();
    }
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

  listen(window, 'keydown', (event) => {
    if (isFullScreenToggle(event)) {
      if (event.code !== 'F11') {
        event.preventDefault();
        if (!event.repeat) toggleFullScreen();
      }
      return;
    }
    if (isKeystroke(event)) keyWaiting = true;
    if (!run.view) return;
    // Held down, the arrow keys repeat: every repeat is a step.
    const key = viewerKey(event);
    if (key !== 0) {
      // Not the browser's: Tab moves no focus, Space and the arrows scroll nothing.
      event.preventDefault();
      queueInput({ type: kInputKey, key, button: 0, dx: 0, dy: 0, wheel: 0, repeat: event.repeat });
    }
  });
  listen(document, 'dblclick', toggleFullScreen);

  // The viewer turns with a drag (the left button, or a finger), and the
  // right button moves its light; motion in sixteenths of a frame pixel of
  // the picture as shown, whatever its size.
  let dragButton = -1;
  let dragPointer = -1;
  let lastX = 0, lastY = 0, restX = 0, restY = 0;
  if (run.view) {
    canvas.style.touchAction = 'none';
    listen(canvas, 'contextmenu', (event) => event.preventDefault());
    listen(canvas, 'pointerdown', (event) => {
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
    });
    listen(canvas, 'pointermove', (event) => {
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
    });
    const endDrag = (event) => {
      if (event.pointerId === dragPointer) dragPointer = -1;
    };
    listen(canvas, 'pointerup', endDrag);
    listen(canvas, 'pointercancel', endDrag);
    listen(canvas, 'wheel', (event) => {
      event.preventDefault();
      // One notch per event, away from the user (scrolling up) nearer.
      if (event.deltaY !== 0) queueInput({ type: kInputWheel, key: 0, button: 0, dx: 0, dy: 0, wheel: event.deltaY < 0 ? 1 : -1 });
    }, { passive: false });
  }

  const page = {
    setMode(mode) {
      if (stopped) return;
      context.fillStyle = '#000';
      context.fillRect(0, 0, kWidth, kHeight);
      if (mode === kMode13h) {
        everOpened = true;
        deadline = performance.now();
        resumedAt = deadline;
        setState('playing', 'marshook', '');
      } else if (mode === kModeText && everOpened) {
        setState('ended', 'marshook \u2014 ended', run.view
          ? 'The viewer has ended. Reload the page to open it again.'
          : 'The demonstration has ended. Reload the page to play it again.');
      }
    },

    showFrame(pixels) {
      if (stopped) return;
      if (image === null || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pixels) {
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, kWidth * kHeight * 4), kWidth, kHeight);
      }
      context.putImageData(image, 0, 0);
    },

    async frameDone(index) {
      // A replaced run sleeps here for good, and is let go of.
      if (stopped) await new Promise(() => {});
      const now = performance.now();
      times[index % times.length] = now;
      work[index % work.length] = now - resumedAt;
      framesShown = index + 1;
      document.body.dataset.frames = String(framesShown);
      if (api.onFrame) api.onFrame(index, image.data);
      if (index === holdAt) {
        // Said in the title and on the body only: the picture stays clean.
        setState('held', 'marshook \u2014 held at frame ' + index, '');
        document.body.dataset.heldAt = String(index);
        await new Promise((resolve) => { release = resolve; });
        deadline = performance.now();
      } else {
        // A frame that took too long moves the schedule instead of being
        // caught up with a burst.
        deadline += kFrameMs;
        if (deadline < now - kFrameMs) deadline = now;
        await waitUntil(deadline);
      }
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
  const api = window.marshook = {
    onFrame: null,
    // What this run shows: the demo or the viewer, and the model given.
    run: { view: !!run.view, model: run.model ? run.model.name : null },
    // Ends this run for the one that replaces it.
    stop() {
      stopped = true;
      delete document.body.dataset.heldAt;
      delete document.body.dataset.frames;
      for (const entry of listeners) entry[0].removeEventListener(entry[1], entry[2], entry[3]);
      listeners.length = 0;
      if (release !== null) {
        const go = release;
        release = null;
        go();
      }
    },
    get frames() { return framesShown; },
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
    if (!stopped) setState('failed', 'marshook \u2014 failed', 'The demonstration stopped: ' + what);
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
  // the page too, not only in the console.
  Module.printErr = (text) => {
    console.error(text);
    if (!stopped && text.trim() !== '') caption.textContent = text;
  };

  if (location.protocol === 'file:') {
    setState('failed', 'marshook \u2014 not served',
      'A page opened from a file cannot load its WebAssembly: serve this folder over http, ' +
      'e.g. python3 -m http.server -b 127.0.0.1 8000');
  } else {
    setState('loading', 'marshook', 'loading\u2026');
  }
  return page;
})();
