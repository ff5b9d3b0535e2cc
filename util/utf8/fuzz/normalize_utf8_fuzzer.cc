// The normalized forms of any text, and HTML character references in it.
// Every form gives a map whose ends are the ends of input and output, and
// valid UTF-8 for valid text (ill-formed bytes pass through); on valid text
// the match form is idempotent and says so of its output; a reference read
// never reaches past the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/utf8/htmlutils.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/unicode/unilib.h"
#include "util/utf8/normalize_utf8.h"

namespace {

// Ill-formed bytes pass through the forms as they are; valid text stays
// valid.
void CheckForm(absl::string_view in, const std::string& out, OffsetMap& map, const char* what) {
  FUZZ_CHECK(!UniLib::IsStructurallyValid(in) || UniLib::IsStructurallyValid(out))
      << what << " gave invalid UTF-8";
  FUZZ_CHECK(map.MapBack(static_cast<int>(out.size())) == static_cast<int>(in.size()))
      << what << ": " << map.DebugString();
  FUZZ_CHECK(map.MapForward(static_cast<int>(in.size())) == static_cast<int>(out.size()))
      << what << ": " << map.DebugString();
}

}  // namespace

TOLVA_FUZZ_TARGET(normalize_utf8_fuzzer) {
  tolva_fuzz::QuietLogs();
  // A copy of exactly the text's size, so that a read past it is caught.
  std::unique_ptr<char[]> exact(new char[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(exact.get(), data, size);
  const absl::string_view text(exact.get(), size);

  const bool valid = UniLib::IsStructurallyValid(text);
  const std::string match = NormalizeUTF8::NormalizeForMatch(text);
  FUZZ_CHECK(!valid || UniLib::IsStructurallyValid(match));
  FUZZ_CHECK(!valid || NormalizeUTF8::IsNormalizedForMatch(match))
      << "the match form is not normalized";
  FUZZ_CHECK(!valid || NormalizeUTF8::NormalizeForMatch(match) == match) << "not idempotent";
  if (valid) FUZZ_CHECK(NormalizeUTF8::IsNormalizedForMatch(text) == (match == text));

  std::string out;
  OffsetMap map;
  NormalizeUTF8::NormalizeForMatch(text, &out, &map);
  FUZZ_CHECK(out == match);
  CheckForm(text, out, map, "NormalizeForMatch");
  NormalizeUTF8::NormalizeForMatchHtml(text, &out, &map);
  CheckForm(text, out, map, "NormalizeForMatchHtml");
  for (bool plain : {false, true}) {
    NormalizeUTF8::NormalizeToGNFC(text, plain, &out, &map);
    CheckForm(text, out, map, "NormalizeToGNFC");
    NormalizeUTF8::NormalizeForDisplay(text, plain, &out, &map);
    CheckForm(text, out, map, "NormalizeForDisplay");
  }
  NormalizeUTF8::NormalizeDecimalDigits(text, &out, &map);
  CheckForm(text, out, map, "NormalizeDecimalDigits");
  // In place.
  std::string in_place(text);
  NormalizeUTF8::NormalizeToGNFC(in_place, true, &in_place, nullptr);
  FUZZ_CHECK(!valid || UniLib::IsStructurallyValid(in_place));

  for (size_t at = text.find('&'); at != absl::string_view::npos; at = text.find('&', at + 1)) {
    int consumed = -1;
    const int cp =
        utf8::HtmlUtils::ReadEntity(text.data() + at, static_cast<int>(size - at), &consumed);
    FUZZ_CHECK(consumed >= 1 && consumed <= static_cast<int>(size - at)) << consumed;
    FUZZ_CHECK(cp == -1 ? consumed == 1 : cp >= 0) << cp;
  }
  return 0;
}
