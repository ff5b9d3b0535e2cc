/*
 * Scores a token for a character in a given context, from tables kept as little-endian bytes. A
 * character record leads to a range of word records, and a word record names a fixed-size slot in
 * the token table, counted from the character's own offset. LoadFromMemoryChunk splits the chunk
 * into meta data and three tables, checks word ranges and then token slots, and takes the result
 * over when all pass. Persist writes the same four parts in the order loading reads them.
 */
#include "i18n/input/engine/hmm/internal/storage/word_attributes/base_polyphone_word_dictionary.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kPolyphoneAlignment = 8;

int32_t LoadPolyphoneInt(const uint8_t* p) {
  return static_cast<int32_t>(absl::little_endian::Load32(p));
}

// How many records of `record_size` bytes `chunk` holds, up to `wanted`.
int PolyphoneRecordsThatFit(int wanted, const MemoryChunk& chunk, size_t record_size) {
  // A negative count becomes 0 here, before the cast to unsigned could turn it into a huge one.
  // Otherwise the smaller number wins: 10 wanted records of 20 bytes in a 50-byte chunk give 2.
  if (wanted <= 0) return 0;
  return static_cast<int>(
      std::min<uint64_t>(static_cast<uint64_t>(wanted), chunk.GetSize() / record_size));
}

// Takes the next table behind its 64-bit length: whole, its padding
// included, and holding `count` records of `record_size` bytes.
bool TakePolyphoneTable(const MemoryChunk& chunk, int count, size_t record_size, size_t* offset,
                        MemoryChunk* table) {
  // The offset test catches padding that runs past the chunk. A count of 0 accepts a table of any
  // size, which the token table relies on.
  return buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, kPolyphoneAlignment,
                                                                offset, table) &&
         *offset <= chunk.GetSize() && count >= 0 &&
         PolyphoneRecordsThatFit(count, *table, record_size) == count;
}

}  // namespace

BasePolyphoneWordDictionary::BasePolyphoneWordDictionary() = default;

// Counts are cut to the records the chunks hold, so Character and Word can read any index from 0
// up to the count without a check. The base pointers come from the member chunks, not from the
// arguments.
BasePolyphoneWordDictionary::BasePolyphoneWordDictionary(const MetaData& metadata,
                                                         const MemoryChunk& characters,
                                                         const MemoryChunk& words,
                                                         const MemoryChunk& tokens)
    : metadata_(metadata),
      characters_chunk_(characters),
      words_chunk_(words),
      src_tokens_chunk_(tokens) {
  characters_ = characters_chunk_.GetConstBasePointer();
  words_ = words_chunk_.GetConstBasePointer();
  num_characters_ =
      PolyphoneRecordsThatFit(metadata_.num_characters(), characters_chunk_, kCharacterRecordSize);
  num_words_ = PolyphoneRecordsThatFit(metadata_.num_words(), words_chunk_, kWordRecordSize);
}

BasePolyphoneWordDictionary::~BasePolyphoneWordDictionary() = default;

// Reads three little-endian 32-bit integers without a bounds check, so i must lie in [0,
// num_characters_). Widening i first keeps the byte offset from overflowing an int.
BasePolyphoneWordDictionary::CharacterRecord BasePolyphoneWordDictionary::Character(int i) const {
  const uint8_t* p = characters_ + static_cast<size_t>(i) * kCharacterRecordSize;
  return {LoadPolyphoneInt(p), LoadPolyphoneInt(p + 4), absl::little_endian::Load32(p + 8)};
}

BasePolyphoneWordDictionary::WordRecord BasePolyphoneWordDictionary::Word(int i) const {
  const uint8_t* p = words_ + static_cast<size_t>(i) * kWordRecordSize;
  return {LoadPolyphoneInt(p),
          {LoadPolyphoneInt(p + 4), LoadPolyphoneInt(p + 8), LoadPolyphoneInt(p + 12)},
          absl::little_endian::Load32(p + 16)};
}

// A character's words end where the next record's words begin. With begins 0 and 3 and 5 words in
// all, the first character has words 0 to 2 and the last one 3 and 4.
int64_t BasePolyphoneWordDictionary::WordRangeEnd(int i) const {
  return i + 1 < num_characters_ ? WordRangeBegin(i + 1) : num_words_;
}

// Each end is another begin or num_words_, so checking the begins bounds the ends as well. Begins
// that go down are accepted and give an empty range.
bool BasePolyphoneWordDictionary::WordRangesFit() const {
  for (int i = 0; i < num_characters_; ++i) {
    const int64_t begin = WordRangeBegin(i);
    if (begin < 0 || begin > num_words_) return false;
  }
  return true;
}

// Must run after WordRangesFit, because Word reads without a check. The block > size test has to
// come before size - block, which is unsigned and would wrap.
bool BasePolyphoneWordDictionary::TokenSlotsFit() const {
  const uint64_t size = src_tokens_chunk_.GetSize();
  for (int i = 0; i < num_characters_; ++i) {
    const uint64_t block = Character(i).token_offset;
    if (block > size) return false;
    const int64_t end = WordRangeEnd(i);
    for (int64_t w = WordRangeBegin(i); w < end; ++w) {
      // Dividing the room left gives the number of whole slots without a product that could
      // overflow: 80 bytes and slots of 32 would allow indexes 0 and 1.
      const int32_t token_index = Word(static_cast<int>(w)).token_index;
      if (token_index < 0 ||
          static_cast<uint64_t>(token_index) >= (size - block) / kMaxTokenSize) {
        return false;
      }
    }
  }
  return true;
}

// characters_ and words_ point into the chunks, so they are reset together with them.
// fallback_factor_ is kept.
void BasePolyphoneWordDictionary::Clear() {
  metadata_.Clear();
  num_characters_ = num_words_ = 0;
  characters_chunk_.Free();
  words_chunk_.Free();
  src_tokens_chunk_.Free();
  characters_ = words_ = nullptr;
}

// Clears first, so a failed load leaves an empty dictionary and not the former one. The parts are
// gathered in locals and moved in after the last check.
absl::StatusOr<uint64_t> BasePolyphoneWordDictionary::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  Clear();
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  std::string serialized;
  MetaData metadata;
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(base, size, kPolyphoneAlignment,
                                                              &offset, &serialized) ||
      offset > size || !metadata.ParseFromString(serialized)) {
    return absl::InternalError("[BasePolyphoneWordDictionary] Failed to load the meta data.");
  }
  MemoryChunk characters, words, tokens;
  if (!TakePolyphoneTable(chunk, metadata.num_characters(), kCharacterRecordSize, &offset,
                          &characters)) {
    return absl::InternalError(
        "[BasePolyphoneWordDictionary] Failed to load the characters chunk.");
  }
  if (!TakePolyphoneTable(chunk, metadata.num_words(), kWordRecordSize, &offset, &words)) {
    return absl::InternalError("[BasePolyphoneWordDictionary] Failed to load the Words chunk.");
  }
  // Token slots are checked against the word records below.
  if (!TakePolyphoneTable(chunk, 0, kMaxTokenSize, &offset, &tokens)) {
    return absl::InternalError("[BasePolyphoneWordDictionary] Failed to load the token chunk.");
  }
  BasePolyphoneWordDictionary loaded(metadata, characters, words, tokens);
  // Word ranges are the character records' promise; token slots the words'.
  if (!loaded.WordRangesFit()) {
    return absl::InternalError(
        "[BasePolyphoneWordDictionary] Failed to load the characters chunk.");
  }
  if (!loaded.TokenSlotsFit()) {
    return absl::InternalError("[BasePolyphoneWordDictionary] Failed to load the token chunk.");
  }
  metadata_ = std::move(loaded.metadata_);
  num_characters_ = loaded.num_characters_;
  num_words_ = loaded.num_words_;
  characters_chunk_ = std::move(loaded.characters_chunk_);
  // The pointer is copied, not asked for again, so moving a chunk has to leave its bytes where
  // they are.
  characters_ = loaded.characters_;
  words_chunk_ = std::move(loaded.words_chunk_);
  words_ = loaded.words_;
  src_tokens_chunk_ = std::move(loaded.src_tokens_chunk_);
  return offset;
}

int BasePolyphoneWordDictionary::GetPolyphoneCharacterIndex(int character) const {
  for (int i = 0; i < num_characters_; ++i) {
    if (Character(i).character == character) return i;
  }
  return -1;
}

// Looks for a word record of this character with the given context and token. A match gives the
// log of its share of kNormalizedMaxCounts; a context found only with other tokens gives
// base_score plus the log of fallback_factor_. The result is false, with score untouched, when the
// character or context is unknown, the context is too short, or a slot lies outside the token
// table.
bool BasePolyphoneWordDictionary::GetGenerationScore(int character, const std::string& token,
                                                     int index, float base_score,
                                                     const std::vector<int>& context,
                                                     float* score) const {
  CHECK(index != -1);
  const int i = GetPolyphoneCharacterIndex(character);
  if (i == -1 || context.size() < static_cast<size_t>(kNgramOrder)) return false;
  const uint64_t block = Character(i).token_offset;
  const uint64_t tokens_size = src_tokens_chunk_.GetSize();
  const uint8_t* tokens = src_tokens_chunk_.GetConstBasePointer();
  // A range outside the table (possible only for tables given to the
  // constructor) is cut to it.
  const int64_t begin = std::max<int64_t>(WordRangeBegin(i), 0);
  const int64_t end = std::min<int64_t>(WordRangeEnd(i), num_words_);
  bool context_matched = false;
  for (int64_t w = begin; w < end; ++w) {
    const WordRecord word = Word(static_cast<int>(w));
    if (word.context[0] != context[0] || word.context[1] != context[1] ||
        word.context[2] != context[2]) {
      continue;
    }
    // Slots are counted from the character's block, not from the table's start, so index 2 begins
    // at block + 2 * kMaxTokenSize.
    const int64_t slot = static_cast<int64_t>(block) + int64_t{kMaxTokenSize} * word.token_index;
    if (slot < 0 || static_cast<uint64_t>(slot) + kMaxTokenSize > tokens_size) return false;
    const char* text = reinterpret_cast<const char*>(tokens + slot);
    // A token that fills its slot has no terminating zero, so the length is bounded by the slot.
    const absl::string_view stored(text, strnlen(text, kMaxTokenSize));
    if (stored == token) {
      *score = word.count == kNormalizedMaxCounts
                   ? 0.0f
                   : std::log(static_cast<float>(word.count) /
                              static_cast<float>(kNormalizedMaxCounts));
      return true;
    }
    context_matched = true;
  }
  if (!context_matched) return false;
  *score = std::log(fallback_factor_) + base_score;
  return true;
}

bool BasePolyphoneWordDictionary::Persist(StoragePersisterInterface* persister) const {
  LOG(INFO) << "In persist, the metadata: " << metadata_.num_characters() << " "
            << metadata_.num_words();
  LOG(INFO) << "In Persist, characters_chunk_: " << characters_chunk_.GetSize()
            << " words_chunk_: " << words_chunk_.GetSize()
            << " src_tokens_chunk_: " << src_tokens_chunk_.GetSize();
  return buffer_utils::PersistStringAligned(metadata_.SerializeAsString(), kPolyphoneAlignment,
                                            persister) &&
         buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(
             characters_chunk_, kPolyphoneAlignment, persister) &&
         buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(
             words_chunk_, kPolyphoneAlignment, persister) &&
         buffer_utils::PersistMemoryChunkWith8BytesLengthHeaderAligned(
             src_tokens_chunk_, kPolyphoneAlignment, persister);
}

// The 4 is the length field of the meta data and 24 the three 8-byte lengths of the tables. Meta
// data of 10 bytes with tables of 24, 40 and 64 gives 16 + 24 + 24 + 40 + 64 = 168.
uint64_t BasePolyphoneWordDictionary::GetSerializedSizeInBytes() const {
  return buffer_utils::PaddedSize(4 + metadata_.ByteSizeLong(), kPolyphoneAlignment) + 24 +
         buffer_utils::PaddedSize(characters_chunk_.GetSize(), kPolyphoneAlignment) +
         buffer_utils::PaddedSize(words_chunk_.GetSize(), kPolyphoneAlignment) +
         buffer_utils::PaddedSize(src_tokens_chunk_.GetSize(), kPolyphoneAlignment);
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, BasePolyphoneWordDictionary,
                     "BasePolyphoneWordDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "BasePolyphoneWordDictionary",
                     "BasePolyphoneWordDictionary");

}  // namespace i18n_input::engine::hmm
