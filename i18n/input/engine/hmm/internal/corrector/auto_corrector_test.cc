/*
 * Drives the corrector with a scripted model, so each test sets out exactly which correction edges
 * are proposed and which tokens must come out. A test first calls Corrector, then fills the
 * model's script, then runs FillCorrectionTokens in rising order, and finally reads the token
 * lattice. The input lattice, separators, tokens and stored paths belong to the fixture and
 * outlive each corrector, so the tokens of one run stay in place unless a test resets them. The
 * last test alone goes through the registry of models.
 */
#include "i18n/input/engine/hmm/internal/corrector/auto_corrector.h"

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "testing/input_method_dictionaries/forward_token_dictionary_writer.h"

namespace i18n_input::engine::hmm {
namespace auto_corrector_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr int kCorrectorCategory = 1;
constexpr uint32_t kNoEdge = CorrectionModelUtils::kInvalidEdgeIndex;
// The complete syllable bit matters: GetMinEditDistanceFromTokenLattice passes over tokens without
// it.
constexpr uint64_t CompleteToken(uint32_t index) {
  return token_utils::WithCategory(index | token_utils::kCompleteSyllableBit, kCorrectorCategory);
}
const std::vector<std::pair<std::string, uint64_t>> kCorrectorTokens = {
    {"a", CompleteToken(1)}, {"ab", CompleteToken(2)}, {"b", CompleteToken(3)},
    {"ba", CompleteToken(4)}, {"bc", CompleteToken(5)}};

// One correction edge a test asks for.
struct Scripted {
  // A negative start means the correction vertex just before the edge's end, not an input vertex.
  int input_start;
  std::string text;
  float edit_distance;
  CorrectionType type;
  float score;
  // Indices of the input edges covered, read backwards: `low` is an in-edge of the source vertex,
  // `high` an in-edge of the vertex where `low` starts.
  uint32_t low = 0;
  uint32_t high = kNoEdge;
  int source = -1;  // the vertex being corrected when -1
};

// Proposes what the test scripted for each input vertex; an edge of
// `extra` lands on an unmapped correction vertex made just before.
class ScriptedCorrectionModel : public CorrectionModelInterface {
 public:
  void CorrectInputVertex(const InputLattice&, const SeparatorManager&, const VertexMap& map,
                          int v, CorrectionLattice* lattice) override {
    if (extra.count(v) != 0) {
      lattice->emplace_back();
      AddScripted(map, v, extra[v], lattice);
    }
    // Appended even when nothing is scripted for `v`, which keeps correction and input numbers
    // equal as long as `extra` is unused.
    lattice->emplace_back();
    AddScripted(map, v, script[v], lattice);
  }
  // Reverses what AddScripted encoded. For ba with source vertex 2 and indices 0, 0 it gives (2,
  // 0) and then (1, 0), since the in-edge at 2 starts at 1. The list is cleared because the
  // corrector passes the same one for each edge of a path.
  bool GetReversedOriginalInputPath(const InputLattice& input, const SeparatorManager&,
                                    const CorrectionEdge& edge,
                                    std::vector<lib::lattice::EdgeStub>* stubs) const override {
    stubs->clear();
    uint32_t low = 0;
    uint32_t high = 0;
    CorrectionModelUtils::DecodeEdgeIndex(edge.edge_indices, &low, &high);
    stubs->push_back({edge.source_vertex, low});
    if (high != kNoEdge) {
      stubs->push_back({input.in_edge_at(edge.source_vertex, low).start_vertex, high});
    }
    return true;
  }

  std::map<int, std::vector<Scripted>> script;
  std::map<int, std::vector<Scripted>> extra;

 private:
  static void AddScripted(const VertexMap& map, int v, const std::vector<Scripted>& edges,
                          CorrectionLattice* lattice) {
    const int end = static_cast<int>(lattice->size()) - 1;
    for (const Scripted& s : edges) {
      const int start = s.input_start < 0 ? end - 1 : map.CorrectionOf(s.input_start);
      lattice->back().emplace_back(static_cast<int16_t>(start), static_cast<int16_t>(end), s.score,
                                   s.source < 0 ? v : s.source,
                                   CorrectionModelUtils::EncodeEdgeIndex(s.low, s.high),
                                   KEY_INPUT, kUnknownLanguage, -1, s.text, s.edit_distance,
                                   /*start_new_root=*/true, s.type);
    }
  }
};

// Input a b c (0 -> 1 -> 2 -> 3), a forward dictionary of a, ab, b, ba and
// bc, and a corrector over a scripted model.
class AutoCorrectorTest : public testing::Test {
 protected:
  AutoCorrectorTest() {
    input_.set_max_in_edge_num(4);
    tokens_.set_max_in_edge_num(16);
    dictionary_ = tolva_testing::BuildForwardTokenDictionary(
        tolva_testing::ForwardTokenSpecOf(kCorrectorCategory, kUnknownLanguage, kCorrectorTokens));
    const char* letters[] = {"a", "b", "c"};
    for (int16_t v = 0; v < 3; ++v) {
      // Each vertex from 1 on has one in-edge, so the stored input paths in these tests hold only
      // zeros.
      input_.AddEdge(InputEdge(-1.0f - v, -1.0f - v, KEY_INPUT, letters[v], v, v + 1));
    }
  }

  // Starts over with an empty script, so a test scripts its edges after this call. model_ is owned
  // by the corrector and goes with it.
  AutoCorrector& Corrector(int max_edit_distance, bool least_edit_distance = false) {
    auto model = std::make_unique<ScriptedCorrectionModel>();
    model_ = model.get();
    corrector_ = std::make_unique<AutoCorrector>(input_, separators_, dictionary_.get(), &paths_,
                                                 &tokens_, std::move(model), max_edit_distance,
                                                 least_edit_distance);
    return *corrector_;
  }
  void FillUpTo(int last) {
    for (int v = 1; v <= last; ++v) corrector_->FillCorrectionTokens(v);
  }
  // (start, text) of the tokens ending at v.
  std::vector<std::pair<int, std::string>> TokensAt(int v) const {
    std::vector<std::pair<int, std::string>> out;
    if (static_cast<size_t>(v) >= tokens_.vertex_size()) return out;
    for (size_t i = 0; i < tokens_.in_edge_size(v); ++i) {
      const TokenEdge& e = tokens_.in_edge_at(v, i);
      std::string text;
      dictionary_->GetToken(e.value, &text);
      out.emplace_back(e.start_vertex, text);
    }
    return out;
  }
  const TokenEdge* FindToken(int v, uint64_t index_id) const {
    if (static_cast<size_t>(v) >= tokens_.vertex_size()) return nullptr;
    for (size_t i = 0; i < tokens_.in_edge_size(v); ++i) {
      const TokenEdge& e = tokens_.in_edge_at(v, i);
      // Correction types sit from bit 32 up, so comparing the low 32 bits finds the token whatever
      // its corrections.
      if ((e.value.token_id() & 0xFFFFFFFF) == index_id) return &e;
    }
    return nullptr;
  }
  // The in-edge indices of the token's stored input path.
  std::vector<int16_t> InputPathOf(const TokenEdge& e) const {
    const std::vector<int16_t>& bucket = paths_.bucket(e.end_vertex);
    const uint32_t offset = lib::lattice::PathOffset(e.input_path);
    return std::vector<int16_t>(bucket.begin() + offset,
                                bucket.begin() + offset + lib::lattice::PathEdgeCount(e.input_path));
  }

  InputLattice input_;
  SeparatorManager separators_;
  TokenLattice tokens_;
  AutoCorrector::InputPaths paths_;
  std::unique_ptr<ForwardTokenDictionary> dictionary_;
  ScriptedCorrectionModel* model_ = nullptr;
  // Declared last, hence destroyed first: the corrector keeps references and pointers to the
  // members above.
  std::unique_ptr<AutoCorrector> corrector_;
};

TEST_F(AutoCorrectorTest, CanPruneBeyondTheMaximalEditDistance) {
  AutoCorrector& corrector = Corrector(1);
  EXPECT_TRUE(corrector.CanPrune(0, 2, -2));
  EXPECT_FALSE(corrector.CanPrune(0, 2, -1));
  EXPECT_FALSE(corrector.CanPrune(0, 2, 0));
}

TEST_F(AutoCorrectorTest, CorrectedTokenIsMarkedAndExactTokensAreLeftToTheDecoder) {
  Corrector(1);
  // Copies of a and b (distance 0) and the transposition ba over 0..2.
  model_->script[1] = {{0, "a", 0, kNoCorrection, -1}};
  model_->script[2] = {{1, "b", 0, kNoCorrection, -2},
                       {0, "ba", 1, kMisorderCorrection, -4, /*low=*/0, /*high=*/0}};
  FillUpTo(2);
  // ab and a are exact (distance 0): not added again.
  EXPECT_THAT(TokensAt(1), IsEmpty());
  ASSERT_THAT(TokensAt(2), ElementsAre(std::pair<int, std::string>(0, "ba")));
  const TokenEdge& ba = tokens_.in_edge_at(2, 0);
  EXPECT_TRUE(ba.corrected);
  EXPECT_FALSE(ba.confident);
  EXPECT_EQ(ba.edit_distance, 1);
  EXPECT_EQ(ba.start_vertex, 0);
  EXPECT_EQ(ba.end_vertex, 2);
  EXPECT_EQ(ba.value.token_id(), CompleteToken(4) | token_utils::kMisorderCorrectionBit);
  EXPECT_EQ(ba.original_value.token_id(), ba.value.token_id());
  EXPECT_FLOAT_EQ(ba.ranking_score, -4);
  // One correction edge covers two input edges, so two indices are stored: one into vertex 2, one
  // into vertex 1.
  EXPECT_THAT(InputPathOf(ba), ElementsAre(0, 0));
}

TEST_F(AutoCorrectorTest, CorrectionTypesOfThePathSetTheirIdBits) {
  struct Case {
    int max_edit_distance;
    bool found;
  };
  // Two corrections: distance 2 is pruned inside the search under 1.
  for (const Case c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.max_edit_distance);
    // Tokens and paths survive a new corrector, so a hit from one case would show in the next.
    tokens_.ResetFrom(0);
    paths_.Clear();
    Corrector(c.max_edit_distance);
    // The path a, b sums to 1 + 1 = 2. As weight -2 that is below -1 and cut under a maximum of 1,
    // but not below -2, so a maximum of 2 keeps it.
    model_->script[1] = {{0, "a", 1, kReplacementCorrection, -1}};
    model_->script[2] = {{1, "b", 1, kMissingCorrection, -2}};
    FillUpTo(2);
    const TokenEdge* ab = FindToken(2, CompleteToken(2));
    ASSERT_EQ(ab != nullptr, c.found);
    if (ab == nullptr) continue;
    EXPECT_EQ(ab->value.token_id(), CompleteToken(2) | token_utils::kReplacementCorrectionBit |
                                        token_utils::kMissingCorrectionBit);
    EXPECT_EQ(ab->edit_distance, 2);
    EXPECT_THAT(InputPathOf(*ab), ElementsAre(0, 0));
  }
}

TEST_F(AutoCorrectorTest, SameStartAndTextIsAddedOnceTheBetterFirst) {
  Corrector(1);
  // Both edges spell ba from 0 at one edit and differ in score and type. The one at -3 ranks above
  // the one at -6, and the other falls to the duplicate check, so just the misorder bit is left.
  model_->script[2] = {{0, "ba", 1, kReplacementCorrection, -6, 0, 0},
                       {0, "ba", 1, kMisorderCorrection, -3, 0, 0}};
  FillUpTo(2);
  ASSERT_THAT(TokensAt(2), ElementsAre(std::pair<int, std::string>(0, "ba")));
  EXPECT_EQ(tokens_.in_edge_at(2, 0).value.token_id(),
            CompleteToken(4) | token_utils::kMisorderCorrectionBit);
}

TEST_F(AutoCorrectorTest, CorrectionsDoNotCrossTheLastSeparator) {
  for (const bool separated : {false, true}) {
    SCOPED_TRACE(separated);
    tokens_.ResetFrom(0);
    separators_ = SeparatorManager();
    if (separated) separators_.set_separator_at(1, TOKEN_SEPARATOR);
    Corrector(1);
    // With a separator at 1, the first edge runs from 0 to 2 across it and is dropped. The second
    // starts at 1, on the boundary, and may begin a token there.
    model_->script[2] = {{0, "ba", 1, kMisorderCorrection, -3, 0, 0},
                         {1, "bc", 1, kMissingCorrection, -2}};
    FillUpTo(2);
    if (separated) {
      EXPECT_THAT(TokensAt(2), ElementsAre(std::pair<int, std::string>(1, "bc")));
    } else {
      EXPECT_THAT(TokensAt(2), UnorderedElementsAre(std::pair<int, std::string>(0, "ba"),
                                                    std::pair<int, std::string>(1, "bc")));
    }
  }
}

TEST_F(AutoCorrectorTest, LeastEditDistanceModeKeepsOnlyTheLeastCorrections) {
  struct Case {
    const char* name;
    bool least;
    bool exact_token;
    std::vector<std::string> texts;
  };
  // At vertex 2, ab costs 2 edits, b costs 1 and ba costs 1, so all are within the maximum of 2.
  // In least mode the cost of reaching the start is added: b becomes 1 + 1 = 2, as vertex 1 itself
  // needs a corrected a, and ba alone stays at 1. An exact ab lowers the bar to 0 and leaves no
  // correction.
  const Case cases[] = {
      {"every correction", false, false, {"ab", "b", "ba"}},
      {"least distance only", true, false, {"ba"}},
      {"an exact token ends here", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tokens_.ResetFrom(0);
    Corrector(2, c.least);
    if (c.exact_token) {
      // As the decoder adds it before the corrector runs.
      const TokenValue ab("ab", CompleteToken(2));
      tokens_.AddEdge(TokenEdge(ab, ab, true, -3, -3, 0, 0, 2));
    }
    model_->script[1] = {{0, "a", 1, kReplacementCorrection, -1}};
    model_->script[2] = {{1, "b", 1, kMissingCorrection, -2},
                         {0, "ba", 1, kMisorderCorrection, -3, 0, 0}};
    FillUpTo(2);
    std::vector<std::string> corrected;
    for (size_t i = 0; i < tokens_.in_edge_size(2); ++i) {
      const TokenEdge& e = tokens_.in_edge_at(2, i);
      if (!e.corrected) continue;
      std::string text;
      dictionary_->GetToken(e.value, &text);
      corrected.push_back(text);
    }
    std::sort(corrected.begin(), corrected.end());
    EXPECT_EQ(corrected, c.texts);
  }
}

TEST_F(AutoCorrectorTest, PathFromAnUnmappedCorrectionVertexIsSkipped) {
  Corrector(1, /*least_edit_distance=*/true);
  // Vertex 2 makes two correction vertices; only the second is mapped. The
  // token b starts on the first and has no input start vertex.
  model_->extra[2] = {{0, "a", 1, kReplacementCorrection, -1, 0, kNoEdge, /*source=*/1}};
  // The path for ab is a onto correction vertex 2, then b from 2 to 3. Spliced backwards, b uses
  // the in-edge of input vertex 2 and leads to 1, so a must name source vertex 1, or the path
  // would break off.
  model_->script[2] = {{-1, "b", 0, kNoCorrection, -2}};
  FillUpTo(2);
  EXPECT_EQ(corrector_->vertex_map().correction_to_source, (std::vector<int32_t>{0, 1, -1, 2}));
  EXPECT_THAT(TokensAt(2), ElementsAre(std::pair<int, std::string>(0, "ab")));
}

TEST_F(AutoCorrectorTest, RedecodingFromAVertexRenumbersConsistently) {
  Corrector(1);
  model_->script[1] = {{0, "a", 0, kNoCorrection, -1}};
  model_->script[2] = {{1, "b", 0, kNoCorrection, -2},
                       {0, "ba", 1, kMisorderCorrection, -4, 0, 0}};
  // b is copied and c counts as one edit, so bc from 1 to 3 has distance 1 and is found; abc is
  // not in the dictionary.
  model_->script[3] = {{2, "c", 1, kReplacementCorrection, -3}};
  FillUpTo(3);
  const auto first_pass = TokensAt(2);
  EXPECT_THAT(first_pass, ElementsAre(std::pair<int, std::string>(0, "ba")));
  EXPECT_EQ(corrector_->correction_lattice().size(), 4u);

  // The decoder drops its state from 2 on and decodes 2 and 3 again.
  tokens_.ResetFrom(2);
  paths_.Resize(2);
  // Tokens and stored paths are the caller's to cut, as the two lines above do; the corrector cuts
  // only its own map, lattice and search.
  corrector_->ResetFrom(2);
  EXPECT_EQ(corrector_->vertex_map().source_to_correction, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(corrector_->correction_lattice().size(), 2u);
  corrector_->FillCorrectionTokens(2);
  corrector_->FillCorrectionTokens(3);
  // Input vertices 2 and 3 get the numbers 2 and 3 back, not 4 and 5, so edges kept from before
  // the cut still fit.
  EXPECT_EQ(corrector_->vertex_map().source_to_correction, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(corrector_->vertex_map().correction_to_source, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(TokensAt(2), first_pass);
  EXPECT_THAT(TokensAt(3), ElementsAre(std::pair<int, std::string>(1, "bc")));
}

TEST_F(AutoCorrectorTest, NothingIsCorrectedWithoutDictionaryDistanceOrVertex) {
  for (const int max_edit_distance : {0, 1}) {
    Corrector(max_edit_distance);
    model_->script[1] = {{0, "b", 1, kReplacementCorrection, -1}};
    if (max_edit_distance == 1) corrector_->SetTokenDictionary(nullptr);
    corrector_->FillCorrectionTokens(0);
    corrector_->FillCorrectionTokens(1);
    corrector_->FillCorrectionTokens(4);  // beyond the input
    EXPECT_THAT(TokensAt(1), IsEmpty());
    // The scripted model appends a vertex whenever it is asked, so a size of 1 shows that it never
    // was.
    EXPECT_EQ(corrector_->correction_lattice().size(), 1u);
  }
}

TEST(AutoCorrectorCreateTest, ModelsAreCreatedByRegisteredNameOnly) {
  // ElementsAre fixes names and order, so a model newly registered in this binary has to be listed
  // here.
  EXPECT_THAT(CorrectionModelInterfaceRegisterer::GetNames(),
              ElementsAre("KoreanCorrectionModel", "LatinCorrectionModel", "PinyinCorrectionModel"));
  InputLattice input;
  SeparatorManager separators;
  TokenLattice tokens;
  AutoCorrector::InputPaths paths;
  proto::CorrectionModelSetting setting;
  absl::StatusOr<std::unique_ptr<AutoCorrector>> made = AutoCorrector::Create(
      input, separators, nullptr, &paths, &tokens, "LatinCorrectionModel", setting, 1, false);
  ASSERT_TRUE(made.ok()) << made.status();
  EXPECT_EQ((*made)->max_edit_distance(), 1);
  absl::StatusOr<std::unique_ptr<AutoCorrector>> missing = AutoCorrector::Create(
      input, separators, nullptr, &paths, &tokens, "NoSuchModel", setting, 1, false);
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kNotFound);
}

}  // namespace auto_corrector_test
}  // namespace i18n_input::engine::hmm
