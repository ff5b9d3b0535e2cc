/*
 * Rewrites tokens in place late in post-processing so that punctuation and apostrophes take the
 * form the target script uses. The Arabic and Kazakh overrides walk the units of a whole text,
 * because a join marker or a quotation mark depends on the tokens before it; the Polynesian
 * override sees one token at a time. These three write their result to both the string and the raw
 * string of the token. The danda class only swaps a map of its base class. The ʻokina word lists
 * are built once per process and shared.
 */
#include "nlp/postproc/legacy/script_postprocessors.h"

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "re2/re2.h"

namespace nlp {
namespace legacy_postproc {
namespace {

constexpr char kOkina[] = "\u02BB";

constexpr char kHawaiianOkinaInitialWords[] =
#include "nlp/postproc/legacy/hawaiian_okina_words.inc"
    ;

// Entries are lower case and start with the ʻokina itself, because the lookup uses the converted,
// lower-cased word.
constexpr char kSamoanOkinaInitialWords[] =
    "ʻo ʻua ʻae ʻe ʻa ʻou ʻekalesia ʻau ʻuma ʻotautolú ʻeseʻese ʻaua";

const PolynesianPostProcessor::WordSet* InitializeWhitelist(const char* words) {
  auto* set = new PolynesianPostProcessor::WordSet;
  // SkipEmpty keeps runs of spaces and newlines from adding an empty word, and a repeated word
  // collapses in the set.
  for (absl::string_view w : absl::StrSplit(words, absl::ByAnyChar(" \n"), absl::SkipEmpty())) {
    set->emplace(w);
  }
  return set;
}

struct OkinaWhitelists {
  const PolynesianPostProcessor::WordSet* hawaiian;
  const PolynesianPostProcessor::WordSet* samoan;
  const PolynesianPostProcessor::WordSet* empty;
};

const OkinaWhitelists& GetOkinaWhitelists() {
  // Never deleted, so the sets stay usable during static destruction; concurrent first calls still
  // initialise them once.
  static const OkinaWhitelists* lists = [] {
    auto* l = new OkinaWhitelists{InitializeWhitelist(kHawaiianOkinaInitialWords),
                                  InitializeWhitelist(kSamoanOkinaInitialWords),
                                  new PolynesianPostProcessor::WordSet};
    LOG(INFO) << "Loaded " << l->hawaiian->size() << " Hawaiian words and " << l->samoan->size()
              << " Samoan words into okina-initial whitelists.";
    return l;
  }();
  return *lists;
}

}  // namespace

ArabicPostProcessor::ArabicPostProcessor(const Language& language)
    : BasePostProcessor(language),
      denormalization_map_({{',', "\u060C"}, {';', "\u061B"}, {'?', "\u061F"}, {'%', "\u066A"}}) {}

bool ArabicPostProcessor::Finish(PreProcText* text) const {
  DeNormalize(text);
  return true;
}

void ArabicPostProcessor::DeNormalize(PreProcText* text) const {
  for (int u = 0; u < text->NUnits(); ++u) {
    TextUnit* unit = text->GetUnit(u);
    // Set by a trailing "@" and used by the next token. It is declared per unit, so a join never
    // crosses into the next unit.
    bool glue_next = false;
    for (int i = 0; i < unit->NTokens(); ++i) {
      Token* token = unit->GetToken(i);
      std::string s = token->text;
      // A token that is just "@" is literal text and keeps its character. Otherwise "@X" loses the
      // space before itself, "X@" the space before its successor, and "@X@" both.
      if (s != "@") {
        if (absl::StartsWith(s, "@")) {
          s.erase(0, 1);
          token->space_before = false;
        } else if (glue_next) {
          token->space_before = false;
        }
        if (!s.empty() && s.back() == '@') {
          s.pop_back();
          glue_next = true;
        } else {
          glue_next = false;
        }
      }
      std::string out;
      DeNormalizeToken(s, &out);
      token->SetString(out);
      token->SetRawString(out);
    }
  }
}

bool ArabicPostProcessor::DeNormalizeToken(absl::string_view token, std::string* out) const {
  bool changed = false;
  // Working byte by byte is enough: the map's keys are ASCII, and the bytes of a multi-byte UTF-8
  // character are all outside that range. "50%" becomes "50" followed by U+066A.
  for (char c : token) {
    auto it = denormalization_map_.find(c);
    if (it == denormalization_map_.end()) {
      out->push_back(c);
    } else {
      out->append(it->second);
      changed = true;
    }
  }
  return changed;
}

DandaPostProcessor::DandaPostProcessor(const Language& language) : LatinPostProcessor(language) {
  // Marathi keeps the map set up by the base class, so its full stop is not turned into a danda.
  if (language != i18n::languages::MARATHI) unicode_map_ = ASCIIUTF8Utils::DandaAsciiToUTF8Map();
}

KazakhPostProcessor::KazakhPostProcessor(const Language& language)
    : LatinPostProcessor(language) {}

bool KazakhPostProcessor::Finish(PreProcText* text) const {
  for (int u = 0; u < text->NUnits(); ++u) {
    TextUnit* unit = text->GetUnit(u);
    // Even counts open and odd counts close, so three quotes in a unit give «, » and «. An
    // unpaired last quote is therefore an opening one.
    int count = 0;
    for (int i = 0; i < unit->NTokens(); ++i) {
      Token* token = unit->GetToken(i);
      if (token->text != kASCIIQuotation) continue;
      const char* quote =
          count++ % 2 == 0 ? kUTF8LeftDoubleAngleQuotation : kUTF8RightDoubleAngleQuotation;
      token->SetString(quote);
      token->SetRawString(quote);
    }
  }
  return true;
}

PolynesianPostProcessor::PolynesianPostProcessor(const Language& language)
    : LatinPostProcessor(language) {}

bool PolynesianPostProcessor::FinishPostProcessing(Token* token) const {
  // Starts from raw_text and overwrites text as well, so a change made only to text does not
  // survive this step.
  std::string out = NormalizeApostrophesToOkinas(token->raw_text);
  token->SetString(out);
  token->SetRawString(out);
  return true;
}

const PolynesianPostProcessor::WordSet& PolynesianPostProcessor::GetWhitelist() const {
  const OkinaWhitelists& lists = GetOkinaWhitelists();
  if (language_ == i18n::languages::HAWAIIAN) return *lists.hawaiian;
  if (language_ == i18n::languages::SAMOAN) return *lists.samoan;
  LOG(ERROR) << "PolynesianPostProcessor used for a language other than "
             << "Hawaiian or Samoan.";
  return *lists.empty;
}

std::string PolynesianPostProcessor::NormalizeApostrophesToOkinas(const std::string& in) const {
  static const RE2* const kApostropheBeforeVowel = new RE2("'([aeiouAEIOU])");
  std::string out = in;
  RE2::GlobalReplace(&out, *kApostropheBeforeVowel, "\u02BB\\1");
  // An initial apostrophe stays converted only when the whole converted token is listed.
  // "'aloha'i" first becomes "ʻalohaʻi", is not found, and goes back to "'alohaʻi" with the inner
  // ʻokina kept.
  if (absl::StartsWith(in, "'") && out.size() >= 2 && absl::StartsWith(out, kOkina)) {
    if (!GetWhitelist().contains(absl::AsciiStrToLower(out))) {
      // The ʻokina takes two bytes in UTF-8, hence the array size without its terminating zero
      // rather than a length of 1.
      out.replace(0, sizeof(kOkina) - 1, "'");
      VLOG(3) << out << " is not on ʻokina-initial whitelist, so the initial"
              << " apostrophe in " << in << " was not converted to an ʻokina";
    }
  }
  if (out != in) VLOG(3) << "ʻOkina normalization changed " << in << " into " << out;
  return out;
}

}  // namespace legacy_postproc
}  // namespace nlp
