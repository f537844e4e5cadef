// The movie maker page: pictures and sounds dropped on the page, arranged
// into actors, a backdrop and sound slots, and every show value set with a
// control that carries its manifest name and limits. What the page edits is
// a manifest, the same JSON `gbx pack` reads; the movie is made from it by
// `gbx pack`'s own writer compiled into maker-module.wasm, and plays live in
// the player's page beside the controls, restarted with a fixed seed on each
// change. An existing movie is opened by `gbx inspect`'s reader.
'use strict';

(function () {
  // The show values in file order, under their manifest names, with the
  // limits and meanings of the value table (docs/making-movies.md).
  const INT32_MIN = -2147483648, INT32_MAX = 2147483647;
  const SHOW_TYPES = ['bounce', 'fall', 'whirlpool', 'flock', 'wander', 'burst', 'stamp', 'random'];
  const BACKDROP_MODES = ['the starfield', 'the desktop', 'the backdrop colour', 'the backdrop picture'];
  const SHOW_VALUES = [
    { name: 'actorCount', min: 0, max: 512, help: 'actors on the screen at once' },
    { name: 'sizePercent', min: 0, max: INT32_MAX, help: 'width in percent of the frames\' (0: 4 pixels)' },
    { name: 'direction', min: 0, max: 359, help: 'starting heading in degrees, 0 right, 90 down' },
    { name: 'actorBias', min: -100, max: 100, help: 'with randomActorChoice: weight towards later actors' },
    { name: 'lifetime', min: 0, max: 100, help: 'how long an actor stays, 100 for good' },
    { name: 'resetInterval', min: 0, max: 100, help: 'the show starts again every N x 100 frames, 100 never' },
    { name: 'startDelay', min: 0, max: INT32_MAX, help: 'each actor waits up to 3 x N frames' },
    { name: 'sizeVariation', min: 0, max: 100, help: 'sizes vary by up to half this many percent' },
    { name: 'directionVariation', min: 0, max: 180, help: 'degrees either side of direction' },
    { name: 'speed', min: 0, max: INT32_MAX, help: 'the fastest speed, 1 and up (0 plays as 1)' },
    { name: 'speedVariation', min: -100, max: 100, help: 'percent of the speed added at random' },
    { name: 'turnRate', min: INT32_MIN, max: INT32_MAX, help: 'how fast headings curve, around -50 to 50' },
    { name: 'spinRate', min: INT32_MIN, max: INT32_MAX, help: 'how fast actors turn, around -50 to 50' },
    { name: 'pauseChance', min: 0, max: 100, help: 'percent chance each frame that an actor stops' },
    { name: 'reverseChance', min: 0, max: 100, help: 'percent chance to turn back at an edge' },
    { name: 'showType', choices: SHOW_TYPES, help: 'the motion of every actor' },
    { name: 'backdropMode', choices: BACKDROP_MODES, help: 'what lies behind the actors' },
    { name: 'randomActorChoice', flag: true, help: 'each actor picks its picture at random' },
    { name: 'backdropColour', colour: true, help: 'backdrop mode 2 and the XOR buffer' },
    { name: 'doubleSpeed', flag: true, help: 'everything moves twice as fast' },
    { name: 'rotateActors', flag: true, help: '16 turned copies of every frame made at load' },
    { name: 'faceTravel', flag: true, help: 'actors turn to face the way they go' },
  ];
  const SOUND_SLOTS = ['backgroundTrack', 'effect1', 'effect2', 'effect3'];

  const $ = (id) => document.getElementById(id);
  const messages = $('messages');
  const frame = $('show-frame');

  // What a test (or a curious reader) can watch.
  const maker = (window.gbxMaker = {
    state: 'loading',  // loading, ready, failed
    builds: 0,  // movies made for the live show
    message: '',  // the last refusal, '' when the manifest makes a movie
    warnings: [],
    showUrl: '',
    manifest: null,
  });

  let module = null;  // the maker's WebAssembly module
  let store = null;  // its MakerFiles: the pictures and sounds, by name
  const files = new Map();  // name -> {kind, bytes}, as the manifest names them
  let manifest = freshManifest();
  let showBlob = '';
  let rebuildTimer = 0;

  function freshManifest() {
    const show = {};
    for (const v of SHOW_VALUES) show[v.name] = v.flag ? false : v.colour ? '#000000' : 0;
    Object.assign(show, { actorCount: 10, sizePercent: 100, speed: 5, lifetime: 100,
                          resetInterval: 100, showType: 0, backdropMode: 0 });
    return { embedded: true, sounds: {}, show, actors: [], package: true };
  }

  function setStatus(text) { $('status').textContent = text; }

  function clearMessages() { messages.replaceChildren(); }
  function say(kind, text) {
    const box = document.createElement('div');
    box.className = 'box ' + kind;
    box.textContent = text;
    messages.append(box);
  }

  // ---- Files ----

  function startsWith(bytes, text, at = 0) {
    for (let i = 0; i < text.length; ++i) if (bytes[at + i] !== text.charCodeAt(i)) return false;
    return bytes.length >= at + text.length;
  }
  const isPng = (b) => b.length > 8 && b[0] === 0x89 && startsWith(b, 'PNG', 1);
  // An animated PNG holds an "acTL" chunk before its first "IDAT".
  function isAnimatedPng(bytes) {
    for (let at = 8; at + 8 <= bytes.length;) {
      const length = ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
      if (startsWith(bytes, 'acTL', at + 4)) return true;
      if (startsWith(bytes, 'IDAT', at + 4)) return false;
      at += 12 + length;
    }
    return false;
  }
  function isMovie(bytes) {
    return (bytes[0] === 0x34 && bytes[1] === 0x12) || startsWith(bytes, 'PK');
  }

  // The kind of a dropped file, or a refusal that says why it cannot be used.
  function kindOf(name, bytes) {
    if (startsWith(bytes, 'GIF8')) {
      return { refusal: name + ': GIF pictures need the FFmpeg import of `gbx pack`, which the page ' +
                        'does not have; save the frames as PNG pictures, or pack it on the desktop' };
    }
    if (isPng(bytes)) {
      if (isAnimatedPng(bytes)) {
        return { refusal: name + ': animated PNG pictures need the FFmpeg import of `gbx pack`, ' +
                          'which the page does not have; save the frames as PNG pictures' };
      }
      return { kind: 'picture' };
    }
    if (startsWith(bytes, 'BM')) return { kind: 'picture' };
    if (startsWith(bytes, 'RIFF') && startsWith(bytes, 'WAVE', 8)) return { kind: 'sound' };
    if (startsWith(bytes, 'MThd')) return { kind: 'sound' };
    if (/\.json$/i.test(name)) {
      try {
        const json = JSON.parse(new TextDecoder().decode(bytes));
        if (json && json.frames && json.meta) return { kind: 'aseprite' };
      } catch (error) { /* refused below */ }
      return { refusal: name + ': not an Aseprite JSON export (its "frames" and "meta")' };
    }
    return { refusal: name + ': not a picture (PNG, BMP), an Aseprite JSON export or a sound ' +
                      '(WAV, MIDI) the page reads' };
  }

  // A name for `wanted` that no other file holds (the same bytes keep it).
  function freeName(wanted, bytes) {
    const clean = wanted.replace(/[\\/:]/g, '_').replace(/^\.+/, '_') || 'file';
    const dot = clean.lastIndexOf('.');
    const stem = dot > 0 ? clean.slice(0, dot) : clean, ending = dot > 0 ? clean.slice(dot) : '';
    for (let n = 1; ; ++n) {
      const name = n === 1 ? clean : stem + '-' + n + ending;
      const held = files.get(name);
      if (!held || sameBytes(held.bytes, bytes)) return name;
    }
  }
  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  function addFile(name, kind, bytes) {
    files.set(name, { kind, bytes });
    store.add(name, bytes);
  }

  // Dropped or picked files: a movie is opened, pictures and sounds added.
  async function takeFiles(list) {
    clearMessages();
    const added = [];
    for (const file of list) {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (isMovie(bytes)) {
        openMovie(file.name, bytes);
        continue;
      }
      const kind = kindOf(file.name, bytes);
      if (kind.refusal) {
        say('error', kind.refusal);
        continue;
      }
      const name = freeName(file.name, bytes);
      addFile(name, kind.kind, bytes);
      added.push({ name, kind: kind.kind });
    }
    // A first picture makes a first actor, so that something plays at once.
    if (manifest.actors.length === 0) {
      const picture = added.find((f) => f.kind === 'picture');
      if (picture) manifest.actors.push(newActor(picture.name));
    }
    render();
    changed();
  }

  function removeFile(name) {
    files.delete(name);
    store.clear();
    for (const [n, f] of files) store.add(n, f.bytes);
    render();
    changed();
  }

  // ---- Opening a movie ----

  function openMovie(name, bytes) {
    const opened = module.openMovie(bytes, name);
    if (!opened.ok) {
      say('error', opened.message);
      return;
    }
    files.clear();
    store.clear();
    for (const file of opened.files) {
      addFile(file.name, /\.(bmp|png)$/i.test(file.name) ? 'picture' : 'sound', file.bytes);
    }
    manifest = JSON.parse(opened.manifest);
    for (const note of opened.notes) say('note', note);
    $('movie-name').value = name.replace(/\.[^.]*$/, '') || 'movie';
    $('form').value = manifest.package ? 'package' : 'project';
    setStatus('opened ' + name);
    render();
    changed();
  }

  // ---- The manifest's parts ----

  function newActor(picture) {
    let n = manifest.actors.length + 1;
    while (manifest.actors.some((a) => a.name === 'actor' + n)) ++n;
    return { name: 'actor' + n, keyColour: '#FF00FF', tolerance: 0, frames: picture ? [picture] : [] };
  }

  // The file a slot, a frame or a picture names ('' none), whatever its form.
  function fileOf(entry) {
    if (!entry) return '';
    return typeof entry === 'string' ? entry : entry.file || entry.sheet || entry.aseprite || '';
  }

  // A choice among the files of `kind` (a string, or a list of kinds).
  function fileChoice(kind, current, allowNone) {
    const select = document.createElement('select');
    const kinds = [].concat(kind);
    const names = [...files].filter(([, f]) => kinds.includes(f.kind)).map(([n]) => n);
    if (current && !names.includes(current)) names.unshift(current);  // named, not held
    if (allowNone) select.append(new Option('(none)', ''));
    for (const n of names) select.append(new Option(n, n));
    select.value = current;
    return select;
  }

  function labelled(text, control, help) {
    const label = document.createElement('label');
    label.append(text + ' ', control);
    if (help) {
      const small = document.createElement('small');
      small.textContent = ' ' + help;
      label.append(small);
    }
    return label;
  }

  function renderFiles() {
    const list = $('files');
    list.replaceChildren();
    for (const [name, file] of files) {
      const item = document.createElement('li');
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.addEventListener('click', () => removeFile(name));
      item.append(name, ' ', Object.assign(document.createElement('small'), {
        textContent: file.kind + ', ' + file.bytes.length + ' bytes' }), remove);
      item.dataset.name = name;
      list.append(item);
    }
  }

  function renderActors() {
    const box = $('actors');
    box.replaceChildren();
    manifest.actors.forEach((actor, index) => {
      const part = document.createElement('div');
      part.className = 'actor';
      part.dataset.actor = index;
      const name = Object.assign(document.createElement('input'), { type: 'text', value: actor.name || '' });
      name.className = 'actor-name';
      name.addEventListener('change', () => { actor.name = name.value; changed(); });
      const key = Object.assign(document.createElement('input'), { type: 'color' });
      key.className = 'actor-key';
      if (typeof actor.keyColour === 'string') key.value = actor.keyColour.toLowerCase();
      key.addEventListener('change', () => { actor.keyColour = key.value.toUpperCase(); changed(); });
      const tolerance = Object.assign(document.createElement('input'),
        { type: 'number', min: 0, max: 255, value: actor.tolerance || 0 });
      tolerance.className = 'actor-tolerance';
      tolerance.addEventListener('change', () => {
        actor.tolerance = clamp(tolerance, 0, 255);
        changed();
      });
      const drop = document.createElement('button');
      drop.type = 'button';
      drop.textContent = 'Remove the actor';
      drop.addEventListener('click', () => { manifest.actors.splice(index, 1); render(); changed(); });
      part.append(labelled('name', name), labelled('keyColour', key, 'pixels of this colour are clear'),
                  labelled('tolerance', tolerance, '0 to 255, how near the key a pixel is clear'), drop);
      const frames = document.createElement('div');
      frames.className = 'frames';
      (actor.frames || []).forEach((entry, f) => {
        const choice = fileChoice(['picture', 'aseprite'], fileOf(entry), false);
        choice.className = 'actor-frame';
        choice.dataset.frame = f;
        // A picture cut as a sprite sheet: {"sheet", "frame": [w, h], ...}.
        const sheet = Object.assign(document.createElement('input'), { type: 'checkbox' });
        sheet.className = 'frame-sheet';
        sheet.checked = typeof entry === 'object' && entry !== null && 'sheet' in entry;
        const entryOf = () => {
          const file = choice.value;
          if (files.get(file) && files.get(file).kind === 'aseprite') return { aseprite: file };
          if (!sheet.checked) return file;
          const old = typeof entry === 'object' && entry !== null && entry.sheet ? entry : {};
          const cut = { sheet: file, frame: old.frame || [32, 32] };
          for (const key of ['count', 'margin', 'spacing']) if (old[key]) cut[key] = old[key];
          return cut;
        };
        choice.addEventListener('change', () => { actor.frames[f] = entryOf(); render(); changed(); });
        sheet.addEventListener('change', () => { actor.frames[f] = entryOf(); render(); changed(); });
        const off = document.createElement('button');
        off.type = 'button';
        off.textContent = 'Remove';
        off.addEventListener('click', () => { actor.frames.splice(f, 1); render(); changed(); });
        const line = document.createElement('div');
        line.className = 'frame';
        line.append(labelled('frame ' + (f + 1), choice));
        if (!(typeof entry === 'object' && entry !== null && 'aseprite' in entry)) {
          line.append(labelled('sheet', sheet));
        }
        if (sheet.checked) {
          // The sheet's cut: frame size, how many (0: every whole one), gaps.
          const cut = [['frame-width', 'width', () => entry.frame[0], (v) => { entry.frame[0] = v; }, 1],
                       ['frame-height', 'height', () => entry.frame[1], (v) => { entry.frame[1] = v; }, 1],
                       ['frame-count', 'count', () => entry.count || 0, (v) => { entry.count = v; }, 0],
                       ['frame-margin', 'margin', () => entry.margin || 0, (v) => { entry.margin = v; }, 0],
                       ['frame-spacing', 'spacing', () => entry.spacing || 0, (v) => { entry.spacing = v; }, 0]];
          if (!Array.isArray(entry.frame)) entry.frame = [32, 32];
          for (const [cls, text, get, set, min] of cut) {
            const input = Object.assign(document.createElement('input'),
              { type: 'number', min, max: 16384, value: get() });
            input.className = cls;
            input.addEventListener('change', () => {
              set(clamp(input, min, 16384));
              for (const key of ['count', 'margin', 'spacing']) if (!entry[key]) delete entry[key];
              changed();
            });
            line.append(labelled(text, input));
          }
        }
        line.append(off);
        frames.append(line);
      });
      const more = document.createElement('button');
      more.type = 'button';
      more.className = 'add-frame';
      more.textContent = 'Add a frame';
      more.addEventListener('click', () => {
        const first = [...files].find(([, file]) => file.kind === 'picture');
        if (!first) return say('error', 'Add a picture first: a frame is a picture.');
        actor.frames = actor.frames || [];
        actor.frames.push(first[0]);
        render();
        changed();
      });
      frames.append(more);
      part.append(frames);
      box.append(part);
    });
  }

  function renderPictures() {
    for (const slot of ['backdrop', 'preview']) {
      const old = $(slot);
      const choice = fileChoice('picture', fileOf(manifest[slot]), true);
      choice.id = slot;
      choice.addEventListener('change', () => {
        if (choice.value) manifest[slot] = choice.value;
        else delete manifest[slot];
        changed();
      });
      old.replaceWith(choice);
    }
  }

  function renderSounds() {
    const box = $('sounds');
    box.replaceChildren();
    manifest.sounds = manifest.sounds || {};
    for (const slot of SOUND_SLOTS) {
      const choice = fileChoice('sound', fileOf(manifest.sounds[slot]), true);
      choice.id = 'sound-' + slot;
      choice.addEventListener('change', () => {
        if (choice.value) manifest.sounds[slot] = choice.value;
        else delete manifest.sounds[slot];
        changed();
      });
      box.append(labelled(slot, choice, slot === 'backgroundTrack' ? 'MIDI' : 'WAV'));
    }
  }

  function renderFlags() {
    for (const flag of ['embedded', 'xorMode', 'loopBackgroundTrack']) {
      const box = $(flag);
      const fallback = flag === 'embedded';
      box.checked = manifest[flag] === undefined ? fallback : manifest[flag] === true || manifest[flag] > 0;
      box.onchange = () => { manifest[flag] = box.checked; changed(); };
    }
  }

  function clamp(input, min, max) {
    let v = parseInt(input.value, 10);
    if (!Number.isFinite(v)) v = 0;
    v = Math.min(max, Math.max(min, v));
    input.value = v;
    return v;
  }

  function renderShow() {
    const box = $('show');
    box.replaceChildren();
    manifest.show = manifest.show || {};
    const show = manifest.show;
    for (const v of SHOW_VALUES) {
      const row = document.createElement('label');
      row.className = 'param';
      let control;
      if (v.choices) {
        control = document.createElement('select');
        v.choices.forEach((text, i) => control.append(new Option(i + ': ' + text, i)));
        control.value = show[v.name] || 0;
        control.addEventListener('change', () => { show[v.name] = parseInt(control.value, 10); changed(); });
      } else if (v.flag) {
        control = Object.assign(document.createElement('input'), { type: 'checkbox' });
        control.checked = show[v.name] === true || show[v.name] > 0;
        control.addEventListener('change', () => { show[v.name] = control.checked; changed(); });
      } else if (v.colour) {
        control = Object.assign(document.createElement('input'), { type: 'color' });
        if (typeof show[v.name] === 'string') control.value = show[v.name].toLowerCase();
        control.addEventListener('change', () => { show[v.name] = control.value.toUpperCase(); changed(); });
      } else {
        control = Object.assign(document.createElement('input'), { type: 'number', min: v.min, max: v.max });
        control.value = show[v.name] || 0;
        control.addEventListener('change', () => { show[v.name] = clamp(control, v.min, v.max); changed(); });
      }
      control.id = 'show-' + v.name;
      control.dataset.name = v.name;
      const limits = v.choices ? '0 to ' + (v.choices.length - 1) : v.flag ? 'flag' : v.colour ? '#RRGGBB'
        : v.min <= INT32_MIN ? 'any' : v.max >= INT32_MAX ? v.min + ' and up' : v.min + ' to ' + v.max;
      row.append(Object.assign(document.createElement('span'), { textContent: v.name }), control,
                 Object.assign(document.createElement('small'), { textContent: limits + ': ' + v.help }));
      box.append(row);
    }
  }

  function render() {
    renderFiles();
    renderActors();
    renderPictures();
    renderSounds();
    renderFlags();
    renderShow();
  }

  // ---- Making the movie ----

  // The manifest as it is saved: "package" says the form.
  function savedManifest() {
    const copy = JSON.parse(JSON.stringify(manifest));
    if ($('form').value === 'package') {
      if (!copy.package) copy.package = true;
    } else {
      delete copy.package;
    }
    return copy;
  }

  function make(form) {
    const text = JSON.stringify(form, null, 2) + '\n';
    const made = store.make(text);
    return { made, text };
  }

  function changed() {
    clearTimeout(rebuildTimer);
    rebuildTimer = setTimeout(rebuild, 120);
  }

  // Makes the movie and plays it afresh beside the controls.
  function rebuild() {
    const saved = savedManifest();
    maker.manifest = saved;
    // The live show plays the movie as a package, whatever form is saved.
    const { made } = make(Object.assign({}, saved, { package: saved.package || true }));
    for (const box of [...messages.querySelectorAll('.error, .warning')]) box.remove();
    maker.warnings = made.warnings;
    for (const w of made.warnings) say('warning', 'warning: ' + w);
    if (!made.ok) {
      maker.message = made.message;
      say('error', made.message);
      setStatus('the movie cannot be made');
      return;
    }
    maker.message = '';
    ++maker.builds;
    playLive(made.bytes);
    setStatus(manifest.actors.length + ' actors, ' + files.size + ' files');
  }

  function playLive(bytes) {
    if (showBlob) URL.revokeObjectURL(showBlob);
    showBlob = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const size = $('size').value;
    const [w, h] = size.split('x').map((n) => parseInt(n, 10));
    frame.style.width = w / devicePixelRatio + 'px';
    frame.style.height = h / devicePixelRatio + 'px';
    const seed = Math.max(0, parseInt($('seed').value, 10) || 0);
    maker.showUrl = 'index.html?bare=1&size=' + size + '&seed=' + seed + '&movie=' +
                    encodeURIComponent(showBlob);
    frame.src = maker.showUrl;
  }

  function download(name, bytes, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function movieName() {
    return ($('movie-name').value.trim() || 'movie').replace(/[\\/:*?"<>|]/g, '_');
  }

  $('save-movie').addEventListener('click', () => {
    clearMessages();
    const { made } = make(savedManifest());
    if (!made.ok) return say('error', made.message);
    for (const w of made.warnings) say('warning', 'warning: ' + w);
    download(movieName() + '.apj', made.bytes, 'application/octet-stream');
  });
  $('save-manifest').addEventListener('click', () => {
    download('manifest.json', JSON.stringify(savedManifest(), null, 2) + '\n', 'application/json');
  });

  // ---- The page's controls and input ----

  $('add').addEventListener('change', (event) => {
    takeFiles([...event.target.files]);
    event.target.value = '';
  });
  $('open').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    clearMessages();
    openMovie(file.name, new Uint8Array(await file.arrayBuffer()));
  });
  $('add-actor').addEventListener('click', () => {
    const first = [...files].find(([, file]) => file.kind === 'picture');
    manifest.actors.push(newActor(first ? first[0] : null));
    render();
    changed();
  });
  $('form').addEventListener('change', changed);
  $('seed').addEventListener('change', changed);
  $('size').addEventListener('change', changed);
  $('restart').addEventListener('click', rebuild);

  addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    if (event.dataTransfer.files.length) takeFiles([...event.dataTransfer.files]);
  });

  const script = document.createElement('script');
  script.src = 'maker-module.js';
  script.onload = () => {
    GambolixMaker().then((m) => {
      module = m;
      store = new m.MakerFiles();
      maker.showParameterNames = m.showParameterNames();
      maker.state = 'ready';
      setStatus('ready: add pictures and sounds, or open a movie');
      render();
      changed();
    }, (error) => {
      maker.state = 'failed';
      say('error', 'The maker cannot start: ' + error);
    });
  };
  document.body.append(script);
})();
