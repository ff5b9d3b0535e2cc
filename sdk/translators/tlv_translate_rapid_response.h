// Rapid-response rule files of one translation direction: three rule sets
// that arrive as remote-configuration values (Base64 of one serialised rule
// message each) and are written as files in the language's dictionary
// directory, where the translation engine reads them.
//
//   TLVTranslateRapidResponse rules("de", /*toEnglish=*/true, context);
//   if (rules.updateRapidResponseFiles()) rules.updateDictSpec(&spec);
//
// For de_en the files are "nmt_rapid_response_de_en.pb.bin" (neural-output
// corrections, DictSpec field 9), "fallback_to_pb_de_en.pb.bin" (sentences
// for the phrase-based engine, field 8) and "stt_rapid_response_de_en.pb.bin"
// (fixed sentence translations, field 10).
//
// A value is written only when it decodes as strict Base64 and parses as
// its rule message; otherwise the previous file stays and the update fails.
#ifndef TOLVA_SDK_TRANSLATORS_TLV_TRANSLATE_RAPID_RESPONSE_H_
#define TOLVA_SDK_TRANSLATORS_TLV_TRANSLATE_RAPID_RESPONSE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "platform/foundation/url.h"
#include "schemas/offline_service.pb.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_translate_language.h"

class TLVRemoteConfig;

enum class TLVTranslateRapidResponseKind : int {
  kNmt = 0,   // NMTRapidResponseRules
  kPbmt = 1,  // FallbackToPBRules
  kStt = 2,   // STTRapidResponseRules
};

class TLVTranslateRapidResponse {
 public:
  // The direction "<language>_en" (toward English) or "en_<language>", in
  // the internal code of the language ("he" becomes "iw"). With no
  // `remote_config` the shared instance is used.
  TLVTranslateRapidResponse(const TLVTranslateLanguage& language, bool toEnglish,
                            const std::shared_ptr<TLVContext>& context,
                            std::shared_ptr<TLVRemoteConfig> remote_config = nullptr);

  // Sets the process-wide switch (initially on) that makes each refresh
  // install the defaults resource and start a fetch-and-activate.
  static void setRapidResponseFetchingEnabled(bool enabled);
  static bool isRapidResponseFetchingEnabled();

  // Starts a fetch (when the switch is on), then updates kind 0, 1 and 2,
  // stopping at the first that fails. True when all three succeed.
  bool updateRapidResponseFiles();

  // Sets the path field of each kind whose file exists.
  void updateDictSpec(translating::offline::service::DictSpec* spec) const;

  // Installs the three values as remote-configuration defaults under this
  // direction's keys.
  void setConfigDefaultBase64ValuesWithNmt(const std::string& nmt, const std::string& pbmt,
                                           const std::string& stt);

  // When the switch is on: the defaults resource becomes remote-config
  // defaults and an update starts (not awaited).
  void fetchRapidResponse();

  // The "generated_rapid_response_client_defaults.json" resource of the
  // SDK's resource bundle (keys to Base64 values), or none when it is
  // missing or not a JSON object. Entries whose value is not a string are
  // left out.
  static std::optional<std::map<std::string, std::string>> rapidResponseDefaults();

  // Brings one kind's file in line with its value: a non-empty value is
  // decoded, checked and written atomically; an empty one removes the file.
  bool updateRapidResponseFileForKind(TLVTranslateRapidResponseKind kind);

  platform::foundation::Url pathURLForKind(TLVTranslateRapidResponseKind kind) const;
  std::string fileNameForKind(TLVTranslateRapidResponseKind kind) const;
  std::string remoteConfigKeyForKind(TLVTranslateRapidResponseKind kind) const;

  const platform::foundation::Url& modelDictionaryURL() const { return modelDictionaryURL_; }
  const std::string& languagePair() const { return languagePair_; }

 private:
  std::shared_ptr<TLVRemoteConfig> remoteConfig() const;

  const platform::foundation::Url modelDictionaryURL_;
  const std::string languagePair_;
  const std::shared_ptr<TLVRemoteConfig> remote_config_;
};

namespace tlv_internal {
// Standard-alphabet Base64 with its "=" padding and nothing else (no line
// breaks, no spaces); none when `text` is not such text.
std::optional<std::string> DecodeStrictBase64(absl::string_view text);
}  // namespace tlv_internal

#endif  // TOLVA_SDK_TRANSLATORS_TLV_TRANSLATE_RAPID_RESPONSE_H_
