// The frame benchmark in the browser: the player's module (player-module.js,
// the page's own engine) plays each movie given with `?movie=` on a screen
// of `size` (default 1920x1080) at each of `bits` (default 32), and times
// `frames` passes (default 300) after a warm-up of 60: the engine's frame
// alone (one gbx_step, as the native frame benchmark times one Tick), and the
// frame as the player page has it, the rectangles copied to a canvas.
// Results go into the table and into window.gbxBench for a script to read.
'use strict';

(function () {
  // The player's module, made by its factory (GambolixPlayer) once loaded.
  let Module = { gbxBox: (kind, title, text) => { bench.error = title + ': ' + text; } };
  const params = new URLSearchParams(location.search);
  const movies = params.getAll('movie');
  if (movies.length === 0) movies.push('demo.apj');
  const bitsList = (params.get('bits') || '32').split(',').map((b) => parseInt(b, 10))
    .filter((b) => [8, 16, 24, 32].includes(b));
  const frames = Math.max(10, parseInt(params.get('frames') || '300', 10) || 300);
  const size = /^(\d+)x(\d+)$/.exec(params.get('size') || '') || [null, '1920', '1080'];
  const width = parseInt(size[1], 10), height = parseInt(size[2], 10);
  const warmUp = 60;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const bench = (window.gbxBench = { state: 'running', results: [], error: '' });
  document.getElementById('size').textContent = width + ' x ' + height;

  function drawRects() {
    const count = Module._gbx_rect_count();
    if (count > 0) {
      const image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, Module._gbx_pixels(),
                                                        width * height * 4), width, height);
      const rects = new Int32Array(Module.HEAPU8.buffer, Module._gbx_rects(), count * 4);
      for (let i = 0; i < count * 4; i += 4) {
        context.putImageData(image, 0, 0, rects[i], rects[i + 1],
                             rects[i + 2] - rects[i], rects[i + 3] - rects[i + 1]);
      }
    }
    Module._gbx_rects_taken();
  }

  // Milliseconds per pass over `frames` passes of a fresh start of `path`,
  // with the canvas's copy or without; the median and slowest pass.
  function run(path, bits, withCanvas) {
    const started = Module.ccall('gbx_start', 'number',
      ['string', 'number', 'number', 'number', 'number', 'number', 'number'],
      [path, width, height, bits, 0, 0, 0]);
    if (!started) throw new Error(path + ' does not start' + (bench.error ? ': ' + bench.error : ''));
    for (let i = 0; i < warmUp; ++i) {
      Module._gbx_step();
      if (withCanvas) drawRects(); else Module._gbx_rects_taken();
    }
    const times = [];
    const start = performance.now();
    for (let i = 0; i < frames; ++i) {
      const t0 = performance.now();
      Module._gbx_step();
      if (withCanvas) drawRects(); else Module._gbx_rects_taken();
      times.push(performance.now() - t0);
    }
    const total = performance.now() - start;
    Module._gbx_stop();
    times.sort((a, b) => a - b);
    return { ms: total / frames, median: times[times.length >> 1], slowest: times[times.length - 1] };
  }

  function row(cells) {
    const tr = document.createElement('tr');
    for (const c of cells) tr.append(Object.assign(document.createElement('td'), { textContent: c }));
    document.getElementById('results').append(tr);
  }

  // The median of three runs: the first of a page also waits for the
  // browser's optimising compiler.
  function measure(path, bits, withCanvas) {
    const runs = [0, 1, 2].map(() => run(path, bits, withCanvas));
    runs.sort((a, b) => a.ms - b.ms);
    return runs[1];
  }

  async function main() {
    canvas.width = width;
    canvas.height = height;
    let n = 0;
    for (const url of movies) {
      const response = await fetch(url);
      if (!response.ok) throw new Error(url + ': ' + response.status);
      const path = '/bench/' + ++n + '.apj';
      Module.FS.mkdirTree('/bench');
      Module.FS.writeFile(path, new Uint8Array(await response.arrayBuffer()));
      for (const bits of bitsList) {
        const engine = measure(path, bits, false);
        const page = measure(path, bits, true);
        const result = { movie: url, bits, frames, width, height, engineMs: engine.ms,
                         pageMs: page.ms, medianMs: engine.median, slowestMs: engine.slowest };
        bench.results.push(result);
        row([url, bits, frames, engine.ms.toFixed(3), page.ms.toFixed(3), engine.median.toFixed(3),
             engine.slowest.toFixed(3)]);
        await new Promise((resolve) => setTimeout(resolve, 0));  // let the table show
      }
    }
  }

  const script = document.createElement('script');
  script.src = 'player-module.js';
  script.onload = () => GambolixPlayer(Module).then((instance) => {
    Module = instance;
    return main();
  }).then(() => {
    bench.state = 'done';
    document.getElementById('status').textContent = 'done';
  }, (error) => {
    bench.state = 'failed';
    bench.error = error.message;
    document.getElementById('status').textContent = 'failed: ' + error.message;
  });
  document.body.append(script);
})();
