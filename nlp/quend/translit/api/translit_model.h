// The transliteration model every caller holds, and the base of the model
// kinds that wrap an engine.
//
//   ASSIGN_OR_RETURN(std::unique_ptr<TranslitModelInterface> kind,
//                    TranslitModelRegisterer::CreateByName(
//                        "FSTTranslitModel", "hi", config, rules, 1,
//                        "translate_ondevice"));
//   RETURN_IF_ERROR(kind->Load());
//   std::string latin = kind->GetTransliteration("नमस्ते दुनिया");
//
// Rapid-response rules answer exact words before the engine runs: with rules
// loaded (or for a kind that takes single words only) the text is cut at
// spaces and line feeds and each piece goes through the rules, then the
// engine; the delimiters stay in place.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_TRANSLIT_MODEL_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_TRANSLIT_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "util/registration/registerer.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace translit {
namespace api {

// Ordered (transliteration, score) pairs, best first.
using TopKList = std::vector<std::pair<std::string, float>>;

// A loaded transliteration model; its const operations may run concurrently.
class TranslitModel {
 public:
  virtual ~TranslitModel() = default;
  virtual absl::Status Load() = 0;
  // Never fails: a model without an answer returns its input.
  virtual std::string GetTransliteration(absl::string_view text) const = 0;
  virtual TopKList GetTopKTransliterations(absl::string_view text) const = 0;
  virtual std::string Info() const = 0;
};

using ResourceToFileHandle = absl::flat_hash_map<
    std::string, std::shared_ptr<const vantor::device::mt::embedded::FileHandle>>;

struct TranslitModelConfig {
  // A model file or a directory of them; valid only during Load().
  absl::string_view model_path;
  // Model files by name ("model.data"), handed over open.
  ResourceToFileHandle resource_to_file_handle;
};

// Exact source word -> fixed target, read-only once built.
class TransliterateRapidResponse {
 public:
  absl::Status Init(absl::string_view serialized_rules);
  // True with `*output` set when `text` is a rule's source, byte for byte.
  bool ApplyRules(absl::string_view text, std::string* output) const;

 private:
  absl::flat_hash_map<std::string, std::string> rules_;
};

absl::StatusOr<std::unique_ptr<const TransliterateRapidResponse>>
CreateRapidResponse(absl::string_view serialized_rules);

class TranslitModelInterface : public TranslitModel {
 public:
  TranslitModelInterface(absl::string_view language,
                         const TranslitModelConfig& config,
                         absl::string_view rapid_response_data, int32_t top_k,
                         absl::string_view service, bool accepts_whole_text);

  // Loads the rules; kinds call this first and stop when it fails.
  absl::Status Load() override;
  std::string GetTransliteration(absl::string_view text) const override;
  // One pair: the transliteration with score 0.
  TopKList GetTopKTransliterations(absl::string_view text) const override;
  std::string Info() const override;

  // The engine applied to one piece of text.
  virtual std::string ApplyModel(absl::string_view text) const = 0;

  bool ApplyRapidResponse(absl::string_view text, std::string* output) const;
  std::string RapidResponseOrApplyModel(absl::string_view text) const;
  // `model_path` when it names a file, else `file_name` inside it when that
  // exists.
  absl::StatusOr<std::string> GetFilePath(absl::string_view model_path,
                                          absl::string_view file_name) const;
  // The handle of `name` among `resources`; INTERNAL "Failed to find
  // resource: NAME" when there is none.
  static absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>>
  FindResource(const ResourceToFileHandle& resources, absl::string_view name);

 protected:
  std::string language_;
  absl::string_view model_path_;
  ResourceToFileHandle resource_to_file_handle_;
  std::string rapid_response_data_;
  int32_t top_k_;
  std::string service_;
  bool accepts_whole_text_;
  std::unique_ptr<const TransliterateRapidResponse> rapid_response_;
};

// The only characters that cut text into pieces for the rules.
inline constexpr char kDelimiters[] = " \n";

// Model kinds by registered name ("FSTTranslitModel"): language, config,
// rapid-response data, top-K, service.
using TranslitModelRegisterer = util_registration::ClassRegisterer<
    TranslitModelInterface, absl::string_view, const TranslitModelConfig&,
    absl::string_view, int32_t, absl::string_view>;

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_TRANSLIT_MODEL_H_
