// Talking to sonoweb. A server that does not answer is said so in the
// banner at the top; nothing of the page's state is lost, and the next
// request tries again.
import {$} from './format.js';

let offline = false;

function setOffline(now) {
  if (offline === now) return;
  offline = now;
  $('server-status').hidden = !now;
}

export function isOffline() { return offline; }

// {ok, status, json}; status 0 when the server could not be reached.
export async function api(method, path, body) {
  const options = {method, headers: {}};
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (e) {
    setOffline(true);
    return {ok: false, status: 0, json: {error: 'sonoweb does not answer', field: null}};
  }
  setOffline(false);
  let json = null;
  try { json = await response.json(); } catch (e) { json = {error: 'the server sent no JSON', field: null}; }
  return {ok: response.ok, status: response.status, json};
}

// Several requests in one: [{route, body}] in, [{ok, status, json}] out, or
// null when the batch itself failed (the server is gone).
export async function batch(requests) {
  if (!requests.length) return [];
  const r = await api('POST', '/api/batch', {requests});
  if (!r.ok) return null;
  return r.json.answers.map(a => ({ok: a.status >= 200 && a.status < 300, status: a.status, json: a.body}));
}
