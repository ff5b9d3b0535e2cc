// Feature-extraction-language texts from model data. Input: a field of words
// for a sentence, then the FEL text. A text that parses prints as a text that
// parses to the same descriptors, and an extractor built from it either fails
// its set-up or extracts features from any sentence.
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/feature_descriptors.h"
#include "nlp/pomar/components/common/mobile/fel_parser.h"
#include "nlp/pomar/components/common/mobile/sentence.pb.h"
#include "nlp/pomar/components/common/mobile/sentence_features.h"
#include "nlp/pomar/components/common/mobile/task_context.h"
#include "nlp/pomar/components/common/mobile/workspace.h"
#include "testing/fuzz/fuzz_support.h"

namespace mobile = nlp_pomar::mobile;

TOLVA_FUZZ_TARGET(fel_parser_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string words = in.Field();
  const std::string fel(in.Rest());

  mobile::FeatureExtractorDescriptor descriptor;
  mobile::FELParser parser;
  if (!parser.Parse(fel, &descriptor)) return 0;
  const std::string printed = descriptor.DebugString();
  mobile::FeatureExtractorDescriptor again;
  mobile::FELParser second;
  FUZZ_CHECK(second.Parse(printed, &again)) << "printed form does not parse: " << printed;
  FUZZ_CHECK(again.DebugString() == printed) << printed << " read back as " << again.DebugString();

  mobile::SentenceExtractor extractor;
  mobile::TaskContext context;
  if (!extractor.Parse(fel) || !extractor.Setup(&context)) return 0;
  mobile::WorkspaceRegistry registry;
  extractor.RequestWorkspaces(&registry);
  if (!extractor.Init(&context)) return 0;
  mobile::Sentence sentence;
  for (absl::string_view word : absl::StrSplit(words, ' ')) {
    if (sentence.token_size() == 16) break;
    mobile::Token* token = sentence.add_token();
    token->set_word(std::string(word));
    token->set_first_byte(0);
    token->set_last_byte(static_cast<int32_t>(word.size()) - 1);
  }
  mobile::WorkspaceSet workspaces;
  workspaces.Reset(registry);
  extractor.Preprocess(&workspaces, &sentence);
  for (int focus = -1; focus <= sentence.token_size(); ++focus) {
    mobile::FeatureVector features;
    extractor.ExtractFeatures(workspaces, sentence, focus, &features);
  }
  return 0;
}
