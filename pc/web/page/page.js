// The page around the intro's WebAssembly: the prompt, the start on the
// first key or click (browsers start sound only after one), the canvas with
// its sharp 4:3 scaling, the keys, the sound through an AudioWorklet, full
// screen (Alt+Enter or a double click) and "play again" after the end.
//
// A page that sets window.bbsintroTest before this script runs gets a fixed
// time of day and its observations (see tests/pc/web/page_test.mjs).
'use strict';
(() => {
  const CHIP_HZ = 3579545 / 72;
  const test = window.bbsintroTest || null;
  // The picture at its own size (320x200 or 640x400), and on the page
  // scaled up by whole factors with nearest pixels (the sharp scale's first
  // pass); the browser shows that canvas at the letterbox's size, filtering
  // it linearly down (the second pass).
  const screen = document.getElementById('screen');
  const screenCtx = screen.getContext('2d');
  const again = document.getElementById('again');
  const picture = document.createElement('canvas');
  // The tests read the picture back at every frame they look at.
  const pictureCtx = picture.getContext('2d', {willReadFrequently: !!test});
  let plan = null;  // [x, y, w, h, x factor, y factor] in device pixels

  let instance = null;   // the module of the run now
  let wasmBinary = null;
  let programFile = null;
  let state = 'loading';  // loading, prompt, starting, running, ended
  let keys = [];
  let stopRequested = false;
  let audio = null;       // {context, node}
  let samples = [];       // blocks for the worklet, sent at the next wait

  function fail(why) {
    console.error('bbsintro: ' + why);
  }

  // --- the picture ---
  function layout() {
    if (!instance || !picture.width) return;
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(window.innerWidth * dpr));
    const h = Math.max(1, Math.round(window.innerHeight * dpr));
    const at = instance._WebSharpPlan(w, h, picture.width, picture.height) >> 2;
    plan = Array.from(instance.HEAP32.subarray(at, at + 6));
    const [x, y, bw, bh, xf, yf] = plan;
    screen.width = picture.width * xf;
    screen.height = picture.height * yf;
    Object.assign(screen.style, {left: x / dpr + 'px', top: y / dpr + 'px', width: bw / dpr + 'px',
      height: bh / dpr + 'px'});
    screenCtx.imageSmoothingEnabled = false;
  }

  function draw() {
    if (!plan) layout();
    if (!plan) return;
    screenCtx.drawImage(picture, 0, 0, screen.width, screen.height);
  }

  function present(rgba, w, h, frame) {
    if (picture.width !== w || picture.height !== h) {
      picture.width = w;
      picture.height = h;
      plan = null;
    }
    pictureCtx.putImageData(new ImageData(new Uint8ClampedArray(rgba), w, h), 0, 0);
    draw();
    if (test && test.captureFrames && test.captureFrames.includes(frame)) {
      const bytes = pictureCtx.getImageData(0, 0, w, h).data;
      test.frames[frame] = {width: w, height: h, rgba: toBase64(bytes)};
    }
  }

  function toBase64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  // --- sound ---
  async function openAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return null;
    let context;
    try {
      context = new Context({sampleRate: CHIP_HZ, latencyHint: 'interactive'});
    } catch (e) {
      context = new Context({latencyHint: 'interactive'});  // resampled in the worklet
    }
    try {
      await context.audioWorklet.addModule('audio.js');
      const node = new AudioWorkletNode(context, 'chip-out',
          {numberOfInputs: 0, outputChannelCount: [1], processorOptions: {chipHz: CHIP_HZ}});
      node.connect(context.destination);
      await context.resume();
      return {context, node};
    } catch (e) {
      fail('no sound: ' + e.message);
      context.close();
      return null;
    }
  }

  function sendAudio() {
    if (!samples.length) return;
    let n = 0;
    for (const b of samples) n += b.length;
    const all = new Int16Array(n);
    n = 0;
    for (const b of samples) {
      all.set(b, n);
      n += b.length;
    }
    samples = [];
    if (audio) audio.node.port.postMessage(all, [all.buffer]);
  }

  // --- what the module calls ---
  const page = {
    present,
    waitDisplay() {
      sendAudio();
      return new Promise((resolve) => requestAnimationFrame(() => resolve()));
    },
    nextKey() {
      return keys.shift() || null;
    },
    get stopRequested() {
      return stopRequested;
    },
    audio(block) {
      const copy = block.slice();
      samples.push(copy);
      if (test && test.samples && test.samplesTaken < test.samples.length) {
        const n = Math.min(copy.length, test.samples.length - test.samplesTaken);
        test.samples.set(copy.subarray(0, n), test.samplesTaken);
        test.samplesTaken += n;
      }
    },
    chipWrite(sample, reg, value) {
      const hex = (v) => v.toString(16).padStart(2, '0');
      test.chipLog.push(sample + ' ' + hex(reg) + ' ' + hex(value));
    },
    keyEntered(frame, keyWord, isBreak) {
      test.keys.push({frame, keyWord, isBreak});
    },
    toggleFullscreen,
    progress(frames, ticks, originMs) {
      if (!test) return;
      const pageMs = performance.now() - originMs;
      test.progress = {frames, ticks, pageMs};
      if (test.snapshotAtMs !== undefined && !test.snapshot && pageMs >= test.snapshotAtMs) test.snapshot = test.progress;
    },
    ended(status, frames) {
      state = 'ended';
      again.hidden = false;
      if (test) Object.assign(test, {status, endFrames: frames});
    },
  };

  // --- the runs ---
  async function newInstance() {
    const m = await BbsIntro({wasmBinary, page});
    const at = m._WebProgramBuffer(programFile.length);
    m.HEAPU8.set(programFile, at);
    return m;
  }

  async function run() {
    state = 'running';
    keys = [];
    const time = test && test.timeOfDay !== undefined ? test.timeOfDay : -1;
    if (test) test.running = true;
    await instance.ccall('WebRun', 'number', ['number', 'number'], [time, test ? 1 : 0], {async: true});
    // Stopped for a fresh run: a new module, nothing carried over.
    stopRequested = false;
    samples = [];
    if (audio) audio.node.port.postMessage('reset');
    if (test) test.runs = (test.runs || 0) + 1;
    instance = await newInstance();
    again.hidden = true;
    run().catch((e) => fail(e.message));
  }

  async function start() {
    if (state !== 'prompt') return;
    state = 'starting';
    audio = await openAudio();
    if (test) test.audioRate = audio ? audio.context.sampleRate : 0;
    run().catch((e) => fail(e.message));
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
  }

  const MODIFIER_KEYS = ['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock'];

  window.addEventListener('keydown', (e) => {
    if (MODIFIER_KEYS.includes(e.key) || e.target === again) return;
    if (e.metaKey || ['F5', 'F11', 'F12'].includes(e.code)) return;  // the browser's own
    // The browser keeps its Ctrl and Alt shortcuts, but for the break key and full screen.
    const ours = !(e.ctrlKey || e.altKey) || (e.ctrlKey && ['KeyC', 'Pause'].includes(e.code)) ||
        (e.altKey && ['Enter', 'NumpadEnter'].includes(e.code));
    if (ours) e.preventDefault();
    if (state === 'prompt') {
      if (ours) start();
    } else if (state === 'running' || state === 'ended') {
      if (keys.length < 32) keys.push({code: e.code, key: e.key, modifiers: modifiers(e)});
    }
  });
  document.addEventListener('click', (e) => {
    if (e.target !== again) start();
  });
  document.addEventListener('dblclick', (e) => {
    if (state !== 'prompt' && e.target !== again) toggleFullscreen();
  });
  again.addEventListener('click', () => {
    if (state === 'ended') stopRequested = true;
  });
  window.addEventListener('resize', () => {
    plan = null;
    draw();
  });

  async function load() {
    const get = async (name) => {
      const r = await fetch(name);
      if (!r.ok) throw new Error(name + ': ' + r.status + ' ' + r.statusText);
      return new Uint8Array(await r.arrayBuffer());
    };
    [wasmBinary, programFile] = await Promise.all([get('bbsintro.wasm'), get('picture.pcx')]);
    instance = await newInstance();
    instance._WebDrawPrompt();
    state = 'prompt';
    if (test) test.ready = true;
  }

  if (test) {
    Object.assign(test, {frames: {}, chipLog: [], keys: [], samplesTaken: 0, base64: toBase64});
    if (test.sampleCount) test.samples = new Int16Array(test.sampleCount);
  }
  load().catch((e) => fail(e.message));
})();
