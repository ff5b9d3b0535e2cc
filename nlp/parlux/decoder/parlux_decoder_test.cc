/*
 * Runs small hand-built sentences through the decoder and compares the entries it returns with
 * ones worked out by hand. A helper writes options as a protobuf message and parses them back from
 * a package's text form, so they reach the decoder through the real parser. The tests then build a
 * decoder, call Decode or Decode2 with a phrase table, and check the status before they read a
 * result. Without a language model the phrase costs mostly decide; the other tests load a tiny
 * model whose stored bigrams tip the choice. The options hold only a pointer to that model, so it
 * is declared before the decoder and outlives it.
 */
#include "nlp/parlux/decoder/parlux_decoder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/parlux/decoder_options.pb.h"
#include "nlp/prodlm/offline_lm_approx_map.h"
#include "nlp/prodlm/prodlm_metadata.pb.h"
#include "testing/translator_data/live_test_lm.h"
#include "testing/translator_data/lm_segment_writer.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using Words = std::vector<std::pair<int, absl::string_view>>;

// English to Spanish with one TEXT mode of the message's defaults, changed
// by `edit`, as a package's options text gives them.
template <typename Edit>
DecoderOptions EnglishSpanish(Edit edit) {
  // The edit runs on the message before it is serialised, so a value it sets has to get through
  // the options parser. A value the parser refuses must be put into the returned record instead,
  // as one case of the refused options does.
  parlux::DecoderOptions message;
  message.set_src_lang(i18n::languages::ENGLISH);
  message.set_trg_lang(i18n::languages::SPANISH);
  edit(message.add_mode_options());
  // The text form is the byte count, a colon and the raw message. Serialised bytes may hold colons
  // or zeros themselves, so the count rather than a terminator tells where they end.
  const std::string bytes = message.SerializeAsString();
  return DecoderOptions(absl::StrCat(bytes.size(), ":", bytes));
}

DecoderOptions EnglishSpanish() {
  return EnglishSpanish([](parlux::DecoderModeOptions*) {});
}

// No language model is set, so the phrase scores decide. With the default weights the larger
// number wins: in the two-word cases w at 10 beats x and y at 1 each, and w at 1 loses to x and y
// at 10 each.
TEST(ParluxDecoderTest, DecodesFromTheDictionaryPhrases) {
  const ParluxDecoder decoder(EnglishSpanish());
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  // The helper never set this beam size, so 5 is the message's own default arriving through
  // serialising and parsing.
  EXPECT_EQ(decoder.GetModeOptions().beamsize_cardinality, 5);
  // The table maps a source phrase, its words joined by one space, to candidates with their costs.
  // An expected entry is the first source word, the number of source words covered and the target,
  // so 0, 2, w says that w translates words 0 and 1.
  struct Case {
    const char* name;
    Words words;
    ParluxDecoder::PhraseTable phrases;
    bool passthrough;
    std::vector<TranslationEntry> expected;
  };
  // With an empty table or with pass-through the entries keep the caller's positions, 5 and 6
  // here. Once the phrases are used they are numbered from 0: the caller's 7 and 9 come back as 0
  // and 1.
  const Case cases[] = {
      {"no phrases: the words as they are", {{5, "a"}, {6, "b"}}, {}, false,
       {{5, 1, "a"}, {6, 1, "b"}}},
      {"passthrough: the words as they are", {{5, "a"}, {6, "b"}}, {{"a", {{"x", 1}}}}, true,
       {{5, 1, "a"}, {6, 1, "b"}}},
      {"a word without a candidate is copied", {{0, "a"}, {1, "q"}}, {{"a", {{"x", 1}}}}, false,
       {{0, 1, "x"}, {1, 1, "q"}}},
      {"the better phrase covers two words",
       {{0, "a"}, {1, "b"}},
       {{"a b", {{"w", 10}}}, {"a", {{"x", 1}}}, {"b", {{"y", 1}}}},
       false,
       {{0, 2, "w"}}},
      {"the better words beat the phrase",
       {{0, "a"}, {1, "b"}},
       {{"a b", {{"w", 1}}}, {"a", {{"x", 10}}}, {"b", {{"y", 10}}}},
       false,
       {{0, 1, "x"}, {1, 1, "y"}}},
      {"a target of several words", {{0, "a"}}, {{"a", {{"x z", 1}}}}, false, {{0, 1, "x z"}}},
      // Of equal targets the one of lower cost keeps its score, so z wins.
      {"equal targets keep the first", {{0, "a"}}, {{"a", {{"x", 5}, {"x", 1}, {"z", 3}}}}, false,
       {{0, 1, "z"}}},
      // Entries count words from 0 whatever the caller's positions.
      {"positions of the result", {{7, "a"}, {9, "b"}}, {{"b", {{"y", 1}}}}, false,
       {{0, 1, "a"}, {1, 1, "y"}}},
      // Words the search cannot take as one are copied in their places, and
      // the words after them keep theirs.
      {"a word holding a space",
       {{0, "a"}, {1, "b c"}, {2, "b"}},
       {{"b", {{"y", 1}}}, {"c", {{"z", 1}}}},
       false,
       {{0, 1, "a"}, {1, 1, "b c"}, {2, 1, "y"}}},
      {"an empty word", {{0, "a"}, {1, ""}, {2, "b"}}, {{"b", {{"y", 1}}}}, false,
       {{0, 1, "a"}, {1, 1, ""}, {2, 1, "y"}}},
      {"words holding a tab and a newline",
       {{0, "a\tb"}, {1, "b"}, {2, "\n"}},
       {{"b", {{"y", 1}}}},
       false,
       {{0, 1, "a\tb"}, {1, 1, "y"}, {2, 1, "\n"}}},
      // A phrase does not reach across such a word.
      {"a phrase across a copied word",
       {{0, "a"}, {1, " "}, {2, "b"}},
       {{"a b", {{"w", 10}}}, {"a", {{"x", 1}}}, {"b", {{"y", 1}}}},
       false,
       {{0, 1, "x"}, {1, 1, " "}, {2, 1, "y"}}},
  };
  for (const Case& c : cases) {
    const absl::StatusOr<std::vector<TranslationEntry>> decoded =
        decoder.Decode2(c.words, c.phrases, c.passthrough);
    // A failed StatusOr holds no value to read, so this has to be an ASSERT, which leaves the test
    // before the comparison below.
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.status();
    EXPECT_EQ(*decoded, c.expected) << c.name;
  }
}

TEST(ParluxDecoderTest, LongSentencesAreDecodedInPieces) {
  const ParluxDecoder decoder(EnglishSpanish());
  // The phrase w scores 100 against 1 + 1 for y and z, so a search that saw b and c together would
  // take it. Only a cut between the two words can give y and z.
  const ParluxDecoder::PhraseTable phrases = {
      {"b c", {{"w", 100}}}, {"a", {{"x", 1}}}, {"b", {{"y", 1}}}, {"c", {{"z", 1}}}};
  // "b c" would be one phrase, but the first piece ends after "b".
  const int n = static_cast<int>(ParluxDecoder::kMaxSearchWords);
  // The sentence has n + 1 words: n - 1 times a, then b at n - 1 and c at n. The first piece takes
  // words 0 to n - 1, which leaves c alone in the second, and its entry must still say n rather
  // than 0.
  Words words;
  std::vector<TranslationEntry> expected;
  for (int i = 0; i + 1 < n; ++i) {
    words.emplace_back(i, "a");
    expected.emplace_back(i, 1, "x");
  }
  words.emplace_back(n - 1, "b");
  words.emplace_back(n, "c");
  expected.emplace_back(n - 1, 1, "y");
  expected.emplace_back(n, 1, "z");
  const auto decoded = decoder.Decode2(words, phrases, false);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  EXPECT_EQ(*decoded, expected);
  // Within a piece the phrase is taken.
  const auto short_one = decoder.Decode2({{0, "b"}, {1, "c"}}, phrases, false);
  ASSERT_TRUE(short_one.ok()) << short_one.status();
  EXPECT_THAT(*short_one, ElementsAre(TranslationEntry(0, 2, "w")));

  // Past 32,767 words the places still count on.
  Words many;
  // The last index, 39,999, is odd, so the last word is b and its entry y. A position kept in 16
  // signed bits would have wrapped before it.
  for (int i = 0; i < 40000; ++i) many.emplace_back(i, i % 2 == 0 ? "a" : "b");
  const auto long_one = decoder.Decode2(many, phrases, false);
  ASSERT_TRUE(long_one.ok()) << long_one.status();
  ASSERT_EQ(long_one->size(), 40000u);
  EXPECT_EQ(long_one->back(), TranslationEntry(39999, 1, "y"));
}

TEST(ParluxDecoderTest, ScoresWithoutBoundAreModelErrors) {
  const ParluxDecoder decoder(EnglishSpanish());
  // Costs come with the call, so a check of the options cannot catch them and decoding has to. NaN
  // compares as neither less nor greater than any number, so it could not be ranked against other
  // scores.
  for (float cost : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
    const auto decoded = decoder.Decode2({{0, "a"}}, {{"a", {{"x", cost}}}}, false);
    EXPECT_EQ(decoded.status().code(), absl::StatusCode::kDataLoss) << cost;
    EXPECT_THAT(decoded.status().message(), HasSubstr("gives a score that is not finite"))
        << cost;
  }
  // The same decoder answers the next sentence, so the error belongs to one call and leaves
  // nothing behind.
  const auto next = decoder.Decode2({{0, "a"}}, {{"a", {{"x", 1}}}}, false);
  ASSERT_TRUE(next.ok()) << next.status();
  EXPECT_THAT(*next, ElementsAre(TranslationEntry(0, 1, "x")));
}

// A model whose table holds a code past its values would answer a look-up
// as found without a value: it is refused when it loads, so no decoder is
// handed one; the same model intact serves.
TEST(ParluxDecoderTest, ALanguageModelThatWouldContradictItselfIsRefusedAtLoad) {
  const std::vector<std::pair<std::string, uint64_t>> ngrams = {
      {"<s>", 1}, {"casa", 1}, {"roja", 1}, {"</s>", 1}, {"<s> casa", 250}, {"casa roja", 250}};
  // The third argument replaces the stored value of "casa roja" with a code far past the value
  // table. Only the result of loading matters here, so the model is a temporary.
  EXPECT_FALSE(LiveTestLm(3, ngrams, {{"casa roja", 0xfffffff0}}).loaded());
  const LiveTestLm lm(3, ngrams);
  ASSERT_TRUE(lm.loaded());
  // The n-gram order stays at the message's default, which must lie between 1 and the model's 3,
  // or the status check below fails.
  DecoderOptions options = EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    for (float w : {1.0f, -1.0f, -5.0f}) mode->add_lm_weight(w);
  });
  // The options keep the address of a model they do not own. It is declared before the decoder and
  // so destroyed after it; keep that order.
  options.offline_lm = &lm.lm();
  const ParluxDecoder decoder(options);
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  const ParluxDecoder::PhraseTable phrases = {{"house", {{"casa", 1}}}, {"red", {{"roja", 1}}}};
  const auto served = decoder.Decode2({{0, "house"}, {1, "red"}}, phrases, false);
  ASSERT_TRUE(served.ok()) << served.status();
  EXPECT_THAT(*served, ElementsAre(TranslationEntry(0, 1, "casa"), TranslationEntry(1, 1, "roja")));
}

TEST(ParluxDecoderTest, UncostedCandidatesPreferSingleWords) {
  // The same words and phrases as in the earlier two-word cases, but without costs. Nothing ranks
  // w above x and y, and the finer split into two entries is expected.
  const ParluxDecoder decoder(EnglishSpanish());
  const absl::StatusOr<std::vector<TranslationEntry>> decoded =
      decoder.Decode({{0, "a"}, {1, "b"}}, {{"a b", {"w"}}, {"a", {"x"}}, {"b", {"y"}}});
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  EXPECT_THAT(*decoded, ElementsAre(TranslationEntry(0, 1, "x"), TranslationEntry(1, 1, "y")));
}

TEST(ParluxDecoderTest, TheDecoderServesSentenceAfterSentence) {
  // With a jump width of 2 "house" could go first, and the phrase costs add up to the same in both
  // orders. The reordering weight of -0.5 is what tips the result to the source's order.
  const ParluxDecoder decoder(EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    mode->set_jump_width(2);
    mode->set_monotone_weight(-0.5f);
  }));
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  const ParluxDecoder::PhraseTable phrases = {{"the", {{"la", 1}}}, {"house", {{"casa", 1}}}};
  // Three rounds on one decoder would bring out state left over from the sentence before, since
  // the expected entries do not change.
  for (int run = 0; run < 3; ++run) {
    const auto decoded = decoder.Decode2({{0, "the"}, {1, "house"}}, phrases, false);
    ASSERT_TRUE(decoded.ok()) << decoded.status();
    EXPECT_THAT(*decoded, ElementsAre(TranslationEntry(0, 1, "la"), TranslationEntry(1, 1, "casa")));
  }
  // An empty sentence is valid input with an empty result, not an error.
  const auto empty = decoder.Decode2({}, phrases, false);
  ASSERT_TRUE(empty.ok());
  EXPECT_THAT(*empty, IsEmpty());
}

TEST(ParluxDecoderTest, TheWidestJumpTheOptionsAllowStillDecodes) {
  const ParluxDecoder decoder(EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    // This is 2^31 - 1, the largest width accepted. A limit computed as position plus width would
    // overflow 32 bits from position 1 on.
    mode->set_jump_width(2147483647);
  }));
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  const auto decoded = decoder.Decode2({{0, "a"}, {1, "b"}, {2, "c"}},
                                       {{"a", {{"x", 1}}}, {"b", {{"y", 1}}}, {"c", {{"z", 1}}}},
                                       false);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  // Only the number of entries is checked, because the test does not fix the order in which three
  // equally scored words come out.
  EXPECT_EQ(decoded->size(), 3u);
}

TEST(ParluxDecoderTest, TheLanguageModelChoosesAndOrders) {
  // Both orders and both candidates score alike by the dictionary; the
  // model prefers "casa roja".
  const LiveTestLm lm(3, {{"<s>", 1},
                          {"casa", 1},
                          {"roja", 1},
                          {"rojo", 1},
                          {"</s>", 1},
                          {"<s> casa", 250},
                          {"casa roja", 250},
                          {"roja </s>", 250}});
  // In the source's order the model would read "roja casa", and none of the bigrams on that path
  // is stored, those with the sentence start and end included. "casa roja" meets three stored
  // ones: start to casa, casa to roja, and roja to end.
  DecoderOptions options = EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    mode->set_jump_width(2);
    // A weight this small charges for the move but leaves the language model's gain larger. A
    // heavy one would keep "red" first.
    mode->set_monotone_weight(-0.1f);
    for (float w : {1.0f, -1.0f, -5.0f}) mode->add_lm_weight(w);
  });
  options.offline_lm = &lm.lm();
  const ParluxDecoder decoder(options);
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  const auto decoded = decoder.Decode2(
      {{0, "red"}, {1, "house"}},
      {{"red", {{"rojo", 1}, {"roja", 1}}}, {"house", {{"casa", 1}}}}, false);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  // In the translation's order, each at the input word it translates.
  EXPECT_THAT(*decoded,
              ElementsAre(TranslationEntry(1, 1, "casa"), TranslationEntry(0, 1, "roja")));
}

TEST(ParluxDecoderTest, MarksArePunctuationAndSymbolsOnly) {
  // A string of several characters counts when all of them are marks, such as "(." and "?!". The
  // escapes are a left guillemet, an ellipsis and an ideographic full stop, so the test goes by
  // Unicode character and not by byte.
  for (const char* mark :
       {"(", ")", "\"", "'", "\u00AB", "$", "&", "#", "-", "\u2026", "(.", ".", "?!", "\u3002"}) {
    EXPECT_TRUE(ParluxDecoder::IsMark(mark)) << mark;
  }
  // One letter or digit makes the whole string a word, as in "(a" and "$5". The empty string is no
  // mark either, nor is the lone byte 0xFF, which is not valid UTF-8.
  for (const char* word : {"(a", "a", "1", "$5", "", "\xff"}) {
    EXPECT_FALSE(ParluxDecoder::IsMark(word)) << word;
  }
}

// A mark the language model knows is one of its words: the model reads it
// where the source has it, and the search moves it no more than the
// source's order.
TEST(ParluxDecoderTest, AMarkTheLanguageModelKnowsIsReadWhereItStands) {
  // The model knows "!" but not "?". Its bigrams make "!" first, then hogar, then the sentence end
  // a path stored throughout, which tempts a search to move a final "!" to the front.
  const LiveTestLm lm(3, {{"<s>", 1},
                          {"casa", 1},
                          {"hogar", 1},
                          {"!", 1},
                          {"</s>", 1},
                          {"<s> casa", 250},
                          {"<s> !", 250},
                          {"! hogar", 250},
                          {"hogar </s>", 250}});
  DecoderOptions options = EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    // The width would let a word pass its neighbour, so the third case shows the mark being held
    // in place and not merely out of reach.
    mode->set_jump_width(2);
    for (float w : {1.0f, -1.0f, -5.0f}) mode->add_lm_weight(w);
  });
  options.offline_lm = &lm.lm();
  const ParluxDecoder decoder(options);
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  // Both candidates cost 1, so the language model alone picks between them.
  const ParluxDecoder::PhraseTable phrases = {{"house", {{"casa", 1}, {"hogar", 1}}}};
  const struct {
    Words words;
    std::vector<TranslationEntry> expected;
  } cases[] = {
      {{{0, "house"}}, {{0, 1, "casa"}}},
      // After "!" the model prefers "hogar".
      {{{0, "!"}, {1, "house"}}, {{0, 1, "!"}, {1, 1, "hogar"}}},
      // The model would rather start with "!", which stays last; "?" it
      // does not know stays against its word too.
      {{{0, "house"}, {1, "!"}}, {{0, 1, "casa"}, {1, 1, "!"}}},
      {{{0, "house"}, {1, "?"}}, {{0, 1, "casa"}, {1, 1, "?"}}},
  };
  for (const auto& c : cases) {
    // The second flag says that word 1 is written against word 0. The one-word case gets it too,
    // one flag more than it has words, and is still expected to decode.
    const auto decoded = decoder.Decode2(c.words, phrases, false, {false, true});
    ASSERT_TRUE(decoded.ok()) << decoded.status();
    EXPECT_EQ(*decoded, c.expected) << c.words.front().second;
  }
}

// The language model prefers "la casa roja", which needs "house" before
// "red": marks without a candidate stand beside their words whatever the
// search does, and the model reads the words as if they were not there.
TEST(ParluxDecoderTest, MarksStayBesideTheirWordsOutsideTheSearch) {
  // The stored bigrams form a chain from the sentence start through la, casa and roja to the end.
  // A bracket or "$" read by the model would break a link such as "la casa", and the reordering
  // expected below would lose its support.
  const LiveTestLm lm(3, {{"<s>", 1},
                          {"la", 1},
                          {"el", 1},
                          {"casa", 1},
                          {"roja", 1},
                          {"rojo", 1},
                          {"</s>", 1},
                          {"<s> la", 250},
                          {"la casa", 250},
                          {"casa roja", 250},
                          {"roja </s>", 250}});
  DecoderOptions options = EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    mode->set_jump_width(2);
    mode->set_monotone_weight(-0.1f);
    for (float w : {1.0f, -1.0f, -5.0f}) mode->add_lm_weight(w);
  });
  options.offline_lm = &lm.lm();
  const ParluxDecoder decoder(options);
  ASSERT_TRUE(decoder.status().ok()) << decoder.status();
  // "el" costs less than "la" by the dictionary alone.
  const ParluxDecoder::PhraseTable phrases = {{"the", {{"el", 1}, {"la", 2}}},
                                              {"house", {{"casa", 1}}},
                                              {"red", {{"rojo", 1}, {"roja", 1}}},
                                              {"&", {{"y", 1}}}};
  struct Case {
    const char* name;
    Words words;
    // A true flag at i says that word i is written against word i - 1. For "the red $ house" a
    // true flag at 2 ties "$" to "red", and one at 3 ties "house" to "$". An empty vector leaves
    // the choice to the kind of mark.
    std::vector<bool> joined;
    // Entries stand in output order while their first number names the source word, so 0, 3, 1, 2
    // reads the, house, red, "$".
    std::vector<TranslationEntry> expected;
  };
  // The kind of mark matters besides the flags. With a true flag at 2, "the red $ house" lets
  // "house" pass and gives "la casa roja $", while "the red , house" gives "la roja , casa"
  // because the comma parts the sentence.
  const Case cases[] = {
      {"brackets written against their word",
       {{0, "the"}, {1, "("}, {2, "house"}, {3, ")"}},
       {false, false, true, true},
       {{0, 1, "la"}, {1, 1, "("}, {2, 1, "casa"}, {3, 1, ")"}}},
      {"a mark after the word it is written against",
       {{0, "the"}, {1, "red"}, {2, "$"}, {3, "house"}},
       {false, false, true, false},
       {{0, 1, "la"}, {3, 1, "casa"}, {1, 1, "roja"}, {2, 1, "$"}}},
      {"a mark before the word it is written against",
       {{0, "the"}, {1, "red"}, {2, "$"}, {3, "house"}},
       {false, false, false, true},
       {{0, 1, "la"}, {2, 1, "$"}, {3, 1, "casa"}, {1, 1, "roja"}}},
      // A mark after words the search reorders follows their translations,
      // and no word moves across a mark that parts the sentence.
      {"a mark after reordered words",
       {{0, "the"}, {1, "red"}, {2, "house"}, {3, ","}, {4, "the"}, {5, "red"}, {6, "house"}},
       {false, false, false, true, false, false, false},
       {{0, 1, "la"},
        {2, 1, "casa"},
        {1, 1, "roja"},
        {3, 1, ","},
        {4, 1, "la"},
        {6, 1, "casa"},
        {5, 1, "roja"}}},
      {"a mark between reordered words",
       {{0, "the"}, {1, "red"}, {2, ","}, {3, "house"}},
       {false, false, true, false},
       {{0, 1, "la"}, {1, 1, "roja"}, {2, 1, ","}, {3, 1, "casa"}}},
      // Around words the search reorders the pair stays around them.
      {"a pair around reordered words",
       {{0, "the"}, {1, "("}, {2, "red"}, {3, "house"}, {4, ")"}},
       {false, false, true, false, true},
       {{0, 1, "la"}, {1, 1, "("}, {3, 1, "casa"}, {2, 1, "roja"}, {4, 1, ")"}}},
      // Without the writing: an opening bracket or an odd quote goes with
      // the word after it, anything else with the word before it.
      {"quotes by their count",
       {{0, "the"}, {1, "\""}, {2, "house"}, {3, "\""}},
       {},
       {{0, 1, "la"}, {1, 1, "\""}, {2, 1, "casa"}, {3, 1, "\""}}},
      {"a mark the dictionary translates is a word",
       {{0, "house"}, {1, "&"}},
       {},
       {{0, 1, "casa"}, {1, 1, "y"}}},
      {"marks alone", {{0, "("}, {1, ")"}}, {}, {{0, 1, "("}, {1, 1, ")"}}},
  };
  for (const Case& c : cases) {
    const auto decoded = decoder.Decode2(c.words, phrases, false, c.joined);
    ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.status();
    EXPECT_EQ(*decoded, c.expected) << c.name;
  }
}

TEST(ParluxDecoderTest, OptionsTheSearchCannotServeAreRefused) {
  const LiveTestLm lm(2, {{"<s>", 1}, {"x", 1}, {"</s>", 1}});
  // A base that is accepted with the order-2 model. Cases call it first and then spoil one field:
  // called last it would put the order back to 2, and set_lm_weight(1, ...) needs the weights to
  // be there already.
  const auto three_weights = [](parlux::DecoderModeOptions* mode) {
    for (float w : {1.0f, -1.0f, -5.0f}) mode->add_lm_weight(w);
    mode->set_ngram_order(2);
  };
  struct Case {
    const char* name;
    DecoderOptions options;
    // Null stands for decoding without a language model. The pointer is put into the options in
    // the loop below.
    const OfflineLMApproxMap* model;
    const char* reason;
  };
  // Turning the only mode into CAMERA leaves the parsed options without a TEXT entry.
  DecoderOptions no_text = EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    mode->set_mode(parlux::CAMERA);
  });
  // The options parser refuses such a width in a package; a record may
  // still hold it.
  DecoderOptions wide_jump = EnglishSpanish();
  // The magnitude of the smallest int32_t is 2^31, one more than the type can hold, so negating it
  // in 32 bits would overflow. The expected message shows 2147483648, which takes a wider type to
  // compute.
  wide_jump.mode_options[parlux::TEXT].jump_width = std::numeric_limits<int32_t>::min();
  // A model that loads with scores up to infinity.
  ProdLMMetaData unbounded_metadata;
  ASSERT_TRUE(unbounded_metadata.ParseFromString(QuantizedLmMetadata(2)));
  // Every upper bound becomes infinity and the rest of the metadata stays as made for order 2, so
  // the score range is the only thing changed.
  for (int k = 0; k < unbounded_metadata.maxvalue_size(); ++k) {
    unbounded_metadata.set_maxvalue(k, std::numeric_limits<float>::infinity());
  }
  LmSegmentSpec unbounded_spec;
  unbounded_spec.metadata = unbounded_metadata.SerializeAsString();
  unbounded_spec.max_order = 2;
  unbounded_spec.map.max_key_len = 2;
  // A single entry is enough, because the model only has to load; no sentence is scored with it.
  unbounded_spec.map.ngrams = {{{5}, 1}};
  const std::string unbounded_bytes = MakeLmSegment(unbounded_spec, 8);
  // Elements of 64 bits give the segment an alignment that a string's buffer does not promise.
  // Dividing and adding one makes room for a remainder: 20 bytes take 3 elements, and 16 take 3 as
  // well, one of them spare.
  std::vector<uint64_t> unbounded_memory(unbounded_bytes.size() / 8 + 1);
  std::memcpy(unbounded_memory.data(), unbounded_bytes.data(), unbounded_bytes.size());
  bool loaded = false;
  uint64_t used = 0;
  // The map gets the true byte count, not the rounded-up size of the buffer. It is built on a
  // pointer into unbounded_memory, so that vector must outlive it and not be resized.
  const OfflineLMApproxMap unbounded(unbounded_memory.data(), unbounded_bytes.size(), 8, &loaded,
                                     &used);
  // Loading accepts the infinite bounds, so it falls to the options check to refuse them.
  ASSERT_TRUE(loaded);
  // A reason is a part of the message, not all of it. The weight cases cover NaN and both
  // infinities, since a plain comparison with a limit would let NaN through.
  const Case cases[] = {
      {"no TEXT mode", no_text, nullptr, "no TEXT mode"},
      {"beam size 0", EnglishSpanish([](parlux::DecoderModeOptions* m) {
         m->set_beamsize_cardinality(0);
       }),
       nullptr, "beam sizes"},
      {"coverage beam 0", EnglishSpanish([](parlux::DecoderModeOptions* m) {
         m->set_beamsize_coverage(0);
       }),
       nullptr, "beam sizes"},
      {"jump width 2^31", wide_jump, nullptr, "2147483648 is above 2^31 - 1"},
      {"two model weights", EnglishSpanish([](parlux::DecoderModeOptions* m) {
         m->add_lm_weight(1);
         m->add_lm_weight(1);
         m->set_ngram_order(2);
       }),
       &lm.lm(), "2 language-model weights"},
      {"order 0", EnglishSpanish([&](parlux::DecoderModeOptions* m) {
         three_weights(m);
         m->set_ngram_order(0);
       }),
       &lm.lm(), "n-gram order 0"},
      {"order above the model's", EnglishSpanish([&](parlux::DecoderModeOptions* m) {
         three_weights(m);
         m->set_ngram_order(3);
       }),
       &lm.lm(), "n-gram order 3 is outside 1 to the model's 2"},
      {"phrase weight not a number", EnglishSpanish([](parlux::DecoderModeOptions* m) {
         m->set_pt_weight(std::nanf(""));
       }),
       nullptr, "a feature weight is not finite"},
      {"reordering weight without bound", EnglishSpanish([](parlux::DecoderModeOptions* m) {
         m->set_monotone_weight(-std::numeric_limits<float>::infinity());
       }),
       nullptr, "a feature weight is not finite"},
      {"model weight without bound", EnglishSpanish([&](parlux::DecoderModeOptions* m) {
         three_weights(m);
         m->set_lm_weight(1, std::numeric_limits<float>::infinity());
       }),
       &lm.lm(), "a feature weight is not finite"},
      {"a model whose scores have no bound", EnglishSpanish(three_weights), &unbounded,
       "the model's score range is not finite"},
  };
  // The case is copied because the table is const and the model pointer still has to be set.
  for (Case c : cases) {
    c.options.offline_lm = c.model;
    // The check needs no decoder, so a caller can run it first. A decoder built from the same
    // options must report the same status.
    const absl::Status checked = ParluxDecoder::CheckOptions(c.options);
    EXPECT_EQ(checked.code(), absl::StatusCode::kInvalidArgument) << c.name;
    EXPECT_THAT(checked.message(), HasSubstr(c.reason)) << c.name;
    // A decoder of such options has no search: sentences fail, the process
    // goes on, and pass-through still answers.
    const ParluxDecoder decoder(c.options);
    EXPECT_EQ(decoder.status(), checked) << c.name;
    const auto decoded = decoder.Decode2({{0, "x"}}, {{"x", {{"y", 1}}}}, false);
    // The code differs from the one above because the sentence is in order and it is the decoder
    // that cannot serve it.
    EXPECT_EQ(decoded.status().code(), absl::StatusCode::kFailedPrecondition) << c.name;
    const auto passed = decoder.Decode2({{0, "x"}}, {{"x", {{"y", 1}}}}, true);
    ASSERT_TRUE(passed.ok()) << c.name;
    EXPECT_THAT(*passed, ElementsAre(TranslationEntry(0, 1, "x"))) << c.name;
  }

  // The unspoiled base is accepted, which shows that the refusals above come from the changed
  // fields.
  DecoderOptions served = EnglishSpanish(three_weights);
  served.offline_lm = &lm.lm();
  EXPECT_TRUE(ParluxDecoder::CheckOptions(served).ok());
}

TEST(ParluxDecoderTest, KeepsItsOptions) {
  DecoderOptions options = EnglishSpanish([](parlux::DecoderModeOptions* mode) {
    mode->set_preproc_todo("upp_noseg:lc");
  });
  // Added after parsing, so the record holds two modes. Its text differs from the TEXT mode's, so
  // picking the wrong mode would show below.
  options.mode_options[parlux::CAMERA].preproc_todo = "upp";
  const ParluxDecoder decoder(options);
  EXPECT_EQ(decoder.GetOptions().src_lang, i18n::languages::ENGLISH);
  EXPECT_EQ(decoder.GetOptions().trg_lang, i18n::languages::SPANISH);
  EXPECT_EQ(decoder.GetOptions().mode_options.size(), 2u);
  EXPECT_EQ(decoder.GetModeOptions().preproc_todo, "upp_noseg:lc");
}

TEST(ParluxDecoderTest, WithoutTextModeTheModeOptionsAreEmpty) {
  DecoderOptions options;
  options.mode_options[parlux::CAMERA].preproc_todo = "upp";
  ParluxDecoder decoder(options);
  // Without a TEXT entry the result is an empty record. Falling back to the CAMERA mode would give
  // "upp" here.
  EXPECT_EQ(decoder.GetModeOptions().preproc_todo, "");
}

TEST(CompareTandCTest, OrdersByUnsignedBytesPrefixFirstThenCost) {
  // Cost breaks ties between equal targets, so "ab" at -1 and at 2 both stay, and six options
  // become five. Read as a signed char, 0xC3 would be -61 and sort before "a" instead of after
  // "b".
  std::set<DecoderTargetAndCost, CompareTandC> options = {
      {"\xc3\xa4", 1}, {"ab", 2}, {"a", 3}, {"ab", -1}, {"ab", 2}, {"b", 0}};
  std::vector<std::string> order;
  std::vector<float> costs;
  for (const auto& o : options) {
    order.push_back(o.target);
    costs.push_back(o.cost);
  }
  // The duplicate ("ab", 2) is one option; 0xC3 sorts after ASCII.
  EXPECT_THAT(order, ElementsAre("a", "ab", "ab", "b", "\xc3\xa4"));
  EXPECT_THAT(costs, ElementsAre(3, -1, 2, 0, 1));
}

}  // namespace
