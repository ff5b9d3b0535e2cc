// The reordering model's feature text and the inputs it names (tag map,
// cluster map and parameters of an in-memory model image), extracted over
// the states of the "sort" transition system. Input: fields holding the
// feature text, the words ("word" or "word/TAG", space-separated) and the
// actions tried, then the image. A model that cannot serve is refused at
// Setup or Init; one that can extracts features at every state.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/feature_types.h"
#include "nlp/pomar/components/common/mobile/in_memory_model.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"
#include "nlp/pomar/components/common/mobile/workspace.h"
#include "nlp/pomar/components/dependencies/mobile/parser_features.h"
#include "nlp/pomar/components/dependencies/mobile/parser_state.h"
#include "nlp/pomar/components/dependencies/mobile/parser_transitions.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(reordering_features_fuzzer) {
  using namespace nlp_pomar::mobile;  // NOLINT: the model's many types
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string fel = in.Field();
  const std::string words = in.Field();
  const std::string actions = in.Field();
  const absl::string_view rest = in.Rest();
  // Aligned as a mapped file is.
  std::vector<uint64_t> image_words((rest.size() + 7) / 8);
  if (!rest.empty()) std::memcpy(image_words.data(), rest.data(), rest.size());
  const absl::string_view image(reinterpret_cast<const char*>(image_words.data()), rest.size());

  ScopedInMemoryModel model("reordering-fuzz", image);
  ParserFeatureExtractor extractor;
  if (!extractor.Parse(fel) || !extractor.Setup(&model)) return 0;
  WorkspaceRegistry registry;
  extractor.RequestWorkspaces(&registry);
  if (!extractor.Init(&model)) return 0;

  Sentence sentence;
  int offset = 0;
  for (absl::string_view item : absl::StrSplit(words, ' ')) {
    if (sentence.token_size() == 16) break;
    const size_t slash = item.rfind('/');
    const absl::string_view word = slash == absl::string_view::npos ? item : item.substr(0, slash);
    Token* token = sentence.add_token();
    token->set_word(std::string(word));
    token->set_first_byte(offset);
    token->set_last_byte(offset + static_cast<int>(word.size()) - 1);
    offset += static_cast<int>(word.size()) + 1;
    if (slash != absl::string_view::npos) token->set_tag(std::string(item.substr(slash + 1)));
  }

  static ParserTransitionSystem* const sort = ParserTransitionSystem::Create("sort");
  FUZZ_CHECK(sort != nullptr) << "no sort transition system";
  ParserState state(&sentence, sort->NewTransitionState(false));
  size_t next = 0;
  // Each token is shifted once and appended once; swaps put tokens back.
  for (int step = 0; step < 8 * sentence.token_size() + 8 && !sort->IsFinalState(state); ++step) {
    WorkspaceSet workspaces;
    workspaces.Reset(registry);
    extractor.Preprocess(&workspaces, &state);
    FeatureVector features;
    extractor.ExtractFeatures(workspaces, state, &features);
    int action = next < actions.size() ? static_cast<uint8_t>(actions[next++]) % 4 : -1;
    if (action < 0 || !sort->IsAllowedAction(action, state)) {
      action = sort->GetDefaultAction(state);
    }
    if (!sort->IsAllowedAction(action, state)) break;
    sort->PerformAction(action, &state);
  }
  return 0;
}
