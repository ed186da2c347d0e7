// The page in a real browser: headless Chromium (the system's) driven by
// playwright-core. It starts sonoweb on a copy of the starter database,
// searches and picks a driver, adds two designs, checks every chart against
// the API's numbers, switches units, types an out-of-range volume, reloads,
// finds no error in the browser's console and saves a screenshot.
//
//   node browser_test.mjs --sonoweb BIN --database SPKRLIB --node-modules DIR --screenshot FILE.png
import {spawn, execFileSync} from 'node:child_process';
import {copyFileSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = resolve(process.argv[i + 1]);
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

  // Exports: a design's curves as CSV with sonosim's columns first, the
  // comparison as JSON, a chart as PNG.
  const [csv] = await Promise.all([page.waitForEvent('download'),
                                   page.click('#designs tbody tr:first-child button:has-text("CSV")')]);
  const csvText = readFileSync(await csv.path(), 'utf8').split('\n');
  check(csvText[0].startsWith('frequency_hz,response_db,max_spl_db,max_power_w,vent_flow'), 'CSV header: ' + csvText[0]);
  check(csvText.length === 193 && csvText[1].split(',')[1] === String(answers[0][0].response_db),
        'CSV rows are the API\'s: ' + csvText[1]);
  const [exported] = await Promise.all([page.waitForEvent('download'), page.click('#export-json')]);
  const comparison = JSON.parse(readFileSync(await exported.path(), 'utf8'));
  check(comparison.designs.length === 2 && comparison.designs[1].name === 'large vented', 'comparison JSON');
  const [png] = await Promise.all([page.waitForEvent('download'), page.click('#chart-response button')]);
  const pngBytes = readFileSync(await png.path());
  check(pngBytes.subarray(1, 4).toString() === 'PNG' && pngBytes.length > 1000, 'chart PNG: ' + pngBytes.length + ' ' + pngBytes.subarray(0, 8).toString('hex'));

  await page.screenshot({path: args.screenshot, fullPage: true});

  // Hide a design: every chart keeps one series; show it again; the
  // alignment saved by its button is in record 1.
  await page.uncheck('#designs tbody tr:nth-child(2) input[type=checkbox]');
  const hidden = await page.evaluate(() => Object.values(window.sonoweb.charts).map(u => u.series.length - 1));
  check(hidden.length > 0 && hidden.every(n => n === 1), 'a hidden design leaves one series: ' + hidden);
  await page.check('#designs tbody tr:nth-child(2) input[type=checkbox]');
  await page.fill('#d-vb_ft3', '30');  // 30 litres in metric
  await page.fill('#d-fb_hz', '41');
  await page.click('#save-alignment');
  await page.waitForFunction(() => /Saved into record 1/.test(document.querySelector('#design-message').textContent));
  const saved = (await (await page.request.get(base + '/api/drivers/1')).json()).alignment;
  check(Math.abs(saved.vb_ft3 - 30 * 0.03533569) < 1e-5 && saved.fb_hz === 41 && saved.order === 4,
        'the alignment saved: ' + JSON.stringify(saved));

  // A driver typed in, used, and stored by its button.
  await page.check('input[name=driver-source][value=typed]');
  for (const [id, value] of [['fs_hz', '30'], ['qts', '0.4'], ['vas', '85'], ['xmax', '5']]) {
    await page.fill('#t-' + id, value);
  }
  await page.fill('#t-manufacturer', 'BROWSER');
  await page.fill('#t-model', 'TYPED-1');
  await page.click('#use-typed');
  await page.waitForFunction(() => window.sonoweb.ideal && window.sonoweb.ideal.driver.fs_hz === 30);
  const typedIdeal = await page.evaluate(() => window.sonoweb.ideal);
  check(Math.abs(typedIdeal.driver.vas_ft3 - 85 * 0.03533569) < 1e-6, 'Vas typed in litres: ' + typedIdeal.driver.vas_ft3);
  const before = (await (await page.request.get(base + '/api/drivers')).json()).total;
  await page.click('#store-driver');
  await page.waitForFunction(() => /Stored as record/.test(document.querySelector('#store-message').textContent));
  const after = (await (await page.request.get(base + '/api/drivers?q=BROWSER')).json()).drivers;
  check(after.length === 1 && after[0].record === before + 1 && after[0].model === 'TYPED-1', 'the typed driver stored');

  // The comparison survives a reload.
  await page.reload();
  await page.waitForSelector('body[data-ready=yes]');
  check(await page.locator('#designs tbody tr').count() === 2, 'two designs after a reload');
  check(await page.inputValue('#designs tbody tr:first-child input[aria-label=name]') === 'small vented', 'names kept');

  // Removing a design takes it off the comparison and the charts.
  await page.click('#designs tbody tr:first-child button:has-text("Remove")');
  check(await page.locator('#designs tbody tr').count() === 1, 'one design after a removal');
  const left = await page.evaluate(() => Object.values(window.sonoweb.charts).map(u => u.series.length - 1));
  check(left.every(n => n === 1), 'the charts hold the one design left');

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
