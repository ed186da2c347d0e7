// sonoweb's page in headless Chromium: the time from a changed value to its
// redrawn charts, with four designs on them. A value is typed into the box
// volume of the design being edited (the page waits its short pause for more
// keys, then asks for everything the charts need in one request and draws
// every chart); the page's own clock (roundTripMs) runs from its handling of
// the change to the charts drawn with the new answer. Also the
// same with Enter (no pause), and a change of the input power, which
// recomputes all four designs. Prints p50 and p99 in ms; nothing passes or
// fails on a time.
//
//   node bench/sonoweb_page_bench.mjs --sonoweb BIN --database SPKRLIB --node-modules DIR [--rounds N]
import {spawn, execFileSync} from 'node:child_process';
import {copyFileSync, mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const args = {rounds: '60'};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const require = createRequire(join(resolve(args['node-modules']), 'noop.js'));
const {chromium} = require('playwright-core');

const work = mkdtempSync(join(tmpdir(), 'sonoweb-page-bench-'));
copyFileSync(args.database, join(work, 'SPKRLIB'));
const server = spawn(resolve(args.sonoweb), ['--port', '0', '--database', join(work, 'SPKRLIB')],
                     {cwd: work, stdio: ['ignore', 'pipe', 'inherit']});
const port = await new Promise(r => {
  let text = '';
  server.stdout.on('data', c => { text += c; const m = text.match(/:(\d+)\//); if (m) r(m[1]); });
});
const browser = await chromium.launch({
  executablePath: execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim(),
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync']});
try {
  const page = await browser.newPage({viewport: {width: 1366, height: 768}});
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForSelector('body[data-ready=yes]');
  await page.fill('#search', 'peerless 830657');
  await page.waitForFunction(() => document.querySelectorAll('#search-results [role=option]').length === 1);
  await page.click('#search-results [role=option]');
  for (let i = 0; i < 3; i++) await page.click('#add-design');
  await page.waitForFunction(() => window.sonoweb.designs.length === 4 &&
                                   window.sonoweb.designs.every(d => d.result && d.drawn === d.version));
  const rounds = Number(args.rounds);
  // Milliseconds from the change to the charts holding its answer.
  const measure = (id, values, enter) => page.evaluate(async ([id, values, enter]) => {
    const s = window.sonoweb;
    const input = document.getElementById(id);
    const times = [];
    for (const v of values) {
      const before = s.computed;
      input.value = v;
      input.dispatchEvent(new Event('input', {bubbles: true}));
      if (enter) input.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true}));
      while (s.computed === before) await new Promise(r => setTimeout(r, 1));
      // The page's own clock: from the change it handled to the charts drawn.
      times.push(s.roundTripMs);
    }
    return times;
  }, [id, values, enter]);
  const volumes = Array.from({length: rounds}, (_, i) => String(0.8 + 0.01 * (i % 40)));
  const powers = Array.from({length: rounds}, (_, i) => String(5 + (i % 40)));
  const report = (name, ms) => {
    ms.sort((a, b) => a - b);
    const at = q => ms[Math.min(ms.length - 1, Math.floor(ms.length * q))].toFixed(1);
    console.log(`${name}: p50 ${at(0.5)} ms, p99 ${at(0.99)} ms, max ${ms.at(-1).toFixed(1)} ms (${ms.length} changes)`);
  };
  await measure('d-vb_ft3', volumes.slice(0, 5), true);  // warm-up
  report('typed box volume, 4 designs shown', await measure('d-vb_ft3', volumes, false));
  report('box volume with Enter, 4 designs shown', await measure('d-vb_ft3', volumes, true));
  report('input power, 4 designs recomputed', await measure('s-input_power_w', powers, true));
} finally {
  await browser.close();
  server.kill('SIGTERM');
  rmSync(work, {recursive: true, force: true});
}
