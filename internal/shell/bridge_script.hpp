#pragma once
// The scripts that give the page `window.tolvia`:
//   call(object, method, args) -> Promise, rejecting with a refusal: a frozen
//                                 object {text, code, field?, reason?}: the bound
//                                 method's exact error text; its kind's name; for a
//                                 validation error or a conflict, the request field
//                                 it is about; and the kind's reason, the stable
//                                 name of why a session ended or a sign-in was
//                                 refused ("expired", "throttled"; see
//                                 application/ports session_store.hpp and
//                                 sign_in.hpp). field and reason are left out when
//                                 empty and never stand for each other. String()
//                                 of the refusal is the text. A transport fault is
//                                 "unavailable", a reply that is not JSON "internal";
//                                 the rejection is never an Error object;
//   on(name, callback)         -> listens until the page ends (answers an
//                                 unsubscribe function);
//   off(...names)              -> stops listening to those names.
// The window variant talks to the web view's script message handler "tolvia";
// the HTTP variant posts to /bridge/call and listens on /bridge/events.

#include <string>
#include <string_view>

namespace tolvia::shell {

// The name of the web view's script message handler.
inline constexpr std::string_view kMessageHandlerName = "tolvia";

// Window variant. Events arrive through window.__tolviaEmit(name, payload).
const std::string& WindowBridgeScript();

// HTTP variant: the page takes the token from its address (?token=...) once,
// keeps it in sessionStorage for the session and removes it from the address.
const std::string& HttpBridgeScript();

// `html` with <script>`script`</script> placed first in <head> (before the
// page's own scripts); at the start of the text when there is no <head>.
std::string InjectScript(std::string_view html, std::string_view script);

}  // namespace tolvia::shell
