// MirrelLight: a language-pair preprocessing front built from one
// kestrin_nn::MirrelPB: an extended preprocessor over the message's
// component pool, and the todo strings of each language pair.
//
//   kestrin_nn::MirrelPB config;
//   config.add_extended_preproc_components(
//       "PreprocSentencePieceModel/spm:mode=annotate:model=${dir}/spm.model");
//   nlp::MirrelLight mirrel(config, {{"dir", "/m"}}, /*use_shared_factory=*/false,
//                           /*rewritten=*/nullptr, {});
//   absl::StatusOr<std::string> pieces = mirrel.Preprocess(options, "spm", "Hello world");
//
// Placeholders "${name}" in the component specs are replaced by the
// caller's variables before anything is built. Labels name a pair as
// "mttrain_srclang=<code>,mttrain_trglang=<code>"; names and codes in any
// spelling normalise to the same label. The object is immutable after
// construction: every operation is const and may run on several threads.
#ifndef TOLVA_NLP_PREPROC_PIPELINE_MIRREL_LIGHT_H_
#define TOLVA_NLP_PREPROC_PIPELINE_MIRREL_LIGHT_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "nlp/preproc/pipeline/extended_preproc_options.h"
#include "nlp/preproc/pipeline/preproc_component.h"
#include "nlp/preproc/segments/segment.pb.h"
#include "schemas/mirrel.pb.h"

namespace nlp {

class ExtendedPreprocessor;
class PreprocComponentFactory;

class MirrelLight {
 public:
  struct ToDo {
    std::string source_todo;
    std::string target_todo;
    // "input_label:output_label" to the todo; the first entry of a key wins.
    std::map<std::string, std::string> multisource_source_todos;
    std::map<std::string, std::string> multisource_target_todos;
  };

  // `rewritten`, when given, receives the message after substitution. When
  // `factory` can be locked its components are used and the message must
  // list none. Two labels naming one pair, or a label that is not two
  // comma-separated fields, are fatal.
  MirrelLight(const kestrin_nn::MirrelPB& config,
              const std::map<std::string, std::string>& variables, bool use_shared_factory,
              kestrin_nn::MirrelPB* rewritten, std::weak_ptr<PreprocComponentFactory> factory);
  // Reading configurations from files is not offered: fatal.
  MirrelLight(absl::string_view path, const std::map<std::string, std::string>& variables,
              bool use_shared_factory, kestrin_nn::MirrelPB* rewritten);
  ~MirrelLight();

  MirrelLight(const MirrelLight&) = delete;
  MirrelLight& operator=(const MirrelLight&) = delete;

  // The pair's todo, or the default label's (empty when there is none).
  const ToDo& GetToDo(i18n::languages::Language source, i18n::languages::Language target) const;
  const ToDo& GetToDo(const std::pair<i18n::languages::Language, i18n::languages::Language>& pair)
      const;
  const ToDo& GetToDo(absl::string_view source_code, absl::string_view target_code) const;
  const ToDo& GetToDo(const std::pair<std::string, std::string>& pair) const;

  // Runs `todo` over `text` into `*segments`, which must be non-null and
  // empty.
  absl::Status Preprocess(const ExtendedPreprocOptions& options, absl::string_view todo,
                          absl::string_view text, std::vector<Segment>* segments) const;
  // The surface text of the run's segments.
  absl::StatusOr<std::string> Preprocess(const ExtendedPreprocOptions& options,
                                         absl::string_view todo, absl::string_view text) const;
  // Runs `todo` over the caller's segments in place.
  absl::Status Preprocess(const ExtendedPreprocOptions& options, absl::string_view todo,
                          std::vector<Segment>* segments) const;

  // The message's version, or "0.0" when it has none.
  std::string GetVersion() const { return version_; }
  // The preprocessor's counters, taken out and reset.
  PreprocComponent::Counters ExtractAndClearCounters() const;

 private:
  absl::flat_hash_map<std::string, ToDo> todos_;
  std::unique_ptr<ExtendedPreprocessor> preprocessor_;
  ToDo default_todo_;
  std::string version_;
};

class MirrelLightUtilities {
 public:
  MirrelLightUtilities() = delete;

  static constexpr char kDefaultLabel[] = "mttrain_srclang=und,mttrain_trglang=und";

  // "source:target" (a missing target is empty) as a normalised label.
  static std::string MakeLabel(absl::string_view language_pair);
  // The canonical label; an empty label gives kDefaultLabel. A label
  // without exactly two fields is fatal.
  static std::string GetNormalizedConfig(absl::string_view label);
  // Both empty give kDefaultLabel.
  static std::string GetNormalizedConfig(absl::string_view source, absl::string_view target);
  static std::string GetNormalizedConfig(
      const std::pair<i18n::languages::Language, i18n::languages::Language>& pair);
  // The two normalised codes of a label (missing ones from "").
  static std::pair<std::string, std::string> GetLanguageCodePair(absl::string_view label);

  // A copy with every "${name}" in the component specs (fields 3, 4, 7)
  // replaced, all variables in one pass.
  static kestrin_nn::MirrelPB RewriteMirrelProto(
      const kestrin_nn::MirrelPB& config, const std::map<std::string, std::string>& variables);
  // The names used in the options of the specs of field 7.
  static std::set<std::string> GetVariables(const kestrin_nn::MirrelPB& config);
  static bool HasVariables(const kestrin_nn::MirrelPB& config);
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_PIPELINE_MIRREL_LIGHT_H_
