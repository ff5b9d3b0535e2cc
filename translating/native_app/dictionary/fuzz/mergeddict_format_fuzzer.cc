// The merged-dictionary file checks and the format readers. Input: one byte
// of switches, then up to three files as fields. With switch bit 0 the
// checksums of the files and their segments are set first, so that
// mutations reach the readers. Every segment that passes the checks and
// ValidateSegment is then read through its side table, bit stream and word
// runs, and a language model opened as the load opens it; no read may leave
// the segment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nlp/prodlm/offline_lm_approx_map.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/translator_data/merged_dict_writer.h"
#include "translating/native_app/dictionary/mergeddictformat.h"
#include "translating/native_app/dictionary/mergeddictsanity.h"

namespace {

namespace md = translating::native_app::mergeddict;

// Reads everything the look-ups could read of one validated segment.
void FormatFuzzReadSegment(const char* bytes, uint32_t length) {
  uint16_t type;
  std::memcpy(&type, bytes, sizeof(type));
  const char* end = bytes + length;
  const auto* g = reinterpret_cast<const md::GenericSegment*>(bytes);
  uint64_t sink = 0;
  const bool words = (type >= md::kSegSharedWordsLangA && type <= md::kSegTargetOnlyWordsLangB) ||
                     type == md::kSegTransliterationLangA || type == md::kSegTransliterationLangB;
  if (words) {
    const uint32_t first = g->header.firstnum;
    const uint32_t last = std::min<uint64_t>(g->header.nextnum, uint64_t{first} + 256);
    for (uint32_t n = first; n < last; ++n) {
      const uint8_t* word;
      uint32_t size;
      if (!md::WordSegmentWord(g, n, &word, &size)) continue;
      FUZZ_CHECK(reinterpret_cast<const char*>(word) >= bytes &&
                 reinterpret_cast<const char*>(word) + size <= end)
          << "word " << n << " outside its segment";
      for (uint32_t i = 0; i < size; ++i) sink += word[i];
    }
    // A search among the words of one length steps by that length.
    const auto* table = reinterpret_cast<const md::SideTable*>(bytes + g->sidetable_offset);
    const int32_t count = static_cast<int32_t>(table->count);
    for (int32_t k = 0; k < std::min(count, 64); ++k) {
      const md::SideTableEntry& e = table->entries()[k];
      if (e.wid == 0) continue;
      const uint64_t items = (table->entries()[k + 1].off - e.off) / e.wid;
      const char* run = bytes + g->data_offset + e.off / 8;
      if (items == 0) continue;
      const char* last_word = run + (items - 1) * (k + 1);
      FUZZ_CHECK(run >= bytes && last_word + k + 1 <= end) << "run " << k << " outside";
      sink += static_cast<uint8_t>(*last_word);
    }
    if (type >= md::kSegTransliterationLangA) {
      for (uint32_t n = 0; n < 64; ++n) sink += md::TranslitMapEntry(g, n);
    }
  }
  if (type == md::kSegPhrasesLangA || type == md::kSegPhrasesLangB ||
      type == md::kSegNgramsLangA || type == md::kSegNgramsLangB ||
      type == md::kSegTranslatesLangA || type == md::kSegTranslatesLangB ||
      type == md::kSegUpdateLangA || type == md::kSegUpdateLangB) {
    md::GenericSegmentAnchor anchor;
    md::GenericSegToAnchor(g, &anchor);
    uint32_t w0, w1, w2, w3, w4, w5;
    md::UnpackBitWidths(anchor.bitwidths, &w0, &w1, &w2, &w3, &w4, &w5);
    const uint32_t first = g->header.firstnum;
    const uint32_t last = std::min<uint64_t>(g->header.nextnum, uint64_t{first} + 256);
    std::vector<uint32_t> options;
    for (uint32_t n = first; n < last; ++n) {
      if (type <= md::kSegPhrasesLangB) {
        options.clear();
        md::ReadPhraseOptions(anchor, n, 0, &options);
        FUZZ_CHECK(options.size() <= 24 + 3 * uint64_t{anchor.data[0]}) << options.size();
      } else if (type <= md::kSegNgramsLangB) {
        const auto entry = md::SeekToNum(&anchor, n);
        if (!entry) continue;
        uint32_t pos = static_cast<uint32_t>(md::ItemBitStart(*entry, n));
        const uint32_t children = md::GetFieldIncr(anchor.data, &pos, w0);
        sink += md::GetFieldIncr(anchor.data, &pos, w1 + w2);
        for (uint32_t c = 0; c < std::min<uint32_t>(children, 64); ++c) {
          sink += md::GetFieldIncr(anchor.data, &pos, w0);
          sink += md::GetFieldIncr(anchor.data, &pos, w1 + w2);
        }
      } else {
        sink += md::GetField(anchor.data, (n - first) * (w1 + w2), w1 + w2);
      }
    }
  }
  if (type == md::kSegCompoundSplitterModelA || type == md::kSegCompoundSplitterModelB) {
    const auto header = md::ParseCompoundSplitterHeader(bytes, length);
    if (header.result == md::CompoundSplitterHeader::kOk && header.count > 0) {
      FUZZ_CHECK(header.data_offset + uint64_t(header.count) <= length);
      sink += static_cast<uint8_t>(bytes[header.data_offset + header.count - 1]);
    }
  }
  if (type == md::kSegTargetLangModelLangA || type == md::kSegTargetLangModelLangB) {
    // Opened as the load opens it, 8-byte aligned: a model that loads has a
    // value for every key a look-up finds.
    const uint16_t version = md::SegmentVersion(g->header);
    const uint32_t size = length - md::kLongHeaderSize;
    if (version == 256 || version == 257) {
      std::vector<uint64_t> block(size / 8 + 1);
      std::memcpy(block.data(), bytes + md::kLongHeaderSize, size);
      bool loaded = false;
      uint64_t used = 0;
      OfflineLMApproxMap lm(block.data(), size, version == 256 ? 1 : 8, &loaded, &used);
      uint32_t ids[4] = {};
      std::memcpy(ids, bytes + md::kLongHeaderSize, std::min<size_t>(sizeof(ids), size));
      for (int n = 1; loaded && n <= 4; ++n) {
        int order = 0;
        float score = 0;
        const bool found = lm.LookupWithBackoff(ids, n, &order, &score);
        FUZZ_CHECK(found ? order >= 1 && order <= n : order == 0) << "order " << order;
      }
    }
  }
  if (md::IsModelBlobSegmentType(type)) {
    uint64_t count;
    std::memcpy(&count, bytes + 32, 8);
    if (count > 0) sink += static_cast<uint8_t>(bytes[40 + count - 1]);
  }
  if (type == md::kSegPhrasesLangA || type == md::kSegPhrasesLangB) {
    md::CostMap map;
    std::memcpy(map.bytes, bytes + md::kCostMapOffset, sizeof(map.bytes));
    for (uint32_t cost : {0u, 511u, 4088u, 4095u, 70000u}) sink += md::CostFloat(map, cost) != 0;
  }
  volatile uint64_t keep = sink;
  (void)keep;
}

}  // namespace

TOLVA_FUZZ_TARGET(mergeddict_format_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const int file_count = 1 + (switches >> 1) % 3;
  // Word-aligned copies, as the package files hold their bytes.
  std::vector<std::vector<uint32_t>> storage;
  std::vector<md::MemoryArea> files;
  for (int i = 0; i < file_count; ++i) {
    std::string bytes = in.Field();
    if (switches & 1) tolva_testing::ResealFileAndSegments(&bytes);
    storage.emplace_back((bytes.size() + 3) / 4 + 1, 0);
    std::memcpy(storage.back().data(), bytes.data(), bytes.size());
  }
  for (int i = 0; i < file_count; ++i) {
    files.push_back(md::MemoryArea{reinterpret_cast<const uint8_t*>(storage[i].data()),
                                   static_cast<uint32_t>(storage[i].size() * 4 - 4)});
  }
  // The checks all run, as the cross-check runs them for their messages.
  const bool files_ok = md::SanityCheckFiles(files);
  const bool cross_ok = md::SanityCrossCheckFiles(files);
  std::vector<md::SegmentArea> segments;
  const bool extracted = md::ExtractSegments(files, &segments);
  FUZZ_CHECK(segments.size() <= md::kMaxSegments);
  const bool segments_ok = md::SanityCheckSegments(segments);
  const bool linked = md::SanityCrossCheckSegments(segments);
  if (!(files_ok && cross_ok && extracted && segments_ok && linked)) return 0;
  for (const md::SegmentArea& s : segments) {
    if (!md::ValidateSegment(s.segment, s.length).ok()) continue;
    FormatFuzzReadSegment(s.segment, s.length);
  }
  return 0;
}
