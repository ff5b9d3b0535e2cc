#include "nlp/quend/translit/api/fst_decoder.h"

#include <fst/arcsort.h>
#include <fst/const-fst.h>
#include <fst/invert.h>
#include <fst/vector-fst.h>
#include <unicode/utf8.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/translit/api/fst_search.h"
#include "nlp/quend/translit/api/fst_testing.h"
#include "testing/fixtures/scratch_dir.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using fst::StdVectorFst;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// One state reading each (input, output, cost) and looping, with a final
// ε:`end` arc to the final state when `end` is not 0.
StdVectorFst Loop(const std::vector<std::tuple<int, int, float>>& arcs, int end = 0) {
  StdVectorFst f;
  f.AddState();
  f.SetStart(0);
  for (const auto& [in, out, cost] : arcs) f.AddArc(0, StdArc(in, out, cost, 0));
  if (end == 0) {
    f.SetFinal(0, 0);
  } else {
    f.AddState();
    f.AddArc(0, StdArc(0, end, 0, 1));
    f.SetFinal(1, 0);
  }
  return f;
}

std::string Bytes(const fst::StdFst& f) {
  std::ostringstream out;
  f.Write(out, fst::FstWriteOptions("test"));
  return out.str();
}

absl::Status LoadOne(FstDecoder* decoder, const StdVectorFst& f, bool inverted) {
  std::istringstream in(Bytes(f));
  return decoder->Load(in, inverted);
}

// The answers of calls expected to be answered.
std::string Best(const FstDecoder& decoder, absl::string_view text) {
  absl::StatusOr<std::string> best = decoder.Transduce(text);
  EXPECT_TRUE(best.ok()) << best.status();
  return best.ok() ? *best : "";
}
std::vector<std::pair<std::string, float>> Top(const FstDecoder& decoder, absl::string_view text,
                                               int k) {
  auto top = decoder.TransduceTopK(text, k);
  EXPECT_TRUE(top.ok()) << top.status();
  return top.ok() ? *top : std::vector<std::pair<std::string, float>>{};
}

// Text of code points, as UTF-8.
std::string Utf8(const std::vector<int>& code_points) {
  std::string text;
  for (int c : code_points) {
    char bytes[4];
    int size = 0;
    U8_APPEND_UNSAFE(bytes, size, c);
    text.append(bytes, size);
  }
  return text;
}

// `text` repeated up to `length` bytes.
std::string Repeated(const std::string& text, size_t length) {
  std::string out;
  while (out.size() < length) out += text;
  return out.substr(0, length);
}

// A model under construction that writes a text for each character it
// reads: the text's letters one per arc, the first on the arc that reads,
// the rest on epsilon arcs through states of their own.
struct Writer {
  std::vector<TestArc> arcs;
  int states;

  // from --input:text--> to
  void Write(int from, int input, const std::string& text, float cost, int to) {
    for (size_t i = 0; i < text.size(); ++i) {
      const int next = i + 1 == text.size() ? to : states++;
      arcs.push_back(
          {from, i == 0 ? input : 0, static_cast<unsigned char>(text[i]), i == 0 ? cost : 0, next});
      from = next;
    }
    if (text.empty()) arcs.push_back({from, input, 0, cost, to});
  }
  // Starting, and final, in state 0; final too in `finals`.
  StdVectorFst Model(const std::vector<int>& finals = {}) const {
    StdVectorFst f = Machine(states, arcs, 0);
    for (int s : finals) f.SetFinal(s, 0);
    return f;
  }
};

// An honest Devanagari romanizer that reads letters in context, with the
// space and the digits in its alphabet (so that a sentence is one run): a
// consonant's inherent vowel is written only before another consonant (or
// an independent vowel or the nasal sign), not before a vowel sign, a
// virama (which makes conjuncts), a space or the end of the text.
StdVectorFst ContextModel() {
  constexpr int kBetween = 0;  // start, final
  constexpr int kPending = 1;  // a consonant read, its vowel not yet known; final
  Writer w{{}, 2};
  for (int c = 0x0915; c <= 0x0939; ++c) {
    const std::string latin(1, static_cast<char>('b' + (c - 0x0915) % 24));
    w.Write(kBetween, c, latin + (c % 2 ? "h" : ""), 0, kPending);
  }
  for (int v = 0x0905; v <= 0x0914; ++v) {
    w.Write(kBetween, v, std::string(1, "aeiou"[v % 5]) + (v % 3 == 0 ? "a" : ""), 0, kBetween);
  }
  for (int m = 0x093E; m <= 0x094C; ++m) {
    w.Write(kPending, m, std::string(1, "aeiou"[m % 5]) + (m % 3 == 0 ? "e" : ""), 0, kBetween);
  }
  w.Write(kPending, 0x094D, "", 0, kBetween);    // virama: no vowel
  w.Write(kPending, 0, "a", 1, kBetween);        // the inherent vowel, before what needs it
  w.Write(kPending, 0x0902, "an", 0, kBetween);  // the nasal sign after a consonant
  w.Write(kBetween, 0x0902, "n", 0, kBetween);
  w.Write(kPending, ' ', " ", 0, kBetween);  // a word's end: no vowel
  for (int c : {' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}) {
    w.Write(kBetween, c, std::string(1, static_cast<char>(c)), 0, kBetween);
  }
  return w.Model({kPending});
}

// Words of syllables the context model reads (a consonant with a vowel
// sign, the nasal sign, a conjunct or nothing; an independent vowel;
// digits), one space between them, `length` code points in all.
std::string ContextText(int length) {
  std::mt19937 random(length * 7 + 1);
  std::vector<int> code_points;
  while (static_cast<int>(code_points.size()) < length) {
    if (!code_points.empty()) code_points.push_back(' ');
    const int syllables = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < syllables; ++i) {
      const int consonant = 0x0915 + static_cast<int>(random() % 37);
      switch (random() % 7) {
        case 0: code_points.push_back(0x0905 + static_cast<int>(random() % 16)); break;
        case 1: code_points.insert(code_points.end(), {consonant, 0x094D, 0x0937}); break;
        case 2: code_points.insert(code_points.end(), {consonant, 0x0902}); break;
        case 3: code_points.push_back('0' + static_cast<int>(random() % 10)); break;
        case 4: code_points.push_back(consonant); break;
        default:  // a vowel sign
          code_points.insert(code_points.end(),
                             {consonant, 0x093E + static_cast<int>(random() % 15)});
      }
    }
  }
  code_points.resize(length);
  return Utf8(code_points);
}

// The kana rows the kana model reads, each a consonant and its five
// syllables (a, i, u, e, o) from `first`, `step` code points apart.
constexpr struct {
  const char* consonant;
  int first;
  int step;
} kKanaRows[] = {{"k", 0x304B, 2}, {"g", 0x304C, 2}, {"n", 0x306A, 1}, {"r", 0x3089, 1}};
constexpr int kKanaVowels = 0x3042;  // あ, い, う, え, お, 2 apart
constexpr int kSmallTsu = 0x3063;    // っ
constexpr int kKanaN = 0x3093;       // ん
// ゃ, ゅ, ょ and the vowel each writes after y.
constexpr std::pair<int, char> kSmallY[] = {{0x3083, 'a'}, {0x3085, 'u'}, {0x3087, 'o'}};

// An honest, strict romanizer of kana, a script without spaces: a syllable
// of a consonant and a vowel, a vowel alone, or n; an i-kana with a small
// ya, yu or yo after it as one syllable (きゃ: kya); a small tsu doubling
// the consonant of the syllable after it (っか: kka). A small kana anywhere
// else has no reading, and neither has a small tsu before a vowel, n or
// the end.
StdVectorFst KanaModel() {
  constexpr int kStart = 0;     // final
  constexpr int kDoubling = 1;  // after a small tsu
  Writer w{{}, 2};
  for (int v = 0; v < 5; ++v) {
    w.Write(kStart, kKanaVowels + 2 * v, std::string(1, "aiueo"[v]), 0, kStart);
  }
  w.Write(kStart, kKanaN, "n", 0, kStart);
  w.Write(kStart, kSmallTsu, "", 0, kDoubling);
  for (const auto& row : kKanaRows) {
    const std::string c = row.consonant;
    for (int v = 0; v < 5; ++v) {
      const int kana = row.first + row.step * v;
      for (const auto& [from, written] : {std::pair{kStart, c}, std::pair{kDoubling, c + c}}) {
        w.Write(from, kana, written + "aiueo"[v], 0, kStart);
        if (v != 1) continue;
        const int before_y = w.states++;  // an i-kana read as its consonant, a small kana next
        w.Write(from, kana, written, 0, before_y);
        for (const auto& [small, vowel] : kSmallY) {
          w.Write(before_y, small, std::string("y") + vowel, 0, kStart);
        }
      }
    }
  }
  return w.Model();
}

// A text of kana syllables of about `length` characters, and its
// romanization, built beside it syllable by syllable.
std::pair<std::string, std::string> KanaText(int length) {
  std::mt19937 random(length * 5 + 3);
  std::vector<int> kana;
  std::string latin;
  while (static_cast<int>(kana.size()) < length) {
    const auto& row = kKanaRows[random() % 4];
    const int v = static_cast<int>(random() % 5);
    switch (random() % 10) {
      case 0:
        kana.push_back(kKanaVowels + 2 * v);
        latin += "aiueo"[v];
        continue;
      case 1:
        kana.push_back(kKanaN);
        latin += 'n';
        continue;
      default:
        break;
    }
    std::string c = row.consonant;
    if (random() % 8 == 0) {
      kana.push_back(kSmallTsu);
      c += c;
    }
    if (random() % 4 == 0) {
      const auto& [small, vowel] = kSmallY[random() % 3];
      kana.insert(kana.end(), {row.first + row.step, small});
      latin += c + "y" + vowel;
    } else {
      kana.push_back(row.first + row.step * v);
      latin += c + "aiueo"[v];
    }
  }
  return {Utf8(kana), latin};
}

// An honest sentence-case writer of lower-case Latin text: the first letter
// of the text and of each sentence (after a full stop and a space) upper
// case, every other character as it is.
StdVectorFst SentenceCaseModel() {
  constexpr int kSentence = 0;  // start: the next letter begins a sentence
  constexpr int kWithin = 1;
  constexpr int kStop = 2;  // after a full stop
  Writer w{{}, 3};
  for (int from : {kSentence, kWithin, kStop}) {
    for (char c = 'a'; c <= 'z'; ++c) {
      w.Write(from, c, std::string(1, from == kSentence ? absl::ascii_toupper(c) : c), 0, kWithin);
    }
    w.Write(from, ' ', " ", 0, from == kStop ? kSentence : from);
    w.Write(from, ',', ",", 0, kWithin);
    w.Write(from, '.', ".", 0, kStop);
  }
  return w.Model({kWithin, kStop});
}

// An honest writer of lower-case Latin letters that writes each letter
// after an n in upper case.
StdVectorFst AfterNModel() {
  constexpr int kAfterN = 1;
  Writer w{{}, 2};
  for (int from : {0, kAfterN}) {
    for (char c = 'a'; c <= 'z'; ++c) {
      w.Write(from, c, std::string(1, from == kAfterN ? absl::ascii_toupper(c) : c), 0,
              c == 'n' ? kAfterN : 0);
    }
  }
  return w.Model({kAfterN});
}

// Sentences of lower-case words, now and then a comma, of about `length`
// characters in all (a few of them longer than a piece), and the text
// written in sentence case, built beside it.
std::pair<std::string, std::string> SentenceText(int length) {
  std::mt19937 random(length * 3 + 7);
  std::string text, want;
  while (static_cast<int>(text.size()) < length) {
    const int words = random() % 20 == 0 ? 150 + static_cast<int>(random() % 150)
                                         : 3 + static_cast<int>(random() % 23);
    std::string sentence;
    for (int i = 0; i < words; ++i) {
      if (i > 0) sentence += random() % 9 == 0 ? ", " : " ";
      for (int n = 1 + static_cast<int>(random() % 10); n > 0; --n) {
        sentence += static_cast<char>('a' + random() % 26);
      }
    }
    sentence += '.';
    if (!text.empty()) {
      text += ' ';
      want += ' ';
    }
    text += sentence;
    sentence[0] = absl::ascii_toupper(sentence[0]);
    want += sentence;
  }
  return {text, want};
}

// A run longer than a piece is cut only where the model, having read the
// text so far, is back where it starts on every way it may go on: an
// honest model's answer is the whole text's, however long the text, best
// and top, whatever the script and however long its clusters.
TEST(FstDecoder, LongRunsAnswerAsTheWholeText) {
  FstDecoder context, kana, kana_after_n, sentences, letters;
  ASSERT_TRUE(LoadOne(&context, ContextModel(), /*inverted=*/false).ok());
  ASSERT_TRUE(LoadOne(&kana, KanaModel(), /*inverted=*/false).ok());
  // Two stages, each with places of its own where it starts again.
  ASSERT_TRUE(kana_after_n
                  .LoadContents({{"kana", Bytes(KanaModel())}, {"after n", Bytes(AfterNModel())}},
                                /*inverted=*/false)
                  .ok());
  ASSERT_TRUE(LoadOne(&sentences, SentenceCaseModel(), /*inverted=*/false).ok());
  // Reads letters with and without marks, joiners, conjuncts and spaces,
  // and writes # at the end of the text.
  ASSERT_TRUE(LoadOne(&letters,
                      Loop({{'a', 'a', 0}, {0x0301, 0x0301, 0}, {' ', ' ', 0}, {0x200D, 0x200D, 0},
                            {0x0915, 0x0915, 0}, {0x094D, 0x094D, 0}},
                           '#'),
                      /*inverted=*/false)
                  .ok());
  struct Case {
    std::string what;
    const FstDecoder* decoder;
    std::string text, want;
  };
  std::vector<Case> cases;
  for (int length : {999, 1000, 1001, 1999, 2500, 5003, 20000}) {
    // The Devanagari model reads nothing across a space: its answer is the
    // one it gives word by word.
    const std::string text = ContextText(length);
    std::string want;
    for (absl::string_view word : absl::StrSplit(text, ' ')) {
      if (!want.empty() || word.data() != text.data()) want += ' ';
      want += Best(context, word);
    }
    ASSERT_EQ(want.find_first_of("\xE0"), std::string::npos) << "a word the model does not read";
    cases.push_back({"Devanagari, " + std::to_string(length), &context, text, want});
  }
  for (int length : {2000, 5000, 20000}) {
    auto [text, want] = KanaText(length);
    cases.push_back({"kana, " + std::to_string(length), &kana, text, want});
  }
  for (int length : {2000, 20000}) {
    auto [text, want] = KanaText(length);
    for (size_t i = 1; i < want.size(); ++i) {
      if (want[i - 1] == 'n' || want[i - 1] == 'N') want[i] = absl::ascii_toupper(want[i]);
    }
    cases.push_back({"kana, then after n, " + std::to_string(length), &kana_after_n, text, want});
  }
  const auto ka = [](int n) { return Repeated("\u304B", 3 * n); };
  cases.push_back({"kana, kya at 1,000", &kana, ka(999) + "\u304D\u3083" + ka(1000),
                   Repeated("ka", 2 * 999) + "kya" + Repeated("ka", 2 * 1000)});
  cases.push_back({"kana, a small tsu at 1,000", &kana, ka(999) + "\u3063" + ka(1000),
                   Repeated("ka", 2 * 999) + "kka" + Repeated("ka", 2 * 999)});
  for (int length : {2000, 3000, 5000, 8000, 12000, 20000}) {
    auto [text, want] = SentenceText(length);
    cases.push_back({"sentences, " + std::to_string(length), &sentences, text, want});
  }
  // Letters with an accent after one without; conjuncts that a joiner holds
  // together after two letters; words.
  std::string accented = "a";
  for (int i = 0; i < 1000; ++i) accented += "a\u0301";
  std::string joined = "aa";
  for (int i = 0; i < 400; ++i) joined += "\u0915\u094D\u200D\u0915a";
  for (const auto& [what, text] : std::vector<std::pair<std::string, std::string>>{
           {"no clusters", std::string(2500, 'a')},
           {"1000 characters", std::string(1000, 'a')},
           {"a letter and its mark", accented},
           {"joined letters", joined},
           {"words", Repeated("aaaaaa ", 2500)}}) {
    cases.push_back({"letters, " + what, &letters, text, text + "#"});
  }
  for (const Case& c : cases) {
    // The model's own answer in one piece, however long, is the one built
    // beside the text.
    EXPECT_EQ(c.decoder->TransduceToken(c.text).value_or("(failed)"), c.want) << c.what;
    EXPECT_EQ(Best(*c.decoder, c.text), c.want) << c.what;
    const auto top = Top(*c.decoder, c.text, 3);
    ASSERT_FALSE(top.empty()) << c.what;
    EXPECT_EQ(top.front().first, c.want) << c.what << ", top 3";
  }
}

TEST(FstDecoder, TextOutsideTheAlphabetComesBackUnchanged) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'a', 0}}, '#'), false).ok());
  EXPECT_THAT(decoder.alphabet(), UnorderedElementsAre("a"));
  EXPECT_EQ(Best(decoder, "zz"), "zz");
  EXPECT_THAT(Top(decoder, "zz", 3), ElementsAre(Pair("zz", 0)));
  EXPECT_EQ(Best(decoder, "zaz"), "za#z");
  // A byte that is no character stays as it was.
  EXPECT_EQ(Best(decoder, "\xff" "a"), "\xff" "a#");
  EXPECT_THAT(Top(decoder, "\xff", 2), ElementsAre(Pair("\xEF\xBF\xBD", 0)));
  EXPECT_EQ(Best(decoder, ""), "");
}

TEST(FstDecoder, OutputLabelsWithoutTextLeaveTheRunAlone) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 0x110000, 0}, {'b', 'c', 0}}), false).ok());
  EXPECT_EQ(Best(decoder, "ab"), "ab");
  EXPECT_EQ(Best(decoder, "bb"), "cc");
  EXPECT_THAT(Top(decoder, "ab", 2), ElementsAre(Pair("ab", 0)));
}

TEST(FstDecoder, SpaceAfterDigitsOnlyBeforeWordsWhenAsked) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'a', 0}, {'b', 'b', 0}, {'c', 'c', 0}}), false).ok());
  EXPECT_EQ(Best(decoder, "12abc"), "12abc");
  decoder.set_space_after_digits(true);
  EXPECT_EQ(Best(decoder, "12abc"), "12 abc");
  struct Case {
    std::string output, piece, want;
  } cases[] = {
      {"12", ",x", "12,x"}, {"12", " x", "12 x"}, {"12", "x", "12 x"},
      {"", "x", "x"},       {"a", "x", "ax"},     {"1", "", "1"},
  };
  for (const Case& c : cases) {
    std::string output = c.output;
    decoder.StrAppendWithWhitespace(&output, c.piece);
    EXPECT_EQ(output, c.want) << c.output << " + " << c.piece;
  }
}

TEST(FstDecoder, StageWithoutPathLeavesTheRunAlone) {
  tolva_testing::ScratchDir dir;
  const std::string first = dir.Write("first.fst", Bytes(Loop({{'a', 'b', 0}})));
  const std::string second = dir.Write("second.fst", Bytes(Loop({{'c', 'c', 0}})));
  FstDecoder decoder;
  ASSERT_TRUE(decoder.Load(std::vector<std::string>{first, second}, false).ok());
  EXPECT_EQ(Best(decoder, "aa"), "aa");
  EXPECT_THAT(Top(decoder, "aa", 2), ElementsAre(Pair("aa", 0)));
}

TEST(FstDecoder, UnsortedStagesKeptAsReadStillCompose) {
  // The first stage's lattice has arcs out of output order; the second stage
  // is not sorted on its input either.
  tolva_testing::ScratchDir dir;
  const std::string first =
      dir.Write("first.fst", Bytes(Loop({{'a', 'y', 1}, {'a', 'x', 2}, {'b', 'x', 0}})));
  const std::string second =
      dir.Write("second.fst", Bytes(Loop({{'y', 'Y', 0}, {'x', 'X', 0}})));
  FstDecoder decoder;
  ASSERT_TRUE(decoder.Load(std::vector<std::string>{first, second}, false).ok());
  EXPECT_THAT(Top(decoder, "a", 2), ElementsAre(Pair("Y", 1), Pair("X", 2)));
  EXPECT_EQ(Best(decoder, "ab"), "YX");
}

TEST(FstDecoder, InvertedFilesRunFromTheLastToTheFirst) {
  tolva_testing::ScratchDir dir;
  const std::string one = dir.Write("one.fst", Bytes(Loop({{'c', 'b', 0}})));
  const std::string two = dir.Write("two.fst", Bytes(Loop({{'b', 'a', 0}})));
  FstDecoder decoder;
  ASSERT_TRUE(decoder.Load(std::vector<std::string>{one, two}, /*inverted=*/true).ok());
  EXPECT_THAT(decoder.alphabet(), UnorderedElementsAre("a"));
  EXPECT_EQ(Best(decoder, "aq"), "cq");
}

TEST(FstDecoder, TopKListsDistinctStringsWithTheirCosts) {
  FstDecoder decoder;
  ASSERT_TRUE(LoadOne(&decoder, Loop({{'a', 'x', 1}, {'a', 'y', 2}}), false).ok());
  EXPECT_THAT(Top(decoder, "a", 1), ElementsAre(Pair("x", 1)));
  EXPECT_THAT(Top(decoder, "a", 3), ElementsAre(Pair("x", 1), Pair("y", 2)));
  const auto top = Top(decoder, "a-aa", 3);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0], std::make_pair(std::string("x-xx"), 3.0f));
  const std::vector<std::pair<std::string, float>> rest(top.begin() + 1, top.end());
  EXPECT_THAT(rest, ::testing::IsSubsetOf({Pair("y-xx", 4), Pair("x-yx", 4), Pair("x-xy", 4)}));
  EXPECT_EQ(Best(decoder, "a-aa"), "x-xx");
}

// Where the header's counts lie in a file of the given type name.
size_t CountsOffset(const std::string& type) {
  return 4 + 4 + type.size() + 4 + std::string("standard").size() + 4 + 4 + 8 + 8;
}

template <typename T>
std::string Patched(std::string bytes, size_t offset, T value) {
  std::memcpy(&bytes[offset], &value, sizeof(value));
  return bytes;
}

TEST(FstDecoder, DamagedFilesAreRefusedBeforeOpenFstSizesAnything) {
  const StdVectorFst f = Loop({{'a', 'b', 0}}, '#');
  const std::string vector_bytes = Bytes(f);
  const std::string const_bytes = Bytes(fst::StdConstFst(f));
  const size_t vector_counts = CountsOffset("vector");
  const size_t const_counts = CountsOffset("const");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"type length", Patched<int32_t>(vector_bytes, 4, 0x7fffffff)},
      {"negative type length", Patched<int32_t>(vector_bytes, 4, -2)},
      {"vector state count", Patched<int64_t>(vector_bytes, vector_counts, int64_t{1} << 40)},
      {"arcs of a state", Patched<int64_t>(vector_bytes, vector_counts + 16 + 4,
                                           int64_t{1} << 40)},
      {"const state count", Patched<int64_t>(const_bytes, const_counts, int64_t{1} << 40)},
      {"const arc count", Patched<int64_t>(const_bytes, const_counts + 8, int64_t{1} << 40)},
      {"negative const count", Patched<int64_t>(const_bytes, const_counts, -5)},
      {"symbol table", Patched<int32_t>(vector_bytes, 4 + 4 + 6 + 4 + 8 + 4, 1)},
      {"truncated", vector_bytes.substr(0, vector_bytes.size() - 3)},
      {"arc to a missing state", Patched<int32_t>(vector_bytes, vector_bytes.size() - 4 - 12, 9)},
      {"not an FST", "hello"},
  };
  for (const Case& c : cases) {
    FstDecoder decoder;
    std::istringstream in(c.bytes);
    const absl::Status s = decoder.Load(in, false);
    EXPECT_EQ(s.code(), absl::StatusCode::kInternal) << c.what;
    EXPECT_THAT(s.message(), HasSubstr("Could not read FST input stream.")) << c.what;
  }
  // The undamaged forms load.
  for (const std::string& bytes : {vector_bytes, const_bytes}) {
    FstDecoder decoder;
    std::istringstream in(bytes);
    EXPECT_TRUE(decoder.Load(in, true).ok());
  }
}

TEST(FstDecoder, LoadFailures) {
  tolva_testing::ScratchDir dir;
  const std::string good = dir.Write("good.fst", Bytes(Loop({{'a', 'b', 0}})));
  const std::string missing = dir.Path("missing.fst");
  FstDecoder decoder;
  absl::Status s = decoder.Load(std::vector<std::string>{good, missing}, true);
  EXPECT_EQ(s.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(s.message(), HasSubstr("Could not read FST file: " + missing));
  EXPECT_EQ(decoder.Load(std::vector<std::string>{}, true).code(),
            absl::StatusCode::kInvalidArgument);
  StdVectorFst empty;
  s = LoadOne(&decoder, empty, /*inverted=*/true);
  EXPECT_THAT(s.message(), HasSubstr("Could not load empty FST."));
  // A failed load leaves the decoder as it was: nothing loaded.
  EXPECT_TRUE(decoder.alphabet().empty());
  EXPECT_EQ(Best(decoder, "ab"), "ab");
}

// A valid model (read inverted): x as a, then a ring of n epsilon arcs of
// cost 1, final at the ring's end. Every lap is one more path to "a", of n
// more arcs: asked for 300 paths, the search once built millions of states.
StdVectorFst EpsilonRing(int n) {
  std::vector<TestArc> arcs = {{0, 'a', 'x', 0, 1}};
  for (int s = 1; s < n; ++s) arcs.push_back({s, 0, 0, 1, s + 1});
  arcs.push_back({n, 0, 0, 1, 1});
  return Machine(n + 1, arcs);
}

// A ring of n epsilon arcs whose start reads x as a: each x of the text is
// one more lap.
StdVectorFst LapRing(int n) {
  std::vector<TestArc> arcs = {{0, 'a', 'x', 0, 1}};
  for (int s = 1; s < n; ++s) arcs.push_back({s, 0, 0, 1, s + 1});
  arcs.push_back({n, 0, 0, 1, 0});
  return Machine(n + 1, arcs);
}

// The epsilon ring with `padding` epsilon arcs on a state nothing reaches.
StdVectorFst PaddedRing(int n, int padding) {
  std::vector<TestArc> arcs = {{0, 'a', 'x', 0, 1}};
  for (int s = 1; s < n; ++s) arcs.push_back({s, 0, 0, 1, s + 1});
  arcs.push_back({n, 0, 0, 1, 1});
  for (int i = 0; i < padding; ++i) arcs.push_back({n + 1, 0, 0, 1, n + 1 - i % 2});
  return Machine(n + 2, arcs, /*final=*/n);
}

// The Devanagari letters and signs a map reads.
std::vector<int> DevanagariLetters() {
  std::vector<int> letters;
  for (int c = 0x0905; c <= 0x0939; ++c) letters.push_back(c);
  for (int c = 0x093E; c <= 0x094D; ++c) letters.push_back(c);
  return letters;
}

// The map's spelling of a letter: one of three, the first the cheapest.
std::string Spelling(int c, int alternative) {
  return std::string(1, static_cast<char>('a' + (c + alternative) % 26)) +
         std::string(static_cast<size_t>((c + alternative) % 3), static_cast<char>('h' + alternative));
}

// An honest map of about 11 KB (read inverted): each letter as three Latin
// spellings of one to three characters, of different costs.
StdVectorFst DevanagariMap() {
  std::vector<TestArc> arcs;
  int states = 1;  // 0 reads each letter and is final
  for (int c : DevanagariLetters()) {
    for (int alternative = 0; alternative < 3; ++alternative) {
      const std::string latin = Spelling(c, alternative);
      const float cost = 0.5f + static_cast<float>(alternative) + static_cast<float>(c % 7) / 8;
      int from = 0;
      for (size_t i = 0; i < latin.size(); ++i) {
        const int to = i + 1 == latin.size() ? 0 : states++;
        arcs.push_back({from, latin[i], i == 0 ? c : 0, i == 0 ? cost : 0, to});
        from = to;
      }
    }
  }
  return Machine(states, arcs, /*final=*/0);
}

// Words of the map's letters between spaces, `length` characters in all.
std::vector<int> DevanagariWords(int length) {
  const std::vector<int> letters = DevanagariLetters();
  std::mt19937 random(length);
  std::vector<int> code_points;
  while (static_cast<int>(code_points.size()) < length) {
    if (!code_points.empty() && random() % 6 == 0) code_points.push_back(' ');
    code_points.push_back(letters[random() % letters.size()]);
  }
  code_points.resize(length);
  return code_points;
}
std::string DevanagariText(int length) { return Utf8(DevanagariWords(length)); }

// The map's best answer to DevanagariText(length), built beside it: each
// letter's cheapest spelling, the spaces (which it does not read) as they
// are.
std::string DevanagariRomanized(int length) {
  std::string latin;
  for (int c : DevanagariWords(length)) latin += c == ' ' ? " " : Spelling(c, 0);
  return latin;
}

// n parallel arcs reading x (read inverted: writing a), of costs from 1 to
// 2, into one final state: each x of the text composes all of them.
StdVectorFst ParallelArcs(int n) {
  std::vector<TestArc> arcs;
  arcs.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    arcs.push_back({0, 'a', 'x', 1 + static_cast<float>(i % 1024) / 1024, 1});
  }
  return Machine(2, arcs);
}

// n arcs reading x (read inverted: writing a), of costs from 1 to 2, each
// into a final state of its own.
StdVectorFst FanOut(int n) {
  std::vector<TestArc> arcs;
  arcs.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    arcs.push_back({0, 'a', 'x', 1 + static_cast<float>(i % 1024) / 1024, i + 1});
  }
  StdVectorFst f = Machine(n + 1, arcs);
  for (int i = 1; i <= n; ++i) f.SetFinal(i, 0);
  return f;
}

// x written as `alternatives` texts of `length` letters each, the first
// the cheapest (read inverted).
StdVectorFst LongWriter(int alternatives, int length) {
  std::vector<TestArc> arcs;
  int states = 2;  // 0 reads x, 1 is final
  for (int a = 0; a < alternatives; ++a) {
    int from = 0;
    for (int i = 0; i < length; ++i) {
      const int to = i + 1 == length ? 1 : states++;
      arcs.push_back({from, 0x0915 + (i + a) % 30, i == 0 ? 'x' : 0,
                      i == 0 ? static_cast<float>(a) : 0, to});
      from = to;
    }
  }
  return Machine(states, arcs, /*final=*/1);
}

// The model with its input and output swapped, as a package stores it.
StdVectorFst Inverted(StdVectorFst f) {
  fst::Invert(&f);
  return f;
}

// Every model a package could hold steers the searches of each call within
// the same ceiling, whatever the text: each call answers (an honest model's
// always) or fails with the reason, in a child whose address space is 256 MB.
TEST(FstDecoder, EveryCallAnswersOrFailsWithinAFixedCeiling) {
  struct Model {
    std::string name;
    std::string bytes;
    std::function<std::string(int)> text;  // of the given length in characters
    bool honest;
  };
  auto x_then_outside = [](int length) { return "x" + std::string(length - 1, 'q'); };
  const std::vector<Model> models = {
      {"epsilon ring", Bytes(EpsilonRing(50000)), x_then_outside, false},
      {"lap ring", Bytes(LapRing(50000)), [](int length) { return std::string(length, 'x'); },
       false},
      {"padded ring", Bytes(PaddedRing(50000, 200000)), x_then_outside, false},
      {"Devanagari map", Bytes(DevanagariMap()), DevanagariText, true},
      {"context-sensitive Devanagari", Bytes(Inverted(ContextModel())), ContextText, true},
  };
#if defined(__SANITIZE_ADDRESS__)
  const std::vector<int> lengths = {1, 300, 10000};  // each search runs several times slower
#else
  const std::vector<int> lengths = {1, 300, 10000, 60000};
#endif
  for (const Model& model : models) {
    for (const int length : lengths) {
      const std::string text = model.text(length);
      for (const bool top : {false, true}) {
        const ChildCost cost = CostInChild(
            [&] {
              FstDecoder decoder;
              std::istringstream in(model.bytes);
              if (!decoder.Load(in, /*inverted=*/true).ok()) return false;
              absl::Status status;
              if (top) {
                const auto found = decoder.TransduceTopK(text, 5);
                if (found.ok() && found->empty()) return false;
                status = found.status();
              } else {
                status = decoder.Transduce(text).status();
              }
              if (model.honest && !status.ok()) return false;
              return status.ok() || !status.message().empty();
            },
            /*megabytes=*/256, /*seconds=*/120);
        const std::string what = model.name + ", " + std::to_string(length) +
                                 (top ? " characters, top 5: " : " characters, best: ") +
                                 std::to_string(cost.megabytes) + " MB, " +
                                 std::to_string(cost.seconds) + " s";
        EXPECT_TRUE(cost.passed) << what;
        RecordProperty(model.name + " " + std::to_string(length) + (top ? " top" : " best"), what);
      }
    }
  }
  // Hostile models and texts whose work grew with the number of runs,
  // pieces or segments of a call, or with its answer: each call answers or
  // fails within the one allowance, in time and memory that no text or
  // model moves.
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kMostSeconds = 120;  // each search runs several times slower
#else
  // A call that spends the whole allowance takes a few seconds, more on a
  // busy machine; one that runs away takes minutes.
  constexpr double kMostSeconds = 30;
#endif
  // Each model is made for its row and freed after it, so that a child's
  // memory is its own call's.
  const auto parallel_950k = [] { return Bytes(ParallelArcs(950000)); };
  const auto parallel_800k = [] { return Bytes(ParallelArcs(800000)); };
  const auto fan_out = [] { return Bytes(FanOut(100000)); };
  const auto ring = [] { return Bytes(EpsilonRing(87000)); };  // 1.4 MB
  const auto ring_50k = [] { return Bytes(EpsilonRing(50000)); };
  const auto writer = [] { return Bytes(LongWriter(1, 120000)); };
  const auto five_ways = [] { return Bytes(LongWriter(5, 20000)); };
  const auto context = [] { return Bytes(Inverted(ContextModel())); };
  const auto map = [] { return Bytes(DevanagariMap()); };
  const auto one_state = [] { return Bytes(Loop({{'a', 'a', 0}})); };
  // Texts too are made for their row.
  const auto repeated = [](std::string unit, size_t bytes) {
    return [=] { return Repeated(unit, bytes); };
  };
  const std::string segment = "x" + std::string(31, 'q');  // a segment of a long text
  // A letter with a nasal sign after it n times: one grapheme cluster.
  const auto nasal_cluster = [](size_t n) {
    return [=] { return "\u0915" + Repeated("\u0902", 3 * n); };
  };
  const auto devanagari_words = [] {  // 15.9 MB
    const std::string text = ContextText(6100000);
    return text.substr(0, text.rfind(' ', 15900000));
  };
  struct Call {
    std::string what;
    std::function<std::string()> model;
    std::function<std::string()> text;
    int k;             // 0: the best path
    std::string want;  // the best answer, when one must be given
    double most_megabytes;
  };
  const std::vector<Call> calls = {
      {"950,000 parallel arcs, 20 runs", parallel_950k, repeated("xb", 40), 0, "", 256},
      {"epsilon ring, 1,875 segments, top 5", ring, repeated(segment, 60000), 5, "", 256},
      {"120,000 letters per x, 200 characters", writer, repeated("xb", 200), 0, "", 256},
      {"120,000 letters per x, 400 characters", writer, repeated("xb", 400), 0, "", 256},
      {"120,000 letters per x, 400 characters, top 5", writer, repeated("xb", 400), 5, "", 256},
      {"five ways of 20,000 letters, 100 segments", five_ways, repeated(segment, 3200), 5, "", 256},
      {"five ways of 20,000 letters, 300 segments", five_ways, repeated(segment, 9600), 5, "", 256},
      // The top paths take no more than the best path does.
      {"800,000 parallel arcs, top 2", parallel_800k, repeated("x", 1), 2, "a", 120},
      {"800,000 parallel arcs, best", parallel_800k, repeated("x", 1), 0, "a", 120},
      // The top paths answer where the best path does: the bytes of a search
      // for them that ran out of room are given back before the best path's.
      {"a fan-out of 100,000 arcs, top 2", fan_out, repeated("x", 1), 2, "a", 256},
      {"epsilon ring of 50,000, top 5 of x and 59,999 b", ring_50k,
       [] { return "x" + std::string(59999, 'b'); }, 5, "a" + std::string(59999, 'b'), 256},
      // Honest models on texts whose every character, or cluster, is more
      // work and memory: a call counts them all.
      {"a cluster of 1,000,001 characters, top 5", context, nasal_cluster(1000000), 5, "", 256},
      {"a cluster of 2,000,001 characters, best", context, nasal_cluster(2000000), 0, "", 256},
      {"15.9 MB of Devanagari words, best", context, devanagari_words, 0, "", 256},
      {"15.9 MB of Devanagari words, top 5", context, devanagari_words, 5, "", 256},
      {"a letter and a joiner 600,000 times, best", map, repeated("a\u200D", 4 * 600000), 0, "",
       256},
      {"a letter and a joiner 600,000 times, top 5", map, repeated("a\u200D", 4 * 600000), 5, "",
       256},
      // Honest models on the longest texts they answer in one call: a
      // character takes one step, however often the call reads it, and
      // each state and arc a search builds one, however often it is read.
      {"a one-state map, 4,000,000 characters in one run, best", one_state,
       repeated("a", 4000000), 0, std::string(4000000, 'a'), 256},
      {"a one-state map, 4,000,000 characters in one run, top 5", one_state,
       repeated("a", 4000000), 5, std::string(4000000, 'a'), 256},
      {"the Devanagari map, 200,000 characters of words, best", map,
       [] { return DevanagariText(200000); }, 0, DevanagariRomanized(200000), 256},
      {"the Devanagari map, 200,000 characters of words, top 5", map,
       [] { return DevanagariText(200000); }, 5, DevanagariRomanized(200000), 256},
  };
  for (const Call& call : calls) {
    const std::string bytes = call.model();
    const std::string text = call.text();
    const ChildCost cost = CostInChild(
        [&] {
          FstDecoder decoder;
          std::istringstream in(bytes);
          if (!decoder.Load(in, /*inverted=*/true).ok()) return false;
          absl::StatusOr<std::string> best;
          if (call.k > 0) {
            const auto found = decoder.TransduceTopK(text, call.k);
            if (found.ok() && (found->empty() || static_cast<int>(found->size()) > call.k)) {
              return false;
            }
            best = found.ok() ? absl::StatusOr<std::string>(found->front().first) : found.status();
          } else {
            best = decoder.Transduce(text);
          }
          if (!call.want.empty()) return best.ok() && *best == call.want;
          return best.ok() || (absl::IsResourceExhausted(best.status()) &&
                               absl::StrContains(best.status().message(), "allowance"));
        },
        /*megabytes=*/256, /*seconds=*/static_cast<unsigned>(kMostSeconds) + 10);
    const std::string what = call.what + ": " + std::to_string(cost.megabytes) + " MB, " +
                             std::to_string(cost.seconds) + " s";
    EXPECT_TRUE(cost.passed) << what;
    EXPECT_LT(cost.seconds, kMostSeconds) << what;
    if (kChildPeakIsItsWork) EXPECT_LT(cost.megabytes, call.most_megabytes) << what;
    RecordProperty(call.what, what);
  }
}

// A random small transducer over a, b and c: ties, weights of zero and of
// the smallest size a file may hold, weights whose float sums round, and
// epsilon rings whose weights add up to zero (or, at times, below: the
// file check refuses those).
StdVectorFst RandomMachine(std::mt19937& random) {
  // Arcs off the rings weigh zero or more (a negative one, on a cycle, is
  // refused); the rings' weights cancel.
  const float kWeights[] = {0, 0, 1, 1, 2, 0.3f, 0x1p-40f, 0.9f, 16777216.0f, 0.5f,
                            1 + 0x1p-23f, 0x1p-24f};
  const int kInputs[] = {0, 'a', 'b', 'c'};
  const int kOutputs[] = {0, 'x', 'y', 'z'};
  const int states = 2 + static_cast<int>(random() % 8);
  const int rings = static_cast<int>(random() % 3);
  int total = states;
  std::vector<TestArc> arcs;
  for (int s = 0; s < states; ++s) {
    for (int i = static_cast<int>(random() % 4); i >= 0; --i) {
      arcs.push_back({s, kInputs[random() % 4], kOutputs[random() % 4],
                      kWeights[random() % 12], static_cast<int>(random() % states)});
    }
  }
  for (int r = 0; r < rings; ++r) {
    // From a state of the machine round a ring of epsilon arcs whose
    // weights cancel, and back.
    const int entry = static_cast<int>(random() % states);
    const int length = 2 + static_cast<int>(random() % 5);
    const float w = kWeights[random() % 12];  // +w, -w, ...; an odd ring weighs w
    int from = entry;
    for (int i = 0; i < length; ++i) {
      const int to = i + 1 == length ? entry : total++;
      arcs.push_back({from, 0, i + 1 == length ? 0 : kOutputs[random() % 4],
                      i % 2 == 0 ? w : -w, to});
      from = to;
    }
  }
  return Machine(total, arcs, /*final=*/states - 1);
}

// Random small transducers through every search on random texts of up to
// 10,000 characters: each call answers (the top paths at least one and at
// most k) or fails with the reason, in a child under a memory limit.
TEST(FstDecoder, RandomMachinesAnswerOrFailEveryCall) {
  std::mt19937 random(20261217);
  int loaded = 0;
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kMachines = 8;  // each search runs several times slower
#else
  constexpr int kMachines = 24;
#endif
  for (int machine = 0; machine < kMachines; ++machine) {
    const StdVectorFst f = RandomMachine(random);
    const std::string bytes = Bytes(f);
    {
      FstDecoder decoder;
      std::istringstream in(bytes);
      if (!decoder.Load(in, /*inverted=*/false).ok()) continue;  // refused by the file check
    }
    ++loaded;
    std::vector<std::string> texts;
    for (int i = 0; i < 2; ++i) {
      std::string text(1 + random() % 10000, ' ');
      for (char& c : text) c = "abc d"[random() % 5];
      texts.push_back(text);
    }
    const int k = 1 + static_cast<int>(random() % 5);
    const ChildCost cost = CostInChild(
        [&] {
          FstDecoder decoder;
          std::istringstream in(bytes);
          if (!decoder.Load(in, /*inverted=*/false).ok()) return false;
          auto answered = [](const absl::Status& status) {
            return status.ok() || !status.message().empty();
          };
          for (const std::string& text : texts) {
            const absl::Status best_status = decoder.Transduce(text).status();
            if (!answered(best_status)) return false;
            const auto top = decoder.TransduceTopK(text, k);
            if (top.ok() && (top->empty() || static_cast<int>(top->size()) > k)) return false;
            if (!answered(top.status())) return false;
            // A valid model's best path answers where its top paths do,
            // unless the call's allowance ran out.
            if (top.ok() && !best_status.ok() && !absl::IsResourceExhausted(best_status)) {
              return false;
            }
            // Each search on its own, over the lattice of the text's start.
            std::vector<TestArc> letters;
            for (size_t i = 0; i < text.size() && i < 50; ++i) {
              letters.push_back({static_cast<int>(i), text[i], text[i], 0, static_cast<int>(i) + 1});
            }
            StdVectorFst sorted = f;
            fst::ArcSort(&sorted, fst::ILabelCompare<StdArc>());
            FstSearchBudget compose_budget;
            const auto lattice = BoundedCompose(
                Machine(static_cast<int>(letters.size()) + 1, letters), sorted, &compose_budget);
            if (!answered(lattice.status())) return false;
            if (!lattice.ok()) continue;
            FstSearchBudget b1, b2, b3, b4;
            const auto best = BoundedShortestPath(*lattice, &b1);
            if (best.ok() && best->Properties(fst::kAcyclic, true) == 0) return false;
            if (!answered(best.status()) ||
                !answered(BoundedShortestPaths(*lattice, 150 * k, k, &b2).status()) ||
                !answered(BoundedRmEpsilon(*lattice, &b3).status()) ||
                !answered(BoundedShortestDistance(*lattice, &b4).status())) {
              return false;
            }
          }
          return true;
        },
        /*megabytes=*/256, /*seconds=*/120);
    EXPECT_TRUE(cost.passed) << "machine " << machine << ": " << cost.megabytes << " MB, "
                             << cost.seconds << " s";
  }
  // The file check refuses a part of them; the rest were searched.
  EXPECT_GT(loaded, kMachines / 4);
}

// Valid models on whose cycles of weight zero the float sums round, so that
// a state improves through a cycle of its own and the best-path search's
// parents close in a loop: the best path is read from the tree of paths
// instead, and every call answers it, the next call too.
TEST(FstDecoder, ParentsLeftInALoopStillGiveTheBestPath) {
  const std::vector<std::pair<std::string, StdVectorFst>> models = {
      {"0.3 before a +1/-1 cycle",
       Machine(3, {{0, 'x', 'a', 0.3f, 2}, {2, 0, 0, 1, 1}, {1, 0, 0, -1, 2}})},
      {"0.9 before a +-2^24 cycle",
       Machine(3, {{0, 'x', 'a', 0.9f, 2}, {2, 0, 0, 16777216.0f, 1}, {1, 0, 0, -16777216.0f, 2}})},
      {"1+2^-23 before a +-2^-24 cycle",
       Machine(3, {{0, 'x', 'a', 1 + 0x1p-23f, 2}, {2, 0, 0, 0x1p-24f, 1},
                   {1, 0, 0, -0x1p-24f, 2}})},
      {"1+2^-23 before a -+2^-24 cycle",
       Machine(3, {{0, 'x', 'a', 1 + 0x1p-23f, 2}, {2, 0, 0, -0x1p-24f, 1},
                   {1, 0, 0, 0x1p-24f, 2}})},
  };
  for (const auto& [name, f] : models) {
    const std::string bytes = Bytes(f);
    const ChildCost cost = CostInChild(
        [&] {
          FstDecoder decoder;
          std::istringstream in(bytes);
          if (!decoder.Load(in, /*inverted=*/false).ok()) return false;
          for (int call = 0; call < 2; ++call) {
            if (decoder.Transduce("x").value_or("") != "a") return false;
            if (decoder.Transduce("xqx").value_or("") != "aqa") return false;
            for (int k : {1, 2}) {
              const auto top = decoder.TransduceTopK("x", k);
              if (!top.ok() || top->empty() || top->front().first != "a") return false;
            }
          }
          return true;
        },
        /*megabytes=*/256, /*seconds=*/60);
    EXPECT_TRUE(cost.passed) << name << ": " << cost.megabytes << " MB, " << cost.seconds << " s";
  }
}

TEST(FstDecoder, SearchesOverAnEpsilonRingStayWithinTheirBudget) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr double kMostMegabytes = 2048;  // the sanitizer's own memory
#else
  constexpr double kMostMegabytes = 256;
#endif
  for (int n : {12500, 50000}) {
    const std::string bytes = Bytes(EpsilonRing(n));
    for (const bool top : {true, false}) {
      const ChildCost cost = CostInChild([&] {
        FstDecoder decoder;
        std::istringstream in(bytes);
        if (!decoder.Load(in, /*inverted=*/true).ok()) return false;
        // The best path answers; the top paths answer with what they found.
        const float lap_cost = static_cast<float>(n - 1);
        if (top) {
          const auto found = decoder.TransduceTopK("x", 2);
          if (!found.ok() || found->empty() || found->front() != std::make_pair(std::string("a"), lap_cost)) {
            return false;
          }
        } else if (decoder.Transduce("x").value_or("") != "a") {
          return false;
        }
        // The decoder still answers the next call.
        const auto next = decoder.TransduceTopK("x", 1);
        return next.ok() && next->size() == 1 && next->front().first == "a";
      });
      const std::string what = (top ? "top paths, ring of " : "best path, ring of ") +
                               std::to_string(n) + ": " + std::to_string(cost.megabytes) +
                               " MB, " + std::to_string(cost.seconds) + " s";
      EXPECT_TRUE(cost.passed) << what;
      EXPECT_LT(cost.megabytes, kMostMegabytes) << what;
      EXPECT_LT(cost.seconds, 60) << what;  // about a second
      RecordProperty(top ? "top_" + std::to_string(n) : "best_" + std::to_string(n), what);
    }
  }
}

}  // namespace
}  // namespace api
}  // namespace translit
