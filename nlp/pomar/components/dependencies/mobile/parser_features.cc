/*
 * Turns positions in a parser state into numeric feature values. A locator sets the focus from the
 * input or the stack, "offset" may shift it, and the functions nested below compute a value from
 * the token there. Focus -1 or -2 can reach them, so each function that reads a token itself tests
 * the focus first and has its own answer for outside. Init has to succeed before Compute: it loads
 * the map or dimension that Compute reads and declares a domain that covers the feature values.
 * What is cached per sentence lives in the WorkspaceSet, not in the functions.
 */
#include "nlp/pomar/components/dependencies/mobile/parser_features.h"

#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "nlp/approx_map/public/approx_map.h"
#include "nlp/pomar/components/common/mobile/hash.h"
#include "nlp/pomar/components/common/mobile/in_memory_model.h"
#include "nlp/pomar/components/common/mobile/term_frequency_map.h"

POMAR_DEFINE_CLASS_REGISTRY("parser feature function", nlp_pomar::mobile::ParserFeatureFunction)
POMAR_DEFINE_CLASS_REGISTRY("parser+index feature function",
                            nlp_pomar::mobile::ParserIndexFeatureFunction)

namespace nlp_pomar {
namespace mobile {
namespace {

// True for 0..n-1 only. Both special foci fail: -1, one place before the first token, and -2, the
// answer for a position that does not exist. Callers need this before token(focus), which takes an
// index into the sentence.
bool FocusOnToken(const ParserState& state, int focus) {
  return focus >= 0 && focus < state.num_tokens();
}

}  // namespace

// Feature texts refer to the functions by these quoted names, as in "input(1).hashed-word", so a
// renamed function is no longer found by texts that use the old name.
POMAR_REGISTER_CLASS_COMPONENT(ParserFeatureFunction, "input", InputParserLocator);
POMAR_REGISTER_CLASS_COMPONENT(ParserFeatureFunction, "stack", StackParserLocator);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "offset", OffsetFeatureLocator);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "token", ParserTokenFeatureFunction);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "hashed-word",
                               ParserHashedWordFeatureFunction);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "no-morvane-tag",
                               ParserTagFeatureFunction);
POMAR_REGISTER_CLASS_COMPONENT(ParserIndexFeatureFunction, "approx-map-cluster",
                               ApproxMapClusterFeatureFunction);

// Input itself answers -2 for a position off the sentence, so the focus is passed on unchecked.
int InputParserLocator::GetFocus(const WorkspaceSet& workspaces, const ParserState& state) const {
  return state.Input(descriptor()->argument());
}

int StackParserLocator::GetFocus(const WorkspaceSet& workspaces, const ParserState& state) const {
  return state.Stack(descriptor()->argument());
}

void OffsetFeatureLocator::UpdateArgs(const WorkspaceSet& workspaces, const ParserState& state,
                                      int* focus) const {
  const int64_t n = state.num_tokens();
  // Added in 64 bits: focus 1 with argument 2147483647 would overflow an int, but here gives
  // 2147483648 and is turned down below.
  const int64_t moved = static_cast<int64_t>(*focus) + descriptor()->argument();
  // The old focus is tested as well as the new one, so that a lost position stays lost: with n =
  // 3, focus -2 and argument 2 would otherwise come back as token 0. From focus 2, argument 1
  // gives 3 and so -2.
  if (*focus < -1 || *focus >= n || moved < -1 || moved >= n) {
    *focus = -2;
    return;
  }
  *focus = static_cast<int>(moved);
}

// Hands the nested functions the sentence, not the state, as that is the object they work on. What
// they cache in the workspaces is for Evaluate and Compute to read, so this has to run first.
void ParserTokenFeatureFunction::Preprocess(WorkspaceSet* workspaces,
                                            const ParserState* state) const {
  for (const SentenceFeature* function : nested()) {
    function->Preprocess(workspaces, state->sentence());
  }
}

// The focus goes through untested, -1 and -2 included: the sentence functions decide what to
// answer outside the sentence.
void ParserTokenFeatureFunction::Evaluate(const WorkspaceSet& workspaces, const ParserState& state,
                                          int focus, FeatureVector* result) const {
  for (const SentenceFeature* function : nested()) {
    function->Evaluate(workspaces, *state.sentence(), focus, result);
  }
}

// Asks only the first nested function, as there is one value to return; Evaluate runs them all.
FeatureValue ParserTokenFeatureFunction::Compute(const WorkspaceSet& workspaces,
                                                 const ParserState& state, int focus) const {
  if (nested().empty()) return -1;
  return nested()[0]->Compute(workspaces, *state.sentence(), focus);
}

bool ParserHashedWordFeatureFunction::Init(TaskContext* context) {
  const int dimension = context->Get("hashed_word_dimension", 0);
  if (dimension < 1) {
    // A modulus of 0 has no result, and no value would fit the domain.
    LOG(ERROR) << "hashed-word needs a hashed_word_dimension of at least 1, got " << dimension;
    return false;
  }
  // Unsigned, so that the remainder in Compute is never negative: a dimension of 1000 gives values
  // 0..999, just the domain declared next.
  dimension_ = static_cast<uint32_t>(dimension);
  set_feature_type(new NumericFeatureType(name(), dimension));
  return true;
}

FeatureValue ParserHashedWordFeatureFunction::Compute(const WorkspaceSet& workspaces,
                                                      const ParserState& state, int focus) const {
  // -1 yields no feature, so no domain value is set aside for outside, unlike in the tag and
  // cluster functions.
  if (!FocusOnToken(state, focus)) return -1;
  const std::string& word = state.sentence()->token(focus).word();
  return utils::Hash32(word.data(), word.size(), 0xBEEF) % dimension_;
}

bool ParserTagFeatureFunction::AddTags(const std::vector<std::string>& tags) {
  tag_to_index_.clear();
  for (size_t i = 0; i < tags.size(); ++i) {
    // emplace leaves an existing entry alone and reports it, which is how a repeat shows. If NN,
    // VB, NN, JJ were let through, the map would hold 3 tags while JJ had index 3, the very value
    // Init gives to absent tags.
    if (!tag_to_index_.emplace(tags[i], static_cast<int32_t>(i)).second) {
      LOG(ERROR) << "The tag map repeats the tag \"" << tags[i] << "\"";
      // A failed call leaves the map empty, not half filled.
      tag_to_index_.clear();
      return false;
    }
  }
  return true;
}

bool ParserTagFeatureFunction::Init(TaskContext* context) {
  const absl::string_view tag_map_bytes = GetBytesForInput(context, "tag-map");
  if (tag_map_bytes.data() == nullptr) {
    LOG(ERROR) << "Check failed: tag_map_bytes.data() Unable to find tag-map TaskInput data";
    return false;
  }
  std::vector<std::string> pos_tags;
  if (!ReadTermsFromTermFrequencyMap(tag_map_bytes, &pos_tags)) {
    LOG(ERROR) << "Check failed: ReadTermsFromTermFrequencyMap(tag_map_bytes, &pos_tags) "
                  "Problem parsing term frequency map for tags";
    return false;
  }
  if (!AddTags(pos_tags)) return false;
  // With no repeats the map size equals the number of terms, so the indices are 0..T-1 and the
  // next two values are free: 3 tags give 3 for an absent tag, 4 for outside and a domain of 5.
  const int32_t num_tags = static_cast<int32_t>(tag_to_index_.size());
  absent_tag_value_ = num_tags;
  outside_value_ = num_tags + 1;
  set_feature_type(new NumericFeatureType(name(), num_tags + 2));
  return true;
}

FeatureValue ParserTagFeatureFunction::Compute(const WorkspaceSet& workspaces,
                                               const ParserState& state, int focus) const {
  if (!FocusOnToken(state, focus)) return outside_value_;
  const auto it = tag_to_index_.find(state.sentence()->token(focus).tag());
  return it == tag_to_index_.end() ? absent_tag_value_ : it->second;
}

// Defined here, where approx_map.h is included: the header only declares ApproxMap, and the
// unique_ptr needs the full type to delete it.
ApproxMapClusterFeatureFunction::ApproxMapClusterFeatureFunction() = default;
ApproxMapClusterFeatureFunction::~ApproxMapClusterFeatureFunction() = default;

bool ApproxMapClusterFeatureFunction::Init(TaskContext* context) {
  const int padding = context->Get("approx_map_padding_factor", 1);
  if (padding < 1) {
    LOG(ERROR) << "approx_map_padding_factor must be at least 1, got " << padding;
    return false;
  }
  const absl::string_view bytes = GetBytesForInput(context, "approx-map-clusters");
  if (bytes.data() == nullptr) {
    LOG(ERROR) << "Unable to find approx-map-clusters TaskInput data";
    return false;
  }
  uint64_t bytes_read = 0;
  map_ = ClusterMap::GetApproxMap(bytes.data(), bytes.size(), &bytes_read, padding);
  if (map_ == nullptr) {
    LOG(ERROR) << "Unable to build the cluster map of approx-map-clusters";
    return false;
  }
  // The two values after the clusters are reserved: 4 values give 4 for an unknown word, 5 for
  // outside and a domain of 6.
  num_values_ = map_->num_values();
  set_feature_type(new NumericFeatureType(name(), num_values_ + 2));
  return true;
}

FeatureValue ApproxMapClusterFeatureFunction::Compute(const WorkspaceSet& workspaces,
                                                      const ParserState& state, int focus) const {
  if (!FocusOnToken(state, focus)) return num_values_ + 1;
  long long cluster = 0;
  if (!map_->GetValue(state.sentence()->token(focus).word(), &cluster)) return num_values_;
  // A value table need not hold 0..V-1; a value outside the domain would
  // reach the network as another feature's id.
  if (cluster < 0 || cluster >= num_values_) return num_values_;
  return cluster;
}

}  // namespace mobile
}  // namespace nlp_pomar
