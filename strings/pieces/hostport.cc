/*
 * Parses and prints host:port text and turns IPv4 patterns into numeric ranges. The list parser
 * cuts its input into pieces and passes each to ParseHostOptionalPort, whose result is a view into
 * the text it was given, so hosts that must outlive that text are copied. The range parser builds
 * on ParseIpQuarduple, choosing a different wildcard value for each end. Apart from the list,
 * which is cleared on a bad entry, outputs are written only on success.
 */
#include "strings/pieces/hostport.h"

#include <cstdlib>
#include <cstring>

#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "strings/pieces/cstring_util.h"

namespace TOLVAx_strings {
namespace {

bool ParsePort(absl::string_view text, uint16_t* port) {
  if (text.empty()) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (!absl::ascii_isdigit(c)) return false;
    value = value * 10 + (c - '0');
    // Checking after each digit keeps value small: at most 65535 * 10 + 9 is computed, which
    // cannot overflow 32 bits, however many digits follow.
    if (value > 65535) return false;
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

bool NeedsBrackets(absl::string_view host) {
  // A host that already starts with '[' is left alone, so brackets are not doubled.
  return !host.empty() && host.front() != '[' &&
         host.find(':') != absl::string_view::npos;
}

}  // namespace

bool ParseHostOptionalPort(absl::string_view text, int default_port,
                           absl::string_view* host, uint16_t* port) {
  absl::string_view host_text;
  absl::string_view port_text;
  bool has_port = false;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.rfind(']');
    if (close == absl::string_view::npos) return false;
    // The view excludes the brackets: in "[::1]:443" close is 4, which leaves the three bytes
    // "::1".
    host_text = text.substr(1, close - 1);
    // Brackets are accepted only around a host with a colon, so "[abc]:80" fails.
    if (host_text.find(':') == absl::string_view::npos) return false;
    const absl::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      // The size test rejects a colon with no port after it, as in "[::1]:".
      if (rest.size() < 2 || rest.front() != ':') return false;
      port_text = rest.substr(1);
      has_port = true;
    }
  } else {
    const size_t colon = text.find(':');
    if (colon == absl::string_view::npos ||
        text.find(':', colon + 1) != absl::string_view::npos) {
      host_text = text;  // no port, or a bare IPv6 address
    } else {
      host_text = text.substr(0, colon);
      port_text = text.substr(colon + 1);
      if (port_text.empty()) return false;
      has_port = true;
    }
  }
  uint16_t value;
  if (has_port) {
    if (!ParsePort(port_text, &value)) return false;
  } else {
    // The default is checked only when it is needed, so a caller may pass -1 and still parse text
    // with a port.
    if (default_port < 0 || default_port > 65535) return false;
    value = static_cast<uint16_t>(default_port);
  }
  *host = host_text;
  *port = value;
  return true;
}

bool ParseHostOptionalPortString(absl::string_view text, int default_port,
                                 std::string* host, uint16_t* port) {
  absl::string_view view;
  if (!ParseHostOptionalPort(text, default_port, &view, port)) return false;
  host->assign(view.data(), view.size());
  return true;
}

int ParseHostPortList(const char* text, std::vector<HostPortPair>* out) {
  if (text == nullptr) return 0;
  // gstrsep writes NULs over the separators, so it must work on a copy.
  std::string copy(text);
  char* cursor = copy.data();
  int count = 0;
  while (char* piece = gstrsep(&cursor, " \t\n,")) {
    // Neighbouring separators produce empty pieces: "a:1, b:2" has one between the comma and the
    // space.
    if (*piece == '\0') continue;
    absl::string_view host;
    uint16_t port;
    if (!ParseHostOptionalPort(piece, -1, &host, &port)) {
      // This also frees and removes entries that were in *out before the call.
      HostPortPairVectorClear(out);
      return 0;
    }
    if (out != nullptr) {
      // host points into copy, which ends with this function. The allocation must come from malloc
      // because HostPortPairVectorClear releases it with free.
      char* host_copy = static_cast<char*>(std::malloc(host.size() + 1));
      std::memcpy(host_copy, host.data(), host.size());
      host_copy[host.size()] = '\0';
      out->push_back({host_copy, port});
    }
    ++count;
  }
  return count;
}

void HostPortPairVectorClear(std::vector<HostPortPair>* pairs) {
  if (pairs == nullptr) return;
  for (HostPortPair& pair : *pairs) std::free(pair.host);
  pairs->clear();
}

std::string HostOnlyString(absl::string_view host) {
  if (NeedsBrackets(host)) return absl::StrCat("[", host, "]");
  return std::string(host);
}

std::string HostPortString(absl::string_view host, int port) {
  return absl::StrCat(HostOnlyString(host), ":", port);
}

bool ParseIpQuarduple(absl::string_view text, uint32_t wildcard_value,
                      uint32_t* address) {
  // Only one dot is dropped; a second one leaves an empty fifth part, and the count test fails.
  if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  const std::vector<absl::string_view> parts = absl::StrSplit(text, '.');
  if (parts.size() != 4) return false;
  uint32_t result = 0;
  for (absl::string_view part : parts) {
    if (part.empty()) return false;
    uint32_t value;
    if (part == "*") {
      value = wildcard_value;
    } else {
      // Surrounding whitespace and a "+" are accepted, as by SimpleAtoi.
      int32_t number;
      if (!absl::SimpleAtoi(part, &number) || number < 0) return false;
      value = number > 255 ? 255 : static_cast<uint32_t>(number);
    }
    result = (result << 8) + value;
  }
  *address = result;
  return true;
}

bool ParseIpRange(absl::string_view text, uint32_t* low, uint32_t* high) {
  uint32_t from, to;
  if (const size_t dash = text.find('-'); dash != absl::string_view::npos) {
    if (!ParseIpQuarduple(text.substr(0, dash), 0, &from) ||
        !ParseIpQuarduple(text.substr(dash + 1), 255, &to) || to < from) {
      return false;
    }
  } else if (const size_t slash = text.find('/');
             slash != absl::string_view::npos) {
    uint32_t address;
    int32_t bits;
    if (!ParseIpQuarduple(text.substr(0, slash), 0, &address) ||
        !absl::SimpleAtoi(text.substr(slash + 1), &bits) || bits < 8 ||
        bits > 32) {
      return false;
    }
    // For bits = 8 the shift gives 0x00FFFFFF and the mask 0xFF000000. 32 is handled apart because
    // shifting a 32-bit value by 32 is undefined.
    const uint32_t mask =
        bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    from = address & mask;
    to = address | ~mask;
  } else {
    // The same text is read twice, with wildcards as 0 and then as 255; without a wildcard both
    // ends are equal.
    if (!ParseIpQuarduple(text, 0, &from) ||
        !ParseIpQuarduple(text, 255, &to)) {
      return false;
    }
  }
  *low = from;
  *high = to;
  return true;
}

}  // namespace TOLVAx_strings
