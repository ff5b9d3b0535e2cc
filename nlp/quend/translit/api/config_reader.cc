#include "nlp/quend/translit/api/config_reader.h"

#include <string>
#include <utility>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "nlp/quend/translit/api/locale_tag_info.h"
#include "nlp/quend/utils/portable_init_ostrand.h"
#include "util/path.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {

absl::StatusOr<Config> ConfigReader::ReadConfig(absl::string_view name) {
  nlp_quend::utils::PortableInitOstrand();
  const std::string path =
      file::JoinPath(kConfigDir, absl::StrFormat("%s.binarypb", name));
  Config config;
  const absl::Status read = file::GetBinaryProto(path, &config, file::Defaults());
  if (!read.ok()) {
    return util::StatusBuilder(read)
           << "Failed to read config binary proto from " << path;
  }
  LOG(INFO) << "Read the config for " << config.entries_size()
            << " input language-scripts from: " << path;
  return config;
}

absl::Status ConfigReader::Load(absl::string_view service) {
  ASSIGN_OR_RETURN(Config config, ReadConfig("default"));
  if (!service.empty() && service != "default") {
    // Most services have no overlay of their own.
    absl::StatusOr<Config> overlay = ReadConfig(service);
    if (overlay.ok()) config.MergeFrom(*overlay);
  }
  config_ = std::move(config);
  entries_.clear();
  for (const Entry& entry : config_.entries()) {
    entries_.insert_or_assign(
        LocaleTagInfo::TranslitTag(entry.src_tag(), "", entry.tgt_tag()), entry);
  }
  return absl::OkStatus();
}

absl::StatusOr<MethodType> ConfigReader::GetMethodType(
    absl::string_view lang, absl::string_view src_script,
    absl::string_view tgt_script) const {
  const std::string key = LocaleTagInfo::TranslitTag(lang, src_script, tgt_script);
  const auto found = entries_.find(key);
  if (found != entries_.end()) {
    const MethodType method = found->second.method();
    return method == METHOD_UNSPECIFIED ? METHOD_FST : method;
  }
  if (LocaleTagInfo::IsRomanize(lang, src_script, tgt_script)) return METHOD_ICU;
  return absl::InvalidArgumentError(
      absl::StrFormat("Translit tag '%s' is not configured.", key));
}

absl::StatusOr<std::string> ConfigReader::GetModelStore(
    absl::string_view lang, absl::string_view src_script,
    absl::string_view tgt_script) const {
  // The target script stands in the source-script place: with an empty
  // minimal target, as on every (de)romanization, this is GetMethodType's key.
  const std::string key = LocaleTagInfo::TranslitTag(
      LocaleTagInfo::SrcLangScript(lang, src_script), tgt_script, "");
  const auto found = entries_.find(key);
  if (found != entries_.end() && !found->second.store().empty()) {
    return found->second.store();
  }
  if (!config_.default_store().empty()) return config_.default_store();
  return std::string("full");
}

}  // namespace api
}  // namespace translit
