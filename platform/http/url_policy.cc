#include "platform/http/url_policy.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdint>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/strip.h"
#include "net/base/ip_address.h"
#include "search/common/ostrand_uri/uri.h"
#include "strings/pieces/hostport.h"

namespace platform::http {
namespace {

bool IsHostNameChar(char c) {
  // UTF-8 bytes of an internationalised name are allowed; libcurl encodes them.
  return absl::ascii_isalnum(c) || c == '-' || c == '.' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Hosts whose traffic never leaves this machine: "localhost", 127.0.0.0/8,
// ::1 and IPv4-mapped 127.0.0.0/8. The engine's own loopback test also
// counts a unique-local IPv6 prefix, which the network routes like any
// other address, so it is not asked here.
bool IsLoopbackHost(absl::string_view host) {
  if (absl::EqualsIgnoreCase(host, "localhost")) return true;
  absl::ConsumePrefix(&host, "[");
  absl::ConsumeSuffix(&host, "]");
  net_base::IPAddress address;
  if (!net_base::StringToIPAddress(host, &address)) return false;
  if (address.address_family() == AF_INET6) {
    if (address == net_base::IPAddress::Loopback6()) return true;
    if (!net_base::GetMappedIPv4Address(address, &address)) return false;
  }
  return address.address_family() == AF_INET &&
         net_base::IPAddressToHostUInt32(address) >> 24 == 127;
}

absl::Status Malformed(absl::string_view why) {
  return absl::InvalidArgumentError(absl::StrCat("Malformed URL: ", why));
}

}  // namespace

absl::StatusOr<HttpUrl> ParseHttpUrl(absl::string_view url) {
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) {
      return absl::InvalidArgumentError("URL holds a space or control character");
    }
  }
  HttpUrl parts;
  // The rule judges no query or fragment, and the URI parser would insist on
  // name=value pairs in a query that HTTP leaves free.
  const size_t tail = url.find_first_of("?#");
  parts.has_query_or_fragment = tail != absl::string_view::npos;
  std::string head(url.substr(0, tail));
  const size_t authority = head.find("://");
  if (authority == std::string::npos) {
    return absl::InvalidArgumentError("URL has no scheme and host; expected http:// or https://");
  }
  // An authority without a path ("https://host") is the root.
  if (head.find('/', authority + 3) == std::string::npos) head += '/';
  absl::StatusOr<search_common::ostrand_uri::Uri> uri =
      search_common::ostrand_uri::Uri::Parse(head);
  if (!uri.ok()) return Malformed(uri.status().message());
  parts.scheme = absl::AsciiStrToLower(uri->scheme());
  if (parts.scheme != "http" && parts.scheme != "https") {
    return absl::InvalidArgumentError(
        absl::StrFormat("URL scheme \"%s\" is not allowed; only http and https are",
                        absl::CHexEscape(parts.scheme)));
  }
  absl::string_view host_port = uri->encoded_authority();
  if (size_t at = host_port.rfind('@'); at != absl::string_view::npos) {
    parts.has_user_info = true;
    host_port.remove_prefix(at + 1);
  }
  absl::string_view host;
  uint16_t port_number = 0;
  if (host_port.empty() || host_port.front() == ':') return Malformed("no host");
  if (!TOLVAx_strings::ParseHostOptionalPort(host_port, 0, &host, &port_number)) {
    return Malformed("bad host or port");
  }
  const bool bracketed = absl::StartsWith(host_port, "[");
  net_base::IPAddress v6;
  if (bracketed ? !net_base::StringToIPAddress(host, &v6) || v6.address_family() != AF_INET6
                : host.empty() || !std::all_of(host.begin(), host.end(), IsHostNameChar)) {
    return Malformed("bad host or port");
  }
  parts.host = bracketed ? absl::StrCat("[", host, "]") : std::string(host);
  const size_t colon = host_port.rfind(':');
  if (colon != absl::string_view::npos && (!bracketed || colon > host_port.find(']'))) {
    parts.port = std::string(host_port.substr(colon + 1));
  }
  parts.path = uri->encoded_path();
  parts.loopback = IsLoopbackHost(parts.host);
  return parts;
}

namespace {

// The parts of `url` when a request may go there.
absl::StatusOr<HttpUrl> ParseRequestUrl(absl::string_view url) {
  absl::StatusOr<HttpUrl> parts = ParseHttpUrl(url);
  if (!parts.ok() || parts->https() || parts->loopback) return parts;
  return absl::InvalidArgumentError(
      absl::StrFormat("plain http to %s is refused: only a loopback host is reached without https",
                      parts->host));
}

}  // namespace

absl::Status CheckRequestUrl(absl::string_view url) { return ParseRequestUrl(url).status(); }

absl::StatusOr<Route> RequestRoute(absl::string_view url) {
  absl::StatusOr<HttpUrl> parts = ParseRequestUrl(url);
  if (!parts.ok()) return parts.status();
  // Asked of the scheme as well as the host, so that no widening of what
  // plain http may reach ever sends it through a proxy.
  return !parts->https() || parts->loopback ? Route::kDirect : Route::kEnvironmentProxy;
}

absl::Status CheckRedirect(absl::string_view from, absl::string_view to) {
  absl::StatusOr<HttpUrl> target = ParseRequestUrl(to);
  if (!target.ok()) {
    return absl::InvalidArgumentError(absl::StrFormat(
        "Refused the redirect from %s: %s", UrlForMessages(from), target.status().message()));
  }
  absl::StatusOr<HttpUrl> source = ParseHttpUrl(from);
  if (!source.ok() || (source->https() && !target->https())) {
    return absl::InvalidArgumentError(absl::StrFormat(
        "Refused the redirect from %s to %s: a transfer never goes from https down to http",
        UrlForMessages(from), UrlForMessages(to)));
  }
  return absl::OkStatus();
}

absl::StatusOr<std::optional<std::string>> UrlFromSetting(absl::string_view setting,
                                                          const char* value) {
  std::string url(absl::StripAsciiWhitespace(value == nullptr ? "" : value));
  if (url.empty()) return std::nullopt;
  if (!absl::StrContains(url, "://")) url = absl::StrCat("https://", url);
  while (absl::EndsWith(url, "/")) url.pop_back();
  absl::StatusOr<HttpUrl> parts = ParseRequestUrl(url);
  absl::Status status = parts.status();
  if (status.ok() && (parts->has_user_info || parts->has_query_or_fragment)) {
    status = absl::InvalidArgumentError("it holds user information, a query or a fragment");
  }
  if (!status.ok()) {
    return absl::InvalidArgumentError(absl::StrFormat(
        "%s is not an https URL (plain http only to a loopback host) with a host and without "
        "user information, query or fragment: %s",
        setting, status.message()));
  }
  return url;
}

std::string UrlForMessages(absl::string_view url) {
  absl::StatusOr<HttpUrl> parts = ParseHttpUrl(url);
  if (!parts.ok()) return "<malformed URL>";
  return absl::StrCat(parts->scheme, "://", parts->host, parts->port.empty() ? "" : ":",
                      parts->port, parts->path);
}

}  // namespace platform::http
