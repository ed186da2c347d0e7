// The page in a real browser: headless Chromium (the system's) driven by
// playwright-core. It starts sonoweb on a copy of the starter database,
// searches and picks a driver, adds two designs, checks every chart against
// the API's numbers, switches units, types an out-of-range volume, reloads,
// finds no error in the browser's console and saves a screenshot.
//
//   node browser_test.mjs --sonoweb BIN --database SPKRLIB --node-modules DIR --screenshot FILE.png
import {spawn, execFileSync} from 'node:child_process';
import {copyFileSync, mkdtempSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
const require = createRequire(join(args['node-modules'], 'noop.js'));
const {chromium} = require('playwright-core');

let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) {
    passed++;
  } else {
    failed++;
    console.error('FAILED: ' + what);
  }
}

function startServer(dir) {
  const db = join(dir, 'SPKRLIB');
  copyFileSync(args.database, db);
  const child = spawn(args.sonoweb, ['--port', '0', '--database', db], {cwd: dir, stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', chunk => {
      text += chunk;
      const m = text.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({child, port: Number(m[1])});
    });
    child.on('exit', code => reject(new Error('sonoweb ended with ' + code)));
  });
}

const work = mkdtempSync(join(tmpdir(), 'sonoweb-browser-'));
const {child: server, port} = await startServer(work);
const base = `http://127.0.0.1:${port}`;
const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
const context = await chromium.launchPersistentContext(join(work, 'profile'), {
  executablePath,
  headless: true,
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
  viewport: {width: 1400, height: 1000},
  acceptDownloads: true,
});
const problems = [];
let exitCode = 1;
try {
  const page = context.pages()[0] || await context.newPage();
  page.on('console', m => { if (m.type() === 'error' || m.type() === 'warning') problems.push(m.type() + ': ' + m.text()); });
  page.on('pageerror', e => problems.push('page error: ' + e.message));
  page.on('requestfailed', r => problems.push('request failed: ' + r.url()));
  // Nothing may be loaded from anywhere but the server.
  page.on('request', r => { if (!r.url().startsWith(base + '/')) problems.push('outside request: ' + r.url()); });
  page.setDefaultTimeout(15000);

  await page.goto(base + '/');
  await page.waitForSelector('body[data-ready=yes]');

  // Search by maker and model, and pick the driver.
  await page.fill('#search', 'peerless 830657');
  await page.waitForFunction(() => document.querySelectorAll('#search-results button').length === 1);
  await page.click('#search-results button');
  await page.waitForSelector('#ebp');
  const ebp = await page.textContent('#ebp');
  const ideal = await (await page.request.post(base + '/api/ideal', {data: {driver: {record: 1}}})).json();
  check(ebp.includes(String(ideal.ebp)) && ebp.includes(ideal.suggested_order), 'EBP shown: ' + ebp);

  // Two designs.
  const designs = [{name: 'small vented', vb: '0.8', fb: '45'}, {name: 'large vented', vb: '1.6', fb: '38'}];
  for (const [i, d] of designs.entries()) {
    await page.fill('#design-name', d.name);
    await page.fill('#d-vb_ft3', d.vb);
    await page.fill('#d-fb_hz', d.fb);
    await page.click('#add-design');
    await page.waitForFunction(n => window.sonoweb.designs.length === n, i + 1);
  }
  check(await page.locator('#designs tbody tr').count() === 2, 'two rows in the comparison');

  // Every chart holds two series whose data are the API's.
  const requests = await page.evaluate(() => window.sonoweb.designs.map(d => d.request));
  const answers = [];
  for (const [i, d] of designs.entries()) {
    const {driver, design, analysis} = requests[i];
    check(driver.record === 1 && design.vb_ft3 === Number(d.vb) && design.fb_hz === Number(d.fb),
          'design ' + i + ' as typed: ' + JSON.stringify(requests[i]));
    const r = await page.request.post(base + '/api/simulate', {data: {driver, design, analysis}});
    answers.push((await r.json()).results);
  }
  const charts = await page.evaluate(() => Object.fromEntries(Object.entries(window.sonoweb.charts).map(
      ([id, u]) => [id, {series: u.series.length - 1, data: u.data}])));
  const columns = {'response': 'response_db', 'max-spl': 'max_spl_db', 'max-power': 'max_power_w',
                   'vent-flow': 'vent_flow', 'impedance': 'impedance_ohm', 'phase': 'phase_deg',
                   'group-delay': 'group_delay_ms', 'spl': 'spl_db', 'excursion': 'excursion_mm'};
  check(Object.keys(charts).length === 9, 'nine charts: ' + Object.keys(charts));
  for (const [id, column] of Object.entries(columns)) {
    const c = charts[id];
    check(c && c.series === 2, id + ' has two series');
    if (!c) continue;
    check(JSON.stringify(c.data[0]) === JSON.stringify(answers[0].map(r => r.frequency_hz)), id + ' frequencies');
    for (let s = 0; s < 2; s++) {
      check(JSON.stringify(c.data[s + 1]) === JSON.stringify(answers[s].map(r => r[column])),
            id + ' series ' + (s + 1) + ' equals the API');
    }
  }
  check(await page.locator('#chart-response canvas').count() === 1, 'the response chart is drawn');
  check(await page.locator('.vent-table').count() === 2, 'two vent-length tables');

  // Pointing at a curve shows its values in the legend.
  await page.locator('#chart-response').scrollIntoViewIfNeeded();
  const box = await page.locator('#chart-response .u-over').boundingBox();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.5);
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5, {steps: 5});
  await page.waitForFunction(() => /dB/.test(document.querySelector('#chart-response .u-legend').textContent),
                             null, {timeout: 3000}).catch(() => {});
  const legend = await page.textContent('#chart-response .u-legend');
  check(/Hz/.test(legend) && /dB/.test(legend), 'the legend shows the values under the pointer: ' + legend);

  // Metric units: the typed volume and the driver's Vas converted.
  await page.fill('#d-vb_ft3', '2');
  const vasBefore = await page.textContent('#driver-values');
  await page.check('input[name=units][value=metric]');
  check(await page.inputValue('#d-vb_ft3') === '56.6', 'Vb 2 ft³ becomes 56.6 litres: ' + await page.inputValue('#d-vb_ft3'));
  const label = await page.textContent('#d-vb_ft3-block label');
  check(label.includes('litres'), 'the volume field says litres: ' + label);
  const vasAfter = await page.textContent('#driver-values');
  check(vasBefore.includes('ft³') && vasAfter.includes('litres'), 'the driver values in litres');
  const vas = ideal.driver.vas_ft3 / 0.03533569;
  check(vasAfter.includes(String(+vas.toPrecision(4))), 'Vas ' + vas + ' litres shown: ' + vasAfter);

  // An out-of-range volume is explained beside the field and nothing is added.
  await page.fill('#d-vb_ft3', '600');
  await page.click('#add-design');
  const error = await page.textContent('#d-vb_ft3-error');
  check(/out of range/.test(error) && /litres/.test(error), 'the volume is refused beside the field: ' + error);
  check(await page.evaluate(() => window.sonoweb.designs.length) === 2, 'nothing was added');

  await page.screenshot({path: args.screenshot, fullPage: true});

  // The comparison survives a reload.
  await page.reload();
  await page.waitForSelector('body[data-ready=yes]');
  check(await page.locator('#designs tbody tr').count() === 2, 'two designs after a reload');
  check(await page.inputValue('#designs tbody tr:first-child input[aria-label=name]') === 'small vented', 'names kept');

  check(problems.length === 0, 'no error in the browser console: ' + problems.join(' | '));
  exitCode = failed === 0 ? 0 : 1;
} catch (e) {
  console.error(e);
  failed++;
} finally {
  await context.close();
  server.kill('SIGTERM');
  rmSync(work, {recursive: true, force: true});
}
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? exitCode : 1);
