#include "translating/native_app/dictionary/text_layout.h"

#include <string>
#include <vector>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace translating::native_app::mergeddict {
namespace {

using ::testing::ElementsAreArray;

// Line breaks and tabs cut a text into lines; each run of them, with the
// spaces beside it, is one break kept as the text has it.
TEST(SplitLinesTest, CutsAtEveryKindOfBreakAndKeepsItWhole) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
    std::vector<std::string> breaks;
  } cases[] = {
      {"", {""}, {}},
      {"Hallo Welt", {"Hallo Welt"}, {}},
      {"Hallo  Welt. Guten Tag.", {"Hallo  Welt. Guten Tag."}, {}},
      {"Hallo\nGuten Morgen", {"Hallo", "Guten Morgen"}, {"\n"}},
      {"Hallo\r\nWelt", {"Hallo", "Welt"}, {"\r\n"}},
      {"Ha\rllo", {"Ha", "llo"}, {"\r"}},
      {"Hallo\tWelt", {"Hallo", "Welt"}, {"\t"}},
      {"a\vb\fc", {"a", "b", "c"}, {"\v", "\f"}},
      {"a\u0085b\u2028c\u2029d", {"a", "b", "c", "d"}, {"\u0085", "\u2028", "\u2029"}},
      {"Hallo \n  Welt", {"Hallo", "Welt"}, {" \n  "}},
      {"Hallo\n\r\n\t \nWelt", {"Hallo", "Welt"}, {"\n\r\n\t \n"}},
      {"\nHallo", {"", "Hallo"}, {"\n"}},
      {"Hallo\n", {"Hallo", ""}, {"\n"}},
      {" Hallo \t", {" Hallo", ""}, {" \t"}},
      {"\r\n", {"", ""}, {"\r\n"}},
      {"Eins. Zwei.\nDrei. Vier.", {"Eins. Zwei.", "Drei. Vier."}, {"\n"}},
      // Other white space and invisible marks are no line break.
      {"a\u00A0b\u3000c\u200Bd", {"a\u00A0b\u3000c\u200Bd"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::CHexEscape(c.text));
    const TextLines cut = SplitLines(c.text);
    EXPECT_THAT(cut.lines, ElementsAreArray(c.lines));
    EXPECT_THAT(cut.breaks, ElementsAreArray(c.breaks));
    // Nothing is lost: lines and breaks put back together are the text.
    std::string joined;
    for (size_t i = 0; i < cut.lines.size(); ++i) {
      absl::StrAppend(&joined, cut.lines[i], i < cut.breaks.size() ? cut.breaks[i] : "");
    }
    EXPECT_EQ(joined, c.text);
  }
}

}  // namespace
}  // namespace translating::native_app::mergeddict
