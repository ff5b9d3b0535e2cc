/*
 * Turns Japanese text into romaji in two steps: a reverse converter built over the bytes of a
 * model file yields readings, and a second model spells the first of them in Latin letters. Load()
 * takes the bytes from the model path or from the resource handles, and both ways end in
 * ResetConverter(). The converter reads those bytes in place, so whichever member holds them must
 * stay untouched while converter_ is set.
 */
#include "nlp/quend/translit/api/kenro_translit_model.h"

#include <utility>

#include "absl/log/log.h"
#include "file/package_dir.h"
#include "mobstore/model_files/file_utils.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {

KenroTranslitModel::KenroTranslitModel(absl::string_view language,
                                       const TranslitModelConfig& config,
                                       absl::string_view rapid_response_data, int32_t top_k,
                                       absl::string_view service)
    : TranslitModelInterface(language, config, rapid_response_data, top_k, service,
                             /*accepts_whole_text=*/false) {}

KenroTranslitModel::~KenroTranslitModel() = default;

absl::Status KenroTranslitModel::Load() {
  RETURN_IF_ERROR(TranslitModelInterface::Load());
  // A non-empty path decides the matter: if it fails, its error is returned and the handles are
  // not tried.
  if (!model_path_.empty()) return InitFromModelDir(model_path_);
  return InitFromFileHandle(resource_to_file_handle_);
}

absl::Status KenroTranslitModel::InitFromModelDir(absl::string_view dir) {
  // A directory on disk: the model is read below its descriptor, never
  // through a link.
  if (absl::StatusOr<file::PackageDir> package = file::PackageDir::Open(dir); package.ok()) {
    absl::StatusOr<std::string> bytes = package->ReadFile(kKenroModelFileName);
    // GetFilePath() is called here just for its fuller error; should it succeed, the read's own
    // NotFound is returned below.
    if (absl::IsNotFound(bytes.status())) {
      // Said as for any model path that holds no model.
      absl::StatusOr<std::string> path = GetFilePath(dir, kKenroModelFileName);
      if (!path.ok()) {
        return util::StatusBuilder(path.status()) << "Failed to access the file: " << dir;
      }
    }
    if (!bytes.ok()) return bytes.status();
    converter_.reset();
    model_bytes_.assign(bytes->begin(), bytes->end());
    return ResetConverter(model_bytes_.data(), model_bytes_.size());
  }
  // Reached when `dir` does not open as a package directory, for instance because it names the
  // model file itself.
  absl::StatusOr<std::string> path = GetFilePath(dir, kKenroModelFileName);
  if (!path.ok()) {
    return util::StatusBuilder(path.status()) << "Failed to access the file: " << dir;
  }
  absl::StatusOr<std::vector<uint8_t>> bytes =
      translating::offline::mobstore::FileUtils::GetInstance()->Read(*path);
  const absl::Status buffer_status = bytes.status();
  RET_CHECK_OK(buffer_status)
      << "Failed reading file contents for the kenro transliteration model in " << *path;
  // The converter goes before the bytes it reads.
  converter_.reset();
  model_bytes_ = *std::move(bytes);
  return ResetConverter(model_bytes_.data(), model_bytes_.size());
}

absl::Status KenroTranslitModel::InitFromFileHandle(const ResourceToFileHandle& resources) {
  ASSIGN_OR_RETURN(const std::shared_ptr<const vantor::device::mt::embedded::FileHandle> handle,
                   FindResource(resources, kKenroModelFileName));
  // The converter goes before a handle it may read.
  converter_.reset();
  // The shared reference keeps the bytes alive after the caller's resource map is gone.
  held_resources_[kKenroModelFileName] = handle;
  return ResetConverter(handle->data(), handle->length());
}

absl::Status KenroTranslitModel::ResetConverter(const void* data, uint64_t size) {
  auto converter = std::make_unique<i18n_kenro::JapaneseReverseConverterImpl>(
      static_cast<const char*>(data), static_cast<size_t>(size));
  // A converter that fails to set up is dropped here. Both callers have already reset converter_,
  // so it stays null and ApplyModel() returns its input.
  RETURN_IF_ERROR(converter->init_status());
  converter_ = std::move(converter);
  hiragana_converter_ = std::make_unique<HiraganaToRomajiTranslitModel>();
  return absl::OkStatus();
}

std::string KenroTranslitModel::ApplyModel(absl::string_view text) const {
  std::vector<std::string> readings;
  // ResetConverter() sets hiragana_converter_ whenever it sets converter_, so this one null test
  // covers both.
  if (converter_ == nullptr || !converter_->ReverseConvert(text, &readings) || readings.empty()) {
    VLOG(1) << text << " doesn't have decoded results for kenro model.";
    return std::string(text);
  }
  std::string romaji;
  // The front reading is the one spelled out; for 東京 that is とうきょう, which becomes "toukyou".
  hiragana_converter_->GetTransliteration(readings.front(), &romaji);
  return romaji;
}

TOLVA_REGISTER_CLASS(TranslitModelRegisterer, KenroTranslitModel, "KenroTranslitModel");

}  // namespace api
}  // namespace translit
