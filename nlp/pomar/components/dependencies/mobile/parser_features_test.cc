/*
 * Tests the parser feature functions through whole feature texts and by direct calls.
 * ParserFeatureModel packs inputs and parameters into an in-memory model that serves as the
 * TaskContext; ParserFeatureRig parses a text, sets it up on a context and extracts the values for
 * a state. Expected lists follow the order of the features in the text, and a feature that yields
 * nothing leaves no gap. The refusal tests expect ok to be false and look for the logged reason.
 * States get a null transition state, since no test here applies transitions.
 */
#include "nlp/pomar/components/dependencies/mobile/parser_features.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/approx_map/approx_params.pb.h"
#include "nlp/pomar/components/common/mobile/hash.h"
#include "nlp/pomar/components/common/mobile/in_memory_model.h"
#include "testing/translator_data/approx_stream_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/translator_data/memory_image_writer.h"
#include "util/hash/string_hash.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Each pair is a word and its tag. An empty tag leaves the field unset, which makes an untagged
// token. The byte positions are all 0, so nothing that depends on them can be tested with these
// sentences.
Sentence ParserFeatureSentence(const std::vector<std::pair<std::string, std::string>>& words) {
  Sentence sentence;
  for (const auto& [word, tag] : words) {
    Token* token = sentence.add_token();
    token->set_word(word);
    token->set_first_byte(0);
    token->set_last_byte(0);
    if (!tag.empty()) token->set_tag(tag);
  }
  return sentence;
}

// An in-memory model with the given inputs and parameters.
struct ParserFeatureModel {
  // Declared before model, and so destroyed after it: the bytes stay in place as long as the model
  // exists.
  std::string image;
  std::unique_ptr<ScopedInMemoryModel> model;

  ParserFeatureModel(const std::vector<std::pair<std::string, std::string>>& inputs,
                     const std::vector<std::pair<std::string, std::string>>& parameters) {
    TaskSpec spec;
    std::vector<std::pair<std::string, std::string>> files;
    // The path written into the spec has to be the name the bytes are filed under, or the input
    // would not lead to its data; both are name + ".file".
    for (const auto& [name, bytes] : inputs) {
      TaskInput* input = spec.add_input();
      input->set_name(name);
      input->add_part()->set_file_path(name + ".file");
      files.emplace_back(name + ".file", bytes);
    }
    for (const auto& [name, value] : parameters) {
      TaskSpec_Parameter* p = spec.add_parameter();
      p->set_name(name);
      p->set_value(value);
    }
    image = tolva_testing::WriteInMemoryModelImage(spec, files);
    model = std::make_unique<ScopedInMemoryModel>("parser-features-test", image);
  }
};

// A FEL text over parser states, set up and initialised on a context.
struct ParserFeatureRig {
  ParserFeatureExtractor extractor;
  WorkspaceRegistry registry;
  bool ok = false;

  // Setup runs only if the text parses, and workspaces are requested only from an extractor that
  // is set up. ok ends up true only if Parse, Setup and Init all succeed, so tests assert it
  // before they call Values.
  ParserFeatureRig(const std::string& fel, TaskContext* context) {
    ok = extractor.Parse(fel) && extractor.Setup(context);
    if (!ok) return;
    extractor.RequestWorkspaces(&registry);
    ok = extractor.Init(context);
  }

  // Uses a new WorkspaceSet each time, so a second call on a changed state reads nothing cached by
  // the first. Reset must come before Preprocess: it makes the entries, one per registered name,
  // that the functions then fill.
  std::vector<FeatureValue> Values(ParserState* state) const {
    WorkspaceSet workspaces;
    workspaces.Reset(registry);
    extractor.Preprocess(&workspaces, state);
    FeatureVector features;
    extractor.ExtractFeatures(workspaces, *state, &features);
    std::vector<FeatureValue> values;
    for (int i = 0; i < features.size(); ++i) values.push_back(features.value(i));
    return values;
  }
};

// The names are compared in any order but as a complete list, so registering another function
// means adding it here.
TEST(ParserFeatureRegistryTest, ListsItsNames) {
  EXPECT_STREQ(ParserFeatureFunction::registry()->kind(), "parser feature function");
  EXPECT_THAT(ParserFeatureFunction::registry()->Names(), UnorderedElementsAre("input", "stack"));
  EXPECT_STREQ(ParserIndexFeatureFunction::registry()->kind(), "parser+index feature function");
  EXPECT_THAT(ParserIndexFeatureFunction::registry()->Names(),
              UnorderedElementsAre("offset", "token", "hashed-word", "no-morvane-tag",
                                   "approx-map-cluster"));
}

TEST(ParserLocatorTest, FociOfInputStackAndOffset) {
  Sentence sentence = ParserFeatureSentence({{"a", ""}, {"b", ""}, {"c", ""}});
  ParserState state(&sentence, nullptr);
  // Pushing token 0 and advancing leaves the next input at 1 and one entry, 0, on the stack.
  state.Push(0);
  state.Advance();
  WorkspaceSet workspaces;
  FeatureFunctionDescriptor d;
  InputParserLocator input;
  input.set_descriptor(&d);
  StackParserLocator stack;
  stack.set_descriptor(&d);
  OffsetFeatureLocator offset;
  offset.set_descriptor(&d);
  struct LocatorCase {
    int argument;
    int input_focus;
    int stack_focus;
  };
  // With 3 tokens and the next input at 1, argument -2 still reaches -1, while -3 falls outside,
  // as does 2, since 1 + 2 = 3. The stack has one entry, so only argument 0 finds it.
  for (const LocatorCase& c : {LocatorCase{0, 1, 0}, LocatorCase{-1, 0, -2},
                               LocatorCase{-2, -1, -2}, LocatorCase{1, 2, -2},
                               LocatorCase{2, -2, -2}, LocatorCase{-3, -2, -2}}) {
    d.set_argument(c.argument);
    EXPECT_EQ(input.GetFocus(workspaces, state), c.input_focus) << c.argument;
    EXPECT_EQ(stack.GetFocus(workspaces, state), c.stack_focus) << c.argument;
  }

  struct OffsetCase {
    int argument;
    int focus;
    int moved;
  };
  // The cases that start at -2 or 3 check that a focus already outside gives -2. The last two
  // arguments are the limits of int; the lower one is written as a difference because 2147483648
  // alone does not fit an int.
  for (const OffsetCase& c :
       {OffsetCase{1, 2, -2}, OffsetCase{-1, 0, -1}, OffsetCase{0, -1, -1}, OffsetCase{1, -1, 0},
        OffsetCase{-2, 0, -2}, OffsetCase{0, -2, -2}, OffsetCase{5, -2, -2}, OffsetCase{0, 3, -2},
        OffsetCase{2147483647, 1, -2}, OffsetCase{-2147483647 - 1, 1, -2}}) {
    d.set_argument(c.argument);
    int focus = c.focus;
    offset.UpdateArgs(workspaces, state, &focus);
    EXPECT_EQ(focus, c.moved) << c.argument << " at " << c.focus;
  }
}

TEST(ParserTokenFeatureTest, RunsSentenceFunctionsAtTheFocus) {
  Sentence sentence = ParserFeatureSentence({{"xy", ""}, {"zw", ""}});
  ParserState state(&sentence, nullptr);
  TaskContext context;
  // The arguments belong to different functions: in input(1).token.word-byte(1) the first picks
  // token 1 and the second its byte 1, so "zw" gives w.
  ParserFeatureRig rig("input.token.word-byte input(1).token.word-byte(1) "
                       "input(-1).token.word-byte stack.token.word-byte",
                       &context);
  ASSERT_TRUE(rig.ok);
  // The root and an empty stack are outside the sentence: 256, no byte.
  EXPECT_THAT(rig.Values(&state), ElementsAre('x', 'w', 256, 256));
  // Now the next input is token 1 and the stack holds token 0. input(1) asks for position 2 of 2
  // tokens and gets -2, hence 256, while input(-1) has moved from -1 to token 0.
  state.Push(0);
  state.Advance();
  EXPECT_THAT(rig.Values(&state), ElementsAre('z', 256, 'x', 'x'));
}

TEST(ParserTokenFeatureTest, WithoutNestedFunctionsItHasNoType) {
  TaskContext context;
  ParserFeatureRig rig("input.token", &context);
  EXPECT_FALSE(rig.ok);
  Sentence sentence = ParserFeatureSentence({{"a", ""}});
  ParserState state(&sentence, nullptr);
  // Made directly, without a feature text, so it has no nested functions and Compute takes its
  // early return.
  ParserTokenFeatureFunction token;
  FeatureFunctionDescriptor d;
  token.set_descriptor(&d);
  EXPECT_EQ(token.Compute(WorkspaceSet(), state, 0), -1);
}

TEST(ParserHashedWordFeatureTest, HashesTheWordModuloTheDimension) {
  // An empty word and a word of non-ASCII bytes are hashed like the others: an empty word is still
  // a token inside the sentence.
  Sentence sentence = ParserFeatureSentence({{"Haus", ""}, {"", ""}, {"\xE6\xBC\xA2", ""}});
  ParserState state(&sentence, nullptr);
  TaskContext context;
  context.SetParameter("hashed_word_dimension", "1000");
  ParserFeatureRig rig("input.hashed-word input(1).hashed-word input(2).hashed-word "
                       "input(-1).hashed-word input(3).hashed-word",
                       &context);
  ASSERT_TRUE(rig.ok);
  // Five functions declare types, but only three values come out below, because input(-1) and
  // input(3) lie outside the three tokens.
  ASSERT_EQ(rig.extractor.feature_types().size(), 5u);
  EXPECT_EQ(rig.extractor.feature_types()[0]->GetDomainSize(), 1000);
  std::vector<FeatureValue> expected;
  for (const Token& token : sentence.token()) {
    // Repeats the function's seed and modulus, so a change of either one there would shift the ids
    // and fail this test.
    expected.push_back(utils::Hash32(token.word().data(), token.word().size(), 0xBEEF) % 1000u);
  }
  // Outside the sentence there is no feature at all.
  EXPECT_THAT(rig.Values(&state), ElementsAre(expected[0], expected[1], expected[2]));
}

TEST(ParserHashedWordFeatureTest, DimensionBelowOneRefusesTheModel) {
  for (const char* dimension : {"", "0", "-5", "x"}) {
    TaskContext context;
    // The empty string stands for a parameter that is not set at all, which leaves Init with its
    // default of 0. "x" is not a number and has to end in the same refusal.
    if (*dimension != '\0') context.SetParameter("hashed_word_dimension", dimension);
    // Must exist before the rig, since Init logs while the rig is being constructed.
    LogCapture log;
    ParserFeatureRig rig("input.hashed-word", &context);
    EXPECT_FALSE(rig.ok) << dimension;
    // ElementsAre with a single matcher also demands that this is the only error logged.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre(HasSubstr("needs a hashed_word_dimension of at least 1")));
  }
}

TEST(ParserTagFeatureTest, TagIndicesAbsentTagAndOutside) {
  // Three tags, so NN, VB and JJ are 0, 1 and 2, an absent tag is 3 and outside is 4.
  ParserFeatureModel model({{"tag-map", "3\nNN 10\nVB 7\nJJ 7\n"}}, {});
  Sentence sentence =
      ParserFeatureSentence({{"the", "DT"}, {"house", "NN"}, {"is", "VB"}, {"red", ""}});
  ParserState state(&sentence, nullptr);
  ParserFeatureRig rig("input.no-morvane-tag input(1).no-morvane-tag input(2).no-morvane-tag "
                       "input(3).no-morvane-tag input(-1).no-morvane-tag input(4).no-morvane-tag",
                       model.model.get());
  ASSERT_TRUE(rig.ok);
  EXPECT_EQ(rig.extractor.feature_types()[0]->GetDomainSize(), 5);
  // DT is not in the map and "red" has no tag, so both give 3. input(-1) and position 4 of 4
  // tokens are both outside and give 4.
  EXPECT_THAT(rig.Values(&state), ElementsAre(3, 0, 1, 3, 4, 4));
}

TEST(ParserTagFeatureTest, UnusableTagMapsRefuseTheModel) {
  struct TagMapCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> inputs;
    const char* logged;
  };
  // In the unreadable map the counts rise from 1 to 5, while the maps that do get read never rise.
  // The repeated tag comes with counts 5, 4, 3, so that its map passes the reader and is refused
  // by AddTags.
  const TagMapCase cases[] = {
      {"no tag map", {}, "Unable to find tag-map TaskInput data"},
      {"unreadable", {{"tag-map", "2\nNN 1\nVB 5\n"}}, "Problem parsing term frequency map for tags"},
      {"repeated tag", {{"tag-map", "3\nNN 5\nVB 4\nNN 3\n"}}, "repeats the tag \"NN\""},
  };
  for (const TagMapCase& c : cases) {
    ParserFeatureModel model(c.inputs, {});
    LogCapture log;
    ParserFeatureRig rig("input.no-morvane-tag", model.model.get());
    EXPECT_FALSE(rig.ok) << c.what;
    bool found = false;
    // One matching message is enough; other errors may be logged beside it.
    for (const std::string& m : log.Messages(absl::LogSeverity::kError)) {
      found |= m.find(c.logged) != std::string::npos;
    }
    EXPECT_TRUE(found) << c.what;
  }
}

// Used twice in ClusterMapBytes: to hash the words of the table and as the seed written after it.
// Changing only one of the two would part the stored keys from the seed the bytes carry.
constexpr uint64_t kClusterSeed = 0xC1A55EEDC1A55EED;

// A cluster map over `values` whose test tables give each word its code.
std::string ClusterMapBytes(const std::vector<int64_t>& values,
                            const std::vector<std::pair<std::string, uint64_t>>& codes,
                            int padding_factor = 1) {
  nlp::ApproxParams params;
  params.set_implementation(nlp::ApproxParams::TestTable);
  ApproxStreamWriter w(padding_factor);
  w.ContainerHeader(params.SerializeAsString()).ExplicitValueTable(values);
  TestTableRecord table;
  table.table_type = 4;
  // A code is a position in `values`, not the cluster itself: with values 0, 1, 2, 9, code 3 means
  // 9. The table holds the hash of the word, not its text.
  for (const auto& [word, code] : codes) {
    table.entries.push_back({TOLVAx_Hash64StringWithSeed(word.data(), word.size(), kClusterSeed),
                             code});
  }
  w.TableSet({{0, table}});
  w.UInt64(kClusterSeed).Filler(8);
  return w.bytes();
}

TEST(ApproxMapClusterFeatureTest, ClustersUnknownWordsAndOutside) {
  ParserFeatureModel model(
      {{"approx-map-clusters", ClusterMapBytes({0, 1, 2, 9}, {{"cat", 2}, {"dog", 0}, {"odd", 3}})}},
      {});
  Sentence sentence = ParserFeatureSentence({{"dog", ""}, {"cat", ""}, {"emu", ""}, {"odd", ""}});
  ParserState state(&sentence, nullptr);
  ParserFeatureRig rig("input.approx-map-cluster input(1).approx-map-cluster "
                       "input(2).approx-map-cluster input(3).approx-map-cluster "
                       "input(-1).approx-map-cluster",
                       model.model.get());
  ASSERT_TRUE(rig.ok);
  // Four values plus the two reserved ones. "emu" has no entry and gives 4, and input(-1) gives 5.
  EXPECT_EQ(rig.extractor.feature_types()[0]->GetDomainSize(), 6);
  // "odd" maps to 9, outside 0..3: it counts as not found.
  EXPECT_THAT(rig.Values(&state), ElementsAre(0, 2, 4, 4, 5));
}

// The bytes are written with padding factor 4, so the model's parameter has to give the loader the
// same number in place of the default 1.
TEST(ApproxMapClusterFeatureTest, PaddingFactorFromTheModel) {
  ParserFeatureModel model({{"approx-map-clusters", ClusterMapBytes({0, 1}, {{"cat", 1}}, 4)}},
                           {{"approx_map_padding_factor", "4"}});
  Sentence sentence = ParserFeatureSentence({{"cat", ""}});
  ParserState state(&sentence, nullptr);
  ParserFeatureRig rig("input.approx-map-cluster", model.model.get());
  ASSERT_TRUE(rig.ok);
  EXPECT_THAT(rig.Values(&state), ElementsAre(1));
}

TEST(ApproxMapClusterFeatureTest, UnusableClusterMapsRefuseTheModel) {
  // Written for the default padding factor, so that the cases built from it differ by one change
  // each: 12 bytes cut from the end, or a factor of 0.
  const std::string good = ClusterMapBytes({0, 1}, {{"cat", 1}});
  struct ClusterCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::vector<std::pair<std::string, std::string>> parameters;
    const char* logged;
  };
  const ClusterCase cases[] = {
      {"no input", {}, {}, "Unable to find approx-map-clusters TaskInput data"},
      {"not a map", {{"approx-map-clusters", "APPROX10 and more"}}, {},
       "Unable to build the cluster map"},
      {"cut short", {{"approx-map-clusters", good.substr(0, good.size() - 12)}}, {},
       "Unable to build the cluster map"},
      {"padding 0", {{"approx-map-clusters", good}}, {{"approx_map_padding_factor", "0"}},
       "approx_map_padding_factor must be at least 1"},
  };
  for (const ClusterCase& c : cases) {
    ParserFeatureModel model(c.inputs, c.parameters);
    LogCapture log;
    ParserFeatureRig rig("input.approx-map-cluster", model.model.get());
    EXPECT_FALSE(rig.ok) << c.what;
    bool found = false;
    for (const std::string& m : log.Messages(absl::LogSeverity::kError)) {
      found |= m.find(c.logged) != std::string::npos;
    }
    EXPECT_TRUE(found) << c.what;
  }
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
