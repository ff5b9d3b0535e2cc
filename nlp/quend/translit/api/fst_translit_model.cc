#include "nlp/quend/translit/api/fst_translit_model.h"

#include <limits>
#include <sstream>
#include <string>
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
  FstTranslitModelOptions options;
  auto decoder = std::make_unique<FstDecoder>();
  bool is_directory = false;
  const bool exists = FileUtils::GetInstance()->Exists(path, &is_directory).ok();
  if ((exists && !is_directory) || (!exists && absl::EndsWith(path, kFstModelFileName))) {
    // A path naming the file itself is the caller's, not a package's name.
    LOG(INFO) << "Loading decoder from: " << path;
    absl::Status loaded = decoder->Load(path, /*inverted=*/true);
    if (!loaded.ok()) return util::StatusBuilder(loaded) << "Failed to load FST decoder";
  } else {
    // Every file of the directory is read below its descriptor, none through
    // a link.
    absl::StatusOr<file::PackageDir> opened = file::PackageDir::Open(path);
    if (absl::IsNotFound(opened.status())) {
      // No directory on disk (a place in the program's own storage): the
      // file it would hold is what is missing.
      return util::StatusBuilder(absl::NotFoundError(absl::StrCat(
                 "Could not read FST file: ", file::JoinPath(path, kFstModelFileName),
                 " (it cannot be opened)")))
             << "Failed to load FST decoder";
    }
    if (!opened.ok()) return opened.status();
    const file::PackageDir& package = *opened;
    absl::StatusOr<std::string> option_bytes = package.ReadFile(kFstModelOptionsFileName);
    std::vector<std::string> names;
    if (absl::IsNotFound(option_bytes.status())) {
      names.push_back(kFstModelFileName);
    } else {
      if (!option_bytes.ok()) return option_bytes.status();
      if (option_bytes->size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
          !options.ParseFromString(*option_bytes)) {
        return absl::InvalidArgumentError(absl::StrCat(
            "Could not parse FST model options: ", file::JoinPath(path, kFstModelOptionsFileName)));
      }
      // The names are the package's data: each must name a file below it.
      for (const std::string& name : options.model_filenames()) {
        RETURN_IF_ERROR(file::CheckPackageName(name));
        names.push_back(name);
      }
      if (names.empty()) return absl::UnavailableError("No FST models found in options!");
    }
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> shown;
    for (const std::string& name : names) {
      ASSIGN_OR_RETURN(std::string bytes, package.ReadFile(name));
      shown.push_back(file::QuotePackageName(name));
      files.emplace_back(shown.back(), std::move(bytes));
    }
    LOG(INFO) << "Loading decoder from: " << absl::StrJoin(shown, ", ");
    absl::Status loaded = decoder->LoadContents(files, /*inverted=*/true);
    if (!loaded.ok()) return util::StatusBuilder(loaded) << "Failed to load FST decoder";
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

// A model kind answers every text: one whose search ran out of its budget
// answers the text as it was, as for text it cannot transliterate, and says
// why in the log.
std::string FSTTranslitModel::ApplyModel(absl::string_view text) const {
  if (decoder_ == nullptr) return std::string(text);
  absl::StatusOr<std::string> out = decoder_->Transduce(text);
  if (out.ok()) return *std::move(out);
  LOG(WARNING) << "Transliteration of " << text.size()
               << " bytes answered as they were: " << out.status();
  return std::string(text);
}

TopKList FSTTranslitModel::GetTopKTransliterations(absl::string_view text) const {
  if (decoder_ == nullptr) return {{std::string(text), 0.0f}};
  absl::StatusOr<TopKList> top = decoder_->TransduceTopK(text, top_k_);
  if (top.ok()) return *std::move(top);
  LOG(WARNING) << "Top transliterations of " << text.size()
               << " bytes answered as they were: " << top.status();
  return {{std::string(text), 0.0f}};
}

TOLVA_REGISTER_CLASS(TranslitModelRegisterer, FSTTranslitModel, "FSTTranslitModel");

}  // namespace api
}  // namespace translit
