/*
 * Resolves a language, a script pair and a service to a registered engine and forwards
 * transliteration calls to it. ModelBuilder collects the settings, Instance reduces the language
 * and scripts and loads the service configuration, and Build goes on to Load, which picks the
 * engine, settles the model path, then creates and loads the engine. A method type, store or path
 * that was set explicitly wins over the configured one. A model from Instance alone can name its
 * engine but holds none, so it must not be asked for transliterations before Load succeeds.
 */
#include "nlp/quend/translit/api/uniform_model.h"

#include <memory>
#include <string>
#include <utility>

#include "absl/base/call_once.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "nlp/quend/translit/api/locale_tag_info.h"
#include "strings/encoding/log_excerpt.h"
#include "util/path.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {
namespace {

// The string is created once, even when threads race for the first call, and is never freed. The
// reference therefore stays valid until the process ends, also while static objects are destroyed.
const std::string& IcuEngineName() {
  static absl::once_flag once;
  static const std::string* name;
  absl::call_once(once, [] { name = new std::string(EngineNameOf(METHOD_ICU)); });
  return *name;
}

// The engine of a romanization of `language` for `service`.
absl::StatusOr<std::string> RomanizerEngineName(absl::string_view language,
                                                absl::string_view service) {
  // Instance rather than Build: the engine name needs only the configuration, so the question can
  // be answered before any model files are present.
  std::unique_ptr<UniformModel> model =
      ModelBuilder().SetLanguage(language).SetService(service).Instance();
  return model->GetEngineName();
}

}  // namespace

// Stores the settings and nothing more. config_reader_ is filled by ModelBuilder::Instance, and
// the lookups below depend on it whenever a setting was left out.
UniformModel::UniformModel(absl::string_view language, absl::string_view src_script,
                           absl::string_view tgt_script, int32_t top_k,
                           absl::string_view model_store, absl::string_view version,
                           MethodType method_type, absl::string_view model_path,
                           absl::string_view service,
                           const ResourceToFileHandle& resource_to_file_handle,
                           absl::string_view rapid_response_data)
    : language_(language),
      src_script_(src_script),
      tgt_script_(tgt_script),
      top_k_(top_k),
      model_store_(model_store),
      version_(version),
      method_type_(method_type),
      model_path_(model_path),
      service_(service),
      resource_to_file_handle_(resource_to_file_handle),
      rapid_response_data_(rapid_response_data) {}

// METHOD_UNSPECIFIED stands for "not set" and sends the question to the configuration; any other
// value is returned without looking at language or scripts.
absl::StatusOr<MethodType> UniformModel::GetMethodType() const {
  if (method_type_ != METHOD_UNSPECIFIED) return method_type_;
  return config_reader_.GetMethodType(language_, src_script_, tgt_script_);
}

absl::StatusOr<std::string> UniformModel::GetModelStore() const {
  if (!model_store_.empty()) return model_store_;
  return config_reader_.GetModelStore(language_, src_script_, tgt_script_);
}

// Tries the explicit path first, even if open files were handed over too, and builds a path from
// the store last. A romanizer whose ICU engine comes from the configuration still gets a store
// path, since method_type_ is unspecified then.
absl::StatusOr<std::string> UniformModel::GetModelPath() const {
  if (!model_path_.empty()) return model_path_;
  // Files handed over open, or engines that need none: the given method
  // type decides, not the configured one.
  if (!resource_to_file_handle_.empty() || method_type_ == METHOD_ICU ||
      method_type_ == METHOD_DELEGATE) {
    return std::string();
  }
  ASSIGN_OR_RETURN(const std::string store, GetModelStore());
  LOG(INFO) << "Resolved Model Store: " << TOLVAx_strings::LogExcerpt(store);
  // With store "compact", language "hi" and no scripts left after reduction this gives compact/hi
  // under kModelsDir. A target script adds a lower-case directory, and a version "2" would add
  // /version_2 at the end.
  std::string path = file::JoinPath(
      file::JoinPath(kModelsDir, store), LocaleTagInfo::SrcLangScript(language_, src_script_));
  if (!tgt_script_.empty()) {
    path = file::JoinPath(path, absl::AsciiStrToLower(tgt_script_));
  }
  if (!version_.empty()) absl::StrAppend(&path, "/version_", version_);
  return path;
}

// Both failures below are InvalidArgument, and IsRomanizerSupported turns either of them into
// false. That is how a language whose configured engine is not linked in, such as "km" in the
// factory's test, counts as unsupported.
absl::StatusOr<std::string> UniformModel::GetEngineName() const {
  ASSIGN_OR_RETURN(const MethodType method_type, GetMethodType());
  LOG(INFO) << "Resolved Method Type: " << MethodType_Name(method_type);
  std::string name = EngineNameOf(method_type);
  if (name.empty()) {
    return absl::InvalidArgumentError(
        absl::StrCat("Engine name not found for: ", static_cast<int>(method_type)));
  }
  // Load passes the name to CreateByNameOrDie, so an engine that is not linked in has to be caught
  // here to come back as a status.
  if (!TranslitModelRegisterer::Contains(name)) {
    return absl::InvalidArgumentError(
        absl::StrCat("Transliteration model: '", name,
                     "' is not supported. Check if the library is linked in."));
  }
  return name;
}

// The engine is resolved before the path, so an unsupported language is reported as such even if
// its model path does not exist either.
absl::Status UniformModel::Load() {
  ASSIGN_OR_RETURN(const std::string engine_name, GetEngineName());
  ASSIGN_OR_RETURN(const std::string path, GetModelPath());
  LOG(INFO) << "Resolved Model Path: " << TOLVAx_strings::LogExcerpt(path);
  // `path` outlives the kind's Load(), the only time it reads the view.
  TranslitModelConfig config;
  config.model_path = path;
  config.resource_to_file_handle = resource_to_file_handle_;
  std::unique_ptr<TranslitModelInterface> engine(
      TranslitModelRegisterer::CreateByNameOrDie(engine_name, language_, config,
                                                 rapid_response_data_, top_k_, service_));
  // Turns a null engine into an error status before it is used below.
  RET_CHECK(engine) << absl::StrFormat(
      "CreateByNameOrDie(%s, %s, %s, %d, %s) failed.", language_, src_script_,
      tgt_script_, top_k_, service_);
  // The engine is stored before it is loaded, so after a failed Load model_ points to an engine
  // that is not ready. Build drops the whole model in that case.
  model_ = std::move(engine);
  const absl::Status loaded = model_->Load();
  if (!loaded.ok()) {
    // Keeps the engine's own message and adds the reduced language and scripts, which may be
    // empty: for "hi" into Latin only the language shows.
    return util::StatusBuilder(loaded) << "Load() failed for <" << language_ << ", "
                                       << src_script_ << ", " << tgt_script_ << ">.";
  }
  return absl::OkStatus();
}

// Requires a successful Load, as does the top-K method below; model_ is not checked for null.
std::string UniformModel::GetTransliteration(absl::string_view text) const {
  return model_->GetTransliteration(text);
}

TopKList UniformModel::GetTopKTransliterations(absl::string_view text) const {
  return model_->GetTopKTransliterations(text);
}

// Shows the settings as given, not as resolved: the method stays unspecified and the path empty
// when Load took them from the configuration.
std::string UniformModel::Info() const {
  return absl::StrFormat(
      "method='%s' lang='%s' src_script='%s' tgt_script='%s' service='%s' model_path='%s'",
      MethodType_Name(method_type_), language_, src_script_, tgt_script_, service_,
      model_path_);
}

// True when an engine is configured and linked in. Whether its model files exist shows only when
// the model is built.
bool UniformModel::IsRomanizerSupported(absl::string_view language,
                                        absl::string_view service) {
  return RomanizerEngineName(language, service).ok();
}

// False has two meanings: the engine is ICU, as for "ru", or there is no usable engine at all, as
// for "km". Ask IsRomanizerSupported first to tell them apart. Any engine other than ICU counts as
// needing files.
bool UniformModel::RomanizerNeedsModelFiles(absl::string_view language,
                                            absl::string_view service) {
  absl::StatusOr<std::string> engine = RomanizerEngineName(language, service);
  return engine.ok() && *engine != IcuEngineName();
}

// Like the other string setters, copies the view, so the argument need not outlive the call. A
// second call replaces the earlier value.
ModelBuilder& ModelBuilder::SetLanguage(absl::string_view language) {
  language_ = std::string(language);
  return *this;
}
ModelBuilder& ModelBuilder::SetSrcScript(absl::string_view src_script) {
  src_script_ = std::string(src_script);
  return *this;
}
ModelBuilder& ModelBuilder::SetTgtScript(absl::string_view tgt_script) {
  tgt_script_ = std::string(tgt_script);
  return *this;
}
ModelBuilder& ModelBuilder::SetTopK(int32_t top_k) {
  top_k_ = top_k;
  return *this;
}
ModelBuilder& ModelBuilder::SetMethodType(const MethodType& method_type) {
  method_type_ = method_type;
  return *this;
}
ModelBuilder& ModelBuilder::SetModelStore(absl::string_view model_store) {
  model_store_ = std::string(model_store);
  return *this;
}
ModelBuilder& ModelBuilder::SetVersion(absl::string_view version) {
  version_ = std::string(version);
  return *this;
}
ModelBuilder& ModelBuilder::SetModelPath(absl::string_view model_path) {
  model_path_ = std::string(model_path);
  return *this;
}
ModelBuilder& ModelBuilder::SetService(absl::string_view service) {
  service_ = std::string(service);
  return *this;
}
// Copies the map. In the map that CompactRomanizer passes the values are shared pointers, so the
// open files themselves are shared and stay alive with the builder and its models.
ModelBuilder& ModelBuilder::SetResourceToFileHandle(const ResourceToFileHandle& resources) {
  resource_to_file_handle_ = resources;
  return *this;
}
ModelBuilder& ModelBuilder::SetRapidResponse(absl::string_view rapid_response_data) {
  rapid_response_data_ = std::string(rapid_response_data);
  return *this;
}

// Leaves the builder unchanged, so one builder can make several models. All three reductions start
// from the values as they were set, because the scripts are worked out from the full language tag
// and not from its LanguageOnly form.
std::unique_ptr<UniformModel> ModelBuilder::Instance() const {
  const std::string language = LocaleTagInfo::LanguageOnly(language_);
  const std::string src_script = LocaleTagInfo::MinSrcScript(language_, src_script_);
  const std::string tgt_script =
      LocaleTagInfo::MinTgtScript(language_, src_script_, tgt_script_);
  // The rapid-response rules are a package's bytes: an excerpt, escaped.
  LOG(INFO) << absl::StrFormat(
      "Instantiating UniformModel for language=%s src_script=%s tgt_script=%s top_k=%d "
      "model_store=%s version=%s, method_type=%s service=%s model_path=%s "
      "resource_to_file_handle_map.size=%d rapid_response=%s",
      language, src_script, tgt_script, top_k_, model_store_, version_,
      MethodType_Name(method_type_), service_, model_path_,
      resource_to_file_handle_.size(), TOLVAx_strings::LogExcerpt(rapid_response_data_));
  auto model = std::make_unique<UniformModel>(
      language, src_script, tgt_script, top_k_, model_store_, version_, method_type_,
      model_path_, service_, resource_to_file_handle_, rapid_response_data_);
  // A configuration that fails to load ends the program here. It does not become a status, so the
  // romanizer queries cannot answer false for it.
  CHECK_OK(model->config_reader_.Load(service_));
  return model;
}

absl::StatusOr<std::unique_ptr<const UniformModel>> ModelBuilder::Build() const {
  // If Load fails, the model is freed on return and only the status goes out. On success the
  // pointer becomes const, which keeps callers from running Load again.
  std::unique_ptr<UniformModel> model = Instance();
  RETURN_IF_ERROR(model->Load());
  return std::unique_ptr<const UniformModel>(std::move(model));
}

}  // namespace api
}  // namespace translit
