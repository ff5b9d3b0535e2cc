/*
 * Cuts tokens of unspaced scripts into fixed pieces for the preprocessor's token loop. Initialize
 * picks one of two modes; Tokenize then finds the token's script, leaves it alone if its mode does
 * not handle that script, and otherwise gets pieces from SegmentIntoCharacters or from the shared
 * slim segmenter. Both ways pass their pieces, joined by spaces, through TextToTokens. An empty
 * result tells the caller that the token was not cut, so a later operation may still take it. The
 * model sits in one process-wide singleton, which the registry entries at the end hand out too.
 */
#include "nlp/preproc/upp2/universal_preproc_segment.h"

#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/statusor.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "base/sync/singleton.h"
#include "i18n/utf8/encodingutils.h"
#include "nlp/components/component_utilities.h"
#include "nlp/pomar/components/segmentation/mobile/binary_segmenter.h"
#include "nlp/preproc/upp2/upp2_script.h"
#include "strings/encoding/log_excerpt.h"

namespace nlp {
namespace universal_preprocessor {
namespace {

using i18n::languages::Language;

// One past the last script: a token of Common characters only.
constexpr int kNoScript = 163;

// Skips Common characters and answers with the script of the first other one, folded as
// ScriptClass in universal_preprocessor2.cc folds it: "2019漢" gives Han, "123!" gives kNoScript.
int SegmentTokenScript(absl::string_view text) {
  for (size_t at = 0; at < text.size();) {
    int c = 0;
    const int available = static_cast<int>(std::min<size_t>(text.size() - at, 4));
    const int length = EncodingUtils::DecodeUTF8Char(text.data() + at, available, &c);
    // An undecodable byte must still move `at`, or the loop would not end.
    at += length > 0 ? length : 1;
    const UnicodeScript script = GetUnicodeScript(c);
    switch (script) {
      case UScript_Common:
        continue;
      case UScript_Hiragana:
      case UScript_Katakana:
      case UScript_Bopomofo:
        return UScript_Han;
      case UScript_Greek:
      case UScript_Cyrillic:
        return UScript_Latin;
      default:
        return script;
    }
  }
  return kNoScript;
}

bool IsModelSegmentedScript(int script) {
  return script == UScript_Thai || script == UScript_Hangul || script == UScript_Han;
}

// Takes one whole UTF-8 character, so a full-width digit, three bytes long, is no digit here and
// becomes a piece of its own.
bool IsAsciiDigitChar(absl::string_view c) { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; }

// Single characters, ASCII digit runs kept together.
void SegmentIntoCharacters(absl::string_view text, std::vector<Token>* new_tokens) {
  std::vector<std::string> pieces;
  bool in_digits = false;
  for (size_t at = 0; at < text.size();) {
    int c = 0;
    const int available = static_cast<int>(std::min<size_t>(text.size() - at, 4));
    int length = EncodingUtils::DecodeUTF8Char(text.data() + at, available, &c);
    if (length <= 0) length = 1;
    const absl::string_view character = text.substr(at, length);
    at += length;
    const bool digit = IsAsciiDigitChar(character);
    if (digit && in_digits) {
      // In "2019漢" the 2 opens a piece, 0, 1 and 9 are appended to it, and 漢 opens the next.
      pieces.back().append(character.data(), character.size());
    } else {
      pieces.emplace_back(character);
    }
    in_digits = digit;
  }
  TextToTokens(absl::StrJoin(pieces, " "), new_tokens);
}

SegmenterInterface* SharedSlimSegmenter() { return Singleton<POMARSlimSegmenter>::get(); }

}  // namespace

// ---- POMARSlimSegmenter -------------------------------------------------------

POMARSlimSegmenter::POMARSlimSegmenter()
    : segmenter_(std::make_unique<nlp_pomar::mobile::SegmenterForTranslate>()) {
  // A segmenter without a valid model stops the process here, so Segment makes no check of its
  // own.
  CHECK(segmenter_->is_valid()) << "segmenter_->is_valid(): Invalid segmenter: most likely, "
                                   "missing / corrupted model data; see earlier error logs";
}

POMARSlimSegmenter::~POMARSlimSegmenter() = default;

void POMARSlimSegmenter::Segment(const std::string& text,
                                 std::vector<std::string>* segments) const {
  CHECK(segments != nullptr) << "tokens != nullptr";
  VLOG(2) << "Using POMAR slim segmenter on text: " << text;
  segments->clear();
  std::vector<nlp_pomar::mobile::Token*> words;
  segmenter_->Tokenize(text, &words);
  // The words are heap-allocated and belong to the caller: each text is copied out before its word
  // is deleted.
  for (nlp_pomar::mobile::Token* word : words) {
    segments->push_back(word->word());
    delete word;
  }
  VLOG(2) << absl::StrJoin(*segments, " ");
}

// ---- UniversalPreprocSegment --------------------------------------------------

absl::Status UniversalPreprocSegment::Initialize(absl::string_view options) {
  // Reset first, so that a second Initialize without the option returns to model mode.
  use_char_segmenter_ = false;
  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return parsed.status();
  for (const auto& [key, value] : *parsed) {
    if (key != "use_char_segmenter") {
      LOG(WARNING) << "unknown argument: " << TOLVAx_strings::LogExcerpt(key);
      continue;
    }
    if (!absl::SimpleAtob(value, &use_char_segmenter_)) {
      return absl::InvalidArgumentError(
          absl::StrCat("Could not parse bool '", value, "' for use_char_segmenter"));
    }
  }
  // Asked for in both modes, so the CHECK on the model in the constructor runs no later than
  // initialisation.
  if (SharedSlimSegmenter() == nullptr) {
    return absl::InternalError("Singleton<POMARSlimSegmenter>::get() != nullptr");
  }
  return absl::OkStatus();
}

void UniversalPreprocSegment::ProcessWithPomarSegmenter(const std::string& text,
                                                        std::vector<Token>* new_tokens) {
  std::vector<std::string> segments;
  SharedSlimSegmenter()->Segment(text, &segments);
  // Text the segmenter rejects stays whole.
  if (segments.empty()) return;
  TextToTokens(absl::StrJoin(segments, " "), new_tokens);
}

void UniversalPreprocSegment::Tokenize(Language language, const std::list<Token>& tokens,
                                       const std::list<Token>::const_iterator& current,
                                       std::vector<Token>* new_tokens) const {
  const std::string& text = current->text;
  const int script = SegmentTokenScript(text);
  std::vector<Token> pieces;
  // The modes differ in reach: Lao, for one, is cut into characters, but model mode returns
  // without tokens for it.
  if (use_char_segmenter_) {
    if (!IsUnspacedScript(script)) return;
    SegmentIntoCharacters(text, &pieces);
  } else {
    if (!IsModelSegmentedScript(script)) return;
    ProcessWithPomarSegmenter(text, &pieces);
  }
  // The sum is held against the token's byte length because SplitToken derives offsets from piece
  // lengths. 漢, U+E5E5, 字 make 9 bytes; the model's pieces make 6, so nothing is appended.
  size_t covered = 0;
  for (Token& piece : pieces) {
    // The loop in SafeTokenize passes over fixed pieces, so no other operation cuts them again.
    piece.is_fixed = true;
    covered += piece.text.size();
  }
  // The segmenter drops break characters: only an exact cover counts.
  if (covered != text.size()) return;
  new_tokens->insert(new_tokens->end(), pieces.begin(), pieces.end());
}

REGISTER_NLP_COMPONENT(UniversalPreprocComponent, UniversalPreprocSegment);

// One creator serves all four names, so each lookup ends at the same instance.
TOLVA_REGISTER_FACTORY(SegmenterInterfaceRegisterer, "CHINESE_POMAR_SLIM", &SharedSlimSegmenter);
TOLVA_REGISTER_FACTORY(SegmenterInterfaceRegisterer, "JAPANESE_POMAR_SLIM", &SharedSlimSegmenter);
TOLVA_REGISTER_FACTORY(SegmenterInterfaceRegisterer, "KOREAN_POMAR_SLIM", &SharedSlimSegmenter);
TOLVA_REGISTER_FACTORY(SegmenterInterfaceRegisterer, "THAI_POMAR_SLIM", &SharedSlimSegmenter);

}  // namespace universal_preprocessor
}  // namespace nlp
