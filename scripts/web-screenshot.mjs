// The page in headless Chromium, served by scripts/serve-web.sh, as a
// visitor sees it after N seconds of the show (at noon, so the stars are
// always the same): a PNG for the README.
//
//   node scripts/web-screenshot.mjs SITE OUT.png [SECONDS] [WIDTHxHEIGHT]
import {spawn} from 'node:child_process';
import {writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

import {Browser, display} from '../tests/pc/web/cdp.mjs';

const [site, out, seconds = '9', size = '800x600'] = process.argv.slice(2);
if (!out) {
  console.error('usage: node scripts/web-screenshot.mjs SITE OUT.png [SECONDS] [WIDTHxHEIGHT]');
  process.exit(2);
}
const [width, height] = size.split('x').map(Number);
const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const server = spawn(join(root, 'scripts', 'serve-web.sh'), [site, '0'], {stdio: ['ignore', 'pipe', 'ignore']});
let browser;
try {
  const url = await new Promise((resolve, reject) => {
    server.on('exit', (code) => reject(new Error('serve-web.sh ended with ' + code)));
    server.stdout.on('data', (d) => {
      const m = /127\.0\.0\.1 port (\d+)/.exec(String(d));
      if (m) resolve(`http://127.0.0.1:${m[1]}/`);
    });
  });
  browser = await Browser.launch();
  const page = await browser.newPage({width, height});
  await page.send('Page.enable');
  await page.send('Emulation.setDeviceMetricsOverride', {width, height, deviceScaleFactor: 1, mobile: false});
  await page.send('Page.addScriptToEvaluateOnNewDocument', {source: display(60) + 'window.bbsintroTest = {timeOfDay: 4320000};'});
  await page.send('Page.navigate', {url});
  await page.until('window.bbsintroTest.ready === true', 30000);
  await page.click(width / 2, height / 2);
  await page.until('window.bbsintroTest.running === true', 30000);
  await page.runFor(Number(seconds) * 1000);
  const shot = await page.send('Page.captureScreenshot', {format: 'png'});
  writeFileSync(out, Buffer.from(shot.data, 'base64'));
} finally {
  if (browser) await browser.close();
  server.kill();
}
