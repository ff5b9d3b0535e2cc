#include "nlp/common/unicode_normalizer.h"

#include <unicode/uchar.h>

#include "absl/log/log.h"
#include "i18n/utf8/encodingutils.h"

namespace nlp {
namespace {

struct NormalizerMapEntry {
  int code_point;
  const char* value;
};

constexpr NormalizerMapEntry kNormalizerMapEntries[] = {
#include "nlp/common/unicode_normalizer_map.inc"
};

std::string Utf8Of(int cp) {
  char buf[4];
  return std::string(buf, EncodingUtils::EncodeAsUTF8Char(cp, buf));
}

absl::flat_hash_map<std::string, std::string>* NewTwoCharMap() {
  auto* map = new absl::flat_hash_map<std::string, std::string>;
  // Unvoiced kana and their voiced and semi-voiced forms, in the same order.
  constexpr char32_t kKatakana[] = U"ウカキクケコサシスセソタチツテトハヒフヘホ";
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
  for (int i = 0; i < kKana; ++i) add(kHalfwidth[i], 0xFF9E, kVoicedKatakana[i]);
  for (int i = 0; i < 5; ++i) add(kHalfwidth[kFirstH + i], 0xFF9F, kSemiVoicedKatakana[i]);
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
  for (const NormalizerMapEntry& e : kNormalizerMapEntries) (*map)[e.code_point] = e.value;
  return map;
}

// Only these characters end a key of the pair table.
bool EndsNormalizerPair(int cp) {
  return cp == 0xFF9E || cp == 0xFF9F || (cp >= 0x3099 && cp <= 0x309C) || cp == 0x1361;
}

// As EncodingUtils::DecodeUTF8 steps: one U+FFFD per byte of an ill-formed
// or cut-off sequence.
int DecodeNormalizerChar(const char* p, const char* end, int* cp) {
  const int n = EncodingUtils::DecodeUTF8Char(p, static_cast<int>(end - p), cp);
  return *cp == 0xFFFD && n != 3 ? 1 : n;
}

bool AllAscii(absl::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool IsCombiningMark(int cp) { return cp >= 0 && (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0; }

void AppendNormalizedChar(const absl::flat_hash_map<int, std::string>& map, int cp,
                          bool keep_marks, std::string* out) {
  char buf[4];
  if (cp >= 0x80) {
    auto it = map.find(cp);
    if (it != map.end() && !(keep_marks && it->second.empty() && IsCombiningMark(cp))) {
      *out += it->second;
      return;
    }
  }
  out->append(buf, EncodingUtils::EncodeAsUTF8Char(cp, buf));
}

std::string Normalize(absl::string_view s, bool keep_marks) {
  // No key of either table is ASCII.
  if (AllAscii(s)) return std::string(s);
  VLOG(1) << "s: " << s;
  const auto& pairs = UnicodeNormalizer::GetTwoCharMap();
  const auto& singles = UnicodeNormalizer::GetMap();
  // The pair pass and the one-character pass fused: no value of the pair
  // table holds a key of the one-character table, and the one-character pass
  // maps each character on its own.
  std::string out;
  out.reserve(s.size());
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      const char* q = p + 1;
      while (q < end && static_cast<unsigned char>(*q) < 0x80) ++q;
      out.append(p, q - p);
      p = q;
      continue;
    }
    int cp = 0;
    const int n = DecodeNormalizerChar(p, end, &cp);
    if (p + n < end) {
      int next = 0;
      const int m = DecodeNormalizerChar(p + n, end, &next);
      if (EndsNormalizerPair(next)) {
        // Keys are well-formed, so the bytes themselves are the key.
        auto it = pairs.find(absl::string_view(p, n + m));
        if (it != pairs.end()) {
          out += it->second;
          p += n + m;
          continue;
        }
      }
    }
    AppendNormalizedChar(singles, cp, keep_marks, &out);
    p += n;
  }
  VLOG(1) << "r: " << out;
  return out;
}

}  // namespace

const absl::flat_hash_map<std::string, std::string>& UnicodeNormalizer::GetTwoCharMap() {
  static const auto* map = NewTwoCharMap();
  return *map;
}

const absl::flat_hash_map<int, std::string>& UnicodeNormalizer::GetMap() {
  static const auto* map = NewOneCharMap();
  return *map;
}

std::string UnicodeNormalizer::NormalizeString(absl::string_view s) {
  return Normalize(s, /*keep_marks=*/false);
}

std::string UnicodeNormalizer::NormalizeStringKeepingMarks(absl::string_view s) {
  return Normalize(s, /*keep_marks=*/true);
}

}  // namespace nlp
