// Drives the player page in the system's Chromium (puppeteer-core, no browser
// downloaded) for the web suite: serves the site and the suite's movies on
// localhost, runs each job of JOBS (a JSON file) and writes what the page
// showed into OUT: NAME.rgba (the canvas's pixels, read with getImageData)
// and NAME.json (the page's gbxPlayer record, the canvas's size, and what
// the job asked the page to compute).
//   node drive_page.mjs SITE MOVIES JOBS OUT
// A job: {name, query, wait: "held"|"failed"|"playing", drops: [movie names],
// dropWaits: [states], moves: [[x, y], ...], maths: [[fn, a, b], ...]}. Exit status 77: Chromium cannot start.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const require = createRequire(import.meta.url);
const [site, movies, jobsFile, out] = process.argv.slice(2);
const here = path.dirname(new URL(import.meta.url).pathname);
const puppeteer = require(path.join(here, '../../web/node_modules/puppeteer-core'));

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.json': 'application/json' };
const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://localhost');
  const name = decodeURIComponent(url.pathname);
  const file = name.startsWith('/test/') ? path.join(movies, name.slice(6))
                                         : path.join(site, name === '/' ? 'index.html' : name);
  fs.readFile(file, (error, data) => {
    if (error) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(data);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// Chromium on PATH, or where GBX_CHROMIUM says.
function findChromium() {
  if (process.env.GBX_CHROMIUM) return process.env.GBX_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

const profile = fs.mkdtempSync(path.join(out, 'profile-'));
const args = ['--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required'];
// Chromium will not start as root without it; it turns off its protection.
if (process.getuid?.() === 0) args.push('--no-sandbox');
let browser;
try {
  const executablePath = findChromium();
  if (!executablePath) throw new Error('no chromium on PATH');
  browser = await puppeteer.launch({ executablePath, headless: true, args, timeout: 60000 });
} catch (error) {
  console.log(`drive_page: Chromium cannot start: ${error.message}`);
  server.close();
  process.exit(77);
}

async function waitFor(page, states, job) {
  await page.waitForFunction((wanted) => window.gbxPlayer && wanted.includes(window.gbxPlayer.state),
    { timeout: 60000, polling: 50 }, states).catch(async () => {
    const state = await page.evaluate(() => window.gbxPlayer && window.gbxPlayer.state);
    throw new Error(`${job.name}: the page stayed ${state}, not ${states.join(' or ')}`);
  });
}

// Drops the movie file `name` on the page, as a file dragged from the desktop.
async function drop(page, name) {
  const bytes = fs.readFileSync(path.join(movies, name)).toString('base64');
  await page.evaluate((fileName, base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], fileName));
    window.gbxPlayer.state = 'dropping';
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, name, bytes);
}

const jobs = JSON.parse(fs.readFileSync(jobsFile, 'utf8'));
let failed = false;
for (const job of jobs) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  try {
    await page.setViewport({ width: 1024, height: 768, deviceScaleFactor: 1 });
    await page.goto(`${origin}/index.html?${job.query}`);
    const record = { steps: [] };
    await waitFor(page, [job.wait || 'held'], job);
    for (const [index, name] of (job.drops || []).entries()) {
      // What the page showed before this drop, then the drop.
      record.steps.push(await page.evaluate(() => JSON.parse(JSON.stringify(window.gbxPlayer))));
      await drop(page, name);
      await waitFor(page, job.dropWaits ? [job.dropWaits[index]] : ['held'], job);
    }
    // Pointer moves (the first gives the reference), the page's state after
    // each.
    record.moveStates = [];
    for (const [x, y] of job.moves || []) {
      await page.mouse.move(x, y);
      await new Promise((resolve) => setTimeout(resolve, 300));
      record.moveStates.push(await page.evaluate(() => window.gbxPlayer.state));
    }
    if (job.maths) {
      record.maths = await page.evaluate((calls) =>
        calls.map(([fn, a, b]) => {
          // JSON has no negative zero: it is sent as a string.
          const value = window.gbxModule._gbx_maths(fn, a, b);
          return Object.is(value, -0) ? '-0' : value;
        }), job.maths);
    }
    const shot = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let binary = '';
      for (let i = 0; i < pixels.length; i += 0x8000)
        binary += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
      return { width: canvas.width, height: canvas.height, rgba: btoa(binary) };
    });
    fs.writeFileSync(path.join(out, `${job.name}.rgba`), Buffer.from(shot.rgba, 'base64'));
    record.width = shot.width;
    record.height = shot.height;
    record.player = await page.evaluate(() => window.gbxPlayer);
    record.errors = errors;
    fs.writeFileSync(path.join(out, `${job.name}.json`), JSON.stringify(record));
  } catch (error) {
    console.log(`drive_page: ${error.message}`);
    failed = true;
  }
  await page.close();
}
await browser.close();
server.close();
fs.rmSync(profile, { recursive: true, force: true });
process.exit(failed ? 1 : 0);
