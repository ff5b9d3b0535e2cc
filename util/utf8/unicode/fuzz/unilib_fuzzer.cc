// UTF-8 validity, coercion and case functions on any bytes. The three
// validity levels agree with their spans and with each other, coercion
// gives valid text (the same text when it already was), and the
// conversions give valid text that never overruns the buffer they are
// handed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/unicode/unilib.h"

namespace {

// Names the conversion in the failure message, since all callers fail on this same line.
void CheckValid(const std::string& text, const char* what) {
  FUZZ_CHECK(UniLib::IsStructurallyValid(text)) << what << " gave invalid UTF-8";
}

// A buffer form run into a heap block of exactly `dst_len` bytes.
template <typename Convert>
void IntoSmallBuffer(absl::string_view src, int dst_len, Convert convert) {
  // With a positive dst_len the block has no slack, so a memory checker sees a write even one byte
  // too far.
  std::unique_ptr<char[]> dst(new char[dst_len > 0 ? dst_len : 1]);
  // Both start at a value the checks below reject, so a conversion that leaves a count unset
  // fails.
  int consumed = -1;
  int filled = -1;
  convert(src.data(), static_cast<int>(src.size()), dst.get(), dst_len, &consumed, &filled);
  FUZZ_CHECK(consumed >= 0 && consumed <= static_cast<int>(src.size())) << consumed;
  FUZZ_CHECK(filled >= 0 && filled <= dst_len) << filled << " of " << dst_len;
}

}  // namespace

TOLVA_FUZZ_TARGET(unilib_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view raw(reinterpret_cast<const char*>(data), size);
  const int n = static_cast<int>(size);

  const bool valid = UniLib::IsStructurallyValid(raw);
  // Text is valid exactly when the valid span covers all of it, so the yes-or-no answer and the
  // span are checked against each other. The next two levels are tested in the same way.
  FUZZ_CHECK(valid == (UniLib::SpanStructurallyValid(raw) == n));
  const bool interchange = UniLib::IsInterchangeValid(raw);
  FUZZ_CHECK(interchange == (UniLib::SpanInterchangeValid(raw) == n));
  // Reads as an implication: interchange-valid text must be structurally valid. With the ASCII
  // check below, each stricter level lies within the looser one.
  FUZZ_CHECK(!interchange || valid);
  const bool ascii = UniLib::IsInterchangeValid7BitAscii(raw);
  FUZZ_CHECK(ascii == (UniLib::SpanInterchangeValid7BitAscii(raw) == n));
  FUZZ_CHECK(!ascii || interchange);
  // The results of these two calls are dropped; they run only to show that arbitrary bytes do no
  // harm.
  UniLib::IsValidLatin1(raw.data(), n);
  UniLib::IsUTF8ValidCodepoint(raw);
  // A lead byte can announce more bytes than there are: for the single byte E3 it announces 3, yet
  // the answer may be at most 1.
  FUZZ_CHECK(UniLib::CompleteCharLength(raw.data(), n) <= n);
  // Trimming changes the view it is given, and raw is still needed whole further down.
  absl::string_view trimmed = raw;
  UTF8TrimToChars(&trimmed);

  std::string coerced(raw);
  UniLib::CoerceToStructurallyValid(&coerced, ' ');
  // Each bad byte is replaced by one space, so the length has to stay the same.
  FUZZ_CHECK(coerced.size() == size);
  CheckValid(coerced, "CoerceToStructurallyValid");
  FUZZ_CHECK(!valid || coerced == raw) << "valid text was changed";
  std::string scratch;
  FUZZ_CHECK(UniLib::MaybeCoerceToStructurallyValid(raw, &scratch, ' ') == coerced);
  const std::string fffd = UniLib::CoerceToStructurallyValidWithFFFD(raw);
  // No length is compared here, because U+FFFD takes three bytes in UTF-8.
  CheckValid(fffd, "CoerceToStructurallyValidWithFFFD");
  FUZZ_CHECK(!valid || fffd == raw);
  const std::string interchanged = UniLib::CoerceToInterchangeValid(raw, ' ');
  FUZZ_CHECK(interchanged.size() == size);
  FUZZ_CHECK(UniLib::IsInterchangeValid(interchanged)) << "CoerceToInterchangeValid";
  // Text that passed before the coercion must come back unchanged.
  FUZZ_CHECK(!interchange || interchanged == raw);

  // The conversions repair what they are given; run them on the raw bytes
  // and on the repaired text.
  for (absl::string_view text : {raw, absl::string_view(coerced)}) {
    // Both views stay usable through the loop, as coerced is not modified after this point.
    const char* p = text.data();
    const int len = static_cast<int>(text.size());
    CheckValid(UniLib::ToLower(text), "ToLower");
    CheckValid(UniLib::ToUpper(text), "ToUpper");
    CheckValid(UniLib::ToTitle(p, len), "ToTitle");
    CheckValid(UniLib::ToFolded(text), "ToFolded");
    CheckValid(UniLib::FullwidthToHalfwidth(p, len, true), "FullwidthToHalfwidth");
    CheckValid(UniLib::FullwidthToHalfwidth(p, len, false), "FullwidthToHalfwidth");
    CheckValid(UniLib::FullwidthAlphanumToHalfwidth(p, len), "FullwidthAlphanumToHalfwidth");
    CheckValid(UniLib::FullwidthKatakanaToHalfwidth(p, len), "FullwidthKatakanaToHalfwidth");
    const std::string escaped = UniLib::UTF8EscapeString(text);
    FUZZ_CHECK(UniLib::IsInterchangeValid7BitAscii(escaped) || escaped.empty())
        << "UTF8EscapeString gave more than ASCII";
    for (bool ja : {false, true}) {
      // ToLowerHack appends to the map, so each round needs a fresh one; edits left from the round
      // before would shift the end offsets checked below.
      OffsetMap map;
      const std::string lower = UniLib::ToLowerHack(p, len, ja, &map);
      CheckValid(lower, "ToLowerHack");
      // The end of one text must map to the end of the other, in both directions. That holds only
      // if the recorded spans add up to both full lengths, so a forgotten edit shows up here.
      FUZZ_CHECK(map.MapBack(static_cast<int>(lower.size())) == len) << map.DebugString();
      FUZZ_CHECK(map.MapForward(len) == static_cast<int>(lower.size())) << map.DebugString();
    }
    // Buffer forms into blocks too small and just large enough.
    for (int dst_len : {0, len / 2, len, 3 * len + 4}) {
      // For a text of 5 bytes the blocks are 0, 2, 5 and 19 bytes. The lambdas bring functions
      // with different parameters to the one signature that IntoSmallBuffer calls.
      IntoSmallBuffer(text, dst_len, [](const char* s, int sl, char* d, int dl, int* c, int* f) {
        UniLib::ToLower(s, sl, d, dl, c, f, nullptr);
      });
      IntoSmallBuffer(text, dst_len, [](const char* s, int sl, char* d, int dl, int* c, int* f) {
        UniLib::ToUpper(s, sl, d, dl, c, f);
      });
      IntoSmallBuffer(text, dst_len, [](const char* s, int sl, char* d, int dl, int* c, int* f) {
        UniLib::ToFolded(s, sl, d, dl, c, f);
      });
      IntoSmallBuffer(text, dst_len, [](const char* s, int sl, char* d, int dl, int* c, int* f) {
        UniLib::UTF8EscapeString(s, sl, d, dl, c, f);
      });
      IntoSmallBuffer(text, dst_len, [](const char* s, int sl, char* d, int dl, int* c, int* f) {
        UniLib::FullwidthToHalfwidth(s, sl, d, dl, false, c, f);
      });
      IntoSmallBuffer(text, dst_len, [](const char* s, int sl, char* d, int dl, int* c, int* f) {
        UniLib::FullwidthKatakanaToHalfwidth(s, sl, d, dl, c, f);
      });
    }
  }
  return 0;
}
