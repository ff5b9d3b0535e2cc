// Look-ups over a checked dictionary: the files pass the file and segment
// checks, their segments are assigned to a state's roles (with every offset
// validated), and a sentence is looked up, expanded into its phrase table
// and answered whole; numbers become text. Input: one byte of switches
// (bit 0: set the checksums first; bit 1: translate from langB; bits 2-3:
// one to three files), the sentence as a field, then the files as fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/native_app/dictionary/fuzz/mergeddict_fuzz_state.h"
#include "translating/native_app/dictionary/mergeddictlookup.h"

TOLVA_FUZZ_TARGET(mergeddict_lookup_fuzzer) {
  namespace md = translating::native_app::mergeddict;
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const std::string sentence = in.Field();
  std::vector<std::vector<uint32_t>> storage;
  md::MergedDictState state;
  if (!mergeddict_fuzz::LoadFuzzedMergedDict(&in, switches, &storage, &state)) return 0;

  std::vector<std::string> tokens = absl::StrSplit(sentence, ' ');
  if (tokens.size() > 64) tokens.resize(64);
  std::vector<std::string> internal;
  std::vector<uint32_t> ids;
  md::ConvertSourceToInternal(state, tokens, &internal, &ids);
  FUZZ_CHECK(internal.size() == tokens.size() && ids.size() == tokens.size());
  md::PhraseTable phrases;
  md::TextTranslatePiece(state, ids, &phrases);
  std::string translation;
  md::GetSTT(state, sentence.substr(0, 256), &translation);
  for (const std::string& token : tokens) md::LookupTargUTF8(state, token);
  for (uint32_t n = 0; n < 64; ++n) {
    md::SrcNumToUTF8(state, n);
    md::TargNumToUTF8(state, n, n % 3);
    md::TranslitToUTF8(state, md::LookupTranslit(state, n));
    md::GetTransTarget(state, n);
  }
  return 0;
}
