/*
 * Builds merged dictionary files and their segments as byte strings, for whole sample dictionaries
 * or single damaged parts. The Make...Segment functions write a header, offsets, tables and data,
 * then pass the bytes to Seal, which fixes the length and checksum. Segments refer to one another
 * by type and checksum through RefOf, so a segment must be sealed before another one can refer to
 * it. Item numbers run on from firstnum, and a following segment continues from the previous
 * nextnum. MakeMergedDictFile joins the sealed segments behind a file header, and the Reseal
 * functions repair checksums after a test has changed bytes.
 */
#include "testing/translator_data/merged_dict_writer.h"

#include <algorithm>
#include <cstring>

#include "absl/log/check.h"
#include "absl/strings/str_cat.h"

namespace tolva_testing {
namespace {

namespace md = translating::native_app::mergeddict;

// Copies the value in the host's byte order, as GetU32 and SetU32 do.
void AppendU32(std::string* out, uint32_t value) {
  char b[4];
  std::memcpy(b, &value, 4);
  out->append(b, 4);
}

void AppendU16(std::string* out, uint16_t value) {
  char b[2];
  std::memcpy(b, &value, 2);
  out->append(b, 2);
}

void PadTo4(std::string* out) {
  while (out->size() % 4 != 0) out->push_back('\0');
}

// Pads, sets the length field and the checksum.
std::string Seal(std::string bytes) {
  // The order matters: the padding counts towards the length, and the checksum covers both the
  // padding and the length field.
  PadTo4(&bytes);
  SetU32(&bytes, 8, static_cast<uint32_t>(bytes.size()));
  ResealSegment(&bytes, 0);
  return bytes;
}

// Gives 16 bytes: the length field lies at offset 8 and the checksum at 12, both zero until Seal
// fills them.
std::string ShortHeaderBytes(uint16_t type) {
  std::string out;
  AppendU16(&out, type);
  out.push_back(1);
  out.push_back(0);
  AppendU16(&out, 0);
  AppendU16(&out, 0);
  AppendU32(&out, 0);
  AppendU32(&out, 0);
  return out;
}

// Gives 32 bytes. The first 16 are laid out like a short header, followed by the source and target
// checksums at 16 and 20, firstnum at 24 and nextnum at 28. Other functions read and patch these
// fields by offset.
std::string LongHeaderBytes(const LongHeader& h) {
  std::string out;
  AppendU16(&out, h.type);
  out.push_back(static_cast<char>(h.version_major));
  out.push_back(static_cast<char>(h.version_minor));
  AppendU16(&out, h.src.type);
  AppendU16(&out, h.targ.type);
  AppendU32(&out, 0);  // length, set when sealed
  AppendU32(&out, 0);  // checksum
  AppendU32(&out, h.src.checksum);
  AppendU32(&out, h.targ.checksum);
  AppendU32(&out, h.firstnum);
  AppendU32(&out, h.nextnum);
  return out;
}

// Fills bytes 32 to 47 right after a long header: the side table offset at 32, the data offset at
// 36 and a word at 40 whose use depends on the segment. Later code relies on 36 and 40.
void AppendTableWords(std::string* out, uint32_t sidetable, uint32_t data, uint32_t word40) {
  AppendU32(out, sidetable);
  AppendU32(out, data);
  AppendU32(out, word40);
  AppendU32(out, 0);
}

void AppendStream(std::string* out, const md::BitString& bits) {
  for (uint32_t w : bits.words()) AppendU32(out, w);
}

// One side table row: the first item number it covers, where its data starts in bits, a width in
// bits, and an extra word that phrase segments use for their descriptor.
struct TableEntry {
  uint32_t num, off, wid, ex;
};

// The last entry is a closing marker that is written but left out of the count, so the list must
// hold at least that marker.
void AppendSideTable(std::string* out, const std::vector<TableEntry>& entries_with_marker) {
  AppendU32(out, static_cast<uint32_t>(entries_with_marker.size() - 1));
  AppendU32(out, 0);
  for (const TableEntry& e : entries_with_marker) {
    AppendU32(out, e.num);
    AppendU32(out, e.off);
    AppendU32(out, e.wid);
    AppendU32(out, e.ex);
  }
}

// The word part of a word or transliteration segment: header words 32-44,
// side table and data area; returns the number of words and fills numbers.
uint32_t AppendWordPart(std::string* out, LongHeader* header, std::vector<std::string> words,
                        const EncodingTables* encoding, uint32_t word40,
                        std::map<std::string, uint32_t>* numbers) {
  // By length, then hash classes (charactersize 1), then bytes.
  const bool hashed = encoding != nullptr && encoding->charactersize == 1;
  std::vector<std::pair<std::string, std::string>> keyed;  // key, word
  keyed.reserve(words.size());
  for (std::string& w : words) {
    // The length leads the key as two bytes, high byte first, so comparing keys as strings orders
    // words by length: 300 (01 2C) sorts after 255 (00 FF).
    std::string key(1, static_cast<char>(w.size() >> 8));
    key.push_back(static_cast<char>(w.size()));
    if (hashed) key += HashKey(*encoding, w);
    keyed.emplace_back(std::move(key), std::move(w));
  }
  std::sort(keyed.begin(), keyed.end());
  // A word listed twice is kept once and gets a single number.
  keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
  words.clear();
  for (auto& [key, w] : keyed) words.push_back(std::move(w));
  size_t longest = 0;
  for (const std::string& w : words) longest = std::max(longest, w.size());
  std::vector<TableEntry> entries;
  std::string data;
  uint32_t number = header->firstnum;
  size_t next = 0;
  // One row is made per length, even for lengths without words, and the extra round at longest + 1
  // adds the marker. For "is", "big" and "the" from number 2, the rows start at numbers 2, 2 and 3
  // and at bits 0, 0 and 16; the marker has number 5 and bit 64.
  for (size_t length = 1; length <= longest + 1; ++length) {
    entries.push_back(TableEntry{number, static_cast<uint32_t>(data.size() * 8),
                                 static_cast<uint32_t>(8 * length), 0});
    if (length > longest) break;
    while (next < words.size() && words[next].size() == length) {
      if (numbers != nullptr) (*numbers)[words[next]] = number;
      data += words[next];
      ++number;
      ++next;
    }
  }
  if (words.empty()) entries = {TableEntry{number, 0, 8, 0}};
  // The count is known only now, and it must be in the header before the header is turned into
  // bytes below.
  header->nextnum = number;
  const uint32_t sidetable = md::kTableHeaderSize;
  // The 8 bytes are the side table's count and zero word, and each row, marker included, takes 16:
  // four rows put the data 72 bytes after the side table's start.
  const uint32_t data_offset = sidetable + 8 + 16 * static_cast<uint32_t>(entries.size());
  *out = LongHeaderBytes(*header);
  AppendTableWords(out, sidetable, data_offset, word40);
  AppendSideTable(out, entries);
  *out += data;
  return static_cast<uint32_t>(words.size());
}

// Bytes of a translate-layout segment (header given) holding targets.
std::string TranslateBytes(const LongHeader& header, uint32_t w1, uint32_t w2,
                           const std::map<uint32_t, uint32_t>& targets) {
  md::BitString bits;
  // Each number in the range gets a cell, zero when it has no target, so a cell can be found by
  // its number alone. With widths 23 and 9 and firstnum 2, number 5 lies at bit 3 * 32 = 96.
  for (uint32_t n = header.firstnum; n < header.nextnum; ++n) {
    auto it = targets.find(n);
    bits.append(it == targets.end() ? 0 : it->second, w1 + w2);
  }
  std::string out = LongHeaderBytes(header);
  AppendTableWords(&out, md::kTableHeaderSize, md::kTableHeaderSize + 8,
                   md::PackBitWidths(0, w1, w2, 0, 0, 0));
  AppendU32(&out, 0);  // an empty side table: translate segments index by number
  AppendU32(&out, 0);
  AppendStream(&out, bits);
  return out;
}

}  // namespace

// Reads the checksum as stored, so the segment must already be sealed. Resealing it after a change
// makes earlier references stale.
SegmentRef RefOf(const std::string& segment) {
  SegmentRef ref;
  std::memcpy(&ref.type, segment.data(), 2);
  ref.checksum = GetU32(segment, 12);
  return ref;
}

EncodingTables Latin1EncodingTables() {
  EncodingTables t;
  t.charactersize = 1;
  for (int c = 0; c < 256; ++c) {
    t.up[c] = t.lo[c] = t.un[c] = static_cast<uint8_t>(c);
    t.ha[c] = -1;
    t.touni[c] = static_cast<uint16_t>(c);
    // Codes 32 to 127 are left out of the reverse map, which leaves 160 entries, within the 256
    // that MakeEncodingSegment accepts.
    if (c < 32 || c >= 128) t.fromuni[static_cast<uint16_t>(c)] = static_cast<uint8_t>(c);
  }
  for (int c = 'a'; c <= 'z'; ++c) {
    t.up[c] = static_cast<uint8_t>(c - 32);
    t.lo[c - 32] = static_cast<uint8_t>(c);
  }
  for (int c = 0xC0; c <= 0xDE; ++c) {
    // 0xD7 is the multiplication sign and has no lower case form; 0xDF lies outside the range and
    // keeps mapping to itself.
    if (c == 0xD7) continue;
    t.lo[c] = static_cast<uint8_t>(c + 0x20);
    t.up[c + 0x20] = static_cast<uint8_t>(c);
  }
  const struct {
    int first, last;
    char base;
  } kAccents[] = {{0xC0, 0xC5, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'},
                  {0xD0, 0xD0, 'D'}, {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD8, 0xD8, 'O'},
                  {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'}};
  // Each row covers capitals, and the small letters 0x20 above get the small base letter. Codes
  // missing from the rows, such as 0xC6 and 0xDE, stay as they are.
  for (const auto& a : kAccents) {
    for (int c = a.first; c <= a.last; ++c) {
      t.un[c] = static_cast<uint8_t>(a.base);
      t.un[c + 0x20] = static_cast<uint8_t>(a.base + 32);
    }
  }
  // Set by hand because the capital of 0xFF is not in Latin-1, so no row above reaches it.
  t.un[0xFF] = 'y';
  for (int c = 0; c < 256; ++c) {
    // Folding the case before removing the accent puts all forms of a letter in one class: 0xC4
    // becomes 0xE4, then 'a', class 1. Digits share class 27, and the rest keep -1.
    const int base = t.un[t.lo[c]];
    if (base >= 'a' && base <= 'z') t.ha[c] = static_cast<int8_t>(base - 'a' + 1);
    if (c >= '0' && c <= '9') t.ha[c] = 27;
  }
  // Classes that stand for no letter or digit, 0 and 28 to 31, turn back into '?'.
  for (int k = 0; k < 32; ++k) t.fromhash[k] = '?';
  for (int k = 1; k <= 26; ++k) t.fromhash[k] = static_cast<uint8_t>('a' + k - 1);
  t.fromhash[27] = '0';
  return t;
}

EncodingTables PagedEncodingTables(const std::vector<uint8_t>& pages) {
  CHECK_LE(pages.size(), 256u);
  EncodingTables t;
  t.charactersize = 2;
  for (int c = 0; c < 256; ++c) t.up[c] = t.lo[c] = t.un[c] = static_cast<uint8_t>(c);
  // The position in pages becomes the byte code for that page, which is why at most 256 fit. If a
  // page is listed twice, the reverse map keeps the later position.
  for (size_t i = 0; i < pages.size(); ++i) {
    t.touni[i] = pages[i];
    t.fromuni[pages[i]] = static_cast<uint8_t>(i);
  }
  return t;
}

// Gives one class byte per character, with -1 raised to 0: "gro\xDF" becomes 7, 18, 15, 0.
// AppendWordPart sorts words of equal length by this key.
std::string HashKey(const EncodingTables& encoding, const std::string& word) {
  std::string key;
  for (unsigned char c : word) key.push_back(static_cast<char>(std::max<int8_t>(encoding.ha[c], 0)));
  return key;
}

std::string MakeEndSegment() { return Seal(ShortHeaderBytes(md::kSegEnd)); }

std::string MakeEncodingSegment(const EncodingTables& t) {
  CHECK_LE(t.fromuni.size(), 256u);
  md::EncodingSegment e{};
  const std::string header = ShortHeaderBytes(md::kSegEncoding);
  // The short header is laid over the start of the struct; Seal later overwrites its length and
  // checksum.
  std::memcpy(&e, header.data(), header.size());
  e.charactersize = t.charactersize;
  e.fromunicount = static_cast<uint32_t>(t.fromuni.size());
  e.dict_flags = t.dict_flags;
  e.builddate = t.builddate;
  std::copy(t.up.begin(), t.up.end(), e.up);
  std::copy(t.lo.begin(), t.lo.end(), e.lo);
  std::copy(t.un.begin(), t.un.end(), e.un);
  std::copy(t.ha.begin(), t.ha.end(), e.ha);
  std::copy(t.fromhash.begin(), t.fromhash.end(), e.fromhash);
  std::copy(t.touni.begin(), t.touni.end(), e.touni);
  size_t i = 0;
  // fromuni and cp are parallel arrays: entry i of one belongs to entry i of the other. Entries
  // past fromunicount stay zero.
  for (const auto& [key, code] : t.fromuni) {
    e.fromuni[i] = key;
    e.cp[i] = code;
    ++i;
  }
  return Seal(std::string(reinterpret_cast<const char*>(&e), sizeof(e)));
}

// The header is a copy, so the caller does not see the nextnum computed here; MakeSampleMergedDict
// reads it back from offset 28 of the result.
std::string MakeWordSegment(LongHeader header, const EncodingTables& encoding,
                            const std::vector<std::string>& words,
                            std::map<std::string, uint32_t>* numbers) {
  std::string out;
  AppendWordPart(&out, &header, words, &encoding, 0, numbers);
  return Seal(std::move(out));
}

std::string MakeTranslitSegment(LongHeader header,
                                const std::map<uint32_t, std::string>& translits,
                                uint32_t map_last, std::map<std::string, uint32_t>* numbers) {
  std::vector<std::string> texts;
  for (const auto& [number, text] : translits) texts.push_back(text);
  // The numbers are collected here even when the caller wants none, because the map below needs
  // them. Equal texts share one number.
  std::map<std::string, uint32_t> own;
  std::string out;
  AppendWordPart(&out, &header, texts, nullptr, 0, &own);
  PadTo4(&out);
  // The map begins where the padded word part ends, which is not known earlier, so its offset is
  // patched into the word at 40 before sealing.
  SetU32(&out, 40, static_cast<uint32_t>(out.size()));
  // Entry n lies 4 * n bytes into the map. Zero means no transliteration, and number 0 gets it
  // even if translits lists it.
  for (uint32_t n = 0; n <= map_last; ++n) {
    auto it = translits.find(n);
    AppendU32(&out, n == 0 || it == translits.end() ? 0 : own[it->second]);
  }
  if (numbers != nullptr) *numbers = own;
  return Seal(std::move(out));
}

// The caller must set nextnum in the header, unlike for word, n-gram and phrase segments, which
// count their items. Targets outside firstnum to nextnum - 1 are ignored.
std::string MakeTranslateSegment(LongHeader header, uint32_t w1, uint32_t w2,
                                 const std::map<uint32_t, uint32_t>& targets) {
  return Seal(TranslateBytes(header, w1, w2, targets));
}

std::string MakeUpdateSegment(LongHeader header, const std::string& translate, uint32_t w1,
                              uint32_t w2, const std::map<uint32_t, uint32_t>& targets) {
  std::string out = TranslateBytes(header, w1, w2, targets);
  // A shorter update grows with zeros to the size of the old segment, so that the old words have a
  // place to be xored into.
  if (out.size() < translate.size()) out.resize(translate.size(), '\0');
  PadTo4(&out);
  const uint32_t t_data = GetU32(translate, 36);
  const uint32_t u_data = GetU32(out, 36);
  const size_t words = (translate.size() - t_data) / 4;
  CHECK_LE(u_data + 4 * words, out.size());
  // Storing new xor old lets a reader recover the new word by xoring with the old one: 5 over 3 is
  // stored as 6, and 6 xor 3 is 5. Words past the end of the old data are stored plainly.
  for (size_t i = 0; i < words; ++i) {
    SetU32(&out, u_data + 4 * i, GetU32(out, u_data + 4 * i) ^ GetU32(translate, t_data + 4 * i));
  }
  return Seal(std::move(out));
}

std::string MakeNgramSegment(LongHeader header, uint32_t w0, uint32_t w1, uint32_t w2,
                             const std::vector<NgramNode>& nodes,
                             std::vector<uint32_t>* node_numbers) {
  md::BitString bits;
  std::vector<TableEntry> entries;
  uint32_t number = header.firstnum;
  if (node_numbers != nullptr) node_numbers->clear();
  for (const NgramNode& node : nodes) {
    entries.push_back(TableEntry{number, bits.bit_count(), 0, 0});
    if (node_numbers != nullptr) node_numbers->push_back(number);
    // The children are copied because they have to be written in key order, while the caller's
    // nodes stay unchanged.
    auto children = node.children;
    std::sort(children.begin(), children.end());
    // The head has the same width as a child: the child count sits where a child has its key, and
    // the default target where a child has its value.
    bits.append(static_cast<uint32_t>(children.size()), w0);
    bits.append(node.default_target, w1 + w2);
    for (const auto& [key, value] : children) {
      bits.append(key, w0);
      bits.append(value, w1 + w2);
    }
    // Head and children each use up a number, so the cell of number n starts at (n - firstnum) *
    // (w0 + w1 + w2) bits. With widths 12, 23 and 9, a node with one child takes 88 bits.
    number += static_cast<uint32_t>(children.size()) + 1;
  }
  entries.push_back(TableEntry{number, bits.bit_count(), 0, 0});
  header.nextnum = number;
  const uint32_t data = md::kTableHeaderSize + 8 + 16 * static_cast<uint32_t>(entries.size());
  std::string out = LongHeaderBytes(header);
  AppendTableWords(&out, md::kTableHeaderSize, data, md::PackBitWidths(w0, w1, w2, 0, 0, 0));
  AppendSideTable(&out, entries);
  AppendStream(&out, bits);
  return Seal(std::move(out));
}

// The eight floats are copied bit for bit and take up the first 32 bytes.
CostMapBytes FloatCostMap(const std::array<float, 8>& f) {
  CostMapBytes map{};
  std::memcpy(map.data(), f.data(), 32);
  return map;
}

// All eight slopes come first, in bytes 0 to 15, then the bases in bytes 16 to 31; they are not
// interleaved.
CostMapBytes IntCostMap(const std::array<uint16_t, 8>& slopes,
                        const std::array<uint16_t, 8>& bases) {
  CostMapBytes map{};
  std::memcpy(map.data(), slopes.data(), 16);
  std::memcpy(map.data() + 16, bases.data(), 16);
  return map;
}

std::string MakePhraseSegment(LongHeader header, uint32_t w1, uint32_t w3, uint32_t w4,
                              const CostMapBytes& cost_map, const std::vector<Phrase>& phrases) {
  md::BitString bits;
  std::vector<TableEntry> entries;
  uint32_t number = header.firstnum;
  for (const Phrase& phrase : phrases) {
    const uint32_t start = bits.bit_count();
    uint32_t descriptor = 0;
    if (phrase.descriptor_form) {
      CHECK(!phrase.options.empty() && phrase.options.size() <= 4);
      // The option count starts at bit 8, and each option's word count less one takes two bits
      // from bit 0 up. Options of one and three words give 512 + 0 + 8 = 520. The limits of four
      // options and four words follow from this packing.
      descriptor = static_cast<uint32_t>(phrase.options.size()) << 8;
      for (size_t i = 0; i < phrase.options.size(); ++i) {
        const size_t k = phrase.options[i].words.size();
        CHECK(k >= 1 && k <= 4);
        descriptor |= static_cast<uint32_t>(k - 1) << (2 * i);
      }
      // In this form all delta codes come before all words, since the descriptor already tells how
      // many of each there are. The first option's delta code is not written in either form.
      for (size_t i = 1; i < phrase.options.size(); ++i) {
        bits.append(phrase.options[i].delta_code, w3);
      }
      for (const PhraseOption& option : phrase.options) {
        for (uint32_t w : option.words) bits.append(w, w1);
      }
    } else {
      // Without a descriptor the stream describes itself: each option carries its word count in w4
      // bits just before its words, and its delta code ahead of that from the second option on.
      for (size_t i = 0; i < phrase.options.size(); ++i) {
        const PhraseOption& option = phrase.options[i];
        if (i > 0) bits.append(option.delta_code, w3);
        bits.append(static_cast<uint32_t>(option.words.size()), w4);
        for (uint32_t w : option.words) bits.append(w, w1);
      }
    }
    // The width here is the phrase's whole length in bits. A zero in the last word marks the form
    // without a descriptor, as a real one has at least 1 << 8.
    entries.push_back(TableEntry{number, start, bits.bit_count() - start, descriptor});
    ++number;
  }
  entries.push_back(TableEntry{number, bits.bit_count(), 0, 0});
  header.nextnum = number;
  // The cost map sits between the table words and the side table, so the side table starts later
  // than in the other segments.
  const uint32_t sidetable = md::kCostMapOffset + md::kCostMapSize;
  const uint32_t data = sidetable + 8 + 16 * static_cast<uint32_t>(entries.size());
  std::string out = LongHeaderBytes(header);
  AppendTableWords(&out, sidetable, data, md::PackBitWidths(0, w1, 0, w3, w4, 0));
  out.append(reinterpret_cast<const char*>(cost_map.data()), cost_map.size());
  AppendSideTable(&out, entries);
  AppendStream(&out, bits);
  return Seal(std::move(out));
}

std::string MakeDataSegment(LongHeader header, absl::string_view bytes) {
  std::string out = LongHeaderBytes(header);
  out.append(bytes.data(), bytes.size());
  return Seal(std::move(out));
}

std::string MakeBlobSegment(LongHeader header, absl::string_view blob) {
  std::string out = LongHeaderBytes(header);
  // The count is the size before Seal pads the segment, so a reader can tell the blob's end from
  // the padding.
  const uint64_t count = blob.size();
  out.append(reinterpret_cast<const char*>(&count), 8);
  out.append(blob.data(), blob.size());
  return Seal(std::move(out));
}

std::string MakeCompoundSplitterSegment(uint16_t type, absl::string_view model) {
  // The checks read bytes 24-31 as firstnum and nextnum: leading zeros in
  // the count shift the text until they are in order.
  std::string best;
  for (int zeros = 0; zeros <= 8; ++zeros) {
    std::string out = ShortHeaderBytes(type);
    absl::StrAppend(&out, "length=", std::string(zeros, '0'), model.size(), ":", model);
    out = Seal(std::move(out));
    // The variant without extra zeros is kept as the fallback in case none of the nine gets the
    // two fields in order.
    if (best.empty()) best = out;
    // Segments under 32 bytes are too short to hold both fields and are returned as they are.
    if (out.size() < 32 || GetU32(out, 28) >= GetU32(out, 24)) return out;
  }
  return best;
}

std::string MakeRawSegment(LongHeader header, absl::string_view body) {
  std::string out = LongHeaderBytes(header);
  out.append(body.data(), body.size());
  return Seal(std::move(out));
}

std::string MakeMergedDictFile(const std::string& lang_a, const std::string& lang_b,
                               const std::vector<std::string>& segments, bool append_end,
                               uint8_t version_major, uint8_t version_minor) {
  // Each name has a 16-byte field, and the limit of 15 characters leaves at least one zero byte at
  // its end.
  CHECK_LT(lang_a.size(), 16u);
  CHECK_LT(lang_b.size(), 16u);
  std::string out = "\xA1\x59\xE9\xE8\xF1\x21";
  out.push_back(static_cast<char>(version_major));
  out.push_back(static_cast<char>(version_minor));
  AppendU32(&out, 0);
  AppendU32(&out, 0);
  std::string a = lang_a, b = lang_b;
  a.resize(16, '\0');
  b.resize(16, '\0');
  out += a;
  out += b;
  for (const std::string& s : segments) out += s;
  if (append_end) out += MakeEndSegment();
  PadTo4(&out);
  // The length must be in place before the checksum is computed, because resealing reads it to
  // know how many bytes to cover.
  SetU32(&out, 8, static_cast<uint32_t>(out.size()));
  ResealFile(&out);
  return out;
}

// The segments are made in the order of their references, since RefOf needs the sealed bytes.
// German numbers run through words, n-grams and phrases as one range, so each of these starts
// where the one before it ends.
SampleMergedDict MakeSampleMergedDict() {
  SampleMergedDict d;
  EncodingTables latin = Latin1EncodingTables();
  latin.builddate = 20240101;
  const std::string encoding = MakeEncodingSegment(latin);
  const std::string words_de = MakeWordSegment(
      {.type = md::kSegSharedWordsLangA, .firstnum = 2}, latin,
      {"das", "haus", "ist", "gro\xDF", "paris", "hallo", "welt"}, &d.de);
  const std::string words_en = MakeWordSegment(
      {.type = md::kSegSharedWordsLangB, .firstnum = 2}, latin,
      {"the", "house", "is", "big", "paris", "hello", "world"}, &d.en);
  // Seven words from number 2 make both values 9. The n-gram node is then 9, its child takes 10
  // and the phrase gets 11.
  const uint32_t de_next = GetU32(words_de, 28);
  const uint32_t en_next = GetU32(words_en, 28);
  // The phrase follows the n-gram node (one child: two numbers).
  const uint32_t phrase = de_next + 2;
  std::vector<uint32_t> nodes;
  // English "the" leads to this node: its default target is "das", and the child keyed by "house"
  // leads to the phrase "das haus" instead.
  const std::string ngrams = MakeNgramSegment(
      {.type = md::kSegNgramsLangA, .src = RefOf(words_de), .firstnum = de_next}, 12, 23, 9,
      {{PackTarget(d.de["das"], 1), {{d.en["house"], PackTarget(phrase, 0)}}}}, &nodes);
  // Numbers that belong to no single word are stored under names starting with '#', so tests can
  // look them up in the same map.
  d.de["#the"] = nodes[0];
  Phrase das_haus;
  das_haus.options = {{0, {d.de["das"], d.de["haus"]}}};
  const std::string phrases = MakePhraseSegment(
      {.type = md::kSegPhrasesLangA, .src = RefOf(ngrams), .firstnum = phrase}, 12, 8, 4,
      FloatCostMap({0.01f, 0.01f, 0.01f, 0, 0, 0, 0, 0}), {das_haus});
  d.de["#das haus"] = phrase;
  // The targets include the node number as well as plain words, so targ refers to the phrase
  // segment, the last in the German chain. The 511 given for "hello" is the largest value that
  // fits in nine bits.
  const std::string en_de = MakeTranslateSegment(
      {.type = md::kSegTranslatesLangB, .src = RefOf(words_en), .targ = RefOf(phrases),
       .firstnum = 2, .nextnum = en_next},
      23, 9,
      {{d.en["the"], PackTarget(nodes[0], 0)}, {d.en["house"], PackTarget(d.de["haus"], 1)},
       {d.en["is"], PackTarget(d.de["ist"], 0)}, {d.en["big"], PackTarget(d.de["gro\xDF"], 2)},
       {d.en["paris"], PackTarget(d.de["paris"], 0)},
       {d.en["hello"], PackTarget(d.de["hallo"], 511)},
       {d.en["world"], PackTarget(d.de["welt"], 0)}});
  std::map<uint32_t, uint32_t> back;
  const char* pairs[][2] = {{"das", "the"}, {"haus", "house"}, {"ist", "is"},
                            {"gro\xDF", "big"}, {"paris", "paris"}, {"hallo", "hello"},
                            {"welt", "world"}};
  // Both words of a pair must be in the word lists above: operator[] would add a missing one with
  // number 0 and raise no error.
  for (const auto& p : pairs) back[d.de[p[0]]] = PackTarget(d.en[p[1]], 1);
  const std::string de_en = MakeTranslateSegment(
      {.type = md::kSegTranslatesLangA, .src = RefOf(words_de), .targ = RefOf(words_en),
       .firstnum = 2, .nextnum = de_next},
      23, 9, back);
  d.file = MakeMergedDictFile("de", "en",
                              {encoding, words_de, words_en, ngrams, phrases, en_de, de_en});
  return d;
}

// Copying with memcpy lets the offset be unaligned, and the check stops the process if the four
// bytes run past the end.
uint32_t GetU32(const std::string& bytes, size_t offset) {
  CHECK_LE(offset + 4, bytes.size());
  uint32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

void SetU32(std::string* bytes, size_t offset, uint32_t value) {
  CHECK_LE(offset + 4, bytes->size());
  std::memcpy(bytes->data() + offset, &value, 4);
}

void SetU16(std::string* bytes, size_t offset, uint16_t value) {
  CHECK_LE(offset + 2, bytes->size());
  std::memcpy(bytes->data() + offset, &value, 2);
}

void ResealSegment(std::string* bytes, size_t offset) {
  const uint32_t length = GetU32(*bytes, offset + 8);
  // The checksum field lies inside the bytes it covers, so it has to be zero while the sum is
  // computed.
  SetU32(bytes, offset + 12, 0);
  // The length field is used as found and cut to the bytes present, so a test can reseal a segment
  // whose length it has damaged.
  const size_t span = std::min<size_t>(length, bytes->size() - offset);
  SetU32(bytes, offset + 12,
         md::CreateChecksum(bytes->data() + offset, static_cast<uint32_t>(span)));
}

// A file header keeps its length and checksum where a segment header does.
void ResealFile(std::string* file) { ResealSegment(file, 0); }

void ResealFileAndSegments(std::string* file) {
  // A file too short for its header is left unchanged.
  if (file->size() < md::kFileHeaderSize) return;
  const uint32_t length =
      static_cast<uint32_t>(std::min<size_t>(GetU32(*file, 8), file->size()));
  size_t offset = md::kFileHeaderSize;
  while (offset + 16 <= length) {
    const uint32_t n = GetU32(*file, offset + 8);
    // The walk ends at the first length that is below a header's 16 bytes, not a multiple of 4 or
    // past the file's end. Segments from there on keep their old checksums.
    if (n < 16 || n % 4 != 0 || offset + n > length) break;
    ResealSegment(file, offset);
    offset += n;
  }
  // The file comes last because its checksum covers the segment checksums just rewritten.
  ResealFile(file);
}

std::vector<size_t> SegmentOffsets(const std::string& file) {
  std::vector<size_t> offsets;
  const size_t length = std::min<size_t>(GetU32(file, 8), file.size());
  size_t offset = md::kFileHeaderSize;
  while (offset + 16 <= length) {
    // The offset is recorded before the length is looked at, so a segment with a damaged length is
    // still listed. A zero length ends the walk, which would otherwise stay on the spot.
    offsets.push_back(offset);
    const uint32_t n = GetU32(file, offset + 8);
    if (n == 0) break;
    offset += n;
  }
  return offsets;
}

const md::GenericSegment* AlignedSegments::Add(const std::string& bytes) {
  // The size is rounded up to whole units of four bytes: 17 bytes take 5. The returned pointer
  // leads into storage_, so it must not outlive this object.
  storage_.emplace_back((bytes.size() + 3) / 4);
  std::memcpy(storage_.back().data(), bytes.data(), bytes.size());
  return reinterpret_cast<const md::GenericSegment*>(storage_.back().data());
}

}  // namespace tolva_testing
