// The charts: every shown design overlaid on a logarithmic frequency axis,
// drawn by uPlot, with the limits a builder designs against: the driver's
// Xmax, its power rating, 17 m/s in the vent and the vent pipe's own
// resonance. Each chart has a text summary of its key figures, and exports
// as a PNG (white, with its title, axes and legend) and as CSV.
import {$, el, show, download, csvCell, MM_PER_IN} from './format.js';

// The limits the API gives with its fields (GET /api/fields): air in a vent
// much faster than vent_speed_m_s is heard as chuffing. None until the page
// has them.
export const apiLimits = {vent_speed_m_s: null};
const ventSpeedLimit = () => apiLimits.vent_speed_m_s;

const rating = d => d.result.driver.power_w;

export const CHARTS = [
  {id: 'response', title: 'Response', unit: 'dB', column: 'response_db', pipe: true,
   summary: (d, s) => d.result.figures.f3_hz != null ? '-3 dB at ' + show(d.result.figures.f3_hz) + ' Hz'
                                                      : 'no -3 dB point in the range; ' + range(s, 'dB')},
  {id: 'max-spl', title: 'Maximum SPL', unit: 'dB', column: 'max_spl_db',
   summary: (d, s) => 'lowest ' + at(s, 'min', 'dB') + ', highest ' + at(s, 'max', 'dB')},
  {id: 'max-power', title: 'Maximum input power', unit: 'W', column: 'max_power_w', log: true,
   limits: d => [{label: 'power rating', value: rating(d), unit: 'W'}],
   summary: (d, s) => 'lowest ' + at(s, 'min', 'W') + ' (power rating ' + show(rating(d)) + ' W)'},
  {id: 'vent-flow', title: 'Vent air flow', unit: 'vent flow', column: 'vent_flow',
   summary: (d, s) => 'largest ' + at(s, 'max', '')},
  {id: 'impedance', title: 'Impedance', unit: 'Ω', column: 'impedance_ohm',
   summary: (d, s) => 'highest ' + at(s, 'max', 'Ω') + ', lowest ' + at(s, 'min', 'Ω')},
  {id: 'phase', title: 'Phase', unit: '°', column: 'phase_deg', summary: (d, s) => range(s, '°')},
  {id: 'group-delay', title: 'Group delay', unit: 'ms', column: 'group_delay_ms',
   summary: (d, s) => 'largest ' + at(s, 'max', 'ms')},
  {id: 'spl', title: 'SPL at the input power', unit: 'dB', column: 'spl_db',
   summary: (d, s) => 'highest ' + at(s, 'max', 'dB')},
  {id: 'driver-power', title: 'Driver power at the input power', unit: 'W', column: 'driver_power_w', log: true,
   limits: d => [{label: 'power rating (thermal limit)', value: rating(d), unit: 'W'}],
   summary: (d, s) => 'largest ' + at(s, 'max', 'W') + over(s.max, rating(d), 'the power rating', 'W')},
  {id: 'excursion', title: 'Cone excursion (peak) at the input power', unit: 'mm', column: 'excursion_mm',
   also: [{column: 'radiator_excursion_mm', suffix: ' (radiator)'}],
   limits: d => [{label: 'Xmax', value: d.result.driver.xmax_in * MM_PER_IN, unit: 'mm'}].concat(
       d.design.pr_xmax_mm ? [{label: 'radiator Xmax', value: d.design.pr_xmax_mm, unit: 'mm'}] : []),
   summary: (d, s) => 'largest ' + at(s, 'max', 'mm') +
                      over(s.max, d.result.driver.xmax_in * MM_PER_IN, 'Xmax', 'mm')},
  {id: 'vent-speed', title: 'Vent air speed (peak) at the input power', unit: 'm/s', column: 'vent_velocity_m_s',
   also: [{column: 'rear_vent_velocity_m_s', suffix: ' (rear vent)'}], pipe: true,
   limits: () => ventSpeedLimit() == null ? [] : [{label: 'vent speed limit', value: ventSpeedLimit(), unit: 'm/s'}],
   summary: (d, s) => 'largest ' + at(s, 'max', 'm/s') +
                      (ventSpeedLimit() == null ? '' : over(s.max, ventSpeedLimit(), 'the limit', 'm/s'))},
];

// The largest and smallest value of a curve and where they are.
function extremes(x, y) {
  const s = {min: Infinity, max: -Infinity, minAt: null, maxAt: null};
  y.forEach((v, i) => {
    if (v === null || v === undefined) return;
    if (v < s.min) { s.min = v; s.minAt = x[i]; }
    if (v > s.max) { s.max = v; s.maxAt = x[i]; }
  });
  return s;
}
const at = (s, which, unit) => show(s[which]) + (unit ? ' ' + unit : '') + ' at ' + show(s[which + 'At']) + ' Hz';
const range = (s, unit) => 'from ' + show(s.min) + ' to ' + show(s.max) + ' ' + unit;
const over = (value, limit, name, unit) =>
  value > limit ? ', above ' + name + ' of ' + show(limit) + ' ' + unit : ', within ' + name + ' of ' + show(limit) + ' ' + unit;

const rowsOf = d => d.result.results;
const hasColumn = (d, column) => rowsOf(d).length > 0 && rowsOf(d)[0][column] !== undefined;

// The pipe resonance of a design's vent at the chosen diameter, if any.
function pipeMarkers(designs) {
  const markers = [];
  for (const d of designs) {
    for (const [key, name] of [['pipe_resonance_hz', 'pipe resonance'], ['rear_pipe_resonance_hz', 'rear pipe resonance']]) {
      const hz = d.result.figures[key];
      if (hz && !markers.some(m => m.x === hz)) markers.push({x: hz, colour: d.colour, label: name + ' ' + show(hz) + ' Hz'});
    }
  }
  return markers;
}

// Horizontal limits: one line for each distinct value among the designs.
function limitLines(c, designs) {
  if (!c.limits) return [];
  const lines = [];
  for (const d of designs) {
    for (const l of c.limits(d)) {
      if (!Number.isFinite(l.value) || lines.some(x => x.label === l.label && x.value === l.value)) continue;
      lines.push(l);
    }
  }
  return lines;
}

function drawMarkers(u) {
  const ctx = u.ctx;
  for (const m of u.markers || []) {
    const x = u.valToPos(m.x, 'x', true);
    if (!(x >= u.bbox.left && x <= u.bbox.left + u.bbox.width)) continue;
    ctx.save();
    ctx.strokeStyle = m.colour;
    ctx.setLineDash([4, 4]);
    ctx.lineWidth = 1.5 * devicePixelRatio;
    ctx.beginPath();
    ctx.moveTo(x, u.bbox.top);
    ctx.lineTo(x, u.bbox.top + u.bbox.height);
    ctx.stroke();
    ctx.fillStyle = m.colour;
    ctx.font = (11 * devicePixelRatio) + 'px sans-serif';
    ctx.fillText(m.label, x + 3 * devicePixelRatio, u.bbox.top + 12 * devicePixelRatio);
    ctx.restore();
  }
}

function chartWidth(box) {
  const width = box.clientWidth || 600;
  const columns = width >= 1000 ? 2 : 1;
  return Math.max(260, Math.floor((width - (columns - 1) * 16) / columns) - 12);
}

// Draws or updates every chart for the shown designs; charts whose series are
// the same as before only take the new data.
export function renderCharts(state) {
  const box = $('charts');
  const shown = state.designs.filter(d => d.visible && d.result);
  if (!shown.length || typeof uPlot === 'undefined') {
    for (const u of Object.values(state.charts)) u.destroy();
    state.charts = {};
    box.replaceChildren(el('p', {class: 'note'}, 'Pick a driver to see its design\'s charts.'));
    return;
  }
  const width = chartWidth(box);
  const x = rowsOf(shown[0]).map(r => r.frequency_hz);
  const wanted = new Set();
  let previous = null;
  for (const c of CHARTS) {
    const designs = shown.filter(d => hasColumn(d, c.column));
    if (!designs.length) continue;
    wanted.add(c.id);
    const lines = limitLines(c, designs);
    const markers = c.pipe ? pipeMarkers(designs) : [];
    // A design's second curve of the chart (a radiator, a rear vent), dashed.
    const extra = (c.also || []).flatMap(a => shown.filter(d => hasColumn(d, a.column)).map(d => ({d, a})));
    const column = (d, name) => rowsOf(d).map(r => r[name] === undefined ? null : r[name]);
    const data = [x].concat(designs.map(d => column(d, c.column)), extra.map(e => column(e.d, e.a.column)),
                            lines.map(l => x.map(() => l.value)));
    const series = [{label: 'Hz', value: (u, v) => v === null ? '' : show(v) + ' Hz'}].concat(
        designs.map(d => ({label: d.name, stroke: d.colour, width: 2,
                           value: (u, v) => v === null ? '' : show(v) + ' ' + c.unit})),
        extra.map(e => ({label: e.d.name + e.a.suffix, stroke: e.d.colour, width: 2, dash: [2, 3],
                         value: (u, v) => v === null ? '' : show(v) + ' ' + c.unit})),
        lines.map(l => ({label: l.label + ' ' + show(l.value) + ' ' + l.unit, stroke: '#444', width: 1.5,
                         dash: [6, 4], points: {show: false}, value: () => show(l.value) + ' ' + l.unit})));
    const key = JSON.stringify([width, series.map(s => [s.label, s.stroke])]);
    let holder = $('chart-' + c.id);
    if (!holder) {
      holder = el('figure', {class: 'chart', id: 'chart-' + c.id, 'aria-labelledby': 'chart-' + c.id + '-title'});
      const title = el('figcaption', {id: 'chart-' + c.id + '-title'}, c.title + ' (' + c.unit + ')');
      const tools = el('span', {class: 'chart-tools'},
          el('button', {type: 'button', 'aria-label': 'Save the ' + c.title.toLowerCase() + ' chart as PNG',
                        onclick: () => exportPng(state, c)}, 'PNG'),
          el('button', {type: 'button', 'aria-label': 'Save the ' + c.title.toLowerCase() + ' chart as CSV',
                        onclick: () => exportCsv(state, c)}, 'CSV'));
      holder.append(el('div', {class: 'chart-head'}, title, tools), el('div', {class: 'plot'}),
                    el('p', {class: 'summary', id: 'summary-' + c.id}));
    }
    // Kept in the order of CHARTS.
    if (previous ? previous.nextSibling !== holder : box.firstChild !== holder) {
      if (previous) previous.after(holder); else box.prepend(holder);
    }
    previous = holder;
    for (const p of box.querySelectorAll(':scope > p.note')) p.remove();
    const u = state.charts[c.id];
    if (u && u.sonowebKey === key) {
      u.markers = markers;
      u.setData(data);
    } else {
      if (u) u.destroy();
      const opts = {
        width, height: 240,
        scales: {x: {time: false, distr: 3, log: 10, range: [x[0], x[x.length - 1]]},
                 y: c.log ? {distr: 3, log: 10} : {}},
        axes: [{label: 'frequency (Hz)', values: (u, ticks) => ticks.map(t => show(t))},
               {label: c.unit, size: 60, values: (u, ticks) => ticks.map(t => show(t))}],
        series,
        legend: {live: true},
        hooks: {draw: [drawMarkers]},
      };
      const chart = new uPlot(opts, data, holder.querySelector('.plot'));
      chart.sonowebKey = key;
      chart.sonowebLegend = series.slice(1).map(s => ({label: s.label, colour: s.stroke, dash: s.dash}));
      chart.markers = markers;
      chart.redraw();
      state.charts[c.id] = chart;
    }
    state.charts[c.id].sonowebDesigns = designs;
    $('summary-' + c.id).textContent = c.title + ': ' + designs.map(d => {
      const s = extremes(x, rowsOf(d).map(r => r[c.column]));
      return d.name + ', ' + c.summary(d, s);
    }).join('; ') + (markers.length ? '; ' + markers.map(m => m.label).join(', ') : '') + '.';
  }
  for (const [id, u] of Object.entries(state.charts)) {
    if (wanted.has(id)) continue;
    u.destroy();
    delete state.charts[id];
    $('chart-' + id).remove();
  }
}

// The chart as a picture: white, its title above, the plot with its axes,
// and the legend of every curve below.
function exportPng(state, c) {
  const u = state.charts[c.id];
  if (!u) return;
  const plot = u.ctx.canvas;
  const ratio = plot.width / u.width;
  const entries = u.sonowebLegend.map(e => Object.assign({}, e));
  const font = 13 * ratio, line = 20 * ratio, pad = 10 * ratio;
  const canvas = document.createElement('canvas');
  const ctx = canvas.getContext('2d');
  ctx.font = font + 'px sans-serif';
  // The legend flows in rows as wide as the plot.
  const rows = [[]];
  let used = 0;
  for (const e of entries) {
    const w = 30 * ratio + ctx.measureText(e.label).width + 16 * ratio;
    if (used + w > plot.width - 2 * pad && rows[rows.length - 1].length) { rows.push([]); used = 0; }
    rows[rows.length - 1].push(Object.assign(e, {x: pad + used}));
    used += w;
  }
  canvas.width = plot.width;
  canvas.height = line * 1.6 + plot.height + rows.length * line + pad;
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.fillStyle = '#222';
  ctx.font = 'bold ' + (15 * ratio) + 'px sans-serif';
  ctx.textBaseline = 'middle';
  ctx.fillText(c.title + ' (' + c.unit + ')', pad, line * 0.8);
  ctx.drawImage(plot, 0, line * 1.6);
  ctx.font = font + 'px sans-serif';
  rows.forEach((row, i) => {
    const y = line * 1.6 + plot.height + line * (i + 0.5);
    for (const e of row) {
      ctx.strokeStyle = e.colour || '#444';
      ctx.lineWidth = 3 * ratio;
      ctx.setLineDash(e.dash ? e.dash.map(v => v * ratio) : []);
      ctx.beginPath();
      ctx.moveTo(e.x, y);
      ctx.lineTo(e.x + 24 * ratio, y);
      ctx.stroke();
      ctx.fillStyle = '#222';
      ctx.fillText(e.label, e.x + 30 * ratio, y);
    }
  });
  canvas.toBlob(blob => download(c.id + '.png', 'image/png', blob), 'image/png');
}

// The chart's curves as CSV: the frequency, then one column for each design
// shown, in the shortest form of each number.
export function chartCsv(state, c) {
  const u = state.charts[c.id];
  if (!u) return '';
  const designs = u.sonowebDesigns;
  const lines = [['frequency_hz'].concat(designs.map(d => d.name + ' ' + c.column)).map(csvCell).join(',')];
  const rows = designs.map(rowsOf);
  rows[0].forEach((r, i) => {
    lines.push([r.frequency_hz].concat(rows.map(dr => dr[i] ? dr[i][c.column] : null)).map(csvCell).join(','));
  });
  return lines.join('\n') + '\n';
}

function exportCsv(state, c) { download(c.id + '.csv', 'text/csv', chartCsv(state, c)); }
