#include "internal/shell/window.hpp"

#include <gtk/gtk.h>
#include <glib-unix.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/base/memory.hpp"
#include "internal/base/thread_group.hpp"
#include "internal/shell/bridge_script.hpp"
#include "internal/shell/downloads.hpp"

namespace tolvia::shell {

namespace {

// Runs `fn` once on the window's loop.
void OnMainLoop(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
        (*f)();
        return G_SOURCE_REMOVE;
      },
      boxed, nullptr);
}

// Everything the window's callbacks reach. Lives until RunWindow returns; the
// members marked "main loop" are touched only there.
struct WindowState {
  const Options* options = nullptr;
  GtkWidget* window = nullptr;       // main loop
  WebKitWebView* view = nullptr;     // main loop (holds a reference)
  bool closed = false;               // main loop: no more page work
  std::atomic<bool> closing{false};  // any thread: the window is going away
  base::ThreadGroup calls{"bound call worker failed"};
  std::unique_ptr<Lifecycle> lifecycle;
  std::string page_prefix;           // "tolvia://app/"
  gint64 last_call_us = 0;           // main loop: when the last bound call came in (monotonic)
};

class WindowRuntime : public Runtime {
 public:
  explicit WindowRuntime(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

  void Emit(const std::string& name, const nlohmann::json& payload) override {
    if (!state_->lifecycle->Started() || state_->closing.load()) return;
    std::string script = fmt::format("window.__tolviaEmit && window.__tolviaEmit({}, {});",
                                     base::EncodeCompact(nlohmann::json(name)), base::EncodeCompact(payload));
    OnMainLoop([st = state_, script = std::move(script)] {
      if (st->closed || !st->view) return;
      webkit_web_view_evaluate_javascript(st->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  }

  void OpenURL(const std::string& url) override {
    if (!IsBrowsableURL(url) || state_->closing.load()) return;
    OnMainLoop([st = state_, url] {
      if (st->closed) return;
      GError* err = nullptr;
      if (!gtk_show_uri_on_window(GTK_WINDOW(st->window), url.c_str(), GDK_CURRENT_TIME, &err)) {
        base::log::Default()->Error("open url failed", {{"error", err ? err->message : "unknown"}});
        if (err) g_error_free(err);
      }
    });
  }

  base::Result<std::string> OpenFileDialog(const OpenFileDialogOptions& options) override {
    if (state_->closing.load()) return base::Fail("shell: the window is closing");
    auto promise = std::make_shared<std::promise<base::Result<std::string>>>();
    auto future = promise->get_future();
    OnMainLoop([st = state_, promise, options] {
      if (st->closed) {
        promise->set_value(base::Fail("shell: the window is closing"));
        return;
      }
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
          options.title.c_str(), GTK_WINDOW(st->window), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      for (const auto& f : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.display_name.c_str());
        gtk_file_filter_add_pattern(filter, f.pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
      }
      if (!options.default_directory.empty()) {
        gtk_file_chooser_set_current_folder(chooser, options.default_directory.c_str());
      }
      if (!options.default_filename.empty()) {
        gtk_file_chooser_set_current_name(chooser, options.default_filename.c_str());
      }
      const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
      std::string path;
      if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
          path = name;
          g_free(name);
        }
      }
      g_object_unref(dialog);
      promise->set_value(std::move(path));
    });
    // The dialog can be shown only while the loop runs: give up once the
    // window is going away and the dialog has not been answered.
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      if (state_->closing.load()) return base::Fail("shell: the window is closing");
    }
    return future.get();
  }

 private:
  std::shared_ptr<WindowState> state_;
};

// Pending reply of one bound call: the reply handle and the script context in
// which its value is made.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

gboolean OnScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer user_data) {
  auto* st = static_cast<WindowState*>(user_data);
  // Only our own page may call: a page of any other address is refused.
  const gchar* uri = st->view ? webkit_web_view_get_uri(st->view) : nullptr;
  if (!uri || std::string(uri).rfind(st->page_prefix, 0) != 0) {
    webkit_script_message_reply_return_error_message(reply, "bridge: calls are accepted from the application page only");
    return TRUE;
  }
  std::string envelope;
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    envelope = text ? text : "";
    g_free(text);
  } else {
    gchar* text = jsc_value_to_json(value, 0);
    envelope = text ? text : "";
    g_free(text);
  }
  st->last_call_us = g_get_monotonic_time();
  auto* pending = new PendingReply{webkit_script_message_reply_ref(reply),
                                   static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value)))};
  std::shared_ptr<const Bindings> bindings = st->options->bindings;
  st->calls.Go([st, pending, bindings, envelope = std::move(envelope)] {
    std::string answer = base::EncodeCompact(HandleCallEnvelope(*bindings, envelope));
    OnMainLoop([st, pending, answer = std::move(answer)] {
      if (!st->closed) {
        JSCValue* v = jsc_value_new_string(pending->context, answer.c_str());
        webkit_script_message_reply_return_value(pending->reply, v);
        g_object_unref(v);
      }
      webkit_script_message_reply_unref(pending->reply);
      g_object_unref(pending->context);
      delete pending;
      // Each call runs on a thread that then ends: what such threads left is
      // taken over and given back here, on the main thread.
      base::ReturnEndedThreadsMemory();
    });
  });
  return TRUE;
}

void ServeAsset(WebKitURISchemeRequest* request, gpointer user_data) {
  auto* st = static_cast<WindowState*>(user_data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string host_prefix = fmt::format("{}://{}/", kWindowScheme, kWindowHost);
  const Asset* asset = nullptr;
  if (uri.rfind(host_prefix, 0) == 0 || uri == host_prefix.substr(0, host_prefix.size() - 1)) {
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    asset = st->options->assets.Resolve(path ? path : "/");
  }
  if (!asset) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(),
                                                             static_cast<gssize>(asset->bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string mime(asset->mime);
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Navigation stays on the application page; anything else is refused.
gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer user_data) {
  auto* st = static_cast<WindowState*>(user_data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(req);
    const std::string target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && target.rfind(st->page_prefix, 0) == 0) {
      return FALSE;  // default handling: allowed
    }
    // A file the page made (a blob of its own origin) is downloaded, not opened.
    if (target.rfind("blob:" + st->page_prefix, 0) == 0) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// ---- Downloads ----------------------------------------------------------------
// What the page downloads (a template, a report) is saved in the user's download
// folder under the page's name, never over an existing file; the page hears
// where it went (or that it failed) through an event and shows the notice.

std::string DownloadFolder() {
  if (const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir) return dir;
  return std::string(g_get_home_dir()) + "/Downloads";
}

void EmitToPage(WindowState* st, std::string_view name, const nlohmann::json& payload) {
  if (st->closed || !st->view || st->closing.load()) return;
  std::string script = fmt::format("window.__tolviaEmit && window.__tolviaEmit({}, {});",
                                   base::EncodeCompact(nlohmann::json(std::string(name))), base::EncodeCompact(payload));
  webkit_web_view_evaluate_javascript(st->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean OnDownloadDestination(WebKitDownload* download, gchar* suggested, gpointer user_data) {
  auto* st = static_cast<WindowState*>(user_data);
  const std::string name = SafeDownloadName(suggested ? suggested : "");
  auto path = UniqueDownloadPath(DownloadFolder(), name);
  if (!path) {
    EmitToPage(st, kDownloadFailedEvent, {{"fileName", name}, {"error", path.error().Text()}});
    webkit_download_cancel(download);
    return TRUE;
  }
  gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void OnDownloadFailed(WebKitDownload* download, GError* error, gpointer user_data) {
  auto* st = static_cast<WindowState*>(user_data);
  g_object_set_data(G_OBJECT(download), "tolvia-failed", GINT_TO_POINTER(1));
  if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  base::log::Default()->Error("download failed", {{"error", error ? error->message : "unknown"}});
  const gchar* dest = webkit_download_get_destination(download);
  gchar* file = dest ? g_filename_from_uri(dest, nullptr, nullptr) : nullptr;
  std::string name;
  if (file) {
    gchar* base = g_path_get_basename(file);
    name = base;
    g_free(base);
  }
  g_free(file);
  EmitToPage(st, kDownloadFailedEvent, {{"fileName", name}, {"error", error ? error->message : "unknown"}});
}

void OnDownloadFinished(WebKitDownload* download, gpointer user_data) {
  auto* st = static_cast<WindowState*>(user_data);
  if (g_object_get_data(G_OBJECT(download), "tolvia-failed")) return;
  const gchar* dest = webkit_download_get_destination(download);
  gchar* path = dest ? g_filename_from_uri(dest, nullptr, nullptr) : nullptr;
  if (path) {
    gchar* base = g_path_get_basename(path);
    EmitToPage(st, kDownloadSavedEvent, {{"fileName", base}, {"path", path}});
    g_free(base);
    g_free(path);
  }
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer user_data) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDownloadDestination), user_data);
  g_signal_connect(download, "failed", G_CALLBACK(OnDownloadFailed), user_data);
  g_signal_connect(download, "finished", G_CALLBACK(OnDownloadFinished), user_data);
}

gboolean OnTerminationSignal(gpointer user_data) {
  auto* st = static_cast<WindowState*>(user_data);
  if (!st->closed && st->window) gtk_window_close(GTK_WINDOW(st->window));
  return G_SOURCE_CONTINUE;
}

// The window's own process, checked as often as the web engine checks its
// processes: once no bound call has come in for a few seconds, the program's
// code pages it read (starting, the calls it answered) and the allocator's
// free pages are given back. They are read back when next used.
constexpr guint kIdleCheckSeconds = 10;
constexpr gint64 kIdleAfterUs = 5 * G_USEC_PER_SEC;

gboolean OnIdleCheck(gpointer user_data) {
  auto* st = static_cast<WindowState*>(user_data);
  if (g_get_monotonic_time() - st->last_call_us >= kIdleAfterUs) {
    base::ReturnEndedThreadsMemory();
    base::ReleaseProgramFilePages();
  }
  return G_SOURCE_CONTINUE;
}

void OnDestroy(GtkWidget*, gpointer user_data) {
  auto* st = static_cast<WindowState*>(user_data);
  st->closing.store(true);
  st->closed = true;
  gtk_main_quit();
}

// The page's memory is handed back while the window stays open: the engine's
// memory pressure handler frees its caches past the conservative threshold and,
// past the strict one, also collects the script heap and drops compiled code
// (compiled again when it next runs), whenever a process's own memory (not the
// shared libraries) passes that share of the limit. An empty page holds about
// 6 MiB; the interface's scripts alone take it past the strict threshold
// (12.8 MiB), so every page of the program, the sign-in form included, is trimmed
// once it has been on screen for a check. The check runs every 10 s (the
// engine's default is 30 s), so a page left on screen is trimmed soon.
constexpr unsigned kWebMemoryLimitMiB = 128;
constexpr double kConservativeShare = 0.08;
constexpr double kStrictShare = 0.1;
constexpr double kMemoryPollSeconds = 10;

// The web engine's context, with the memory pressure settings for its web process
// and its network process (which must be given before either process starts).
WebKitWebContext* NewWebContext() {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMiB);
  // The conservative share first: each must stay below the strict one.
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, kConservativeShare);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, kStrictShare);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
  webkit_website_data_manager_set_memory_pressure_settings(pressure);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  return context;
}

// The window shows one single-page application from memory and never browses:
// nothing is kept for going back, no second page or site is ever loaded, and
// the page draws forms and tables. The settings trim the web engine to that.
WebKitSettings* NewWebViewSettings(WebKitWebContext* web_context) {
  // The smallest caches: the page's resources come from memory anyway.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_spell_checking_enabled(web_context, FALSE);
  WebKitSettings* settings = webkit_settings_new();
  // No back/forward cache of pages left: there is only the one.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Drawn by the CPU: no compositing layers and GL buffers in the web process
  // (about 100 MiB of the window's memory); forms and tables need none.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Our own page needs none of the fixes the engine keeps for other sites.
  webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
  return settings;
}

}  // namespace

base::Status OpenDisplay() {
  if (!gtk_init_check(nullptr, nullptr)) return base::Fail("shell: cannot open the display");
  return {};
}

std::string NoDisplayAdvice() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string cause;
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
    cause = "neither DISPLAY nor WAYLAND_DISPLAY is set (no graphical session, e.g. a server or an SSH session)";
  } else if (x11 != nullptr && *x11 != '\0') {
    cause = fmt::format("the display DISPLAY={} refused the connection or does not exist", x11);
  } else {
    cause = fmt::format("the display WAYLAND_DISPLAY={} refused the connection or does not exist", wayland);
  }
  return fmt::format(
      "tolvia: cannot open the display: {}.\n"
      "The window needs a graphical desktop. Without one:\n"
      "  - run it on a virtual X server of its own: scripts/with-xvfb -- scripts/run\n"
      "  - or serve the same interface to a browser: tolvia-serve (built beside tolvia) prints\n"
      "    its loopback address with its token; open it in a browser on this machine\n"
      "    (or through an SSH tunnel, ssh -L).\n",
      cause);
}

base::Status RunWindow(const Options& options) {
  if (!options.bindings) return base::Fail("shell: no bound objects");
  if (auto display = OpenDisplay(); !display) return display;

  auto state = std::make_shared<WindowState>();
  WindowState& st = *state;
  st.options = &options;
  st.page_prefix = fmt::format("{}://{}/", kWindowScheme, kWindowHost);
  st.lifecycle = std::make_unique<Lifecycle>(options.on_startup, options.on_shutdown);

  // With nothing composited on the GPU the buffer-sharing renderer only adds
  // its own buffers in both processes; frames go through shared memory instead.
  // Set before the web engine starts, so its processes inherit it; a value the
  // user gave is kept.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  WebKitWebContext* web_context = NewWebContext();
  webkit_web_context_register_uri_scheme(web_context, kWindowScheme, ServeAsset, &st, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kWindowScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kWindowScheme);
  const gulong downloads = g_signal_connect(web_context, "download-started", G_CALLBACK(OnDownloadStarted), &st);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* bridge = webkit_user_script_new(WindowBridgeScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);
  const std::string signal = fmt::format("script-message-with-reply-received::{}", kMessageHandlerName);
  g_signal_connect(content, signal.c_str(), G_CALLBACK(OnScriptMessage), &st);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kMessageHandlerName).c_str(), nullptr);

  st.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(st.window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(st.window), options.width, options.height);
  if (options.min_width > 0 || options.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = options.min_width;
    geometry.min_height = options.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(st.window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (options.start_maximised) gtk_window_maximize(GTK_WINDOW(st.window));

  WebKitSettings* settings = NewWebViewSettings(web_context);
  st.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                         content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_ref(st.view);
  g_object_unref(content);
  const GdkRGBA background{options.background.red / 255.0, options.background.green / 255.0,
                           options.background.blue / 255.0, options.background.alpha};
  webkit_web_view_set_background_color(st.view, &background);
  g_signal_connect(st.view, "decide-policy", G_CALLBACK(OnDecidePolicy), &st);
  gtk_container_add(GTK_CONTAINER(st.window), GTK_WIDGET(st.view));
  g_signal_connect(st.window, "destroy", G_CALLBACK(OnDestroy), &st);

  const guint idle_check = g_timeout_add_seconds(kIdleCheckSeconds, OnIdleCheck, &st);
  const guint sigterm = g_unix_signal_add(SIGTERM, OnTerminationSignal, &st);
  const guint sigint = g_unix_signal_add(SIGINT, OnTerminationSignal, &st);

  webkit_web_view_load_uri(st.view, st.page_prefix.c_str());
  gtk_widget_show_all(st.window);

  auto runtime = std::make_shared<WindowRuntime>(state);
  st.lifecycle->Start(runtime);
  gtk_main();

  g_signal_handler_disconnect(web_context, downloads);
  g_source_remove(idle_check);
  g_source_remove(sigterm);
  g_source_remove(sigint);
  st.lifecycle->Stop();
  st.calls.Wait();
  // Replies and events queued after the loop ended are released here.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_object_unref(st.view);
  st.view = nullptr;
  g_object_unref(web_context);
  return base::Ok();
}

}  // namespace tolvia::shell
