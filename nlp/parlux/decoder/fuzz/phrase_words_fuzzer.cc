// The phrase path's reading of user text: the words that pre-processing
// gives, what was written for each and what stood between them, then the
// phrase search over those words. The words are Preprocess's with every
// space separator read as a space; a word is written as its surface or as
// a text that spells it alike; what stands between words is nothing, a
// space or space separators as written; and every word comes back in
// exactly one entry of the search, marks held out of it included.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "nlp/parlux/decoder/offline_decoder_base.h"
#include "nlp/parlux/decoder/parlux_decoder.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/translator_data/phrase_search_options.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"

namespace {

bool IsSpaceSeparator(UChar32 c) { return c >= 0 && u_charType(c) == U_SPACE_SEPARATOR; }

// `text` with each space separator written as one space.
std::string SpacesRead(absl::string_view text, bool* other_space = nullptr) {
  std::string out;
  const int32_t size = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < size;) {
    const int32_t at = i;
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (IsSpaceSeparator(c)) {
      out += ' ';
      if (c != ' ' && other_space != nullptr) *other_space = true;
    } else {
      out.append(text.data() + at, i - at);
    }
  }
  return out;
}

}  // namespace

TOLVA_FUZZ_TARGET(phrase_words_fuzzer) {
  tolva_fuzz::QuietLogs();
  static const nlp::ExtendedPreprocessor* const preprocessor = new nlp::ExtendedPreprocessor(
      "PreprocUniversalPreprocessing/upp:use_offline_settings=true,"
      "PreprocLowercaser/lc:activate_languages=",
      "", "", "", false, false);
  static const ParluxDecoder* const decoder =
      new ParluxDecoder(tolva_testing::PhraseSearchWithoutLanguageModel());
  const absl::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 2048));
  const auto words = OfflineDecoderBase::PreprocessWords(preprocessor, i18n::languages::ENGLISH,
                                                         "upp:lc", text);
  if (!words.ok()) return 0;
  const auto surface = OfflineDecoderBase::Preprocess(preprocessor, i18n::languages::ENGLISH,
                                                      "upp:lc", SpacesRead(text));
  FUZZ_CHECK(surface.ok());
  std::vector<std::string> surfaces;
  std::vector<bool> joined;
  ParluxDecoder::PhraseTable phrases;
  for (const OfflineDecoderBase::Word& word : *words) {
    surfaces.push_back(word.surface);
    joined.push_back(word.separator.empty());
    if (word.written != word.surface) {
      const auto at = OfflineDecoderBase::SpelledAlike(word.surface, word.written);
      FUZZ_CHECK(!at.empty()) << "written unlike its surface";
      FUZZ_CHECK(at.back() == std::make_pair(word.surface.size(), word.written.size()));
      for (size_t k = 1; k < at.size(); ++k) {
        FUZZ_CHECK(at[k - 1].first <= at[k].first && at[k - 1].second <= at[k].second);
      }
    }
    bool other_space = false;
    const std::string read = SpacesRead(word.separator, &other_space);
    FUZZ_CHECK(word.separator.empty() || word.separator == " " ||
               (other_space && read.find_first_not_of(' ') == std::string::npos))
        << "a separator that is no white space";
    // Every other word has a candidate: the search and the held marks mix.
    if (word.surface.size() % 2 == 0) phrases[word.surface].insert({"x", 1});
  }
  const std::vector<std::string> preprocessed =
      absl::StrSplit(*surface, absl::ByAnyChar(" \t"), absl::SkipEmpty());
  FUZZ_CHECK(surfaces == preprocessed) << "words other than Preprocess's";

  std::vector<std::pair<int, absl::string_view>> input;
  for (size_t i = 0; i < surfaces.size() && i < 256; ++i) input.emplace_back(i, surfaces[i]);
  joined.resize(input.size());
  const auto decoded = decoder->Decode2(input, phrases, false, joined);
  if (!decoded.ok()) return 0;
  std::vector<int> covered(input.size(), 0);
  for (const TranslationEntry& entry : *decoded) {
    FUZZ_CHECK(entry.start >= 0 && entry.length >= 1 &&
               static_cast<size_t>(entry.start) + entry.length <= input.size());
    for (int k = 0; k < entry.length; ++k) ++covered[entry.start + k];
  }
  for (int count : covered) FUZZ_CHECK(count == 1) << "a word lost or given twice";
  return 0;
}
