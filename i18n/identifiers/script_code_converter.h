// The process-wide converter between script codes and their four-letter
// texts, in title case ("Latn").
#ifndef TOLVA_I18N_IDENTIFIERS_SCRIPT_CODE_CONVERTER_H_
#define TOLVA_I18N_IDENTIFIERS_SCRIPT_CODE_CONVERTER_H_

#include "absl/strings/string_view.h"
#include "i18n/identifiers/code_converter.h"
#include "i18n/identifiers/script_code.h"

namespace i18n_identifiers {

class ScriptCodeConverter : public CaseNormalizingStringConverter<ScriptCode> {
 public:
  // Made on first call, never destroyed.
  static const ScriptCodeConverter* GetSingleton();

  // ILL_FORMED unless four ASCII letters; VALID when known, else UNKNOWN.
  CodeStatus GetStatusFromOther(absl::string_view text) const override;
  // VALID for every script (0 to 200), ILL_FORMED otherwise.
  CodeStatus GetStatus(ScriptCode code) const override;
  ScriptCode GetUnknown() const override { return Zzzz; }

 private:
  ScriptCodeConverter();
};

}  // namespace i18n_identifiers

#endif  // TOLVA_I18N_IDENTIFIERS_SCRIPT_CODE_CONVERTER_H_
