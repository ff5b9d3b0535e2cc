/*
 * Checks how PreprocSubSentenceSplitter cuts text into pieces that fit a token budget. A fake
 * tokenizer with a configurable cost per word makes the expected cuts plain arithmetic.
 * SplitterSpec puts that tokenizer into the splitter's measuring chain, and the Pieces helper
 * creates the component, runs Split and collects the texts left in the segment. Most tests compare
 * tables of pieces or error messages; others call SplitSegment and GetToDo directly, run the
 * splitter inside an ExtendedPreprocessor, or measure with a trained sentence piece model.
 */
#include "nlp/preproc/segmentation/preproc_subsentence_splitter.h"

#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/pipeline/mirrel_light.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "strings/encoding/encodings.h"

namespace nlp {
namespace subsplit_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A tokenizer with a known count: every word becomes `pieces` pieces, or
// one piece per character with `per_char`; `left` extra pieces go before
// each word; a word holding `fail_on` fails the call. In the split mode it
// halves every piece.
class PreprocSubsplitTestPieces : public PreprocComponent {
 public:
  absl::Status Initialize(absl::string_view options) override {
    // Set first, so that a mode option can override it.
    SetMode(PREPROC_ANNOTATE);
    absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
    if (!parsed.ok()) return parsed.status();
    for (const auto& [key, value] : *parsed) {
      // A count that SimpleAtoi cannot parse falls through to the last branch, so pieces=x fails
      // with the message "pieces", just as an unknown key would.
      if (key == "pieces" && absl::SimpleAtoi(value, &pieces_)) continue;
      if (key == "left" && absl::SimpleAtoi(value, &left_)) continue;
      if (key == "per_char") {
        per_char_ = true;
      } else if (key == "fail_on") {
        fail_on_ = value;
      } else if (key == "mode") {
        if (absl::Status set = SetMode(absl::string_view(value)); !set.ok()) return set;
      } else {
        return absl::InvalidArgumentError(key);
      }
    }
    return absl::OkStatus();
  }

  absl::Status Split(const ExtendedPreprocOptions& options,
                     SplittableSegment* segment) const override {
    for (auto it = segment->begin(); it != segment->end();) {
      // A byte count, rounded down: 11 bytes are cut at 5. A piece of one byte gives 0 and is
      // stepped over, as it has no inner position to cut at.
      const int half = segment->GetText(it).size() / 2;
      absl::StatusOr<SplittableSegment::Iterator> next =
          half > 0 ? segment->Split(it, {half}) : std::next(it);
      if (!next.ok()) return next.status();
      it = *next;
    }
    return absl::OkStatus();
  }

  absl::Status Annotate(const ExtendedPreprocOptions& options,
                        const std::vector<AnnotatableSegment*>& segments) const override {
    for (AnnotatableSegment* segment : segments) {
      for (int i = 0; i < segment->tokens_size(); ++i) {
        const std::string& raw = segment->tokens(i).raw();
        // Tested before the token is changed. An empty fail_on_ has to be excluded, because
        // StrContains finds an empty string in any text and each token would fail.
        if (!fail_on_.empty() && absl::StrContains(raw, fail_on_)) {
          return absl::InvalidArgumentError(absl::StrCat("cannot measure ", raw));
        }
        if (per_char_) {
          std::vector<std::string> chars;
          for (size_t b = 0; b < raw.size(); ++b) {
            // UTF-8 continuation bytes have the top bits 10, so other bytes open a new character:
            // "ä" is C3 A4, and A4 & C0 = 80 joins the character opened by C3. The b == 0 test
            // guarantees an entry for back().
            if (b == 0 || (static_cast<unsigned char>(raw[b]) & 0xC0) != 0x80) chars.emplace_back();
            chars.back() += raw[b];
          }
          segment->ReplaceTokenSurface(i, absl::StrJoin(chars, " "));
        } else if (pieces_ > 0) {
          // The number of space-separated items is the cost of the word: pieces=4 turns "aaa" into
          // "p p p p". per_char takes precedence, and with neither option the surface stays as it
          // was.
          segment->ReplaceTokenSurface(i, absl::StrJoin(std::vector<std::string>(pieces_, "p"), " "));
        }
        if (left_ > 0) {
          segment->InsertTokenSurfaceToLeft(
              i, absl::StrJoin(std::vector<std::string>(left_, "x"), " "));
        }
      }
    }
    return absl::OkStatus();
  }

 private:
  // With these defaults Annotate leaves the tokens unchanged.
  int pieces_ = 0;
  int left_ = 0;
  bool per_char_ = false;
  std::string fail_on_;
};
// Lets the factories find the class by the name that stands before the slash in the specs below.
REGISTER_NLP_COMPONENT(PreprocComponent, PreprocSubsplitTestPieces);

// A splitter whose chain is one test tokenizer "tok" with `tok_options`.
std::string SplitterSpec(absl::string_view splitter_options, absl::string_view tok_options) {
  return absl::StrCat("PreprocSubSentenceSplitter/subsplit:epp_components=\"",
                      "PreprocSubsplitTestPieces/tok:", tok_options, "\":todo=tok:",
                      splitter_options);
}

class SubSentenceSplitterTest : public ::testing::Test {
 protected:
  // The pieces of `text` after the splitter of `spec`, or the failure.
  absl::StatusOr<std::vector<std::string>> Pieces(absl::string_view spec, absl::string_view text,
                                                  const ExtendedPreprocOptions& options) {
    // A factory of its own: specs of one test share short names.
    PreprocComponentFactory factory;
    // Errors from creation and from Split are returned alike, so a test that expects a failure has
    // to look at the message to tell them apart.
    absl::StatusOr<PreprocComponent*> splitter = factory.CreateComponentWithStatus(spec);
    if (!splitter.ok()) return splitter.status();
    SplittableSegment segment(text);
    const absl::Status split = (*splitter)->Split(options, &segment);
    if (!split.ok()) return split;
    std::vector<std::string> pieces;
    for (auto it = segment.begin(); it != segment.end(); ++it) {
      pieces.emplace_back(segment.GetText(it));
    }
    return pieces;
  }
  absl::StatusOr<std::vector<std::string>> Pieces(absl::string_view spec, absl::string_view text) {
    return Pieces(spec, text, ExtendedPreprocOptions());
  }

  // For tests that work with a component pointer directly. It lives as long as the fixture, which
  // is built anew for each test.
  PreprocComponentFactory factory_;
};

TEST_F(SubSentenceSplitterTest, CutsAtWordEndsWithinTheBudget) {
  struct Case {
    std::string spec;
    std::string text;
    std::vector<std::string> pieces;
  };
  // A piece takes words while their total is at most the budget: 12 tokens fit max_length=12, but
  // under 10 the cut comes after the second word, at 8. The space before a word goes with that
  // word. With offsets 2 and 3 under 9, the first piece may cost 7, a middle one 4 and the last 6,
  // so two words of 4 never fit together.
  const std::vector<Case> cases = {
      // Three words of 4 tokens under a budget of 10: two words, then one.
      {SplitterSpec("max_length=10", "pieces=4"), "aaa bbb ccc", {"aaa bbb", " ccc"}},
      // Trailing text outside the last word stays in the last piece.
      {SplitterSpec("max_length=10", "pieces=4"), "aaa bbb ccc !  ", {"aaa bbb", " ccc !  "}},
      {SplitterSpec("", "pieces=4"), std::string(40, 'a') + " b c", {std::string(40, 'a') + " b c"}},
      {SplitterSpec("max_length=-5", "pieces=4"), "aaa bbb ccc", {"aaa bbb ccc"}},
      {SplitterSpec("max_length=10", "pieces=4"), "   ", {"   "}},
      {SplitterSpec("max_length=12", "pieces=4"), "aaa bbb ccc", {"aaa bbb ccc"}},
      // The first piece reserves the successor offset, middle pieces both,
      // one starting at the last word the predecessor offset.
      {SplitterSpec("max_length=9:successor_cost_offset=2:predecessor_cost_offset=3", "pieces=4"),
       "aaa bbb ccc", {"aaa", " bbb", " ccc"}},
      {SplitterSpec("max_length=9", "pieces=4"), "aaa bbb ccc", {"aaa bbb", " ccc"}},
      // max_length_offset replaces both.
      {SplitterSpec("max_length=10:max_length_offset=1:successor_cost_offset=2", "pieces=4"),
       "aaa bbb ccc", {"aaa bbb", " ccc"}},
      {SplitterSpec("max_length=10:max_length_offset=3", "pieces=4"), "aaa bbb ccc",
       {"aaa", " bbb", " ccc"}},
      // A word of 9 characters over budget: 4 + 5 characters.
      {SplitterSpec("max_length=5", "per_char"), "abcdefghi", {"abcd", "efghi"}},
      {SplitterSpec("max_length=5", "per_char"), "äöüßéèêëï x", {"äöüß", "éèêëï", " x"}},
      // And again, down to parts that fit.
      {SplitterSpec("max_length=2", "per_char"), "abcdefghi",
       {"ab", "cd", "ef", "g", "hi"}},
      // A character whose tokens exceed the budget ends a part alone.
      {SplitterSpec("max_length=3", "pieces=4"), "abc d", {"a", "b", "c", " d"}},
  };
  // Halving rounds down and repeats: under a budget of 2, 9 characters become 4 and 5, then 2, 2,
  // 2 and 3, and the 3 becomes 1 and 2. With pieces=4 and max_length=3 a single character still
  // costs 4, and halving ends there. max_length_offset=1 leaves 9 of 10, enough for two words;
  // taking off the successor offset of 2 as well would leave 7, enough for one.
  for (const Case& c : cases) {
    const absl::StatusOr<std::vector<std::string>> pieces = Pieces(c.spec, c.text);
    ASSERT_TRUE(pieces.ok()) << c.spec << ": " << pieces.status();
    EXPECT_EQ(*pieces, c.pieces) << c.spec << " on '" << c.text << "'";
  }
}

// A run of a script written without spaces is halved at the end of the
// clause nearest its middle, after punctuation, so that each part holds
// whole clauses; without such an end, and in other scripts, at its middle
// character.
TEST_F(SubSentenceSplitterTest, ARunWithoutSpacesIsHalvedAtTheEndOfAClause) {
  // A text of 11 characters has its middle at 5. In the first case clauses end after 3, 6 and 9:
  // the cut falls at 6, the left 6 characters still exceed 5 and are cut at 3, and the right 5
  // fit. In the second case a clause ends exactly at 5, and the remaining 6 characters are cut at
  // 3.
  const struct {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      // 人好，人好，人好，人好: 11 characters, 5 a part.
      {"\u4EBA\u597D\uFF0C\u4EBA\u597D\uFF0C\u4EBA\u597D\uFF0C\u4EBA\u597D",
       {"\u4EBA\u597D\uFF0C", "\u4EBA\u597D\uFF0C", "\u4EBA\u597D\uFF0C\u4EBA\u597D"}},
      // 東京日本、東京、日本。: the clause end nearer the middle.
      {"\u6771\u4EAC\u65E5\u672C\u3001\u6771\u4EAC\u3001\u65E5\u672C\u3002",
       {"\u6771\u4EAC\u65E5\u672C\u3001", "\u6771\u4EAC\u3001",
        "\u65E5\u672C\u3002"}},
      // No clause ends: the middle character.
      {"\u4EBA\u597D\u4EBA\u597D\u4EBA\u597D\u4EBA",
       {"\u4EBA\u597D\u4EBA", "\u597D\u4EBA\u597D\u4EBA"}},
      // Latin letters after punctuation are parts of one long word.
      {"ab,cd,efgh", {"ab,cd", ",efgh"}},
  };
  // Seven characters without a clause end are cut at 7 / 2 = 3. The Latin text of 10 characters is
  // cut at 5, which leaves its second comma at the start of the right part.
  for (const auto& c : cases) {
    const absl::StatusOr<std::vector<std::string>> pieces =
        Pieces(SplitterSpec("max_length=5", "per_char"), c.text);
    ASSERT_TRUE(pieces.ok()) << pieces.status();
    EXPECT_EQ(*pieces, c.pieces) << c.text;
  }
}

TEST_F(SubSentenceSplitterTest, OffsetsOfASegment) {
  absl::StatusOr<PreprocComponent*> component =
      factory_.CreateComponentWithStatus(SplitterSpec("max_length=10", "pieces=4"));
  ASSERT_TRUE(component.ok()) << component.status();
  // The factory returns the base type. The cast is unchecked and relies on the spec above naming
  // PreprocSubSentenceSplitter.
  const auto* splitter = static_cast<const PreprocSubSentenceSplitter*>(*component);
  // SplitSegment takes the measuring chain as an argument, so it is built here with the same
  // tokenizer and cost as in the spec.
  const MirrelLight mirrel(
      [] {
        kestrin_nn::MirrelPB config;
        config.add_extended_preproc_components("PreprocSubsplitTestPieces/tok:pieces=4");
        return config;
      }(),
      {}, false, nullptr, {});
  SplittableSegment segment("aaa bbb ccc");
  const absl::StatusOr<PreprocSubSentenceSplitter::Cuts> cuts =
      splitter->SplitSegment(mirrel, ExtendedPreprocOptions(), &segment, segment.begin());
  ASSERT_TRUE(cuts.ok()) << cuts.status();
  // Offsets are the ends of the pieces counted from the start of the segment: "aaa bbb" ends at 7
  // and " ccc" at 11, so the end of the text is included.
  EXPECT_THAT(cuts->offsets, ElementsAre(7, 11));
  EXPECT_THAT(cuts->inside_word, IsEmpty());
}

// The parts of a word longer than the budget continue it; parts cut at word
// ends do not.
TEST_F(SubSentenceSplitterTest, PartsOfALongWordContinueIt) {
  // In the third case the word of 7 characters becomes 3 and 4. The second part and "x" would cost
  // 4 + 1 = 5, which is within the budget, yet "x" gets its own piece: the end of a long word is
  // not filled up with the words after it.
  const struct {
    std::string spec;
    std::string text;
    std::vector<std::pair<std::string, bool>> pieces;  // text, continues the word before
  } cases[] = {
      {SplitterSpec("max_length=5", "per_char"), "abcdefghi",
       {{"abcd", false}, {"efghi", true}}},
      {SplitterSpec("max_length=5", "per_char"), "ab abcdefghi cd",
       {{"ab", false}, {" abcd", false}, {"efghi", true}, {" cd", false}}},
      {SplitterSpec("max_length=5", "per_char"), "\u00E4\u00F6\u00FC\u00DF\u00E9\u00E8\u00EA x",
       {{"\u00E4\u00F6\u00FC", false}, {"\u00DF\u00E9\u00E8\u00EA", true}, {" x", false}}},
      {SplitterSpec("max_length=3", "pieces=4"), "abc d",
       {{"a", false}, {"b", true}, {"c", true}, {" d", false}}},
      {SplitterSpec("max_length=10", "pieces=4"), "aaa bbb ccc",
       {{"aaa bbb", false}, {" ccc", false}}},
  };
  // Pieces returns texts alone, so the splitter is run by hand here to read ContinuesWord from the
  // segment. The specs share the name subsplit, hence a factory for each case.
  for (const auto& c : cases) {
    PreprocComponentFactory factory;
    absl::StatusOr<PreprocComponent*> splitter = factory.CreateComponentWithStatus(c.spec);
    ASSERT_TRUE(splitter.ok()) << splitter.status();
    SplittableSegment segment(c.text);
    ASSERT_TRUE((*splitter)->Split(ExtendedPreprocOptions(), &segment).ok()) << c.text;
    std::vector<std::pair<std::string, bool>> pieces;
    for (auto it = segment.begin(); it != segment.end(); ++it) {
      pieces.emplace_back(segment.GetText(it), segment.ContinuesWord(it));
    }
    EXPECT_EQ(pieces, c.pieces) << c.spec << " on '" << c.text << "'";
  }
}

TEST_F(SubSentenceSplitterTest, CallOptionsSetTheBudgetAndSkipping) {
  ExtendedPreprocOptions options;
  // The spec has no max_length, so the cut below comes from this option alone.
  options.options[ExtendedPreprocOptions::kBudget] = "10";
  absl::StatusOr<std::vector<std::string>> pieces =
      Pieces(SplitterSpec("", "pieces=4"), "aaa bbb ccc", options);
  ASSERT_TRUE(pieces.ok()) << pieces.status();
  EXPECT_THAT(*pieces, ElementsAre("aaa bbb", " ccc"));
  // The budget of 10 is still set, so the offset leaves 7 and two words costing 8 no longer fit.
  options.options[ExtendedPreprocOptions::kHopwellOffset] = "3";
  pieces = Pieces(SplitterSpec("", "pieces=4"), "aaa bbb ccc", options);
  ASSERT_TRUE(pieces.ok()) << pieces.status();
  EXPECT_THAT(*pieces, ElementsAre("aaa", " bbb", " ccc"));

  // Outside inference the component configured to skip training leaves all.
  const std::string skipping = SplitterSpec("max_length=5:skip_in_training=true", "pieces=4");
  pieces = Pieces(skipping, "aaa bbb ccc");
  ASSERT_TRUE(pieces.ok());
  EXPECT_THAT(*pieces, ElementsAre("aaa bbb ccc"));
  // The same spec now cuts, since two words would cost 8 against 5. This shows that the uncut text
  // above was due to skipping and not to the budget.
  ExtendedPreprocOptions inference;
  inference.inference_mode = true;
  pieces = Pieces(skipping, "aaa bbb ccc", inference);
  ASSERT_TRUE(pieces.ok());
  EXPECT_THAT(*pieces, ElementsAre("aaa", " bbb", " ccc"));
}

TEST_F(SubSentenceSplitterTest, BadCallOptionsAndChainsFailTheCall) {
  // An empty budget or hopwell leaves the option unset for that case; it is not passed as an empty
  // string.
  struct Case {
    std::string spec;
    std::string budget;
    std::string hopwell;
    std::string message;
  };
  // A budget of 5 with an offset of 5 leaves nothing, and the check wants the budget strictly
  // greater. The fail_on case shows that a tokenizer error passes through the splitter. With
  // mode=split the tokenizer breaks up the text, while measuring needs it back as one segment.
  const std::vector<Case> cases = {
      {SplitterSpec("", "pieces=4"), "ten", "", "Could not parse 'ten'"},
      {SplitterSpec("", "pieces=4"), "", "x", "Could not parse 'x'"},
      {SplitterSpec("", "pieces=4"), "5", "5", "budget > cost_offset + hopwell_offset"},
      {SplitterSpec("max_length=10", "pieces=4:fail_on=bbb"), "", "", "cannot measure bbb"},
      {SplitterSpec("max_length=10", "mode=split"), "", "",
       "Produced more than one segment: text = 'aaa bbb ccc' todo = 'tok'."},
  };
  for (const Case& c : cases) {
    ExtendedPreprocOptions options;
    if (!c.budget.empty()) options.options[ExtendedPreprocOptions::kBudget] = c.budget;
    if (!c.hopwell.empty()) options.options[ExtendedPreprocOptions::kHopwellOffset] = c.hopwell;
    const absl::StatusOr<std::vector<std::string>> pieces =
        Pieces(c.spec, "aaa bbb ccc", options);
    ASSERT_FALSE(pieces.ok()) << c.spec;
    EXPECT_THAT(std::string(pieces.status().message()), HasSubstr(c.message)) << c.spec;
  }
}

TEST_F(SubSentenceSplitterTest, ConfigurationErrorsAreInvalidArgument) {
  // Equal limits are refused too: 10 against an offset of 10, and 5 against 2 + 3. An empty number
  // is a parse error and does not count as zero.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"spm_model=/a.model:wpm_model=/b.model",
       "Define spm model or wpm model at most once and exclusively."},
      {"wpm_model=/b.model:serialized_spm_model=MFRGG===",
       "Define spm model or wpm model at most once and exclusively."},
      {"spm_model=/a.model:serialized_spm_model=MFRGG===",
       "Do not used both an spm model path and a serialized spm model."},
      {"strict=true:todo=x", "You must define a sentence piece model or word piece model exclusively."},
      {"max_length=10:max_length_offset=10",
       "The requested `max_length=10` budget is less than or equal to `max_length_offset=10`. This "
       "can lead to wrong sub-sentence splits. Please adjust your parameters."},
      {"max_length=5:predecessor_cost_offset=2:successor_cost_offset=3",
       "The requested `max_length=5` budget is lower than the sum of `predecessor_cost_offset=2` "
       "and `successor_cost_offset=3`."},
      {"colour=red", "Unknown option 'colour'"},
      {"max_length=1e3", "Could not parse integer '1e3'"},
      {"max_length_offset=", "Could not parse integer ''"},
      {"successor_cost_offset=x", "Could not parse integer value 'x'"},
      {"strict=perhaps", "Could not parse boolean 'perhaps'"},
      {"skip_in_training=2", "Could not parse boolean value '2'"},
      {"serialized_spm_model=!!", "Could not decode serialized_model from base32: !!"},
  };
  for (const auto& [options, message] : cases) {
    const absl::StatusOr<PreprocComponent*> component =
        factory_.CreateComponentWithStatus("PreprocSubSentenceSplitter/s:" + options);
    ASSERT_FALSE(component.ok()) << options;
    // The code is checked as well as the text: a bad option is an invalid argument, whereas the
    // chain that cannot be built in the next test gives a failed precondition.
    EXPECT_EQ(component.status().code(), absl::StatusCode::kInvalidArgument) << options;
    EXPECT_THAT(std::string(component.status().message()), HasSubstr(message)) << options;
  }
  // Ignored options only warn.
  EXPECT_TRUE(factory_
                  .CreateComponentWithStatus(
                      "PreprocSubSentenceSplitter/ok:split_hierarchically=true:get_todo_from_"
                      "options=false")
                  .ok());
}

TEST_F(SubSentenceSplitterTest, WordPieceAndModellessChainsNameUnregisteredTypes) {
  // An empty spm_model acts as no model and ends at the same component as wpm_model does. Pieces
  // hides whether creation or Split reported the error, so the test leaves that open.
  for (const std::string& options : {"wpm_model=/w.model", "spm_model="}) {
    const absl::StatusOr<std::vector<std::string>> pieces =
        Pieces("PreprocSubSentenceSplitter/s:" + options, "aaa bbb");
    ASSERT_FALSE(pieces.ok()) << options;
    EXPECT_EQ(pieces.status().code(), absl::StatusCode::kFailedPrecondition);
    EXPECT_THAT(std::string(pieces.status().message()),
                HasSubstr("Failed to create preproc component based on spec: "
                          "PreprocUpp2Light/upp"));
  }
}

TEST_F(SubSentenceSplitterTest, MeasuresWithASentencePieceModel) {
  std::string error;
  // With hard_vocab_limit=false the vocabulary size is a soft limit, so training does not fail if
  // the corpus yields fewer than 300 pieces.
  const std::string model = CachedSpmModelForTest(
      {"--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false"}, &error);
  ASSERT_FALSE(model.empty()) << error;
  const std::string text = "hello world the quick brown fox";
  absl::StatusOr<std::string> encoded =
      RunSpmToolForTest({"spm_encode", "--model=" + model}, text + "\n");
  ASSERT_TRUE(encoded.ok()) << encoded.status();
  // The tool separates pieces by spaces and ends with a newline. Splitting at both and skipping
  // empty items gives the token count of the whole text, independent of the splitter's own
  // measuring.
  const int total = std::vector<absl::string_view>(
                        absl::StrSplit(*encoded, absl::ByAnyChar(" \n"), absl::SkipEmpty()))
                        .size();
  std::string model_bytes;
  {
    // Binary mode, because newline translation on some platforms would corrupt the serialized
    // model.
    std::ifstream in(model, std::ios::binary);
    model_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string base32;
  // Base32 text has no colon, quote or comma, so the model bytes cannot break up the option
  // string.
  TOLVAx_strings::Base32Escape(model_bytes, &base32);
  for (const std::string& source : {"spm_model=" + model, "serialized_spm_model=" + base32}) {
    // A budget of exactly total keeps the text whole, and one token less must cut it, for both
    // ways of passing the model. Where it cuts depends on the trained model, so the second check
    // asks for more than one piece and for no text lost or repeated.
    absl::StatusOr<std::vector<std::string>> pieces = Pieces(
        absl::StrCat("PreprocSubSentenceSplitter/s:strict=true:max_length=", total, ":", source),
        text);
    ASSERT_TRUE(pieces.ok()) << pieces.status();
    EXPECT_THAT(*pieces, ElementsAre(text));
    pieces = Pieces(absl::StrCat("PreprocSubSentenceSplitter/s:max_length=", total - 1, ":",
                                 source),
                    text);
    ASSERT_TRUE(pieces.ok()) << pieces.status();
    EXPECT_GT(pieces->size(), 1);
    EXPECT_EQ(absl::StrJoin(*pieces, ""), text);
  }
}

TEST_F(SubSentenceSplitterTest, InsideARunMeasuresWithTheStepsAfterIt) {
  const std::string specs =
      "PreprocSubSentenceSplitter/subsplit:max_length=10,"
      "PreprocSubsplitTestPieces/spm:pieces=4,PreprocSubsplitTestPieces/upp:left=2";
  const ExtendedPreprocessor epp(specs, "", "", "", false, false);
  ASSERT_TRUE(epp.status().ok()) << epp.status();
  struct Case {
    std::string preproc_todo;
    std::string measured_with;
    int segments;
  };
  // Words of 4 tokens with spm alone, 6 with upp before it.
  const std::vector<Case> cases = {
      {"", "spm", 2},
      {"upp:subsplit:spm", "spm", 2},
      {"upp:spm", "upp:spm", 3},
  };
  // A null pointer stays null through static_cast, so the check below still catches a missing
  // component.
  const auto* splitter = static_cast<const PreprocSubSentenceSplitter*>(
      epp.factory()->GetComponent("subsplit"));
  ASSERT_NE(splitter, nullptr);
  for (const Case& c : cases) {
    ExtendedPreprocOptions options;
    if (!c.preproc_todo.empty()) options.options[ExtendedPreprocOptions::kPreprocTodo] = c.preproc_todo;
    std::vector<Segment> segments;
    ASSERT_TRUE(epp.PreprocessUsingText(options, "subsplit:spm", "aaa bbb ccc", &segments).ok());
    EXPECT_EQ(segments.size(), c.segments) << c.preproc_todo;
    // GetToDo fails without a preproc_todo, and dereferencing a failed StatusOr aborts, so the
    // first case is checked by its segment count alone.
    if (!c.preproc_todo.empty()) {
      EXPECT_EQ(*splitter->GetToDo(options), c.measured_with);
    }
  }
  PreprocComponent::Counters counters;
  epp.ExtractAndClearCounters(&counters);
  // Three calls brought in one segment each, 2 + 2 + 3 = 7 came out, and each of the three was
  // split. The counts add up because the cases share one preprocessor.
  EXPECT_EQ(counters["subsplit-num-in-segments"], 3);
  EXPECT_EQ(counters["subsplit-num-out-segments"], 7);
  EXPECT_EQ(counters["subsplit-num-segments-to-subsegments-splits"], 3);
}

TEST_F(SubSentenceSplitterTest, GetToDoTakesTheItemsAfterItsOwnName) {
  absl::StatusOr<PreprocComponent*> component =
      factory_.CreateComponentWithStatus("PreprocSubSentenceSplitter/subsplit:strict=true");
  ASSERT_TRUE(component.ok()) << component.status();
  const auto* splitter = static_cast<const PreprocSubSentenceSplitter*>(*component);
  // A list without the splitter's own name is kept whole, and one that ends with the name leaves
  // nothing. In subsplit:a:subsplit:b the second name is dropped as well, giving a:b.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"upp:subsplit:spm", "spm"}, {"upp:spm", "upp:spm"}, {"a:subsplit", ""},
      {"subsplit:a:subsplit:b", "a:b"}, {"", ""},
  };
  for (const auto& [todo, expected] : cases) {
    ExtendedPreprocOptions options;
    options.options[ExtendedPreprocOptions::kPreprocTodo] = todo;
    const absl::StatusOr<std::string> got = splitter->GetToDo(options);
    ASSERT_TRUE(got.ok()) << todo;
    EXPECT_EQ(*got, expected) << todo;
  }
  // An absent option is an error, unlike the empty string in the table, which gives an empty
  // result.
  EXPECT_EQ(splitter->GetToDo(ExtendedPreprocOptions()).status().message(),
            "Could not find 'preproc_todo' in options.");
}

TEST_F(SubSentenceSplitterTest, APoolGivesTheSameCutsAndTheFirstErrorInOrder) {
  // Restores the flag at the end, so that the pool size does not carry over into other tests of
  // the same process.
  absl::FlagSaver saver;
  absl::SetFlag(&FLAGS_preproc_subsentence_splitter_thread_pool_size, 4);
  std::string text;
  std::list<int> cuts;
  // Each round adds three words and records the end of the text so far. The first round adds 12
  // characters, so the first cut is 12; the last cut is the end of the text.
  for (int i = 0; i < 12; ++i) {
    absl::StrAppend(&text, "w", i, "a w", i, "b w", i, "c ");
    cuts.push_back(text.size());
  }
  const std::vector<std::string> specs = {SplitterSpec("max_length=10", "pieces=4"),
                                          SplitterSpec("max_length=10", "pieces=4:fail_on=1")};
  for (const bool pooled : {false, true}) {
    // Set before the component is created, so the size applies whether the flag is read at
    // creation or during Split.
    absl::SetFlag(&FLAGS_preproc_subsentence_splitter_thread_pool_size, pooled ? 4 : 1);
    PreprocComponentFactory factory;
    absl::StatusOr<PreprocComponent*> splitter = factory.CreateComponentWithStatus(specs[0]);
    ASSERT_TRUE(splitter.ok());
    SplittableSegment segment(text);
    // Splitting beforehand gives the splitter 12 sub-segments to share among threads. Each holds
    // three words costing 12 against 10 and becomes two pieces, hence the 24 below.
    ASSERT_TRUE(segment.Split(segment.begin(), cuts).ok());
    ASSERT_TRUE((*splitter)->Split(ExtendedPreprocOptions(), &segment).ok());
    std::vector<std::string> pieces;
    for (auto it = segment.begin(); it != segment.end(); ++it) pieces.emplace_back(segment.GetText(it));
    ASSERT_EQ(pieces.size(), 24u) << pooled;
    EXPECT_EQ(pieces[0], "w0a w0b");
    EXPECT_EQ(pieces[23], " w11c ");
    EXPECT_EQ(absl::StrJoin(pieces, ""), text);

    // Sub-segments 1, 10 and 11 fail; the first in order is reported.
    PreprocComponentFactory failing_factory;
    absl::StatusOr<PreprocComponent*> failing = failing_factory.CreateComponentWithStatus(specs[1]);
    ASSERT_TRUE(failing.ok());
    SplittableSegment failing_segment(text);
    ASSERT_TRUE(failing_segment.Split(failing_segment.begin(), cuts).ok());
    // fail_on=1 matches any word with the digit 1, so w1a, w10a and w11a head the failing
    // sub-segments. With 4 threads a later one may fail sooner, yet both passes must name w1a.
    EXPECT_THAT(std::string((*failing)->Split(ExtendedPreprocOptions(), &failing_segment).message()),
                HasSubstr("cannot measure w1a")) << pooled;
  }
}

}  // namespace subsplit_test
}  // namespace nlp
