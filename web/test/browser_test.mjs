// The web page in a real browser: serves the built page on 127.0.0.1, opens
// it in headless Chromium, holds the demonstration at known frames through
// the page's holdAt hook and compares the canvas with the recorder's PNG of
// the same frame, pixel for pixel; then presses keys in the third phase and
// checks that only a real keystroke ends it. Measures the frame rate.
//
// node browser_test.mjs --page BUILD/web --frames DIR [--out DIR]
//   --frames: the recorder's frame_NNNN.png files (marshook-record --png DIR)
//   --out:    where screenshots and any mismatching canvas go

import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';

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
  const options = { page: null, frames: null, out: null };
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

// The page's folder over http, nothing outside it.
function serve(root) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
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

function compareFrame(actual, frame, options) {
  const name = `frame_${String(frame).padStart(4, '0')}.png`;
  const path = join(options.frames, name);
  if (!existsSync(path)) return check(false, `frame ${frame} equals the recorder's`, `${path} is missing`);
  const expected = readPng(readFileSync(path), path);
  if (expected.width !== kWidth || expected.height !== kHeight || actual.length !== kWidth * kHeight * 4) {
    return check(false, `frame ${frame} equals the recorder's`,
      `sizes differ: ${path} is ${expected.width}x${expected.height}, canvas gave ${actual.length} bytes`);
  }
  let differing = 0;
  let first = -1;
  for (let p = 0; p < kWidth * kHeight; ++p) {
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
    const canvasFile = join(options.out, `canvas_${String(frame).padStart(4, '0')}.png`);
    writeFileSync(canvasFile, writePng(kWidth, kHeight, actual));
    detail = `${differing} pixels differ; first at column ${first % kWidth}, row ${Math.floor(first / kWidth)}: ` +
      `canvas ${[...actual.subarray(o, o + 4)]}, recorder ${[...expected.rgba.subarray(o, o + 3)]}; canvas saved to ${canvasFile}`;
  }
  let coloured = 0;
  for (let p = 0; p < kWidth * kHeight; ++p) {
    if (expected.rgba[p * 4] | expected.rgba[p * 4 + 1] | expected.rgba[p * 4 + 2]) ++coloured;
  }
  return check(differing === 0, `frame ${frame} equals the recorder's, every pixel (${coloured} not black)`, detail);
}

async function waitForHold(page, frame) {
  await page.waitForFunction((f) => document.body.dataset.heldAt === String(f) || document.body.dataset.state === 'failed',
    frame, { timeout: 60000, polling: 20 });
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

  const server = await serve(options.page);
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
    console.log(`screenshots in ${options.out}`);
  } finally {
    await context.close();
    server.close();
    rmSync(userDataDir, { recursive: true, force: true });
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(`browser_test: ${error.stack ?? error}`);
  console.log(`browser: ${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
