// The compound splitter from a package's compound vocabularies, splitting
// words. Input: a field of words, then the serialised CompoundVocabularies.
// Data that breaks the rules is refused with a status; a splitter that was
// built answers every word: a false answer has no parts, and rewriting a
// text that splits nothing only joins its words with single spaces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "nlp/morphology/compound_splitting/compound_splitter.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(compound_splitter_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string words = in.Field();
  const absl::string_view model = in.Rest();
  nlp::CompoundVocabularies vocabularies;
  if (!vocabularies.ParseFromArray(model.data(), static_cast<int>(model.size()))) return 0;
  absl::StatusOr<std::unique_ptr<nlp::CompoundSplitter>> splitter =
      nlp::CompoundSplitter::Create(vocabularies);
  if (!splitter.ok()) return 0;

  nlp::CompoundSplitterOptions attach;
  attach.attach_joint_morphemes = true;
  int languages = 0;
  for (const nlp::CompoundVocabulary& vocabulary : vocabularies.vocabularies()) {
    if (++languages > 2) break;
    const auto language = static_cast<i18n::languages::Language>(vocabulary.language());
    FUZZ_CHECK((*splitter)->IsSupportedLanguage(language));
    bool any = false;
    std::vector<std::string> parts, normalized, joints;
    int n = 0;
    for (absl::string_view word : absl::StrSplit(words, ' ', absl::SkipEmpty())) {
      if (++n > 8) break;
      for (const nlp::CompoundSplitterOptions& options : {nlp::CompoundSplitterOptions(), attach}) {
        const bool split =
            (*splitter)->Split(word, language, options, &parts, &normalized, &joints);
        FUZZ_CHECK(split || parts.empty()) << word;
        for (const std::string& part : parts) FUZZ_CHECK(!part.empty()) << word;
        if (!options.attach_joint_morphemes) any = any || !parts.empty();
      }
    }
    const std::vector<absl::string_view> kept =
        absl::StrSplit(words, ' ', absl::SkipEmpty());
    if (kept.size() > 8 || words.find('\t') != std::string::npos) continue;
    std::string text = words;
    const bool rewritten = (*splitter)->SplitAndReplace(language, &text);
    FUZZ_CHECK(rewritten == any) << words;
    if (!rewritten) FUZZ_CHECK(text == absl::StrJoin(kept, " ")) << words;
  }
  return 0;
}
