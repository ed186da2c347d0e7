// sonoweb's page: pick or type a driver, shape its box and see every curve
// change as you type. The form edits the selected design; designs can be
// added, duplicated, hidden, removed and brought back (undo), and eight are
// shown at once. The whole state lives in the address (a link reopens it),
// in the browser, and in a project file to save and open.
//
// Modules: format.js (elements, numbers, units), api.js (requests, a server
// that does not answer), fields.js (the field tables and their blocks),
// charts.js (charts, limits, summaries, exports), project.js (the state as a
// project: address, browser storage, file).
import {$, el, show, toDisplay, fromDisplay, unitName, download, fileName, csvCell, FT3_PER_LITRE} from './format.js';
import {api, batch} from './api.js';
import {DRIVER_FIELDS, RANGE_FIELDS, BOX_NAMES, enclosureOf, fieldsOf, isVented, applies, unitOf, fieldBlock, setError, readNumber, readField,
        fillField, convertField} from './fields.js';
import {renderCharts, apiLimits} from './charts.js';
import {findDrivers, refreshRankUnits} from './rank.js';
import {fitDriver, designFile} from './measured.js';
import {projectOf, readProject, saveToAddress, saveToBrowser, loadFromAddress, loadFromBrowser} from './project.js';

const MAX_SHOWN = 8;
const COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2'];
// A change is computed this long after the last keystroke.
const DEBOUNCE_MS = 20;
const MAX_UNDO = 50;

const state = {
  units: 'imperial',
  source: 'database',
  record: null,        // the picked database record (the API's JSON)
  ideal: null,         // /api/ideal for the selected design's driver
  designs: [],         // {id, name, colour, visible, driverName, driver, design, result, vents, error}
  selected: null,      // id of the design the form edits
  settings: {input_power_w: 10},
  fields: fieldsOf(null),  // the design and settings fields, from the server's table
  charts: {},          // uPlot instances by chart id
  undo: [],
  computed: 0,         // answers drawn, for the curious and the browser test
};
let nextId = 1;

const selectedDesign = () => state.designs.find(d => d.id === state.selected) || null;

// The box chosen in the form: an order of the design model, or another box.
function chosenKind() {
  const v = $('order').value;
  return /^box:/.test(v) ? {box: v.slice(4)} : {order: Number(v)};
}
const kindOf = design => design.box ? {box: design.box} : {order: design.order};

// ---- Requests ---------------------------------------------------------------

// The settings a design's enclosure uses.
function analysisOf(d) {
  const a = {};
  for (const f of state.fields.settings) {
    const key = f.api || f.id;
    if (state.settings[key] !== undefined && applies(f, kindOf(d.design))) a[key] = state.settings[key];
  }
  if (state.settings.grid) a.grid = state.settings.grid;
  return a;
}

function requestsOf(d) {
  const body = {driver: d.driver, design: d.design};
  const simulate = Object.assign({analysis: analysisOf(d)}, body);
  if (d.drive && Object.keys(d.drive).length) simulate.drive = d.drive;
  const out = [{route: 'simulate', body: simulate}];
  if (isVented(d.design.order)) {
    const vents = Object.assign({}, body);
    if (state.settings.vent_diameter_in) vents.vent_diameter_in = state.settings.vent_diameter_in;
    out.push({route: 'vent-lengths', body: vents});
  }
  return out;
}

// Computes the designs in one request and draws them. An answer for a design
// changed again meanwhile is dropped: the later one draws it.
async function compute(designs) {
  if (!designs.length) return;
  const asked = designs.map(d => ({d, version: d.version, requests: requestsOf(d)}));
  const answers = await batch(asked.flatMap(a => a.requests));
  if (!answers) { renderDesigns(); return; }
  let i = 0;
  for (const a of asked) {
    const [sim, vents] = [answers[i], a.requests.length > 1 ? answers[i + 1] : null];
    i += a.requests.length;
    if (a.d.version !== a.version) continue;
    a.d.drawn = a.version;
    if (sim.ok) {
      a.d.result = sim.json;
      a.d.error = null;
      a.d.vents = vents && vents.ok ? vents.json : null;
      a.d.ventsError = vents && !vents.ok ? vents.json.error : null;
    } else {
      a.d.error = sim.json;
    }
  }
  const d = selectedDesign();
  if (d && asked.some(a => a.d === d)) showDesignError(d);
  renderAll();
  state.computed++;
  // From the change that asked for these curves to their drawing.
  if (state.changedAt) state.roundTripMs = performance.now() - state.changedAt;
}

let pending = new Set();
let timer = null;
function schedule(designs, now = false) {
  for (const d of designs) { d.version = (d.version || 0) + 1; pending.add(d); }
  clearTimeout(timer);
  const run = () => { const list = [...pending]; pending = new Set(); compute(list); };
  if (now) run(); else timer = setTimeout(run, DEBOUNCE_MS);
}

function showDesignError(d) {
  for (const [prefix, f] of formFields()) setError(prefix, f.id, '');
  $('design-message').textContent = '';
  if (!d.error) return;
  const field = d.error.field || '';
  const id = field.startsWith('design.') ? (field === 'design.vb_l' ? 'vb_ft3' : field.slice(7)) : null;
  const drive = field.startsWith('drive.') ? field.slice(6) : null;
  if (!(id && setError('d-', id, d.error.error)) && !(drive && setError('r-', drive, d.error.error))) {
    say($('design-message'), d.error.error, true);
  }
}

function say(target, message, error = false) {
  target.textContent = message;
  target.className = 'message' + (error ? ' error' : '');
}

// ---- Undo -------------------------------------------------------------------

const kept = d => ({id: d.id, name: d.name, colour: d.colour, visible: d.visible, driverName: d.driverName,
                    driver: d.driver, design: d.design, drive: d.drive || {}});

// Remembers the designs as they are before a change; edits of one design in
// a row are one step.
function remember(what, editing = null) {
  const last = state.undo[state.undo.length - 1];
  if (editing && last && last.editing === editing && Date.now() - last.at < 1500) { last.at = Date.now(); return; }
  state.undo.push({what, editing, at: Date.now(), selected: state.selected, designs: state.designs.map(kept)});
  if (state.undo.length > MAX_UNDO) state.undo.shift();
  $('undo').disabled = false;
}

function undo() {
  const step = state.undo.pop();
  $('undo').disabled = !state.undo.length;
  if (!step) return;
  const now = new Map(state.designs.map(d => [d.id, d]));
  const changed = [];
  state.designs = step.designs.map(k => {
    const d = now.get(k.id);
    const same = d && JSON.stringify([d.driver, d.design, d.drive]) === JSON.stringify([k.driver, k.design, k.drive]);
    const back = Object.assign({}, d && same ? d : {result: d && d.result, vents: d && d.vents}, k);
    if (!same) changed.push(back);
    return back;
  });
  state.selected = step.selected;
  say($('comparison-message'), 'Undone: ' + step.what + '.');
  fillForm();
  saveState();
  renderAll();
  schedule(changed, true);
}

// ---- Designs ----------------------------------------------------------------

function freeColour() {
  const used = new Set(state.designs.filter(d => d.visible).map(d => d.colour));
  return COLOURS.find(c => !used.has(c)) || COLOURS[state.designs.length % COLOURS.length];
}

// Shows `d`; when that makes more than eight shown, the one shown longest
// that is not being edited is hidden.
function showDesign(d) {
  d.visible = true;
  const shown = state.designs.filter(x => x.visible);
  if (shown.length > MAX_SHOWN) {
    const hide = shown.find(x => x !== d && x.id !== state.selected) || shown.find(x => x !== d);
    hide.visible = false;
    say($('comparison-message'), 'Eight designs are shown at once: "' + hide.name + '" is hidden now.');
  }
}

function addDesign(driver, design, driverName, name, drive = {}) {
  const d = {id: nextId++, name: name || 'design ' + (state.designs.length + 1), colour: freeColour(), visible: true,
             driverName, driver, design, drive, result: null, vents: null, error: null};
  state.designs.push(d);
  showDesign(d);
  state.selected = d.id;
  return d;
}

function newDesign() {
  const driver = currentDriver();
  if (!driver) { say($('design-message'), 'Pick or type a driver first.', true); return; }
  remember('the new design');
  const design = readDesignForm() || chosenKind();
  addDesign(driver.request, design, driver.name, null, readDriveForm() || {});
  fillForm();
  afterChange([selectedDesign()]);
}

function duplicate(d) {
  remember('the duplicate of "' + d.name + '"');
  const copy = addDesign(d.driver, Object.assign({}, d.design), d.driverName, d.name + ' (copy)',
                         Object.assign({}, d.drive));
  copy.result = d.result;
  copy.vents = d.vents;
  fillForm();
  afterChange([copy]);
}

function remove(d) {
  remember('the removal of "' + d.name + '"');
  state.designs = state.designs.filter(x => x !== d);
  if (state.selected === d.id) state.selected = state.designs.length ? state.designs[state.designs.length - 1].id : null;
  say($('comparison-message'), 'Removed "' + d.name + '". Undo brings it back.');
  fillForm();
  afterChange([]);
}

function select(d) {
  state.selected = d.id;
  if (!d.visible) showDesign(d);
  fillForm();
  saveState();
  renderAll();
}

// After a change of the designs: the list drawn at once, the curves when
// their answers come (at once for a change that needs none).
function afterChange(toCompute, now = false) {
  saveState();
  if (toCompute.length) renderDesigns(); else renderAll();
  schedule(toCompute, now);
}

// ---- The driver -------------------------------------------------------------

function dualFields() {
  const drivers = Number($('drivers').value);
  $('mounting').disabled = $('wiring').disabled = drivers !== 2;
  if (drivers !== 2) return {};
  return {drivers: 2, mounting: $('mounting').value, wiring: $('wiring').value};
}

// The driver the form names: {request, name}, or null.
function currentDriver() {
  if (state.source === 'database') {
    if (!state.record) return null;
    return {request: Object.assign({record: state.record.record}, dualFields()),
            name: state.record.manufacturer + ' ' + state.record.model};
  }
  const typed = readTypedDriver();
  if (!typed) return null;
  return {request: Object.assign({}, typed, dualFields()),
          name: (typed.manufacturer || 'typed') + ' ' + (typed.model || 'driver')};
}

// The typed fields as the request's values, or null with the errors shown.
function readTypedDriver(showErrors = true) {
  const out = {};
  let ok = true;
  const fail = (id, message) => { if (showErrors) setError('t-', id, message); ok = false; };
  for (const f of DRIVER_FIELDS) {
    setError('t-', f.id, '');
    const value = readNumber('t-', f.id);
    if (value === null) continue;
    if (Number.isNaN(value)) { fail(f.id, 'not a number'); continue; }
    if (f.zeroOk ? value < 0 : value <= 0) { fail(f.id, 'must be ' + f.range); continue; }
    if (f.metricApi && state.units === 'metric' && f.kind !== 'diameter') out[f.metricApi] = value;
    else if (f.kind) out[f.api] = fromDisplay(f.kind, value, state.units);
    else out[f.id] = value;
  }
  for (const [id, present] of [['fs_hz', out.fs_hz], ['vas', out.vas_ft3 || out.vas_l],
                               ['xmax', out.xmax_in || out.xmax_mm]]) {
    if (present === undefined) fail(id, 'required');
  }
  if (out.qts === undefined && !(out.qes > 0 && out.qms > 0)) fail('qts', 'required, unless Qes and Qms are given');
  for (const id of ['manufacturer', 'model', 'comment']) {
    const text = $('t-' + id).value.trim();
    if (text) out[id] = text;
  }
  return ok ? out : null;
}

// The driver of the form becomes the selected design's; with no design yet,
// a first one is made.
function useDriver() {
  const driver = currentDriver();
  refreshIdeal();
  if (!driver) return;
  let d = selectedDesign();
  if (!d) {
    remember('the first design');
    d = addDesign(driver.request, readDesignForm() || chosenKind(), driver.name,
                  $('design-name').value.trim() || null, readDriveForm() || {});
    fillForm();
  } else {
    if (JSON.stringify(d.driver) === JSON.stringify(driver.request)) return;
    remember('the driver of "' + d.name + '"', d.id + ':driver');
    d.driver = driver.request;
    d.driverName = driver.name;
  }
  afterChange([d]);
}

async function refreshIdeal() {
  const driver = currentDriver();
  $('driver-message').textContent = '';
  $('save-alignment').disabled = !(state.source === 'database' && state.record);
  if (!driver) { state.ideal = null; renderDriverSummary(); return; }
  const r = await api('POST', '/api/ideal', {driver: driver.request});
  if (!r.ok) {
    state.ideal = null;
    if (r.status) say($('driver-message'), r.json.error, true);
  } else {
    state.ideal = r.json;
  }
  renderDriverSummary();
}

function renderDriverSummary() {
  const box = $('driver-summary');
  box.replaceChildren();
  const ideal = state.ideal;
  if (!ideal) return;
  const d = ideal.driver;
  const v = (kind, x) => show(toDisplay(kind, x, state.units)) + ' ' + unitName(kind, state.units);
  const rows = [
    ['Fs', show(d.fs_hz) + ' Hz'], ['Qts', show(d.qts)], ['Qes', show(d.qes)], ['Qms', show(d.qms)],
    ['Vas', v('volume', d.vas_ft3)], ['Xmax', v('xmax', d.xmax_in)], ['Re', show(d.re_ohm) + ' Ω'],
    ['Piston diameter', v('diameter', d.piston_diameter_in)], ['Power rating', show(d.power_w) + ' W'],
  ];
  box.append(el('p', {class: 'note'}, 'The driver as designed with (Q values completed, two drivers combined):'),
             el('div', {class: 'scroll'}, el('table', {id: 'driver-values'},
                el('tr', {}, ...rows.map(r => el('th', {}, r[0]))), el('tr', {}, ...rows.map(r => el('td', {}, r[1]))))),
             el('p', {id: 'ebp'}, 'Efficiency bandwidth product (Fs/Qes): ', el('b', {}, show(ideal.ebp)),
                ', which suggests a ' + ideal.suggested_order + ' order system.'),
             el('p', {id: 'ideal'}, 'Ideal vented (4th order) alignment: volume ', el('b', {}, v('volume', ideal.ideal.vb_ft3)),
                ', cut-off (-3 dB) ', el('b', {}, show(ideal.ideal.f3_hz) + ' Hz'), ', vent frequency ',
                el('b', {}, show(ideal.ideal.fb_hz) + ' Hz'), '.'));
}

// ---- The driver list: one list widget, arrow keys move, Enter picks --------

const search = {words: '', offset: 0, number: 0, items: []};

async function runSearch(more = false) {
  const words = $('search').value;
  const number = ++search.number;
  const offset = more ? search.items.length : 0;
  const r = await api('GET', '/api/drivers?q=' + encodeURIComponent(words) + '&offset=' + offset);
  // An earlier, slower answer must not replace a later one.
  if (number !== search.number || !r.ok) return;
  search.items = more ? search.items.concat(r.json.drivers) : r.json.drivers;
  const list = $('search-results');
  list.replaceChildren(...search.items.map((d, i) => el('li', {
    role: 'option', id: 'driver-option-' + i, 'data-record': d.record, 'aria-selected': 'false',
    onclick: () => { setActive(i); pick(d); }},
    d.manufacturer + ' ' + d.model + ' (record ' + d.record + ')' + (d.unusable ? ': not usable, ' + d.unusable : ''))));
  if (!search.items.length) list.append(el('li', {class: 'note', role: 'presentation'}, 'No driver matches.'));
  $('search-count').textContent = r.json.total + (r.json.total === 1 ? ' driver matches' : ' drivers match') +
      (r.json.more ? '; ' + search.items.length + ' listed' : '') + (r.json.problem ? '. ' + r.json.problem : '');
  $('search-more').hidden = !r.json.more;
  if (more) setActive(offset);
  else setActive(search.items.length ? 0 : -1, false);
}

function setActive(i, scroll = true) {
  const list = $('search-results');
  const options = list.querySelectorAll('[role=option]');
  options.forEach((o, j) => o.classList.toggle('active', j === i));
  if (i >= 0 && options[i]) {
    list.setAttribute('aria-activedescendant', options[i].id);
    if (scroll) options[i].scrollIntoView({block: 'nearest'});
  } else {
    list.removeAttribute('aria-activedescendant');
  }
  search.active = i;
}

function listKeys(e) {
  const n = search.items.length;
  if (!n) return;
  const moves = {ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10};
  if (e.key in moves) setActive(Math.max(0, Math.min(n - 1, (search.active || 0) + moves[e.key])));
  else if (e.key === 'Home') setActive(0);
  else if (e.key === 'End') setActive(n - 1);
  else if (e.key === 'Enter' || e.key === ' ') pick(search.items[search.active || 0]);
  else return;
  e.preventDefault();
}

function pick(record) {
  state.record = record;
  for (const o of $('search-results').querySelectorAll('[role=option]')) {
    o.setAttribute('aria-selected', String(Number(o.dataset.record) === record.record));
  }
  $('picked').textContent = 'Picked: ' + record.manufacturer + ' ' + record.model + ' (record ' + record.record +
                            ')' + (record.comment ? ', ' + record.comment : '');
  useDriver();
}

// ---- The design form --------------------------------------------------------

function refreshDesignFields() {
  const kind = chosenKind();
  const unused = [];
  for (const [prefix, f] of formFields()) {
    const use = applies(f, kind);
    $(prefix + f.id + '-block').hidden = !use;
    if (!use && (f.flag ? $(prefix + f.id).checked : $(prefix + f.id).value.trim())) {
      unused.push(f.label + (f.flag ? '' : ' ' + $(prefix + f.id).value.trim() +
                                     (unitOf(f, state.units) ? ' ' + unitOf(f, state.units) : '')));
    }
  }
  const named = kind.box ? 'the ' + BOX_NAMES[kind.box] : 'order ' + kind.order;
  $('unused-fields').textContent = unused.length
      ? 'Not used by ' + named + ', so not sent: ' + unused.join(', ') + ' (kept here for another box).' : '';
}

// The fields of one form (by their prefix) as the request's values, added to
// `values`, or null with the errors shown beside the fields. Fields the
// order's enclosure does not use are never sent.
function readFormFields(fields, prefix, values) {
  const kind = chosenKind();
  let ok = true;
  for (const f of fields) {
    setError(prefix, f.id, '');
    if (!applies(f, kind)) continue;
    const r = readField(f, prefix, state.units);
    if (r === null) continue;
    if (typeof r !== 'object') { values[f.api || f.id] = r; continue; }
    if (r.error) { setError(prefix, f.id, r.error); ok = false; continue; }
    // A volume typed in litres goes as litres, converted by the model.
    if (f.metricApi && state.units === 'metric') values[f.metricApi] = readNumber(prefix, f.id);
    else values[f.api || f.id] = r.value;
  }
  return ok ? values : null;
}

// The design fields (the order or box first), or null.
function readDesignForm() { return readFormFields(state.fields.design, 'd-', Object.assign({}, chosenKind())); }

// The fields of the design form with their prefixes: the box's, then the drive's.
const formFields = () => state.fields.design.map(f => ['d-', f]).concat(state.fields.drive.map(f => ['r-', f]));

// The drive fields (source resistance, filters), or null.
function readDriveForm() { return readFormFields(state.fields.drive, 'r-', {}); }

function designEdited(now = false) {
  state.changedAt = performance.now();
  refreshDesignFields();
  const d = selectedDesign();
  if (!d) return;
  const design = readDesignForm();
  const drive = readDriveForm();
  if (!design || !drive) return;
  if (JSON.stringify([design, drive]) === JSON.stringify([d.design, d.drive || {}])) {
    if (now) schedule([d], true);
    return;
  }
  remember('the change of "' + d.name + '"', d.id + ':design');
  d.design = design;
  d.drive = drive;
  afterChange([d], now);
}

// The form shows the selected design.
function fillForm() {
  const d = selectedDesign();
  $('editing').textContent = d ? 'Editing "' + d.name + '"' : 'No design yet: pick or type a driver.';
  $('design-name').value = d ? d.name : '';
  if (!d) return;
  $('order').value = d.design.box ? 'box:' + d.design.box : String(d.design.order);
  for (const f of state.fields.design) {
    let value = d.design[f.api || f.id];
    if (f.metricApi && d.design[f.metricApi] !== undefined) {
      value = state.units === 'metric' ? d.design[f.metricApi] : d.design[f.metricApi] * FT3_PER_LITRE;
      $('d-' + f.id).value = show(value);
      continue;
    }
    fillField(f, 'd-', value, state.units);
  }
  for (const f of state.fields.drive) fillField(f, 'r-', (d.drive || {})[f.id], state.units);
  $('drivers').value = String(d.driver.drivers || 1);
  if (d.driver.mounting) $('mounting').value = d.driver.mounting;
  if (d.driver.wiring) $('wiring').value = d.driver.wiring;
  dualFields();
  const source = d.driver.record ? 'database' : 'typed';
  setSource(source);
  if (source === 'database') {
    if (!state.record || state.record.record !== d.driver.record) {
      state.record = {record: d.driver.record, manufacturer: d.driverName, model: '', comment: ''};
      $('picked').textContent = 'Picked: ' + d.driverName + ' (record ' + d.driver.record + ')';
    }
  } else {
    for (const f of DRIVER_FIELDS) {
      const metric = f.metricApi && d.driver[f.metricApi] !== undefined;
      const value = metric ? d.driver[f.metricApi] : d.driver[f.api || f.id];
      $('t-' + f.id).value = value === undefined ? ''
          : show(metric ? (state.units === 'metric' ? value : value * (f.kind === 'volume' ? FT3_PER_LITRE : 1 / 25.4))
                        : toDisplay(f.kind, value, state.units));
    }
    for (const id of ['manufacturer', 'model', 'comment']) $('t-' + id).value = d.driver[id] || '';
  }
  refreshDesignFields();
  showDesignError(d);
  refreshIdeal();
}

function setSource(source) {
  state.source = source;
  for (const r of document.querySelectorAll('input[name=driver-source]')) r.checked = r.value === source;
  $('database-driver').hidden = source !== 'database';
  $('typed-driver').hidden = source !== 'typed';
}

// ---- Settings ---------------------------------------------------------------

function settingsEdited(now = false) {
  state.changedAt = state.settingsTypedAt || performance.now();
  const out = {};
  for (const f of state.fields.settings) {
    setError('s-', f.id, '');
    const r = readField(f, 's-', state.units);
    if (r === null) continue;
    if (typeof r !== 'object') { out[f.api || f.id] = r; continue; }
    if (r.error) { setError('s-', f.id, r.error + ' The charts keep the last good value.'); return; }
    out[f.api || f.id] = r.value;
  }
  if (out.input_power_w === undefined) out.input_power_w = 10;
  const grid = {};
  for (const f of RANGE_FIELDS) {
    setError('s-', f.id, '');
    const r = readField(f, 's-', state.units);
    if (r === null) continue;
    if (r.error) { setError('s-', f.id, r.error + ' The charts keep the last good range.'); return; }
    grid[f.id] = r.value;
  }
  if (Object.keys(grid).length) {
    out.grid = Object.assign({from_hz: 10, to_hz: 200, points_per_octave: 24}, grid);
    if (!(out.grid.from_hz < out.grid.to_hz)) {
      setError('s-', 'to_hz', 'The charts end above where they start (' + out.grid.from_hz + ' Hz).');
      return;
    }
  }
  if (JSON.stringify(out) === JSON.stringify(state.settings)) return;
  state.settings = out;
  afterChange(state.designs, now);
}

// A fitted driver's voice coil in the settings of every design: its Le and
// losses, the other form's fields emptied.
function useFittedCoil(coil) {
  if (!coil) return;
  for (const f of state.fields.settings) {
    const key = f.api || f.id;
    if (!/^le_/.test(key)) continue;
    fillField(f, 's-', coil[key], state.units);
  }
  settingsEdited(true);
}

function fillSettings() {
  for (const f of state.fields.settings) {
    const v = state.settings[f.api || f.id];
    fillField(f, 's-', v, state.units);
  }
  for (const f of RANGE_FIELDS) fillField(f, 's-', state.settings.grid && state.settings.grid[f.id], state.units);
}

// ---- The comparison, the vents ---------------------------------------------

function designSummary(d) {
  if (d.design.box) return BOX_NAMES[d.design.box] || d.design.box;
  const parts = ['order ' + d.design.order];
  const r = d.result;
  if (r) {
    parts.push('Vb ' + show(toDisplay('volume', r.vb_ft3, state.units)) + ' ' + unitName('volume', state.units));
    if (r.fb_hz !== null) parts.push('Fb ' + show(r.fb_hz) + ' Hz');
    if (r.eq_frequency_hz !== null) parts.push('EQ ' + show(r.eq_frequency_hz) + ' Hz');
    if (r.eq_damping !== null) parts.push('D ' + show(r.eq_damping));
  }
  return parts.join(', ');
}

const CSV_COLUMNS = ['frequency_hz', 'response_db', 'max_spl_db', 'max_power_w', 'vent_flow'];

function designCsv(d) {
  const rows = d.result.results;
  const columns = CSV_COLUMNS.concat(Object.keys(rows[0]).filter(c => !CSV_COLUMNS.includes(c)));
  return [columns.join(',')].concat(rows.map(row => columns.map(c => csvCell(row[c])).join(','))).join('\n') + '\n';
}

// The designs to pick, show, duplicate and remove, and the figures of those shown.
function renderDesigns() {
  $('design-list').replaceChildren(...state.designs.map(d => {
    const editing = d.id === state.selected;
    return el('li', {'data-id': d.id, class: editing ? 'editing' : ''},
      el('input', {type: 'checkbox', checked: d.visible, 'aria-label': 'show ' + d.name,
                   onchange: e => toggle(d, e.target.checked)}),
      el('input', {type: 'color', value: d.colour, 'aria-label': 'colour of ' + d.name,
                   onchange: e => { remember('the colour of "' + d.name + '"'); d.colour = e.target.value; afterChange([]); }}),
      el('button', {type: 'button', class: 'link name', 'aria-pressed': String(editing), 'aria-label': 'edit ' + d.name,
                    onclick: () => select(d)}, d.name),
      d.error ? el('span', {class: 'error'}, d.error.error) : null,
      el('span', {class: 'actions'},
         el('button', {type: 'button', 'aria-label': 'duplicate ' + d.name, onclick: () => duplicate(d)}, 'Duplicate'),
         el('button', {type: 'button', 'aria-label': 'save ' + d.name + ' as CSV', disabled: !d.result,
                       onclick: () => download(fileName(d.name) + '.csv', 'text/csv', designCsv(d))}, 'CSV'),
         el('button', {type: 'button', 'aria-label': 'save ' + d.name + '\'s response as FRD', disabled: !d.result,
                       onclick: () => exportFile(d, 'frd')}, 'FRD'),
         el('button', {type: 'button', 'aria-label': 'save ' + d.name + '\'s impedance as ZMA', disabled: !d.result,
                       onclick: () => exportFile(d, 'zma')}, 'ZMA'),
         el('button', {type: 'button', 'aria-label': 'remove ' + d.name, onclick: () => remove(d)}, 'Remove')));
  }));
  const shown = state.designs.filter(d => d.visible);
  $('comparison-count').textContent = state.designs.length
      ? state.designs.length + (state.designs.length === 1 ? ' design, ' : ' designs, ') + shown.length +
        ' shown (eight at most)' : '';
  document.querySelector('#designs tbody').replaceChildren(...shown.filter(d => d.result).map(d => {
    const f = d.result.figures;
    const figure = (v, unit) => v === null || v === undefined ? 'none' : show(v) + ' ' + unit;
    return el('tr', {'data-id': d.id},
      el('td', {class: 'text'}, el('span', {class: 'swatch', style: 'background:' + d.colour}), ' ', d.name),
      el('td', {class: 'text'}, d.driverName), el('td', {class: 'text'}, designSummary(d)),
      el('td', {}, figure(f.minus_3db_hz, 'Hz')), el('td', {}, figure(f.minus_10db_hz, 'Hz')),
      el('td', {}, figure(f.f3_hz, 'Hz')), el('td', {}, figure(f.hump_db, 'dB')),
      el('td', {}, figure(f.pmin_w, 'W')), el('td', {}, figure(f.spl_max_db, 'dB')));
  }));
}

// A design's response (FRD) or impedance (ZMA) file, of the request its
// curves are drawn from.
async function exportFile(d, kind) {
  const request = requestsOf(d)[0].body;
  if (!(await designFile(d, request, kind))) say($('comparison-message'), 'No ' + kind.toUpperCase() + ' file for "' +
                                                 d.name + '": the server did not give one.', true);
}

function toggle(d, visible) {
  remember((visible ? 'showing' : 'hiding') + ' "' + d.name + '"');
  if (visible) showDesign(d); else d.visible = false;
  afterChange(d.result ? [] : [d]);
}

function verdictClass(v) {
  if (v === 'NO !' || v === 'does not fit') return 'verdict-no';
  if (v === 'Best') return 'verdict-best';
  return v ? 'verdict-warn' : '';
}

function renderVents() {
  const box = $('vents');
  box.replaceChildren();
  const len = x => show(toDisplay('length', x, state.units));
  const unit = unitName('length', state.units);
  for (const d of state.designs.filter(x => x.visible)) {
    if (d.ventsError) box.append(el('p', {class: 'message error'}, d.name + ': ' + d.ventsError));
    const t = d.vents;
    if (!t) continue;
    const fit = (fits, length) => fits === false ? 'does not fit' : '';
    const rows = t.rows.map(r => el('tr', {},
      el('td', {}, len(r.diameter_in)), el('td', {}, len(r.length_in)), el('td', {}, show(r.mach)),
      el('td', {class: 'text ' + verdictClass(r.verdict)}, r.verdict),
      el('td', {class: 'text verdict-no'}, fit(r.fits)),
      el('td', {}, len(r.dual_length_in)), el('td', {}, show(r.dual_mach)),
      el('td', {class: 'text ' + verdictClass(r.dual_verdict)}, r.dual_verdict),
      el('td', {class: 'text verdict-no'}, fit(r.dual_fits))));
    const chosen = t.chosen;
    box.append(el('div', {class: 'vent-table'},
      el('h3', {}, el('span', {class: 'swatch', style: 'background:' + d.colour}), ' ', d.name),
      el('p', {}, 'Box ' + len(t.height_in) + ' × ' + len(t.width_in) + ' × ' + len(t.depth_in) + ' ' + unit +
                  ' (height × width × depth, 1.62 : 1 : 0.62)'),
      chosen ? el('p', {class: chosen.fits ? '' : 'verdict-no'},
                  'Your vent, ' + len(chosen.diameter_in) + ' ' + unit + ' inside: ' + len(chosen.length_in) + ' ' + unit +
                  ' long' + (chosen.fits ? '' : ', which does not fit the box (longer than its height less 1.75 in)') +
                  (d.result && d.result.figures.pipe_resonance_hz
                       ? '; pipe resonance ' + show(d.result.figures.pipe_resonance_hz) + ' Hz.' : '.')) : null,
      el('div', {class: 'scroll'}, el('table', {},
         el('tr', {}, el('th', {}, 'Diameter (' + unit + ')'), el('th', {}, 'Length (' + unit + ')'), el('th', {}, 'Mach'),
            el('th', {}, ''), el('th', {}, 'Fits'), el('th', {}, 'Dual vents, each (' + unit + ')'), el('th', {}, 'Mach'),
            el('th', {}, ''), el('th', {}, 'Fits')), ...rows))));
  }
  if (!box.children.length) box.append(el('p', {class: 'note'}, 'Vented designs show their vent lengths here.'));
}

function renderAll() {
  renderDesigns();
  renderCharts(state);
  renderVents();
}

// ---- Units ------------------------------------------------------------------

function setUnits(units) {
  const from = state.units;
  if (from === units) return;
  for (const f of DRIVER_FIELDS) convertField('t-', f, from, units);
  for (const f of state.fields.design) convertField('d-', f, from, units);
  for (const f of state.fields.drive) convertField('r-', f, from, units);
  for (const f of state.fields.settings) convertField('s-', f, from, units);
  state.units = units;
  for (const block of document.querySelectorAll('.field')) block.refresh(units);
  for (const r of document.querySelectorAll('input[name=units]')) r.checked = r.value === units;
  refreshDesignFields();
  renderDriverSummary();
  renderDesigns();
  renderVents();
  refreshRankUnits(state, from);
  saveState();
}

// ---- The project ------------------------------------------------------------

// The project in the address and the browser, a moment after the last
// change (typing writes it once).
function saveState() {
  clearTimeout(state.saveTimer);
  state.savePending = true;
  state.saveTimer = setTimeout(saveNow, 150);
}

function saveNow() {
  clearTimeout(state.saveTimer);
  state.savePending = false;
  const project = projectOf(state);
  saveToAddress(project);
  saveToBrowser(project);
}

// A project's designs become the page's; they are computed in one request.
async function openProject(project, how) {
  const p = readProject(project);
  if (p.error) { say($('comparison-message'), 'Not opened: ' + p.error, true); return; }
  if (state.designs.length) remember('opening ' + how);
  setUnits(p.units);
  state.settings = p.settings;
  fillSettings();
  state.designs = p.designs.map(k => Object.assign({id: nextId++, result: null, vents: null, error: null}, k));
  let shown = 0;
  for (const d of state.designs) { if (d.visible && ++shown > MAX_SHOWN) d.visible = false; }
  const selected = state.designs[p.selected] || state.designs[0];
  state.selected = selected ? selected.id : null;
  fillForm();
  saveState();
  renderAll();
  await compute(state.designs.map(d => { d.version = (d.version || 0) + 1; return d; }));
}

function saveProjectFile() {
  download('sonoweb-project.json', 'application/json', JSON.stringify(projectOf(state), null, 1) + '\n');
}

async function openProjectFile(file) {
  let project;
  try { project = JSON.parse(await file.text()); } catch (e) {
    say($('comparison-message'), 'Not opened: ' + file.name + ' is not a project file (not JSON).', true);
    return;
  }
  await openProject(project, file.name);
  if (state.designs.length) say($('comparison-message'), 'Opened ' + file.name + '.');
}

// ---- Start ------------------------------------------------------------------

function onEnter(input, action) {
  input.addEventListener('keydown', e => { if (e.key === 'Enter') { e.preventDefault(); action(); } });
}

async function start() {
  const table = await api('GET', '/api/fields');
  state.fields = fieldsOf(table.ok ? table.json.fields : null);
  if (table.ok) Object.assign(apiLimits, table.json.limits);
  const typed = $('typed-fields');
  for (const f of DRIVER_FIELDS) typed.append(fieldBlock(f, 't-', state.units));
  const box = $('box-fields');
  for (const f of state.fields.design) box.append(fieldBlock(f, 'd-', state.units));
  for (const f of state.fields.drive) $('drive-fields').append(fieldBlock(f, 'r-', state.units));
  for (const box of state.fields.boxes) $('order').append(el('option', {value: 'box:' + box}, BOX_NAMES[box] || box));
  $('drive-section').hidden = !state.fields.drive.length;
  const settings = $('settings-fields');
  for (const f of state.fields.settings) settings.append(fieldBlock(f, 's-', state.units));
  for (const f of RANGE_FIELDS) $('range-fields').append(fieldBlock(f, 's-', state.units));
  fillSettings();

  for (const [prefix, f] of formFields()) {
    $(prefix + f.id).addEventListener(f.choices || f.flag ? 'change' : 'input', () => designEdited());
    onEnter($(prefix + f.id), () => designEdited(true));
  }
  $('order').addEventListener('change', () => designEdited(true));
  $('design-name').addEventListener('input', () => {
    const d = selectedDesign();
    const name = $('design-name').value.trim();
    if (!d || !name || name === d.name) return;
    remember('the name of "' + d.name + '"', d.id + ':name');
    d.name = name;
    $('editing').textContent = 'Editing "' + d.name + '"';
    saveState();
    renderDesigns();
    renderCharts(state);
  });
  for (const f of state.fields.settings.concat(RANGE_FIELDS)) {
    $('s-' + f.id).addEventListener(f.choices || f.flag ? 'change' : 'input', () => {
      state.settingsTypedAt = performance.now();
      clearTimeout(state.settingsTimer);
      state.settingsTimer = setTimeout(settingsEdited, DEBOUNCE_MS);
    });
    onEnter($('s-' + f.id), () => { clearTimeout(state.settingsTimer); state.settingsTypedAt = 0; settingsEdited(true); });
  }
  for (const f of DRIVER_FIELDS) {
    onEnter($('t-' + f.id), useDriver);
    $('t-' + f.id).addEventListener('change', () => { if (readTypedDriver(false)) useDriver(); });
  }
  for (const radio of document.querySelectorAll('input[name=units]')) {
    radio.addEventListener('change', e => setUnits(e.target.value));
  }
  for (const radio of document.querySelectorAll('input[name=driver-source]')) {
    radio.addEventListener('change', e => { setSource(e.target.value); refreshIdeal(); });
  }
  $('search').addEventListener('input', () => { clearTimeout(search.timer); search.timer = setTimeout(runSearch, 120); });
  $('search').addEventListener('keydown', e => {
    if (e.key === 'ArrowDown' && search.items.length) { e.preventDefault(); $('search-results').focus(); }
    if (e.key === 'Enter' && search.items.length) { e.preventDefault(); pick(search.items[search.active || 0]); }
  });
  $('search-results').addEventListener('keydown', listKeys);
  $('search-results').addEventListener('focus', () => { if (search.active < 0 && search.items.length) setActive(0); });
  $('search-more').addEventListener('click', () => runSearch(true));
  for (const id of ['drivers', 'mounting', 'wiring']) $(id).addEventListener('change', useDriver);
  $('use-typed').addEventListener('click', useDriver);
  $('fit-button').addEventListener('click', async () => {
    const fit = await fitDriver(state);
    if (!fit) return;
    useFittedCoil(fit.analysis);
    if (readTypedDriver(false)) useDriver();
  });
  $('store-driver').addEventListener('click', storeDriver);
  $('add-design').addEventListener('click', newDesign);
  $('undo').addEventListener('click', undo);
  $('save-alignment').addEventListener('click', saveAlignment);
  $('save-project').addEventListener('click', saveProjectFile);
  $('open-project').addEventListener('change', e => { if (e.target.files[0]) openProjectFile(e.target.files[0]);
                                                      e.target.value = ''; });
  const openRanked = (request, driverName, name) => {
    remember('opening "' + name + '"');
    addDesign(request.driver, request.design, driverName, name);
    fillForm();
    afterChange([selectedDesign()], true);
  };
  $('rank-find-button').addEventListener('click', () => findDrivers(state, openRanked));
  $('rank-more').addEventListener('click', () => findDrivers(state, openRanked, true));
  for (const input of document.querySelectorAll('#rank-fields input')) onEnter(input, () => findDrivers(state, openRanked));
  $('retry').addEventListener('click', () => { schedule(state.designs, true); runSearch(); });
  document.addEventListener('keydown', e => {
    const typing = e.target instanceof HTMLInputElement && e.target.type !== 'checkbox' && e.target.type !== 'radio';
    if ((e.ctrlKey || e.metaKey) && e.key === 'z' && !typing && state.undo.length) { e.preventDefault(); undo(); }
  });
  window.addEventListener('resize', () => { clearTimeout(state.resizeTimer);
                                            state.resizeTimer = setTimeout(() => renderCharts(state), 150); });
  window.addEventListener('pagehide', () => { if (state.savePending) saveNow(); });
  window.addEventListener('hashchange', () => {
    const project = loadFromAddress();
    if (project && JSON.stringify(project) !== JSON.stringify(projectOf(state))) openProject(project, 'the link');
  });

  runSearch();
  const project = loadFromAddress() || loadFromBrowser();
  if (project) await openProject(project, 'the saved project');
  document.body.dataset.ready = 'yes';
}

async function saveAlignment() {
  const message = $('design-message');
  const d = selectedDesign();
  if (!(state.source === 'database' && state.record && d)) return;
  const body = {design: d.design};
  const dual = dualFields();
  if (dual.drivers) body.driver = dual;
  const r = await api('PUT', '/api/drivers/' + state.record.record + '/alignment', body);
  if (!r.ok) { say(message, r.json.error, true); return; }
  const a = r.json.alignment;
  say(message, 'Saved into record ' + r.json.record + ': Vb ' + show(toDisplay('volume', a.vb_ft3, state.units)) + ' ' +
      unitName('volume', state.units) + ', Fb ' + show(a.fb_hz) + ' Hz, order ' + a.order + ', EQ ' +
      show(a.eq_frequency_hz) + ' Hz, D ' + show(a.eq_damping) + '.');
}

async function storeDriver() {
  const message = $('store-message');
  message.textContent = '';
  const typed = readTypedDriver();
  if (!typed) return;
  const r = await api('POST', '/api/drivers', {driver: typed});
  if (!r.ok) { say(message, r.json.error, true); return; }
  say(message, 'Stored as record ' + r.json.record + '.');
}

// For the browser test and the curious: the page's state and charts.
window.sonoweb = state;
start();
