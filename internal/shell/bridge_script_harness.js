// Runs one bridge script in a sandbox with stand-ins for the page's runtime and
// checks its behaviour: node bridge_script_harness.js <script.js> window|http
'use strict';
const vm = require('vm');
const fs = require('fs');

const source = fs.readFileSync(process.argv[2], 'utf8');
const mode = process.argv[3];
let failures = 0;
function check(cond, msg) {
  if (!cond) { console.error('FAIL: ' + msg); failures++; }
}
async function rejection(promise) {
  try { await promise; } catch (e) { return e; }
  return '(resolved)';
}

function isRefusal(r, text, code) {
  return !!r && typeof r === 'object' && r.text === text && r.code === code && Object.isFrozen(r);
}

function sandbox(extra) {
  const g = Object.assign({ console, URLSearchParams, setTimeout }, extra);
  g.window = g;
  vm.createContext(g);
  return g;
}

async function windowVariant() {
  const posted = [];
  let answer = null;
  const g = sandbox({
    webkit: { messageHandlers: { tolvia: { postMessage(message) {
      posted.push(message);
      return answer(message);
    } } } },
  });
  vm.runInContext(source, g);
  const bridge = g.tolvia;
  check(bridge && typeof bridge.call === 'function', 'window.tolvia.call exists');

  answer = () => Promise.resolve(JSON.stringify({ result: '1.2.3' }));
  check(await bridge.call('App', 'GetVersion', []) === '1.2.3', 'call resolves with the result');
  const sent = JSON.parse(posted[0]);
  check(sent.object === 'App' && sent.method === 'GetVersion' && Array.isArray(sent.args) && sent.args.length === 0,
        'the message carries object, method and args: ' + posted[0]);

  await bridge.call('PaymentController', 'RegisterPayment', [{ token: 't', amount: 100 }]);
  check(JSON.parse(posted[1]).args[0].amount === 100, 'arguments pass as a list');

  answer = () => Promise.resolve(JSON.stringify({ error: 'forbidden', code: 'forbidden' }));
  const refused = await rejection(bridge.call('X', 'Y', []));
  check(isRefusal(refused, 'forbidden', 'forbidden'), 'a failed call rejects with its text and code, got ' + JSON.stringify(refused));
  check(String(refused) === 'forbidden' && !(refused instanceof Error), 'a refusal reads as its text and is no Error');
  answer = () => Promise.resolve(JSON.stringify({ error: 'bad month', code: 'validation', field: 'monthPaid' }));
  const invalid = await rejection(bridge.call('X', 'Y', []));
  check(isRefusal(invalid, 'bad month', 'validation') && invalid.field === 'monthPaid' && !('reason' in invalid),
        'a validation refusal names its field');
  answer = () => Promise.resolve(JSON.stringify({ error: 'unauthenticated', code: 'unauthenticated', reason: 'expired' }));
  const ended = await rejection(bridge.call('X', 'Y', []));
  check(isRefusal(ended, 'unauthenticated', 'unauthenticated') && ended.reason === 'expired' && !('field' in ended),
        'a refusal gives its reason in a key of its own, got ' + JSON.stringify(ended));
  answer = () => Promise.resolve(JSON.stringify({ error: 'old peer' }));
  check(isRefusal(await rejection(bridge.call('X', 'Y', [])), 'old peer', 'internal'), 'a refusal without a code is internal');
  answer = () => Promise.resolve('not json');
  check(isRefusal(await rejection(bridge.call('X', 'Y', [])), 'bridge: malformed reply', 'internal'), 'a reply that is not JSON');

  answer = () => Promise.resolve(JSON.stringify({ result: null }));
  check(await bridge.call('App', 'OpenURL', ['https://x']) === null, 'a call without value resolves with null');

  answer = () => Promise.reject(new Error('handler gone'));
  const broken = await rejection(bridge.call('X', 'Y'));
  check(isRefusal(broken, 'handler gone', 'unavailable'), 'a transport failure rejects with its text, got ' + JSON.stringify(broken));

  // Events.
  const seen = [];
  bridge.on('report:progress', (p) => { throw new Error('listener fault'); });
  bridge.on('report:progress', (p) => seen.push(['a', p]));
  const unsubscribe = bridge.on('report:ready', (p) => seen.push(['b', p]));
  const origError = console.error; console.error = () => {};
  g.__tolviaEmit('report:progress', { pct: 5 });
  console.error = origError;
  g.__tolviaEmit('report:ready', 'ok');
  unsubscribe();
  g.__tolviaEmit('report:ready', 'again');
  g.__tolviaEmit('unheard', 1);
  bridge.off('report:progress');
  g.__tolviaEmit('report:progress', { pct: 9 });
  check(JSON.stringify(seen) === JSON.stringify([['a', { pct: 5 }], ['b', 'ok']]),
        'events reach their listeners until off/unsubscribe: ' + JSON.stringify(seen));
  let repeated = 0;
  bridge.on('update:status', () => repeated++);
  for (let i = 0; i < 3; i++) g.__tolviaEmit('update:status', 'downloading');
  check(repeated === 3, 'a listener hears every delivery');

  // A second injection keeps the first bridge.
  vm.runInContext(source, g);
  check(g.tolvia === bridge, 'the bridge is installed once');
  try { g.tolvia = null; } catch (e) { /* read-only: refused */ }
  check(g.tolvia === bridge, 'the bridge cannot be replaced');
}

async function httpVariant() {
  const store = new Map();
  const replaced = [];
  const fetched = [];
  let reply = null;
  const sources = [];
  class EventSource {
    constructor(url) { this.url = url; this.listeners = {}; sources.push(this); }
    addEventListener(name, fn) { (this.listeners[name] = this.listeners[name] || []).push(fn); }
    fire(name, data) { (this.listeners[name] || []).forEach((fn) => fn({ data })); }
  }
  const page = (search) => sandbox({
    location: { search, pathname: '/dashboard', hash: '#top' },
    history: { state: null, replaceState(state, title, url) { replaced.push(url); } },
    sessionStorage: { getItem: (k) => (store.has(k) ? store.get(k) : null), setItem: (k, v) => store.set(k, String(v)) },
    fetch: (url, options) => { fetched.push({ url, options }); return Promise.resolve(reply()); },
    EventSource,
  });
  const response = (status, body) => ({ ok: status >= 200 && status < 300, status, text: () => Promise.resolve(body) });

  const g = page('?token=abc123&x=1');
  vm.runInContext(source, g);
  const bridge = g.tolvia;
  check(store.get('tolvia:bridge-token') === 'abc123', 'the token is kept in sessionStorage');
  check(replaced[0] === '/dashboard?x=1#top', 'the token leaves the address: ' + replaced[0]);

  reply = () => response(200, JSON.stringify({ result: { success: true } }));
  const ok = await bridge.call('App', 'GetVersion', []);
  check(ok && ok.success === true, 'call resolves with the result');
  const req = fetched[0];
  check(req.url === '/bridge/call' && req.options.method === 'POST', 'posts to /bridge/call');
  check(req.options.headers.Authorization === 'Bearer abc123', 'sends the bearer token');
  const body = JSON.parse(req.options.body);
  check(body.object === 'App' && body.method === 'GetVersion' && body.args.length === 0, 'body is the call envelope');

  reply = () => response(200, JSON.stringify({ error: 'token expired', code: 'unauthenticated' }));
  check(isRefusal(await rejection(bridge.call('A', 'B', [])), 'token expired', 'unauthenticated'),
        'a failed call rejects with its text and code');
  reply = () => response(403, 'forbidden\n');
  check(isRefusal(await rejection(bridge.call('A', 'B', [])), 'bridge: HTTP 403', 'unavailable'),
        'a refused request rejects with its status');

  const seen = [];
  bridge.on('payment:completed', (p) => seen.push(p));
  bridge.on('payment:progress', (p) => seen.push(p));
  check(sources.length === 1 && sources[0].url === '/bridge/events?token=abc123', 'one event stream with the token');
  sources[0].fire('payment:completed', JSON.stringify({ id: 'PAY-1' }));
  bridge.off('payment:completed', 'payment:progress');
  sources[0].fire('payment:completed', JSON.stringify({ id: 'PAY-2' }));
  sources[0].fire('payment:progress', '3');
  check(JSON.stringify(seen) === JSON.stringify([{ id: 'PAY-1' }]), 'events are delivered until off: ' + JSON.stringify(seen));

  // A reload of the page without the token in its address keeps using it.
  const again = page('');
  vm.runInContext(source, again);
  reply = () => response(200, JSON.stringify({ result: 1 }));
  await again.tolvia.call('App', 'GetVersion', []);
  check(fetched[fetched.length - 1].options.headers.Authorization === 'Bearer abc123', 'the kept token is used after a reload');
  check(replaced.length === 1, 'an address without token is left alone');
}

(async () => {
  if (mode === 'window') await windowVariant();
  else if (mode === 'http') await httpVariant();
  else { console.error('unknown mode ' + mode); process.exit(2); }
  if (failures) process.exit(1);
  console.log(mode + ': ok');
})().catch((e) => { console.error(e); process.exit(1); });
