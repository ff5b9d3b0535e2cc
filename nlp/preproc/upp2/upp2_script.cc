/*
 * Finds a code point's script by asking one source after another until one answers, the overrides
 * first so that they can replace even the ASCII results.
 */
#include "nlp/preproc/upp2/upp2_script.h"

#include "absl/container/flat_hash_map.h"
#include "i18n/langid/unicode/lang_id.h"
#include "nlp/preproc/upp2/upp2_utilities.h"
#include "util/utf8/unicode/unicodeprops.h"

namespace nlp {
namespace universal_preprocessor {

UnicodeScript GetUnicodeScript(int32_t c) {
  static const auto* const m =
      new absl::flat_hash_map<int32_t, UnicodeScript>(UPP2Utilities::GetScriptEnumMap());
  if (const auto found = m->find(c); found != m->end()) return found->second;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return UScript_Latin;
  if (c >= 0 && c < 128) return UScript_Common;
  // Each table entry covers 16 code points: 0x3042 reads entry 0x304. Without the sign test, -1 /
  // 16 would give 0 and read the first entry.
  if (c >= 0 && c / 16 < LangId::kUnicodeToScriptsSize) {
    const uint8_t script = LangId::kUnicodeToScripts[c / 16];
    // A 1 settles nothing for the block, so the lookup goes on per character.
    if (script != 1) return static_cast<UnicodeScript>(script);
  }
  return UnicodeProps::GetScriptNum(c);
}

bool IsUnspacedScript(int script) {
  switch (script) {
    case UScript_Thai:
    case UScript_Lao:
    case UScript_Tibetan:
    case UScript_Myanmar:
    case UScript_Hangul:
    case UScript_Khmer:
    case UScript_Han:
      return true;
    default:
      return false;
  }
}

}  // namespace universal_preprocessor
}  // namespace nlp
