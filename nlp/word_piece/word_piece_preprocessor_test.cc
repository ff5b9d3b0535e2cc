/*
 * Checks how words are split into word pieces and put back together, how runs of unknown
 * characters are merged, and which models are refused at load. The fixture loads a small hello
 * model before each of its tests; the model and failure tests edit fresh copies of that model and
 * load them into preprocessors of their own. Pieces are compared as raw UTF-8, with U+2581 leading
 * a piece that starts a word. The failure test changes the log verbosity for the whole process, so
 * it sets the level to 0 when done.
 */
#include "nlp/word_piece/word_piece_preprocessor.h"

#include <string>
#include <vector>

#include "absl/log/globals.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kBow[] = "\xE2\x96\x81";  // U+2581
constexpr char kUnk[] = "\xE2\x96\x85";  // U+2585
const std::string kBowS = kBow;
const std::string kUnkS = kUnk;

class WordPiecePreprocessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wpm_.LoadFromPbStr(HelloWordPieceModel().Serialized()));
  }

  // Encodes one word into an empty list. EXPECT is used because the fatal ASSERT macros need a
  // function that returns void; after a failure the pieces gathered so far are still returned.
  std::vector<std::string> Pieces(const std::string& word) {
    std::vector<std::string> parts;
    EXPECT_TRUE(wpm_.Encode(word, &parts)) << word;
    return parts;
  }

  WordPiecePreprocessor wpm_;
};

TEST_F(WordPiecePreprocessorTest, EncodesMarkedWords) {
  EXPECT_THAT(Pieces("hello"), ElementsAre(kBowS + "he", "llo"));
  EXPECT_THAT(Pieces("world"), ElementsAre(kBowS + "world"));
  // Pieces accumulate.
  std::vector<std::string> parts = {"kept"};
  // The list form appends one word's pieces after another's and leaves what was there, so "kept"
  // stays in front of the new pieces.
  ASSERT_TRUE(wpm_.Encode(std::vector<std::string>{"hello", "world"}, &parts));
  EXPECT_THAT(parts, ElementsAre("kept", kBowS + "he", "llo", kBowS + "world"));

  // An unknown first character: the marker alone, then the character.
  EXPECT_THAT(Pieces("\xC3\x84he"), ElementsAre(kBowS, "\xC3\x84", "h", "e"));
  EXPECT_EQ(WordPiecePreprocessor::UndoSegmentation(Pieces("\xC3\x84he")),
            "\xC3\x84he");
  // U+2585 in the input is unknown and comes back as itself; U+2581 is known.
  EXPECT_THAT(Pieces("h" + kUnkS + "e"), ElementsAre(kBowS + "h", kUnkS, "e"));
  // The word gets a marker in front of the one it already carries; the first stands alone and the
  // second joins the h as one known piece.
  EXPECT_THAT(Pieces(kBowS + "h"), ElementsAre(kBowS, kBowS + "h"));
  // Each unknown character is its own piece, in order.
  EXPECT_THAT(Pieces("lXYl"), ElementsAre(kBowS, "l", "X", "Y", "l"));

  // An exception goes in unchanged, without the marker, so undoing glues
  // it to the word before.
  EXPECT_THAT(Pieces("HELLO"), ElementsAre("HELLO"));
  parts = Pieces("hello");
  ASSERT_TRUE(wpm_.Encode("HELLO", &parts));
  EXPECT_EQ(WordPiecePreprocessor::UndoSegmentation(parts), "helloHELLO");
  // A marked form that is an exception is one piece, U+2585 and all.
  EXPECT_THAT(Pieces("Qo"), ElementsAre(kBowS + kUnkS + "o"));
}

TEST_F(WordPiecePreprocessorTest, KnownCharacters) {
  EXPECT_FALSE(wpm_.ContainsUnkChar(""));
  EXPECT_FALSE(wpm_.ContainsUnkChar(kBowS + "hello"));
  EXPECT_TRUE(wpm_.ContainsUnkChar(kUnkS));
  EXPECT_TRUE(wpm_.ContainsUnkChar("helloX"));
  EXPECT_EQ(UnicodeCharToUTF8(0x2581), kBowS);
  EXPECT_EQ(UnicodeCharToUTF8(0x1F600), "\xF0\x9F\x98\x80");
  // U+D800 is a surrogate, which UTF-8 cannot encode, so the result is empty.
  EXPECT_EQ(UnicodeCharToUTF8(0xD800), "");
}

// Neighbouring unknown pieces become one piece, and lone markers between two of them are dropped.
// A marker before a known piece, or before the first unknown one, stays.
TEST_F(WordPiecePreprocessorTest, JoinsRunsOfUnknownPieces) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> out;  // empty: unchanged, false
  };
  // In the fourth case x, two markers, y and z become "xyz"; llo is known and ends the run, so q
  // and Z form a second one. A single unknown piece with nothing to join leaves the list as it
  // was, and the call returns false.
  const Case cases[] = {
      {{"x", kBowS, "y"}, {"xy"}},
      {{kBowS, "x", "y"}, {kBowS, "xy"}},
      {{"x", "y", kBowS, "he"}, {"xy", kBowS, "he"}},
      {{"he", "x", kBowS, kBowS, "y", "z", "llo", "q", "Z"},
       {"he", "xyz", "llo", "qZ"}},
      {{"x", kBowS, "he"}, {}},
      {{"x"}, {}},
      {{"he", "x", "llo"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> pieces = c.in;
    EXPECT_EQ(wpm_.JoinUnkChars(&pieces), !c.out.empty());
    EXPECT_THAT(pieces, ElementsAreArray(c.out.empty() ? c.in : c.out));
  }
}

TEST(WordPieceUndoSegmentationTest, PiecesBackToWords) {
  std::vector<std::string> tokens;
  // The 99 must be gone afterwards: the positions are replaced, not extended. Each one is the
  // index of a word's first piece, so "world", which starts at the third piece, gives 2.
  std::vector<int32_t> positions = {99};
  WordPiecePreprocessor::UndoSegmentation(
      {kBowS + "he", "llo", kBowS + "world"}, &tokens, &positions);
  EXPECT_THAT(tokens, ElementsAre("hello", "world"));
  EXPECT_THAT(positions, ElementsAre(0, 2));
  EXPECT_EQ(WordPiecePreprocessor::UndoSegmentation(
                std::vector<std::string>{kBowS + "he", "llo", kBowS + "world"}),
            "hello world");
  // A first piece without the marker starts a word; a lone marker starts an
  // empty one.
  EXPECT_EQ(WordPiecePreprocessor::UndoSegmentation(
                std::vector<std::string>{"he", "llo", kBowS, kBowS + "x"}),
            "hello  x");
  // From text: empty pieces between spaces add nothing; a leading space
  // makes an empty first word.
  EXPECT_EQ(
      WordPiecePreprocessor::UndoSegmentation(kBowS + "he  llo " + kBowS + "w"),
      "hello w");
  // Splitting at spaces yields an empty piece first, then the marked he and llo; the empty one
  // counts as a word, and the space that joins it to "hello" is the one in front.
  EXPECT_EQ(WordPiecePreprocessor::UndoSegmentation(" " + kBowS + "he llo"),
            " hello");
  EXPECT_EQ(WordPiecePreprocessor::UndoSegmentation(absl::string_view()), "");
  WordPiecePreprocessor::UndoSegmentation({}, &tokens, nullptr);
  EXPECT_THAT(tokens, IsEmpty());
}

TEST(WordPieceVerifySymbolsTest, RefusesModelsWithoutTheirMarkers) {
  struct Case {
    const char* name;
    std::string model;
    const char* error;
  };
  auto with = [](auto edit) {
    WordPieceTestModel m = HelloWordPieceModel();
    edit(m);
    return m.Serialized();
  };
  const Case cases[] = {
      {"two unknown", with([](WordPieceTestModel& m) { m.Symbol(40, kUnkS); }),
       "Model contains 2 UNKCHAR, expected 1."},
      {"no unknown", with([](WordPieceTestModel& m) {
         // The unknown symbol is stored twice, by text and by its id 2, and both entries are
         // removed so that the two tables still agree.
         m.pb().mutable_string2symbol()->erase(kUnkS);
         m.pb().mutable_symbolset()->erase(2);
       }),
       "Model contains 0 UNKCHAR, expected 1."},
      {"unknown inside",
       with([](WordPieceTestModel& m) { m.Symbol(40, "a" + kUnkS); }),
       "Symbols may not contain UNKCHAR: w=a\xE2\x96\x85"},
      {"two markers", with([](WordPieceTestModel& m) { m.Symbol(40, kBowS); }),
       "Model contains 2 BOWCHAR; expected 1."},
      {"empty", WordPieceTestModel().Serialized(), "Empty model."},
      {"unparsable", "\x0A\xFF\xFF", "Failed loading from pb str."},
  };
  for (const Case& c : cases) {
    LogCapture log;
    WordPiecePreprocessor wpm;
    EXPECT_FALSE(wpm.LoadFromPbStr(c.model)) << c.name;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(c.error))
        << c.name;
  }
  LogCapture log;
  WordPiecePreprocessor wpm;
  ASSERT_TRUE(wpm.LoadFromPbStr(HelloWordPieceModel().Serialized()));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              ElementsAre("Model loaded from pb string. Verifying symbols.",
                          "Symbols=18 chars=8"));
}

TEST(WordPieceFailureTest, TheUsersWordIsLoggedOnlyVerbosely) {
  // "z" is a known character (inside a symbol) but no unit; in the second
  // model the marker's unit is the unknown symbol, which then has no input
  // character to stand for.
  WordPieceTestModel no_unit = HelloWordPieceModel();
  // With only "zz" to cover them, the three letters of "zzz" leave one z without a piece.
  no_unit.Symbol(40, "zz");
  WordPieceTestModel bad_marker = HelloWordPieceModel();
  (*bad_marker.pb().mutable_string2symbol())[kBowS] = 2;
  struct Case {
    WordPieceTestModel model;
    const char* word;
    const char* error;
    std::string detail;
  };
  const Case cases[] = {
      {no_unit, "zzz", "EncodeSingle failed",
       "EncodeSingle failed w=zzz w1=" + kBowS + "zzz"},
      {bad_marker, "hehe", "UNKCHAR substitution failed",
       "UNKCHAR substitution failed w=hehe w1=" + kBowS +
           "hehe parts=" + kUnkS + " h e h e"},
  };
  for (const Case& c : cases) {
    WordPiecePreprocessor wpm;
    ASSERT_TRUE(wpm.LoadFromPbStr(c.model.Serialized()));
    for (int verbosity : {0, 1}) {
      absl::SetVLogLevel("word_piece_preprocessor", verbosity);
      LogCapture log;
      std::vector<std::string> parts;
      EXPECT_FALSE(wpm.Encode(c.word, &parts));
      // The failing word sits in the middle, so a missing last word shows that encoding stopped
      // there; pieces of "hello" may remain in parts.
      EXPECT_FALSE(wpm.Encode(
          std::vector<std::string>{"hello", c.word, "world"}, &parts));
      EXPECT_THAT(parts,
                  Not(Contains(kBowS + "world")));  // stopped at the failure
      const std::vector<std::string> errors =
          log.Messages(absl::LogSeverity::kError);
      EXPECT_THAT(errors, Contains(c.error));
      // The user's word must be absent from error messages at both levels, even when the details
      // are logged at info level.
      for (const std::string& message : errors) {
        EXPECT_THAT(message, Not(HasSubstr(c.word)));
      }
      const std::vector<std::string> info =
          log.Messages(absl::LogSeverity::kInfo);
      if (verbosity == 0) {
        EXPECT_THAT(info, Not(Contains(c.detail)));
      } else {
        EXPECT_THAT(info, Contains(c.detail));
      }
    }
  }
  absl::SetVLogLevel("word_piece_preprocessor", 0);
}

}  // namespace
}  // namespace nlp
