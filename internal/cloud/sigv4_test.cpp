/*
 * Checks the signer against fixed expected values. Most tests call ComputeSignature with the same
 * keys and clock and compare its intermediate texts or the final header, so a mismatch can be
 * traced to a step. One test goes through SignRequest to cover the headers it adds and signing
 * twice, and another checks HostOfUrl alone. No network or real clock is involved.
 */
#include "internal/cloud/sigv4.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace tolvia::cloud {
namespace {

// The published AWS Signature Version 4 test suite: its example credentials,
// time, region and service.
const Credentials kSuiteKeys{.access_key_id = "AKIDEXAMPLE",
                             .secret_access_key = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                             .session_token = "",
                             .expires = std::nullopt};

// A fixed time makes signatures reproducible. It must agree with the X-Amz-Date written in the
// requests, because ComputeSignature takes the date for the scope and string to sign from its
// argument and not from that header.
std::chrono::system_clock::time_point SuiteTime() {
  // 2015-08-30T12:36:00Z
  return std::chrono::system_clock::time_point(std::chrono::seconds(1440938160));
}

// Hash of an empty body, which is the last line of the canonical request when there is nothing to
// send.
constexpr const char* kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Opaque to these tests: it is only sent, signed and compared. Changing one character changes the
// expected signature.
constexpr const char* kSuiteToken =
    "AQoDYXdzEPT//////////wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWHGBuFqwAeMicRXmxfpSPfIeoIYRqT"
    "flfKD8YUuwthAx7mSEI/qkPpKPi/kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKsburEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU"
    "9HFvlRd8Tx6q6fE8YQcHNVXAkiY9q6d+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZbqBAz+scqKmlzm8FDrypNC9Yjc8fPOLn9FX9K"
    "SYvKTr4rvx3iSIlTJabIQwj2ICCR/oLxBA==";

// One signing case. When canonical_request is given, a failure shows whether the canonical text or
// a later step differs.
struct Vector {
  const char* name;
  HttpRequest request;
  std::string canonical_request;  // empty: not checked
  std::string authorization;
};

// Each vector isolates one rule of the canonical form. The relative path
// "/example1/example2/../.." reduces to "/", so it must give the same signature as get-vanilla.
// Writing the header names in another case must likewise match post-vanilla, while the My-Header1
// vector keeps the value in upper case and lists its name in lower case.
TEST(SigV4, PublishedTestVectors) {
  // The start shared by the expected headers. Its date is the day of SuiteTime, and region and
  // service must match the arguments passed in the loop below.
  const std::string scope = "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, ";
  std::vector<Vector> vectors = {
      {"get-vanilla",
       {.method = "GET",
        .url = "https://example.amazonaws.com/",
        .headers = {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
        .body = ""},
       std::string("GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n") +
           kEmptyHash,
       scope + "SignedHeaders=host;x-amz-date, "
               "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"get-vanilla-query-order-key-case",
       {.method = "GET",
        .url = "https://example.amazonaws.com/?Param2=value2&Param1=value1",
        .headers = {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
        .body = ""},
       std::string("GET\n/\nParam1=value1&Param2=value2\nhost:example.amazonaws.com\n"
                   "x-amz-date:20150830T123600Z\n\nhost;x-amz-date\n") +
           kEmptyHash,
       scope + "SignedHeaders=host;x-amz-date, "
               "Signature=b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
      {"get-relative-relative",
       {.method = "GET",
        .url = "https://example.amazonaws.com/example1/example2/../..",
        .headers = {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
        .body = ""},
       "",
       scope + "SignedHeaders=host;x-amz-date, "
               "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"post-vanilla",
       {.method = "POST",
        .url = "https://example.amazonaws.com/",
        .headers = {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
        .body = ""},
       "",
       scope + "SignedHeaders=host;x-amz-date, "
               "Signature=5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
      {"post-header-key-case",
       {.method = "POST",
        .url = "https://example.amazonaws.com/",
        .headers = {{"HOST", "example.amazonaws.com"}, {"x-amz-date", "20150830T123600Z"}},
        .body = ""},
       "",
       scope + "SignedHeaders=host;x-amz-date, "
               "Signature=5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
      {"post-header-value-case",
       {.method = "POST",
        .url = "https://example.amazonaws.com/",
        .headers = {{"Host", "example.amazonaws.com"},
                    {"My-Header1", "VALUE1"},
                    {"X-Amz-Date", "20150830T123600Z"}},
        .body = ""},
       "",
       scope + "SignedHeaders=host;my-header1;x-amz-date, "
               "Signature=cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d"},
      {"post-x-www-form-urlencoded",
       {.method = "POST",
        .url = "https://example.amazonaws.com/",
        .headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                    {"Host", "example.amazonaws.com"},
                    {"X-Amz-Date", "20150830T123600Z"}},
        .body = "Param1=value1"},
       "POST\n/\n\ncontent-type:application/x-www-form-urlencoded\nhost:example.amazonaws.com\n"
       "x-amz-date:20150830T123600Z\n\ncontent-type;host;x-amz-date\n"
       "9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e",
       scope + "SignedHeaders=content-type;host;x-amz-date, "
               "Signature=ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"},
  };
  for (const auto& v : vectors) {
    // Adds the vector's name to failure messages, since all cases fail on the same lines.
    SCOPED_TRACE(v.name);
    SigningParts parts = ComputeSignature(v.request, kSuiteKeys, "us-east-1", "service", SuiteTime());
    // An empty text means that the vector is checked by its signature only.
    if (!v.canonical_request.empty()) {
      EXPECT_EQ(parts.canonical_request, v.canonical_request);
    }
    EXPECT_EQ(parts.authorization, v.authorization);
  }
}

// Looks at the middle step: algorithm, time, scope and the hash of the canonical request, one per
// line. The request has no Host header, so this also covers the host being taken from the URL; the
// canonical request is then the same as in the form vector.
TEST(SigV4, StringToSignOfTheFormVector) {
  HttpRequest req{.method = "POST",
                  .url = "https://example.amazonaws.com/",
                  .headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                              {"X-Amz-Date", "20150830T123600Z"}},
                  .body = "Param1=value1"};
  SigningParts parts = ComputeSignature(req, kSuiteKeys, "us-east-1", "service", SuiteTime());
  EXPECT_EQ(parts.string_to_sign,
            "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
            "42a5e5bb34198acb3e84da4f085bb7927f2bc277ca766e6d19c73c2154021281");
}

// post-sts-header-before: the session token is sent and signed.
TEST(SigV4, SignRequestAddsDateTokenAndAuthorization) {
  // A copy, so that the shared keys stay without a token for the other tests.
  Credentials keys = kSuiteKeys;
  keys.session_token = kSuiteToken;
  // Starts without headers, so whatever is found afterwards was added by SignRequest.
  HttpRequest req{.method = "POST", .url = "https://example.amazonaws.com/", .headers = {}, .body = ""};
  SignRequest(req, keys, "us-east-1", "service", SuiteTime());

  // Borrows the header lookup of HttpResponse by copying the request's headers into one. It
  // captures req by reference and copies on each call, so it also sees the headers of the second
  // signing below.
  auto header = [&](std::string_view name) {
    HttpResponse view{.status = 0, .headers = req.headers, .body = ""};
    return view.Header(name);
  };
  EXPECT_EQ(header("Host"), "example.amazonaws.com");
  EXPECT_EQ(header("X-Amz-Date"), "20150830T123600Z");
  EXPECT_EQ(header("X-Amz-Security-Token"), kSuiteToken);
  // The token's name appears in SignedHeaders, which shows it was added before the signature was
  // computed. A token added afterwards would be missing there and give another signature.
  EXPECT_EQ(header("Authorization"),
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=host;x-amz-date;x-amz-security-token, "
            "Signature=85d96828115b5dc0cfc3bd16ad9e210dd772bbebba041836c64533a82be05ead");

  // Signing again (a retry) replaces the earlier signature instead of adding a second one.
  SignRequest(req, keys, "us-east-1", "service", SuiteTime() + std::chrono::seconds(5));
  // Counts instead of looking up by name, so that a leftover second header would show. Each
  // comparison adds 0 or 1.
  int authorizations = 0;
  for (const auto& [name, value] : req.headers) authorizations += name == "Authorization";
  EXPECT_EQ(authorizations, 1);
  // Five seconds after 12:36:00, so the date was replaced along with the signature.
  EXPECT_EQ(header("X-Amz-Date"), "20150830T123605Z");
}

// A port is dropped only when it is the default of the URL's own scheme: 443 goes with https and
// 80 with http, but 80 with https stays. The first case also shows that the host is lower-cased,
// and the third that a URL may end right after the port.
TEST(SigV4, HostOfUrlDropsDefaultPortsOnly) {
  struct Case {
    const char* url;
    const char* host;
  };
  for (const Case& c : std::vector<Case>{{"https://Example.com/", "example.com"},
                                         {"https://example.com:443/x", "example.com"},
                                         {"http://127.0.0.1:80", "127.0.0.1"},
                                         {"http://127.0.0.1:4566/", "127.0.0.1:4566"},
                                         {"https://example.com:80/", "example.com:80"}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(HostOfUrl(c.url), c.host);
  }
}

// Traces a query through decoding, encoding and sorting. "x+y" decodes to "x y" and is written as
// "x%20y"; "a%20b" comes out unchanged instead of as "a%2520b"; "%7E" becomes a plain '~', which
// needs no escape. The two "a" parameters are ordered by value, so "w" comes before "x%20y".
TEST(SigV4, QueryIsDecodedSortedAndEncodedOnce) {
  HttpRequest req{.method = "GET",
                  .url = "https://example.com/?b=a%20b&a=x+y&c=%7E~&a=w",
                  .headers = {{"X-Amz-Date", "20150830T123600Z"}},
                  .body = ""};
  SigningParts parts = ComputeSignature(req, kSuiteKeys, "us-east-1", "service", SuiteTime());
  auto lines = parts.canonical_request;
  // The newlines around the expected text make it match a whole line, so extra parameters before
  // or after it would fail the test.
  EXPECT_NE(lines.find("\na=w&a=x%20y&b=a%20b&c=~~\n"), std::string::npos) << lines;
}

}  // namespace
}  // namespace tolvia::cloud
