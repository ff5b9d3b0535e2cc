/*
 * Writes polyphone word dictionaries in two stages. PolyphoneTablesOf lays characters, words and
 * tokens out as three byte tables with running counts, and PolyphoneDictionaryImage frames those
 * tables with metadata, lengths and padding. Keeping the stages apart lets a caller change counts
 * or bytes in between, as the second stage takes them as they are.
 */
#include "testing/input_method_dictionaries/polyphone_word_dictionary_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/log.h"

namespace tolva_testing {
namespace {

void AppendPolyphone32(uint32_t v, std::string* out) {
  char bytes[4];
  absl::little_endian::Store32(bytes, v);
  out->append(bytes, 4);
}

void AppendPolyphone64(uint64_t v, std::string* out) {
  char bytes[8];
  absl::little_endian::Store64(bytes, v);
  out->append(bytes, 8);
}

// The outer modulo keeps a size that is already a multiple of 8 from gaining 8 more bytes: 13 gets
// 3, 16 gets 0.
void PadPolyphoneTo8(std::string* out) { out->append((8 - out->size() % 8) % 8, '\0'); }

}  // namespace

::i18n::input::engine::hmm::proto::PolyphoneWordDictionaryMetaData PolyphoneTables::MetaData()
    const {
  ::i18n::input::engine::hmm::proto::PolyphoneWordDictionaryMetaData meta;
  meta.set_num_characters(num_characters);
  meta.set_num_words(num_words);
  return meta;
}

std::string PolyphoneCharacterRecord(int32_t character, int32_t first_word,
                                     uint32_t token_offset) {
  std::string record;
  AppendPolyphone32(static_cast<uint32_t>(character), &record);
  AppendPolyphone32(static_cast<uint32_t>(first_word), &record);
  AppendPolyphone32(token_offset, &record);
  return record;
}

std::string PolyphoneWordRecord(int32_t token_index, const std::array<int32_t, 3>& context,
                                uint32_t count) {
  std::string record;
  AppendPolyphone32(static_cast<uint32_t>(token_index), &record);
  // The casts keep the bit pattern of negative values, so a context id of -1 is stored as four
  // 0xFF bytes.
  for (int32_t id : context) AppendPolyphone32(static_cast<uint32_t>(id), &record);
  AppendPolyphone32(count, &record);
  return record;
}

PolyphoneTables PolyphoneTablesOf(const std::vector<PolyphoneCharacter>& characters) {
  PolyphoneTables tables;
  for (const PolyphoneCharacter& c : characters) {
    // Read before this character's words are added, the totals are where its own entries start: a
    // word index and a byte offset. After a character with two words and two distinct tokens, the
    // next one gets 2 and 16.
    tables.characters += PolyphoneCharacterRecord(c.character, tables.num_words,
                                                  static_cast<uint32_t>(tables.tokens.size()));
    std::vector<std::string> block;
    for (const PolyphoneWord& w : c.words) {
      // Has to stop here, because 8 - token.size() below is unsigned and would wrap for a longer
      // token.
      if (w.token.size() > 8) LOG(FATAL) << "A polyphone token holds at most 8 bytes: " << w.token;
      // The index counts within this character's block, and a repeated token reuses its slot:
      // "hang", "xing", "hang" give 0, 1, 0.
      int32_t index = 0;
      while (index < static_cast<int32_t>(block.size()) && block[index] != w.token) ++index;
      if (index == static_cast<int32_t>(block.size())) block.push_back(w.token);
      tables.words += PolyphoneWordRecord(index, w.context, w.count);
      ++tables.num_words;
    }
    for (const std::string& token : block) {
      // A token of exactly 8 bytes fills its slot and has no NUL after it.
      tables.tokens += token + std::string(8 - token.size(), '\0');
    }
    ++tables.num_characters;
  }
  return tables;
}

std::string PolyphoneDictionaryImage(const PolyphoneTables& tables) {
  std::string out;
  const std::string meta = tables.MetaData().SerializeAsString();
  // The length counts the metadata without padding, while the padding counts from the start of the
  // file: 5 bytes of metadata end at 9 and are padded to 16.
  AppendPolyphone32(static_cast<uint32_t>(meta.size()), &out);
  out += meta;
  PadPolyphoneTo8(&out);
  // The order is part of the format. As each part ends on a multiple of 8, each 64-bit length
  // starts on one: a single 12-byte character record ends 20 bytes in and gets 4 bytes of padding,
  // with 12 as its length.
  for (const std::string* table : {&tables.characters, &tables.words, &tables.tokens}) {
    AppendPolyphone64(table->size(), &out);
    out += *table;
    PadPolyphoneTo8(&out);
  }
  return out;
}

std::string MakePolyphoneWordDictionary(const std::vector<PolyphoneCharacter>& characters) {
  return PolyphoneDictionaryImage(PolyphoneTablesOf(characters));
}

}  // namespace tolva_testing
