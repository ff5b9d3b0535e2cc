#include "i18n/input/engine/hmm/internal/storage/korean/korean_pronunciation_generator.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"

namespace i18n_input::engine::hmm {
namespace {

// Indexed by the 1-based jamo index; entry 0 is unused. An empty lead is the
// silent consonant; an empty tail is a compound one, which has no sound of
// its own here.
constexpr absl::string_view kLeadJamoPronunciations[] = {
    "",    "g_", "kk_", "n_",  "d_",  "tt_", "r_", "m_", "b_", "pp_",
    "s_",  "ss_", "",   "j_",  "jj_", "ch_", "k_", "t_", "p_", "h_"};
constexpr absl::string_view kVowelJamoPronunciations[] = {
    "",    "a_",  "ae_", "ya_", "yae_", "eo_", "e_", "yeo_", "ye_", "o_", "wa_",
    "wae_", "oe_", "yo_", "u_",  "wo_",  "we_", "wi_", "yu_",  "eu_", "ui_", "i_"};
// The final consonant at the end of a word or before a sounded onset.
constexpr absl::string_view kTailEndingJamoPronunciations[] = {
    "", "k_", "k_", "", "n_", "", "", "t_", "l_", "", "", "", "", "", "",
    "", "m_", "p_", "", "t_", "t_", "ng_", "t_", "t_", "k_", "t_", "p_", "t_"};
// The final consonant carried over to a following silent lead.
constexpr absl::string_view kTailNotEndingJamoPronunciations[] = {
    "", "g_", "kk_", "", "n_", "", "", "d_", "r_", "", "", "", "", "", "",
    "", "m_", "b_", "", "s_", "ss_", "ng_", "j_", "ch_", "k_", "t_", "p_", "h_"};

static_assert(std::size(kLeadJamoPronunciations) == 20);
static_assert(std::size(kVowelJamoPronunciations) == 22);
static_assert(std::size(kTailEndingJamoPronunciations) == 28);
static_assert(std::size(kTailNotEndingJamoPronunciations) == 28);

constexpr int kJamoSyllablesPerLead = 588;  // 21 vowels x 28 tails
constexpr int kJamoTailsPerVowel = 28;
// The syllables of the silent lead (index 12).
constexpr int kFirstNoSoundJamoUnicode = 0xC544;
constexpr int kLastNoSoundJamoUnicode = 0xC78F;

}  // namespace

std::string KoreanPronunciationGenerator::NormalizeInput(const std::string& input) const {
  std::vector<std::string> parts;
  if (!GetKoreanPronunciation(input, &parts)) return std::string();
  return absl::StrJoin(parts, " ");
}

bool KoreanPronunciationGenerator::GetKoreanPronunciation(absl::string_view text,
                                                          std::vector<std::string>* parts) {
  parts->clear();
  std::vector<int> code_points;
  string_utils::SplitToUnicodePoints(text, &code_points);
  for (size_t i = 0; i < code_points.size(); ++i) {
    const int c = code_points[i];
    if (c < kFirstJamoUnicode || c > kLastJamoUnicode) {
      // The split has repaired the text; noncharacters pass through as they are.
      string_utils::AppendUTF8Char(static_cast<char32_t>(c), &parts->emplace_back());
      continue;
    }
    const int s = c - kFirstJamoUnicode;
    const absl::string_view lead = kLeadJamoPronunciations[s / kJamoSyllablesPerLead + 1];
    if (!lead.empty()) parts->emplace_back(lead);
    parts->emplace_back(
        kVowelJamoPronunciations[s % kJamoSyllablesPerLead / kJamoTailsPerVowel + 1]);
    const int t = s % kJamoTailsPerVowel;
    if (t == 0) continue;
    if (kTailEndingJamoPronunciations[t].empty()) return false;
    const bool carried =
        i + 1 < code_points.size() && IsStartedWithNoSoundJamo(code_points[i + 1]);
    parts->emplace_back(carried ? kTailNotEndingJamoPronunciations[t]
                                : kTailEndingJamoPronunciations[t]);
  }
  return true;
}

bool KoreanPronunciationGenerator::IsStartedWithNoSoundJamo(int code_point) {
  return code_point >= kFirstNoSoundJamoUnicode && code_point <= kLastNoSoundJamoUnicode;
}

TOLVA_REGISTER_CLASS(InputNormalizerRegisterer, KoreanPronunciationGenerator,
                     "KoreanPronunciationGenerator");

}  // namespace i18n_input::engine::hmm
