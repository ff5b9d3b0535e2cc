// The script classifier of the universal preprocessor: a few overrides
// (UPP2Utilities::GetScriptEnumMap), ASCII, the Basic Multilingual Plane's
// block table, then the Unicode property tables.
//
//   GetUnicodeScript(0x3042);  // Hiragana
#ifndef TOLVA_NLP_PREPROC_UPP2_UPP2_SCRIPT_H_
#define TOLVA_NLP_PREPROC_UPP2_UPP2_SCRIPT_H_

#include <cstdint>

#include "util/utf8/unicode/unicodescript.h"

namespace nlp {
namespace universal_preprocessor {

UnicodeScript GetUnicodeScript(int32_t c);

// Scripts written without spaces between words (Thai, Lao, Tibetan, Myanmar,
// Hangul, Khmer, Han).
bool IsUnspacedScript(int script);

}  // namespace universal_preprocessor
}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_UPP2_UPP2_SCRIPT_H_
