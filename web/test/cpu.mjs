// What the page costs the browser: the renderer process's CPU time while the
// demonstration plays its third phase, beside a plain requestAnimationFrame
// loop that puts a 320 x 200 picture on a canvas of the same size 70 times a
// second, the least any page showing these frames could do. The browser
// test prints one round of it; run alone it measures pages side by side
// (another build of the page, an older one, to compare), in alternating
// rounds, and prints the medians:
//
// node web/test/cpu.mjs [--rounds N] PAGE_DIR...

import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { pathToFileURL } from 'node:url';

import { chromium } from 'playwright-core';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

export function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // next name
    }
  }
  return null;
}

// Headless Chromium as the tests run it, with a profile of its own.
export async function launch(executablePath) {
  const userDataDir = mkdtempSync(join(tmpdir(), 'marshook-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run'],
    viewport: { width: 1280, height: 720 },
  });
  return { context, close: async () => { await context.close(); rmSync(userDataDir, { recursive: true, force: true }); } };
}

// A folder over http on 127.0.0.1; `extra(path, response)` may answer first.
export function serveFolder(root, extra = () => false) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (extra(path, response)) return;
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

const kPlainLoop = `<!doctype html>
<body style="margin:0;height:100vh;background:#000;display:flex;align-items:center;justify-content:center">
<canvas width="320" height="200" style="width:960px;height:720px;image-rendering:pixelated"></canvas>
<script>
  const context = document.querySelector('canvas').getContext('2d', { alpha: false });
  const image = new ImageData(320, 200);
  const words = new Uint32Array(image.data.buffer);
  const start = performance.now();
  window.framesShown = 0;
  function tick(time) {
    // Every frame that is due, as the page draws them: a new picture each.
    const due = Math.floor((time - start) * 70 / 1000) + 1;
    while (window.framesShown < due) {
      const n = ++window.framesShown;
      for (let i = 0; i < words.length; ++i) words[i] = 0xff000000 | Math.imul(i + n, 2654435761) >>> 8;
      context.putImageData(image, 0, 0);
    }
    requestAnimationFrame(tick);
  }
  requestAnimationFrame(tick);
</script>`;

// The renderer's CPU time over `ms` milliseconds, in milliseconds a second.
async function rendererCpu(page, ms, during = async () => {}) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metrics();
  const [, extra] = await Promise.all([new Promise((done) => setTimeout(done, ms)), during()]);
  const after = await metrics();
  await cdp.detach();
  const seconds = after.Timestamp - before.Timestamp;
  return { cpu: 1000 * (after.ProcessTime - before.ProcessTime) / seconds, seconds, ...extra };
}

// The plain loop, and the page's demonstration in its third phase, which
// goes on until a key: from frame 320, some 4.5 s after the start, when the
// browser has long finished compiling the WebAssembly to its faster code
// (measured from the start, that work in the background adds a fifth or so).
export async function measurePlainLoop(page, ms = 2500) {
  await page.goto('about:blank');
  await page.setContent(kPlainLoop);
  await page.waitForFunction(() => window.framesShown > 20);
  const first = await page.evaluate(() => window.framesShown);
  const result = await rendererCpu(page, ms);
  const frames = (await page.evaluate(() => window.framesShown)) - first;
  return { ...result, fps: frames / result.seconds };
}

export async function measurePage(page, url, ms = 2500) {
  await page.goto(url);
  await page.waitForFunction(() => window.marshook && window.marshook.frames >= 320, null, { timeout: 30000 });
  const first = await page.evaluate(() => window.marshook.frames);
  const result = await rendererCpu(page, ms);
  const [frames, work] = await page.evaluate((from) => {
    const n = window.marshook.frames - from;
    return [n, window.marshook.frameWork(n).reduce((a, b) => a + b, 0)];
  }, first);
  return { ...result, fps: frames / result.seconds, drawing: work / result.seconds };
}

export function describe(what, m) {
  const drawing = m.drawing === undefined ? '' : `, of which drawing the frames ${m.drawing.toFixed(0)}`;
  return `${what}: renderer CPU ${m.cpu.toFixed(0)} ms a second${drawing} (${m.fps.toFixed(1)} frames a second)`;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

async function main() {
  const args = process.argv.slice(2);
  let rounds = 5;
  if (args[0] === '--rounds') {
    rounds = Number(args[1]);
    args.splice(0, 2);
  }
  if (args.length === 0 || !(rounds > 0)) {
    console.error('usage: node cpu.mjs [--rounds N] PAGE_DIR...');
    process.exit(2);
  }
  const servers = await Promise.all(args.map((dir) => serveFolder(resolve(dir))));
  const browser = await launch(findChromium());
  try {
    const page = browser.context.pages()[0] ?? (await browser.context.newPage());
    const results = [[], ...args.map(() => [])];
    for (let round = 0; round < rounds; ++round) {
      results[0].push(await measurePlainLoop(page));
      for (let i = 0; i < args.length; ++i) {
        results[i + 1].push(await measurePage(page, `http://127.0.0.1:${servers[i].address().port}/index.html`));
      }
    }
    const summary = (list) => ({
      cpu: median(list.map((m) => m.cpu)), fps: median(list.map((m) => m.fps)),
      drawing: list[0].drawing === undefined ? undefined : median(list.map((m) => m.drawing)),
    });
    console.log(`medians of ${rounds} rounds, 2.5 s each:`);
    console.log(describe('plain requestAnimationFrame loop at 70 Hz', summary(results[0])));
    args.forEach((dir, i) => console.log(describe(dir, summary(results[i + 1]))));
  } finally {
    await browser.close();
    for (const server of servers) server.close();
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  main().catch((error) => {
    console.error(`cpu: ${error.stack ?? error}`);
    process.exit(1);
  });
}
