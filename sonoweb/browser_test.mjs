// The page in a real browser: headless Chromium (the system's) driven by
// playwright-core, on sonoweb started on a copy of the starter database.
// It picks a driver with the keyboard, edits it live, keeps four designs and
// checks every chart against the API's numbers, the limits drawn on them,
// the fields an order does not use, undo, exports, the address, the project
// file, the units, the database writes, the layout at three window sizes, and
// finally a stopped server; no error may reach the browser's console.
//
//   node browser_test.mjs --sonoweb BIN --database SPKRLIB --node-modules DIR --screenshot FILE.png
import {spawn, execFileSync} from 'node:child_process';
import {copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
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
const browser = await chromium.launch({
  executablePath,
  headless: true,
  args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const problems = [];
const pageErrors = [];
const batches = [];
const singles = [];

async function openPage(viewport, url = base + '/') {
  const context = await browser.newContext({viewport, acceptDownloads: true});
  const page = await context.newPage();
  page.on('console', m => { if (m.type() === 'error' || m.type() === 'warning') problems.push(m.type() + ': ' + m.text()); });
  page.on('pageerror', e => pageErrors.push('page error: ' + e.message));
  page.on('requestfailed', r => problems.push('request failed: ' + r.url()));
  // Nothing may be loaded from anywhere but the server.
  page.on('request', r => {
    if (!r.url().startsWith(base + '/')) problems.push('outside request: ' + r.url());
    if (r.url() === base + '/api/batch') batches.push(JSON.parse(r.postData()));
    if (/\/api\/(simulate|vent-lengths)$/.test(r.url())) singles.push(r.url());
  });
  // Generous: a sanitized server on a busy machine answers slowly.
  page.setDefaultTimeout(60000);
  await page.goto(url);
  await page.waitForSelector('body[data-ready=yes]');
  return page;
}

const designsOf = page => page.evaluate(() => window.sonoweb.designs.map(d => ({name: d.name, driver: d.driver,
                                                                                 design: d.design, visible: d.visible})));
// Waits until every design has the answer to its latest request.
const settled = page => page.waitForFunction(() => {
  const s = window.sonoweb;
  return s.designs.length > 0 && s.designs.every(d => d.result && d.drawn === d.version);
});
const chartsOf = page => page.evaluate(() => Object.fromEntries(Object.entries(window.sonoweb.charts).map(
    ([id, u]) => [id, {labels: u.series.slice(1).map(s => s.label), data: u.data}])));
// The part of an element inside the window, in pixels.
const inView = (page, selector) => page.evaluate(s => {
  const r = document.querySelector(s).getBoundingClientRect();
  return Math.max(0, Math.min(r.bottom, innerHeight) - Math.max(r.top, 0));
}, selector);
const noSideScroll = page => page.evaluate(() => document.documentElement.scrollWidth <= innerWidth);

async function simulate(request, analysis) {
  const r = await fetch(base + '/api/simulate', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                                 body: JSON.stringify({driver: request.driver, design: request.design,
                                                                       analysis})});
  return (await r.json()).results;
}

let exitCode = 1;
try {
  const page = await openPage({width: 1366, height: 768});

  // The driver list is one list widget: the search's down arrow enters it,
  // Enter picks; the first design is made with the driver's defaults.
  await page.fill('#search', 'peerless 830657');
  await page.waitForFunction(() => document.querySelectorAll('#search-results [role=option]').length === 1);
  check(await page.getAttribute('#search-results', 'role') === 'listbox', 'the driver list is a listbox');
  await page.focus('#search');
  await page.keyboard.press('ArrowDown');
  check(await page.evaluate(() => document.activeElement.id) === 'search-results', 'the down arrow enters the list');
  await page.keyboard.press('Enter');
  await settled(page);
  check((await designsOf(page)).length === 1, 'picking a driver makes the first design');
  check(await inView(page, '#chart-response .u-over') > 100, 'a chart is in view at 1366x768 after the first design');
  const ebp = await page.textContent('#ebp');
  const ideal = await (await page.request.post(base + '/api/ideal', {data: {driver: {record: 1}}})).json();
  check(ebp.includes(String(ideal.ebp)) && ebp.includes(ideal.suggested_order), 'EBP shown: ' + ebp);
  // Every driver of the database is one Tab stop: the list takes one, not one an option.
  await page.fill('#search', '');
  await page.waitForFunction(() => document.querySelectorAll('#search-results [role=option]').length === 50);
  const total = (await (await page.request.get(base + '/api/drivers')).json()).total;
  check(total > 700 && await page.locator('#search-results [tabindex], #search-results button').count() === 0 &&
        (await page.textContent('#search-count')).includes(total + ' drivers match; 50 listed'),
        'fifty drivers listed of all, one Tab stop: ' + await page.textContent('#search-count'));
  await page.click('#search-more');
  await page.waitForFunction(() => document.querySelectorAll('#search-results [role=option]').length === 100);

  // A value typed redraws the design's curves; Enter computes at once.
  await page.fill('#design-name', 'small vented');
  await page.fill('#d-vb_ft3', '0.8');
  await page.fill('#d-fb_hz', '45');
  await page.press('#d-fb_hz', 'Enter');
  await page.waitForFunction(() => window.sonoweb.designs[0].design.fb_hz === 45);
  await settled(page);

  // Three more designs from the form's values.
  const wanted = [['large vented', '1.6', '38'], ['mid vented', '1.2', '40'], ['tuned low', '1.2', '30']];
  for (const [name, vb, fb] of wanted) {
    await page.click('#add-design');
    await page.fill('#design-name', name);
    await page.fill('#d-vb_ft3', vb);
    await page.fill('#d-fb_hz', fb);
    await page.waitForFunction(f => window.sonoweb.designs.at(-1).design.fb_hz === f, Number(fb));
    await settled(page);
  }
  check(await inView(page, '#chart-response .u-over') > 100, 'a chart is in view at 1366x768 after adding designs');
  const designs = await designsOf(page);
  check(designs.map(d => d.name).join() === 'small vented,large vented,mid vented,tuned low', 'four designs: ' +
        designs.map(d => d.name));
  check(designs[1].design.vb_ft3 === 1.6 && designs[1].design.fb_hz === 38 && designs[1].driver.record === 1,
        'the second design as typed: ' + JSON.stringify(designs[1]));
  check(singles.length === 0 && batches.length > 0, 'the charts are fetched in batches only: ' + singles.join());

  // Every chart holds the four designs, whose data are the API's.
  const analysis = {input_power_w: 10};
  const answers = [];
  for (const d of designs) answers.push(await simulate(d, analysis));
  let charts = await chartsOf(page);
  const columns = {'response': 'response_db', 'max-spl': 'max_spl_db', 'max-power': 'max_power_w',
                   'vent-flow': 'vent_flow', 'impedance': 'impedance_ohm', 'phase': 'phase_deg',
                   'group-delay': 'group_delay_ms', 'spl': 'spl_db', 'driver-power': 'driver_power_w',
                   'excursion': 'excursion_mm'};
  check(Object.keys(charts).join() === Object.keys(columns).join(), 'the charts: ' + Object.keys(charts));
  for (const [id, column] of Object.entries(columns)) {
    const c = charts[id];
    if (!c) continue;
    check(c.labels.slice(0, 4).join() === designs.map(d => d.name).join(), id + ' has the four designs');
    check(JSON.stringify(c.data[0]) === JSON.stringify(answers[0].map(r => r.frequency_hz)), id + ' frequencies');
    for (let s = 0; s < 4; s++) {
      check(JSON.stringify(c.data[s + 1]) === JSON.stringify(answers[s].map(r => r[column])), id + ' series ' + s);
    }
  }
  // The limits: the driver's Xmax on the excursion, its power rating on the powers.
  const xmaxMm = ideal.driver.xmax_in * 25.4;
  const xmaxAt = charts.excursion.labels.findIndex(l => /^Xmax/.test(l));
  check(xmaxAt === 4 && charts.excursion.data[5].every(v => v === xmaxMm),
        'the Xmax line at ' + xmaxMm + ' mm: ' + charts.excursion.labels);
  check(charts['max-power'].labels.some(l => l.startsWith('power rating ' + ideal.driver.power_w)) &&
        charts['driver-power'].labels.some(l => l.startsWith('power rating')), 'the power rating drawn');
  check(/Xmax/.test(await page.textContent('#summary-excursion')) &&
        /small vented, -3 dB at/.test(await page.textContent('#summary-response')), 'the charts\' text summaries');
  // A vent diameter: the vent speed with its 17 m/s limit, the pipe resonance
  // marked, and the vent table saying which vents do not fit the box.
  await page.fill('#s-vent_diameter', '5');
  await page.waitForFunction(() => window.sonoweb.charts['vent-speed'] && window.sonoweb.designs.every(d => d.vents && d.vents.chosen));
  await settled(page);
  charts = await chartsOf(page);
  check(charts['vent-speed'].labels.some(l => /^vent speed limit 17 m\/s/.test(l)), 'the 17 m/s line: ' +
        charts['vent-speed'].labels);
  const markers = await page.evaluate(() => window.sonoweb.charts.response.markers.map(m => m.x));
  const chosen = await page.evaluate(() => window.sonoweb.designs[0].vents.chosen);
  const pipe = (await (await page.request.post(base + '/api/simulate', {data: {driver: designs[0].driver,
      design: designs[0].design, analysis: {input_power_w: 10, vent_diameter_in: 5}}})).json()).figures.pipe_resonance_hz;
  check(pipe > 0 && markers.includes(pipe), 'the pipe resonance ' + pipe + ' Hz marked: ' + markers);
  check(chosen.fits === false && /does not fit the box/.test(await page.textContent('#vents')),
        'a 5 in vent does not fit the small box: ' + JSON.stringify(chosen));
  check(await page.locator('#vents td:has-text("does not fit")').count() > 0, 'the table marks vents that do not fit');

  // Fields an order does not use are hidden and never sent, and said so.
  await page.click('#design-list li:nth-child(4) button.name');
  await page.selectOption('#order', '2');
  await page.waitForFunction(() => window.sonoweb.designs[3].design.order === 2);
  await settled(page);
  check(!(await page.isVisible('#d-fb_hz')) && await page.isVisible('#d-vb_ft3'), 'order 2 hides the vent frequency');
  check(/Vent frequency Fb 30/.test(await page.textContent('#unused-fields')), 'the unused value is named: ' +
        await page.textContent('#unused-fields'));
  const sent = batches.at(-1).requests.map(r => r.body.design);
  check(sent.length > 0 && sent.every(d => d.order === 2 && !('fb_hz' in d)), 'no Fb sent for order 2: ' + JSON.stringify(sent));
  await page.selectOption('#order', '4');
  await page.waitForFunction(() => window.sonoweb.designs[3].design.fb_hz === 30);
  await settled(page);

  // Every field of the server's table has its block on the page.
  const table = (await (await page.request.get(base + '/api/fields')).json()).fields;
  const names = table.map(f => f.name).filter(n => /^(design|drive|analysis)\./.test(n) && n !== 'design.order' &&
                                                   !/_(l|cm)$/.test(n));
  const missing = await page.evaluate(list => list.filter(n => !document.querySelector('[data-field~="' + n + '"]')), names);
  check(names.length > 5 && missing.length === 0, 'every field of the table on the page; missing: ' + missing);
  // A drive field of the design: a high-pass changes its curves.
  if (names.includes('drive.highpass_hz')) {
    const flat = (await chartsOf(page)).response.data[4];
    await page.click('#drive-section summary');
    await page.fill('#r-highpass_hz', '40');
    await page.press('#r-highpass_hz', 'Enter');
    await page.waitForFunction(() => window.sonoweb.designs[3].drive.highpass_hz === 40);
    await settled(page);
    const sentDrive = batches.at(-1).requests[0].body.drive;
    check(sentDrive && sentDrive.highpass_hz === 40, 'the high-pass sent: ' + JSON.stringify(sentDrive));
    check(JSON.stringify((await chartsOf(page)).response.data[4]) !== JSON.stringify(flat), 'the high-pass drawn');
    await page.fill('#r-highpass_hz', '');
    await page.press('#r-highpass_hz', 'Enter');
    await page.waitForFunction(() => window.sonoweb.designs[3].drive.highpass_hz === undefined);
    await settled(page);
  }

  // Pointing at a curve shows its values in the legend.
  await page.locator('#chart-response').scrollIntoViewIfNeeded();
  const box = await page.locator('#chart-response .u-over').boundingBox();
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.5);
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5, {steps: 5});
  await page.waitForFunction(() => /dB/.test(document.querySelector('#chart-response .u-legend').textContent),
                             null, {timeout: 3000}).catch(() => {});
  const legend = await page.textContent('#chart-response .u-legend');
  check(/Hz/.test(legend) && /dB/.test(legend), 'the legend shows the values under the pointer: ' + legend);

  // Exports: a chart as an opaque PNG with its title and legend, as CSV with
  // every design's column; a design's curves as CSV with sonosim's columns.
  const [png] = await Promise.all([page.waitForEvent('download'), page.click('#chart-excursion button:has-text("PNG")')]);
  const picture = await page.evaluate(async bytes => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + bytes;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const ctx = canvas.getContext('2d', {willReadFrequently: true});
    ctx.drawImage(image, 0, 0);
    const pixels = ctx.getImageData(0, 0, image.width, image.height).data;
    let opaque = true;
    for (let i = 3; i < pixels.length; i += 4) opaque = opaque && pixels[i] === 255;
    // The legend's rows below the plot hold the designs' colours.
    const plot = window.sonoweb.charts.excursion.ctx.canvas;
    const below = ctx.getImageData(0, image.height - (image.height - plot.height) / 2, image.width,
                                   (image.height - plot.height) / 2).data;
    const colours = new Set();
    for (let i = 0; i < below.length; i += 4) colours.add('#' + [0, 1, 2].map(k => below[i + k].toString(16).padStart(2, '0')).join(''));
    return {opaque, width: image.width, height: image.height, plotHeight: plot.height,
            legend: window.sonoweb.designs.every(d => colours.has(d.colour))};
  }, readFileSync(await png.path()).toString('base64'));
  check(picture.opaque && picture.height > picture.plotHeight && picture.legend,
        'the PNG is opaque, with a title and a legend: ' + JSON.stringify(picture));
  check(await page.getAttribute('#chart-excursion button:has-text("PNG")', 'aria-label') !==
        await page.getAttribute('#chart-response button:has-text("PNG")', 'aria-label'), 'each export button has its own name');
  const [chartCsv] = await Promise.all([page.waitForEvent('download'), page.click('#chart-impedance button:has-text("CSV")')]);
  const chartLines = readFileSync(await chartCsv.path(), 'utf8').trim().split('\n');
  check(chartLines[0] === 'frequency_hz,small vented impedance_ohm,large vented impedance_ohm,' +
        'mid vented impedance_ohm,tuned low impedance_ohm', 'the chart CSV header: ' + chartLines[0]);
  const freshImpedance = (await chartsOf(page)).impedance.data;
  check(chartLines.length === 192 && chartLines.slice(1).every((l, i) => l.split(',').map(Number).every(
      (v, k) => Object.is(v, freshImpedance[k][i]))), 'the chart CSV reads back as the chart\'s numbers');
  const [csv] = await Promise.all([page.waitForEvent('download'),
                                   page.click('#design-list li:first-child button:has-text("CSV")')]);
  const csvText = readFileSync(await csv.path(), 'utf8').split('\n');
  check(csvText[0].startsWith('frequency_hz,response_db,max_spl_db,max_power_w,vent_flow'), 'CSV header: ' + csvText[0]);
  check(csvText.length === 193 && csvText[1].split(',')[1] === String(answers[0][0].response_db),
        'CSV rows are the API\'s: ' + csvText[1]);

  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({path: args.screenshot});

  // Hiding leaves three designs on every chart; removing one is undone.
  await page.uncheck('#design-list li:nth-child(2) input[type=checkbox]');
  charts = await chartsOf(page);
  check(Object.values(charts).every(c => c.labels.filter(l => !/limit|rating|Xmax/.test(l)).length === 3),
        'a hidden design leaves three: ' + Object.values(charts).map(c => c.labels.length));
  await page.check('#design-list li:nth-child(2) input[type=checkbox]');
  await page.click('#design-list li:nth-child(3) button:has-text("Remove")');
  check((await designsOf(page)).length === 3, 'three designs after a removal');
  await page.click('#undo');
  await settled(page);
  const restored = await designsOf(page);
  check(JSON.stringify(restored) === JSON.stringify(await designsOf(page)) &&
        restored.map(d => d.name).join() === designs.map(d => d.name).join(), 'undo restores the removed design');
  check((await chartsOf(page)).response.labels.slice(0, 4).join() === designs.map(d => d.name).join(),
        'and its curves');

  // The address holds the designs: a reload and the copied link in another
  // browser bring them back.
  const before = await designsOf(page);
  await page.waitForFunction(() => !window.sonoweb.savePending);
  const link = page.url();
  check(/#project=/.test(link), 'the address holds the project');
  await page.reload();
  await page.waitForSelector('body[data-ready=yes]');
  await settled(page);
  check(JSON.stringify(await designsOf(page)) === JSON.stringify(before), 'a reload brings back the same designs');
  const other = await openPage({width: 1920, height: 1080}, link);
  await settled(other);
  check(JSON.stringify(await designsOf(other)) === JSON.stringify(before), 'the copied link brings back the same designs');
  check(await inView(other, '#chart-response .u-over') > 100, 'a chart is in view at 1920x1080');
  await other.context().close();

  // The project as a file, saved and opened in another browser.
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-project')]);
  const projectPath = join(work, 'project.json');
  writeFileSync(projectPath, readFileSync(await saved.path()));
  const project = JSON.parse(readFileSync(projectPath, 'utf8'));
  check(project.sonoweb_project === 1 && project.designs.length === 4 && project.analysis.vent_diameter_in === 5,
        'the project file: ' + JSON.stringify(project).slice(0, 200));
  const phone = await openPage({width: 390, height: 844});
  await phone.setInputFiles('#open-project', projectPath);
  await phone.waitForFunction(() => window.sonoweb.designs.length === 4);
  await settled(phone);
  check(JSON.stringify(await designsOf(phone)) === JSON.stringify(before), 'the project file opens the same designs');
  check(await noSideScroll(phone), 'no horizontal scroll at 390 px');
  const chartWidth = await phone.evaluate(() => document.querySelector('#chart-response').getBoundingClientRect().width);
  check(chartWidth > 300 && chartWidth <= 390, 'the charts are the phone\'s width: ' + chartWidth);
  await phone.context().close();

  // Metric units: the typed volume and the driver's Vas converted.
  await page.click('#design-list li:first-child button.name');
  await page.fill('#d-vb_ft3', '2');
  await page.waitForFunction(() => window.sonoweb.designs[0].design.vb_ft3 === 2);
  await settled(page);
  const vasBefore = await page.textContent('#driver-values');
  await page.check('input[name=units][value=metric]');
  check(await page.inputValue('#d-vb_ft3') === '56.6', 'Vb 2 ft³ becomes 56.6 litres: ' + await page.inputValue('#d-vb_ft3'));
  check((await page.textContent('#d-vb_ft3-block label')).includes('litres'), 'the volume field says litres');
  const vasAfter = await page.textContent('#driver-values');
  const vas = ideal.driver.vas_ft3 / 0.03533569;
  check(vasBefore.includes('ft³') && vasAfter.includes(String(+vas.toPrecision(4))) && vasAfter.includes('litres'),
        'Vas ' + vas + ' litres shown: ' + vasAfter);

  // An out-of-range volume is explained beside the field and not computed.
  const versions = await page.evaluate(() => window.sonoweb.designs.map(d => d.design));
  await page.fill('#d-vb_ft3', '600');
  await page.press('#d-vb_ft3', 'Enter');
  const error = await page.textContent('#d-vb_ft3-error');
  check(/out of range/.test(error) && /litres/.test(error), 'the volume is refused beside the field: ' + error);
  check(JSON.stringify(await page.evaluate(() => window.sonoweb.designs.map(d => d.design))) === JSON.stringify(versions),
        'nothing was computed from it');

  // The alignment saved by its button is in record 1.
  await page.fill('#d-vb_ft3', '30');
  await page.fill('#d-fb_hz', '41');
  await page.press('#d-fb_hz', 'Enter');
  await page.waitForFunction(() => window.sonoweb.designs[0].design.fb_hz === 41);
  await page.click('#save-alignment');
  await page.waitForFunction(() => /Saved into record 1/.test(document.querySelector('#design-message').textContent));
  const alignment = (await (await page.request.get(base + '/api/drivers/1')).json()).alignment;
  check(Math.abs(alignment.vb_ft3 - 30 * 0.03533569) < 1e-5 && alignment.fb_hz === 41 && alignment.order === 4,
        'the alignment saved: ' + JSON.stringify(alignment));

  // A design's files for a crossover tool: the FRD as the API writes it.
  const [frd] = await Promise.all([page.waitForEvent('download'),
                                   page.click('#design-list li:first-child button:has-text("FRD")')]);
  const frdText = readFileSync(await frd.path(), 'utf8');
  const request = await page.evaluate(() => {
    const d = window.sonoweb.designs[0];
    return {driver: d.driver, design: d.design, analysis: {input_power_w: 10, vent_diameter_in: 5}};
  });
  const apiFrd = await (await page.request.post(base + '/api/frd', {data: request})).text();
  check(frdText === apiFrd && /^\*/.test(frdText) && frd.suggestedFilename().endsWith('.frd'),
        'the FRD file is the API\'s: ' + frd.suggestedFilename() + ' ' + frdText.slice(0, 60));

  // A driver fitted from its impedance: a sweep of a driver of Fs 40 Hz,
  // Qms 4, Qes 0.4, Re 6 ohms, Le 0.5 mH fills the typed fields.
  await page.check('input[name=driver-source][value=typed]');
  const zma = [];
  for (let i = 0; i <= 24 * 9; i++) {
    const f = 10 * 2 ** (i / 24), x = f / 40 - 40 / f;
    const re = 6, res = 6 * 4 / 0.4, w = 2 * Math.PI * f;
    // Z = Re + jwLe + Res / (1 + j Qms x)
    const den = 1 + (4 * x) ** 2;
    const zr = re + res / den, zi = w * 0.5e-3 - res * 4 * x / den;
    zma.push(f + ' ' + Math.hypot(zr, zi) + ' ' + Math.atan2(zi, zr) * 180 / Math.PI);
  }
  const zmaPath = join(work, 'free.zma');
  writeFileSync(zmaPath, zma.join('\n') + '\n');
  await page.click('#fit-section summary');
  await page.setInputFiles('#fit-free', zmaPath);
  await page.fill('#fit-xmax', '5');
  await page.click('#fit-button');
  await page.waitForFunction(() => /Fitted/.test(document.querySelector('#fit-message').textContent));
  const fs = Number(await page.inputValue('#t-fs_hz')), qes = Number(await page.inputValue('#t-qes'));
  check(Math.abs(fs - 40) < 0.4 && Math.abs(qes - 0.4) < 0.02 && await page.inputValue('#t-xmax') === '5',
        'the fitted driver in the typed fields: Fs ' + fs + ', Qes ' + qes);
  check(await page.locator('#fit-chart canvas').count() === 1, 'the fit drawn over the measurement');
  // Its voice coil goes to the settings of every design: Le and one form of its losses.
  await page.waitForFunction(() => window.sonoweb.settings.le_mh !== undefined);
  const coil = await page.evaluate(() => window.sonoweb.settings);
  const lossy = coil.le_l2_mh > 0 && coil.le_r2_ohm > 0 && coil.le_k === undefined;
  const semi = coil.le_k > 0 && coil.le_n > 0 && coil.le_l2_mh === undefined;
  check((lossy || semi) && await page.inputValue('#s-le_mh') !== '' &&
        /with (L2|K) .*The settings hold its voice coil\./.test(await page.textContent('#fit-message')),
        'the fitted coil in the settings: ' + JSON.stringify(coil));

  // A driver typed in becomes the design's, and is stored by its button.
  for (const id of ['qes', 'qms', 're_ohm', 'piston', 'power_w']) await page.fill('#t-' + id, '');
  for (const [id, value] of [['fs_hz', '30'], ['qts', '0.4'], ['vas', '85'], ['xmax', '5']]) await page.fill('#t-' + id, value);
  await page.fill('#t-manufacturer', 'BROWSER');
  await page.fill('#t-model', 'TYPED-1');
  await page.click('#use-typed');
  await page.waitForFunction(() => window.sonoweb.designs[0].driver.fs_hz === 30 && window.sonoweb.ideal &&
                                   window.sonoweb.ideal.driver.fs_hz === 30);
  await settled(page);
  const typed = await page.evaluate(() => window.sonoweb.designs[0].driver);
  check(typed.vas_l === 85 && typed.xmax_mm === 5 && typed.record === undefined, 'the typed driver: ' + JSON.stringify(typed));
  const count = (await (await page.request.get(base + '/api/drivers')).json()).total;
  await page.click('#store-driver');
  await page.waitForFunction(() => /Stored as record/.test(document.querySelector('#store-message').textContent));
  const stored = (await (await page.request.get(base + '/api/drivers?q=BROWSER')).json()).drivers;
  check(stored.length === 1 && stored[0].record === count + 1 && stored[0].model === 'TYPED-1', 'the typed driver stored');

  // Finding a driver: the ranked list for a 40-litre box, a box of it opened
  // as a design with the request the ranking gave.
  await page.click('#rank-section summary');
  await page.fill('#rank-vb', '40');  // litres: the page is in metric units now
  await page.fill('#rank-spl', '100');
  await page.fill('#rank-at', '35');
  await page.fill('#rank-power', '200');
  await page.press('#rank-power', 'Enter');
  await page.waitForSelector('#rank-results li');
  const ranked = await (await page.request.post(base + '/api/rank', {data: {max_vb_l: 40, spl_db: 100, at_hz: 35,
      input_power_w: 200, boxes: ['closed', 'vented'], by: 'f3', offset: 0, limit: 20}})).json();
  check(await page.locator('#rank-results > li').count() === 20 &&
        (await page.textContent('#rank-results > li:first-child')).includes(ranked.drivers[0].model),
        'the ranked drivers listed: ' + await page.textContent('#rank-message'));
  const opened = ranked.drivers[0].boxes.find(b => b.request);
  const designCount = (await designsOf(page)).length;
  await page.click('#rank-results > li:first-child button');
  await page.waitForFunction(n => window.sonoweb.designs.length === n + 1, designCount);
  await settled(page);
  const added = (await designsOf(page)).at(-1);
  check(JSON.stringify(added.driver) === JSON.stringify(opened.request.driver) &&
        JSON.stringify(added.design) === JSON.stringify(opened.request.design), 'the ranked box opened as a design: ' +
        JSON.stringify(added));
  await page.click('#design-list li:last-child button:has-text("Remove")');
  // 6th-order bandpass boxes alone: each listed with its upper cut-off, and
  // opened as the design the ranking gave.
  await page.uncheck('#rank-closed');
  await page.uncheck('#rank-vented');
  await page.check('#rank-bandpass6');
  await page.click('#rank-find-button');
  await page.waitForFunction(() => /bandpass6/.test(document.querySelector('#rank-results').textContent));
  const sixth = await (await page.request.post(base + '/api/rank', {data: {max_vb_l: 40, spl_db: 100, at_hz: 35,
      input_power_w: 200, boxes: ['bandpass6'], by: 'f3', offset: 0, limit: 20}})).json();
  // The first whose upper cut-off is within the rows (the others have none).
  const upper = sixth.drivers.findIndex(d => d.boxes[0].f3_upper_hz !== null);
  const sixthBox = sixth.drivers[upper].boxes[0];
  const sixthItem = '#rank-results > li:nth-child(' + (upper + 1) + ')';
  const sixthText = await page.textContent(sixthItem);
  check(sixthBox.box === 'bandpass6' && sixthBox.f3_upper_hz > sixthBox.f3_hz && sixthText.includes('bandpass6') &&
        sixthText.includes('upper f3 '), 'a bandpass6 box with its upper cut-off: ' + sixthText);
  const sixthCount = (await designsOf(page)).length;
  await page.click(sixthItem + ' button');
  await page.waitForFunction(n => window.sonoweb.designs.length === n + 1, sixthCount);
  await settled(page);
  const sixthDesign = (await designsOf(page)).at(-1);
  check(JSON.stringify(sixthDesign.design) === JSON.stringify(sixthBox.request.design),
        'the bandpass6 box opened as a design: ' + JSON.stringify(sixthDesign.design));
  await page.click('#design-list li:last-child button:has-text("Remove")');
  await page.uncheck('#rank-bandpass6');
  await page.check('#rank-closed');
  await page.check('#rank-vented');

  // The range reaches 20 kHz: every chart on the new frequencies, the limits
  // still drawn.
  await page.fill('#s-from_hz', '5');
  await page.fill('#s-to_hz', '20000');
  await page.fill('#s-points_per_octave', '12');
  await page.press('#s-points_per_octave', 'Enter');
  await page.waitForFunction(() => window.sonoweb.charts.response && window.sonoweb.charts.response.data[0].at(-1) === 20000);
  await settled(page);
  charts = await chartsOf(page);
  check(Object.values(charts).every(c => c.data[0][0] === 5 && c.data[0].at(-1) === 20000),
        'every chart from 5 Hz to 20 kHz: ' + Object.entries(charts).map(([id, c]) => id + ' ' + c.data[0].at(-1)));
  check(charts.excursion.labels.some(l => /^Xmax/.test(l)), 'the Xmax line on the wide range');
  for (const id of ['from_hz', 'to_hz', 'points_per_octave']) await page.fill('#s-' + id, '');
  await page.press('#s-points_per_octave', 'Enter');
  await page.waitForFunction(() => window.sonoweb.charts.response.data[0].at(-1) === 200);
  await settled(page);

  // Another box of the table: a passive radiator, its own fields shown and
  // the vent's hidden, its radiator's excursion and Xmax drawn.
  if (await page.locator('#order option[value="box:passive-radiator"]').count()) {
    await page.click('#add-design');
    await page.selectOption('#order', 'box:passive-radiator');
    check(await page.isVisible('#d-pr_fs_hz') && !(await page.isVisible('#d-fb_hz')), 'the radiator\'s fields shown');
    for (const [id, v] of [['pr_fs_hz', '25'], ['pr_qms', '6'], ['pr_vas_l', '30'], ['pr_sd_cm2', '200'],
                           ['pr_xmax_mm', '10'], ['pr_fb_hz', '30']]) await page.fill('#d-' + id, v);
    await page.press('#d-pr_fb_hz', 'Enter');
    await page.waitForFunction(() => window.sonoweb.designs.at(-1).design.pr_fb_hz === 30);
    await settled(page);
    const radiator = (await chartsOf(page)).excursion.labels;
    check(radiator.some(l => / \(radiator\)$/.test(l)) && radiator.some(l => /^radiator Xmax 10 mm/.test(l)),
          'the radiator\'s excursion and Xmax drawn: ' + radiator);
    await page.click('#design-list li:last-child button:has-text("Remove")');
  }

  // More than eight designs are kept, eight shown.
  for (let i = 0; i < 5; i++) await page.click('#design-list li:first-child button:has-text("Duplicate")');
  await settled(page);
  const many = await designsOf(page);
  check(many.length === 9 && many.filter(d => d.visible).length === 8, 'nine kept, eight shown: ' + many.map(d => d.visible));
  check((await chartsOf(page)).response.labels.filter(l => !/limit|rating|Xmax/.test(l)).length === 8,
        'eight on the charts');

  check(problems.length === 0 && pageErrors.length === 0,
        'no error in the browser console: ' + problems.concat(pageErrors).join(' | '));

  // A stopped server: a clear message, and nothing of the page lost.
  server.kill('SIGTERM');
  await new Promise(r => server.once('exit', r));
  await page.fill('#d-fb_hz', '43');
  await page.press('#d-fb_hz', 'Enter');
  await page.waitForSelector('#server-status', {state: 'visible'});
  check(/does not answer/.test(await page.textContent('#server-status')), 'the stopped server is said so');
  const kept = await page.evaluate(() => window.sonoweb.designs.map(d => d.id === window.sonoweb.selected ? d.design.fb_hz : 0));
  check(kept.length === 9 && kept.includes(43), 'the designs are kept, the edit too: ' + kept);
  check(pageErrors.length === 0, 'no uncaught error with the server stopped: ' + pageErrors.join(' | '));
  exitCode = failed === 0 ? 0 : 1;
} catch (e) {
  console.error(e);
  failed++;
} finally {
  await browser.close();
  server.kill('SIGTERM');
  rmSync(work, {recursive: true, force: true});
}
console.log(`browser: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? exitCode : 1);
