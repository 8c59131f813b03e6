// The web page in a real browser: serves the built page on 127.0.0.1, opens
// it in headless Chromium, holds the demonstration at known frames through
// the page's holdAt hook and compares the canvas with the recorder's PNG of
// the same frame, pixel for pixel; then presses keys in the third phase and
// checks that only a real keystroke ends it. Measures the frame rate. Then
// the viewer (?view), turned by keys, a mouse drag and a touch drag, against
// the recorder's stills, and a model of one's own: ?model=NAME and a .3d1
// dropped onto the page, against the recorder's frames of that model.
//
// node browser_test.mjs --page BUILD/web --frames DIR [--stills DIR --model FILE
//                       --model-frames DIR] [--out DIR]
//   --frames:       the recorder's frame_NNNN.png files (marshook-record --png DIR)
//   --stills:       the recorder's stills of the viewer's steps (web/test/run names them)
//   --model:        a .3d1 of our own other than tour.3d1, served beside the page
//   --model-frames: the recorder's frames of the demo with that model (--model)
//   --out:          where screenshots and any mismatching canvas go

import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { basename, extname, join, normalize, resolve, sep } from 'node:path';

import { chromium } from 'playwright-core';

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

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // next name
    }
  }
  return null;
}

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// The page's folder over http, nothing outside it, and the one model file
// as if it lay beside the page.
function serve(root, model) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    let file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (model !== null && path === '/' + basename(model)) file = join(root, basename(model));
    if (model !== null && file === join(root, basename(model))) {
      response.writeHead(200, { 'Content-Type': 'text/plain' });
      createReadStream(model).pipe(response);
      return;
    }
    if (!file.startsWith(root + sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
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

// The picture: 4:3, centred, as large as the page allows, pixels kept sharp.
async function checkLayout(page, where) {
  const layout = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const box = canvas.getBoundingClientRect();
    return { box: [box.left, box.top, box.width, box.height], page: [innerWidth, innerHeight],
      rendering: getComputedStyle(canvas).imageRendering };
  });
  const [left, top, width, height] = layout.box;
  return check(Math.abs(width / height - 4 / 3) < 0.01 && Math.abs(left * 2 + width - layout.page[0]) < 1.5 &&
    Math.abs(top * 2 + height - layout.page[1]) < 1.5 &&
    (Math.abs(height - layout.page[1]) < 1 || Math.abs(width - layout.page[0]) < 1) && layout.rendering === 'pixelated',
  `the canvas is shown at 4:3, centred and as large as the page allows, pixelated, ${where}`, JSON.stringify(layout));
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

  const server = await serve(options.page, options.model);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const userDataDir = mkdtempSync(join(tmpdir(), 'marshook-chromium-'));
  const asRoot = process.getuid?.() === 0;
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath,
    headless: true,
    chromiumSandbox: !asRoot,
    args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
    viewport: { width: 1280, height: 720 },
  });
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
      // Frame times of the stretch just played, none of it held.
      if (frame === kLetterFrames + kGouraudFrames - 1) timing.gouraud = await page.evaluate(() => [window.marshook.frameIntervals(120), window.marshook.frameWork(120)]);
      if (frame === 330) timing.normal = await page.evaluate(() => [window.marshook.frameIntervals(25), window.marshook.frameWork(25)]);
      if (i + 1 < kHeldFrames.length) await resumeTo(page, kHeldFrames[i + 1]);
    }

    await checkLayout(page, 'in the page');

    // In the third phase now. A click and a modifier key alone are no
    // keystroke; a double click and Alt+Enter toggle full screen and are none
    // either.
    const last = kHeldFrames[kHeldFrames.length - 1];
    await page.mouse.click(640, 360);
    for (const key of ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock']) await page.keyboard.press(key);
    await page.mouse.dblclick(640, 360);
    const full = await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 })
      .then(() => true, () => false);
    if (check(full, 'a double click puts the page in full screen')) {
      await checkLayout(page, 'in full screen');
      await page.keyboard.press('Alt+Enter');
      check(await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 5000 })
        .then(() => true, () => false), 'Alt+Enter leaves full screen');
    }
    await resumeTo(page, last + 5);
    await waitForHold(page, last + 5);
    check(await page.evaluate(() => document.body.dataset.state) === 'held',
      'clicks, modifier keys alone and the full-screen toggles do not end the third phase');

    // A real key, pressed while held: the next loop test finds it waiting and
    // the demonstration ends before drawing another frame.
    await page.keyboard.press('x');
    await resumeTo(page, -1);
    await page.waitForFunction(() => ['ended', 'failed'].includes(document.body.dataset.state), null, { timeout: 30000 });
    const end = await page.evaluate(() => ({
      state: document.body.dataset.state,
      frames: document.body.dataset.frames,
      caption: document.getElementById('caption').textContent,
      title: document.title,
    }));
    check(end.state === 'ended' && end.frames === String(last + 6) && /ended/.test(end.caption) && /ended/.test(end.title),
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

    // Pacing: reported, never asserted (shared machines are noisy).
    for (const [phase, [intervals, work]] of Object.entries(timing)) {
      const m = median(intervals);
      console.log(`frame interval, ${phase} phase: median ${m.toFixed(2)} ms over ${intervals.length} frames ` +
        `(${(1000 / m).toFixed(1)} frames a second; aim 70), ` +
        `slowest ${Math.max(...intervals).toFixed(2)} ms, fastest ${Math.min(...intervals).toFixed(2)} ms; ` +
        `drawing a frame took median ${median(work).toFixed(2)} ms`);
    }
    if (options.stills !== null && options.model !== null && options['model-frames'] !== null) {
      await viewerTests(page, url, options, pageErrors);
      await modelTests(page, url, options, pageErrors);
    } else {
      console.log('(no --stills, --model and --model-frames: the viewer and model checks are left out)');
    }
    console.log(`screenshots in ${options.out}`);
  } finally {
    await context.close();
    server.close();
    rmSync(userDataDir, { recursive: true, force: true });
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

// Drops a file onto the page as a user would, from bytes.
async function dropFile(page, name, bytes) {
  await page.evaluate(([fileName, base64]) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], fileName));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [name, Buffer.from(bytes).toString('base64')]);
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
  await page.goto(`${url}?view&holdAt=0`);
  if (!(await waitForHold(page, 0))) return;
  comparePicture(await canvasPixels(page), still('home'), 'the viewer at the demo\'s start (Gouraud, 67, -61, 400)', options);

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
  check(box[2] === 960, 'the picture is 960 pixels wide in a 1280 x 720 page', JSON.stringify(box));
  comparePicture(await canvasPixels(page), still('drag'), 'the viewer after a mouse drag to the right (flat, 69, -39)', options);
  await page.screenshot({ path: join(options.out, 'page_view_drag.png') });

  // The depth view of the per-pixel pass, then a touch drag to the left.
  await page.keyboard.press('z');
  await page.keyboard.press('Digit3');
  await resumeTo(page, 3);
  if (!(await waitForHold(page, 3))) return;
  comparePicture(await canvasPixels(page), still('depth'), 'the depth view after Z, 3 (normal, 69, -39)', options);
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
    .then(() => page.evaluate(() => [document.body.dataset.state, document.getElementById('caption').textContent]), () => null);
  check(ended !== null && ended[0] === 'ended' && /viewer has ended/.test(ended[1]), 'Escape ends the viewer and the page says so',
    JSON.stringify(ended));

  // The viewer of a model served beside the page.
  await page.goto(`${url}?view&model=${basename(options.model)}&holdAt=0`);
  if (await waitForHold(page, 0)) {
    comparePicture(await canvasPixels(page), still('model'), `the viewer of ?model=${basename(options.model)}`, options);
  }
  check(pageErrors.length === 0, 'no script error in the viewer', pageErrors.join('; '));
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
  await dropFile(page, 'notes.txt', Buffer.from('not a model\n'));
  await dropFile(page, 'fake.3d1', Buffer.from('hello world\n'));
  const refused = await page.waitForFunction(() => document.body.dataset.dropRefused, null, { timeout: 5000 })
    .then(() => page.evaluate(() => [document.body.dataset.dropRefused, document.getElementById('caption').textContent,
      document.body.dataset.heldAt, window.marshook.run.model]), () => null);
  check(refused !== null && /fake\.3d1 is not a \.3d1 model/.test(refused[0]) && refused[1] === refused[0] &&
    refused[2] === String(frame) && refused[3] === null,
  'a dropped file that is no .3d1 is refused, the page says so, and the run goes on', JSON.stringify(refused));
  await dropFile(page, name, readFileSync(options.model));
  await page.waitForFunction((n) => window.marshook.run.model === n, name, { timeout: 10000 }).catch(() => {});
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
