/*
 * Adapts the HMM decoder of the input-method engine to the translit model interface. Load runs the
 * base class's Load, describes one language pair in a factory config, points the engine at a
 * directory or at file handles, and keeps the factory together with the transliterator made from
 * it. ApplyModel sends text to that transliterator and strips the word separators from the answer.
 * Until Load has succeeded there may be no transliterator, and ApplyModel then returns its input.
 */
#include "nlp/quend/translit/api/hmm_translit_model.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "i18n/input/schemas/transliteration.pb.h"
#include "i18n/input/transliteration/content_provider.h"
#include "mobstore/model_files/file_utils.h"
#include "util/path.h"
#include "util/status/status_builder.h"

namespace translit {
namespace api {
namespace {

namespace hmm_t13n = ::i18n_input::transliteration;

// The target side of each pair is fixed. Load puts it in the enrolled config, in the request to
// the factory and in the error text, so that all three name the same pair.
constexpr char kHMMTargetLanguage[] = "en";

}  // namespace

HMMTranslitModel::HMMTranslitModel(absl::string_view language, const TranslitModelConfig& config,
                                   absl::string_view rapid_response_data, int32_t top_k,
                                   absl::string_view service)
    : TranslitModelInterface(language, config, rapid_response_data, top_k, service,
                             /*accepts_whole_text=*/false) {}

HMMTranslitModel::~HMMTranslitModel() = default;

absl::Status HMMTranslitModel::Load() {
  if (absl::Status rules = TranslitModelInterface::Load(); !rules.ok()) return rules;
  hmm_t13n::proto::TransliteratorFactoryConfig config;
  hmm_t13n::proto::TransliteratorConfig& pair = *config.add_transliterator_config();
  pair.set_source_language(language_);
  pair.set_target_language(kHMMTargetLanguage);
  pair.set_transliterator_type(hmm_t13n::proto::HMM_DECODER);
  hmm_t13n::proto::HmmDecoderOptions& options = *pair.mutable_hmm_decoder_options();
  bool has_data_scheme = false;
  // A model directory takes precedence: when a path is set, the file handles are not looked at.
  if (!model_path_.empty()) {
    options.set_model_dir(std::string(model_path_));
    bool is_directory = false;
    // Any error from the look-up counts as "no data scheme", not just a missing file.
    has_data_scheme = translating::offline::mobstore::FileUtils::GetInstance()
                          ->Exists(file::JoinPath(model_path_, kHMMDataSchemeFileName),
                                   &is_directory)
                          .ok();
  } else {
    has_data_scheme = resource_to_file_handle_.contains(kHMMDataSchemeFileName);
  }
  // The data scheme is named only when it was found, while the setting scheme below is named in
  // every case. A model without a setting scheme therefore fails when the factory is created.
  if (has_data_scheme) {
    options.set_data_scheme_file_name(kHMMDataSchemeFileName);
    options.set_data_scheme_file_format("binary");
  }
  options.set_setting_scheme_file_name(kHMMSettingSchemeFileName);
  options.set_setting_scheme_file_format("binary");
  options.set_field_6(4);

  // With a directory the provider stays null and the engine finds its files through the model_dir
  // set above.
  std::unique_ptr<hmm_t13n::ContentProviderInterface> provider;
  if (model_path_.empty()) {
    provider = std::make_unique<hmm_t13n::ContentProviderByFileHandle>(resource_to_file_handle_);
  }
  const std::string pair_text = absl::StrCat("(", language_, ",", kHMMTargetLanguage, ")");
  factory_ = hmm_t13n::TransliteratorFactory::Create(config, std::move(provider));
  if (factory_ == nullptr) {
    return util::InternalErrorBuilder()
           << "Failed to load the HMM transliteration models of the language pair: " << pair_text;
  }
  // The request repeats the source, target and decoder type enrolled above, which is how it
  // selects that one config.
  hmm_t13n::proto::TransliteratorOptions wanted;
  wanted.set_source_language(language_);
  wanted.set_target_language(kHMMTargetLanguage);
  wanted.set_transliterator_type(hmm_t13n::proto::HMM_DECODER);
  transliterator_ = factory_->CreateTransliterator(wanted);
  if (transliterator_ == nullptr) {
    return util::InternalErrorBuilder()
           << "No HMM transliterator for the language pair: " << pair_text;
  }
  return absl::OkStatus();
}

std::string HMMTranslitModel::ApplyModel(absl::string_view text) const {
  // A model without a transliterator is treated like an engine without an answer, so both cases
  // return the input text.
  const std::string decoded =
      transliterator_ == nullptr ? std::string() : transliterator_->Transliterate(text);
  if (decoded.empty()) {
    VLOG(1) << text << " doesn't have decoded results for HMM model.";
    return std::string(text);
  }
  std::vector<absl::string_view> pieces = absl::StrSplit(decoded, ' ', absl::SkipEmpty());
  // The pieces are views into decoded, shortened in place and copied only by the join. One
  // underscore goes from each piece longer than one byte: "ab_ cd_ _" becomes "ab", "cd" and "_",
  // joined as "abcd_".
  for (absl::string_view& piece : pieces) {
    if (piece.size() > 1 && absl::EndsWith(piece, "_")) piece.remove_suffix(1);
  }
  return absl::StrJoin(pieces, "");
}

// The string is the name under which the registry creates this class, so callers of CreateByName
// depend on its spelling.
TOLVA_REGISTER_CLASS(TranslitModelRegisterer, HMMTranslitModel, "HMMTranslitModel");

}  // namespace api
}  // namespace translit
