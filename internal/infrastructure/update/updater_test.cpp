/*
 * Exercises the updater both with manifests built in memory and with manifests and files served by
 * a loopback HTTPS server. The server tests share one path: they register routes on the fixture's
 * server, start it, build an Updater from options that point into a temporary folder, then call
 * Check or DownloadUpdate. Expected digests are computed from the same bodies the handlers send,
 * so no digest of a served file is written out by hand. The tests look at results and error texts
 * as well as at what remains in the download folder.
 */
#include "internal/infrastructure/update/updater.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/base/random.hpp"
#include "internal/testsupport/handoff.hpp"
#include "internal/testsupport/https_server.hpp"

namespace tolvia::infrastructure::update {
namespace {

namespace fs = std::filesystem;

// Hashes exactly data.size() bytes, so zero bytes inside the text count too. The result also
// stands in for the digest quoted in the updater's mismatch message, so both must use the same
// letter case.
std::string Sha256Hex(const std::string& data) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
  return base::HexEncode(std::string(reinterpret_cast<char*>(d), sizeof d));
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, so each char is made unsigned before the call.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Sets just the address and the running version; every other option keeps its default.
UpdaterOptions Opts(const std::string& url, const std::string& version = "0.6.0") {
  UpdaterOptions o;
  o.manifest_url = url;
  o.current_version = version;
  return o;
}

TEST(Compare, AnswersAvailabilityForcingAndThePlatformsVerifiedLink) {
  Updater u(Opts("", "0.6.0"));
  // The table below reads the "linux" entries, so on another platform the test stops here instead
  // of failing case by case.
  ASSERT_EQ(u.Platform(), "linux");
  // A link may be a plain text with its digest in a separate "sha256" map, or an object that holds
  // both. The reason is filled only when this platform has a link without a digest; a manifest
  // with no link for it leaves url, sha and reason all empty.
  struct Case {
    const char* name;
    base::Json manifest;
    bool available, forced;
    std::string url, sha, reason;
  } cases[] = {
      {"equal to 0.6", {{"latestVersion", "0.6"}, {"minRequiredVersion", "0.1"}}, false, false, "", "", ""},
      {"newer, minimum equal",
       {{"latestVersion", "0.7.0"}, {"minRequiredVersion", "0.6.0"},
        {"downloadLinks", {{"linux", "https://h/t"}, {"windows", "https://h/t.exe"}}},
        {"sha256", {{"linux", "ab"}, {"windows", "cd"}}}},
       true, false, "https://h/t", "ab", ""},
      {"forced", {{"latestVersion", "1.0"}, {"minRequiredVersion", "0.9"}}, true, true, "", "", ""},
      {"no minimum: offered, not forced",
       {{"latestVersion", "0.8"}, {"downloadLinks", {{"linux", {{"downloadUrl", "https://h/x"}, {"sha256", "ef"}}}}}},
       true, false, "https://h/x", "ef", ""},
      {"only another platform", {{"latestVersion", "0.8"}, {"downloadLinks", {{"windows", "https://h/t.exe"}}}},
       true, false, "", "", ""},
      {"link without digest is not offered",
       {{"latestVersion", "0.8"}, {"downloadLinks", {{"linux", "https://h/t"}}}}, true, false, "", "",
       "no verified download"},
  };
  // Everything is compared with 0.6.0: "0.6" fills up to 0.6.0 and is no update, a minimum of
  // 0.6.0 is already met and forces nothing, and a minimum of 0.9 lies above it and forces the
  // upgrade.
  for (const auto& c : cases) {
    auto r = u.Compare(c.manifest);
    ASSERT_TRUE(r) << c.name << ": " << r.error().Text();
    EXPECT_EQ(r->update_available, c.available) << c.name;
    EXPECT_EQ(r->force_upgrade, c.forced) << c.name;
    EXPECT_EQ(r->download_url, c.url) << c.name;
    EXPECT_EQ(r->sha256, c.sha) << c.name;
    EXPECT_EQ(r->unavailable_reason, c.reason) << c.name;
  }
  // A version that does not parse is an error of the comparison, not an answer of "no update". The
  // first manifest fails on the upper-case "V", the second on the empty middle piece of its
  // minimum.
  EXPECT_FALSE(u.Compare({{"latestVersion", "V1"}}));
  EXPECT_FALSE(u.Compare({{"latestVersion", "1.0"}, {"minRequiredVersion", "1..0"}}));
}

TEST(ManifestAddress, GivenSettingDefaultAndSwitchOff) {
  EXPECT_EQ(ResolveManifestURL("https://given", "https://setting"), "https://given");
  EXPECT_EQ(ResolveManifestURL("", "https://setting"), "https://setting");
  // The skip value switches the check off from either place: as the given address it wins over a
  // usable setting, and as the setting it counts once nothing is given.
  EXPECT_EQ(ResolveManifestURL(kDevSkip, "https://setting"), "");
  EXPECT_EQ(ResolveManifestURL("", kDevSkip), "");
}

// Only a dot in the last path segment counts, so "dir.v2/tolvia" has no extension and "?name=a.sh"
// adds none. Letter case is kept, as ".AppImage" shows.
TEST(ExtensionOf, ComesFromThePathNotTheQuery) {
  EXPECT_EQ(ExtensionOf("https://h/setup.exe"), ".exe");
  EXPECT_EQ(ExtensionOf("https://h/download"), "");
  EXPECT_EQ(ExtensionOf("https://h/file.exe?sig=1"), ".exe");
  EXPECT_EQ(ExtensionOf("https://h/dir.v2/tolvia"), "");
  EXPECT_EQ(ExtensionOf("https://h/x?name=a.sh"), "");
  EXPECT_EQ(ExtensionOf("https://h/a.AppImage#frag"), ".AppImage");
}

// Each test has its own loopback HTTPS server and temporary folder.
class UpdateServer : public ::testing::Test {
 protected:
  // Prepares the server without starting it, so that each test can add its routes first.
  void SetUp() override {
    tmp_ = testsupport::FreshTestDir("tolvia-update-test-");
    https_ = std::make_unique<testsupport::LoopbackHttpsServer>(tmp_ / "ca");
    // Downloads get a folder apart from the server's "ca" folder, so FilesLeft counts nothing
    // else. It must exist before FilesLeft runs, because directory_iterator throws on a missing
    // folder.
    fs::create_directories(tmp_ / "dl");
    server_ = &https_->Server();
  }
  // Each test calls this after its routes are registered; port_ stays 0 until then.
  void Start() {
    https_->Start();
    port_ = https_->Port();
  }
  void TearDown() override {
    // The server goes first, since the folder deleted next contains the one it was given.
    https_.reset();
    fs::remove_all(tmp_);
  }
  std::string Url(const std::string& path) const { return https_->Url(path); }
  // Hides the free function of the same name for the tests of this fixture.
  UpdaterOptions Opts(const std::string& path, const std::string& version = "0.6.0") const {
    // The namespace must be spelled out: a bare Opts would find this member and call itself
    // without end.
    auto o = update::Opts(Url(path), version);
    o.temp_dir = (tmp_ / "dl").string();
    return o;
  }
  // Counts the direct entries of the download folder, finished and partial files alike.
  std::size_t FilesLeft() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(tmp_ / "dl"), fs::directory_iterator()));
  }

  std::unique_ptr<testsupport::LoopbackHttpsServer> https_;
  // Borrowed from https_ and valid only until TearDown resets it.
  httplib::SSLServer* server_ = nullptr;
  int port_ = 0;
  fs::path tmp_;
};

TEST_F(UpdateServer, CheckReadsTheManifestOverHttps) {
  server_->Get("/manifest.json", [](const httplib::Request&, httplib::Response& res) {
    // The running 0.6.0 lies below the minimum 0.6.5, so the update is forced as well as
    // available. The unknown "extra" field must not disturb the reading.
    res.set_content(
        R"({"latestVersion":"0.7.1","minRequiredVersion":"0.6.5","extra":1,
            "downloadLinks":{"linux":"https://x/tolvia"},"sha256":{"linux":"00ff"}})",
        "application/json");
  });
  server_->Get("/broken", [](const httplib::Request&, httplib::Response& res) { res.set_content("{", "text/plain"); });
  server_->Get("/gone", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  Start();

  auto r = Updater(Opts("/manifest.json")).Check(base::Background());
  EXPECT_TRUE(r.update_available);
  EXPECT_TRUE(r.force_upgrade);
  EXPECT_EQ(r.latest_version, "0.7.1");
  EXPECT_EQ(r.download_url, "https://x/tolvia");
  EXPECT_EQ(r.sha256, "00ff");

  // Every failure is the fallback: no update, our own version.
  for (const std::string& bad : {Url("/broken"), Url("/gone"), std::string("https://127.0.0.1:1/m"),
                                 "http://127.0.0.1:" + std::to_string(port_) + "/manifest.json",
                                 std::string(kDevSkip), std::string("")}) {
    // The addresses cover cut-off JSON, a 500 status, a port where no server is expected, plain
    // HTTP, the skip value and no address at all. Only the address is replaced, so the version
    // stays 0.6.0, which is what the fallback must report.
    auto o = Opts("");
    o.manifest_url = bad;
    auto f = Updater(o).Check(base::Background());
    EXPECT_FALSE(f.update_available) << bad;
    EXPECT_FALSE(f.force_upgrade) << bad;
    EXPECT_EQ(f.latest_version, "0.6.0") << bad;
    EXPECT_EQ(f.download_url, "") << bad;
  }
}

TEST_F(UpdateServer, CheckRefusesAServerItsCaDoesNotVouchFor) {
  server_->Get("/m", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"latestVersion":"9.0","minRequiredVersion":"9.0"})", "application/json");
  });
  Start();
  // Copied into a string because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = std::getenv("SSL_CERT_FILE");
  ::setenv("SSL_CERT_FILE", "/etc/ssl/certs/ca-certificates.crt", 1);
  // The manifest offers 9.0 to a 0.6.0 program, so an accepted answer would show an update; false
  // here means the answer was not used.
  auto r = Updater(Opts("/m")).Check(base::Background());
  ::setenv("SSL_CERT_FILE", saved.c_str(), 1);
  EXPECT_FALSE(r.update_available);
  // The same request succeeds once the variable is restored, which ties the refusal above to the
  // certificate file and not to the route or the manifest.
  EXPECT_TRUE(Updater(Opts("/m")).Check(base::Background()).update_available);
}

TEST_F(UpdateServer, DownloadChecksTheDigestAndReportsProgress) {
  const std::string body(300000, 'x');
  server_->Get("/tolvia.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  server_->Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  Start();
  Updater u(Opts(""));

  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  // The digest is passed in upper case to show that letter case does not matter in the comparison,
  // and the query is there to show that it stays out of the file's extension.
  auto path = u.DownloadUpdate(base::Background(), Url("/tolvia.bin?sig=1"), Upper(Sha256Hex(body)),
                               [&](std::int64_t d, std::int64_t t) { seen.emplace_back(d, t); });
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_EQ(fs::path(*path).parent_path(), tmp_ / "dl");
  EXPECT_TRUE(fs::path(*path).filename().string().starts_with("tolvia-update-"));
  EXPECT_EQ(fs::path(*path).extension(), ".bin");
  EXPECT_EQ(fs::file_size(*path), body.size());
  ASSERT_FALSE(seen.empty());
  // The last report has to be the full size for both the done and the total value; the loop after
  // it checks that the done value never goes back.
  EXPECT_EQ(seen.back(), (std::pair<std::int64_t, std::int64_t>(300000, 300000)));
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].first, seen[i - 1].first);
  // Removed by hand, as a successful download belongs to the caller; otherwise the count at the
  // end of the test would be 1.
  fs::remove(*path);

  // 64 hex digits is the length of a real SHA-256 (32 bytes), so the refusal is about the value
  // and not the shape. The calls below also show that a null progress callback is accepted.
  const std::string wrong(64, '0');
  auto mismatch = u.DownloadUpdate(base::Background(), Url("/tolvia.bin"), wrong, nullptr);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().Text(), "SHA-256 mismatch: got " + Sha256Hex(body) + ", expected " + wrong);

  auto missing = u.DownloadUpdate(base::Background(), Url("/missing"), wrong, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "download returned status 404");

  auto unverified = u.DownloadUpdate(base::Background(), Url("/tolvia.bin"), "", nullptr);
  ASSERT_FALSE(unverified);
  EXPECT_TRUE(unverified.error().Text().starts_with("no verified download"));

  // An address that is not HTTP must come back as an ordinary error; only the start of its text is
  // checked, since the cause follows it.
  auto refused = u.DownloadUpdate(base::Background(), "file:///etc/passwd", wrong, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Text().starts_with("failed to download update: ")) << refused.error().Text();

  EXPECT_EQ(FilesLeft(), 0u);  // no partial or mismatching download is left behind
}

TEST_F(UpdateServer, ARefusedDownloadIsNeitherWrittenNorReportedAsProgress) {
  const std::string installer(20000, 'i');
  const std::string page(70000, 'p');  // an error page with a body of its own
  for (int status : {404, 403, 500, 204}) {
    // The handler runs after this loop has ended, so status is captured by value, while page
    // outlives the requests and can be taken by reference.
    server_->Get("/status/" + std::to_string(status), [&, status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      // A 204 answer carries no body by definition, so it covers the refused status without
      // content.
      if (status != 204) res.set_content(page, "text/html");
    });
  }
  server_->Get("/moved", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    // A path without a host leads back to this same server, so the redirect stays on loopback.
    res.set_header("Location", "/installer.exe");
    res.set_content(page, "text/html");
  });
  server_->Get("/installer.exe", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(installer, "application/octet-stream");
  });
  Start();
  Updater u(Opts(""));

  for (int status : {404, 403, 500, 204}) {
    SCOPED_TRACE(status);
    std::vector<std::int64_t> seen;
    // The digest passed is that of the error page itself: had the body been taken as the download,
    // the check would match, so only the status can cause this failure.
    auto got = u.DownloadUpdate(base::Background(), Url("/status/" + std::to_string(status)), Sha256Hex(page),
                                [&](std::int64_t d, std::int64_t) { seen.push_back(d); });
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), "download returned status " + std::to_string(status));
    EXPECT_TRUE(seen.empty()) << "the refused answer's body was reported as progress";
    EXPECT_EQ(FilesLeft(), 0u);
  }

  // A redirect's own body is not the download: the installer it leads to is.
  std::int64_t last = 0;
  // The redirect's body is 70000 bytes and the installer 20000, so counting the wrong body, or
  // both, would show in the file size and in the last progress value.
  auto moved = u.DownloadUpdate(base::Background(), Url("/moved"), Sha256Hex(installer),
                                [&](std::int64_t d, std::int64_t) { last = d; });
  ASSERT_TRUE(moved) << moved.error().Text();
  EXPECT_EQ(fs::file_size(*moved), installer.size());
  EXPECT_EQ(last, static_cast<std::int64_t>(installer.size()));
  fs::remove(*moved);

  // The manifest check reads only a 200 answer's body.
  auto o = Opts("/status/404");
  EXPECT_FALSE(Updater(o).Check(base::Background()).update_available);
}

TEST_F(UpdateServer, DownloadWithoutDeclaredLengthReportsTotalMinusOne) {
  const std::string body(50000, 'y');
  server_->Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    // A chunked answer carries no Content-Length, so the client cannot know the total in advance.
    res.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
      sink.write(body.data(), body.size());
      sink.done();
      return true;
    });
  });
  Start();
  // Both start at 0, so the -1 and the 50000 expected below can only come from the callback.
  std::int64_t last_total = 0, last_done = 0;
  auto path = Updater(Opts("")).DownloadUpdate(base::Background(), Url("/chunked"), Sha256Hex(body),
                                               [&](std::int64_t d, std::int64_t t) {
                                                 last_done = d;
                                                 last_total = t;
                                               });
  ASSERT_TRUE(path) << path.error().Text();
  EXPECT_EQ(fs::path(*path).extension(), "");
  EXPECT_EQ(last_total, -1);
  EXPECT_EQ(last_done, 50000);
}

}  // namespace
}  // namespace tolvia::infrastructure::update
