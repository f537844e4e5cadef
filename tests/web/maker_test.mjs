// The movie maker page in Debian's Chromium, driven through its controls:
// a movie made of two actors from pictures, one cut from a sprite sheet and
// one read from an Aseprite export, a backdrop, sounds and several
// show values is downloaded as a package and as a project, and each is the
// very file `gbx pack` writes of the manifest the page downloads beside it;
// movies opened and saved unchanged come back byte for byte; what the page
// cannot take is refused with a message and the page keeps working.
//   node tests/web/maker_test.mjs SITE GBX DEMO_DIR
// (ctest's web-maker; it says SKIPPED without the site or Chromium).
// SITE: build-web/site; GBX: the native gbx; DEMO_DIR: the native build's demo.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const here = path.dirname(new URL(import.meta.url).pathname);

const [site, gbx, demoDir] = process.argv.slice(2).map((a) => a && path.resolve(a));
if (!site || !gbx || !demoDir) {
  console.error('usage: node tests/web/maker_test.mjs SITE GBX DEMO_DIR');
  process.exit(2);
}

if (!fs.existsSync(path.join(site, 'maker.html')) || !fs.existsSync(path.join(here, '../../web/node_modules/puppeteer-core'))) {
  console.log('maker: SKIPPED: no maker page in ' + site + ' (scripts/web-build.sh builds it)');
  process.exit(0);
}

const puppeteer = require(path.join(here, '../../web/node_modules/puppeteer-core'));
let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) ++failures;
}

// ---- Fixtures ----

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
// An RGBA PNG of `width` x `height` whose pixel (x, y) is rgba(x, y); an
// animated one (its acTL chunk ahead of the pixels) when `animated`.
function png(width, height, rgba, animated = false) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) Buffer.from(rgba(x, y)).copy(rows, y * (width * 4 + 1) + 1 + x * 4);
  const animation = animated ? [chunk('acTL', Buffer.from([0, 0, 0, 2, 0, 0, 0, 0]))] : [];
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10]), chunk('IHDR', header),
                        ...animation, chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'gbx-maker-'));
const sources = path.join(work, 'sources');
fs.mkdirSync(sources);
const sourceFiles = {
  // A round ball with clear corners: the PNG's transparency becomes the key.
  'ball.png': png(24, 24, (x, y) => ((x - 12) ** 2 + (y - 12) ** 2 < 120 ? [240, 140, 20, 255] : [0, 0, 0, 0])),
  'back.png': png(64, 48, (x, y) => [x * 3, y * 4, 90, 255]),
  'bird1.bmp': fs.readFileSync(path.join(demoDir, 'assets/bird1.bmp')),
  'bird2.bmp': fs.readFileSync(path.join(demoDir, 'assets/bird2.bmp')),
  // Three 16 x 16 frames side by side: cut as a sheet, and named by an
  // Aseprite export.
  'strip.png': png(48, 16, (x, y) => (x % 16 < 2 ? [0, 0, 0, 0] : [x * 5, 255 - x * 5, y * 15, 255])),
  'strip.json': Buffer.from(JSON.stringify({
    frames: [0, 1, 2].map((i) => ({ filename: 'strip ' + i, frame: { x: 16 * i, y: 0, w: 16, h: 16 },
                                    sourceSize: { w: 16, h: 16 }, duration: 100 * (i + 1) })),
    meta: { image: 'strip.png', size: { w: 48, h: 16 } } })),
  'pop.wav': fs.readFileSync(path.join(demoDir, 'assets/pop.wav')),
  'lagoon.mid': fs.readFileSync(path.join(demoDir, 'assets/lagoon.mid')),
};
for (const [name, bytes] of Object.entries(sourceFiles)) fs.writeFileSync(path.join(sources, name), bytes);
fs.writeFileSync(path.join(sources, 'spin.png'), png(4, 4, () => [9, 9, 9, 255], true));
fs.writeFileSync(path.join(sources, 'spin.gif'), Buffer.from('GIF89a\x01\x00\x01\x00\x00\x00\x00;', 'binary'));

// ---- The site, served from memory-free static files ----

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.json': 'application/json' };
const server = http.createServer((request, response) => {
  const file = path.join(site, decodeURIComponent(new URL(request.url, 'http://x').pathname));
  if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    return response.end();
  }
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = 'http://127.0.0.1:' + server.address().port;

let browser;
try {
  browser = await puppeteer.launch({ executablePath: process.env.GBX_CHROMIUM || '/usr/bin/chromium',
                                     headless: true, args: ['--no-sandbox'] });
} catch (error) {
  console.log('maker: SKIPPED: Chromium cannot start: ' + error.message.split('\n')[0]);
  server.close();
  process.exit(0);
}

const page = await browser.newPage();
const pageErrors = [];
page.on('pageerror', (error) => pageErrors.push(error.message));
await page.setViewport({ width: 1400, height: 1000 });
const cdp = await page.createCDPSession();

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The next movie made for the live show (after `action`), and what it said.
async function afterBuild(action) {
  const before = await page.evaluate(() => gbxMaker.builds + '|' + gbxMaker.message);
  await action();
  await page.waitForFunction((b) => gbxMaker.builds + '|' + gbxMaker.message !== b, { timeout: 15000 }, before);
  await sleep(200);  // later changes of the same action settle
  return page.evaluate(() => gbxMaker.message);
}
async function setValue(selector, value) {
  await page.$eval(selector, (element, v) => {
    if (element.type === 'checkbox') element.checked = v;
    else element.value = v;
    element.dispatchEvent(new Event('change', { bubbles: true }));
  }, value);
}
// Clicks `button` with downloads going into a fresh folder; the file saved.
async function download(button, folder) {
  fs.mkdirSync(folder, { recursive: true });
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  await page.click(button);
  for (let waited = 0; waited < 15000; waited += 100) {
    const names = fs.readdirSync(folder).filter((n) => !n.endsWith('.crdownload'));
    if (names.length === 1 && fs.statSync(path.join(folder, names[0])).size > 0) {
      return path.join(folder, names[0]);
    }
    await sleep(100);
  }
  throw new Error('no download from ' + button);
}
function pack(manifest, out) {
  execFileSync(gbx, ['pack', manifest, '-o', out], { stdio: ['ignore', 'ignore', 'inherit'] });
  return fs.readFileSync(out);
}

try {
  await page.goto(origin + '/maker.html');
  await page.waitForFunction(() => window.gbxMaker && gbxMaker.state !== 'loading', { timeout: 30000 });
  check(await page.evaluate(() => gbxMaker.state) === 'ready', 'the maker starts');

  // Every show value has its control, under the name the writer gives it.
  const names = await page.evaluate(() => gbxMaker.showParameterNames);
  const controls = await page.$$eval('#show [data-name]', (list) => list.map((c) => c.dataset.name));
  check(names.length === 22 && JSON.stringify(controls) === JSON.stringify(names),
        'a control for each of the 22 show values, in the writer\'s names and order');

  // ---- A movie made through the controls ----
  const picker = await page.$('#add');
  await afterBuild(() => picker.uploadFile(...Object.keys(sourceFiles).map((n) => path.join(sources, n))));
  await afterBuild(() => page.click('#add-actor'));
  await setValue('.actor[data-actor="1"] .actor-name', 'bird');
  await setValue('.actor[data-actor="1"] .actor-frame', 'bird1.bmp');
  await page.click('.actor[data-actor="1"] .add-frame');
  await setValue('.actor[data-actor="1"] .actor-frame[data-frame="1"]', 'bird2.bmp');
  await setValue('.actor[data-actor="0"] .actor-name', 'ball');
  await setValue('.actor[data-actor="0"] .actor-tolerance', 12);
  await setValue('.actor[data-actor="1"] .actor-key', '#00ff00');
  // A third actor cut from a sheet, a fourth from the Aseprite export.
  await page.click('#add-actor');
  await setValue('.actor[data-actor="2"] .actor-name', 'strip');
  await setValue('.actor[data-actor="2"] .actor-frame', 'strip.png');
  await setValue('.actor[data-actor="2"] .frame-sheet', true);
  await setValue('.actor[data-actor="2"] .frame-width', 16);
  await setValue('.actor[data-actor="2"] .frame-height', 16);
  await setValue('.actor[data-actor="2"] .frame-count', 3);
  await page.click('#add-actor');
  await setValue('.actor[data-actor="3"] .actor-name', 'sprite');
  await setValue('.actor[data-actor="3"] .actor-frame', 'strip.json');
  await setValue('#backdrop', 'back.png');
  await setValue('#preview', 'back.png');
  await setValue('#sound-effect2', 'pop.wav');
  await setValue('#sound-backgroundTrack', 'lagoon.mid');
  await setValue('#loopBackgroundTrack', true);
  await setValue('#show-showType', '4');
  await setValue('#show-backdropMode', '3');
  await setValue('#show-actorCount', 24);
  await setValue('#show-speed', 9);
  await setValue('#show-spinRate', -7);
  await setValue('#show-rotateActors', true);
  const said = await afterBuild(() => setValue('#show-backdropColour', '#336699'));
  check(said === '', 'the movie is made: ' + (said || 'no refusal'));

  // The live show plays what was made.
  const showFrame = page.frames().find((f) => f.url().includes('index.html'));
  let playing = false;
  if (showFrame) {
    try {
      await showFrame.waitForFunction(() => window.gbxPlayer && gbxPlayer.state === 'playing' &&
                                            gbxPlayer.frame > 10, { timeout: 15000 });
      playing = true;
    } catch (error) { /* reported below */ }
  }
  check(playing, 'the live show plays beside the controls');

  // An out-of-range value is held to the table's limits.
  await afterBuild(() => setValue('#show-direction', 400));
  check(await page.$eval('#show-direction', (c) => c.value) === '359', 'direction is held to 0 to 359');

  const made = {};
  for (const form of ['package', 'project']) {
    await setValue('#form', form);
    await setValue('#movie-name', 'made-' + form);
    const folder = path.join(work, form);
    const movie = await download('#save-movie', path.join(folder, 'movie'));
    const manifest = await download('#save-manifest', path.join(folder, 'manifest'));
    for (const [name, bytes] of Object.entries(sourceFiles)) fs.writeFileSync(path.join(folder, 'manifest', name), bytes);
    made[form] = fs.readFileSync(movie);
    if (form === 'package') {
      // The manifest holds what the controls were set to.
      const m = JSON.parse(fs.readFileSync(manifest, 'utf8'));
      const frames = (a) => a.frames.map((f) => (typeof f === 'string' ? f : f.file)).join(',');
      const sheet = m.actors[2] && m.actors[2].frames[0];
      check(sheet && sheet.sheet === 'strip.png' && sheet.frame.join('x') === '16x16' && sheet.count === 3 &&
            m.actors[3] && m.actors[3].frames[0].aseprite === 'strip.json',
            'the third actor is cut from the sheet, the fourth read from the Aseprite export');
      check(m.actors.slice(0, 2).map((a) => a.name + ':' + frames(a)).join(' ') === 'ball:ball.png bird:bird1.bmp,bird2.bmp' &&
            m.actors[0].tolerance === 12 && m.actors[1].keyColour === '#00FF00' && m.backdrop === 'back.png' &&
            m.sounds.effect2 === 'pop.wav' && m.sounds.backgroundTrack === 'lagoon.mid' &&
            m.loopBackgroundTrack === true && m.show.showType === 4 && m.show.backdropMode === 3 &&
            m.show.actorCount === 24 && m.show.speed === 9 && m.show.spinRate === -7 &&
            m.show.rotateActors === true && m.show.backdropColour === '#336699' && m.package === true,
            'the manifest holds the two actors, the backdrop, the sounds and the values set');
    }
    const packed = pack(manifest, path.join(folder, 'packed.apj'));
    check(Buffer.compare(made[form], packed) === 0,
          `the ${form} downloaded is gbx pack's of the downloaded manifest (${made[form].length} bytes)`);
  }
  check(made.package[0] === 0x50 && made.project[0] === 0x34, 'a package (ZIP) and a project (0x1234)');

  // ---- Opened and saved unchanged ----
  const movies = {
    'the package made here': path.join(work, 'package/movie', fs.readdirSync(path.join(work, 'package/movie'))[0]),
    'the demo package': path.join(demoDir, 'demo-package.apj'),
    'the demo project': path.join(demoDir, 'demo.apj'),
  };
  const opener = await page.$('#open');
  for (const [label, file] of Object.entries(movies)) {
    await afterBuild(() => opener.uploadFile(file));
    const folder = path.join(work, 'resaved-' + label.replace(/\W+/g, '-'));
    const saved = fs.readFileSync(await download('#save-movie', folder));
    check(Buffer.compare(saved, fs.readFileSync(file)) === 0, label + ', opened and saved unchanged, is the same file');
  }

  // ---- Refusals ----
  await picker.uploadFile(path.join(sources, 'spin.gif'), path.join(sources, 'spin.png'));
  await page.waitForFunction(() => /spin\.gif: GIF pictures need the FFmpeg[^]*spin\.png: animated PNG/
    .test(document.getElementById('messages').textContent), { timeout: 10000 });
  check(!(await page.$('#files li[data-name^="spin"]')), 'a GIF and an animated PNG are refused with the reason');
  const damaged = path.join(work, 'damaged.apj');
  fs.writeFileSync(damaged, made.package.subarray(0, made.package.length >> 1));
  await opener.uploadFile(damaged);
  await page.waitForFunction(() => /damaged\.apj/.test(document.getElementById('messages').textContent),
                             { timeout: 10000 });
  check(true, 'a damaged movie is refused with a message naming it');
  const still = await afterBuild(() => setValue('#show-actorCount', 5));
  check(still === '', 'the page keeps working after the refusals');
  check(pageErrors.length === 0, 'no script error on the page' + (pageErrors.length ? ': ' + pageErrors[0] : ''));
} catch (error) {
  check(false, 'the maker test ran to its end: ' + error.message);
} finally {
  await browser.close();
  server.close();
}

if (failures === 0) fs.rmSync(work, { recursive: true, force: true });
else console.log('maker: the files are in ' + work);
console.log(failures === 0 ? 'maker: all passed' : `maker: ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
