#include "platform/http/url_policy.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "net/base/ip_address.h"
#include "platform/http/curl_library.h"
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

// Whether libcurl and the resolver read `host` as an IPv4 number: up to
// four labels of decimal, octal or hexadecimal digits. They rewrite
// "127.1" or "0x7f.1" to 127.0.0.1, so such a host is taken only in the
// one spelling that needs no rewriting, four plain decimal numbers.
bool IsNumericHost(absl::string_view host) {
  const std::vector<absl::string_view> labels = absl::StrSplit(host, '.');
  if (labels.size() > 4) return false;
  for (absl::string_view label : labels) {
    if (absl::ConsumePrefix(&label, "0x") || absl::ConsumePrefix(&label, "0X")) {
      if (!std::all_of(label.begin(), label.end(), absl::ascii_isxdigit)) return false;
    } else if (label.empty() || !std::all_of(label.begin(), label.end(), absl::ascii_isdigit)) {
      return false;
    }
  }
  return true;
}

bool IsDottedQuad(absl::string_view host) {
  const std::vector<absl::string_view> labels = absl::StrSplit(host, '.');
  if (labels.size() != 4) return false;
  for (absl::string_view label : labels) {
    int value = 0;
    if (label.empty() || label.size() > 3 || (label.size() > 1 && label[0] == '0') ||
        !absl::SimpleAtoi(label, &value) || value > 255) {
      return false;
    }
  }
  return true;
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
  // User information ends at the first "@", as libcurl reads it; a later one
  // is left in the host, which refuses it.
  if (size_t at = host_port.find('@'); at != absl::string_view::npos) {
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
  if (!bracketed && IsNumericHost(host) && !IsDottedQuad(host)) {
    return Malformed("a numeric host is taken only as four decimal numbers, such as 127.0.0.1");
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

// The value of one part of a parsed URL; none when the URL has no such
// part.
std::optional<std::string> CurlPart(const CurlLibrary& curl, CURLU* handle, CURLUPart part) {
  char* value = nullptr;
  if (curl.url_get(handle, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl.free(value);
  return out;
}

bool SamePort(absl::string_view ours, const std::optional<std::string>& curls) {
  if (ours.empty() || !curls.has_value()) return ours.empty() && !curls.has_value();
  int a = 0;
  int b = 0;
  return absl::SimpleAtoi(ours, &a) && absl::SimpleAtoi(*curls, &b) && a == b;
}

bool SameHost(absl::string_view ours, absl::string_view curls) {
  if (!absl::ConsumePrefix(&ours, "[") || !absl::ConsumePrefix(&curls, "[")) return ours == curls;
  // libcurl writes IPv6 literals in their shortest form.
  net_base::IPAddress a;
  net_base::IPAddress b;
  return absl::ConsumeSuffix(&ours, "]") && absl::ConsumeSuffix(&curls, "]") &&
         net_base::StringToIPAddress(ours, &a) && net_base::StringToIPAddress(curls, &b) &&
         a == b;
}

// OK when libcurl, reading `url` as a transfer does, finds the scheme, host,
// port and user information that `parts` holds: what the rule judged is
// what the transfer reaches.
absl::Status CheckCurlReadsTheSame(absl::string_view url, const HttpUrl& parts) {
  absl::StatusOr<const CurlLibrary*> loaded = CurlLibrary::Load();
  if (!loaded.ok()) return loaded.status();
  const CurlLibrary& curl = **loaded;
  std::unique_ptr<CURLU, decltype(curl.url_cleanup)> handle(curl.url(), curl.url_cleanup);
  if (handle == nullptr) return absl::ResourceExhaustedError("libcurl could not make a URL handle");
  // The flags a transfer reads CURLOPT_URL with.
  const std::string text(url);
  if (CURLUcode rc = curl.url_set(handle.get(), CURLUPART_URL, text.c_str(),
                                  CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK) {
    return Malformed(absl::StrCat("libcurl reads no URL in it: ", curl.url_strerror(rc)));
  }
  const std::optional<std::string> scheme = CurlPart(curl, handle.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = CurlPart(curl, handle.get(), CURLUPART_HOST);
  const std::optional<std::string> port = CurlPart(curl, handle.get(), CURLUPART_PORT);
  const bool user_info = CurlPart(curl, handle.get(), CURLUPART_USER).has_value() ||
                         CurlPart(curl, handle.get(), CURLUPART_PASSWORD).has_value();
  if (scheme.has_value() && absl::AsciiStrToLower(*scheme) == parts.scheme && host.has_value() &&
      SameHost(parts.host, *host) && SamePort(parts.port, port) &&
      user_info == parts.has_user_info) {
    return absl::OkStatus();
  }
  return Malformed(absl::StrFormat(
      "libcurl reads it as %s://%s%s%s, not as %s", absl::CHexEscape(scheme.value_or("")),
      absl::CHexEscape(host.value_or("")), port.has_value() ? ":" : "", port.value_or(""),
      UrlForMessages(url)));
}

}  // namespace

absl::Status CheckRequestUrl(absl::string_view url) { return ParseRequestUrl(url).status(); }

absl::StatusOr<Route> RequestRoute(absl::string_view url) {
  absl::StatusOr<HttpUrl> parts = ParseRequestUrl(url);
  if (!parts.ok()) return parts.status();
  if (absl::Status same = CheckCurlReadsTheSame(url, *parts); !same.ok()) return same;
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
