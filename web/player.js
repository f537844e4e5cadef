// The player page: loads the module, hands it a movie in memory, runs one
// pass of the saver's timing loop per animation frame (at most 60 a second,
// the saver's cap) and copies the rectangles each pass wrote to the canvas.
// Sound: the effects through Web Audio, the MIDI track through js-synthesizer
// with the desktop's SoundFont, both started on the first user gesture.
'use strict';

(function () {
  // The module's settings and hooks: player-module.js (built as a factory,
  // GambolixPlayer, so that it shares no global with the synthesizer's own
  // Emscripten module) takes them, and is this object once it has loaded.
  let Module = {};
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d');
  const messages = document.getElementById('messages');
  const status = document.getElementById('status');
  const bitsChoice = document.getElementById('bits');
  const bare = params.get('bare') === '1';
  const saverMode = params.get('saver') === '1';
  const hold = Math.max(0, parseInt(params.get('hold') || '0', 10) || 0);
  const fixedSize = parseSize(params.get('size'));
  const frameMs = 1000 / 60;
  if (bare) document.body.classList.add('bare');
  if (['8', '16', '32'].includes(params.get('bits'))) bitsChoice.value = params.get('bits');

  // What a test (or an embedding page) can watch; window.gbxModule is the
  // module once it has loaded.
  const player = (window.gbxPlayer = {
    state: 'loading',  // loading, playing, held, ended, failed
    frame: 0,
    movie: '',
    messages: [],
    sounds: [],  // every sound call: {call, name, loop, frame}
  });

  function parseSize(text) {
    const m = /^(\d+)x(\d+)$/.exec(text || '');
    if (!m) return null;
    const w = parseInt(m[1], 10), h = parseInt(m[2], 10);
    return w >= 1 && h >= 1 && w <= 16384 && h <= 16384 ? { w, h } : null;
  }

  function setState(state, text) {
    player.state = state;
    document.body.dataset.state = state;
    status.textContent = text || '';
  }

  function showBox(kind, title, text) {
    player.messages.push({ kind: kind === 0 ? 'error' : 'information', title, text });
    const box = document.createElement('div');
    box.className = 'box ' + (kind === 0 ? 'error' : 'information');
    const heading = document.createElement('b');
    heading.textContent = title;
    box.append(heading, text);
    messages.append(box);
  }

  // ---- Sound ----
  let audio = null;  // the AudioContext, made on the first gesture
  let output = null;  // the gain the mute button sets
  let muted = false;
  let wave = null;  // the effect playing
  let synth = null;  // js-synthesizer, once loaded
  let synthLoading = null;
  let midiPlay = { device: 0, timer: 0 };

  function startAudio() {
    if (audio) return;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    audio = new AudioContextClass();
    output = audio.createGain();
    output.gain.value = muted ? 0 : 1;
    output.connect(audio.destination);
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error('cannot load ' + src));
      document.head.append(script);
    });
  }

  // FluidSynth in WebAssembly, loaded before js-synthesizer, with the
  // desktop's SoundFont; null where the site has none of them.
  function loadSynth() {
    if (!synthLoading) {
      synthLoading = (async () => {
        await loadScript('synth/libfluidsynth-2.4.6.js');
        await loadScript('synth/js-synthesizer.min.js');
        await JSSynth.waitForReady();
        const font = await fetch('soundfont.sf2');
        if (!font.ok) throw new Error('no SoundFont');
        const s = new JSSynth.Synthesizer();
        s.init(audio.sampleRate);
        await s.loadSFont(await font.arrayBuffer());
        s.createAudioNode(audio, 8192).connect(output);
        synth = s;
        return s;
      })().catch((error) => {
        console.warn('gambolix: no MIDI track:', error.message);
        return null;
      });
    }
    return synthLoading;
  }

  Module.gbxPlayWave = (name, bytes, loop, frame) => {
    player.sounds.push({ call: 'wave', name, loop, frame });
    stopWave();
    if (!audio) return;
    const source = audio.createBufferSource();
    wave = source;
    source.loop = loop;
    source.connect(output);
    audio.decodeAudioData(bytes.buffer).then((buffer) => {
      if (wave !== source) return;  // replaced while it was decoded
      source.buffer = buffer;
      source.start();
    }, () => {});
  };
  function stopWave() {
    if (wave) {
      try { wave.stop(); } catch (e) { /* not started yet */ }
      wave = null;
    }
  }
  Module.gbxStopWave = (frame) => {
    player.sounds.push({ call: 'stop-wave', frame });
    stopWave();
  };

  Module.gbxPlayMidi = (device, bytes, fromMs, toMs, frame) => {
    player.sounds.push({ call: 'midi', device, fromMs, toMs, frame });
    stopMidi();
    midiPlay = { device, timer: 0 };
    // The track's end, as the desktop times it: at `toMs` (its length),
    // whether or not the synthesizer plays (a page without sound loops too).
    const length = toMs >= 0 ? Math.max(toMs - fromMs, 0) : 0;
    if (length > 0) {
      midiPlay.timer = setTimeout(() => {
        if (midiPlay.device !== device) return;
        stopMidi();
        Module._gbx_music_ended(device);
      }, length);
    }
    if (!audio) return;
    loadSynth().then(async (s) => {
      if (!s || midiPlay.device !== device) return;
      await s.resetPlayer();
      // The synthesizer's player seeks by MIDI ticks, not by time: a play
      // asked from a later point starts from the beginning, as the desktop
      // does where its decoder cannot seek.
      await s.addSMFDataToPlayer(bytes);
      await s.playPlayer();
    });
  };
  function stopMidi() {
    clearTimeout(midiPlay.timer);
    midiPlay = { device: 0, timer: 0 };
    if (synth) synth.stopPlayer();
  }
  Module.gbxStopMidi = (device, frame) => {
    player.sounds.push({ call: 'stop-midi', device, frame });
    if (device === midiPlay.device) stopMidi();
  };
  Module.gbxBox = showBox;
  Module.gbxReport = (line) => console.info('gambolix:', line);

  const mute = document.getElementById('mute');
  mute.addEventListener('click', () => {
    muted = !muted;
    mute.setAttribute('aria-pressed', String(muted));
    mute.textContent = muted ? 'Unmute' : 'Mute';
    if (output) output.gain.value = muted ? 0 : 1;
  });

  // ---- The show ----
  let heapImage = null;  // an ImageData over the module's canvas pixels
  let running = false;
  let lastStep = -Infinity;
  let moviePath = '';
  let movieCount = 0;
  let reference = null;  // the pointer at the start, for the saver's 4 pixels

  function screenSize() {
    if (fixedSize) return fixedSize;
    if (document.fullscreenElement) return { w: screen.width, h: screen.height };
    const bar = bare ? 0 : document.getElementById('bar').offsetHeight + 48;
    return { w: Math.max(innerWidth - 16, 64), h: Math.max(innerHeight - bar, 48) };
  }

  // Copies the rectangles the module wrote to the canvas, each alone.
  function drawRects() {
    const count = Module._gbx_rect_count();
    if (count === 0) return;
    const w = Module._gbx_width(), h = Module._gbx_height();
    const pixels = Module._gbx_pixels();
    if (!heapImage || heapImage.data.buffer !== Module.HEAPU8.buffer ||
        heapImage.data.byteOffset !== pixels || heapImage.width !== w || heapImage.height !== h) {
      heapImage = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, pixels, w * h * 4), w, h);
    }
    const rects = new Int32Array(Module.HEAPU8.buffer, Module._gbx_rects(), count * 4);
    for (let i = 0; i < count * 4; i += 4) {
      context.putImageData(heapImage, 0, 0, rects[i], rects[i + 1],
                           rects[i + 2] - rects[i], rects[i + 3] - rects[i + 1]);
    }
    Module._gbx_rects_taken();
  }

  function start(path) {
    moviePath = path;
    player.movie = path;
    const size = screenSize();
    canvas.width = size.w;
    canvas.height = size.h;
    if (bare) {
      // One canvas pixel per screen pixel.
      canvas.style.width = size.w / devicePixelRatio + 'px';
      canvas.style.height = size.h / devicePixelRatio + 'px';
    }
    heapImage = null;
    reference = null;
    const bits = parseInt(bitsChoice.value, 10);
    // A held frame is `gbx render`'s frame: the render's clock stands at 0.
    // `seed=N` fixes it, so that a show restarted with one value changed
    // differs by that value alone (the maker's live show).
    const seed = /^\d{1,9}$/.test(params.get('seed') || '') ? parseInt(params.get('seed'), 10) : -1;
    const clock = seed >= 0 ? seed : hold > 0 ? 0 : Math.floor(Date.now() / 1000);
    const started = Module.ccall('gbx_start', 'number',
      ['string', 'number', 'number', 'number', 'number', 'number', 'number'],
      [path, size.w, size.h, bits, saverMode ? 1 : 0, hold, clock]);
    drawRects();
    player.frame = Module._gbx_frame();
    if (!started) return ended();
    running = true;
    setState('playing', path.replace(/^.*\//, ''));
  }

  function ended() {
    running = false;
    if (Module._gbx_failed()) return setState('failed', 'the movie cannot be played');
    if (saverMode && Module.ccall('gbx_show_preview', 'number', ['string'], [moviePath])) {
      drawRects();
    }
    setState('ended', 'ended');
  }

  function tick(now) {
    requestAnimationFrame(tick);
    if (!running) return;
    // At most 60 frames a second, whatever the display's rate.
    if (now - lastStep < frameMs - 2) return;
    lastStep = Math.max(now, lastStep + frameMs);
    const alive = Module._gbx_step();
    drawRects();
    player.frame = Module._gbx_frame();
    if (!alive) return ended();
    if (Module._gbx_held() && player.state !== 'held') setState('held', 'holding frame ' + hold);
  }

  // A movie's bytes into the in-memory file system, then played.
  function play(name, bytes) {
    const folder = '/movies/' + ++movieCount;
    Module.FS.mkdirTree(folder);
    const path = folder + '/' + (name.replace(/[^\w.-]/g, '_') || 'movie.apj');
    Module.FS.writeFile(path, bytes);
    start(path);
  }

  async function playUrl(url) {
    setState('loading', 'loading ' + url);
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
      const name = decodeURIComponent(new URL(url, location.href).pathname.replace(/^.*\//, ''));
      play(name, new Uint8Array(await response.arrayBuffer()));
    } catch (error) {
      showBox(0, 'Gambolix', 'Cannot load ' + url + ': ' + error.message);
      setState('failed', 'the movie cannot be loaded');
    }
  }

  async function playFile(file) {
    play(file.name, new Uint8Array(await file.arrayBuffer()));
  }

  // ---- The page's controls and input ----
  document.getElementById('picker').addEventListener('change', (event) => {
    if (event.target.files[0]) playFile(event.target.files[0]);
  });
  document.getElementById('demo').addEventListener('click', () => playUrl('demo.apj'));
  bitsChoice.addEventListener('change', () => moviePath && start(moviePath));
  const fullscreen = () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else canvas.requestFullscreen().catch(() => {});
  };
  document.getElementById('fullscreen').addEventListener('click', fullscreen);
  // The show's display-size rules at the canvas's new size: it starts again
  // (once the window has stopped changing).
  document.addEventListener('fullscreenchange', () => moviePath && !fixedSize && start(moviePath));
  let resizing = 0;
  addEventListener('resize', () => {
    if (fixedSize || document.fullscreenElement) return;
    clearTimeout(resizing);
    resizing = setTimeout(() => moviePath && start(moviePath), 300);
  });

  addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (file) playFile(file);
  });

  // Browsers let sound start only on a gesture.
  const gesture = () => startAudio();
  addEventListener('pointerdown', gesture);
  addEventListener('keydown', (event) => {
    gesture();
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
    if (running && saverMode) return Module._gbx_input(1, 0, 0);
    if (event.key === 'f' || event.key === 'F') fullscreen();
  });
  canvas.addEventListener('mousedown', () => running && saverMode && Module._gbx_input(2, 0, 0));
  addEventListener('mousemove', (event) => {
    if (!running || !saverMode) return;
    if (!reference) reference = { x: event.screenX, y: event.screenY };
    Module._gbx_input(0, event.screenX - reference.x, event.screenY - reference.y);
  });

  loadScript('player-module.js').then(() => GambolixPlayer(Module)).then((instance) => {
    Module = instance;
    window.gbxModule = instance;
    requestAnimationFrame(tick);
    playUrl(params.get('movie') || 'demo.apj');
  }, (error) => {
    showBox(0, 'Gambolix', 'The player cannot start: ' + error.message);
    setState('failed', 'the player cannot start');
  });
})();
