#include "translating/native_app/dictionary/mergeddictlookup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "translating/native_app/dictionary/mergeddictencoding.h"
#include "translating/native_app/dictionary/mergeddictstate.h"
#include "util/utf8/normalize_utf8.h"

namespace translating::native_app::mergeddict {
namespace {

inline uint32_t SegmentTypeOf(const GenericSegment* segment) { return segment->header.segment; }

inline bool IsTargetWordType(uint32_t type) {
  return type == kSegSharedWordsLangA || type == kSegSharedWordsLangB ||
         type == kSegTargetOnlyWordsLangA || type == kSegTargetOnlyWordsLangB;
}

inline bool IsPhraseType(uint32_t type) {
  return type == kSegPhrasesLangA || type == kSegPhrasesLangB;
}

inline bool IsNgramType(uint32_t type) { return type == kSegNgramsLangA || type == kSegNgramsLangB; }

uint32_t LookupInSegments(const MergedDictState& state,
                          const std::vector<const GenericSegment*>& segments,
                          const EncodingSegment* encoding, const std::string& word) {
  if (word.empty() || encoding == nullptr) return 0;
  for (const GenericSegment* segment : segments) {
    if (!IsWordSegment(segment)) continue;
    int capitalisation;
    const uint32_t n = LookupEncodedNearby(state, word, segment, *encoding, &capitalisation);
    if (n != 0) return n;
  }
  return 0;
}

// ToHashClamp of a byte, inline: the word search compares many.
inline int HashClass(const EncodingSegment& encoding, uint8_t c) {
  return std::max<int>(encoding.ha[c], 0);
}

// The query's hash classes against a candidate's, as MemCmpWithHashNearby.
inline int CompareHashes(const EncodingSegment& encoding, const uint8_t* query_classes,
                         const uint8_t* candidate, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    const int hb = HashClass(encoding, candidate[i]);
    if (query_classes[i] != hb) return query_classes[i] < hb ? -1 : 1;
  }
  return 0;
}

float RecordCost(const MergedDictState& state, uint32_t cost) {
  if (cost == kSentinelCost) return kSentinelCostFloat;
  // Without a phrase segment there is no cost map to read.
  if (state.cost_map == nullptr) return 0.0f;
  return CostFloat(*state.cost_map, cost);
}

}  // namespace

std::string SrcNumToInternal(const MergedDictState& state, uint32_t n) {
  return WordNumToInternal(state.src_word_segments, n);
}

std::string TargNumToInternal(const MergedDictState& state, uint32_t n) {
  return WordNumToInternal(state.trg_definition_segments, n);
}

std::string SrcNumToUTF8(const MergedDictState& state, uint32_t n) {
  std::string internal = SrcNumToInternal(state, n);
  if (state.src_encoding == nullptr) return internal;
  return InternalToUTF8(*state.src_encoding, internal);
}

std::string TargNumToUTF8(const MergedDictState& state, uint32_t n, uint32_t capitalisation) {
  std::string internal = TargNumToInternal(state, n);
  if (state.trg_encoding == nullptr) return internal;
  const EncodingSegment& encoding = *state.trg_encoding;
  if (!internal.empty()) {
    const size_t count = capitalisation == 1 ? 1 : capitalisation == 2 ? internal.size() : 0;
    for (size_t i = 0; i < count; ++i) {
      internal[i] = static_cast<char>(encoding.up[static_cast<uint8_t>(internal[i])]);
    }
  }
  return InternalToUTF8(encoding, internal);
}

std::string GetNmtDictTimestamp(const MergedDictState& state) {
  const std::string& stamp = state.nmt_decoder_options.dict_timestamp();
  return (stamp.empty() ? std::string(kDefaultNmtDictTimestamp) : stamp) + "_N";
}

int MemCmpWithHashNearby(const EncodingSegment& encoding, const uint8_t* a, const uint8_t* b,
                         uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    const int ha = HashClass(encoding, a[i]);
    const int hb = HashClass(encoding, b[i]);
    if (ha != hb) return ha < hb ? -1 : 1;
  }
  return 0;
}

int MatchCost(const EncodingSegment& encoding, const uint8_t* query, const uint8_t* candidate,
              int len) {
  int cost = 0;
  for (int i = 0; i < len; ++i) {
    const int lq = ToLower(encoding, query[i]);
    const int lc = ToLower(encoding, candidate[i]);
    if (ToUnaccented(encoding, lq) != ToUnaccented(encoding, lc)) {
      cost |= 8;
    } else if (lq != lc) {
      cost |= 4;
    } else if (query[i] != candidate[i]) {
      cost |= i == 0 ? 2 : 1;
    }
  }
  return cost;
}

bool TitleCase(const EncodingSegment& encoding, const uint8_t* s, int len) {
  if (len < 1 || encoding.up[s[0]] != s[0]) return false;
  for (int i = 1; i < len; ++i) {
    if (encoding.lo[s[i]] != s[i]) return false;
  }
  return true;
}

bool AllCaps(const EncodingSegment& encoding, const uint8_t* s, int len) {
  if (len < 2) return false;
  for (int i = 0; i < len; ++i) {
    if (encoding.up[s[i]] != s[i]) return false;
  }
  return true;
}

bool IsWordSegment(const GenericSegment* segment) {
  const uint32_t type = SegmentTypeOf(segment);
  return type >= kSegSharedWordsLangA && type <= kSegTargetOnlyWordsLangB;
}

bool IsWordSegment(const GenericSegmentAnchor* anchor) {
  return anchor != nullptr && anchor->segment != nullptr &&
         IsTargetWordType(SegmentTypeOf(anchor->segment));
}

bool IsPhraseSegment(const GenericSegmentAnchor* anchor) {
  return anchor != nullptr && anchor->segment != nullptr &&
         IsPhraseType(SegmentTypeOf(anchor->segment));
}

uint32_t LookupEncodedNearby(const MergedDictState& state, const std::string& word,
                             const GenericSegment* word_segment, const EncodingSegment& encoding,
                             int* capitalisation) {
  *capitalisation = 0;
  const uint32_t n = static_cast<uint32_t>(word.size());
  if (n == 0) return 0;
  const char* base = reinterpret_cast<const char*>(word_segment);
  const auto* table = reinterpret_cast<const SideTable*>(base + word_segment->sidetable_offset);
  const int32_t entries = static_cast<int32_t>(table->count);
  if (entries < 0 || static_cast<uint32_t>(entries) < n) return 0;
  const SideTableEntry& e = table->entries()[n - 1];
  if (e.wid != 8 * n) {
    std::fprintf(stderr, "LookupEncodedNearby FAIL. length = %d, sidetable entry[%d] = %d %d %d %d\n",
                 static_cast<int>(n), static_cast<int>(n - 1), static_cast<int>(e.num),
                 static_cast<int>(e.off), static_cast<int>(e.wid), static_cast<int>(e.ex));
  }
  const uint32_t count = e.wid == 0 ? 0 : (table->entries()[n].off - e.off) / e.wid;
  const auto* run =
      reinterpret_cast<const uint8_t*>(base + word_segment->data_offset) + e.off / 8;
  const auto* query = reinterpret_cast<const uint8_t*>(word.data());
  auto candidate = [&](uint32_t m) { return run + uint64_t{m} * n; };

  uint32_t low = 0;
  uint32_t high = count;
  if (encoding.charactersize == 2) {
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      const int c = std::memcmp(query, candidate(middle), n);
      if (c == 0) return e.num + middle;
      if (c < 0) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return 0;
  }
  std::string classes(n, '\0');
  for (uint32_t i = 0; i < n; ++i) classes[i] = static_cast<char>(HashClass(encoding, query[i]));
  const auto* query_classes = reinterpret_cast<const uint8_t*>(classes.data());
  auto hash_equal = [&](uint32_t m) {
    return CompareHashes(encoding, query_classes, candidate(m), n) == 0;
  };
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int c = CompareHashes(encoding, query_classes, candidate(middle), n);
    if (c < 0) {
      high = middle;
      continue;
    }
    if (c > 0) {
      low = middle + 1;
      continue;
    }
    uint32_t i = middle;
    while (i > 0 && hash_equal(i - 1)) --i;
    uint32_t j = middle;
    while (j + 1 < count && hash_equal(j + 1)) ++j;
    int best = 8;
    uint32_t taken = i;
    for (uint32_t k = i; k <= j; ++k) {
      const int cost = MatchCost(encoding, query, candidate(k), static_cast<int>(n));
      if (cost < best) {
        best = cost;
        taken = k;
        if (cost == 0) return e.num + k;
      }
    }
    if (best == 8) return 0;
    if (AllCaps(encoding, query, static_cast<int>(n))) {
      *capitalisation = 2;
    } else if (TitleCase(encoding, query, static_cast<int>(n))) {
      *capitalisation = 1;
    }
    return e.num + taken;
  }
  return 0;
}

uint32_t LookupSrc(const MergedDictState& state, const std::string& word) {
  return LookupInSegments(state, state.src_word_segments, state.src_encoding, word);
}

uint32_t LookupTarg(const MergedDictState& state, const std::string& word) {
  return LookupInSegments(state, state.trg_definition_segments, state.trg_encoding, word);
}

uint32_t LookupTargUTF8(const MergedDictState& state, absl::string_view utf8) {
  if (state.trg_encoding == nullptr) return 0;
  return LookupTarg(state, UTF8ToInternal(*state.trg_encoding, utf8));
}

void ConvertSourceToInternal(const MergedDictState& state, absl::Span<const std::string> tokens,
                             std::vector<std::string>* internal_tokens,
                             std::vector<uint32_t>* internal_ids) {
  CHECK(internal_tokens != nullptr);
  CHECK(internal_ids != nullptr);
  internal_tokens->clear();
  internal_ids->clear();
  for (const std::string& token : tokens) {
    uint32_t n = 0;
    // Looked up composed, as the encoding spells letters: a mark that no
    // precomposed letter holds, or one on no base, makes a word no
    // dictionary holds, and it is copied as written, with every mark.
    std::string key;
    NormalizeUTF8::NormalizeToGNFC(token, /*is_plain_text=*/true, &key, nullptr);
    if (state.src_encoding != nullptr) {
      n = LookupSrc(state, UTF8ToInternal(*state.src_encoding, key));
    }
    internal_tokens->push_back(n != 0 ? SrcNumToUTF8(state, n) : token);
    internal_ids->push_back(n);
  }
}

uint32_t GetTransTarget(const MergedDictState& state, uint32_t source_number) {
  const GenericSegment* segment = FindContainingSegment(state.translate_segments, source_number);
  if (segment == nullptr) return 0;
  uint32_t w0, w1, w2, w3, w4, w5;
  UnpackBitWidths(segment->bit_widths, &w0, &w1, &w2, &w3, &w4, &w5);
  const auto* stream = reinterpret_cast<const uint32_t*>(
      reinterpret_cast<const char*>(segment) + segment->data_offset);
  const uint64_t pos = uint64_t{source_number - segment->header.firstnum} * (w1 + w2);
  return GetField(stream, ClampBitPosition(pos), w1 + w2);
}

int AppendTerminalTarg(const MergedDictState& state, const std::vector<uint32_t>& source_numbers,
                       int start, int length, uint32_t packed_target,
                       std::vector<uint32_t>* records) {
  const uint32_t number = packed_target & kTargetNumberMask;
  const uint32_t cost = (packed_target >> kCostCodeShift) * 8;
  const uint32_t span = static_cast<uint32_t>(start) << 16 | static_cast<uint32_t>(length);
  const bool whole = start == 0 && static_cast<size_t>(length) == source_numbers.size();
  if (number <= kIdentityWordNum) {
    records->insert(records->end(), {span, cost, 1, number});
    return 1;
  }
  const GenericSegment* segment = FindContainingSegment(state.trg_definition_segments, number);
  if (segment == nullptr) {
    std::printf("  FindContainingSegment(t%d) failed\n", static_cast<int>(number));
    return 0;
  }
  const uint32_t type = SegmentTypeOf(segment);
  if (IsTargetWordType(type)) {
    if (cost != kSentinelCost || whole) records->insert(records->end(), {span, cost, 1, number});
    return 1;
  }
  if (!IsPhraseType(type)) {
    std::printf("  Error: AppendTerminalTarg not phrase, not word %d.%d\n", static_cast<int>(cost),
                static_cast<int>(number));
    return 0;
  }
  GenericSegmentAnchor anchor;
  GenericSegToAnchor(segment, &anchor);
  std::vector<uint32_t> options;
  if (!ReadPhraseOptions(anchor, number, cost, &options)) return 0;
  for (size_t i = 0; i + 1 < options.size();) {
    const uint32_t option_cost = options[i];
    const uint32_t k = options[i + 1];
    const uint32_t* words = options.data() + i + 2;
    i += 2 + k;
    if (option_cost == kSentinelCost && !whole) continue;
    records->insert(records->end(), {span, option_cost, 0});
    const size_t count_index = records->size() - 1;
    uint32_t kept = 0;
    // A 0 after the first word ends the translation; a tag word follows.
    while (kept < k && !(kept > 0 && words[kept] == kEmptyWordNum)) {
      records->push_back(words[kept]);
      ++kept;
    }
    (*records)[count_index] = kept;
  }
  return 1;
}

uint32_t BinarySearchNgram(const uint32_t* stream, uint32_t start_bit, uint32_t count,
                           uint32_t key_width, uint32_t value_width, uint32_t key) {
  const uint64_t step = uint64_t{key_width} + value_width;
  uint32_t low = 0;
  uint32_t high = count;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const uint64_t pos = start_bit + middle * step;
    const uint32_t found = GetField(stream, ClampBitPosition(pos), key_width);
    if (found > key) {
      high = middle;
    } else if (found < key) {
      low = middle + 1;
    } else {
      return GetField(stream, ClampBitPosition(pos + key_width), value_width);
    }
  }
  return 0;
}

int AppendNextTrans(const MergedDictState& state, const std::vector<uint32_t>& source_numbers,
                    int depth, int start, int length, uint32_t packed_target,
                    std::vector<uint32_t>* records) {
  const uint32_t number = packed_target & kTargetNumberMask;
  if (number <= kIdentityWordNum) {
    return depth == 0
               ? AppendTerminalTarg(state, source_numbers, start, length, packed_target, records)
               : 0;
  }
  const GenericSegment* segment = FindContainingSegment(state.trg_definition_segments, number);
  if (segment == nullptr) {
    std::printf("AppendNextTrans FindContainingSegment(t%d) failed\n", static_cast<int>(number));
    return 0;
  }
  if (!IsNgramType(SegmentTypeOf(segment))) {
    return AppendTerminalTarg(state, source_numbers, start, length, packed_target, records);
  }
  GenericSegmentAnchor anchor;
  GenericSegToAnchor(segment, &anchor);
  const std::optional<SideTableEntry> entry = SeekToNum(&anchor, number);
  if (!entry) return 0;
  uint32_t w0, w1, w2, w3, w4, w5;
  UnpackBitWidths(anchor.bitwidths, &w0, &w1, &w2, &w3, &w4, &w5);
  uint32_t pos =
      ClampBitPosition(ItemBitStart(*entry, number));
  const uint32_t children = GetFieldIncr(anchor.data, &pos, w0);
  const uint32_t fallback = GetFieldIncr(anchor.data, &pos, w1 + w2);
  if (fallback >= 2 &&
      !AppendTerminalTarg(state, source_numbers, start, length, fallback, records)) {
    return 0;
  }
  const size_t next = static_cast<size_t>(start) + length;
  if (next >= source_numbers.size()) return 1;
  const uint32_t value =
      BinarySearchNgram(anchor.data, pos, children, w0, w1 + w2, source_numbers[next]);
  if (value != 0) {
    AppendNextTrans(state, source_numbers, depth + 1, start, length + 1, value, records);
  }
  return 1;
}

int AppendAllTrans(const MergedDictState& state, const std::vector<uint32_t>& source_numbers,
                   int start, std::vector<uint32_t>* records) {
  if (start < 0 || static_cast<size_t>(start) >= source_numbers.size()) {
    std::printf("AppendAllTrans consumed %d, BAD off end\n", 1);
    return 1;
  }
  AppendNextTrans(state, source_numbers, 0, start, 1,
                  GetTransTarget(state, source_numbers[start]), records);
  return 1;
}

void DoTranslateSrcnumVec(const MergedDictState& state,
                          const std::vector<uint32_t>& source_numbers,
                          std::vector<uint32_t>* records) {
  for (size_t s = 0; s < source_numbers.size();) {
    s += AppendAllTrans(state, source_numbers, static_cast<int>(s), records);
  }
}

void AppendTargetVecToPhrases(const MergedDictState& state,
                              const std::vector<uint32_t>& source_numbers,
                              const std::vector<uint32_t>& records, PhraseTable* phrases) {
  std::vector<std::string> words;
  for (size_t i = 0; i + 3 <= records.size();) {
    const uint32_t start = records[i] >> 16;
    const uint32_t length = records[i] & 0xFFFF;
    const uint32_t cost = records[i + 1];
    const uint32_t k = records[i + 2];
    if (i + 3 + uint64_t{k} > records.size()) break;
    const uint32_t* targets = records.data() + i + 3;
    i += 3 + k;
    if (uint64_t{start} + length > source_numbers.size()) continue;

    int last_identity = -1;
    for (uint32_t t = 0; t < k; ++t) {
      if (targets[t] == kIdentityWordNum) last_identity = static_cast<int>(t);
    }
    if (last_identity == 0) continue;

    words.clear();
    for (uint32_t s = start; s < start + length; ++s) {
      words.push_back(SrcNumToUTF8(state, source_numbers[s]));
    }
    const std::string source = absl::StrJoin(words, " ");
    words.clear();
    for (uint32_t t = 0; t < k; ++t) {
      words.push_back(targets[t] == kIdentityWordNum ? SrcNumToUTF8(state, source_numbers[start])
                                                     : TargNumToUTF8(state, targets[t], 0));
    }
    DecoderTargetAndCost option;
    option.target = absl::StrJoin(words, " ");
    option.cost = RecordCost(state, cost);
    VLOG(2) << absl::StrFormat("phrases[%d,%d] %s => c%f %s", start, length, source, option.cost,
                               option.target);
    (*phrases)[source].insert(std::move(option));
  }
}

void TextTranslatePiece(const MergedDictState& state, const std::vector<uint32_t>& source_numbers,
                        PhraseTable* phrases) {
  if (source_numbers.empty()) return;
  std::vector<uint32_t> records;
  DoTranslateSrcnumVec(state, source_numbers, &records);
  AppendTargetVecToPhrases(state, source_numbers, records, phrases);
}

bool GetSTT(const MergedDictState& state, absl::string_view text, std::string* translation) {
  const std::vector<std::string> pieces = absl::StrSplit(text, absl::ByAnyChar(" \t"));
  std::vector<std::string> tokens;
  std::vector<uint32_t> ids;
  ConvertSourceToInternal(state, pieces, &tokens, &ids);
  PhraseTable phrases;
  TextTranslatePiece(state, ids, &phrases);
  const auto it = phrases.find(absl::StrJoin(tokens, " "));
  if (it == phrases.end()) return false;
  for (const DecoderTargetAndCost& option : it->second) {
    if (option.cost == kSentinelCostFloat) {
      *translation = option.target;
      return true;
    }
  }
  return false;
}

uint32_t LookupTranslit(const MergedDictState& state, uint32_t target_number) {
  if (state.translit_segments.empty()) return 0;
  return TranslitMapEntry(state.translit_segments.front(), target_number);
}

std::string TranslitToUTF8(const MergedDictState& state, uint32_t translit_number) {
  return WordNumToInternal(state.translit_segments, translit_number);
}

}  // namespace translating::native_app::mergeddict
