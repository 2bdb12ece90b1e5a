// A small client of the DevTools protocol for the page's tests: Debian's
// Chromium, headless, driven over --remote-debugging-pipe (messages as JSON,
// each ended by a zero byte, on file descriptors 3 and 4).
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

export class Browser {
  static async launch() {
    const b = new Browser();
    b.profile = mkdtempSync(join(process.env.TMPDIR || tmpdir(), 'bbsintro-web-'));
    const args = ['--headless=new', '--remote-debugging-pipe', `--user-data-dir=${b.profile}`,
      '--no-first-run', '--no-default-browser-check', '--disable-extensions', '--mute-audio',
      '--autoplay-policy=user-gesture-required', '--disk-cache-dir=' + join(b.profile, 'cache'), 'about:blank'];
    // Chromium's sandbox refuses to start as root.
    if (process.geteuid && process.geteuid() === 0) args.push('--no-sandbox');
    const binary = process.env.CHROMIUM || 'chromium';
    b.proc = spawn(binary, args, {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'],
      // Nothing is written outside the profile, which goes with the browser.
      env: {...process.env, HOME: b.profile, XDG_CONFIG_HOME: b.profile, XDG_CACHE_HOME: b.profile,
        MESA_SHADER_CACHE_DISABLE: 'true'},
    });
    b.stderr = '';
    b.proc.stderr.on('data', (d) => { b.stderr += d; });
    b.out = b.proc.stdio[3];
    b.nextId = 1;
    b.pending = new Map();
    b.listeners = [];
    let buffer = Buffer.alloc(0);
    b.proc.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString('utf8'));
        buffer = buffer.subarray(end + 1);
        b.dispatch(message);
      }
    });
    b.exited = new Promise((resolve) => b.proc.on('exit', resolve));
    await b.send('Browser.getVersion');
    return b;
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const p = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) p.reject(new Error(p.method + ': ' + message.error.message));
      else p.resolve(message.result);
      return;
    }
    for (const l of this.listeners.slice()) l(message);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, {resolve, reject, method});
      this.out.write(JSON.stringify(message) + '\0');
    });
  }

  on(f) {
    this.listeners.push(f);
    return () => { this.listeners = this.listeners.filter((l) => l !== f); };
  }

  async newPage({width = 960, height = 720} = {}) {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank', width, height, newWindow: true});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    return new Page(this, sessionId, targetId);
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]);
    } catch (e) {
      // already gone
    }
    await Promise.race([this.exited, new Promise((r) => setTimeout(r, 3000))]);
    if (this.proc.exitCode === null) this.proc.kill('SIGKILL');
    rmSync(this.profile, {recursive: true, force: true});
  }
}

export class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.errors = [];
    browser.on((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Runtime.exceptionThrown') this.errors.push(m.params.exceptionDetails.exception?.description ||
          m.params.exceptionDetails.text);
      if (m.method === 'Runtime.consoleAPICalled' && (m.params.type === 'error' || m.params.type === 'warning'))
        this.errors.push(m.params.type + ': ' + m.params.args.map((a) => a.value ?? a.description).join(' '));
      if (m.method === 'Log.entryAdded' && (m.params.entry.level === 'error' || m.params.entry.level === 'warning'))
        this.errors.push(m.params.entry.level + ': ' + m.params.entry.text + ' ' + (m.params.entry.url || ''));
    });
  }

  send(method, params) {
    return this.browser.send(method, params, this.sessionId);
  }

  waitFor(method, timeoutMs = 60000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => { off(); reject(new Error('timed out waiting for ' + method)); }, timeoutMs);
      const off = this.browser.on((m) => {
        if (m.sessionId === this.sessionId && m.method === method) {
          clearTimeout(timer);
          off();
          resolve(m.params);
        }
      });
    });
  }

  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', {expression, returnByValue: true, awaitPromise: true});
    if (r.exceptionDetails) throw new Error('in the page: ' + (r.exceptionDetails.exception?.description || r.exceptionDetails.text));
    return r.result.value;
  }

  // Polls `expression` in real time until it is true.
  async until(expression, timeoutMs = 60000) {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      if (await this.evaluate(expression)) return;
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error('timed out waiting for ' + expression);
  }

  async key(code, key, modifiers = 0, keyCode = 0) {
    const base = {code, key, modifiers, windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode};
    await this.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', ...base});
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', ...base});
  }

  async click(x, y) {
    for (const type of ['mousePressed', 'mouseReleased'])
      await this.send('Input.dispatchMouseEvent', {type, x, y, button: 'left', clickCount: 1});
  }

  // Runs the page for `ms` of its own time (virtual time: as fast as it can).
  async runFor(ms) {
    const expired = this.waitFor('Emulation.virtualTimeBudgetExpired', 300000);
    await this.send('Emulation.setVirtualTimePolicy', {policy: 'advance', budget: ms});
    await expired;
  }
}

// A script for a page: a display refreshing `hz` times a second in place of
// the browser's own requestAnimationFrame (which virtual time does not run).
export function display(hz) {
  return `(() => {
    const period = 1000 / ${hz}, t0 = performance.now();
    window.requestAnimationFrame = (callback) => {
      const now = performance.now();
      const next = t0 + (Math.floor((now - t0) / period) + 1) * period;
      return setTimeout(() => callback(performance.now()), next - now);
    };
  })();`;
}

// The built site served by scripts/serve-web.sh on a free port: the server's
// process (to be killed when done) and the page's address.
export async function serveSite(site) {
  const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
  const server = spawn(join(root, 'scripts', 'serve-web.sh'), [site, '0'], {stdio: ['ignore', 'pipe', 'ignore']});
  const url = await new Promise((resolve, reject) => {
    server.on('exit', (code) => reject(new Error('serve-web.sh ended with ' + code)));
    let said = '';
    server.stdout.on('data', (d) => {
      said += d;
      const m = /127\.0\.0\.1 port (\d+)/.exec(said);
      if (m) resolve(`http://127.0.0.1:${m[1]}/`);
    });
  });
  return {server, url};
}

// The page at `url` in a window of width x height, `source` run before its
// own scripts, the show started by a click in the middle and running.
export async function startShowAt(browser, url, width, height, source) {
  const page = await browser.newPage({width, height});
  await page.send('Page.enable');
  await page.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 1, mobile: false});
  await page.send('Page.addScriptToEvaluateOnNewDocument', {source});
  await page.send('Page.navigate', {url});
  await page.until('window.bbsintroTest.ready === true', 30000);
  await page.click(width / 2, height / 2);
  await page.until('window.bbsintroTest.running === true', 30000);
  return page;
}
