// Look-ups over a checked dictionary: the files pass the file and segment
// checks, their segments are assigned to a state's roles (with every offset
// validated), and a sentence is looked up, expanded into its phrase table
// and answered whole; numbers become text. Input: one byte of switches
// (bit 0: set the checksums first; bit 1: translate from langB; bits 2-3:
// one to three files), the sentence as a field, then the files as fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/merged_dict_writer.h"
#include "translating/native_app/dictionary/mergeddictlookup.h"
#include "translating/native_app/dictionary/mergeddictsanity.h"
#include "translating/native_app/dictionary/mergeddictstate.h"

TOLVA_FUZZ_TARGET(mergeddict_lookup_fuzzer) {
  namespace md = translating::native_app::mergeddict;
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const std::string sentence = in.Field();
  const int file_count = 1 + (switches >> 2) % 3;
  std::vector<std::vector<uint32_t>> storage;
  md::MergedDictState state;
  for (int i = 0; i < file_count; ++i) {
    std::string bytes = in.Field();
    if (switches & 1) tolva_testing::ResealFileAndSegments(&bytes);
    storage.emplace_back((bytes.size() + 3) / 4 + 1, 0);
    std::memcpy(storage.back().data(), bytes.data(), bytes.size());
    state.memory_areas.push_back(md::MemoryArea{
        reinterpret_cast<const uint8_t*>(storage.back().data()),
        static_cast<uint32_t>(bytes.size())});
  }
  if (!md::SanityCheckFiles(state.memory_areas) || !md::SanityCrossCheckFiles(state.memory_areas) ||
      !md::ExtractSegments(state.memory_areas, &state.segments) ||
      !md::SanityCheckSegments(state.segments) || !md::SanityCrossCheckSegments(state.segments)) {
    return 0;
  }
  state.reverse_direction = (switches >> 1) & 1;
  if (!md::AssignSegments(&state)) return 0;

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
