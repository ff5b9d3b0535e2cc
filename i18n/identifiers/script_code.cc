/*
 * Converts between script codes and ICU's numbers by swapping the two special values and casting
 * the rest.
 */
#include "i18n/identifiers/script_code.h"

namespace i18n_utils {

using i18n_identifiers::ScriptCode;

ScriptCode ScriptCodeFromUScriptCode(UScriptCode code) {
  const int v = static_cast<int>(code);
  // Tested before the cast, because 103 kept as it is would come out as Zyyy.
  if (v < 0 || v == USCRIPT_UNKNOWN) return i18n_identifiers::Zzzz;
  if (v == USCRIPT_COMMON) return i18n_identifiers::Zyyy;
  return static_cast<ScriptCode>(static_cast<uint8_t>(v));
}

UScriptCode UScriptCodeFromScriptCode(ScriptCode code) {
  if (code == i18n_identifiers::Zzzz) return USCRIPT_UNKNOWN;
  if (code == i18n_identifiers::Zyyy) return USCRIPT_COMMON;
  return static_cast<UScriptCode>(code);
}

}  // namespace i18n_utils
