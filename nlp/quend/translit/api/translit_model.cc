/*
 * Turns text into its transliteration by cutting it into pieces, answering each from exact-word
 * rules or else from the engine that a derived kind supplies as ApplyModel. Load parses the
 * serialized rules and has to run before the first transliteration, because the presence of rules
 * also decides whether text is cut at all. The remaining helpers serve a kind's own loading:
 * GetFilePath finds a model file by path, on disk or compiled into the program, and FindResource
 * picks one that was handed over open. Apart from Load, the model's methods only read its members.
 */
#include "nlp/quend/translit/api/translit_model.h"

#include <memory>
#include <string>
#include <utility>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "file/base/options/options.h"
#include "file/base/interface/path_operations.h"
#include "mobstore/model_files/file_utils.h"
#include "nlp/quend/translit/api/translit_rapid_response.pb.h"
#include "util/path.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"

namespace translit {
namespace api {
namespace {

// Model files lie on disk, where the model-file utilities find them, or are
// compiled into the program, where the file library serves them. The
// utilities' error when neither has the path.
absl::Status ModelPathExists(absl::string_view path, bool* is_directory) {
  const absl::Status on_disk =
      translating::offline::mobstore::FileUtils::GetInstance()->Exists(path, is_directory);
  // The disk takes precedence. The compiled-in files are asked only after it fails, and if they
  // lack the path too, the caller sees the disk error.
  if (on_disk.ok() || !file::Exists(path, file::Defaults()).ok()) return on_disk;
  *is_directory = file::IsDirectory(path, file::Defaults()).ok();
  return absl::OkStatus();
}

}  // namespace

absl::Status TransliterateRapidResponse::Init(
    absl::string_view serialized_rules_proto) {
  TransliterateRapidResponseRules rules;
  RET_CHECK(rules.ParseFromArray(serialized_rules_proto.data(),
                                 serialized_rules_proto.size()))
      << "Failed to parse rapid response rules proto";
  for (const TransliterateRapidResponseRule& rule : rules.rules()) {
    // try_emplace leaves an existing entry alone and reports false, so a second rule for the same
    // source fails the whole load, even with an equal target. The answer for a word therefore
    // never depends on rule order.
    RET_CHECK(rules_.try_emplace(rule.source(), rule.target()).second)
        << "Duplication of source: " << rule.source();
  }
  return absl::OkStatus();
}

bool TransliterateRapidResponse::ApplyRules(absl::string_view text,
                                            std::string* output) const {
  auto it = rules_.find(text);
  // On a miss the output is left untouched.
  if (it == rules_.end()) return false;
  *output = it->second;
  return true;
}

absl::StatusOr<std::unique_ptr<const TransliterateRapidResponse>>
CreateRapidResponse(absl::string_view serialized_rules) {
  // The object is mutable only while Init fills it and is handed out as const. If Init fails, the
  // partly filled map is dropped here.
  auto rapid_response = std::make_unique<TransliterateRapidResponse>();
  absl::Status status = rapid_response->Init(serialized_rules);
  if (!status.ok()) return status;
  return std::unique_ptr<const TransliterateRapidResponse>(
      std::move(rapid_response));
}

// The model path is kept as a view, so its characters must outlive Load, whereas the rules data is
// copied into a string. The resource map is copied too, and its handles are shared with the
// caller's.
TranslitModelInterface::TranslitModelInterface(
    absl::string_view language, const TranslitModelConfig& config,
    absl::string_view rapid_response_data, int32_t top_k,
    absl::string_view service, bool accepts_whole_text)
    : language_(language),
      model_path_(config.model_path),
      resource_to_file_handle_(config.resource_to_file_handle),
      rapid_response_data_(rapid_response_data),
      top_k_(top_k),
      service_(service),
      accepts_whole_text_(accepts_whole_text) {}

absl::Status TranslitModelInterface::Load() {
  // Without data the rules pointer stays null, which the other methods take to mean that there are
  // no rules.
  if (rapid_response_data_.empty()) return absl::OkStatus();
  absl::StatusOr<std::unique_ptr<const TransliterateRapidResponse>> created =
      CreateRapidResponse(rapid_response_data_);
  if (!created.ok()) return created.status();
  rapid_response_ = *std::move(created);
  return absl::OkStatus();
}

bool TranslitModelInterface::ApplyRapidResponse(absl::string_view text,
                                                std::string* output) const {
  return rapid_response_ != nullptr && rapid_response_->ApplyRules(text, output);
}

std::string TranslitModelInterface::RapidResponseOrApplyModel(
    absl::string_view text) const {
  std::string output;
  if (ApplyRapidResponse(text, &output)) return output;
  return ApplyModel(text);
}

std::string TranslitModelInterface::GetTransliteration(
    absl::string_view text) const {
  // Whole text would hide single words from the exact-match rules, so even a kind that accepts it
  // gets pieces once rules are loaded.
  if (accepts_whole_text_ && rapid_response_ == nullptr) {
    return RapidResponseOrApplyModel(text);
  }
  std::string out;
  absl::string_view rest = text;
  // Each round handles the piece before the next delimiter and copies that delimiter unchanged. "a
  // b" with two spaces gives the pieces "a", "" and "b", so ApplyModel has to cope with empty
  // text.
  for (size_t pos = rest.find_first_of(kDelimiters);
       pos != absl::string_view::npos; pos = rest.find_first_of(kDelimiters)) {
    absl::StrAppend(&out, RapidResponseOrApplyModel(rest.substr(0, pos)),
                    rest.substr(pos, 1));
    rest.remove_prefix(pos + 1);
  }
  // The last piece has no delimiter after it, and it is empty when the text is empty or ends in a
  // delimiter.
  absl::StrAppend(&out, RapidResponseOrApplyModel(rest));
  return out;
}

TopKList TranslitModelInterface::GetTopKTransliterations(
    absl::string_view text) const {
  return {{GetTransliteration(text), 0.0f}};
}

std::string TranslitModelInterface::Info() const {
  return absl::StrFormat("Model with top_k=%d", top_k_);
}

absl::StatusOr<std::string> TranslitModelInterface::GetFilePath(
    absl::string_view model_path, absl::string_view file_name) const {
  bool is_directory = false;
  // A path that names a file wins outright, and file_name is then ignored. A directory or a
  // missing path goes on to the joined path, whose error is the one reported.
  if (ModelPathExists(model_path, &is_directory).ok() && !is_directory) {
    return std::string(model_path);
  }
  std::string path = file::JoinPath(model_path, file_name);
  absl::Status exists = ModelPathExists(path, &is_directory);
  if (exists.ok()) return path;
  return absl::Status(
      util::StatusBuilder(exists)
      << "Couldn't access model file from: '" << model_path
         << "'. This path should either be a model file or a directory "
            "containing the file '"
      << file_name << "'.");
}

absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>>
TranslitModelInterface::FindResource(const ResourceToFileHandle& resources,
                                     absl::string_view name) {
  const auto found = resources.find(name);
  // An entry holding a null handle is treated like a missing one, so a successful result is never
  // null. The returned pointer shares ownership and stays valid after the map is gone.
  const vantor::device::mt::embedded::FileHandle* file_handle_ptr =
      found == resources.end() ? nullptr : found->second.get();
  RET_CHECK(file_handle_ptr != nullptr) << "Failed to find resource: " << name;
  return found->second;
}

}  // namespace api
}  // namespace translit
