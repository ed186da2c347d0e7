// "Find a driver": every driver of the database ranked for the box and the
// goal typed (POST /api/rank); a box of the list opens as a new design.
import {$, el, show, toDisplay, fromDisplay, unitName} from './format.js';
import {api} from './api.js';
import {readNumber} from './fields.js';

const LIMIT = 20;
let shown = [];
let last = null;
let openDesign = null;

// The goal as the route takes it, or {error} naming the field.
function goal(units) {
  const out = {};
  const number = id => {
    const v = readNumber('', id);
    return v === null || v > 0 ? v : NaN;
  };
  const fields = [['rank-vb', v => { if (units === 'metric') out.max_vb_l = v; else out.max_vb_ft3 = v; }],
                  ['rank-f3', v => { out.f3_max_hz = v; }], ['rank-spl', v => { out.spl_db = v; }],
                  ['rank-at', v => { out.at_hz = v; }], ['rank-power', v => { out.input_power_w = v; }]];
  for (const [id, set] of fields) {
    const v = number(id);
    if (v === null) continue;
    if (Number.isNaN(v)) return {error: $(id).labels[0].textContent.trim() + ': give a number above 0', id};
    set(v);
  }
  const boxes = ['closed', 'vented', 'bandpass4', 'bandpass6'].filter(b => $('rank-' + b).checked);
  if (!boxes.length) return {error: 'Allow at least one kind of box.', id: 'rank-closed'};
  out.boxes = boxes;
  out.by = $('rank-by').value;
  const words = $('rank-find').value.trim();
  if (words) out.find = words;
  return {body: out};
}

function boxText(b, units) {
  if (!b.request) return b.box + ': ' + (b.reason || 'cannot be designed');
  const parts = [b.box, show(toDisplay('volume', b.vb_ft3, units)) + ' ' + unitName('volume', units)];
  if (b.fb_hz !== null) parts.push('Fb ' + show(b.fb_hz) + ' Hz');
  if (b.f3_hz !== null) parts.push('f3 ' + show(b.f3_hz) + ' Hz');
  if (b.f3_upper_hz !== null) parts.push('upper f3 ' + show(b.f3_upper_hz) + ' Hz');
  if (b.spl_db !== null) parts.push(show(b.spl_db) + ' dB');
  if (b.limit) parts.push('limit: ' + b.limit);
  return parts.join(', ') + (b.reason ? ' (' + b.reason + ')' : '');
}

function render(state, open) {
  const list = $('rank-results');
  list.replaceChildren(...shown.map(d => el('li', {},
    el('span', {class: 'rank-driver'}, (d.rank ? d.rank + '. ' : '') + d.manufacturer + ' ' + d.model +
                                         ' (record ' + d.record + ')' + (d.reason ? ': ' + d.reason : '')),
    ...d.boxes.map(b => el('div', {class: 'rank-box' + (b.meets ? ' meets' : '')}, boxText(b, state.units), ' ',
      b.request ? el('button', {type: 'button', 'aria-label': 'open ' + d.model + ' in a ' + b.box + ' box as a design',
                                onclick: () => open(b.request, d.manufacturer + ' ' + d.model, d.model + ' ' + b.box)},
                     'Open as a design') : null)))));
  $('rank-more').hidden = !(last && last.more);
}

export async function findDrivers(state, open, more = false) {
  openDesign = open;
  const message = $('rank-message');
  message.textContent = '';
  const g = goal(state.units);
  if (g.error) { message.textContent = g.error; message.className = 'message error'; return; }
  const body = Object.assign({offset: more ? shown.length : 0, limit: LIMIT}, g.body);
  const r = await api('POST', '/api/rank', body);
  if (!r.ok) {
    if (r.status) { message.textContent = r.json.error; message.className = 'message error'; }
    return;
  }
  last = r.json;
  shown = more ? shown.concat(r.json.drivers) : r.json.drivers;
  message.className = 'message';
  message.textContent = r.json.ranked + ' of ' + r.json.total + ' drivers meet the goal; ' + shown.length + ' listed.';
  render(state, open);
}

// The volume field follows the units.
export function refreshRankUnits(state, from) {
  const text = $('rank-vb').value.trim();
  const v = Number(text);
  if (text && Number.isFinite(v) && from) $('rank-vb').value = show(toDisplay('volume', fromDisplay('volume', v, from),
                                                                             state.units));
  $('rank-vb-unit').textContent = unitName('volume', state.units);
  if (shown.length) render(state, openDesign);
}
