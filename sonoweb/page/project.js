// The page's state as a project: the units, the curves' settings and every
// design with its driver and box as the API takes them. The same JSON is the
// project file, the browser's saved copy, and (base64url) the address's
// "#project=" part, so a link reopens what was on the page.
const STORAGE_KEY = 'sonoweb.project.v2';
const OLD_STORAGE_KEY = 'sonoweb.designs.v1';
const COLOUR = /^#[0-9a-fA-F]{6}$/;

export function projectOf(state) {
  const selected = state.designs.findIndex(d => d.id === state.selected);
  return {
    sonoweb_project: 1,
    units: state.units,
    analysis: state.settings,
    selected: selected < 0 ? 0 : selected,
    designs: state.designs.map(d => Object.assign(
        {name: d.name, colour: d.colour, visible: d.visible, driver_name: d.driverName, driver: d.driver,
         design: d.design}, d.drive && Object.keys(d.drive).length ? {drive: d.drive} : {})),
  };
}

const isObject = v => v !== null && typeof v === 'object' && !Array.isArray(v);

// A project as the page takes it, or {error}. Values the page does not know
// are refused rather than dropped; the API checks the driver and design.
export function readProject(p) {
  if (!isObject(p) || p.sonoweb_project !== 1) return {error: 'it is not a sonoweb project (no "sonoweb_project": 1)'};
  const units = p.units === undefined ? 'imperial' : p.units;
  if (units !== 'imperial' && units !== 'metric') return {error: '"units" must be "imperial" or "metric"'};
  const settings = p.analysis === undefined ? {input_power_w: 10} : p.analysis;
  if (!isObject(settings)) return {error: '"analysis" must be an object'};
  for (const [k, v] of Object.entries(settings)) {
    if (k === 'grid') {
      if (!isObject(v) || !Object.values(v).every(x => typeof x === 'number' && Number.isFinite(x))) {
        return {error: 'analysis.grid must be an object of numbers'};
      }
      continue;
    }
    if (!(typeof v === 'string' || typeof v === 'boolean' || (typeof v === 'number' && Number.isFinite(v)))) {
      return {error: 'analysis.' + k + ' must be a number, a text or true'};
    }
  }
  if (!Array.isArray(p.designs)) return {error: '"designs" must be a list'};
  const designs = [];
  for (const [i, d] of p.designs.entries()) {
    if (!isObject(d) || !isObject(d.driver) || !isObject(d.design)) {
      return {error: 'designs[' + i + '] needs a "driver" and a "design" object'};
    }
    if (d.drive !== undefined && !isObject(d.drive)) return {error: 'designs[' + i + '].drive must be an object'};
    designs.push({name: String(d.name || 'design ' + (i + 1)), colour: COLOUR.test(d.colour) ? d.colour : '#1f77b4',
                  visible: d.visible !== false, driverName: String(d.driver_name || ''),
                  driver: d.driver, design: d.design.box ? d.design : Object.assign({order: 4}, d.design),
                  drive: d.drive || {}});
  }
  return {units, settings: Object.assign({input_power_w: 10}, settings), designs,
          selected: Number.isInteger(p.selected) ? p.selected : 0};
}

function toBase64Url(text) {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return new TextDecoder().decode(Uint8Array.from(binary, c => c.charCodeAt(0)));
}

export function saveToAddress(project) {
  const hash = project.designs.length ? '#project=' + toBase64Url(JSON.stringify(project)) : '';
  if (location.hash !== hash) history.replaceState(null, '', location.pathname + location.search + hash);
}

export function loadFromAddress() {
  const m = location.hash.match(/^#project=([A-Za-z0-9_-]+)$/);
  if (!m) return null;
  try { return JSON.parse(fromBase64Url(m[1])); } catch (e) { return null; }
}

export function saveToBrowser(project) {
  try { localStorage.setItem(STORAGE_KEY, JSON.stringify(project)); } catch (e) { /* private mode: not kept */ }
}

// The browser's saved project; designs saved by the page before projects
// are taken over.
export function loadFromBrowser() {
  try {
    const saved = localStorage.getItem(STORAGE_KEY);
    if (saved) return JSON.parse(saved);
    const old = JSON.parse(localStorage.getItem(OLD_STORAGE_KEY) || 'null');
    if (!Array.isArray(old)) return null;
    return {sonoweb_project: 1, designs: old.filter(k => k && k.request && k.request.driver).map(k => ({
      name: k.name, colour: k.colour, visible: k.visible, driver_name: k.driverName,
      driver: k.request.driver, design: k.request.design || {}}))};
  } catch (e) {
    return null;
  }
}
