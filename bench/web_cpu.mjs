// CPU of the intro's page at rest in headless Chromium: the page served by
// scripts/serve-web.sh, started by a click, and after WARMUP seconds (the
// logo at rest) the CPU time of every process of the browser (browser, page,
// GPU, audio) over SECONDS of real time, with the display's own refresh.
//
//   node bench/web_cpu.mjs SITE [WARMUP [SECONDS [WIDTHxHEIGHT]]]   defaults 10, 30, 640x480
import {readdirSync, readFileSync} from 'node:fs';

import {Browser, serveSite, startShowAt} from '../tests/pc/web/cdp.mjs';

const [site, warmup = '10', seconds = '30', size = '640x480'] = process.argv.slice(2);
if (!site) {
  console.error('usage: node bench/web_cpu.mjs SITE [WARMUP [SECONDS [WIDTHxHEIGHT]]]');
  process.exit(2);
}
const [width, height] = size.split('x').map(Number);
const hz = 100;  // clock ticks a second in /proc/*/stat (Linux's USER_HZ)

// utime + stime (clock ticks) of every process under `pid`, by its --type.
function cpuTree(pid) {
  const children = new Map();
  const stats = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(f[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
      const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8');
      const type = (/--type=([a-z-]+)/.exec(cmd) || [null, 'browser'])[1];
      stats.set(Number(name), {ticks: Number(f[11]) + Number(f[12]), type});
    } catch (e) {
      // gone meanwhile
    }
  }
  const byType = {};
  const walk = (p) => {
    const s = stats.get(p);
    if (s) byType[s.type] = (byType[s.type] || 0) + s.ticks;
    for (const c of children.get(p) || []) walk(c);
  };
  walk(pid);
  return byType;
}

let server, browser;
try {
  let url;
  ({server, url} = await serveSite(site));
  browser = await Browser.launch();
  const page = await startShowAt(browser, url, width, height, 'window.bbsintroTest = {};');
  await new Promise((r) => setTimeout(r, Number(warmup) * 1000));
  const before = cpuTree(browser.proc.pid);
  const f0 = (await page.evaluate('window.bbsintroTest.progress')).frames;
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, Number(seconds) * 1000));
  const after = cpuTree(browser.proc.pid);
  const wall = (Date.now() - t0) / 1000;
  const f1 = (await page.evaluate('window.bbsintroTest.progress')).frames;
  let total = 0;
  const parts = [];
  for (const type of Object.keys(after)) {
    const s = (after[type] - (before[type] || 0)) / hz;
    total += s;
    parts.push(`${type} ${s.toFixed(2)} s`);
  }
  console.log(`page at ${size}: cpu ${total.toFixed(2)} s in ${wall.toFixed(1)} s ` +
      `(${(100 * total / wall).toFixed(1)}% of a core; ${parts.join(', ')}); ` +
      `${f1 - f0} machine frames (${((f1 - f0) / wall).toFixed(2)} a second)`);
} finally {
  if (browser) await browser.close();
  if (server) server.kill();
}
