/*
 * Rewrites text character by character through two lookup tables, one keyed by a pair of
 * characters and one by a single code point. NormalizeString returns ASCII input at once;
 * otherwise it decodes to code points, tries the pair table first, and passes whatever results
 * through the one-character table. Both tables are built on first use and then only read, so
 * concurrent calls can share them.
 */
#include "nlp/postproc/internal/unicode_normalizer.h"

#include <vector>

#include "absl/log/log.h"
#include "i18n/utf8/encodingutils.h"

namespace nlp {
namespace {

struct NormalizerMapEntry {
  int code_point;
  const char* value;
};

constexpr NormalizerMapEntry kNormalizerMapEntries[] = {
#include "nlp/postproc/internal/unicode_normalizer_map.inc"
};

std::string Utf8Of(int cp) {
  // Four bytes hold the longest UTF-8 sequence; the returned length matters because the buffer has
  // no terminator.
  char buf[4];
  return std::string(buf, EncodingUtils::EncodeAsUTF8Char(cp, buf));
}

absl::flat_hash_map<std::string, std::string>* NewTwoCharMap() {
  auto* map = new absl::flat_hash_map<std::string, std::string>;
  // Unvoiced kana and their voiced and semi-voiced forms, in the same order.
  constexpr char32_t kKatakana[] = U"ウカキクケコサシスセソタチツテトハヒフヘホ";
  // Position ties the arrays together: index 1 is カ, ガ, か, が and ｶ. Adding a kana means inserting
  // it at the same index in all five and adjusting kKana and kFirstH.
  constexpr char32_t kVoicedKatakana[] = U"ヴガギグゲゴザジズゼゾダヂヅデドバビブベボ";
  constexpr char32_t kHiragana[] = U"うかきくけこさしすせそたちつてとはひふへほ";
  constexpr char32_t kVoicedHiragana[] = U"ゔがぎぐげござじずぜぞだぢづでどばびぶべぼ";
  constexpr char32_t kHalfwidth[] = U"ｳｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ";
  constexpr char32_t kSemiVoicedKatakana[] = U"パピプペポ";
  constexpr char32_t kSemiVoicedHiragana[] = U"ぱぴぷぺぽ";
  constexpr int kKana = 21, kFirstH = 16;  // ハ.. and は.. start at 16
  auto add = [map](char32_t a, int mark, char32_t value) {
    (*map)[Utf8Of(a) + Utf8Of(mark)] = Utf8Of(value);
  };
  // Half-width bases map straight to full-width results, so ｶ followed by U+FF9E becomes ガ.
  for (int i = 0; i < kKana; ++i) add(kHalfwidth[i], 0xFF9E, kVoicedKatakana[i]);
  for (int i = 0; i < 5; ++i) add(kHalfwidth[kFirstH + i], 0xFF9F, kSemiVoicedKatakana[i]);
  // Spacing and combining forms of the voiced mark give the same result; the semi-voiced loop
  // below does likewise for the ハ and は rows.
  for (int mark : {0x309B, 0x3099}) {
    for (int i = 0; i < kKana; ++i) {
      add(kKatakana[i], mark, kVoicedKatakana[i]);
      add(kHiragana[i], mark, kVoicedHiragana[i]);
    }
  }
  for (int mark : {0x309C, 0x309A}) {
    for (int i = 0; i < 5; ++i) {
      add(kKatakana[kFirstH + i], mark, kSemiVoicedKatakana[i]);
      add(kHiragana[kFirstH + i], mark, kSemiVoicedHiragana[i]);
    }
  }
  (*map)["\u1361\u1361"] = ".";
  return map;
}

absl::flat_hash_map<int, std::string>* NewOneCharMap() {
  auto* map = new absl::flat_hash_map<int, std::string>;
  map->reserve(std::size(kNormalizerMapEntries));
  // If a code point is listed twice, the later entry wins.
  for (const NormalizerMapEntry& e : kNormalizerMapEntries) (*map)[e.code_point] = e.value;
  return map;
}

// Only these characters end a key of the pair table.
bool EndsNormalizerPair(int cp) {
  return cp == 0xFF9E || cp == 0xFF9F || (cp >= 0x3099 && cp <= 0x309C) || cp == 0x1361;
}

bool AllAscii(absl::string_view s) {
  for (char c : s) {
    // Plain char may be signed, in which case bytes from 0x80 up would compare as negative without
    // the cast.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void AppendNormalizedChar(const absl::flat_hash_map<int, std::string>& map, int cp,
                          std::string* out) {
  char buf[4];
  if (cp >= 0x80) {
    auto it = map.find(cp);
    if (it != map.end()) {
      *out += it->second;
      return;
    }
  }
  out->append(buf, EncodingUtils::EncodeAsUTF8Char(cp, buf));
}

}  // namespace

const absl::flat_hash_map<std::string, std::string>& UnicodeNormalizer::GetTwoCharMap() {
  // The map is deliberately left allocated, so references stay valid even while other static
  // objects are destroyed.
  static const auto* map = NewTwoCharMap();
  return *map;
}

const absl::flat_hash_map<int, std::string>& UnicodeNormalizer::GetMap() {
  static const auto* map = NewOneCharMap();
  return *map;
}

std::string UnicodeNormalizer::NormalizeString(absl::string_view s) {
  // No key of either table is ASCII.
  if (AllAscii(s)) return std::string(s);
  VLOG(1) << "s: " << s;
  const auto& pairs = GetTwoCharMap();
  const auto& singles = GetMap();
  std::vector<int> cps;
  EncodingUtils::DecodeUTF8(s, &cps);
  // The pair pass and the one-character pass fused: the second maps each
  // character of the first's output on its own.
  std::string out;
  out.reserve(s.size());
  std::string key;
  for (size_t i = 0; i < cps.size();) {
    // Checking the second character first avoids building a string key for most positions. A new
    // pair ending in another character needs EndsNormalizerPair extended, or its entry is not
    // found.
    if (i + 1 < cps.size() && EndsNormalizerPair(cps[i + 1])) {
      key = Utf8Of(cps[i]) + Utf8Of(cps[i + 1]);
      auto it = pairs.find(key);
      if (it != pairs.end()) {
        // Both characters are consumed, so pairs do not overlap: of three U+1361 in a row, the
        // first two become "." and the third goes through the one-character table alone.
        for (int cp : EncodingUtils::DecodeUTF8(it->second)) AppendNormalizedChar(singles, cp, &out);
        i += 2;
        continue;
      }
    }
    AppendNormalizedChar(singles, cps[i], &out);
    ++i;
  }
  VLOG(1) << "r: " << out;
  return out;
}

}  // namespace nlp
