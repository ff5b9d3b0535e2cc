/*
 * Builds the two-way table between script codes and their texts by position: the name at index n
 * of the macro list becomes the text of code n. A text is then judged by shape first and looked up
 * second, and a code by its range alone.
 */
#include "i18n/identifiers/script_code_converter.h"

#include "re2/re2.h"

namespace i18n_identifiers {
namespace {

#define TOLVA_SCRIPT_CODE_TEXT(name) #name,
constexpr const char* kScriptCodeTexts[] = {TOLVA_SCRIPT_CODES(TOLVA_SCRIPT_CODE_TEXT)};
#undef TOLVA_SCRIPT_CODE_TEXT
static_assert(sizeof(kScriptCodeTexts) / sizeof(kScriptCodeTexts[0]) == NUM_SCRIPT_CODES);

}  // namespace

const ScriptCodeConverter* ScriptCodeConverter::GetSingleton() {
  static const ScriptCodeConverter* const converter = new ScriptCodeConverter();
  return converter;
}

ScriptCodeConverter::ScriptCodeConverter() : CaseNormalizingStringConverter(TITLE) {
  for (int v = 0; v < NUM_SCRIPT_CODES; ++v) {
    Add(kScriptCodeTexts[v], static_cast<ScriptCode>(v));
  }
}

CodeStatus ScriptCodeConverter::GetStatusFromOther(absl::string_view text) const {
  static const RE2* const kFourLetters = new RE2("[a-zA-Z]{4}");
  if (!RE2::FullMatch(re2::StringPiece(text.data(), text.size()), *kFourLetters)) return ILL_FORMED;
  // The stored texts are in title case, so "hANS" is found only as "Hans".
  return ContainsOther(Normalize(text)) ? VALID : UNKNOWN;
}

CodeStatus ScriptCodeConverter::GetStatus(ScriptCode code) const {
  return code < NUM_SCRIPT_CODES ? VALID : ILL_FORMED;
}

}  // namespace i18n_identifiers
