// A translate request over a checked dictionary: the files pass the file
// and segment checks and are assigned to a state's roles, then the text is
// translated with transliterations and lexicon (whole-sentence answers and
// phrase entries; the phrase-based sentences stay empty without a
// preprocessor), and each word's lexicon, transliteration and n-gram
// defaults are read. Input as the look-up fuzzer's: one byte of switches
// (bit 0: set the checksums first; bit 1: translate from langB; bits 2-3:
// one to three files), the text as a field, then the files as fields.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "nlp/parlux/decoder/parlux_decoder.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/translator_data/phrase_search_options.h"
#include "translating/native_app/dictionary/fuzz/mergeddict_fuzz_state.h"
#include "translating/native_app/dictionary/mergeddicttrans.h"

TOLVA_FUZZ_TARGET(mergeddict_trans_fuzzer) {
  namespace md = translating::native_app::mergeddict;
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  std::string text = in.Field();
  if (text.size() > 512) text.resize(512);
  std::vector<std::vector<uint32_t>> storage;
  md::MergedDictState state;
  if (!mergeddict_fuzz::LoadFuzzedMergedDict(&in, switches, &storage, &state)) return 0;
  state.is_pbmt_supported = true;
  // A search without a language model, so that phrase sentences decode.
  state.pbmt_decoders[0] =
      std::make_unique<ParluxDecoder>(tolva_testing::PhraseSearchWithoutLanguageModel());

  std::string src_translit;
  std::string translation;
  std::string trg_translit;
  md::ExecutionInfo info;
  md::Lexicon lexicon;
  // A failure is an answer too; only crashes and reads outside the bytes
  // count here.
  (void)md::DoTranslate(state, "en", "de", text, (switches >> 4) & 1, &src_translit,
                        &translation, &trg_translit, &info, &lexicon);
  std::vector<std::string> words = absl::StrSplit(text, ' ');
  if (words.size() > 32) words.resize(32);
  for (const std::string& word : words) {
    md::GetLexicon(state, word, "de", &lexicon);
    md::GetTransliteration(state, word);
  }
  std::string joined;
  md::TransliterateWithPhrases(state, "", words, &joined);
  for (const md::GenericSegment* segment : state.trg_definition_segments) {
    const uint32_t type = segment->header.segment;
    if (type != md::kSegNgramsLangA && type != md::kSegNgramsLangB) continue;
    for (uint32_t n = segment->header.firstnum, k = 0; k < 16; ++n, ++k) {
      md::GetNgramDefault(segment, n);
    }
  }
  return 0;
}
