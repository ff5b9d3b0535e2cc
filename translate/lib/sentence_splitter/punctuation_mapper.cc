/*
 * Replaces a single UTF-8 character by an ASCII equivalent through a hash lookup. A constant table
 * of code points is encoded to UTF-8 and loaded into a map on the first call, and later calls just
 * search it. The key is the whole string, so a caller has to cut its text into characters first; a
 * longer string simply finds no match. The map is never freed, which keeps the references handed
 * out from it valid.
 */
#include "translate/lib/sentence_splitter/punctuation_mapper.h"

#include <string>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/log/log.h"

namespace translate::sentence_splitter {
namespace {

// One table row. The replacement is at most one ASCII character, and an empty one removes the
// character.
struct PunctuationPair {
  char32_t code_point;
  const char* replacement;
};

// One row per character; a character listed twice would keep the later row.
constexpr PunctuationPair kPunctuationPairs[] = {
    {0x01C3, "!"},
    {0x203C, "!"},
    {0x00A1, "!"},
    {0xFE57, "!"},
    {0xFF01, "!"},
    {0x201C, "\""},
    {0x201D, "\""},
    {0x201E, "\""},
    {0x2033, "\""},
    {0x275D, "\""},
    {0x275E, "\""},
    {0x02BA, "\""},
    {0x301D, "\""},
    {0x301E, "\""},
    {0x301F, "\""},
    {0x030E, "\""},
    {0xFF02, "\""},
    {0xFF62, "\""},
    {0xFF63, "\""},
    {0xFE5F, "#"},
    {0xFF03, "#"},
    {0xFE69, "$"},
    {0xFF04, "$"},
    {0x2030, "%"},
    {0x066A, "%"},
    {0xFE6A, "%"},
    {0xFF05, "%"},
    {0xFE60, "&"},
    {0xFF06, "&"},
    {0x2018, "'"},
    {0x2019, "'"},
    {0x201A, "'"},
    {0x2032, "'"},
    {0x275B, "'"},
    {0x275C, "'"},
    {0x00B4, "'"},
    {0x02B9, "'"},
    {0x02BB, "'"},
    {0x02BC, "'"},
    {0x02C8, "'"},
    {0x02D9, "'"},
    {0xFF07, "'"},
    {0x207D, "("},
    {0x208D, "("},
    {0x2320, "("},
    {0xFE35, "("},
    {0xFE59, "("},
    {0xFF08, "("},
    {0x207E, ")"},
    {0x208E, ")"},
    {0x2321, ")"},
    {0xFE36, ")"},
    {0xFE5A, ")"},
    {0xFF09, ")"},
    {0x2217, "*"},
    {0xFE61, "*"},
    {0xFF0A, "*"},
    {0x207A, "+"},
    {0x208A, "+"},
    {0x2510, "+"},
    {0x2514, "+"},
    {0x251C, "+"},
    {0x2524, "+"},
    {0x253C, "+"},
    {0x2553, "+"},
    {0x2555, "+"},
    {0x2556, "+"},
    {0x2557, "+"},
    {0x2558, "+"},
    {0x2559, "+"},
    {0x255A, "+"},
    {0x256A, "+"},
    {0x256B, "+"},
    {0x256C, "+"},
    {0x2640, "+"},
    {0x00B1, "+"},
    {0xFB29, "+"},
    {0xFE62, "+"},
    {0xFF0B, "+"},
    {0xFE50, ","},
    {0xFF0C, ","},
    {0xFF64, ","},
    {0x250C, "-"},
    {0x2518, "-"},
    {0x2534, "-"},
    {0x2552, "-"},
    {0x2554, "-"},
    {0x255B, "-"},
    {0x255C, "-"},
    {0x255D, "-"},
    {0x2010, "-"},
    {0x2011, "-"},
    {0x2013, "-"},
    {0x2014, "-"},
    {0x2194, "-"},
    {0x2212, "-"},
    {0x2213, "-"},
    {0x2500, "-"},
    {0x2502, "-"},
    {0x252C, "-"},
    {0x2564, "-"},
    {0x2565, "-"},
    {0x2566, "-"},
    {0x2567, "-"},
    {0x2568, "-"},
    {0x2569, "-"},
    {0x2580, "-"},
    {0x2588, "-"},
    {0x2591, "-"},
    {0x2592, "-"},
    {0x2593, "-"},
    {0x25AC, "-"},
    {0x00AD, "-"},
    {0xFE63, "-"},
    {0xFF0D, "-"},
    {0x00B7, "-"},
    {0x2024, "."},
    {0xFE52, "."},
    {0xFF0E, "."},
    {0x3002, "."},
    {0xFF61, "."},
    {0x0964, "."},
    {0x0965, "."},
    {0x2044, "/"},
    {0x2215, "/"},
    {0xFF0F, "/"},
    {0x2026, ":"},
    {0x2236, ":"},
    {0x0589, ":"},
    {0xFE55, ":"},
    {0xFF1A, ":"},
    {0x037E, ";"},
    {0xFE54, ";"},
    {0xFF1B, ";"},
    {0x2039, "<"},
    {0x2190, "<"},
    {0x2329, "<"},
    {0x25C4, "<"},
    {0x3008, "<"},
    {0x300A, "<"},
    {0x00AB, "<"},
    {0xFE64, "<"},
    {0xFF1C, "<"},
    {0x2550, "="},
    {0x2017, "="},
    {0x207C, "="},
    {0x208C, "="},
    {0x2261, "="},
    {0x2264, "="},
    {0x2265, "="},
    {0xFE66, "="},
    {0xFF1D, "="},
    {0x203A, ">"},
    {0x2192, ">"},
    {0x232A, ">"},
    {0x25BA, ">"},
    {0x2642, ">"},
    {0x3009, ">"},
    {0x300B, ">"},
    {0x00BB, ">"},
    {0xFE65, ">"},
    {0xFF1E, ">"},
    {0x00BF, "?"},
    {0x203D, "?"},
    {0xFE56, "?"},
    {0xFF1F, "?"},
    {0xFE6B, "@"},
    {0xFF20, "@"},
    {0x301A, "["},
    {0xFF3B, "["},
    {0x2216, "\\"},
    {0xFE68, "\\"},
    {0xFF3C, "\\"},
    {0x301B, "]"},
    {0xFF3D, "]"},
    {0x2191, "^"},
    {0x2303, "^"},
    {0x25B2, "^"},
    {0x02C4, "^"},
    {0x02C6, "^"},
    {0x02C7, "^"},
    {0x02D8, "^"},
    {0x0302, "^"},
    {0xFF3E, "^"},
    {0x2584, "_"},
    {0x02CD, "_"},
    {0x30FC, "_"},
    {0x0331, "_"},
    {0x0332, "_"},
    {0xFE33, "_"},
    {0xFE34, "_"},
    {0xFE4D, "_"},
    {0xFE4E, "_"},
    {0xFE4F, "_"},
    {0xFF3F, "_"},
    {0x2035, "`"},
    {0x1FEF, "`"},
    {0x02CB, "`"},
    {0x0300, "`"},
    {0xFF40, "`"},
    {0xFE37, "{"},
    {0xFE5B, "{"},
    {0xFF5B, "{"},
    {0x01C0, "|"},
    {0x2195, "|"},
    {0x21A8, "|"},
    {0x2223, "|"},
    {0x2758, "|"},
    {0x00A6, "|"},
    {0xFF5C, "|"},
    {0xFE38, "}"},
    {0xFE5C, "}"},
    {0xFF5D, "}"},
    {0x203E, "~"},
    {0x223C, "~"},
    {0x02DC, "~"},
    {0x0303, "~"},
    {0xFF5E, "~"},
    {0xFEFF, ""},
};

// Encodes a code point as one to three UTF-8 bytes. There is no four-byte form, so a code point in
// the table must not exceed 0xFFFF.
std::string PunctuationUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes carry 5 + 6 bits: 0x00A1 gives 0xC0 | 2 and 0x80 | 0x21, which is C2 A1.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Three bytes carry 4 + 6 + 6 bits: 0x3002 gives E3 80 82.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The function-local static makes the first caller build the map while concurrent callers wait for
// it. After that the map is only read, so lookups need no lock.
const absl::flat_hash_map<std::string, std::string>& PunctuationMap() {
  static const auto* map = [] {
    auto* m = new absl::flat_hash_map<std::string, std::string>();
    // Assigning through operator[] is what lets a later row replace an earlier one with the same
    // code point.
    for (const PunctuationPair& p : kPunctuationPairs) {
      (*m)[PunctuationUtf8(p.code_point)] = p.replacement;
    }
    // Byte-order marks that arrive as raw byte pairs.
    (*m)[std::string("\xFF\xFE", 2)] = "";
    (*m)[std::string("\xFE\xFF", 2)] = "";
    // Appears once per process, because the lambda runs just for the static's initialization.
    LOG(INFO) << "Initialized punctuation mapper";
    return m;
  }();
  return *map;
}

}  // namespace

// On a miss the result refers to the argument itself, not to a copy. A caller that passes a
// temporary must copy the result before the temporary dies. An empty string is not a key and comes
// back unchanged.
const std::string& PunctuationMapper::MapPunctuation(const std::string& character) {
  const auto& map = PunctuationMap();
  auto it = map.find(character);
  return it == map.end() ? character : it->second;
}

// Counts distinct keys rather than rows: 219 table rows plus the two raw byte pairs make 221.
// Repeating a code point would leave the count as it is.
int PunctuationMapper::KeyCountForTesting() { return static_cast<int>(PunctuationMap().size()); }

}  // namespace translate::sentence_splitter
