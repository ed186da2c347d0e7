// The page's fields. The server's table of fields (GET /api/fields) says
// which a request may hold: each one's JSON name, unit, range, what leaving
// it out means and the enclosures that use it. The page's own table adds
// their labels, units to convert and, for the equalizer, the orders that use
// them; a field of the server's table that the page does not know yet gets
// a plain block of its own. A field the design does not use is hidden and
// never sent, and a value left in it is named beside the order.
import {$, el, show, toDisplay, fromDisplay, UNITS} from './format.js';

// Typed driver fields: the request's name (in the record's units), the kind
// of unit, and what an empty field means.
export const DRIVER_FIELDS = [
  {id: 'fs_hz', label: 'Fs, free-air resonance', unit: 'Hz', range: 'above 0', empty: 'required'},
  {id: 'qts', label: 'Qts, total Q', range: 'above 0', empty: 'from Qes and Qms'},
  {id: 'vas', api: 'vas_ft3', metricApi: 'vas_l', kind: 'volume', label: 'Vas', range: 'above 0', empty: 'required'},
  {id: 'qes', label: 'Qes, electrical Q', range: '0 or above', empty: 'unknown: from Qts with Qms 4', zeroOk: true},
  {id: 'qms', label: 'Qms, mechanical Q', range: '0 or above', empty: 'unknown', zeroOk: true},
  {id: 'xmax', api: 'xmax_in', metricApi: 'xmax_mm', kind: 'xmax', label: 'Xmax, peak excursion', range: 'above 0',
   empty: 'required'},
  {id: 're_ohm', label: 'Re, DC resistance', unit: 'Ω', range: 'above 0', empty: '5.5 Ω'},
  {id: 'piston', api: 'piston_diameter_in', kind: 'diameter', label: 'Piston diameter', range: 'above 0',
   empty: '9.5 in (24.13 cm)'},
  {id: 'power_w', label: 'Power rating', unit: 'W', range: 'above 0', empty: '75 W'},
];

export const ORDERS = [2, 3, 3.5, 4, 5, 6];
const VENTED = [4, 5, 6];

// Design fields with sonomain's ranges (bounds included), in the record's units.
export const DESIGN_FIELDS = [
  {id: 'vb_ft3', metricApi: 'vb_l', kind: 'volume', label: 'Box volume Vb', min: 0, max: 20, minOpen: true,
   empty: 'the ideal vented volume', orders: ORDERS},
  {id: 'fb_hz', unit: 'Hz', label: 'Vent frequency Fb', min: 10, max: 150,
   empty: 'the ideal tuning (order 6: three quarters of it)', orders: VENTED},
  {id: 'eq_frequency_hz', unit: 'Hz', label: 'Equalizer frequency', min: 5, max: 200,
   empty: 'the ideal tuning', orders: [3, 3.5, 5, 6]},
  {id: 'eq_damping', label: 'Equalizer damping D', min: 0.1, max: 1.8,
   empty: '0.52 (a 6 dB boost)', orders: [3.5, 6]},
];

// The design and settings fields of the server's table, the page's own
// first, in the table's order; without a table (an older server), the page's.
export function fieldsOf(table) {
  if (!table) return {design: DESIGN_FIELDS, boxes: [], drive: [], settings: SETTING_FIELDS};
  const byName = new Map(table.map(f => [f.name, f]));
  const pick = (known, prefix) => {
    const names = new Set(known.flatMap(f => [prefix + (f.api || f.id), prefix + f.metricApi]));
    const out = known.filter(f => byName.has(prefix + (f.api || f.id)))
        .map(f => Object.assign({enclosures: byName.get(prefix + (f.api || f.id)).enclosures,
                                 json: prefix + (f.api || f.id)}, f));
    // A value in litres or cm beside one in ft^3 or inches is the same field
    // in the other units.
    const alternate = f => (/_l$/.test(f.name) && byName.has(f.name.replace(/_l$/, '_ft3'))) ||
                           (/_cm$/.test(f.name) && byName.has(f.name.replace(/_cm$/, '_in')));
    for (const f of table) {
      if (!f.name.startsWith(prefix) || names.has(f.name) || alternate(f)) continue;
      const name = f.name.slice(prefix.length);
      const litres = f.unit === 'ft^3' && byName.has(f.name.replace(/_ft3$/, '_l'));
      out.push({id: name, json: f.name, label: LABELS[name] || name.replace(/_/g, ' '),
                unit: UNIT_NAMES[f.unit] || f.unit, kind: litres ? 'volume' : undefined,
                metricApi: litres ? name.replace(/_ft3$/, '_l') : undefined,
                min: f.min === null ? undefined : f.min, max: f.max === null ? undefined : f.max,
                minOpen: f.min_excluded, empty: f.absent || 'none', enclosures: f.enclosures,
                choices: f.type === 'choice' && f.choices.length ? f.choices : null, flag: f.type === 'flag',
                whole: f.type === 'whole', range: 'any'});
    }
    return out;
  };
  return {design: pick(DESIGN_FIELDS, 'design.').filter(f => f.id !== 'order' && f.id !== 'box'),
          boxes: (byName.get('design.box') || {choices: []}).choices.filter(c => c !== 'closed' && c !== 'vented'),
          drive: pick([], 'drive.'),
          settings: pick(SETTING_FIELDS, 'analysis.')};
}

// Labels of fields the page builds from the server's table alone.
const LABELS = {
  le_l2_mh: 'Voice-coil losses: L2, shunted by R2', le_r2_ohm: 'Voice-coil losses: R2',
  le_k: 'Voice-coil semi-inductance K (j 2πf)ⁿ: K', le_n: 'Voice-coil semi-inductance: n',
  leakage_q: 'Box leakage Q (QL)', absorption_q: 'Absorption Q (QA)', vent_loss_q: 'Vent loss Q (QP)',
  vent_ends: 'Vent ends', xmax_peak: 'Xmax as the one-way peak (not rms) in the maximum SPL and power',
  rg_ohm: 'Source resistance Rg', highpass_hz: 'High-pass frequency', highpass_q: 'High-pass Q',
  linkwitz_f0_hz: 'Linkwitz transform: f0 of the box', linkwitz_q0: 'Linkwitz transform: Q0 of the box',
  linkwitz_fp_hz: 'Linkwitz transform: target fp', linkwitz_qp: 'Linkwitz transform: target Qp',
  linkwitz_c2_uf: 'Linkwitz transform: capacitor C2', sample_rate_hz: 'Sample rate of the digital filter',
  vr_ft3: 'Rear chamber Vr', vf_ft3: 'Front chamber Vf', fr_hz: 'Rear vent frequency Fr',
  ff_hz: 'Front vent frequency Ff', pr_fs_hz: 'Radiator Fs', pr_qms: 'Radiator Qms', pr_vas_l: 'Radiator Vas',
  pr_sd_cm2: 'Radiator area Sd', pr_xmax_mm: 'Radiator Xmax', pr_added_mass_g: 'Mass added to each radiator',
  pr_count: 'Radiators', pr_fb_hz: 'Tuning wanted (finds the added mass)', bp_ripple_db: 'Passband ripple',
  bp_lower_hz: 'Lower corner of the band',
};

// The boxes beside the order's, as the box list names them.
export const BOX_NAMES = {'passive-radiator': 'passive radiator', bandpass4: '4th-order bandpass',
                          bandpass6: '6th-order bandpass'};
const UNIT_NAMES = {'ohm': 'Ω', 'uF': 'µF', 'ft^3': 'ft³', 'cm^2': 'cm²', 'ohm s^n': 'Ω sⁿ'};

// Settings of every design's curves: the input power of the SPL, driver
// power, excursion and vent-speed curves, the vent's inside diameter and the
// voice coil's inductance.
export const SETTING_FIELDS = [
  {id: 'input_power_w', unit: 'W', label: 'Input power', min: 0, max: 100000, minOpen: true, empty: '10 W',
   fallback: 10},
  {id: 'vent_diameter', api: 'vent_diameter_in', kind: 'diameter', label: 'Vent inside diameter', min: 0, max: 100,
   minOpen: true, empty: 'no vent-speed chart'},
  {id: 'le_mh', unit: 'mH', label: 'Voice-coil inductance Le', min: 0, max: 1000, empty: '0 (none)'},
];

// The frequencies of every chart: a range at a number of points per octave.
// With all three empty, the design model's own rows, 10 to 200 Hz in steps
// of 1 Hz.
export const RANGE_FIELDS = [
  {id: 'from_hz', unit: 'Hz', label: 'Charts from', min: 1, max: 20000, empty: '10 Hz'},
  {id: 'to_hz', unit: 'Hz', label: 'Charts to', min: 1, max: 20000, empty: '200 Hz'},
  {id: 'points_per_octave', label: 'Points per octave', min: 1, max: 1000, whole: true,
   empty: '24; all three empty: 10 to 200 Hz in steps of 1 Hz'},
];

// A design's box: {order} for the design model's six systems, {box} for the
// others.
export function isVented(order) { return VENTED.includes(order); }
export function enclosureOf(kind) { return kind.box || (isVented(kind.order) ? 'vented' : 'closed'); }
export function applies(field, kind) {
  return (!field.enclosures || field.enclosures.includes(enclosureOf(kind))) &&
         (!field.orders || (kind.order !== undefined && field.orders.includes(kind.order)));
}

export function unitOf(field, units) { return field.kind ? UNITS[field.kind][units].name : (field.unit || ''); }

// "from 10 to 150 Hz", "above 0 and up to 20 ft³" in the units shown.
export function rangeText(field, units) {
  const unit = unitOf(field, units);
  const high = show(toDisplay(field.kind, field.max, units)) + (unit ? ' ' + unit : '');
  const low = show(toDisplay(field.kind, field.min, units));
  if (field.max === undefined) return (field.minOpen ? 'above ' : 'from ') + low + (unit ? ' ' + unit : '');
  return field.minOpen ? 'above ' + low + ' and up to ' + high : 'from ' + low + ' to ' + high;
}

export function fieldBlock(field, prefix, units) {
  const described = prefix + field.id + '-hint ' + prefix + field.id + '-error';
  const input = field.choices
      ? el('select', {id: prefix + field.id, 'aria-describedby': described}, el('option', {value: ''}, field.empty),
           ...field.choices.map(c => el('option', {value: c}, c)))
      : field.flag ? el('input', {id: prefix + field.id, type: 'checkbox', 'aria-describedby': described})
      : el('input', {id: prefix + field.id, inputmode: 'decimal', autocomplete: 'off', 'aria-describedby': described});
  const label = el('span', {class: 'label'});
  const hint = el('span', {class: 'hint', id: prefix + field.id + '-hint'});
  const error = el('span', {class: 'error', id: prefix + field.id + '-error', role: 'alert'});
  const block = el('div', {class: 'field', id: prefix + field.id + '-block', 'data-field': field.json},
                   el('label', {for: input.id}, label),
                   input, hint, error);
  block.refresh = u => {
    const unit = unitOf(field, u);
    label.textContent = field.label + (unit ? ' (' + unit + ')' : '');
    if (field.choices) { hint.textContent = 'empty: ' + field.empty; return; }
    if (field.flag) { hint.textContent = 'unticked: ' + field.empty; return; }
    const range = field.min !== undefined ? rangeText(field, u) : field.range;
    hint.textContent = range + '; empty: ' + field.empty;
  };
  block.refresh(units);
  return block;
}

export function setError(prefix, id, message) {
  const error = $(prefix + id + '-error');
  const input = $(prefix + id);
  if (!error) return false;
  error.textContent = message || '';
  input.classList.toggle('bad', !!message);
  input.setAttribute('aria-invalid', message ? 'true' : 'false');
  return true;
}

// A field's value for a request: null when empty; a choice as it is; a
// number in the record's units; or {error}.
export function readField(field, prefix, units) {
  if (field.choices) return $(prefix + field.id).value || null;
  if (field.flag) return $(prefix + field.id).checked ? true : null;
  const shown = readNumber(prefix, field.id);
  if (shown === null) return null;
  return checkRanged(field, shown, units);
}

// The number typed in a field: null when empty, NaN when not a number.
export function readNumber(prefix, id) {
  const text = $(prefix + id).value.trim();
  if (text === '') return null;
  const value = Number(text.replace(',', '.'));
  return Number.isFinite(value) ? value : NaN;
}

// A ranged field's value in the record's units, or an error text.
export function checkRanged(field, shown, units) {
  const range = rangeText(field, units);
  if (Number.isNaN(shown)) return {error: 'Not a number: give a value ' + range + '.'};
  const unit = unitOf(field, units);
  const value = fromDisplay(field.kind, shown, units);
  const tooLow = field.minOpen ? !(value > field.min) : value < field.min;
  // A bound typed in other units may land a hair beyond it.
  const tooHigh = field.max !== undefined && value > field.max * (1 + 1e-9);
  if (tooLow || tooHigh) {
    return {error: show(shown) + (unit ? ' ' + unit : '') + ' is out of range: the ' + field.label.toLowerCase() +
                   ' must be ' + range + '. Nothing was computed.'};
  }
  if (field.whole && !Number.isInteger(value)) return {error: show(shown) + ' is not a whole number.'};
  return {value: field.max === undefined ? value : Math.min(value, field.max)};
}

// Converts a field's text when the units change.
export function convertField(prefix, field, from, to) {
  if (!field.kind) return;
  const input = $(prefix + field.id);
  const value = Number(input.value.trim());
  if (input.value.trim() === '' || !Number.isFinite(value)) return;
  input.value = show(value / UNITS[field.kind][from].per * UNITS[field.kind][to].per);
}

// Puts a request's value into the field's block.
export function fillField(field, prefix, value, units) {
  const input = $(prefix + field.id);
  if (field.flag) input.checked = value === true;
  else if (field.choices) input.value = value === undefined ? '' : value;
  else input.value = value === undefined ? '' : show(toDisplay(field.kind, value, units));
}
