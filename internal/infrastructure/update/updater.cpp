/*
 * Checks a manifest for a newer version, downloads the new program while hashing it, and passes
 * the file to the platform's hand-off. Check and DownloadUpdate both go through Get, which runs
 * one curl request; its callbacks share a Transfer that lives on the caller's stack and collects
 * either the body in memory or a file with its digest. Check feeds the parsed manifest to Compare,
 * whose address and digest are the input of DownloadUpdate, and the path that returns is what
 * SpawnWatchdog takes. No method changes the Updater after construction.
 */
#include "internal/infrastructure/update/updater.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "internal/infrastructure/update/version.hpp"
#include "internal/version/version.hpp"

#ifndef TOLVIA_DEFAULT_UPDATE_MANIFEST_URL
// The guard lets the build supply an address with a define. ResolveManifestURL falls back to it
// when both the given address and the setting are empty.
#define TOLVIA_DEFAULT_UPDATE_MANIFEST_URL ""
#endif

namespace tolvia::infrastructure::update {

namespace fs = std::filesystem;

base::Json UpdateResult::ToJson() const {
  base::Json j = {{"updateAvailable", update_available}, {"forceUpgrade", force_upgrade},
                  {"latestVersion", latest_version}, {"downloadUrl", download_url}, {"sha256", sha256}};
  // The key is left out when there is no reason, so a reader can test for its presence.
  if (!unavailable_reason.empty()) j["unavailableReason"] = unavailable_reason;
  return j;
}

std::string ResolveManifestURL(const std::string& given, const std::string& setting) {
  // Tested first, so a given switch-off value wins even when the setting holds an address.
  if (given == kDevSkip) return "";
  if (!given.empty()) return given;
  std::string url = setting.empty() ? std::string(TOLVIA_DEFAULT_UPDATE_MANIFEST_URL) : setting;
  // One test covers both sources of url, the setting and the built-in default.
  return url == kDevSkip ? "" : url;
}

std::string ExtensionOf(const std::string& url) {
  std::string path = url;
  // The query goes first, since it may hold dots and slashes of its own: in /setup.exe?sig=a.b/c
  // the backward scan would otherwise stop at that last slash.
  if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
  for (std::size_t i = path.size(); i-- > 0;) {
    const char c = path[i];
    // A separator met before a dot means the last segment has no extension: /v1.2/setup gives "".
    if (c == '/' || c == '\\') return "";
    if (c == '.') {
      std::string ext = path.substr(i);
      // Only the part after the last dot is looked at, so /a.tar.gz gives .gz. Anything but
      // letters and digits gives "", which matters because the result becomes part of a file name.
      for (std::size_t k = 1; k < ext.size(); ++k) {
        if (!std::isalnum(static_cast<unsigned char>(ext[k]))) return "";
      }
      return ext.size() > 1 ? ext : "";
    }
  }
  return "";
}

namespace {

// State of one request. It must outlive the curl call, which holds its address. With file set,
// digest must be set as well, because OnData updates it without a test.
struct Transfer {
  const base::Context* ctx = nullptr;
  CURL* handle = nullptr;
  long refused_status = 0;             // a final answer other than 200: its body is never kept
  std::FILE* file = nullptr;           // download target, or null (body kept)
  std::string body;                    // manifest body
  // 1048576 bytes; applies to the in-memory body, not to a download into a file.
  std::size_t body_limit = 1 << 20;
  EVP_MD_CTX* digest = nullptr;
  const ProgressFunc* progress = nullptr;
  std::int64_t total = -1;
  std::int64_t downloaded = 0;
  bool failed_write = false;
  std::string write_error;
};

// curl calls this for each piece of the body. Returning less than len makes curl stop with a write
// error, so the reason is stored in the Transfer for Get to find.
std::size_t OnData(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t len = size * n;
  // Body bytes belong to the final answer (redirects are followed before any reach
  // here): only a 200 is kept or reported, any other status ends the transfer.
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    t->refused_status = status;
    return 0;
  }
  if (t->file == nullptr) {
    // Tested before appending, so the body cannot grow past the limit. Get then reports curl's own
    // error text.
    if (t->body.size() + len > t->body_limit) return 0;
    t->body.append(data, len);
    return len;
  }
  if (std::fwrite(data, 1, len, t->file) != len) {
    t->failed_write = true;
    t->write_error = std::strerror(errno);
    return 0;
  }
  // Hashes the same bytes that were just written, so the file need not be read again.
  EVP_DigestUpdate(t->digest, data, len);
  t->downloaded += static_cast<std::int64_t>(len);
  // Both the pointer and the function are tested, since calling an empty std::function throws.
  if (t->progress && *t->progress) (*t->progress)(t->downloaded, t->total);
  return len;
}

// A nonzero answer makes curl abort. curl also calls this while no data arrives, so a cancelled
// context ends a stalled transfer too.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->ctx->Done() ? 1 : 0;
}

struct Curl {
  CURL* h = curl_easy_init();
  ~Curl() {
    if (h) curl_easy_cleanup(h);
  }
};

// One GET; answers the status, or the transfer's error text.
base::Result<long> Get(const base::Context& ctx, const std::string& url, const char* protocols,
                       std::chrono::milliseconds limit, Transfer& t) {
  Curl c;
  if (!c.h) return base::Fail("curl init failed");
  t.ctx = &ctx;
  t.handle = c.h;
  auto timeout = limit;
  // The shorter of the two limits applies: with 600000 ms allowed and 3000 ms left in the context,
  // curl gets 3000.
  if (auto rem = ctx.Remaining()) {
    timeout = std::min(timeout, std::chrono::duration_cast<std::chrono::milliseconds>(*rem));
  }
  // Must be refused here, because curl reads a timeout of 0 as no limit.
  if (timeout.count() <= 0) return base::Fail(base::ErrDeadlineExceeded());
  curl_easy_setopt(c.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects get the same protocol list, so an https-only request cannot be led to plain http.
  curl_easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.h, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(c.h, CURLOPT_WRITEFUNCTION, &OnData);
  curl_easy_setopt(c.h, CURLOPT_WRITEDATA, &t);
  // curl calls the progress function only when this is 0; cancellation depends on it.
  curl_easy_setopt(c.h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c.h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(c.h, CURLOPT_XFERINFODATA, &t);
  if (const char* ca = std::getenv("SSL_CERT_FILE"); ca && *ca) curl_easy_setopt(c.h, CURLOPT_CAINFO, ca);
  // The declared length is known once the headers are in: read it on the first body bytes.
  curl_easy_setopt(c.h, CURLOPT_HEADERFUNCTION,
                   +[](char* d, std::size_t s, std::size_t n, void* u) -> std::size_t {
                     auto* tr = static_cast<Transfer*>(u);
                     std::string line(d, s * n);
                     // 15 is the length of "content-length:", so a longer line has something after
                     // the colon. Case is ignored because HTTP/2 sends header names in lower case.
                     if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0) {
                       try {
                         tr->total = std::stoll(line.substr(15));
                       } catch (...) {
                         tr->total = -1;
                       }
                     } else if (line.rfind("HTTP/", 0) == 0) {
                       // Drops the length of the redirect's own answer, which would otherwise be
                       // reported as the size of the file.
                       tr->total = -1;  // a new answer (after a redirect)
                     }
                     return s * n;
                   });
  curl_easy_setopt(c.h, CURLOPT_HEADERDATA, &t);
  const CURLcode rc = curl_easy_perform(c.h);
  // Comes before the test of rc, because OnData's refusal looks like a write error to curl. A 404
  // with a body is thus answered as the value 404, not as a failure.
  if (t.refused_status != 0) return t.refused_status;
  if (rc != CURLE_OK) {
    // A cancelled context also shows up as a curl error, so it is tested first, then the local
    // write error, and curl's text is the last resort.
    if (ctx.Done()) return base::Fail(ctx.Err());
    if (t.failed_write) return base::Fail(t.write_error);
    return base::Fail(curl_easy_strerror(rc));
  }
  // An answer without a body never reaches OnData, so a status other than 200 can come from here
  // too; callers still have to compare it.
  long status = 0;
  curl_easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool EqualsFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

Updater::Updater(UpdaterOptions options) : opt_(std::move(options)) {
  // Turned into an empty address, so Check has a single switched-off case to test.
  if (opt_.manifest_url == kDevSkip) opt_.manifest_url.clear();
  if (opt_.current_version.empty()) opt_.current_version = version::CurrentVersion();
  if (!opt_.handoff) opt_.handoff = NewPosixHandoff(opt_.temp_dir);
  if (!opt_.logger) opt_.logger = base::log::Default();
  // Read after the default hand-off is in place. The key selects this platform's entries in the
  // manifest.
  platform_ = opt_.handoff->Platform();
}

UpdateResult Updater::Check(const base::Context& ctx) const {
  UpdateResult fallback;
  // Every early return below gives this result: no update, and the running version as the latest.
  fallback.latest_version = opt_.current_version;
  if (opt_.manifest_url.empty()) return fallback;
  // The prefix is compared exactly, so an address in capitals is skipped as well.
  if (opt_.manifest_url.rfind("https://", 0) != 0) {
    opt_.logger->Warn("update manifest address is not https; update check skipped", {{"url", opt_.manifest_url}});
    return fallback;
  }
  Transfer t;
  auto status = Get(ctx, opt_.manifest_url, "https", opt_.check_timeout, t);
  if (!status || *status != 200) return fallback;
  // The last argument turns exceptions off; broken JSON comes back as a discarded value, tested
  // next.
  base::Json manifest = base::Json::parse(t.body, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return fallback;
  auto result = Compare(manifest);
  if (!result) return fallback;
  return *result;
}

base::Result<UpdateResult> Updater::Compare(const base::Json& manifest) const {
  // A missing key and a value that is not a string both read as "".
  auto text = [&](const char* key) -> std::string {
    auto it = manifest.find(key);
    return it != manifest.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  UpdateResult r;
  r.latest_version = text("latestVersion");
  TOLVIA_TRY_ASSIGN(int latest, CompareVersions(opt_.current_version, r.latest_version));
  // A negative comparison means the running version is the older one: 1.2.0 against 1.3.0 offers
  // the update, while equal versions do not.
  r.update_available = latest < 0;
  // Without a minimum the update is offered, not forced.
  if (const std::string min = text("minRequiredVersion"); !min.empty()) {
    TOLVIA_TRY_ASSIGN(int cmp, CompareVersions(opt_.current_version, min));
    r.force_upgrade = cmp < 0;
  }
  auto links = manifest.find("downloadLinks");
  if (links != manifest.end() && links->is_object()) {
    auto link = links->find(platform_);
    if (link != links->end()) {
      std::string url, digest;
      if (link->is_string()) {
        url = link->get<std::string>();
      } else if (link->is_object()) {
        url = link->value("downloadUrl", "");
        digest = link->value("sha256", "");
      }
      // A digest string in the top-level map replaces one found inside the link entry. For a link
      // that is a plain string it is the sole source.
      auto sums = manifest.find("sha256");
      if (sums != manifest.end() && sums->is_object()) {
        auto s = sums->find(platform_);
        if (s != sums->end() && s->is_string()) digest = s->get<std::string>();
      }
      // Address and digest are filled in together or not at all. An address alone is withheld and
      // gives the reason instead.
      if (!url.empty() && !digest.empty()) {
        r.download_url = url;
        r.sha256 = digest;
      } else if (!url.empty()) {
        r.unavailable_reason = "no verified download";
      }
    }
  }
  return r;
}

base::Result<std::string> Updater::DownloadUpdate(const base::Context& ctx, const std::string& url,
                                                  const std::string& sha256, const ProgressFunc& progress) const {
  // Refused before a file is created or a request is made.
  if (sha256.empty()) return base::Fail("no verified download: the update has no SHA-256 digest");
  const std::string ext = ExtensionOf(url);
  std::string dir = opt_.temp_dir;
  if (dir.empty()) {
    std::error_code ec;
    dir = fs::temp_directory_path(ec).string();
    if (ec) dir = "/tmp";
  }
  // mkstemps wants six X directly before the suffix and is told the suffix length: .exe gives
  // tolvia-update-XXXXXX.exe with length 4. It replaces the X in place, so pattern then holds the
  // real path.
  std::string pattern = (fs::path(dir) / ("tolvia-update-XXXXXX" + ext)).string();
  const int fd = ::mkstemps(pattern.data(), static_cast<int>(ext.size()));
  if (fd < 0) return base::Fail(fmt::format("failed to create temp file: {}", std::strerror(errno)));
  std::FILE* file = ::fdopen(fd, "wb");
  // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose does it.
  if (!file) {
    ::close(fd);
    std::remove(pattern.c_str());
    return base::Fail(fmt::format("failed to create temp file: {}", std::strerror(errno)));
  }
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
  Transfer t;
  t.file = file;
  t.digest = md;
  t.progress = &progress;
  // Failures from here on leave through this, which closes and deletes the partial file and frees
  // the digest. It must run once at most, and not after the closing steps at the end.
  auto discard = [&](std::string text) -> base::Result<std::string> {
    std::fclose(file);
    std::remove(pattern.c_str());
    EVP_MD_CTX_free(md);
    return base::Fail(std::move(text));
  };
  auto status = Get(ctx, url, "http,https", opt_.download_timeout, t);
  if (!status) {
    if (t.failed_write) return discard(fmt::format("failed to write download: {}", status.error().Text()));
    return discard(fmt::format("failed to download update: {}", status.error().Text()));
  }
  // Get answers a refused status as a value, so it passes the test above and has to be caught
  // here.
  if (*status != 200) return discard(fmt::format("download returned status {}", *status));
  // The digest covers the bytes received, not those on disk. Flushing brings out a late write
  // error, such as a full disk, which a matching digest would not show.
  if (std::fflush(file) != 0) return discard(fmt::format("failed to write download: {}", std::strerror(errno)));
  unsigned char raw[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(md, raw, &len);
  std::string got;
  // Two digits for each byte, with a leading zero: 0x0a becomes 0a, and the 32 bytes of SHA-256
  // become 64 characters.
  for (unsigned i = 0; i < len; ++i) got += fmt::format("{:02x}", raw[i]);
  // Case is ignored, so a digest in capitals in the manifest matches too.
  if (!EqualsFold(got, sha256)) return discard(fmt::format("SHA-256 mismatch: got {}, expected {}", got, sha256));
  std::fclose(file);
  EVP_MD_CTX_free(md);
  return pattern;
}

base::Status Updater::SpawnWatchdog(const std::string& file_path) const {
  const long pid = opt_.pid != 0 ? opt_.pid : static_cast<long>(::getpid());
  std::string program = opt_.program_path;
  if (program.empty()) {
    std::error_code ec;
    // On Linux this link names the running executable, whatever name or path it was started with.
    program = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec) return base::Fail(fmt::format("failed to get executable path: {}", ec.message()));
    program = fs::absolute(program, ec).string();
  }
  // Spawn returns without waiting for the script, which waits for pid to disappear. Nothing is
  // installed or restarted until that process ends.
  return opt_.handoff->Spawn(pid, program, file_path);
}

}  // namespace tolvia::infrastructure::update
