#include "nlp/quend/translit/api/fst_translit_model.h"

#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "file/package_dir.h"
#include "mobstore/model_files/file_utils.h"
#include "nlp/quend/translit/api/fst_model_options.pb.h"
#include "util/path.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {
namespace {

using ::translating::offline::mobstore::FileUtils;

// Whether the path exists and is not a directory.
bool IsSingleFile(absl::string_view path) {
  bool is_directory = false;
  return FileUtils::GetInstance()->Exists(path, &is_directory).ok() && !is_directory;
}

// The file's bytes. Options with every field at its default serialize to
// nothing, and an empty file cannot be mapped: it reads as no bytes.
absl::StatusOr<std::vector<uint8_t>> ReadOptionsFile(const std::string& path) {
  absl::StatusOr<std::vector<uint8_t>> bytes = FileUtils::GetInstance()->Read(path);
  if (bytes.ok()) return bytes;
  absl::StatusOr<std::string> posix_path = FileUtils::PathFromUriString(path);
  std::error_code error;
  if (posix_path.ok() && std::filesystem::file_size(*posix_path, error) == 0 && !error) {
    return std::vector<uint8_t>();
  }
  return bytes.status();
}

}  // namespace

FSTTranslitModel::FSTTranslitModel(absl::string_view language,
                                   const TranslitModelConfig& config,
                                   absl::string_view rapid_response_data, int32_t top_k,
                                   absl::string_view service)
    : TranslitModelInterface(language, config, rapid_response_data, top_k, service,
                             /*accepts_whole_text=*/true) {}

FSTTranslitModel::~FSTTranslitModel() = default;

absl::Status FSTTranslitModel::Load() {
  RETURN_IF_ERROR(TranslitModelInterface::Load());
  if (!model_path_.empty()) return InitFromModelDir(model_path_);
  return InitFromFileHandle(resource_to_file_handle_);
}

absl::Status FSTTranslitModel::InitFromModelDir(absl::string_view path) {
  const bool single_file = IsSingleFile(path);
  const std::string options_path = file::JoinPath(path, kFstModelOptionsFileName);
  const bool has_options = !single_file && IsSingleFile(options_path);
  FstTranslitModelOptions options;
  std::vector<std::string> files;
  if (single_file || (!has_options && absl::EndsWith(path, kFstModelFileName))) {
    files.emplace_back(path);
  } else if (!has_options) {
    files.push_back(file::JoinPath(path, kFstModelFileName));
  } else {
    ASSIGN_OR_RETURN(std::vector<uint8_t> bytes, ReadOptionsFile(options_path));
    if (!options.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
      return absl::InvalidArgumentError(
          absl::StrCat("Could not parse FST model options: ", options_path));
    }
    // The names are the package's data: each must name a file below it.
    ASSIGN_OR_RETURN(const file::PackageDir package, file::PackageDir::Open(path));
    for (const std::string& name : options.model_filenames()) {
      ASSIGN_OR_RETURN(files.emplace_back(), package.Resolve(name));
    }
    if (files.empty()) return absl::UnavailableError("No FST models found in options!");
  }
  LOG(INFO) << "Loading decoder from: " << absl::StrJoin(files, ", ");
  auto decoder = std::make_unique<FstDecoder>();
  absl::Status loaded = decoder->Load(files, /*inverted=*/true);
  if (!loaded.ok()) {
    return util::StatusBuilder(loaded) << "Failed to load FST decoder";
  }
  decoder->set_space_after_digits(options.space_after_digits());
  decoder_ = std::move(decoder);
  return absl::OkStatus();
}

absl::Status FSTTranslitModel::InitFromFileHandle(const ResourceToFileHandle& handles) {
  ASSIGN_OR_RETURN(const std::shared_ptr<const vantor::device::mt::embedded::FileHandle> handle,
                   FindResource(handles, kFstModelFileName));
  std::istringstream in(
      std::string(static_cast<const char*>(handle->data()), handle->length()));
  auto decoder = std::make_unique<FstDecoder>();
  absl::Status loaded = decoder->Load(in, /*inverted=*/true);
  if (!loaded.ok()) {
    return util::StatusBuilder(loaded) << "Failed to load FST decoder from the given input stream";
  }
  decoder_ = std::move(decoder);
  used_handles_[kFstModelFileName] = handle;
  return absl::OkStatus();
}

std::string FSTTranslitModel::ApplyModel(absl::string_view text) const {
  if (decoder_ == nullptr) return std::string(text);
  return decoder_->Transduce(text);
}

TopKList FSTTranslitModel::GetTopKTransliterations(absl::string_view text) const {
  if (decoder_ == nullptr) return {{std::string(text), 0.0f}};
  return decoder_->TransduceTopK(text, top_k_);
}

TOLVA_REGISTER_CLASS(TranslitModelRegisterer, FSTTranslitModel, "FSTTranslitModel");

}  // namespace api
}  // namespace translit
