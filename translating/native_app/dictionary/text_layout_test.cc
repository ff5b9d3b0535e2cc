#include "translating/native_app/dictionary/text_layout.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/types/span.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace translating::native_app::mergeddict {
namespace {

using Place = LaidOutSentence::Place;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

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

// `text` repeated `times` times with `between` in between.
std::string Repeated(absl::string_view text, absl::string_view between, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) absl::StrAppend(&out, i == 0 ? "" : between, text);
  return out;
}

// A sentence and where it stands, as a test writes them.
struct Laid {
  std::string text;
  Place place;
  std::string before;
  bool whole_word = false;
  bool operator==(const Laid& other) const {
    return text == other.text && place == other.place && before == other.before &&
           whole_word == other.whole_word;
  }
};
void PrintTo(const Laid& laid, std::ostream* out) {
  *out << "{\"" << absl::CHexEscape(laid.text.substr(0, 40)) << "\" (" << laid.text.size()
       << " bytes), place " << static_cast<int>(laid.place) << ", before \""
       << absl::CHexEscape(laid.before) << "\"" << (laid.whole_word ? ", whole word" : "") << "}";
}

// The sentences of `text` and what follows the last one.
std::vector<Laid> LayOut(absl::string_view text, bool split, std::string* rest = nullptr) {
  TextLayout layout(text, split, i18n::languages::GERMAN);
  std::vector<Laid> laid;
  LaidOutSentence sentence;
  while (layout.Next(&sentence)) {
    laid.push_back(
        {std::string(sentence.text), sentence.place, sentence.before, sentence.whole_word});
  }
  if (rest != nullptr) *rest = layout.rest();
  return laid;
}

// A text's sentences come line by line: the first of a line after the
// breaks since the sentence before, the others of its line after one
// space; a line without a sentence adds its break to the next one's.
TEST(TextLayoutTest, SentencesStandAfterTheBreaksOfTheirLines) {
  const struct {
    std::string text;
    bool split;
    std::vector<Laid> sentences;
    std::string rest;
  } cases[] = {
      {"", true, {}, ""},
      {"\n\r\n", true, {}, "\n\r\n"},
      {"Hallo. Guten Tag.",
       true,
       {{"Hallo.", Place::kLineStart, ""}, {"Guten Tag.", Place::kInLine, ""}},
       ""},
      {"Hallo. Guten Tag.", false, {{"Hallo. Guten Tag.", Place::kLineStart, ""}}, ""},
      {"\nHallo.\t \nGuten Tag.\n",
       true,
       {{"Hallo.", Place::kLineStart, "\n"}, {"Guten Tag.", Place::kLineStart, "\t \n"}},
       "\n"},
      {"Hallo\n\n\nWelt",
       false,
       {{"Hallo", Place::kLineStart, ""}, {"Welt", Place::kLineStart, "\n\n\n"}},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::CHexEscape(c.text));
    std::string rest;
    EXPECT_THAT(LayOut(c.text, c.split, &rest), ElementsAreArray(c.sentences));
    EXPECT_EQ(rest, c.rest);
  }
}

// The pieces of `text`, one sentence longer than a piece: more than one,
// none longer than a piece or a whole word, each after the first continuing
// it after `space`, and together the text.
std::vector<Laid> ExpectCutAt(const std::string& text, const std::string& space) {
  const std::vector<Laid> pieces = LayOut(text, /*split=*/false);
  EXPECT_GT(pieces.size(), 1u);
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_LE(pieces[i].text.size(), kLongSentenceBytes);
    EXPECT_FALSE(pieces[i].whole_word);
    EXPECT_EQ(pieces[i].place, i == 0 ? Place::kLineStart : Place::kContinuation);
    if (i > 0) EXPECT_EQ(pieces[i].before, space);
    absl::StrAppend(&joined, pieces[i].before, pieces[i].text);
  }
  EXPECT_TRUE(joined == text);
  return pieces;
}

// A sentence longer than kLongSentenceBytes is cut into pieces of at most
// that many bytes at white space, each piece after the first continuing
// the sentence after the white space the text has at its cut, whatever
// kind: nothing is lost or changed between the pieces.
TEST(TextLayoutTest, ALongSentenceIsCutAtItsOwnWhiteSpace) {
  for (const std::string space :
       {" ", "  ", "\u00A0", "\u202F", "\u3000", "\u1680", "\u2003", " \u00A0 "}) {
    SCOPED_TRACE(absl::CHexEscape(space));
    EXPECT_GT(ExpectCutAt(Repeated("Hausboot", space, 3000), space).size(), 2u);
  }
}

// Without white space in reach, a long sentence is cut between two words
// written together (at a sign, between Han words) and continues after
// nothing; a word longer than a piece is a whole word of its own, however
// long, which no engine sees.
TEST(TextLayoutTest, ALongWordIsAPieceOfItsOwn) {
  const std::string x(kLongSentenceBytes - 1, 'x');
  std::string accents;
  for (int i = 0; i < 5000; ++i) accents += "\u0301";
  const std::string q(20000, 'q');
  const struct {
    std::string text;
    std::vector<Laid> pieces;
  } cases[] = {
      {x + "Haus", {{x + "Haus", Place::kLineStart, "", true}}},
      {x + "Haus ist klein.",
       {{x + "Haus", Place::kLineStart, "", true}, {"ist klein.", Place::kContinuation, " "}}},
      {"Das Haus " + q + " ist klein",
       {{"Das Haus", Place::kLineStart, ""},
        {q, Place::kContinuation, " ", true},
        {"ist klein", Place::kContinuation, " "}}},
      {"(" + x + "Haus)",
       {{"(", Place::kLineStart, ""},
        {x + "Haus", Place::kContinuation, "", true},
        {")", Place::kContinuation, ""}}},
      {"a" + accents + " ist klein",
       {{"a" + accents, Place::kLineStart, "", true}, {"ist klein", Place::kContinuation, " "}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::CHexEscape(c.text.substr(0, 40)));
    EXPECT_THAT(LayOut(c.text, /*split=*/false), ElementsAreArray(c.pieces));
  }
  for (const std::string& text : {Repeated("Haus", ",", 3000), Repeated("東京日本", "", 1000)}) {
    SCOPED_TRACE(absl::CHexEscape(text.substr(0, 40)));
    const std::vector<Laid> pieces = ExpectCutAt(text, "");
    // Cut between words, never inside one.
    for (size_t i = 1; i < pieces.size(); ++i) {
      EXPECT_TRUE(
          absl::StartsWith(pieces[i].text, ",") || absl::StartsWith(pieces[i].text, "Haus") ||
          absl::StartsWith(pieces[i].text, "東京") || absl::StartsWith(pieces[i].text, "日本"))
          << absl::CHexEscape(pieces[i].text.substr(0, 12));
    }
  }
}

// Translates each sentence as "<sentence>", and records the groups.
struct Bracketing {
  absl::Status operator()(absl::Span<const LaidOutSentence> group,
                          std::vector<std::string>* translations) const {
    size_t bytes = 0;
    for (const LaidOutSentence& sentence : group) {
      EXPECT_FALSE(sentence.whole_word);
      bytes += sentence.text.size();
      if (sentence.text == "kaputt") return absl::InternalError("broken");
      translations->push_back(absl::StrCat("<", sentence.text, ">"));
    }
    groups.push_back(group.size());
    group_bytes.push_back(bytes);
    return absl::OkStatus();
  }
  // What the groups held, one entry each.
  mutable std::vector<size_t> groups;
  mutable std::vector<size_t> group_bytes;
};

// TranslateLaidOut of German texts.
absl::Status TranslateTexts(const std::vector<absl::string_view>& texts, bool split,
                            TranslateGroup translate, std::vector<std::string>* answers,
                            size_t* count = nullptr) {
  return TranslateLaidOut(texts, split, i18n::languages::GERMAN, translate, answers, count);
}

// Each answer is its text's sentences translated and put back where they
// stood: the breaks of the text between lines, one space between the
// sentences of a line, the text's white space between the pieces of a long
// sentence, and a whole word as written (composed). A piece cut between two
// words written together follows the one before after a space where the
// translations stand apart.
TEST(TranslateLaidOutTest, TranslationsStandWhereTheirSentencesStood) {
  const std::string x(kLongSentenceBytes - 1, 'x');
  std::string accents;
  for (int i = 0; i < 5000; ++i) accents += "\u0301";
  const struct {
    std::string text;
    std::string answer;
  } cases[] = {
      {"", ""},
      {"\n", "\n"},
      {"Hallo. Welt.\nJa\t", "<Hallo.> <Welt.>\n<Ja>\t"},
      {"\r\nHallo \n Welt", "\r\n<Hallo> \n <Welt>"},
      {x + "Haus ist klein.", x + "Haus <ist klein.>"},
      {"Ja (" + x + "Haus).", "<Ja> <(> " + x + "Haus <).>"},
      {"a" + accents + " ist klein.", "\u00E1" + accents.substr(2) + " <ist klein.>"},
      {"Ja.\u3000" + Repeated("Haus", "\u3000", 3000) + "\nNein",
       absl::StrCat("<Ja.> <", Repeated("Haus", "\u3000", 1170), ">\u3000<",
                    Repeated("Haus", "\u3000", 1170), ">\u3000<", Repeated("Haus", "\u3000", 660),
                    ">\n<Nein>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::CHexEscape(c.text.substr(0, 40)));
    Bracketing bracketing;
    std::vector<std::string> answers;
    ASSERT_TRUE(TranslateTexts({c.text}, true, bracketing, &answers).ok());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(absl::CHexEscape(answers[0]), absl::CHexEscape(c.answer));
  }
}

// Translations that copy their sentences give back every text as it is:
// no character is lost, added or changed at a cut, between lines or around
// a whole word, with sentence splitting on and off.
TEST(TranslateLaidOutTest, CopiesGiveBackTheText) {
  const std::string x(3 * kLongSentenceBytes, 'x');
  const std::string texts[] = {
      "Hallo. Welt.\r\n\r\nJa\t ",
      "\n\n Hallo \u2028",
      Repeated("Das Haus ist klein", " ", 3000),
      Repeated("Das Haus ist klein", "  \u00A0", 3000),
      Repeated("Haus", ",", 5000),
      Repeated("東京日本", "", 2000),
      "Das Haus " + x + " ist klein. " + x + "\n" + x,
      Repeated(Repeated("a", "\n", 3000), " \t ", 3),
  };
  const auto copy = [](absl::Span<const LaidOutSentence> group,
                       std::vector<std::string>* translations) {
    for (const LaidOutSentence& sentence : group) translations->emplace_back(sentence.text);
    return absl::OkStatus();
  };
  for (const bool split : {true, false}) {
    std::vector<std::string> answers;
    ASSERT_TRUE(TranslateTexts(std::vector<absl::string_view>(std::begin(texts), std::end(texts)),
                               split, copy, &answers)
                    .ok());
    ASSERT_EQ(answers.size(), std::size(texts));
    for (size_t i = 0; i < answers.size(); ++i) {
      EXPECT_TRUE(answers[i] == texts[i])
          << split << " " << absl::CHexEscape(texts[i].substr(0, 40));
    }
  }
}

// The engines see at most kSentenceGroupSentences sentences and
// kSentenceGroupBytes bytes at a time, whatever the lines; the groups of a
// batch hold the sentences of several texts.
TEST(TranslateLaidOutTest, GroupsAreBoundedBySentencesAndBytes) {
  const std::string many_lines = Repeated("a", "\n", 10 * kSentenceGroupSentences + 3);
  const std::string long_lines = Repeated(std::string(1000, 'b'), "\n", 100);
  const std::string long_sentences = Repeated(Repeated("Haus", " ", 1600), ".\n", 10);
  for (const std::string& text : {many_lines, long_lines, long_sentences}) {
    Bracketing bracketing;
    std::vector<std::string> answers;
    size_t count = 0;
    ASSERT_TRUE(TranslateTexts({text}, true, bracketing, &answers, &count).ok());
    size_t sentences = 0;
    for (size_t k = 0; k < bracketing.groups.size(); ++k) {
      EXPECT_LE(bracketing.groups[k], kSentenceGroupSentences);
      EXPECT_LE(bracketing.group_bytes[k], kSentenceGroupBytes);
      sentences += bracketing.groups[k];
    }
    EXPECT_EQ(sentences, count);
  }
  Bracketing bracketing;
  std::vector<std::string> answers;
  ASSERT_TRUE(
      TranslateTexts({"Hallo\nWelt", "", "\n", "Ja. Nein."}, true, bracketing, &answers).ok());
  EXPECT_THAT(answers, ElementsAreArray({"<Hallo>\n<Welt>", "", "\n", "<Ja.> <Nein.>"}));
  EXPECT_THAT(bracketing.groups, ElementsAreArray({4u}));
}

// A group that fails fails the call, naming its sentences.
TEST(TranslateLaidOutTest, AFailingGroupFailsTheCall) {
  Bracketing bracketing;
  std::vector<std::string> answers;
  const std::string text = Repeated("a", "\n", 300) + "\nkaputt";
  const absl::Status status = TranslateTexts({text}, true, bracketing, &answers);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(status.message(), HasSubstr("In sentences #256 to #300: broken"));
}

}  // namespace
}  // namespace translating::native_app::mergeddict
