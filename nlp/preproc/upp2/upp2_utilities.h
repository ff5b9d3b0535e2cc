// Checks the universal preprocessor runs before its rule components, so that
// URLs and e-mail addresses stay whole, and the script back-map its script
// classifier starts from.
//
//   UPP2Utilities::IsValidUrl("example.com");            // true (tried as http://)
//   UPP2Utilities::IsValidUrl("http://localhost");       // false: no dot
//   UPP2Utilities::IsValidAddress("Jo <jo@example.com>"); // true
//
// The checks look at bytes only (no language, no UTF-8 decoding: bytes from
// 0x80 up are opaque), answer false for anything they do not accept, and
// may be called from any thread. Their tables are built once, on first use.
#ifndef TOLVA_NLP_PREPROC_UPP2_UPP2_UTILITIES_H_
#define TOLVA_NLP_PREPROC_UPP2_UPP2_UTILITIES_H_

#include <cstdint>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "util/utf8/unicode/unicodescript.h"

namespace nlp {
namespace universal_preprocessor {

class UPP2Utilities {
 public:
  UPP2Utilities() = delete;

  // An absolute URL with scheme http, https, ftp, pellum-app or ios-app, a
  // plausible host and a real top-level domain (the ICANN section of the
  // Public Suffix List, two-letter country codes); or a relative reference
  // starting "/", "./" or "../". A text without scheme is tried again with
  // "http://" before it. At most 2048 bytes.
  static bool IsValidUrl(absl::string_view text);

  // An address in the syntax of RFC 5322 (addr-spec, name-addr, angle-addr
  // or a group with its mailbox list), widened to accept UTF-8 and obsolete
  // control bytes. The text is judged by the first of group, addr-spec,
  // name-addr and angle-addr that matches a prefix of it, and is valid when
  // that match is the whole text. At most 320 bytes.
  static bool IsValidAddress(absl::string_view text);

  // Code point to the script that the block-to-script table gives it, for
  // the code points whose Unicode Script property says otherwise. A new map
  // on every call.
  static absl::flat_hash_map<int32_t, UnicodeScript> GetScriptEnumMap();
};

// True when every byte of the text is a space (0x20); true for "".
bool EmptyOrSpaceOnly(const char* text, int32_t length);

}  // namespace universal_preprocessor
}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_UPP2_UPP2_UTILITIES_H_
