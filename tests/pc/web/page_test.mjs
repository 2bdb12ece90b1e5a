// The intro's page in a real browser (headless Chromium), served from the
// built folder by scripts/serve-web.sh, against the headless machine's own
// render (bbsintro-render): frames, samples, the chip's writes, the keys,
// the pacing under 60 Hz and 144 Hz displays, "play again", and a page
// that loads without an error.
//
//   node tests/pc/web/page_test.mjs SITE BBSINTRO_RENDER TEXTSCREEN_PNG PROGRAM_FILE
//
// The page runs in the browser's virtual time (as fast as it can, and the
// same every run); a display of a given rate is a requestAnimationFrame
// that calls back at that rate.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {test, before, after} from 'node:test';
import {fileURLToPath} from 'node:url';

import {Browser, display, serveSite} from './cdp.mjs';
import {readPng} from './png.mjs';

const [site, render, textscreenPng, program] = process.argv.slice(2);
if (!program) {
  console.error('usage: node tests/pc/web/page_test.mjs SITE BBSINTRO_RENDER TEXTSCREEN_PNG PROGRAM_FILE');
  process.exit(2);
}
const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

const NOON = 12 * 360000;  // 12:00:00.00, the render's time of day
const TICK_SAMPLES = 65536 * 3579545 / (1193182 * 72);
const SAMPLE_TICKS = 100;
const SAMPLE_COUNT = Math.floor(SAMPLE_TICKS * TICK_SAMPLES);

let server, url, browser, temp;

before(async () => {
  temp = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'bbsintro-web-test-'));
  ({server, url} = await serveSite(site));
  browser = await Browser.launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (temp) rmSync(temp, {recursive: true, force: true});
});

async function openPage(testOptions, hz) {
  const page = await browser.newPage();
  await page.send('Runtime.enable');
  await page.send('Log.enable');
  await page.send('Page.enable');
  let source = hz ? display(hz) : '';
  if (testOptions) source += `window.bbsintroTest = ${JSON.stringify(testOptions)};`;
  if (source) await page.send('Page.addScriptToEvaluateOnNewDocument', {source});
  await page.send('Page.navigate', {url});
  return page;
}

// The page ready, the show started by a gesture and running.
async function startShow(page, gesture) {
  await page.until('window.bbsintroTest && window.bbsintroTest.ready === true', 30000);
  if (gesture === 'click') await page.click(200, 200);
  else await page.key('Enter', 'Enter', 0, 13);
  await page.until('window.bbsintroTest.running === true', 30000);
}

const T = (expr) => `window.bbsintroTest.${expr}`;

function runRender(args) {
  const r = spawnSync(render, ['--program', program, ...args], {encoding: 'utf8', maxBuffer: 1 << 26});
  return r;
}

function frameRgba(page, frame) {
  return page.evaluate(`(() => { const f = window.bbsintroTest.frames[${frame}];
    return f ? {width: f.width, height: f.height, rgba: f.rgba} : null; })()`);
}

async function assertFrameEquals(page, frame, pngPath, what) {
  const got = await frameRgba(page, frame);
  assert.ok(got, `${what}: frame ${frame} was never on the canvas`);
  const want = readPng(pngPath);
  assert.deepEqual([got.width, got.height], [want.width, want.height], `${what}: frame ${frame}'s size`);
  const bytes = Buffer.from(got.rgba, 'base64');
  if (!bytes.equals(want.rgba)) {
    let first = 0;
    while (bytes[first] === want.rgba[first]) ++first;
    const p = first >> 2;
    assert.fail(`${what}: frame ${frame} differs first at (${p % want.width},${Math.floor(p / want.width)})`);
  }
}

function assertPaced(snapshot, hz) {
  assert.ok(snapshot, `${hz} Hz: no snapshot at 10 s`);
  assert.ok(Math.abs(snapshot.frames - 701) <= 1, `${hz} Hz: ${snapshot.frames} frames after 10 s, not 701`);
  assert.ok(Math.abs(snapshot.ticks - 182) <= 1, `${hz} Hz: ${snapshot.ticks} ticks after 10 s, not 182`);
}

test('at 144 Hz: the frames, samples and chip writes are the render\'s; Escape ends the show; play again', async () => {
  const captures = [60, 100, 160, 300, 650];
  const page = await openPage({timeOfDay: NOON, captureFrames: captures, sampleCount: SAMPLE_COUNT,
    snapshotAtMs: 10000}, 144);
  await startShow(page, 'click');
  await page.runFor(10100);
  assertPaced(await page.evaluate(T('snapshot')), 144);

  // Escape at rest: the exit animation, then the closing lines.
  await page.key('Escape', 'Escape', 0, 27);
  await page.runFor(100);
  const keys = await page.evaluate(T('keys'));
  assert.equal(keys.length, 1);
  assert.equal(keys[0].keyWord, 0x011B);
  const escapeFrame = keys[0].frame;
  const exitFrames = [escapeFrame + 20, escapeFrame + 60];
  await page.evaluate(T(`captureFrames.push(${exitFrames.join(',')})`));
  await page.runFor(8000);
  assert.equal(await page.evaluate(T('status')), 0, 'the show ended with status 0');
  const endFrames = await page.evaluate(T('endFrames'));
  // A frame of the kept screen with the cursor's blink off (the render draws no cursor).
  const now = (await page.evaluate(T('progress'))).frames;
  const closing = (Math.floor(now / 16) + 2) * 16 + 8;
  await page.evaluate(T(`captureFrames.push(${closing})`));
  await page.runFor(Math.ceil((closing - now + 8) * 1000 / 70));

  const out = join(temp, 'escape');
  mkdirSync(out);
  const r = runRender(['--key', `${escapeFrame}:esc`, '--png', [...captures, ...exitFrames].join(','),
    '--dump', String(endFrames - 1), '--log', join(out, 'log'), '--out', out,
    '--wav', join(out, 'music.wav'), '--opl-log', join(out, 'opl.log')]);
  assert.equal(r.status, 0, 'bbsintro-render: ' + r.stderr);
  const renderFrames = readFileSync(join(out, 'log'), 'utf8').trim().split('\n').length;
  assert.equal(endFrames, renderFrames, 'the show ends at the frame the render ends');
  for (const f of captures) await assertFrameEquals(page, f, join(out, `frame-${f}.png`), 'the show');
  for (const f of exitFrames) await assertFrameEquals(page, f, join(out, `frame-${f}.png`), 'the exit');
  const t = spawnSync(textscreenPng, [join(out, `frame-${endFrames - 1}.txt`), join(out, 'closing.png')]);
  assert.equal(t.status, 0, 'textscreen-png');
  await assertFrameEquals(page, closing, join(out, 'closing.png'), 'the closing screen');

  const wav = readFileSync(join(out, 'music.wav'));
  const want = new Int16Array(wav.buffer.slice(wav.byteOffset + 44, wav.byteOffset + 44 + SAMPLE_COUNT * 2));
  const got = new Int16Array(Buffer.from(await page.evaluate(
      T('base64(new Uint8Array(window.bbsintroTest.samples.buffer))')), 'base64').buffer);
  assert.equal(await page.evaluate(T('samplesTaken')), SAMPLE_COUNT);
  let diff = 0;
  while (diff < SAMPLE_COUNT && got[diff] === want[diff]) ++diff;
  assert.equal(diff, SAMPLE_COUNT, `the samples of the first ${SAMPLE_TICKS} ticks differ first at ${diff}`);
  const chipLog = (await page.evaluate(T('chipLog'))).join('\n') + '\n';
  assert.ok(chipLog.length > 1000);
  assert.equal(chipLog, readFileSync(join(out, 'opl.log'), 'utf8'), 'the chip write log');

  // Play again: a fresh machine, its clock and its frames from 0.
  const button = await page.evaluate(`(() => { const b = document.getElementById('again').getBoundingClientRect();
    return b.width ? {x: b.x + b.width / 2, y: b.y + b.height / 2} : null; })()`);
  assert.ok(button, '"play again" is shown');
  await page.evaluate(T('running = false'));
  await page.click(button.x, button.y);
  await page.runFor(500);
  // The new instance is compiled in real time, which virtual time does not
  // wait for: the fresh run has begun once it says it runs.
  await page.until(T('running === true'), 30000);
  assert.equal(await page.evaluate(T('runs')), 1);
  await page.runFor(1000);
  const again = await page.evaluate(T('progress'));
  assert.ok(again.frames > 30 && again.frames < 150, `a fresh run: ${again.frames} frames`);
  assert.deepEqual(page.errors, []);
});

test('at 60 Hz: paced by the machine\'s clock; Ctrl-Break ends the show at once', async () => {
  const page = await openPage({timeOfDay: NOON, snapshotAtMs: 10000}, 60);
  await startShow(page, 'key');
  await page.runFor(10100);
  assertPaced(await page.evaluate(T('snapshot')), 60);
  await page.key('KeyC', 'c', 2, 67);
  await page.runFor(1000);
  const keys = await page.evaluate(T('keys'));
  assert.equal(keys.length, 1);
  assert.ok(keys[0].isBreak, 'Ctrl+C is the break key');
  assert.equal(await page.evaluate(T('status')), 255);
  const out = join(temp, 'break');
  mkdirSync(out);
  const r = runRender(['--key', `${keys[0].frame}:ctrl-c`, '--log', join(out, 'log')]);
  assert.equal(r.status, 255, 'bbsintro-render: ' + r.stderr);
  const renderFrames = readFileSync(join(out, 'log'), 'utf8').trim().split('\n').length;
  assert.equal(await page.evaluate(T('endFrames')), renderFrames, 'the break ends the show at the render\'s frame');
  assert.deepEqual(page.errors, []);
});

test('the folder\'s WebAssembly holds the module and the texts whole, for a maker to patch in place', () => {
  const wasm = readFileSync(join(site, 'bbsintro.wasm'));
  assert.ok(wasm.includes(readFileSync(join(root, 'intro', 'music', 'intro.hsc'))), 'the module');
  const texts = readFileSync(join(root, 'intro', 'texts.h'), 'latin1');
  const strings = [...texts.matchAll(/^\s*(?:constexpr char \w+\[\] = )?"(.+)",?;?$/gm)].map((m) => m[1]);
  assert.ok(strings.length >= 3);
  for (const s of strings) assert.ok(wasm.includes(Buffer.from(s, 'latin1')), 'the text ' + s);
});

test('the served page, as a visitor opens it, starts on a click and shows the show without an error', async () => {
  const page = await openPage(null, 0);
  await page.until('document.readyState === "complete"', 30000);
  await new Promise((r) => setTimeout(r, 500));
  await page.click(300, 300);
  await new Promise((r) => setTimeout(r, 2500));
  const shot = await page.send('Page.captureScreenshot', {format: 'png'});
  assert.ok(shot.data.length > 1000);
  assert.deepEqual(page.errors, []);
});
