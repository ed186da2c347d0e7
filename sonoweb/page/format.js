// Building elements, showing numbers and converting units for display and
// entry. The page computes nothing else: every number comes from the API.

// The model's own factors: a litre is 0.03533569 ft^3 (1/28.3), an inch 25.4 mm.
export const FT3_PER_LITRE = 0.03533569;
export const LITRES_PER_FT3 = 1 / FT3_PER_LITRE;
export const MM_PER_IN = 25.4;

export const UNITS = {
  volume: {imperial: {name: 'ft³', per: 1}, metric: {name: 'litres', per: LITRES_PER_FT3}},
  xmax: {imperial: {name: 'in', per: 1}, metric: {name: 'mm', per: MM_PER_IN}},
  diameter: {imperial: {name: 'in', per: 1}, metric: {name: 'cm', per: MM_PER_IN / 10}},
  length: {imperial: {name: 'in', per: 1}, metric: {name: 'cm', per: MM_PER_IN / 10}},
};

export const $ = id => document.getElementById(id);

export function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') e.className = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (v !== false && v !== null && v !== undefined) e.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children) {
    if (c !== null && c !== undefined) e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return e;
}

// Shown with at most four significant digits, no trailing zeros.
export function show(value) {
  if (value === null || value === undefined) return '';
  if (!Number.isFinite(value)) return String(value);
  return String(+value.toPrecision(4));
}

export function unitName(kind, units) { return UNITS[kind][units].name; }
export function toDisplay(kind, value, units) { return kind ? value * UNITS[kind][units].per : value; }
export function fromDisplay(kind, value, units) { return kind ? value / UNITS[kind][units].per : value; }

// Saves text or a Blob as a file of the user's downloads.
export function download(name, type, content) {
  const blob = content instanceof Blob ? content : new Blob([content], {type});
  const url = URL.createObjectURL(blob);
  const a = el('a', {href: url, download: name});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

export function fileName(name) { return name.replace(/[^A-Za-z0-9._-]+/g, '_') || 'design'; }

// A CSV cell: numbers in the shortest form that reads back as the same
// number, texts quoted when they hold a comma, quote or line break.
export function csvCell(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : '';
  const text = String(value);
  return /[",\n\r]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
}
