// tolvia-seed: puts the demo community onto the local cloud services (what
// `scripts/services up --seed` runs), and prints the sign-in addresses with the
// temporary passwords of the accounts it created and where queued e-mails wait.
//
//   tolvia-seed [--env FILE] [--tenant ID] [--email-domain DOMAIN]
//
//   --env FILE             KEY=VALUE settings of the services (scripts/services
//                          writes them); they win over the environment
//   --tenant ID            the demo community's tenant ID
//   --email-domain DOMAIN  the domain of every demo address
//
// Running it again on the same services changes nothing and says so. It talks
// to loopback endpoints only. Exit status: 0 done, 1 failed, 2 usage.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/env.hpp"
#include "internal/base/log.hpp"
#include "main/seed.hpp"

namespace {

constexpr const char* kUsage = "usage: tolvia-seed [--env FILE] [--tenant ID] [--email-domain DOMAIN]\n";

// Loads the settings file over the environment.
bool LoadEnvFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "tolvia-seed: cannot read " << path << "\n";
    return false;
  }
  std::stringstream content;
  content << in.rdbuf();
  auto pairs = tolvia::base::ParseDotEnv(content.str());
  if (!pairs) {
    std::cerr << "tolvia-seed: " << path << ": " << pairs.error().Text() << "\n";
    return false;
  }
  for (const auto& [key, value] : *pairs) ::setenv(key.c_str(), value.c_str(), 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvia;
  std::string env_file;
  main::seed::DemoOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--env") {
      ok = value(env_file);
    } else if (arg == "--tenant") {
      ok = value(options.tenant_id) && !options.tenant_id.empty() &&
           options.tenant_id.find('#') == std::string::npos;
    } else if (arg == "--email-domain") {
      ok = value(options.email_domain) && !options.email_domain.empty();
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << kUsage;
      return 2;
    }
  }

  // Nothing of this run is logged: the report below is its only output.
  base::log::SetDefault(std::make_shared<base::log::Logger>(std::make_shared<base::log::DiscardSink>(),
                                                            base::log::Level::kError));
  if (!env_file.empty()) {
    // Absolute, so that the printed read command works from any folder.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(env_file, ec);
    if (!ec) env_file = absolute.lexically_normal().string();
    if (!LoadEnvFile(env_file)) return 1;
  }

  auto services = main::seed::ServicesFromEnv();
  if (!services) {
    std::cerr << "tolvia-seed: " << services.error().Text() << "\n";
    return 1;
  }

  const main::seed::DemoData demo = main::seed::DemoCommunity(options);
  auto [ctx, cancel] = base::WithTimeout(base::Background(), std::chrono::seconds(120));
  const main::seed::Report report = main::seed::SeedDemo(ctx, *services, demo);
  cancel();

  std::cout << main::seed::FormatReport(report, demo, env_file) << std::flush;
  if (report.error) {
    std::cerr << "tolvia-seed: seeding failed: " << report.error.Text() << "\n";
    return 1;
  }
  return 0;
}
