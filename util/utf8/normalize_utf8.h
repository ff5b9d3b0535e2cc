// NormalizeUTF8: normalized forms of UTF-8 text on ICU's Normalizer2, each
// able to record in an OffsetMap how output offsets relate to the input.
//
//   std::string key = NormalizeUTF8::NormalizeForMatch("ＡＢＣ１２３");  // "abc123"
//   OffsetMap map;
//   NormalizeUTF8::NormalizeToGNFC(html, /*is_plain_text=*/false, &out, &map);
//
// - Match ("n4m"): case-folded, width-folded, invisible controls removed,
//   canonically composed; what stored keys and incoming text are compared
//   in. The Html form keeps markup intact and decodes character references.
// - GNFC: NFC that leaves markup alone (< and > stay apart from what
//   follows); references are decoded only in markup mode.
// - Display: GNFC without bidirectional embedding and isolate controls.
// - Decimal digits: every non-ASCII decimal digit becomes its ASCII digit.
//
// The output string is replaced, never appended to; it may be the input's
// own buffer. Maps are reset first. ICU failures are logged at ERROR and
// leave what was written so far. Thread-safe.
#ifndef UTIL_UTF8_NORMALIZE_UTF8_H_
#define UTIL_UTF8_NORMALIZE_UTF8_H_

#include <string>

#include "absl/strings/string_view.h"

class OffsetMap;

class NormalizeUTF8 {
 public:
  static std::string NormalizeForMatch(absl::string_view text);
  static void NormalizeForMatch(absl::string_view text, std::string* out,
                                OffsetMap* map);
  // Whether NormalizeForMatch would leave the text unchanged.
  static bool IsNormalizedForMatch(absl::string_view text);
  // The match form of markup text: references are decoded (those to
  // quotes, ampersand and angle brackets, also full-width ones, are written
  // as entities) and literal full-width ＂＆＇＜＞ become entities, so that
  // folding cannot create markup.
  static void NormalizeForMatchHtml(absl::string_view text, std::string* out,
                                    OffsetMap* map);
  static void NormalizeToGNFC(absl::string_view text, bool is_plain_text,
                              std::string* out, OffsetMap* map);
  static void NormalizeForDisplay(absl::string_view text, bool is_plain_text,
                                  std::string* out, OffsetMap* map);
  static void NormalizeDecimalDigits(absl::string_view text, std::string* out,
                                     OffsetMap* map);
  static void NormalizeDecimalDigits(std::string* text, OffsetMap* map);

  // Resets `map` when it is not null; returns it.
  static OffsetMap* GetOffsetMapEdits(OffsetMap* map);
};

#endif  // UTIL_UTF8_NORMALIZE_UTF8_H_
