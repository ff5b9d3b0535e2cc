#include "platform/http/url_policy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <optional>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "gtest/gtest.h"
#include "platform/http/curl_library.h"

namespace platform::http {
namespace {

enum Verdict { kMalformed, kRefused, kAllowed };

// The scheme and host libcurl's URL parser reads from a URL, as a transfer
// does; none when it reads no URL.
struct CurlReading {
  std::string scheme;
  std::string host;
};

std::optional<CurlReading> ReadWithCurl(const std::string& url) {
  absl::StatusOr<const CurlLibrary*> loaded = CurlLibrary::Load();
  if (!loaded.ok()) return std::nullopt;
  const CurlLibrary& curl = **loaded;
  CURLU* handle = curl.url();
  std::optional<CurlReading> reading;
  char* scheme = nullptr;
  char* host = nullptr;
  if (curl.url_set(handle, CURLUPART_URL, url.c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl.url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl.url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
    reading = CurlReading{scheme, host};
  }
  curl.free(scheme);
  curl.free(host);
  curl.url_cleanup(handle);
  return reading;
}

// Read with the C library, independently of the policy's own reading.
bool IsLoopbackAddressOrLocalhost(std::string host) {
  if (absl::EqualsIgnoreCase(host, "localhost")) return true;
  in_addr v4;
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return false;
  host = host.substr(1, host.size() - 2);
  in6_addr v6;
  if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

// Every URL the fetcher is given and every redirect target goes through
// these: the parse must agree with what libcurl would fetch (hosts with
// ports, IPv6 literals, user info, international names), and only https or
// plain http to a loopback host is allowed.
TEST(UrlPolicyTest, RequestUrlsAreHttpsOrPlainHttpToALoopbackHost) {
  struct Case {
    const char* url;
    Verdict verdict;
  } cases[] = {
      {"http://127.0.0.1:8080/x", kAllowed},
      {"http://127.8.9.10/x", kAllowed},
      {"http://localhost/v1", kAllowed},
      {"http://LocalHost:80/", kAllowed},
      {"http://[::1]:9/v1", kAllowed},
      {"https://[::1]:443/p?q#f", kAllowed},
      {"HTTPS://Models.Example.org", kAllowed},
      {"https://h_1.example?x", kAllowed},
      {"https://user:pw@host/x", kAllowed},
      {"https://b\xc3\xbc" "cher.example/", kAllowed},
      {"https://models.example.org/a%20b.zip", kAllowed},
      {"http://models.example.org/x", kRefused},
      {"http://user:pw@host/x", kRefused},
      {"http://h_1.example?x", kRefused},
      {"http://127.0.0.1.example.com/v1", kRefused},
      {"http://127.0.0.1@example.com/v1", kRefused},
      {"http://0.0.0.0/x", kRefused},
      {"http://[::2]/x", kRefused},
      // Plain http reaches only hosts that keep traffic on this machine; a
      // unique-local prefix is routed to the network like any other.
      {"http://[::ffff:127.0.0.1]:8/x", kAllowed},
      {"http://[::ffff:127.200.0.9]/x", kAllowed},
      {"http://[fd7f:7f7f:7f7f:1::1]:8080/x", kRefused},
      {"http://[fd7f:7f7f:7f7f:1:ffff:ffff:ffff:ffff]/x", kRefused},
      {"http://[fd7f:7f7f:7f7f:2::1]/x", kRefused},
      {"http://[::ffff:10.0.0.1]/x", kRefused},
      {"http://[::127.0.0.1]/x", kRefused},
      {"http://[fe80::1]/x", kRefused},
      {"http://", kMalformed},
      {"http://:80/x", kMalformed},
      {"http://a@/x", kMalformed},
      {"http://host:/x", kMalformed},
      {"http://host:99999/", kMalformed},
      {"http://host:8x/", kMalformed},
      {"http://host:123456/", kMalformed},
      {"http://[::1/x", kMalformed},
      {"http://[]/x", kMalformed},
      {"http://[zz]/", kMalformed},
      {"http://[127.0.0.1]/", kMalformed},
      {"http://[::1]x/", kMalformed},
      {"http://::1/x", kMalformed},
      {"http://ho%41st/", kMalformed},
      {"http://host]/", kMalformed},
      {"http://a,b/", kMalformed},
      {"https://host\\evil.example/", kMalformed},
      {"https://a.b/v 1", kMalformed},
      {"https://a.b/v1\n", kMalformed},
      {"https://a.b/%zz", kMalformed},
      {"https://a.b/x?q=a b", kMalformed},
      {"http://127.0.0.1/x#\x01", kMalformed},
      {"https://a.b/?\x7f", kMalformed},
      {"127.0.0.1/v1", kMalformed},
      {"ftp://127.0.0.1/x", kMalformed},
      {"file:///etc/passwd", kMalformed},
      {"", kMalformed},
      // User information ends at the first "@", as libcurl reads it, and an
      // "@" after the authority belongs to the path, query or fragment.
      {"http://a@b@127.0.0.1/x", kMalformed},
      {"http://u:p@evil.example@127.0.0.1/", kMalformed},
      {"https://a@b@models.example.org/", kMalformed},
      {"http://127.0.0.1:80@evil.example/", kRefused},
      {"http://evil.example:80@127.0.0.1/", kAllowed},
      {"http://@127.0.0.1/", kAllowed},
      {"http://:@127.0.0.1/", kAllowed},
      {"http://127.0.0.1/x@evil.example", kAllowed},
      {"http://127.0.0.1/?u@evil.example", kAllowed},
      {"http://127.0.0.1#@evil.example", kAllowed},
      {"http://evil.example?@127.0.0.1/", kRefused},
      {"http://evil.example#@127.0.0.1/", kRefused},
      {"http://evil.example/@127.0.0.1/", kRefused},
      {"http://evil%40example@127.0.0.1/", kAllowed},
      {"http://u%40v@evil.example/", kRefused},
      {"http://127.0.0.1%40evil.example/", kMalformed},
      {"http://127.0.0.1\\@evil.example/", kRefused},
      {"http://evil.example\\@127.0.0.1/", kAllowed},
      {"http:\\\\127.0.0.1/", kMalformed},
      {"https://127.0.0.1/a\\b", kAllowed},
      // libcurl rewrites numbers it reads as IPv4 (127.1 is 127.0.0.1).
      {"http://127.1/", kMalformed},
      {"https://0x7f000001/", kMalformed},
      {"http://017700000001/", kMalformed},
      {"http://127.0.0.010/", kMalformed},
      {"https://10.0.0.01/", kMalformed},
      {"http://1.2.3.4.5/", kRefused},
      {"http://127.0.0.1.5/", kRefused},
      {"https://[0:0::1]:8/x", kAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    absl::StatusOr<HttpUrl> parts = ParseHttpUrl(c.url);
    absl::Status status = CheckRequestUrl(c.url);
    // What a transfer reaches is read by libcurl: the route check, which
    // reads the URL with libcurl's parser, allows exactly what the rule
    // allows, and plain http only when libcurl's host keeps the traffic on
    // this machine.
    absl::StatusOr<Route> route = RequestRoute(c.url);
    EXPECT_EQ(route.ok(), status.ok()) << route.status();
    const std::optional<CurlReading> curl = ReadWithCurl(c.url);
    if (status.ok() && !curl.has_value()) {
      ADD_FAILURE() << "allowed, but libcurl reads no URL in it";
    } else if (status.ok()) {
      EXPECT_TRUE(curl->scheme == "https" || IsLoopbackAddressOrLocalhost(curl->host))
          << curl->host;
      EXPECT_EQ(parts->loopback, IsLoopbackAddressOrLocalhost(curl->host)) << curl->host;
    }
    EXPECT_EQ(parts.ok(), c.verdict != kMalformed) << parts.status();
    // Messages show a URL exactly when the parse accepts it.
    EXPECT_EQ(UrlForMessages(c.url) == "<malformed URL>", c.verdict == kMalformed);
    EXPECT_EQ(status.ok(), c.verdict == kAllowed) << status;
    if (!status.ok()) EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    if (c.verdict == kRefused) {
      EXPECT_TRUE(absl::StrContains(status.message(), "plain http to")) << status;
    }
  }
}

TEST(UrlPolicyTest, ParsedPartsNameTheHostAndWhatTheUrlCarries) {
  HttpUrl url = *ParseHttpUrl("HTTP://reader:s3cret@[::1]:8080/a/b?token=1");
  EXPECT_EQ(url.scheme, "http");
  EXPECT_EQ(url.host, "[::1]");
  EXPECT_EQ(url.port, "8080");
  EXPECT_EQ(url.path, "/a/b");
  EXPECT_TRUE(url.has_user_info);
  EXPECT_TRUE(url.has_query_or_fragment);
  EXPECT_TRUE(url.loopback);

  url = *ParseHttpUrl("https://Models.Example.org");
  EXPECT_EQ(url.host, "Models.Example.org");
  EXPECT_EQ(url.port, "");
  EXPECT_EQ(url.path, "/");
  EXPECT_FALSE(url.has_user_info || url.has_query_or_fragment || url.loopback);
}

// No proxy ever sees a plain http request, whatever host the policy lets
// plain http reach; https to another host goes as the environment says.
TEST(UrlPolicyTest, PlainHttpAndLoopbackHostsGoDirectly) {
  struct Case {
    const char* url;
    Route route;
  } cases[] = {
      {"http://127.0.0.1:8080/x", Route::kDirect},
      {"http://127.0.0.2/x", Route::kDirect},
      {"http://127.1.2.3:9/x?key=k", Route::kDirect},
      {"http://localhost/x", Route::kDirect},
      {"http://LOCALHOST/x", Route::kDirect},
      {"http://[::1]:9/x", Route::kDirect},
      {"https://127.0.0.2/x", Route::kDirect},
      {"https://[::1]/x", Route::kDirect},
      {"https://models.example.org/a.zip", Route::kEnvironmentProxy},
      {"https://127.0.0.1.example.com/x", Route::kEnvironmentProxy},
      {"https://[::2]/x", Route::kEnvironmentProxy},
      {"http://[::ffff:127.0.0.1]/x", Route::kDirect},
      {"https://[fd7f:7f7f:7f7f:1::1]/x", Route::kEnvironmentProxy},
  };
  for (const Case& c : cases) {
    absl::StatusOr<Route> route = RequestRoute(c.url);
    ASSERT_TRUE(route.ok()) << c.url << ": " << route.status();
    EXPECT_EQ(*route, c.route) << c.url;
  }
  for (const char* refused : {"http://models.example.org/x", "ftp://127.0.0.1/", "127.0.0.1/x",
                              "http://[fd7f:7f7f:7f7f:1::1]/x"}) {
    EXPECT_EQ(RequestRoute(refused).status().code(), absl::StatusCode::kInvalidArgument)
        << refused;
  }
}

// No transfer goes from https down to http, not even to a loopback host; a
// hop's target passes the same rule as a request URL.
TEST(UrlPolicyTest, RedirectsNeverGoFromHttpsDownToHttp) {
  struct Case {
    const char* from;
    const char* to;
    bool allowed;
  } cases[] = {
      {"https://a.example/x", "https://cdn.example/y", true},
      {"http://127.0.0.1:1/x", "http://127.0.0.1:2/y", true},
      {"http://127.0.0.1/x", "https://cdn.example/y", true},
      {"http://localhost/x", "http://[::1]/y", true},
      {"https://a.example/x", "http://127.0.0.1/y", false},
      {"https://a.example/x", "http://a.example/y", false},
      {"https://127.0.0.1/x", "http://127.0.0.1/x", false},
      {"HTTPS://a.example/x", "HTTP://localhost/x", false},
      {"http://127.0.0.1/x", "http://b.example/y", false},
      {"http://127.0.0.1/x", "http://[fd7f:7f7f:7f7f:1::1]:8080/y", false},
      {"http://[::1]/x", "http://[fd7f:7f7f:7f7f:1::2]/y", false},
      {"https://a.example/x", "ftp://a.example/y", false},
      {"https://a.example/x", "file:///etc/passwd", false},
      {"https://a.example/x", "https://", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    absl::Status status = CheckRedirect(c.from, c.to);
    EXPECT_EQ(status.ok(), c.allowed) << status;
    if (!c.allowed) {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_TRUE(absl::StartsWith(status.message(), "Refused the redirect from ")) << status;
    }
  }
}

TEST(UrlPolicyTest, SettingsNameBaseUrlsWithoutSecretsQueriesOrPlainRemoteHttp) {
  struct Case {
    const char* value;
    std::optional<std::string> url;  // none: no URL
    bool ok;
  } cases[] = {
      {nullptr, std::nullopt, true},
      {"", std::nullopt, true},
      {" \t", std::nullopt, true},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080", true},
      {" models.example.org/mirror ", "https://models.example.org/mirror", true},
      {"https://a.b/v1//", "https://a.b/v1", true},
      {"HTTPS://A.B/v1", "HTTPS://A.B/v1", true},
      {"localhost:8080", "https://localhost:8080", true},
      {"127.0.0.1/v1", "https://127.0.0.1/v1", true},
      {"http://models.example.org", std::nullopt, false},
      {"http://127.0.0.1.example.com/v1", std::nullopt, false},
      {"http://[fd7f:7f7f:7f7f:1::1]:8080", std::nullopt, false},
      {"http://[::ffff:127.0.0.1]:8080/", "http://[::ffff:127.0.0.1]:8080", true},
      {"https://h/?q=1", std::nullopt, false},
      {"https://h/v1#f", std::nullopt, false},
      {"https://reader:s3cret@h/v1", std::nullopt, false},
      {"ftp://host", std::nullopt, false},
      {"https://", std::nullopt, false},
      {"https://a.b/v 1", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    absl::StatusOr<std::optional<std::string>> url = UrlFromSetting("TOLVA_X_URL", c.value);
    ASSERT_EQ(url.ok(), c.ok) << url.status();
    if (c.ok) {
      EXPECT_EQ(*url, c.url);
      continue;
    }
    EXPECT_EQ(url.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_TRUE(absl::StartsWith(url.status().message(), "TOLVA_X_URL ")) << url.status();
    EXPECT_FALSE(absl::StrContains(url.status().message(), "s3cret")) << url.status();
  }
}

TEST(UrlPolicyTest, MessagesShowNoUserInfoQueryOrFragment) {
  EXPECT_EQ(UrlForMessages("http://reader:s3cret@127.0.0.1:8/x.zip?token=abc#frag"),
            "http://127.0.0.1:8/x.zip");
  EXPECT_EQ(UrlForMessages("HTTPS://Host"), "https://Host/");
  EXPECT_EQ(UrlForMessages("ftp://host/x"), "<malformed URL>");
  EXPECT_EQ(UrlForMessages("http://a b@host/"), "<malformed URL>");
}

}  // namespace
}  // namespace platform::http
