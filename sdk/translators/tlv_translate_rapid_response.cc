/*
 * Keeps the rule files of one translation direction in step with remote-configuration values and
 * points the engine's dictionary spec at them. An update installs packaged defaults, starts a
 * fetch, then takes each kind's value through Base64 decoding and a trial parse to an atomic file
 * write. The language pair ties it together, since it is part of both the configuration key and
 * the file name. updateDictSpec looks only at the files on disk, so it should run after the update
 * whose result it is to reflect.
 */
#include "sdk/translators/tlv_translate_rapid_response.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/bundle.h"
#include "platform/foundation/file_manager.h"
#include "sdk/files/tlv_file_manager.h"
#include "sdk/remote_config/tlv_remote_config.h"
#include "sdk/translators/tlv_translate_model_loader.h"
#include "strings/encoding/log_excerpt.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"

using platform::foundation::Bundle;
using platform::foundation::FileManager;
using platform::foundation::Url;
using Kind = TLVTranslateRapidResponseKind;

namespace {

constexpr Kind kKinds[] = {Kind::kNmt, Kind::kPbmt, Kind::kStt};

constexpr char kRapidResponseBundleName[] = "TolvaTranslate_resource";
constexpr char kDefaultsResourceName[] = "generated_rapid_response_client_defaults";

// Shared by all instances and atomic because threads may read and set it concurrently. Clearing it
// prevents later fetches but does not stop one already started.
std::atomic<bool> fetching_enabled{true};

// For "he", whose internal code is "iw", this gives "iw_en" toward English and "en_iw" away from
// it.
std::string PairFor(const TLVTranslateLanguage& language, bool to_english) {
  const std::string internal = TLVTranslateInternalLanguageCodeForLanguage(language);
  return to_english ? absl::StrCat(internal, "_en") : absl::StrCat("en_", internal);
}

// Whether `bytes` is one serialised message of the kind's rule type.
bool ParsesAsRules(Kind kind, const std::string& bytes) {
  // The parsed message is discarded, as only the verdict counts. Unknown fields do not fail a
  // protobuf parse, so rules with newly added fields still pass.
  switch (kind) {
    case Kind::kNmt:
      return translating::offline::NMTRapidResponseRules().ParseFromString(bytes);
    case Kind::kPbmt:
      return translating::offline::FallbackToPBRules().ParseFromString(bytes);
    case Kind::kStt:
      return translating::offline::STTRapidResponseRules().ParseFromString(bytes);
  }
  return false;
}

}  // namespace

namespace tlv_internal {

// The checks come before Base64Unescape because that function is more lenient: it skips whitespace
// and accepts text without padding. Empty text passes and decodes to an empty string.
std::optional<std::string> DecodeStrictBase64(absl::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  // Counts at most two trailing "=" signs. "TQ==" has padding 2, so only "T" and "Q" are checked
  // and one byte, "M", results. In "A===" the third "=" falls within the checked part and is
  // rejected.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  for (size_t i = 0; i < text.size() - padding; ++i) {
    const char c = text[i];
    if (!absl::ascii_isalnum(c) && c != '+' && c != '/') return std::nullopt;
  }
  std::string bytes;
  if (!absl::Base64Unescape(text, &bytes)) return std::nullopt;
  return bytes;
}

}  // namespace tlv_internal

// The directory depends on the language but not on the direction, so de_en and en_de share it and
// only the pair in the file names keeps them apart.
TLVTranslateRapidResponse::TLVTranslateRapidResponse(const TLVTranslateLanguage& language,
                                                     bool toEnglish,
                                                     const std::shared_ptr<TLVContext>& context,
                                                     std::shared_ptr<TLVRemoteConfig> remote_config)
    : modelDictionaryURL_(
          TLVTranslateModelLoader::modelDictionaryURLForLanguage(language, context)),
      languagePair_(PairFor(language, toEnglish)),
      remote_config_(std::move(remote_config)) {}

void TLVTranslateRapidResponse::setRapidResponseFetchingEnabled(bool enabled) {
  fetching_enabled = enabled;
}

bool TLVTranslateRapidResponse::isRapidResponseFetchingEnabled() { return fetching_enabled; }

std::shared_ptr<TLVRemoteConfig> TLVTranslateRapidResponse::remoteConfig() const {
  return remote_config_ != nullptr ? remote_config_ : TLVRemoteConfig::remoteConfig();
}

std::string TLVTranslateRapidResponse::remoteConfigKeyForKind(Kind kind) const {
  switch (kind) {
    case Kind::kNmt:
      return absl::StrCat("nl_translate_rapid_response_nmt_", languagePair_);
    case Kind::kPbmt:
      return absl::StrCat("nl_translate_rapid_response_pbmt_", languagePair_);
    case Kind::kStt:
      return absl::StrCat("nl_translate_rapid_response_stt_", languagePair_);
  }
  return "";
}

std::string TLVTranslateRapidResponse::fileNameForKind(Kind kind) const {
  switch (kind) {
    case Kind::kNmt:
      return absl::StrFormat("nmt_rapid_response_%s.pb.bin", languagePair_);
    case Kind::kPbmt:
      return absl::StrFormat("fallback_to_pb_%s.pb.bin", languagePair_);
    case Kind::kStt:
      return absl::StrFormat("stt_rapid_response_%s.pb.bin", languagePair_);
  }
  return "";
}

Url TLVTranslateRapidResponse::pathURLForKind(Kind kind) const {
  return Url::FileUrl(absl::StrCat(modelDictionaryURL_.path(), "/", fileNameForKind(kind)));
}

std::optional<std::map<std::string, std::string>>
TLVTranslateRapidResponse::rapidResponseDefaults() {
  std::optional<std::string> bundle_path =
      Bundle::Main().PathForResource(kRapidResponseBundleName, "bundle");
  if (!bundle_path) return std::nullopt;
  std::optional<std::string> path =
      Bundle::AtPath(*bundle_path).PathForResource(kDefaultsResourceName, "json");
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  // With exceptions off, malformed JSON yields a discarded value, which is not an object, so it
  // ends here with unreadable files. An empty object passes and gives an empty map.
  if (!in || !parsed.is_object()) {
    LOG(WARNING) << "The rapid-response defaults " << *path << " are not a JSON object";
    return std::nullopt;
  }
  std::map<std::string, std::string> defaults;
  for (const auto& [key, value] : parsed.items()) {
    if (value.is_string()) defaults[key] = value.get<std::string>();
  }
  return defaults;
}

void TLVTranslateRapidResponse::setConfigDefaultBase64ValuesWithNmt(const std::string& nmt,
                                                                    const std::string& pbmt,
                                                                    const std::string& stt) {
  remoteConfig()->setDefaults({{remoteConfigKeyForKind(Kind::kNmt), nmt},
                               {remoteConfigKeyForKind(Kind::kPbmt), pbmt},
                               {remoteConfigKeyForKind(Kind::kStt), stt}});
}

void TLVTranslateRapidResponse::fetchRapidResponse() {
  if (!fetching_enabled) return;
  std::shared_ptr<TLVRemoteConfig> config = remoteConfig();
  // Defaults go in before the fetch starts, because updateRapidResponseFiles reads the values
  // right afterwards without waiting.
  if (std::optional<std::map<std::string, std::string>> defaults = rapidResponseDefaults()) {
    config->setDefaults(*defaults);
  }
  config->fetchAndActivate();
}

bool TLVTranslateRapidResponse::updateRapidResponseFiles() {
  fetchRapidResponse();
  // Nothing is rolled back on failure. If the kPbmt value is bad, the kNmt file has already been
  // updated, the kStt file is left as it was, and the result is false.
  for (Kind kind : kKinds) {
    if (!updateRapidResponseFileForKind(kind)) return false;
  }
  return true;
}

bool TLVTranslateRapidResponse::updateRapidResponseFileForKind(Kind kind) {
  const std::string key = remoteConfigKeyForKind(kind);
  const std::string value = remoteConfig()->configValueForKey(key);
  const Url file = pathURLForKind(kind);
  // An empty value withdraws the rule set: with its file gone, updateDictSpec no longer sets that
  // path. A file that is already absent counts as success.
  if (value.empty()) {
    platform::foundation::ErrorPtr error;
    if (TLVFileManager::removeItemIfExistsAtURL(file, &error)) return true;
    LOG(WARNING) << "Could not remove the rapid-response file " << file.path() << ": "
                 << error->LocalizedDescription();
    return false;
  }
  // A value that is not what the engine reads keeps the previous file.
  std::optional<std::string> bytes = tlv_internal::DecodeStrictBase64(value);
  if (!bytes) {
    LOG(WARNING) << "The value of " << TOLVAx_strings::LogExcerpt(key) << " is not Base64; "
                 << file.path() << " is kept";
    return false;
  }
  // Both checks finish before the disk is touched, so a rejected value cannot damage the file in
  // use.
  if (!ParsesAsRules(kind, *bytes)) {
    LOG(WARNING) << "The value of " << TOLVAx_strings::LogExcerpt(key)
                 << " is not a rule message of its kind; " << file.path() << " is kept";
    return false;
  }
  const FileManager& files = FileManager::Default();
  if (absl::Status status = files.CreateDirectory(modelDictionaryURL_.path()); !status.ok()) {
    LOG(WARNING) << "Could not create the dictionary directory: " << status;
    return false;
  }
  // The decoded bytes are written as received, not serialised again from the parsed message. The
  // atomic write means a reader sees the old file or the new one, not a partial one.
  if (absl::Status status = FileManager::WriteFileAtomically(file.path(), *bytes); !status.ok()) {
    LOG(WARNING) << "Could not write the rapid-response file: " << status;
    return false;
  }
  return true;
}

void TLVTranslateRapidResponse::updateDictSpec(
    translating::offline::service::DictSpec* spec) const {
  for (Kind kind : kKinds) {
    const Url file = pathURLForKind(kind);
    // A kind without a file is skipped, not cleared, so a path already set in `spec` stays. Pass a
    // fresh spec if removed rule sets must disappear from it.
    if (!TLVFileManager::isFileReachableAtURL(file)) continue;
    switch (kind) {
      case Kind::kNmt:
        spec->set_nmt_rapid_response_path(file.path());
        break;
      case Kind::kPbmt:
        spec->set_fallback_to_pb_path(file.path());
        break;
      case Kind::kStt:
        spec->set_stt_rapid_response_path(file.path());
        break;
    }
  }
}
