/*
 * Loads the models of language pairs into one engine factory and makes transliterators from it.
 * AppendModel must succeed for a pair before CreateTransliterator is asked for it, and both
 * address the engine by the same id and user. Enrolment has two parts, the data scheme with its
 * data files and then the pair's setting scheme, and each part has a route through the content
 * provider and one through the model directory. Whether a provider was given at construction
 * settles the route for the wrapper's whole life.
 */
#include "i18n/input/transliteration/hmm_decoder_wrapper.h"

#include <memory>
#include <string>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/engine.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/mmap.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "util/path.h"

namespace i18n_input::transliteration {
namespace {

namespace hmm = ::i18n_input::engine::hmm;

// Enrolment and lookup both build the id here, so they cannot drift apart: "ko" and "en" give
// "ko-en" on either side. The order matters, as "en-ko" is another engine.
std::string EngineId(const std::string& source, const std::string& target) {
  return source + "-" + target;
}

}  // namespace

HmmDecoderWrapper::HmmDecoderWrapper(ContentProviderInterface* content_provider)
    : engine_factory_(std::make_unique<hmm::HmmEngineFactory>()),
      content_provider_(content_provider) {}

HmmDecoderWrapper::~HmmDecoderWrapper() = default;

bool HmmDecoderWrapper::AppendModel(const proto::TransliteratorConfig& config) {
  const std::string& source = config.source_language();
  const std::string& target = config.target_language();
  const std::string pair = "(" + source + "," + target + ")";
  // Checked first because an unset message would read as default options, with empty file names,
  // and the real cause would be hidden.
  if (!config.has_hmm_decoder_options()) {
    LOG(ERROR) << "Fail to load the hmm decoder model for the language pair: " << pair
               << ", because it doesn't have hmm_decoder_options.";
    return false;
  }
  const proto::HmmDecoderOptions& options = config.hmm_decoder_options();
  const std::string engine_id = EngineId(source, target);
  const hmm::SchemeFileFormat setting_format =
      hmm::SchemeFileFormatFromString(options.setting_scheme_file_format());
  bool enrolled = false;
  // With a provider, the model directory is never tried, not even for a file the provider lacks.
  if (content_provider_ != nullptr) {
    const absl::string_view settings =
        content_provider_->GetContent(options.setting_scheme_file_name());
    // Empty bytes would parse as a scheme without settings: a missing file
    // must not pass for an engine that answers nothing.
    if (settings.empty()) {
      LOG(ERROR) << "Unable to load build-in data at: " << options.setting_scheme_file_name()
                 << "'.";
    }
    // The chain stops at the first failure, so settings are enrolled only once the data scheme has
    // gone in completely. The data scheme is tried even when the settings are empty, which gets
    // its own problems logged too; what it enrolled is not taken back when the pair fails.
    enrolled = EnrollDataSchemeByContentProvider(options) && !settings.empty() &&
               hmm::EnrollSettingSchemeFromBuffer(options.setting_scheme_file_name(),
                                                  std::string(settings), setting_format, engine_id,
                                                  kHmmTransliterationUserId,
                                                  engine_factory_.get());
  } else {
    const std::string& dir = options.model_dir();
    // An empty data scheme name skips that step and counts as success, as it does on the provider
    // route. The setting scheme is required either way. The directory is also passed on its own,
    // besides being joined to the scheme's path.
    enrolled =
        (options.data_scheme_file_name().empty() ||
         hmm::EnrollDataSchemeFromFile(
             file::JoinPath(dir, options.data_scheme_file_name()),
             hmm::SchemeFileFormatFromString(options.data_scheme_file_format()), dir,
             engine_factory_.get())) &&
        hmm::EnrollSettingSchemeFromFile(file::JoinPath(dir, options.setting_scheme_file_name()),
                                         setting_format, engine_id, kHmmTransliterationUserId,
                                         engine_factory_.get());
    if (enrolled) {
      LOG(INFO) << "Successfully enrolled hmm decoder transliterator for the language pair: "
                << pair << ".";
    }
  }
  if (!enrolled) {
    LOG(ERROR) << "Failed to enroll the hmm decoder for the language pair: " << pair << ".";
  }
  return enrolled;
}

bool HmmDecoderWrapper::EnrollDataSchemeByContentProvider(
    const proto::HmmDecoderOptions& options) {
  const std::string& name = options.data_scheme_file_name();
  if (name.empty()) return true;
  const absl::string_view bytes = content_provider_->GetContent(name);
  if (bytes.empty()) {
    LOG(ERROR) << "Unable to load build-in data at: " << name << "'.";
    return false;
  }
  hmm::proto::DataScheme scheme;
  if (!hmm::GetDataScheme(name, std::string(bytes),
                          hmm::SchemeFileFormatFromString(options.data_scheme_file_format()),
                          &scheme)) {
    return false;
  }
  // A scheme that states no version is accepted; one that states it must match exactly, so 2
  // passes while 1 and 3 are refused. The test comes before the loop, so nothing of a refused
  // scheme is enrolled.
  if (scheme.has_format_version() && scheme.format_version() != kHmmEngineFormatVersion) {
    LOG(ERROR) << "The format version of the model(" << scheme.format_version()
               << ") is incompatible with the hmm engine(" << kHmmEngineFormatVersion << ").";
    return false;
  }
  hmm::DataManager* data_manager = engine_factory_->GetDataManager();
  // Cleared by any entry that fails, and never set again, so later successes cannot hide an
  // earlier failure.
  bool all_enrolled = true;
  for (const hmm::proto::DataInfo& entry : scheme.data_info()) {
    const absl::string_view data = content_provider_->GetContent(entry.location());
    if (data.empty()) {
      LOG(ERROR) << "Unable to load build-in data at: " << entry.location() << "'.";
      all_enrolled = false;
      // Going on instead of returning lets a single run log every missing file.
      continue;
    }
    // The model reads the provider's bytes in place; the provider outlives
    // the factory's models.
    hmm::DataInfo info(entry.data_type(),
                       engine::MemoryChunk(new engine::PointerWrapperMMap(data.data(), data.size())));
    info.type_name = entry.type_name();
    // The options travel as serialized bytes. Both optional fields are copied only when present,
    // so otherwise the values that DataInfo was constructed with stay in place.
    if (entry.has_load_option()) info.load_options = entry.load_option().SerializeAsString();
    if (entry.has_creator_type_name()) info.creator_type_name = entry.creator_type_name();
    // The data id is passed without the language pair, although all pairs of this wrapper share
    // the one data manager. Pairs therefore draw on a common set of ids, unlike engine ids, which
    // carry the pair.
    if (!data_manager->EnrollData(entry.data_id(), info)) all_enrolled = false;
  }
  return all_enrolled;
}

std::unique_ptr<HmmDecoderTransliterator> HmmDecoderWrapper::CreateTransliterator(
    const std::string& source, const std::string& target) {
  return std::make_unique<HmmDecoderTransliterator>(
      engine_factory_->CreateEngine(EngineId(source, target), kHmmTransliterationUserId));
}

// The string must equal what DecoderWrapperName returns for HMM_DECODER, since
// DecoderWrapperInterface::Create finds the class by that name alone.
TOLVA_REGISTER_CLASS(DecoderWrapperRegisterer, HmmDecoderWrapper, "HmmDecoderWrapper");

}  // namespace i18n_input::transliteration
