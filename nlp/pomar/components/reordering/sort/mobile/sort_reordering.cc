/*
 * Turns a registered memory image into a word reorderer and runs it greedily. Create checks the
 * option texts and finds the block, then Build assembles tagger, network, transition system and
 * feature extractor, and its result decides whether Reorder uses them or answers with the
 * identity. For each sentence Reorder tags the words and applies one action after another to a
 * local parser state, asking PredictAction where there is a choice. The finished order is read
 * back from an extension on the sentence.
 */
#include "nlp/pomar/components/reordering/sort/mobile/sort_reordering.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "absl/log/log.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_join.h"
#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/embedding_network_params_from_proto.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/pomar/components/common/mobile/reordering.pb.h"
#include "nlp/pomar/components/reordering/sort/mobile/sort_transitions.h"
#include "util/status/status_builder.h"

namespace nlp_pomar {
namespace mobile {

// Options are read in sequence, so the first bad one decides the error, and a repeated key
// overwrites its earlier value.
absl::StatusOr<std::unique_ptr<SortReordering>> SortReordering::Create(
    const std::vector<std::pair<std::string, std::string>>& options) {
  if (options.empty()) return util::InvalidArgumentErrorBuilder() << "No model_data_address";
  void* address = nullptr;
  uint64_t size = 0;
  for (const auto& [key, value] : options) {
    if (key == "model_data_address") {
      if (!SimpleAtop(value, &address)) {
        return util::InvalidArgumentErrorBuilder()
               << "Unable to parse model_data_address from \"" << value << "\"";
      }
    } else if (key == "model_data_size") {
      // The target is unsigned, so a text such as "-1" fails to parse instead of becoming a huge
      // size.
      if (!absl::SimpleAtoi(value, &size)) {
        return util::InvalidArgumentErrorBuilder()
               << "Unable to parse model_data_size from \"" << value << "\"";
      }
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option: " << key;
    }
  }
  // Catches a missing address as well as one that parses to null, such as "0".
  if (address == nullptr) return util::InvalidArgumentErrorBuilder() << "No model_data_address";
  if (size == 0) {
    return util::InvalidArgumentErrorBuilder() << "Missing / incorrect model_data_size: " << size;
  }
  // The address comes from a spec text: only a block registered by its
  // owner may be read, and only as far as it reaches.
  absl::string_view bytes;
  if (!FindLiveModelBlock(address, &bytes)) {
    return util::InvalidArgumentErrorBuilder()
           << "model_data_address names no live model block";
  }
  // The size has to match exactly: a smaller one is refused too, not taken as a prefix of the
  // block.
  if (size != bytes.size()) {
    return util::InvalidArgumentErrorBuilder() << "Missing / incorrect model_data_size: " << size;
  }
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<SortReordering> reordering(new SortReordering(bytes));
  reordering->valid_ = reordering->Build();
  if (reordering->valid_) LOG(INFO) << "Successfully constructed valid SortReordering object";
  return reordering;
}

SortReordering::SortReordering(absl::string_view model)
    : model_(std::make_unique<ScopedInMemoryModel>("sort-reordering", model)) {}

SortReordering::~SortReordering() = default;

// Stops at the first step that fails and leaves the later members unset, which is why Reorder must
// test valid_ before it touches them.
bool SortReordering::Build() {
  // The tagger's state is not checked, so a tagger that lacks its inputs does not make the
  // reorderer invalid.
  pos_tagger_ = std::make_unique<SimplePOSTagger>(model_.get());
  const absl::string_view network = GetBytesForInput(model_.get(), "network");
  if (network.empty()) {
    LOG(ERROR) << "Unable to find network TaskInput bytes";
    return false;
  }
  auto proto = std::make_unique<EmbeddingNetworkProto>();
  // ParseFromArray takes an int length, so a size beyond that range is refused before the cast
  // could change it.
  if (network.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
      !proto->ParseFromArray(network.data(), static_cast<int>(network.size()))) {
    LOG(ERROR) << "Unable to parse EmbeddingNetworkProto for network.";
    return false;
  }
  auto params = std::make_unique<EmbeddingNetworkParamsFromProto>(std::move(proto));
  if (!params->is_valid()) {
    LOG(ERROR) << "Unable to create EmbeddingNetworkParamsFromProto " << "for reordering";
    return false;
  }
  // The network is built on a raw pointer to the parameters, so they move into their member first.
  // That member is declared before network_ and is therefore destroyed after it.
  network_params_ = std::move(params);
  network_ = std::make_unique<EmbeddingNetwork>(network_params_.get());
  if (!network_->is_valid()) {
    // Never evaluated: its shapes do not hold together.
    LOG(ERROR) << "Invalid reordering network: " << network_->error();
    return false;
  }
  transition_system_.reset(ParserTransitionSystem::Create("sort"));
  if (transition_system_ == nullptr) {
    LOG(ERROR) << "No \"sort\" transition system";
    return false;
  }
  // Setup has to succeed before Init, and the workspaces are requested last; Reorder later resets
  // its own workspace set from this registry.
  if (!feature_extractor_.Setup(model_.get())) {
    LOG(ERROR) << "Unable to Setup()";
    return false;
  }
  if (!feature_extractor_.Init(model_.get())) {
    LOG(ERROR) << "Unable to Init()";
    return false;
  }
  feature_extractor_.RequestWorkspaces(&workspace_registry_);
  return true;
}

std::string SortReordering::Reorder(int nbest, const std::vector<absl::string_view>& tokens,
                                    std::vector<std::vector<int>>* orders,
                                    std::vector<double>* scores) const {
  // Both outputs are cleared first, so a caller can reuse the same vectors from one sentence to
  // the next.
  orders->clear();
  scores->clear();
  if (!valid_) {
    std::vector<int> identity(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) identity[i] = static_cast<int>(i);
    orders->push_back(std::move(identity));
    scores->push_back(0.0);
    return absl::StrJoin(tokens, " ");
  }

  Sentence sentence;
  // Offsets are those of the tokens joined by single spaces, with last_byte inclusive: for "the"
  // and "small" the bytes are 0 to 2 and 4 to 8.
  int offset = 0;
  for (absl::string_view word : tokens) {
    Token* token = sentence.add_token();
    token->set_word(std::string(word));
    token->set_first_byte(offset);
    token->set_last_byte(offset + static_cast<int>(word.size()) - 1);
    offset += static_cast<int>(word.size()) + 1;
  }
  // Tagging comes before Preprocess and extraction, so the features work on a sentence the tagger
  // has already seen.
  pos_tagger_->Analyze(&sentence);

  WorkspaceSet workspaces;
  workspaces.Reset(workspace_registry_);
  ParserState state(&sentence, new SortState(false));
  feature_extractor_.Preprocess(&workspaces, &state);
  while (!transition_system_->IsFinalState(state)) {
    // States without a choice skip the network, which saves feature extraction and scoring.
    int action = transition_system_->IsDeterministicState(state)
                     ? transition_system_->GetDefaultAction(state)
                     : PredictAction(workspaces, state);
    // A network that allows nothing would stall the state: the default
    // action always moves it on towards the end.
    if (action < 0) action = transition_system_->GetDefaultAction(state);
    transition_system_->PerformAction(action, &state);
  }
  // Writes the finished order and its text into the sentence's extension, which the next lines
  // read.
  state.AddParseToDocument(&sentence, false);
  const ReorderingForSentence& reordering = sentence.GetExtension(reordering_for_sentence);
  orders->emplace_back(reordering.predicted_order().begin(), reordering.predicted_order().end());
  scores->push_back(0.0);
  return reordering.predicted_reordered_text_size() > 0 ? reordering.predicted_reordered_text(0)
                                                        : std::string();
}

int SortReordering::PredictAction(const WorkspaceSet& workspaces, const ParserState& state) const {
  std::vector<FeatureVector> features(feature_extractor_.NumEmbeddings());
  feature_extractor_.ExtractFeatures(workspaces, state, &features);
  std::vector<float> scores;
  // A failed scoring returns -1, which Reorder replaces with the default action.
  if (!network_->ComputeFinalScores(features, &scores)) return -1;
  int best = -1;
  float best_score = -std::numeric_limits<float>::infinity();
  for (int action = 0; action < static_cast<int>(scores.size()); ++action) {
    // The strict comparison keeps the first of equal scores, so {5, 5, 0} gives action 0, and it
    // is false for NaN. Testing whether the action is allowed also rejects outputs beyond the
    // system's actions: {0, 0, 0, 9} gives 0, not 3.
    if (scores[action] > best_score && transition_system_->IsAllowedAction(action, state)) {
      best = action;
      best_score = scores[action];
    }
  }
  return best;
}

}  // namespace mobile
}  // namespace nlp_pomar
