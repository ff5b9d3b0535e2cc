// The one rule for where HTTP requests may go: every configured URL (the
// model hosts, the remote-configuration services, the usage-log upload), every
// request URL the fetcher is given and every redirect it follows.
//
//   https://models.example.org/mirror   allowed
//   http://127.0.0.1:8080               allowed (plain http to a loopback host)
//   http://models.example.org           refused (plain http to another host)
//
//   absl::StatusOr<std::optional<std::string>> base =
//       UrlFromSetting("TOLVA_MODEL_EDGE_URL", std::getenv("TOLVA_MODEL_EDGE_URL"));
//   CheckRequestUrl("https://host/a.zip");                          // OK
//   CheckRedirect("https://host/a.zip", "http://127.0.0.1/a.zip");  // refused: https to http
//
// URLs are parsed with the tree's URI parser (search/common/ostrand_uri) and
// host-and-port parser (strings/pieces/hostport.h), which read them as
// libcurl does (user information ends at the first "@"); RequestRoute, asked
// before every transfer and every hop, also reads the URL with libcurl's own
// parser and refuses one the two read differently. Nothing here resolves
// names.
#ifndef TOLVA_PLATFORM_HTTP_URL_POLICY_H_
#define TOLVA_PLATFORM_HTTP_URL_POLICY_H_

#include <optional>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace platform::http {

// An absolute http or https URL cut into the parts the rule judges.
struct HttpUrl {
  // "http" or "https", lower case.
  std::string scheme;
  // The host as written; an IPv6 literal keeps its brackets.
  std::string host;
  // Digits as written, or empty.
  std::string port;
  // The path as written, "/" when the URL has none.
  std::string path;
  bool has_user_info = false;
  bool has_query_or_fragment = false;
  // "localhost", an address in 127.0.0.0/8, ::1 or IPv4-mapped 127.0.0.0/8:
  // hosts that traffic reaches without leaving this machine.
  bool loopback = false;

  bool https() const { return scheme == "https"; }
};

// INVALID_ARGUMENT unless `url` is an absolute http or https URL with a host
// (letters, digits, "-", ".", "_" and UTF-8 bytes, or an IPv6 literal in
// brackets) and an optional port, without spaces or control characters.
absl::StatusOr<HttpUrl> ParseHttpUrl(absl::string_view url);

// Whether a request may go to `url`: https, or plain http to a loopback
// host. INVALID_ARGUMENT naming the fault otherwise.
absl::Status CheckRequestUrl(absl::string_view url);

// How a request reaches its URL's host.
enum class Route {
  // Straight to the host, never through a proxy: every plain http request
  // (only a loopback host is reached so) and every request to a loopback
  // host, so that no proxy sees what such a request carries.
  kDirect,
  // Through the proxy the environment names for the host, if any.
  kEnvironmentProxy,
};

// The route of a request to `url`; the errors of CheckRequestUrl when the
// request may not go there at all, INVALID_ARGUMENT when libcurl, reading
// `url` as a transfer does, finds another scheme, host, port or user
// information than the rule judged, and UNAVAILABLE when libcurl cannot be
// loaded.
absl::StatusOr<Route> RequestRoute(absl::string_view url);

// Whether a redirect from `from` may be followed to `to`: `to` passes
// CheckRequestUrl and the hop does not go from https down to http.
absl::Status CheckRedirect(absl::string_view from, absl::string_view to);

// The URL a setting's value names: surrounding white space and trailing "/"
// removed, "https://" put before a value without a scheme. None when the
// value is absent or blank. INVALID_ARGUMENT, with a message naming
// `setting` but not the value, when the URL fails CheckRequestUrl or holds
// user information, a query or a fragment.
absl::StatusOr<std::optional<std::string>> UrlFromSetting(absl::string_view setting,
                                                          const char* value);

// Scheme, host, port and path only: user information and queries may carry
// secrets and do not belong in messages that get logged. "<malformed URL>"
// exactly when ParseHttpUrl refuses `url`.
std::string UrlForMessages(absl::string_view url);

}  // namespace platform::http

#endif  // TOLVA_PLATFORM_HTTP_URL_POLICY_H_
