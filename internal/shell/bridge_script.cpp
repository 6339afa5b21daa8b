/*
 * Builds the JavaScript that gives the page a frozen window.tolvia with call, on and off, and
 * inserts such a script into HTML. Each variant joins one transport part with the shared events
 * part inside a single function, so the two parts see each other's names. A transport must define
 * call and onFirstListener, while the events part supplies deliver, argList, settle and
 * transportFault. Replies from both transports pass through settle, which returns the result or
 * throws a frozen refusal with a text and a code.
 */
#include "internal/shell/bridge_script.hpp"

#include <algorithm>
#include <cctype>

namespace tolvia::shell {

namespace {

// Shared by both variants: listeners by event name and the delivery function.
constexpr std::string_view kEventsPart = R"JS(
  var listeners = new Map();
  function deliver(name, payload) {
    var set = listeners.get(name);
    if (!set) return;
    Array.from(set).forEach(function (cb) {
      try { cb(payload); } catch (e) { console.error('tolvia: event listener failed', name, e); }
    });
  }
  function on(name, cb) {
    name = String(name);
    var set = listeners.get(name);
    if (!set) { set = new Set(); listeners.set(name, set); if (onFirstListener) onFirstListener(name); }
    set.add(cb);
    return function () { set.delete(cb); };
  }
  function off() {
    for (var i = 0; i < arguments.length; i++) listeners.delete(String(arguments[i]));
  }
  function argList(args) {
    if (args === undefined) return [];
    return Array.isArray(args) ? args : [args];
  }
  function refusal(text, code, field, reason) {
    var r = { text: String(text), code: typeof code === 'string' && code ? code : 'internal' };
    if (typeof field === 'string' && field) r.field = field;
    if (typeof reason === 'string' && reason) r.reason = reason;
    Object.defineProperty(r, 'toString', { value: function () { return r.text; }, enumerable: false });
    return Object.freeze(r);
  }
  function settle(text) {
    var reply;
    try { reply = typeof text === 'string' ? JSON.parse(text) : text; } catch (e) { throw refusal('bridge: malformed reply'); }
    if (reply && Object.prototype.hasOwnProperty.call(reply, 'error')) throw refusal(reply.error, reply.code, reply.field, reply.reason);
    return reply ? reply.result : undefined;
  }
  function asText(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }
  function transportFault(e) { return refusal(asText(e), 'unavailable'); }
)JS";

// Sends calls through the web view's message handler and receives events when the host runs
// __tolviaEmit. The failure handler is the second argument of the same then, so it sees transport
// faults only; a refusal thrown by settle passes through with its own code.
constexpr std::string_view kWindowPart = R"JS(
  var onFirstListener = null;
  function call(object, method, args) {
    var message = JSON.stringify({ object: String(object), method: String(method), args: argList(args) });
    return window.webkit.messageHandlers.tolvia.postMessage(message)
      .then(settle, function (e) { throw transportFault(e); });
  }
  Object.defineProperty(window, '__tolviaEmit', { value: deliver, writable: false, enumerable: false });
)JS";

// Sends calls by fetch and receives events from an EventSource opened with the first listener. The
// token is taken from the address once, kept in sessionStorage so that a reload still has it, and
// removed from the visible address while other parameters and the hash stay. EventSource cannot
// set headers, so there the token travels in the query. An HTTP error becomes a refusal before
// settle could read the body.
constexpr std::string_view kHttpPart = R"JS(
  var KEY = 'tolvia:bridge-token';
  var token = null;
  try {
    var params = new URLSearchParams(window.location.search);
    if (params.has('token')) {
      token = params.get('token');
      sessionStorage.setItem(KEY, token);
      params.delete('token');
      var rest = params.toString();
      history.replaceState(history.state, '',
        window.location.pathname + (rest ? '?' + rest : '') + window.location.hash);
    } else {
      token = sessionStorage.getItem(KEY);
    }
  } catch (e) { console.error('tolvia: bridge token unavailable', e); }
  var source = null;
  var onFirstListener = function (name) {
    if (!source) source = new EventSource('/bridge/events?token=' + encodeURIComponent(token || ''));
    source.addEventListener(name, function (ev) {
      var payload;
      try { payload = JSON.parse(ev.data); } catch (e) { payload = ev.data; }
      deliver(name, payload);
    });
  };
  function call(object, method, args) {
    var body = JSON.stringify({ object: String(object), method: String(method), args: argList(args) });
    return fetch('/bridge/call', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'Authorization': 'Bearer ' + (token || '') },
      body: body,
    }).then(function (res) {
      if (!res.ok) throw transportFault('bridge: HTTP ' + res.status);
      return res.text();
    }, function (e) { throw transportFault(e); }).then(settle);
  }
)JS";

// The transport may come first although it uses functions of the events part, because function
// declarations are hoisted within the shared function.
std::string Build(std::string_view transport_part) {
  std::string s;
  // A second run in the same page returns at once; defining the fixed property again would throw.
  s += "(function () {\n  'use strict';\n  if (window.tolvia) return;\n";
  s += transport_part;
  s += kEventsPart;
  s += "  Object.defineProperty(window, 'tolvia', {\n"
       "    value: Object.freeze({ call: call, on: on, off: off }), writable: false, enumerable: false });\n";
  s += "})();\n";
  return s;
}

}  // namespace

const std::string& WindowBridgeScript() {
  // Built on the first call and kept until the program ends, so the reference stays valid.
  static const std::string script = Build(kWindowPart);
  return script;
}

const std::string& HttpBridgeScript() {
  static const std::string script = Build(kHttpPart);
  return script;
}

// Places the script right after the opening head tag, ahead of the page's own scripts there. The
// script goes in unescaped, so it must not contain a closing script tag.
std::string InjectScript(std::string_view html, std::string_view script) {
  const std::string tag = "<script>" + std::string(script) + "</script>";
  std::string lower(html);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Stays 0 when there is no complete head tag, which puts the script at the very start.
  std::size_t at = 0;
  for (std::size_t pos = lower.find("<head"); pos != std::string::npos; pos = lower.find("<head", pos + 1)) {
    // The character after the name tells a head tag from a header tag, whose next letter is "e";
    // the search then goes on.
    const char next = pos + 5 < lower.size() ? lower[pos + 5] : '\0';
    if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
      const std::size_t close = lower.find('>', pos);
      if (close != std::string::npos) at = close + 1;
      break;
    }
  }
  // Lowering keeps the length, so a position found in the lowered copy fits the original text,
  // whose letter case is kept.
  std::string out(html);
  out.insert(at, tag);
  return out;
}

}  // namespace tolvia::shell
