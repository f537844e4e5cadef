// The frame cost in WebAssembly against the native frame benchmark, on this
// machine: the site's bench.html (the player's module) plays the demo and
// 300 of its actors at 1920 x 1080 in Debian's Chromium, headless, and
// bench_frame (a -DGBX_BENCH=ON build) plays the same movies natively; the
// ratio of the two is printed beside each. Then the player page itself plays
// the demo at 1080p for a few seconds, paced by requestAnimationFrame, and
// the frames it showed a second are printed (the goal: 60).
//   node bench/web_frame_bench.mjs SITE BENCH_BUILD
// SITE: build-web/site; BENCH_BUILD: the native build with -DGBX_BENCH=ON
// (its bench/bench_frame and bench/wander300.apj).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const here = path.dirname(new URL(import.meta.url).pathname);
const puppeteer = require(path.join(here, '../web/node_modules/puppeteer-core'));

const [site, benchBuild] = process.argv.slice(2).map((a) => a && path.resolve(a));
if (!site || !benchBuild) {
  console.error('usage: node bench/web_frame_bench.mjs SITE BENCH_BUILD');
  process.exit(2);
}
const wander = path.join(benchBuild, 'bench/wander300.apj');
const native = path.join(benchBuild, 'bench/bench_frame');
const frames = parseInt(process.env.GBX_BENCH_FRAMES || '300', 10);
const bitsList = [32, 8];

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const file = name === '/wander300.apj' ? wander : path.join(site, name);
  if (!(file === wander || file.startsWith(site)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    return response.end();
  }
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = 'http://127.0.0.1:' + server.address().port;

const browser = await puppeteer.launch({ executablePath: process.env.GBX_CHROMIUM || '/usr/bin/chromium',
                                         headless: true, args: ['--no-sandbox'] });
try {
  // ---- WebAssembly ----
  const page = await browser.newPage();
  const query = ['demo.apj', 'wander300.apj'].map((m) => 'movie=' + m).join('&') +
                '&bits=' + bitsList.join(',') + '&frames=' + frames + '&size=1920x1080';
  await page.goto(origin + '/bench.html?' + query);
  await page.waitForFunction(() => window.gbxBench && gbxBench.state !== 'running', { timeout: 600000 });
  const bench = await page.evaluate(() => window.gbxBench);
  if (bench.state !== 'done') throw new Error('bench.html: ' + bench.error);

  // ---- Native ----
  const filter = 'BM_Frame/movie:[01]/bits:(' + bitsList.join('|') + ')/w:1920/h:1080$';
  const report = JSON.parse(execFileSync(native, ['--benchmark_filter=' + filter, '--benchmark_format=json',
                                                  '--benchmark_min_time=1'], { maxBuffer: 1 << 26 }));
  const nativeMs = {};
  for (const b of report.benchmarks) {
    const m = /movie:(\d)\/bits:(\d+)/.exec(b.name);
    if (m) nativeMs[(m[1] === '0' ? 'demo.apj' : 'wander300.apj') + '/' + m[2]] = b.frame_ms;
  }

  console.log('frame cost at 1920 x 1080, ms a frame (WebAssembly in Chromium against native)');
  console.log('movie           bits  native   wasm     ratio  wasm+canvas');
  for (const r of bench.results) {
    const n = nativeMs[r.movie + '/' + r.bits];
    console.log(`${r.movie.padEnd(15)} ${String(r.bits).padStart(4)}  ${(n ?? NaN).toFixed(3).padStart(7)}` +
                `  ${r.engineMs.toFixed(3).padStart(7)}  ${(r.engineMs / n).toFixed(2).padStart(5)}x` +
                `  ${r.pageMs.toFixed(3).padStart(7)}`);
  }

  // ---- The player page at 1080p: the frames it shows a second ----
  const player = await browser.newPage();
  await player.setViewport({ width: 1920, height: 1080 });
  await player.goto(origin + '/index.html?bare=1&size=1920x1080&movie=demo.apj');
  await player.waitForFunction(() => window.gbxPlayer && gbxPlayer.state === 'playing' && gbxPlayer.frame > 60,
                               { timeout: 60000 });
  const rate = await player.evaluate(() => new Promise((resolve) => {
    const first = gbxPlayer.frame, t0 = performance.now();
    let animationFrames = 0;
    const count = () => { ++animationFrames; requestAnimationFrame(count); };
    requestAnimationFrame(count);
    setTimeout(() => {
      const seconds = (performance.now() - t0) / 1000;
      resolve({ shown: (gbxPlayer.frame - first) / seconds, animation: animationFrames / seconds });
    }, 5000);
  }));
  console.log(`the player page, demo at 1920 x 1080: ${rate.shown.toFixed(1)} frames a second shown, ` +
              `${rate.animation.toFixed(1)} animation frames a second`);
} finally {
  await browser.close();
  server.close();
}
