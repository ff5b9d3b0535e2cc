// The dictionary state's cross-check over merged-dictionary files. Input: one
// byte of switches (bit 0: the direction de to en instead of en to de; bits 1
// and 2: one to three files; bit 3: reseal the checksums of each file and its
// segments, so that mutations reach past the checksum tests), then each file
// as a field. Whatever the files
// hold the cross-check answers without crashing, and an accepted pair's
// segment roles lie inside the files or the patched translate segment; the
// dump of an accepted pair, with every part, reads only inside them too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/fuzz/fuzz_support.h"
#include "translating/native_app/dictionary/mergeddictdump.h"
#include "translating/native_app/dictionary/mergeddictstate.h"

namespace {

namespace md = translating::native_app::mergeddict;

// File bytes, 8-byte aligned as a loaded package file's are.
struct StateFuzzFile {
  std::vector<uint64_t> words;
  uint32_t size = 0;
};

bool InsideStateFiles(const std::vector<StateFuzzFile>& files, const md::MergedDictState& state,
                      const void* p) {
  const auto* byte = static_cast<const uint8_t*>(p);
  for (const StateFuzzFile& f : files) {
    const auto* begin = reinterpret_cast<const uint8_t*>(f.words.data());
    if (byte >= begin && byte < begin + f.size) return true;
  }
  const auto* patched = reinterpret_cast<const uint8_t*>(state.patched_translate_segment.get());
  return patched != nullptr && byte >= patched;
}

uint32_t StateFuzzLoad32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StateFuzzStore32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Rewrites the rawchecksum of every segment the length fields chain, then
// the file's.
void StateFuzzReseal(uint8_t* bytes, uint32_t size) {
  if (size < md::kFileHeaderSize) return;
  const uint32_t length = std::min(StateFuzzLoad32(bytes + 8), size) & ~3u;
  for (uint32_t offset = md::kFileHeaderSize; length >= 16 && offset <= length - 16;) {
    const uint32_t n = StateFuzzLoad32(bytes + offset + 8);
    if (n < 16 || n % 4 != 0 || n > length - offset) break;
    StateFuzzStore32(bytes + offset + 12, 0);
    StateFuzzStore32(bytes + offset + 12, md::CreateChecksum(bytes + offset, n));
    offset += n;
  }
  StateFuzzStore32(bytes + 12, 0);
  StateFuzzStore32(bytes + 12, md::CreateChecksum(bytes, length));
}

}  // namespace

TOLVA_FUZZ_TARGET(mergeddictstate_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const bool de_to_en = (switches & 1) != 0;
  const int count = 1 + (switches >> 1) % 3;
  std::vector<StateFuzzFile> files(count);
  md::MergedDictState state;
  md::InitMergedDict(de_to_en ? "de" : "en", de_to_en ? "en" : "de", "", "", "", "", "",
                     "/nonexistent/mergeddictstate_fuzzer", &state);
  for (StateFuzzFile& f : files) {
    const std::string bytes = in.Field();
    if (bytes.empty()) continue;
    f.words.resize((bytes.size() + 7) / 8);
    std::memcpy(f.words.data(), bytes.data(), bytes.size());
    f.size = static_cast<uint32_t>(bytes.size());
    if ((switches & 8) != 0) StateFuzzReseal(reinterpret_cast<uint8_t*>(f.words.data()), f.size);
    state.memory_areas.push_back({reinterpret_cast<const uint8_t*>(f.words.data()), f.size});
  }
  if (md::InitAndCrosscheckLoadedDict(&state)) {
    FUZZ_CHECK(state.src_encoding != nullptr && state.trg_encoding != nullptr);
    FUZZ_CHECK(!state.src_word_segments.empty() && !state.trg_definition_segments.empty());
    FUZZ_CHECK(InsideStateFiles(files, state, state.src_encoding));
    for (const auto* list : {&state.src_word_segments, &state.trg_definition_segments,
                             &state.translate_segments, &state.translit_segments}) {
      for (const md::GenericSegment* segment : *list) {
        FUZZ_CHECK(InsideStateFiles(files, state, segment)) << "segment outside the files";
      }
    }
    static FILE* const sink = std::fopen("/dev/null", "w");
    if (sink != nullptr) {
      md::DumpDictionary(sink, state,
                         md::kDumpSummary | md::kDumpHeaders | md::kDumpDetails | md::kDumpHex);
    }
  }
  (void)md::GetBuildDate(&state);
  return 0;
}
