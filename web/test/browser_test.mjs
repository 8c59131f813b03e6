// The web page in a real browser: serves the built page on 127.0.0.1, opens
// it in headless Chromium, holds the demonstration at known frames through
// the page's holdAt hook and compares the canvas with the recorder's PNG of
// the same frame, pixel for pixel; then presses keys in the third phase and
// checks that only a real keystroke ends it. Measures the frame rate. Then
// the viewer (?view), turned by keys, a mouse drag and a touch drag, against
// the recorder's stills, and a model of one's own: ?model=NAME and a .3d1
// dropped onto the page, against the recorder's frames of that model; a
// file that is no model, or one the loader refuses, leaves the run playing.
// The page's own parts: the caption under the picture, Pause, F1, F12's PNG
// (the recorder's bytes, downloaded), the viewer's buttons and pinch on a
// phone-sized touch screen, and what its pacing costs the renderer.
//
// node browser_test.mjs --page BUILD/web --frames DIR [--stills DIR --model FILE
//                       --model-frames DIR] [--out DIR]
//   --frames:       the recorder's frame_NNNN.png files (marshook-record --png DIR)
//   --stills:       the recorder's stills of the viewer's steps (web/test/run names them)
//   --model:        a .3d1 of our own other than tour.3d1, served beside the page
//   --model-frames: the recorder's frames of the demo with that model (--model)
//   --out:          where screenshots and any mismatching canvas go

import { createReadStream, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { runInNewContext } from 'node:vm';

import { describe, findChromium, launch, measurePage, measurePlainLoop, serveFolder } from './cpu.mjs';
import { readPng, writePng } from './png.mjs';

const kWidth = 320;
const kHeight = 200;
const kLetterFrames = 52;
const kGouraudFrames = 250;
const kModeMessage = 'ROZI mode ..............';
const kPaletteError = 'PalData ...load error !!!!!!!!!!!!';

// Frames compared with the recorder: the first, both sides of each phase
// change, and one inside each phase (the screenshots).
const kHeldFrames = [0, 30, kLetterFrames - 1, kLetterFrames, 150,
  kLetterFrames + kGouraudFrames - 1, kLetterFrames + kGouraudFrames, 330];
const kScreenshotFrames = new Set([30, 150, 330]);

function parseArguments(argv) {
  const options = { page: null, frames: null, out: null, stills: null, model: null, 'model-frames': null };
  for (let i = 2; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (!(name in options) || i + 1 >= argv.length) {
      console.error(`browser_test: unknown or incomplete argument '${argv[i]}'`);
      console.error('usage: node browser_test.mjs --page BUILD/web --frames DIR [--out DIR]');
      process.exit(2);
    }
    options[name] = resolve(argv[i + 1]);
  }
  if (options.page === null || options.frames === null) {
    console.error('usage: node browser_test.mjs --page BUILD/web --frames DIR [--out DIR]');
    process.exit(2);
  }
  options.out ??= mkdtempSync(join(tmpdir(), 'marshook-web-'));
  mkdirSync(options.out, { recursive: true });
  return options;
}

// The page's folder over http, and the one model file as if it lay beside
// the page.
function serve(root, model) {
  return serveFolder(root, (path, response) => {
    if (model === null || path !== '/' + basename(model)) return false;
    response.writeHead(200, { 'Content-Type': 'text/plain' });
    createReadStream(model).pipe(response);
    return true;
  });
}

let passed = 0;
let failed = 0;
function check(ok, what, detail = '') {
  if (ok) {
    ++passed;
    console.log(`ok    ${what}`);
  } else {
    ++failed;
    console.log(`FAIL  ${what}${detail ? ': ' + detail : ''}`);
  }
  return ok;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n === 0 ? NaN : n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// FNV-1a over the frame's 32-bit words: the page runs the same function on
// every frame it shows, so that all of them can be compared, not only the
// held ones.
function frameHash(rgba) {
  const bytes = rgba.byteOffset % 4 === 0 ? rgba : new Uint8Array(rgba);
  const words = new Uint32Array(bytes.buffer, bytes.byteOffset, bytes.length >> 2);
  let hash = 0x811c9dc5;
  for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 0x01000193);
  return hash >>> 0;
}

function recorderFrame(options, frame) {
  const path = join(options.frames, `frame_${String(frame).padStart(4, '0')}.png`);
  return existsSync(path) ? readPng(readFileSync(path), path) : null;
}

async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

function compareFrame(actual, frame, options, folder = options.frames, label = `frame ${frame}`) {
  const name = `frame_${String(frame).padStart(4, '0')}.png`;
  return comparePicture(actual, join(folder, name), label, options);
}

// The canvas against one of the recorder's PNGs, every pixel; `rows` limits
// the comparison to those rows (the overlay covers the others).
function comparePicture(actual, path, what, options, rows = [0, kHeight]) {
  const frame = basename(path, '.png');
  if (!existsSync(path)) return check(false, `${what} equals the recorder's`, `${path} is missing`);
  const expected = readPng(readFileSync(path), path);
  if (expected.width !== kWidth || expected.height !== kHeight || actual.length !== kWidth * kHeight * 4) {
    return check(false, `${what} equals the recorder's`,
      `sizes differ: ${path} is ${expected.width}x${expected.height}, canvas gave ${actual.length} bytes`);
  }
  let differing = 0;
  let first = -1;
  for (let p = rows[0] * kWidth; p < rows[1] * kWidth; ++p) {
    const o = p * 4;
    if (actual[o] !== expected.rgba[o] || actual[o + 1] !== expected.rgba[o + 1] || actual[o + 2] !== expected.rgba[o + 2] ||
        actual[o + 3] !== 255) {
      if (first < 0) first = p;
      ++differing;
    }
  }
  let detail = '';
  if (differing > 0) {
    const o = first * 4;
    const canvasFile = join(options.out, `canvas_${frame}.png`);
    writeFileSync(canvasFile, writePng(kWidth, kHeight, actual));
    detail = `${differing} pixels differ; first at column ${first % kWidth}, row ${Math.floor(first / kWidth)}: ` +
      `canvas ${[...actual.subarray(o, o + 4)]}, recorder ${[...expected.rgba.subarray(o, o + 3)]}; canvas saved to ${canvasFile}`;
  }
  let coloured = 0;
  for (let p = 0; p < kWidth * kHeight; ++p) {
    if (expected.rgba[p * 4] | expected.rgba[p * 4 + 1] | expected.rgba[p * 4 + 2]) ++coloured;
  }
  return check(differing === 0, `${what} equals the recorder's, every pixel${rows[0] > 0 ? ` of rows ${rows[0]} to ${rows[1] - 1}` : ''} (${coloured} not black)`, detail);
}

async function waitForHold(page, frame) {
  const held = await page.waitForFunction((f) => document.body.dataset.heldAt === String(f) || document.body.dataset.state === 'failed',
    frame, { timeout: 60000, polling: 20 }).then(() => true, () => false);
  if (!held) return check(false, `the page holds at frame ${frame}`, 'timed out');
  const state = await page.evaluate(() => [document.body.dataset.state, document.title, document.body.dataset.frames]);
  return check(state[0] === 'held' && state[1] === `marshook \u2014 held at frame ${frame}` && state[2] === String(frame + 1),
    `the page holds at frame ${frame} and says so`, `state ${state[0]}, title '${state[1]}', frames ${state[2]}`);
}

async function resumeTo(page, frame) {
  await page.evaluate((f) => {
    window.marshook.holdAt(f);
    return window.marshook.resume();
  }, frame);
}

// The picture: 4:3, as large as the room above the caption and the buttons
// allows in whole steps of 4 x 3 pixels, centred in it, pixels kept sharp; the caption under it, inside
// the page and clear of the picture. In full screen the caption is hidden
// and the room is the whole screen.
async function checkLayout(page, where) {
  const layout = await page.evaluate(() => {
    const rect = (element) => {
      const r = element.getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    };
    const caption = document.getElementById('caption');
    return { box: rect(document.getElementById('screen')), room: rect(document.getElementById('stage')),
      caption: getComputedStyle(caption).display === 'none' ? null : rect(caption),
      page: [innerWidth, innerHeight], full: document.fullscreenElement !== null,
      rendering: getComputedStyle(document.getElementById('screen')).imageRendering };
  });
  const [left, top, width, height] = layout.box;
  const [roomLeft, roomTop, roomWidth, roomHeight] = layout.room;
  const fits = Math.abs(width / height - 4 / 3) < 0.01 && Math.abs((left - roomLeft) * 2 + width - roomWidth) < 1.5 &&
    Math.abs((top - roomTop) * 2 + height - roomHeight) < 1.5 &&
    (roomHeight - height < 3 || roomWidth - width < 4) && layout.rendering === 'pixelated';
  const room = layout.full
    ? layout.caption === null && roomTop === 0 && Math.abs(roomHeight - layout.page[1]) < 1
    : layout.caption !== null && layout.caption[1] >= top + height - 0.5 &&
      layout.caption[1] + layout.caption[3] <= layout.page[1] + 0.5 && layout.caption[3] > 20;
  return check(fits && room, layout.full
    ? `the canvas is shown at 4:3, centred and as large as the screen allows, pixelated, the caption hidden, ${where}`
    : `the canvas is shown at 4:3, centred and as large as the room above the caption allows, pixelated, the caption under it, ${where}`,
  JSON.stringify(layout));
}

// What the page saves, as a user gets it: the download's bytes.
async function download(page, action) {
  const [saved] = await Promise.all([page.waitForEvent('download', { timeout: 10000 }), action()]);
  return { name: saved.suggestedFilename(), bytes: readFileSync(await saved.path()) };
}

function checkSaved(saved, path, what) {
  const expected = existsSync(path) ? readFileSync(path) : null;
  let first = -1;
  if (expected !== null) {
    const n = Math.min(expected.length, saved.bytes.length);
    for (let i = 0; i < n && first < 0; ++i) if (expected[i] !== saved.bytes[i]) first = i;
    if (first < 0 && expected.length !== saved.bytes.length) first = n;
  }
  if (expected !== null && first >= 0) writeFileSync(join(dirname(path), `page_${basename(path)}`), saved.bytes);
  return check(expected !== null && first < 0 && /^marshook_\d{4}\.png$/.test(saved.name),
    `${what} downloads ${saved.name}, byte for byte the recorder's ${basename(path)} (${saved.bytes.length} bytes)`,
    expected === null ? `${path} is missing` : `first difference at byte ${first} of ${expected.length}`);
}

// The page's PNG writer (web/page_png.js with pako, as the page loads them)
// on every frame the recorder wrote: the same bytes for each.
function pngWriterTests(options) {
  const cache = join(options.page, '..', 'CMakeCache.txt');
  const cached = existsSync(cache) && /^MARSHOOK_PAKO_DEFLATE:FILEPATH=(.*)$/m.exec(readFileSync(cache, 'utf8'));
  const pako = cached ? cached[1] : '/usr/share/nodejs/pako/dist/pako_deflate.min.js';
  const source = readFileSync(pako, 'utf8') + '\n' + readFileSync(new URL('../page_png.js', import.meta.url), 'utf8');
  const encode = runInNewContext(source + '\nmarshookPng');
  const folders = [options.frames, options['model-frames'], options.stills].filter((f) => f !== null);
  let count = 0;
  const differing = [];
  for (const folder of folders) {
    for (const name of readdirSync(folder).filter((n) => n.endsWith('.png')).sort()) {
      const bytes = readFileSync(join(folder, name));
      const { indices, palette } = readPng(bytes, name);
      const mine = encode(new Uint8Array(indices), new Uint8Array(palette));
      ++count;
      if (!bytes.equals(Buffer.from(mine))) differing.push(name);
    }
  }
  check(count > 600 && differing.length === 0, `the page's PNG writer gives the recorder's bytes for all ${count} of its PNGs`,
    `${differing.length} differ: ${differing.slice(0, 5).join(', ')}`);
}

// Whether the browser's own menu would open there (the page did not cancel it).
function menuAllowed(selector) {
  return document.querySelector(selector).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
}

async function captionText(page) {
  return page.evaluate(() => [...document.querySelectorAll('#caption .help')]
    .filter((p) => getComputedStyle(p).display !== 'none').map((p) => p.textContent.replace(/\s+/g, ' ').trim()).join('\n'));
}

async function main() {
  const options = parseArguments(process.argv);
  const executablePath = findChromium();
  if (executablePath === null) {
    console.error('browser_test: no chromium on PATH (apt-get install chromium)');
    process.exit(1);
  }
  for (const file of ['index.html', 'index.js', 'index.wasm', 'index.data']) {
    if (!existsSync(join(options.page, file))) {
      console.error(`browser_test: ${join(options.page, file)} is missing: build the page first`);
      process.exit(1);
    }
  }

  pngWriterTests(options);
  const server = await serve(options.page, options.model);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const browser = await launch(executablePath);
  const context = browser.context;
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    const messages = [];
    const pageErrors = [];
    page.on('console', (message) => messages.push(message.text()));
    page.on('pageerror', (error) => pageErrors.push(String(error)));

    await page.goto(`${url}?holdAt=${kHeldFrames[0]}`);
    const timing = {};
    for (let i = 0; i < kHeldFrames.length; ++i) {
      const frame = kHeldFrames[i];
      if (!(await waitForHold(page, frame))) break;
      const pixels = await canvasPixels(page);
      if (frame === kHeldFrames[0]) {
        check(messages.includes(kModeMessage), `the console shows "${kModeMessage}" as one message`,
          `console: ${JSON.stringify(messages)}`);
        // From here on the page fingerprints every frame it shows.
        await page.evaluate(([first, hashSource]) => {
          const hash = new Function('return ' + hashSource)();
          window.frameHashes = [first];
          window.marshook.onFrame = (index, rgba) => { window.frameHashes[index] = hash(rgba); };
        }, [frameHash(pixels), frameHash.toString()]);
      }
      compareFrame(pixels, frame, options);
      if (kScreenshotFrames.has(frame)) {
        await page.screenshot({ path: join(options.out, `page_frame_${frame}.png`) });
      }
      if (frame === 150) {
        // F12: the frame held, as the recorder's --png wrote it.
        checkSaved(await download(page, () => page.keyboard.press('F12')), join(options.frames, 'frame_0150.png'),
          'F12 in the demo');
      }
      // Frame times of the stretch just played, none of it held.
      if (frame === kLetterFrames + kGouraudFrames - 1) timing.gouraud = await page.evaluate(() => [window.marshook.frameIntervals(120), window.marshook.frameWork(120)]);
      if (frame === 330) timing.normal = await page.evaluate(() => [window.marshook.frameIntervals(25), window.marshook.frameWork(25)]);
      if (i + 1 < kHeldFrames.length) await resumeTo(page, kHeldFrames[i + 1]);
    }

    await checkLayout(page, 'in the page');
    const words = await captionText(page);
    check(/3D demo/.test(words) && /A key ends it/.test(words) && /F12/.test(words) && /Pause/.test(words) &&
      /Drop a \.3d1 model/.test(words) && /marshook-import/.test(words) && /\?view/.test(words),
    'the caption says what this is, its keys, that a model can be dropped, and ?view', words);
    await page.locator('#caption').screenshot({ path: join(options.out, 'page_caption.png') });

    // In the third phase now. A click, a modifier key alone and the page's
    // own keys (F1 hides the caption's words, Pause holds) are no keystroke;
    // a double click and Alt+Enter toggle full screen and are none either.
    const last = kHeldFrames[kHeldFrames.length - 1];
    await page.mouse.click(640, 300);
    for (const key of ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock']) await page.keyboard.press(key);
    await page.keyboard.press('F1');
    const hidden = await captionText(page);
    await page.keyboard.press('F1');
    check(hidden === '' && (await captionText(page)) === words, 'F1 hides the caption\'s words and shows them again');
    check(await page.evaluate(menuAllowed, '#screen'), 'the demo leaves the canvas\'s menu (save image) to the browser');
    await page.mouse.dblclick(640, 300);
    const full = await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 })
      .then(() => true, () => false);
    if (check(full, 'a double click puts the page in full screen')) {
      await checkLayout(page, 'in full screen');
      await page.keyboard.press('Alt+Enter');
      check(await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 })
        .then(() => true, () => false), 'Alt+Enter leaves full screen');
    }
    // Pause while held: let go, the demo stays at the frame it showed.
    await page.keyboard.press('Pause');
    await resumeTo(page, last + 5);
    await page.waitForTimeout(300);
    const pausedState = await page.evaluate(() => [document.body.dataset.frames, 'paused' in document.body.dataset,
      document.title, document.getElementById('notice').hidden ? null : document.getElementById('notice').textContent]);
    check(pausedState[0] === String(last + 1) && pausedState[1] && pausedState[2] === 'marshook \u2014 paused' &&
      /paused/.test(pausedState[3] ?? ''), 'Pause holds the demo and says so over the picture and in the title',
    JSON.stringify(pausedState));
    await page.screenshot({ path: join(options.out, 'page_paused.png') });
    await page.keyboard.press('Pause');
    await waitForHold(page, last + 5);
    check(await page.evaluate(() => document.body.dataset.state) === 'held' &&
      await page.evaluate(() => document.getElementById('notice').hidden),
    'clicks, modifier keys alone, F1, Pause and the full-screen toggles do not end the third phase');

    // A real key, pressed while held: the next loop test finds it waiting and
    // the demonstration ends before drawing another frame.
    await page.keyboard.press('x');
    await resumeTo(page, -1);
    await page.waitForFunction(() => ['ended', 'failed'].includes(document.body.dataset.state), null, { timeout: 30000 });
    const end = await page.evaluate(() => ({
      state: document.body.dataset.state,
      frames: document.body.dataset.frames,
      status: document.getElementById('status').textContent,
      title: document.title,
    }));
    check(end.state === 'ended' && end.frames === String(last + 6) && /ended/.test(end.status) && /ended/.test(end.title),
      `a key ends the demonstration at the next frame's test (${last + 6} frames shown) and the page says so`,
      JSON.stringify(end));
    const black = (await canvasPixels(page)).every((v, i) => (i % 4 === 3 ? v === 255 : v === 0));
    check(black, 'after the return to text mode the canvas is black');
    await page.screenshot({ path: join(options.out, 'page_ended.png') });

    // Every frame the page showed, against the recorder's.
    const hashes = await page.evaluate(() => window.frameHashes);
    const differing = [];
    let missing = 0;
    for (let frame = 0; frame < hashes.length; ++frame) {
      const expected = recorderFrame(options, frame);
      if (expected === null) ++missing;
      else if (hashes[frame] !== frameHash(expected.rgba)) differing.push(frame);
    }
    check(hashes.length === last + 6 && missing === 0 && differing.length === 0,
      `all ${hashes.length} frames shown equal the recorder's`,
      `${differing.length} differ (first: ${differing.slice(0, 10).join(', ')}), ${missing} missing from ${options.frames}`);

    check(messages.filter((m) => m === kModeMessage).length === 1 && !messages.includes(kPaletteError),
      'the console shows the mode message once and no palette error', JSON.stringify(messages));
    check(pageErrors.length === 0, 'no script error on the page', pageErrors.join('; '));

    // Pacing: reported, never asserted (shared machines are noisy). Frames
    // wait for the browser's animation frames, so a 60 Hz one gets two in
    // some: the rate is over the whole stretch.
    for (const [phase, [intervals, work]] of Object.entries(timing)) {
      const total = intervals.reduce((a, b) => a + b, 0);
      console.log(`frame interval, ${phase} phase: median ${median(intervals).toFixed(2)} ms over ${intervals.length} frames ` +
        `(${(1000 * intervals.length / total).toFixed(1)} frames a second; aim 70), ` +
        `slowest ${Math.max(...intervals).toFixed(2)} ms, fastest ${Math.min(...intervals).toFixed(2)} ms; ` +
        `drawing a frame took median ${median(work).toFixed(2)} ms`);
    }
    console.log(describe('plain requestAnimationFrame loop at 70 Hz', await measurePlainLoop(page)));
    console.log(describe('the page, third phase', await measurePage(page, url)));
    if (options.stills !== null && options.model !== null && options['model-frames'] !== null) {
      await viewerTests(page, url, options, pageErrors);
      await phoneTests(context, url, options);
      await modelTests(page, url, options, pageErrors);
    } else {
      console.log('(no --stills, --model and --model-frames: the viewer and model checks are left out)');
    }
    console.log(`screenshots in ${options.out}`);
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

// Drops a file onto the page as a user would, from bytes; an unreadable one
// fails as a file gone since it was picked up does.
async function dropFile(page, name, bytes, unreadable = false) {
  await page.evaluate(([fileName, base64, fails]) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    const file = new File([data], fileName);
    if (fails) file.arrayBuffer = () => Promise.reject(new DOMException('the file could not be read', 'NotReadableError'));
    transfer.items.add(file);
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [name, Buffer.from(bytes).toString('base64'), unreadable]);
}

// A touch drag through pointer events, as a finger's reach the page.
async function touchDrag(page, from, to, steps) {
  await page.evaluate(([start, end, count]) => {
    const canvas = document.getElementById('screen');
    const fire = (type, x, y) => canvas.dispatchEvent(new PointerEvent(type, {
      pointerId: 41, pointerType: 'touch', isPrimary: true, clientX: x, clientY: y, bubbles: true, cancelable: true,
      buttons: type === 'pointerup' ? 0 : 1 }));
    fire('pointerdown', start[0], start[1]);
    for (let i = 1; i <= count; ++i) {
      fire('pointermove', start[0] + (end[0] - start[0]) * i / count, start[1] + (end[1] - start[1]) * i / count);
    }
    fire('pointerup', end[0], end[1]);
  }, [from, to, steps]);
}

// The viewer: each step's held frame against the recorder's still of the
// view that step leaves (web/test/run makes them with --still).
async function viewerTests(page, url, options, pageErrors) {
  const still = (name) => join(options.stills, `${name}.png`);
  // A page as tall as makes the picture 960 x 720 above its caption and buttons.
  await page.goto(`${url}?view&holdAt=0`);
  if (!(await waitForHold(page, 0))) return;
  const below = await page.evaluate(() => innerHeight - document.getElementById('stage').getBoundingClientRect().height);
  await page.setViewportSize({ width: 1280, height: 720 + Math.round(below) });
  comparePicture(await canvasPixels(page), still('home'), 'the viewer at the demo\'s start (Gouraud, 67, -61, 400)', options);
  checkSaved(await download(page, () => page.keyboard.press('F12')), still('home'), 'F12 in the viewer');
  const controls = await page.evaluate(() => [...document.querySelectorAll('#controls > *')]
    .filter((e) => e.getBoundingClientRect().width > 0).map((e) => e.textContent));
  check(controls.join(',') === 'pause,save picture', 'the viewer shows a pause and a save button, and with a mouse no touch buttons',
    JSON.stringify(controls));
  check(!(await page.evaluate(menuAllowed, '#screen')) && (await page.evaluate(menuAllowed, '#save')),
    'the right button is the viewer\'s on the canvas, the save button keeps the browser\'s menu (save link as)');

  // Three steps right, one up, flat shading: 69, -55.
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowUp', 'Digit1']) await page.keyboard.press(key);
  await resumeTo(page, 1);
  if (!(await waitForHold(page, 1))) return;
  comparePicture(await canvasPixels(page), still('keys'), 'the viewer after Right, Right, Right, Up, 1 (flat, 69, -55)', options);

  // A mouse drag of 96 of the 960 pixels the picture is wide: 32 frame
  // pixels, 16 steps of azimuth.
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
  const cx = Math.round(box[0] + box[2] / 2), cy = Math.round(box[1] + box[3] / 2);
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 96, cy, { steps: 4 });
  await page.mouse.up();
  await resumeTo(page, 2);
  if (!(await waitForHold(page, 2))) return;
  check(box[2] === 960, 'the picture is 960 pixels wide', JSON.stringify(box));
  comparePicture(await canvasPixels(page), still('drag'), 'the viewer after a mouse drag to the right (flat, 69, -39)', options);
  await page.screenshot({ path: join(options.out, 'page_view_drag.png') });

  // The depth view of the per-pixel pass, then a touch drag to the left.
  await page.keyboard.press('z');
  await page.keyboard.press('Digit3');
  await resumeTo(page, 3);
  if (!(await waitForHold(page, 3))) return;
  comparePicture(await canvasPixels(page), still('depth'), 'the depth view after Z, 3 (normal, 69, -39)', options);
  checkSaved(await download(page, () => page.click('#save')), still('depth'), 'the save button in the depth view');
  await page.click('#pause');
  const pausedMenu = await page.evaluate(menuAllowed, '#screen');
  await page.click('#pause');
  check(pausedMenu && !(await page.evaluate(menuAllowed, '#screen')),
    'paused by its button, the viewer leaves the canvas\'s menu (save image) to the browser, and takes it back going on');
  await touchDrag(page, [cx, cy], [cx - 48, cy], 3);
  await resumeTo(page, 4);
  if (!(await waitForHold(page, 4))) return;
  comparePicture(await canvasPixels(page), still('touch'), 'the depth view after a touch drag to the left (69, -47)', options);

  // The overlay: lettering in the top rows, the picture below it untouched.
  // Tab held down long enough to repeat: a switch acts once per press.
  await page.keyboard.down('Tab');
  await page.keyboard.down('Tab');
  await page.keyboard.up('Tab');
  await resumeTo(page, 5);
  if (!(await waitForHold(page, 5))) return;
  const overlaid = await canvasPixels(page);
  comparePicture(overlaid, still('touch'), 'the picture below the overlay', options, [60, kHeight]);
  let white = 0;
  for (let p = 0; p < 60 * kWidth; ++p) white += overlaid[p * 4] === 255 && overlaid[p * 4 + 1] === 255 && overlaid[p * 4 + 2] === 255;
  check(white > 500, `Tab, held, shows the overlay's lettering (${white} white pixels in the top rows)`);
  const focused = await page.evaluate(() => document.activeElement === document.body || document.activeElement === null);
  check(focused, 'Tab is the viewer\'s, not the browser\'s focus key');
  await page.screenshot({ path: join(options.out, 'page_view_overlay.png') });

  await page.keyboard.press('Escape');
  await resumeTo(page, -1);
  const ended = await page.waitForFunction(() => ['ended', 'failed'].includes(document.body.dataset.state), null, { timeout: 10000 })
    .then(() => page.evaluate(() => [document.body.dataset.state, document.getElementById('status').textContent]), () => null);
  check(ended !== null && ended[0] === 'ended' && /viewer has ended/.test(ended[1]), 'Escape ends the viewer and the page says so',
    JSON.stringify(ended));

  // The viewer of a model served beside the page.
  await page.goto(`${url}?view&model=${basename(options.model)}&holdAt=0`);
  if (await waitForHold(page, 0)) {
    comparePicture(await canvasPixels(page), still('model'), `the viewer of ?model=${basename(options.model)}`, options);
  }
  check(pageErrors.length === 0, 'no script error in the viewer', pageErrors.join('; '));
}

// Two fingers on the canvas drawn apart, through pointer events as a touch
// screen sends them.
async function pinch(page, centre, from, to, steps) {
  await page.evaluate(([c, start, end, count]) => {
    const canvas = document.getElementById('screen');
    const fire = (type, id, x) => canvas.dispatchEvent(new PointerEvent(type, {
      pointerId: id, pointerType: 'touch', isPrimary: id === 51, clientX: x, clientY: c[1], bubbles: true, cancelable: true,
      buttons: type === 'pointerup' ? 0 : 1 }));
    fire('pointerdown', 51, c[0] - start / 2);
    fire('pointerdown', 52, c[0] + start / 2);
    for (let i = 1; i <= count; ++i) {
      const spread = start + (end - start) * i / count;
      fire('pointermove', 51, c[0] - spread / 2);
      fire('pointermove', 52, c[0] + spread / 2);
    }
    fire('pointerup', 51, c[0] - end / 2);
    fire('pointerup', 52, c[0] + end / 2);
  }, [centre, from, to, steps]);
}

// The viewer on a phone-sized touch screen: its buttons, under the picture
// and large enough for a finger, and pinch.
async function phoneTests(context, url, options) {
  const still = (name) => join(options.stills, `${name}.png`);
  const phone = await context.browser().newContext({
    viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 });
  try {
    const page = await phone.newPage();
    await page.goto(`${url}?view&holdAt=0`);
    if (!(await waitForHold(page, 0))) return;
    await checkLayout(page, 'on a phone');
    const buttons = await page.evaluate(() => {
      const picture = document.getElementById('screen').getBoundingClientRect();
      return { picture: picture.bottom, page: [innerWidth, innerHeight],
        boxes: [...document.querySelectorAll('#controls > *')].map((e) => {
          const r = e.getBoundingClientRect();
          return { name: e.textContent, box: [r.left, r.top, r.right, r.bottom] };
        }) };
    });
    const { boxes } = buttons;
    const apart = boxes.every((a, i) => boxes.every((b, k) => k <= i ||
      a.box[2] <= b.box[0] || b.box[2] <= a.box[0] || a.box[3] <= b.box[1] || b.box[3] <= a.box[1]));
    const placed = boxes.every(({ box }) => box[0] >= 0 && box[2] <= buttons.page[0] && box[1] >= buttons.picture &&
      box[3] <= buttons.page[1] && box[2] - box[0] >= 44 && box[3] - box[1] >= 44);
    check(boxes.map((b) => b.name).join(',') === 'pause,save picture,flat,Gouraud,per pixel,depth,overlay,Home' &&
      apart && placed, 'on a phone the viewer has buttons for pause, save, shading, depth, overlay and Home, ' +
      'under the picture, apart and at least 44 px a side', JSON.stringify(buttons));
    await page.screenshot({ path: join(options.out, 'page_phone.png') });

    await page.tap('text=per pixel');
    await page.tap('text=depth');
    await resumeTo(page, 1);
    if (!(await waitForHold(page, 1))) return;
    comparePicture(await canvasPixels(page), still('phone_depth'), 'the viewer after tapping per pixel, depth (67, -61)', options);
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    // Half as far apart again: ln 1.5 / ln 1.05, 8 notches of 20 nearer.
    await pinch(page, box, 100, 150, 5);
    await resumeTo(page, 2);
    if (!(await waitForHold(page, 2))) return;
    comparePicture(await canvasPixels(page), still('pinch'), 'the viewer after a pinch apart (67, -61, 240)', options);
    await page.tap('text=Home');
    await page.tap('text=depth');
    await page.tap('text=flat');
    await page.tap('text=overlay');
    await resumeTo(page, 3);
    if (!(await waitForHold(page, 3))) return;
    const overlaid = await canvasPixels(page);
    comparePicture(overlaid, still('phone_flat'), 'after tapping Home, depth, flat, overlay: the picture below the overlay', options,
      [60, kHeight]);
    let white = 0;
    for (let p = 0; p < 60 * kWidth; ++p) white += overlaid[p * 4] === 255 && overlaid[p * 4 + 1] === 255 && overlaid[p * 4 + 2] === 255;
    check(white > 500, `the overlay button shows the overlay (${white} white pixels in the top rows)`);
    await page.screenshot({ path: join(options.out, 'page_phone_overlay.png') });
  } finally {
    await phone.close();
  }
}

// The demo with a model of one's own: served beside the page, and dropped.
async function modelTests(page, url, options, pageErrors) {
  const name = basename(options.model);
  const frame = kLetterFrames + 48;  // well into the second phase
  const later = kLetterFrames + kGouraudFrames + 2;  // the third

  await page.goto(`${url}?model=${name}&holdAt=${frame}`);
  if (await waitForHold(page, frame)) {
    const pixels = await canvasPixels(page);
    compareFrame(pixels, frame, options, options['model-frames'], `?model=${name}: frame ${frame}`);
    const tour = recorderFrame(options, frame);
    check(tour !== null && frameHash(tour.rgba) !== frameHash(pixels), `?model=${name} spins another model than tour.3d1`);
  }

  // Dropped onto a page showing tour.3d1, held in the second phase: the run
  // starts afresh with the model and holds at the same frame.
  await page.goto(`${url}?holdAt=${frame}`);
  if (!(await waitForHold(page, frame))) return;
  compareFrame(await canvasPixels(page), frame, options);
  // Files that are no model, and a .3d1 the loader refuses (its run is
  // started and dropped at its first frame): the run playing stays, the
  // page says why, and a mesh brings a word of the importer.
  const refusals = [
    ['knot.obj', 'v 0 0 0\n', /^knot\.obj is a mesh, not a \.3d1 model: marshook-import knot\.obj knot\.3d1 makes one/],
    ['notes.txt', 'not a model\n', /^notes\.txt is not a \.3d1 model \(.*marshook-import makes one from a mesh\)/],
    ['fake.3d1', 'hello world\n', /^fake\.3d1 is not a \.3d1 model: it does not start with an object count/],
    ['broken.3d1', '1\n4 2\n0 0 0\n', /^broken\.3d1 is not shown: broken\.3d1:3: expected a label word/],
    ['gone.3d1', '', /^gone\.3d1 cannot be read \(the file could not be read\)/, true],
  ];
  for (const [file, text, expected, unreadable] of refusals) {
    await page.evaluate(() => delete document.body.dataset.dropRefused);
    await dropFile(page, file, Buffer.from(text), unreadable);
    const refused = await page.waitForFunction(() => document.body.dataset.dropRefused, null, { timeout: 10000 })
      .then(() => page.evaluate(() => [document.body.dataset.dropRefused, document.getElementById('status').textContent,
        document.body.dataset.heldAt, window.marshook.run.model]), () => null);
    check(refused !== null && expected.test(refused[0]) && / What was playing goes on\.$/.test(refused[0]) &&
      refused[1] === refused[0] && refused[2] === String(frame) && refused[3] === null,
    `a dropped ${file} is refused, the page says why, and the run playing stays`, JSON.stringify(refused));
  }
  await page.screenshot({ path: join(options.out, 'page_drop_refused.png') });
  compareFrame(await canvasPixels(page), frame, options, options.frames, `after the refused drops, frame ${frame}`);
  await resumeTo(page, frame + 3);
  if (await waitForHold(page, frame + 3)) {
    compareFrame(await canvasPixels(page), frame + 3, options, options.frames, `the run before them goes on: frame ${frame + 3}`);
  }
  await dropFile(page, name, readFileSync(options.model));
  await page.waitForFunction((n) => window.marshook.run.model === n, name, { timeout: 10000 }).catch(() => {});
  check(await page.evaluate(() => !('dropRefused' in document.body.dataset) && document.getElementById('status').textContent === ''),
    'a good model dropped after them clears the word of the refusal');
  if (await waitForHold(page, frame)) {
    compareFrame(await canvasPixels(page), frame, options, options['model-frames'], `the dropped ${name}: frame ${frame}`);
    await page.screenshot({ path: join(options.out, 'page_dropped_model.png') });
    await resumeTo(page, later);
    if (await waitForHold(page, later)) {
      compareFrame(await canvasPixels(page), later, options, options['model-frames'], `the dropped ${name}: frame ${later}`);
    }
  }
  check(pageErrors.length === 0, 'no script error with a model of one\'s own', pageErrors.join('; '));
}

main().catch((error) => {
  console.error(`browser_test: ${error.stack ?? error}`);
  console.log(`browser: ${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
