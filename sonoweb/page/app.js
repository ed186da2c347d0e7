// sonoweb's page: pick or type a driver, enter a design, keep up to eight
// designs and compare them on charts drawn by uPlot. Every number comes from
// the server's API; the page only converts units for display and entry.
'use strict';

// The model's own factors: a litre is 0.03533569 ft^3 (1/28.3), an inch 25.4 mm.
const LITRES_PER_FT3 = 1 / 0.03533569;
const MM_PER_IN = 25.4;
const MAX_DESIGNS = 8;
const STORAGE_KEY = 'sonoweb.designs.v1';
const COLOURS = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#17becf', '#8c564b', '#e377c2'];

const UNITS = {
  volume: {imperial: {name: 'ft³', per: 1}, metric: {name: 'litres', per: LITRES_PER_FT3}},
  xmax: {imperial: {name: 'in', per: 1}, metric: {name: 'mm', per: MM_PER_IN}},
  diameter: {imperial: {name: 'in', per: 1}, metric: {name: 'cm', per: MM_PER_IN / 10}},
  length: {imperial: {name: 'in', per: 1}, metric: {name: 'cm', per: MM_PER_IN / 10}},
};

// Typed driver fields: the API's name (in the record's units), the kind of
// unit, and what an empty field means.
const DRIVER_FIELDS = [
  {id: 'fs_hz', label: 'Fs, free-air resonance', unit: 'Hz', range: 'above 0', empty: 'required'},
  {id: 'qts', label: 'Qts, total Q', range: 'above 0', empty: 'from Qes and Qms'},
  {id: 'vas', api: 'vas_ft3', kind: 'volume', label: 'Vas', range: 'above 0', empty: 'required'},
  {id: 'qes', label: 'Qes, electrical Q', range: '0 or above', empty: 'unknown: from Qts with Qms 4'},
  {id: 'qms', label: 'Qms, mechanical Q', range: '0 or above', empty: 'unknown'},
  {id: 'xmax', api: 'xmax_in', kind: 'xmax', label: 'Xmax, peak excursion', range: 'above 0', empty: 'required'},
  {id: 're_ohm', label: 'Re, DC resistance', unit: 'Ω', range: 'above 0', empty: '5.5 Ω'},
  {id: 'piston', api: 'piston_diameter_in', kind: 'diameter', label: 'Piston diameter', range: 'above 0',
   empty: '9.5 in (24.13 cm)'},
  {id: 'power_w', label: 'Power rating', unit: 'W', range: 'above 0', empty: '75 W'},
];

// Design fields with sonomain's ranges (bounds included), in the record's units.
const DESIGN_FIELDS = [
  {id: 'vb_ft3', kind: 'volume', label: 'Box volume Vb', min: 0, max: 20, minOpen: true,
   empty: 'the ideal vented volume', when: () => true},
  {id: 'fb_hz', unit: 'Hz', label: 'Vent frequency Fb', min: 10, max: 150,
   empty: 'the ideal tuning (order 6: three quarters of it)', when: order => order >= 4},
  {id: 'eq_frequency_hz', unit: 'Hz', label: 'Equalizer frequency', min: 5, max: 200,
   empty: 'the ideal tuning', when: order => order !== 2 && order !== 4},
  {id: 'eq_damping', label: 'Equalizer damping D', min: 0.1, max: 1.8,
   empty: '0.52 (a 6 dB boost)', when: order => order === 3.5 || order === 6},
];

// Analysis settings of every design in the comparison: the input power of
// the SPL, excursion and vent-speed curves, and the vent's inside diameter.
const ANALYSIS_FIELDS = [
  {id: 'input_power_w', unit: 'W', label: 'Input power for SPL, excursion and vent speed', min: 0, max: 100000,
   minOpen: true, empty: '10 W', fallback: 10},
  {id: 'vent_diameter', kind: 'diameter', label: 'Vent inside diameter for its air speed', min: 0, max: 100,
   minOpen: true, empty: 'no vent-speed chart'},
];

const CHARTS = [
  {id: 'response', title: 'Response', unit: 'dB', column: 'response_db'},
  {id: 'max-spl', title: 'Maximum SPL', unit: 'dB', column: 'max_spl_db'},
  {id: 'max-power', title: 'Maximum input power', unit: 'W', column: 'max_power_w', log: true},
  {id: 'vent-flow', title: 'Vent air flow', unit: 'vent flow', column: 'vent_flow'},
  {id: 'impedance', title: 'Impedance', unit: 'Ω', column: 'impedance_ohm'},
  {id: 'phase', title: 'Phase', unit: '°', column: 'phase_deg'},
  {id: 'group-delay', title: 'Group delay', unit: 'ms', column: 'group_delay_ms'},
  {id: 'spl', title: 'SPL at the input power', unit: 'dB', column: 'spl_db'},
  {id: 'excursion', title: 'Cone excursion (peak) at the input power', unit: 'mm', column: 'excursion_mm'},
  {id: 'vent-speed', title: 'Vent air speed (peak) at the input power', unit: 'm/s', column: 'vent_velocity_m_s'},
];

const state = {
  units: 'imperial',
  source: 'database',
  record: null,        // the picked database record (the API's JSON)
  typed: null,         // the typed driver's request fields
  ideal: null,         // /api/ideal for the current driver
  designs: [],         // {name, colour, visible, request, result, vents}
  charts: {},          // uPlot instances by chart id
};

const $ = id => document.getElementById(id);

function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (v !== false && v !== null && v !== undefined) e.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  return e;
}

// Shown with at most four significant digits, no trailing zeros.
function show(value) {
  if (value === null || value === undefined) return '';
  if (!Number.isFinite(value)) return String(value);
  return String(+value.toPrecision(4));
}

function unitOf(field) {
  return field.kind ? UNITS[field.kind][state.units].name : (field.unit || '');
}
function toDisplay(kind, value) { return kind ? value * UNITS[kind][state.units].per : value; }
function fromDisplay(kind, value) { return kind ? value / UNITS[kind][state.units].per : value; }

async function api(method, path, body) {
  const options = {method, headers: {}};
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let json = null;
  try { json = await response.json(); } catch (e) { json = {error: 'the server sent no JSON', field: null}; }
  return {ok: response.ok, status: response.status, json};
}

// ---- Fields ---------------------------------------------------------------

// "from 10 to 150 Hz", "above 0 and up to 20 ft³" in the units shown.
function rangeText(field) {
  const unit = unitOf(field);
  const high = show(toDisplay(field.kind, field.max)) + (unit ? ' ' + unit : '');
  const low = show(toDisplay(field.kind, field.min));
  return field.minOpen ? 'above ' + low + ' and up to ' + high : 'from ' + low + ' to ' + high;
}

function fieldBlock(field, prefix) {
  const input = el('input', {id: prefix + field.id, inputmode: 'decimal', autocomplete: 'off'});
  const label = el('span', {class: 'label'});
  const hint = el('span', {class: 'hint'});
  const error = el('span', {class: 'error', id: prefix + field.id + '-error', role: 'alert'});
  const block = el('div', {class: 'field', id: prefix + field.id + '-block'}, el('label', {for: input.id}, label),
                   input, hint, error);
  block.refresh = () => {
    const unit = unitOf(field);
    label.textContent = field.label + (unit ? ' (' + unit + ')' : '');
    const range = field.min !== undefined ? rangeText(field) : field.range;
    hint.textContent = range + '; empty: ' + field.empty;
  };
  block.refresh();
  return block;
}

function setError(prefix, id, message) {
  const error = $(prefix + id + '-error');
  const input = $(prefix + id);
  if (!error) return false;
  error.textContent = message || '';
  input.classList.toggle('bad', !!message);
  return true;
}

// The number typed in a field: null when empty, NaN when not a number.
function readNumber(prefix, id) {
  const text = $(prefix + id).value.trim();
  if (text === '') return null;
  const value = Number(text.replace(',', '.'));
  return Number.isFinite(value) ? value : NaN;
}

// Converts every field's text when the units change.
function convertField(prefix, field, from, to) {
  if (!field.kind) return;
  const input = $(prefix + field.id);
  const value = Number(input.value.trim());
  if (input.value.trim() === '' || !Number.isFinite(value)) return;
  input.value = show(value / UNITS[field.kind][from].per * UNITS[field.kind][to].per);
}

// ---- Driver ---------------------------------------------------------------

function dualFields() {
  const drivers = Number($('drivers').value);
  $('mounting').disabled = $('wiring').disabled = drivers !== 2;
  if (drivers !== 2) return {};
  return {drivers: 2, mounting: $('mounting').value, wiring: $('wiring').value};
}

function driverRequest() {
  if (state.source === 'database') {
    if (!state.record) return null;
    return Object.assign({record: state.record.record}, dualFields());
  }
  if (!state.typed) return null;
  return Object.assign({}, state.typed, dualFields());
}

// The typed fields as the API's values, or null with the errors shown.
function readTypedDriver() {
  const out = {};
  let ok = true;
  for (const f of DRIVER_FIELDS) {
    setError('t-', f.id, '');
    const value = readNumber('t-', f.id);
    if (value === null) continue;
    const zeroOk = f.id === 'qes' || f.id === 'qms';
    if (Number.isNaN(value)) { setError('t-', f.id, 'not a number'); ok = false; continue; }
    if (zeroOk ? value < 0 : value <= 0) { setError('t-', f.id, 'must be ' + f.range); ok = false; continue; }
    if (f.id === 'vas') out[state.units === 'metric' ? 'vas_l' : 'vas_ft3'] = value;
    else if (f.id === 'xmax') out[state.units === 'metric' ? 'xmax_mm' : 'xmax_in'] = value;
    else if (f.kind) out[f.api] = fromDisplay(f.kind, value);
    else out[f.id] = value;
  }
  for (const [id, present] of [['fs_hz', out.fs_hz], ['vas', out.vas_ft3 || out.vas_l],
                               ['xmax', out.xmax_in || out.xmax_mm]]) {
    if (present === undefined) { setError('t-', id, 'required'); ok = false; }
  }
  if (out.qts === undefined && !(out.qes > 0 && out.qms > 0)) {
    setError('t-', 'qts', 'required, unless Qes and Qms are given'); ok = false;
  }
  for (const [id, key] of [['manufacturer', 'manufacturer'], ['model', 'model'], ['comment', 'comment']]) {
    const text = $('t-' + id).value.trim();
    if (text) out[key] = text;
  }
  return ok ? out : null;
}

// Where the API's field name belongs on the page.
function showApiError(json, fallback) {
  const field = json && json.field;
  const message = (json && json.error) || 'the request failed';
  const names = {
    'driver.vas_ft3': 'vas', 'driver.vas_l': 'vas', 'driver.xmax_in': 'xmax', 'driver.xmax_mm': 'xmax',
    'driver.piston_diameter_in': 'piston',
  };
  if (field && field.startsWith('design.') && setError('d-', field.slice(7), message)) return;
  if (field && field.startsWith('driver.') && state.source === 'typed' &&
      setError('t-', names[field] || field.slice(7), message)) return;
  fallback.textContent = message;
  fallback.className = 'message error';
}

function sayOk(target, message) {
  target.textContent = message;
  target.className = 'message';
}

async function refreshDriver() {
  const request = driverRequest();
  $('driver-message').textContent = '';
  state.ideal = null;
  renderDriverSummary();
  $('save-alignment').disabled = !(state.source === 'database' && state.record);
  if (!request) return;
  const r = await api('POST', '/api/ideal', {driver: request});
  if (!r.ok) { showApiError(r.json, $('driver-message')); return; }
  state.ideal = r.json;
  renderDriverSummary();
}

function renderDriverSummary() {
  const box = $('driver-summary');
  box.replaceChildren();
  const ideal = state.ideal;
  if (!ideal) return;
  const d = ideal.driver;
  const v = (kind, x) => show(toDisplay(kind, x)) + ' ' + UNITS[kind][state.units].name;
  const rows = [
    ['Fs', show(d.fs_hz) + ' Hz'], ['Qts', show(d.qts)], ['Qes', show(d.qes)], ['Qms', show(d.qms)],
    ['Vas', v('volume', d.vas_ft3)], ['Xmax', v('xmax', d.xmax_in)], ['Re', show(d.re_ohm) + ' Ω'],
    ['Piston diameter', v('diameter', d.piston_diameter_in)], ['Power rating', show(d.power_w) + ' W'],
  ];
  const table = el('table', {id: 'driver-values'},
                   el('tr', {}, ...rows.map(r => el('th', {}, r[0]))),
                   el('tr', {}, ...rows.map(r => el('td', {}, r[1]))));
  box.append(el('p', {class: 'note'}, 'The driver as designed with (Q values completed, two drivers combined):'), table);
  box.append(el('p', {id: 'ebp'}, 'Efficiency bandwidth product (Fs/Qes): ', el('b', {}, show(ideal.ebp)),
                ', which suggests a ' + ideal.suggested_order + ' order system.'));
  box.append(el('p', {id: 'ideal'}, 'Ideal vented (4th order) alignment: volume ',
                el('b', {}, v('volume', ideal.ideal.vb_ft3)), ', cut-off (-3 dB) ',
                el('b', {}, show(ideal.ideal.f3_hz) + ' Hz'), ', vent frequency ',
                el('b', {}, show(ideal.ideal.fb_hz) + ' Hz'), '.'));
}

let searchTimer = null;
let searchNumber = 0;
async function search() {
  const q = $('search').value;
  const number = ++searchNumber;
  const r = await api('GET', '/api/drivers?q=' + encodeURIComponent(q));
  // An earlier, slower answer must not replace a later one.
  if (number !== searchNumber) return;
  const list = $('search-results');
  list.replaceChildren();
  if (!r.ok) { showApiError(r.json, $('driver-message')); return; }
  for (const d of r.json.drivers) {
    list.append(el('li', {}, el('button', {type: 'button', 'data-record': d.record, onclick: () => pick(d)},
                                d.manufacturer + ' ' + d.model + ' (record ' + d.record + ')')));
  }
  if (r.json.drivers.length === 0) list.append(el('li', {class: 'note'}, 'No driver matches.'));
}

function pick(record) {
  state.record = record;
  $('picked').textContent = 'Picked: ' + record.manufacturer + ' ' + record.model + ' (record ' + record.record +
                            ')' + (record.comment ? ', ' + record.comment : '');
  refreshDriver();
}

// ---- Design ---------------------------------------------------------------

function currentOrder() { return Number($('order').value); }

function refreshDesignFields() {
  const order = currentOrder();
  for (const f of DESIGN_FIELDS) $('d-' + f.id + '-block').hidden = !f.when(order);
}

// The design fields as the API's values, or null with the errors shown
// beside the fields.
function readDesign() {
  const order = currentOrder();
  const design = {order};
  let ok = true;
  for (const f of DESIGN_FIELDS) {
    setError('d-', f.id, '');
    if (!f.when(order)) continue;
    const shown = readNumber('d-', f.id);
    if (shown === null) continue;
    const unit = unitOf(f);
    const range = rangeText(f);
    if (Number.isNaN(shown)) { setError('d-', f.id, 'Not a number: give a value ' + range + '.'); ok = false; continue; }
    const value = fromDisplay(f.kind, shown);
    const tooLow = f.minOpen ? !(value > f.min) : value < f.min;
    // A bound typed in other units may land a hair beyond it.
    const tooHigh = value > f.max * (1 + 1e-9);
    if (tooLow || tooHigh) {
      setError('d-', f.id, show(shown) + (unit ? ' ' + unit : '') + ' is out of range: the ' +
               f.label.toLowerCase() + ' must be ' + range + '. Nothing was computed.');
      ok = false;
      continue;
    }
    // A volume typed in litres goes as litres, converted by the model.
    if (f.id === 'vb_ft3' && state.units === 'metric') design.vb_l = shown;
    else design[f.id] = Math.min(value, f.max);
  }
  return ok ? design : null;
}

function designSummary(request) {
  const d = request.design;
  const parts = ['order ' + d.order];
  const r = request.result;
  if (r) {
    parts.push('Vb ' + show(toDisplay('volume', r.vb_ft3)) + ' ' + UNITS.volume[state.units].name);
    if (r.fb_hz !== null) parts.push('Fb ' + show(r.fb_hz) + ' Hz');
    if (r.eq_frequency_hz !== null) parts.push('EQ ' + show(r.eq_frequency_hz) + ' Hz');
    if (r.eq_damping !== null) parts.push('D ' + show(r.eq_damping));
  }
  return parts.join(', ');
}

// The analysis part of a request, from the settings' fields (the last good
// values when a field is wrong).
function analysisRequest() {
  const out = {input_power_w: 10};
  for (const f of ANALYSIS_FIELDS) {
    setError('a-', f.id, '');
    const shown = readNumber('a-', f.id);
    if (shown === null) continue;
    const value = fromDisplay(f.kind, shown);
    if (Number.isNaN(shown) || !(value > f.min) || value > f.max) {
      setError('a-', f.id, 'must be ' + rangeText(f) + '; the charts keep the last good value');
      return state.analysis || out;
    }
    if (f.id === 'vent_diameter') out.vent_diameter_in = value;
    else out[f.id] = value;
  }
  state.analysis = out;
  return out;
}

async function computeDesign(entry) {
  const vented = entry.request.design.order >= 4;
  const analysis = Object.assign({}, state.analysis || analysisRequest());
  if (!vented) delete analysis.vent_diameter_in;
  entry.request.analysis = analysis;
  const sim = await api('POST', '/api/simulate',
                        {driver: entry.request.driver, design: entry.request.design, analysis});
  if (!sim.ok) return sim;
  entry.result = sim.json;
  entry.request.result = sim.json;
  entry.vents = null;
  if (vented) {
    const v = await api('POST', '/api/vent-lengths', {driver: entry.request.driver, design: entry.request.design});
    if (v.ok) entry.vents = v.json;
  }
  return sim;
}

async function addDesign() {
  const message = $('design-message');
  message.textContent = '';
  const driver = driverRequest();
  if (!driver) { showApiError({error: 'Pick or type a driver first.'}, message); return; }
  const design = readDesign();
  if (!design) return;
  if (state.designs.length >= MAX_DESIGNS) {
    showApiError({error: 'The comparison holds eight designs: remove one first.'}, message);
    return;
  }
  const used = new Set(state.designs.map(d => d.colour));
  const colour = COLOURS.find(c => !used.has(c)) || COLOURS[0];
  const name = $('design-name').value.trim() || 'design ' + (state.designs.length + 1);
  const driverName = state.source === 'database'
      ? state.record.manufacturer + ' ' + state.record.model
      : (state.typed.manufacturer || 'typed') + ' ' + (state.typed.model || 'driver');
  const entry = {name, colour, visible: true, driverName, request: {driver, design}, result: null, vents: null};
  const r = await computeDesign(entry);
  if (!r.ok) { showApiError(r.json, message); return; }
  state.designs.push(entry);
  $('design-name').value = '';
  sayOk(message, 'Added "' + name + '".');
  saveDesigns();
  renderAll();
}

async function saveAlignment() {
  const message = $('design-message');
  if (!(state.source === 'database' && state.record)) return;
  const design = readDesign();
  if (!design) return;
  const body = {design};
  const dual = dualFields();
  if (dual.drivers) body.driver = dual;
  const r = await api('PUT', '/api/drivers/' + state.record.record + '/alignment', body);
  if (!r.ok) { showApiError(r.json, message); return; }
  state.record = r.json;
  const a = r.json.alignment;
  sayOk(message, 'Saved into record ' + r.json.record + ': Vb ' + show(toDisplay('volume', a.vb_ft3)) + ' ' +
        UNITS.volume[state.units].name + ', Fb ' + show(a.fb_hz) + ' Hz, order ' + a.order + ', EQ ' +
        show(a.eq_frequency_hz) + ' Hz, D ' + show(a.eq_damping) + '.');
}

async function storeDriver() {
  const message = $('store-message');
  message.textContent = '';
  const typed = readTypedDriver();
  if (!typed) return;
  const r = await api('POST', '/api/drivers', {driver: typed});
  if (!r.ok) { showApiError(r.json, message); return; }
  sayOk(message, 'Stored as record ' + r.json.record + '.');
}

// ---- Comparison -----------------------------------------------------------

function saveDesigns() {
  const kept = state.designs.map(d => ({name: d.name, colour: d.colour, visible: d.visible,
                                        driverName: d.driverName, request: {driver: d.request.driver,
                                                                            design: d.request.design}}));
  try { localStorage.setItem(STORAGE_KEY, JSON.stringify(kept)); } catch (e) { /* private mode: not kept */ }
}

async function loadDesigns() {
  let kept = [];
  try { kept = JSON.parse(localStorage.getItem(STORAGE_KEY) || '[]'); } catch (e) { kept = []; }
  if (!Array.isArray(kept)) kept = [];
  const failed = [];
  for (const k of kept.slice(0, MAX_DESIGNS)) {
    if (!k || !k.request || !k.request.driver) continue;
    const entry = {name: String(k.name || 'design'), colour: COLOURS.includes(k.colour) ? k.colour : COLOURS[0],
                   visible: k.visible !== false, driverName: String(k.driverName || ''),
                   request: {driver: k.request.driver, design: k.request.design || {}}, result: null, vents: null};
    const r = await computeDesign(entry);
    if (r.ok) state.designs.push(entry);
    else failed.push(entry.name + ': ' + ((r.json && r.json.error) || 'failed'));
  }
  if (failed.length) showApiError({error: 'Not restored: ' + failed.join('; ')}, $('comparison-message'));
  renderAll();
}

// Saves text or a Blob as a file of the user's downloads.
function download(name, type, content) {
  const blob = content instanceof Blob ? content : new Blob([content], {type});
  const url = URL.createObjectURL(blob);
  const a = el('a', {href: url, download: name});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

const CSV_COLUMNS = ['frequency_hz', 'response_db', 'max_spl_db', 'max_power_w', 'vent_flow'];

function designCsv(entry) {
  const columns = CSV_COLUMNS.concat(Object.keys(entry.result.results[0]).filter(c => !CSV_COLUMNS.includes(c)));
  const lines = [columns.join(',')];
  for (const row of entry.result.results) lines.push(columns.map(c => row[c]).join(','));
  return lines.join('\n') + '\n';
}

function fileName(name) { return name.replace(/[^A-Za-z0-9._-]+/g, '_') || 'design'; }

function renderDesigns() {
  const body = document.querySelector('#designs tbody');
  body.replaceChildren();
  state.designs.forEach((d, i) => {
    const f = d.result.figures;
    const show_ = el('input', {type: 'checkbox', checked: d.visible, 'aria-label': 'show ' + d.name,
                               onchange: e => { d.visible = e.target.checked; saveDesigns(); renderCharts(); }});
    const name = el('input', {value: d.name, size: 12, 'aria-label': 'name',
                              onchange: e => { d.name = e.target.value.trim() || d.name; saveDesigns(); renderAll(); }});
    const colour = el('input', {type: 'color', value: d.colour, 'aria-label': 'colour of ' + d.name,
                                onchange: e => { d.colour = e.target.value; saveDesigns(); renderAll(); }});
    body.append(el('tr', {'data-index': i},
      el('td', {}, show_), el('td', {}, colour), el('td', {class: 'text'}, name),
      el('td', {class: 'text'}, d.driverName), el('td', {class: 'text'}, designSummary(d.request)),
      el('td', {}, show(f.minus_3db_hz) + ' Hz'), el('td', {}, show(f.minus_10db_hz) + ' Hz'),
      el('td', {}, f.f3_hz === null || f.f3_hz === undefined ? 'none' : show(f.f3_hz) + ' Hz'),
      el('td', {}, show(f.hump_db) + ' dB'), el('td', {}, show(f.pmin_w) + ' W'),
      el('td', {}, show(f.spl_max_db) + ' dB'),
      el('td', {class: 'text'},
         el('button', {type: 'button', onclick: () => download(fileName(d.name) + '.csv', 'text/csv', designCsv(d))},
            'CSV'),
         ' ',
         el('button', {type: 'button', 'aria-label': 'remove ' + d.name, onclick: () => {
           state.designs.splice(i, 1); saveDesigns(); renderAll(); }}, 'Remove'))));
  });
  $('add-design').disabled = state.designs.length >= MAX_DESIGNS;
}

function renderCharts() {
  for (const chart of Object.values(state.charts)) chart.destroy();
  state.charts = {};
  const box = $('charts');
  box.replaceChildren();
  const visible = state.designs.filter(d => d.visible);
  if (!visible.length || typeof uPlot === 'undefined') {
    box.append(el('p', {class: 'note'}, 'Add a design to see its charts.'));
    return;
  }
  const freqs = visible[0].result.results.map(r => r.frequency_hz);
  for (const c of CHARTS) {
    if (!visible.some(d => d.result.results[0][c.column] !== undefined)) continue;
    const holder = el('div', {class: 'chart', id: 'chart-' + c.id});
    const title = el('h3', {}, c.title + ' (' + c.unit + ') ',
                     el('button', {type: 'button', onclick: () => {
                       const canvas = holder.querySelector('canvas');
                       canvas.toBlob(blob => download(c.id + '.png', 'image/png', blob), 'image/png');
                     }}, 'PNG'));
    holder.append(title);
    box.append(holder);
    const data = [freqs].concat(visible.map(d => d.result.results.map(r => r[c.column] === undefined ? null : r[c.column])));
    const series = [{label: 'Hz', value: (u, v) => v === null ? '' : show(v) + ' Hz'}].concat(
        visible.map(d => ({label: d.name, stroke: d.colour, width: 2,
                           value: (u, v) => v === null ? '' : show(v) + ' ' + c.unit})));
    const opts = {
      width: Math.min(620, Math.max(320, (window.innerWidth - 90) / 2)), height: 260,
      scales: {x: {time: false, distr: 3, log: 10, range: [10, 200]}, y: c.log ? {distr: 3, log: 10} : {}},
      axes: [{label: 'frequency (Hz)', values: (u, ticks) => ticks.map(t => show(t))},
             {label: c.unit, size: 60, values: (u, ticks) => ticks.map(t => show(t))}],
      series,
      legend: {live: true},
    };
    state.charts[c.id] = new uPlot(opts, data, holder);
  }
}

function verdictClass(v) {
  if (v === 'NO !') return 'verdict-no';
  if (v === 'Best') return 'verdict-best';
  return v ? 'verdict-warn' : '';
}

function renderVents() {
  const box = $('vents');
  box.replaceChildren();
  const len = x => show(toDisplay('length', x));
  const unit = UNITS.length[state.units].name;
  for (const d of state.designs) {
    const t = d.vents;
    if (!t) continue;
    const rows = t.rows.map(r => el('tr', {},
      el('td', {}, len(r.diameter_in)), el('td', {}, len(r.length_in)), el('td', {}, show(r.mach)),
      el('td', {class: 'text ' + verdictClass(r.verdict)}, r.verdict),
      el('td', {}, len(r.dual_length_in)), el('td', {}, show(r.dual_mach)),
      el('td', {class: 'text ' + verdictClass(r.dual_verdict)}, r.dual_verdict)));
    box.append(el('div', {class: 'vent-table'},
      el('h3', {}, el('span', {class: 'swatch', style: 'background:' + d.colour}), ' ', d.name),
      el('p', {}, 'Box ' + len(t.height_in) + ' × ' + len(t.width_in) + ' × ' + len(t.depth_in) + ' ' + unit +
                  ' (height × width × depth, 1.62 : 1 : 0.62)'),
      el('table', {}, el('tr', {}, el('th', {}, 'Diameter (' + unit + ')'), el('th', {}, 'Length (' + unit + ')'),
                         el('th', {}, 'Mach'), el('th', {}, ''), el('th', {}, 'Dual vents, each (' + unit + ')'),
                         el('th', {}, 'Mach'), el('th', {}, '')), ...rows)));
  }
  if (!box.children.length) box.append(el('p', {class: 'note'}, 'Vented designs show their vent lengths here.'));
}

function renderAll() {
  renderDesigns();
  renderCharts();
  renderVents();
}

function exportJson() {
  const out = {designs: state.designs.map(d => ({name: d.name, colour: d.colour, visible: d.visible,
                                                 driver_name: d.driverName, request: {driver: d.request.driver,
                                                 design: d.request.design}, result: d.result, vent_lengths: d.vents}))};
  download('comparison.json', 'application/json', JSON.stringify(out, null, 1));
}

// ---- Units ----------------------------------------------------------------

function setUnits(units) {
  const from = state.units;
  if (from === units) return;
  for (const f of DRIVER_FIELDS) convertField('t-', f, from, units);
  for (const f of DESIGN_FIELDS) convertField('d-', f, from, units);
  for (const f of ANALYSIS_FIELDS) convertField('a-', f, from, units);
  state.units = units;
  for (const block of document.querySelectorAll('.field')) block.refresh();
  renderDriverSummary();
  renderDesigns();
  renderVents();
}

// ---- Start ----------------------------------------------------------------

function start() {
  const typed = $('typed-fields');
  for (const f of DRIVER_FIELDS) typed.append(fieldBlock(f, 't-'));
  const box = $('box-fields');
  for (const f of DESIGN_FIELDS) box.append(fieldBlock(f, 'd-'));
  refreshDesignFields();
  const analysis = $('analysis-fields');
  for (const f of ANALYSIS_FIELDS) analysis.append(fieldBlock(f, 'a-'));
  $('a-input_power_w').value = '10';
  for (const f of ANALYSIS_FIELDS) {
    $('a-' + f.id).addEventListener('change', async () => {
      state.analysis = null;
      analysisRequest();
      for (const d of state.designs) await computeDesign(d);
      renderAll();
    });
  }

  for (const radio of document.querySelectorAll('input[name=units]')) {
    radio.addEventListener('change', e => setUnits(e.target.value));
  }
  for (const radio of document.querySelectorAll('input[name=driver-source]')) {
    radio.addEventListener('change', e => {
      state.source = e.target.value;
      $('database-driver').hidden = state.source !== 'database';
      $('typed-driver').hidden = state.source !== 'typed';
      refreshDriver();
    });
  }
  $('search').addEventListener('input', () => { clearTimeout(searchTimer); searchTimer = setTimeout(search, 150); });
  $('drivers').addEventListener('change', refreshDriver);
  $('mounting').addEventListener('change', refreshDriver);
  $('wiring').addEventListener('change', refreshDriver);
  $('use-typed').addEventListener('click', () => {
    const typed = readTypedDriver();
    if (!typed) return;
    state.typed = typed;
    refreshDriver();
  });
  $('store-driver').addEventListener('click', storeDriver);
  $('order').addEventListener('change', refreshDesignFields);
  $('add-design').addEventListener('click', addDesign);
  $('save-alignment').addEventListener('click', saveAlignment);
  $('export-json').addEventListener('click', exportJson);
  window.addEventListener('resize', () => { clearTimeout(state.resizeTimer); state.resizeTimer = setTimeout(renderCharts, 200); });
  search();
  loadDesigns().then(() => { document.body.dataset.ready = 'yes'; });
}

// For the browser test and the curious: the page's state and charts.
window.sonoweb = state;
document.addEventListener('DOMContentLoaded', start);
