/*
 * Signs HTTP requests with AWS Signature Version 4. SignRequest clears old signing headers, adds
 * date, host and session token, and hands the request to ComputeSignature. That splits the URL,
 * puts path, query and headers into canonical form, hashes the result into a string to sign, and
 * signs it with a key derived from the secret, date, region and service. No state is kept between
 * calls, so the same request, keys and time give the same signature. Headers must be final before
 * the signature is computed, as a later change to a signed header invalidates it.
 */
#include "internal/cloud/sigv4.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

#include "internal/base/random.hpp"
#include "internal/base/text.hpp"

namespace tolvia::cloud {
namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

struct UrlParts {
  std::string scheme;
  std::string host;  // with ":port" when present
  std::string path;
  std::string query;
};

UrlParts SplitUrl(std::string_view url) {
  UrlParts parts;
  auto scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos) {
    parts.scheme = base::ToLower(url.substr(0, scheme_end));
    url.remove_prefix(scheme_end + 3);
  }
  auto path_start = url.find_first_of("/?#");
  parts.host = std::string(url.substr(0, path_start));
  if (path_start == std::string_view::npos) return parts;
  url.remove_prefix(path_start);
  // The fragment is cut before looking for '?', so a question mark inside it is not taken for a
  // query.
  auto fragment = url.find('#');
  if (fragment != std::string_view::npos) url = url.substr(0, fragment);
  auto q = url.find('?');
  parts.path = std::string(url.substr(0, q));
  if (q != std::string_view::npos) parts.query = std::string(url.substr(q + 1));
  return parts;
}

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Works byte by byte, so UTF-8 text becomes one %XX per byte. Unsigned bytes keep the table index
// within 0 to 15, and the hex digits must be upper case for the signature to match. Paths keep
// '/', while in a query it becomes %2F.
std::string UriEncode(std::string_view s, bool keep_slash) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (Unreserved(c) || (keep_slash && c == '/')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query components are decoded ('+' is a space) before they are encoded again.
std::string UriDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both hex digits must lie inside the string. A cut-off or invalid escape such as "%7" or
    // "%zz" is kept as written, and its '%' is later encoded as %25.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i] == '+' ? ' ' : s[i]);
  }
  return out;
}

// Removes "." and ".." segments; keeps a trailing slash.
std::string NormalizePath(std::string_view path) {
  if (path.empty()) return "/";
  std::vector<std::string_view> segments;
  std::size_t pos = 0;
  const bool trailing = path.back() == '/';
  // The bound includes path.size() so that the last segment is handled; next + 1 then moves past
  // the end and stops the loop.
  while (pos <= path.size()) {
    auto next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    auto seg = path.substr(pos, next - pos);
    // ".." drops the previous segment and is ignored at the root. "/example1/example2/../.."
    // pushes two segments and pops both, leaving "/".
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    pos = next + 1;
  }
  std::string out;
  for (auto seg : segments) {
    out.push_back('/');
    out.append(seg);
  }
  // A path ending in a slash, "." or ".." names a folder: it keeps its slash.
  bool folder = trailing || path.ends_with("/.") || path.ends_with("/..");
  // The slash is added only when missing: "/a/b/.." becomes "/a/", and an empty result becomes "/"
  // rather than "//".
  if (out.empty() || (folder && out.back() != '/')) out.push_back('/');
  return out;
}

// Decoding before encoding keeps an escape that is already there from being encoded twice. A name
// without '=' still gets one: "q&a=1" becomes "a=1&q=".
std::string CanonicalQuery(std::string_view query) {
  if (query.empty()) return "";
  std::vector<std::pair<std::string, std::string>> params;
  for (const auto& param : base::Split(query, "&")) {
    if (param.empty()) continue;
    auto eq = param.find('=');
    std::string key = UriDecode(std::string_view(param).substr(0, eq));
    std::string value = eq == std::string::npos ? "" : UriDecode(std::string_view(param).substr(eq + 1));
    params.emplace_back(UriEncode(key, false), UriEncode(value, false));
  }
  // Sorted after encoding, by name and then by value, because the canonical order applies to the
  // encoded text.
  std::sort(params.begin(), params.end());
  std::string out;
  for (const auto& [k, v] : params) {
    if (!out.empty()) out.push_back('&');
    out += k;
    out.push_back('=');
    out += v;
  }
  return out;
}

// Trims and collapses runs of spaces, as the canonical form requires.
std::string CanonicalHeaderValue(std::string_view value) {
  std::string out;
  bool space = false;
  for (char c : value) {
    if (c == ' ' || c == '\t') {
      space = true;
      continue;
    }
    // A pending space is written only when another character follows and something precedes it, so
    // "  a   b " becomes "a b".
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

bool HasHeader(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return base::EqualFold(h.first, name); });
}

// Formats in UTC whatever the local time zone. The buffer must hold the text and its terminator,
// otherwise strftime returns 0 and the result is empty.
std::string FormatUtc(std::chrono::system_clock::time_point t, const char* format) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
  return base::HexEncode(std::string_view(reinterpret_cast<const char*>(digest), len));
}

// Returns raw bytes, not hex, because ComputeSignature feeds each result into the next step as the
// key. The explicit length keeps zero bytes.
std::string HmacSha256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
  return std::string(reinterpret_cast<const char*>(out), len);
}

std::string AmzDate(std::chrono::system_clock::time_point t) { return FormatUtc(t, "%Y%m%dT%H%M%SZ"); }

std::string HostOfUrl(std::string_view url) {
  UrlParts parts = SplitUrl(url);
  std::string host = base::ToLower(parts.host);
  auto at = host.rfind('@');
  // Drops user information in front of the host, up to the last '@'.
  if (at != std::string::npos) host.erase(0, at + 1);
  auto colon = host.rfind(':');
  // In "[::1]" the last colon belongs to the address, which the ']' after it reveals. In
  // "[::1]:443" the colon follows the bracket, so a port is recognised.
  if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
    std::string_view port = std::string_view(host).substr(colon + 1);
    if ((parts.scheme == "https" && port == "443") || (parts.scheme == "http" && port == "80")) {
      host.erase(colon);
    }
  }
  return host;
}

SigningParts ComputeSignature(const HttpRequest& request, const Credentials& credentials,
                              std::string_view region, std::string_view service,
                              std::chrono::system_clock::time_point when) {
  UrlParts url = SplitUrl(request.url);

  // Canonical headers: lower-case names, sorted; repeated names joined by ','.
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : request.headers) {
    std::string lname = base::ToLower(name);
    // The Authorization header carries the signature and so cannot be part of what is signed.
    if (lname == "authorization") continue;
    auto [it, inserted] = headers.emplace(lname, CanonicalHeaderValue(value));
    // emplace leaves an existing entry alone, so a repeated header is appended in request order:
    // "a" then "b" gives "a,b".
    if (!inserted) it->second += "," + CanonicalHeaderValue(value);
  }
  if (!headers.contains("host")) headers.emplace("host", HostOfUrl(request.url));

  SigningParts parts;
  std::string canonical_headers;
  // The map is sorted by name, which gives the header block and the signed_headers list the same
  // order.
  for (const auto& [name, value] : headers) {
    canonical_headers += name + ":" + value + "\n";
    if (!parts.signed_headers.empty()) parts.signed_headers.push_back(';');
    parts.signed_headers += name;
  }

  // Each header line brings its own newline, so the extra one leaves the blank line the format
  // needs. The path is not decoded first: "/a%20b" is signed as "/a%2520b".
  parts.canonical_request = request.method + "\n" + UriEncode(NormalizePath(url.path), true) + "\n" +
                            CanonicalQuery(url.query) + "\n" + canonical_headers + "\n" +
                            parts.signed_headers + "\n" + Sha256Hex(request.body);

  std::string amz_date = AmzDate(when);
  // The first eight characters are the day, as in "20150830". Taking them from amz_date keeps
  // scope and timestamp on the same day.
  std::string date = amz_date.substr(0, 8);
  std::string scope = date + "/" + std::string(region) + "/" + std::string(service) + "/aws4_request";
  parts.string_to_sign =
      std::string(kAlgorithm) + "\n" + amz_date + "\n" + scope + "\n" + Sha256Hex(parts.canonical_request);

  // Each step keys the next, which binds the final key to one day, region and service. The order
  // is fixed by the algorithm.
  std::string key = HmacSha256("AWS4" + credentials.secret_access_key, date);
  key = HmacSha256(key, region);
  key = HmacSha256(key, service);
  key = HmacSha256(key, "aws4_request");
  parts.signature = base::HexEncode(HmacSha256(key, parts.string_to_sign));
  parts.authorization = std::string(kAlgorithm) + " Credential=" + credentials.access_key_id + "/" + scope +
                        ", SignedHeaders=" + parts.signed_headers + ", Signature=" + parts.signature;
  return parts;
}

void SignRequest(HttpRequest& request, const Credentials& credentials, std::string_view region,
                 std::string_view service, std::chrono::system_clock::time_point when) {
  // Makes signing repeatable: a retry replaces the old date, token and signature. A stale token
  // also disappears when the new credentials have none.
  std::erase_if(request.headers, [](const auto& h) {
    return base::EqualFold(h.first, "authorization") || base::EqualFold(h.first, "x-amz-date") ||
           base::EqualFold(h.first, "x-amz-security-token");
  });
  if (!HasHeader(request.headers, "host")) request.headers.emplace_back("Host", HostOfUrl(request.url));
  request.headers.emplace_back("X-Amz-Date", AmzDate(when));
  if (!credentials.session_token.empty()) {
    request.headers.emplace_back("X-Amz-Security-Token", credentials.session_token);
  }
  // Runs after the headers above are in place so that they are signed, with the same `when` that
  // went into X-Amz-Date.
  SigningParts parts = ComputeSignature(request, credentials, region, service, when);
  request.headers.emplace_back("Authorization", std::move(parts.authorization));
}

}  // namespace tolvia::cloud
