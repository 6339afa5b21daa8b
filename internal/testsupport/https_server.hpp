#pragma once
// A loopback HTTPS server for tests: its certificate is signed by a CA made for
// the test (openssl), trusted through SSL_CERT_FILE while the server lives.
// Header-only; the test links cpp-httplib and OpenSSL::SSL.

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace tolvia::testsupport {

class LoopbackHttpsServer {
 public:
  // Writes the CA and the server's key and certificate into `dir` (created).
  explicit LoopbackHttpsServer(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
    const std::string cmd =
        "cd '" + dir_.string() + "' && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA "
        "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign && "
        "openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj /CN=127.0.0.1 && "
        "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
        "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem -days 2 "
        "-extfile ext.cnf >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make the test CA");
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "srv.pem").c_str(), (dir_ / "srv.key").c_str());
    if (!server_->is_valid()) throw std::runtime_error("the test HTTPS server has no valid certificate");
    ::setenv("SSL_CERT_FILE", CaFile().c_str(), 1);
  }
  ~LoopbackHttpsServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
    ::unsetenv("SSL_CERT_FILE");
  }
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  httplib::SSLServer& Server() { return *server_; }
  std::string CaFile() const { return (dir_ / "ca.pem").string(); }

  // Starts answering (after the routes are set).
  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace tolvia::testsupport
