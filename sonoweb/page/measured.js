// Measured drivers: a driver fitted from its impedance files (POST /api/fit)
// fills the typed driver's fields and draws the fit over the measurement;
// a design's response and impedance files for a crossover tool
// (POST /api/frd, /api/zma).
import {$, el, show, download, fileName, LITRES_PER_FT3} from './format.js';
import {api} from './api.js';
import {readNumber} from './fields.js';

let fitChart = null;

// The fit's driver in the typed fields, in the units shown.
function fillTyped(driver, units) {
  const put = (id, v) => { if (v !== undefined && v !== null) $('t-' + id).value = show(v); };
  put('fs_hz', driver.fs_hz);
  put('qes', driver.qes);
  put('qms', driver.qms);
  put('re_ohm', driver.re_ohm);
  put('power_w', driver.power_w);
  if (driver.vas_l !== undefined) put('vas', units === 'metric' ? driver.vas_l : driver.vas_l / LITRES_PER_FT3);
  if (driver.xmax_mm !== undefined) put('xmax', units === 'metric' ? driver.xmax_mm : driver.xmax_mm / 25.4);
  if (driver.piston_diameter_in !== undefined) {
    put('piston', units === 'metric' ? driver.piston_diameter_in * 2.54 : driver.piston_diameter_in);
  }
  $('t-qts').value = '';
}

function drawFit(fits) {
  if (fitChart) fitChart.destroy();
  fitChart = null;
  const box = $('fit-chart');
  box.replaceChildren();
  if (typeof uPlot === 'undefined' || !fits.length) return;
  const f = fits[0];
  const series = [{label: 'Hz', value: (u, v) => v === null ? '' : show(v) + ' Hz'},
                  {label: 'measured', stroke: '#1f77b4', width: 2, value: (u, v) => show(v) + ' Ω'},
                  {label: 'fitted', stroke: '#d62728', width: 1.5, dash: [6, 4], value: (u, v) => show(v) + ' Ω'}];
  fitChart = new uPlot({width: Math.min(520, box.clientWidth || 360), height: 200,
                        scales: {x: {time: false, distr: 3, log: 10}},
                        axes: [{label: 'frequency (Hz)'}, {label: 'Ω', size: 50}], series},
                       [f.frequency_hz, f.measured_ohm, f.model_ohm], box);
}

export async function fitDriver(state) {
  const message = $('fit-message');
  message.textContent = '';
  const free = $('fit-free').files[0];
  if (!free) { message.textContent = 'Choose the free-air impedance file.'; message.className = 'message error'; return; }
  const body = {free_air: await free.text()};
  const second = $('fit-second').files[0];
  if (second) {
    body.second = await second.text();
    const mass = readNumber('', 'fit-mass'), box = readNumber('', 'fit-box');
    if (mass !== null) body.added_mass_g = mass;
    if (box !== null) body.box_l = box;
  }
  for (const [id, key] of [['fit-sd', 'sd_cm2'], ['fit-xmax', 'xmax_mm'], ['fit-power', 'power_w']]) {
    const v = readNumber('', id);
    if (v !== null) body[key] = v;
  }
  const r = await api('POST', '/api/fit', body);
  if (!r.ok) {
    if (r.status) { message.textContent = r.json.error; message.className = 'message error'; }
    return null;
  }
  const p = r.json.parameters;
  fillTyped(r.json.driver, state.units);
  message.className = 'message';
  message.textContent = 'Fitted: Fs ' + show(p.fs_hz) + ' Hz, Qts ' + show(p.qts) + ', Qes ' + show(p.qes) + ', Qms ' +
      show(p.qms) + ', Re ' + show(p.re_ohm) + ' Ω, Le ' + show(p.le_mh) + ' mH' +
      (p.l2_mh !== null ? ' with L2 ' + show(p.l2_mh) + ' mH, R2 ' + show(p.r2_ohm) + ' Ω'
                        : ' with K ' + show(p.k) + ' Ω sⁿ, n ' + show(p.n)) +
      (p.vas_l !== null ? ', Vas ' + show(p.vas_l) + ' litres' : '') + '; ' +
      r.json.fits.map(f => f.curve.replace('_', ' ') + ' within ' + show(f.rms_percent) + ' %').join(', ') +
      '. The typed fields hold the driver' + (r.json.driver.xmax_mm === undefined ? ': add its Xmax.' : '.') +
      ' The settings hold its voice coil.';
  drawFit(r.json.fits);
  return r.json;
}

// A design's file for a crossover tool, as the server names it.
export async function designFile(d, request, kind) {
  let response;
  try {
    response = await fetch('/api/' + kind, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                            body: JSON.stringify(request)});
  } catch (e) {
    return false;
  }
  if (!response.ok) return false;
  const named = /filename="([^"]+)"/.exec(response.headers.get('Content-Disposition') || '');
  download(named ? named[1] : fileName(d.name) + '.' + kind, 'text/plain', await response.blob());
  return true;
}
