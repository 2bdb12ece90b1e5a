// The page in headless Chromium, served by scripts/serve-web.sh, as a
// visitor sees it after N seconds of the show (at noon, so the stars are
// always the same): a PNG for the README.
//
//   node scripts/web-screenshot.mjs SITE OUT.png [SECONDS] [WIDTHxHEIGHT]
import {writeFileSync} from 'node:fs';

import {Browser, display, serveSite, startShowAt} from '../tests/pc/web/cdp.mjs';

const [site, out, seconds = '9', size = '800x600'] = process.argv.slice(2);
if (!out) {
  console.error('usage: node scripts/web-screenshot.mjs SITE OUT.png [SECONDS] [WIDTHxHEIGHT]');
  process.exit(2);
}
const [width, height] = size.split('x').map(Number);
let server, browser;
try {
  let url;
  ({server, url} = await serveSite(site));
  browser = await Browser.launch();
  const page = await startShowAt(browser, url, width, height, display(60) + 'window.bbsintroTest = {timeOfDay: 4320000};');
  await page.runFor(Number(seconds) * 1000);
  const shot = await page.send('Page.captureScreenshot', {format: 'png'});
  writeFileSync(out, Buffer.from(shot.data, 'base64'));
} finally {
  if (browser) await browser.close();
  if (server) server.kill();
}
