// tolvia-serve: the same composition, bound objects and embedded interface as
// the window, over HTTP on 127.0.0.1 for browser tests and development.
//
//   tolvia-serve [--port N]
//
// Prints "http://127.0.0.1:PORT/?token=TOKEN" as its first line of standard
// output (the token from TOLVIA_BRIDGE_TOKEN, else 32 random hex digits) and
// serves until SIGINT or SIGTERM, then runs the stop hook and exits.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "internal/base/env.hpp"
#include "internal/base/log.hpp"
#include "internal/base/log_file.hpp"
#include "internal/base/memory.hpp"
#include "internal/base/random.hpp"
#include "internal/shell/assets.hpp"
#include "internal/shell/server.hpp"
#include "main/composition.hpp"
#include "main/settings.hpp"

namespace {

bool ParsePort(const char* text, int* port) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || *end != '\0' || v < 0 || v > 65535) return false;
  *port = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvia;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      if (!ParsePort(argv[++i], &port)) {
        std::cerr << "tolvia-serve: invalid port " << argv[i] << "\n";
        return 2;
      }
    } else if (arg.rfind("--port=", 0) == 0) {
      if (!ParsePort(arg.c_str() + 7, &port)) {
        std::cerr << "tolvia-serve: invalid port " << arg.substr(7) << "\n";
        return 2;
      }
    } else {
      std::cerr << "usage: tolvia-serve [--port N]\n";
      return 2;
    }
  }

  // Signals are taken by one thread of ours; block them before any other
  // thread exists so that none of them receives one.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Warnings and errors to the log file of the user's state folder.
  base::log::UseStateLogFile();
  main::LoadDotEnvFiles(main::ProcessDotEnvFiles());

  std::string token = base::Getenv("TOLVIA_BRIDGE_TOKEN");
  if (token.empty()) {
    auto random = base::RandomHex(16);
    if (!random) {
      std::cerr << "tolvia-serve: " << random.error().Text() << "\n";
      return 1;
    }
    token = *random;
  }

  const main::Composition composition = main::NewApp();
  auto server = shell::BridgeServer::Bind(main::WindowOptions(composition, shell::EmbeddedAssets()),
                                          shell::ServerConfig{port, token});
  if (!server) {
    std::cerr << "tolvia-serve: " << server.error().Text() << "\n";
    return 1;
  }
  std::cout << (*server)->Address() << std::endl;

  shell::BridgeServer* srv = server->get();
  std::thread waiter([srv, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    srv->Stop();
  });
  // The server runs on a thread of its own: the main thread is the one the
  // allocator lets take over what ended threads left, which each call asks for.
  base::Status run = base::Ok();
  std::thread runner([srv, &run] {
    run = srv->Run();
    base::StopMemoryUpkeep();
  });
  base::RunMemoryUpkeep();
  runner.join();
  // Run also ends without a signal when listening fails: wake the waiter.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  if (!run) {
    base::log::Default()->Error("running the shell failed", {{"error", run.error()}});
    std::cerr << "tolvia-serve: " << run.error().Text() << "\n";
    return 1;
  }
  return 0;
}
