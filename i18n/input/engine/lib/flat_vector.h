// FlatVector<W>: unsigned integers packed with one fixed bit width (the
// smallest that holds the largest) into W-bit words (W = 32 or 64), read in
// place from a model file.
//
//   FlatVector<32> v(std::vector<uint32_t>{5, 1, 7});  // width 3, one word
//   v.at(2);                                            // 7
//
// On disk: u32 count, u32 width, the words, zero padding to 8 bytes.
#ifndef I18N_INPUT_ENGINE_LIB_FLAT_VECTOR_H_
#define I18N_INPUT_ENGINE_LIB_FLAT_VECTOR_H_

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "absl/log/check.h"
#include "absl/types/span.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"

namespace i18n_input::engine::hmm {

template <int W>
class FlatVector {
  static_assert(W == 32 || W == 64, "32- or 64-bit storage words");

 public:
  using Word = std::conditional_t<W == 32, uint32_t, uint64_t>;

  FlatVector() = default;
  explicit FlatVector(absl::Span<const Word> values) { Build(values); }

  // False, keeping the old contents, when the storage cannot be made or the
  // packed bits would reach 2^32.
  bool Build(absl::Span<const Word> values) {
    Word largest = 0;
    for (Word v : values) largest = std::max(largest, v);
    const uint32_t width = static_cast<uint32_t>(std::bit_width(largest));
    if (values.size() >= (uint64_t{1} << 32) ||
        uint64_t{values.size()} * width >= (uint64_t{1} << 32)) {
      return false;
    }
    const size_t num_words = WordCount(values.size(), width);
    MemoryChunk words;
    if (num_words != 0) {
      if (!words.Resize(num_words * sizeof(Word))) return false;
      words.SetZeroMemory();
      uint8_t* out = words.GetBasePointer();
      if (out == nullptr) return false;
      for (size_t i = 0; i < values.size(); ++i) {
        const uint64_t p = uint64_t{i} * width;
        const size_t word = static_cast<size_t>(p / W);
        const unsigned shift = static_cast<unsigned>(p % W);
        OrWord(out, word, static_cast<Word>(values[i] << shift));
        if (shift + width > W) OrWord(out, word + 1, static_cast<Word>(values[i] >> (W - shift)));
      }
    }
    Adopt(static_cast<uint32_t>(values.size()), width, std::move(words));
    return true;
  }

  Word at(size_t idx) const {
    CHECK(idx < vector_size_) << "idx < vector_size_";
    return Get(idx);
  }

  size_t size() const { return vector_size_; }
  uint32_t bit_width() const { return width_; }

  // The first index whose value is not below `key` in an ascending vector;
  // size() when there is none.
  size_t LowerBound(Word key) const {
    size_t pos = 0;
    size_t n = vector_size_;
    while (n > 0) {
      const size_t half = n / 2;
      if (Get(pos + half) < key) {
        pos += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    return pos;
  }

  // Bytes consumed (8 + S + pad(S)), or 0 and nothing changed for a short
  // chunk, a width above W or count × width reaching 2^32.
  size_t Load(const MemoryChunk& chunk) {
    size_t offset = 0;
    uint32_t count;
    uint32_t width;
    const uint8_t* base = chunk.GetConstBasePointer();
    if (!buffer_utils::ReadFromPtr(base, chunk.GetSize(), 4, &offset, &count) ||
        !buffer_utils::ReadFromPtr(base, chunk.GetSize(), 4, &offset, &width) || width > W ||
        uint64_t{count} * width >= (uint64_t{1} << 32)) {
      return 0;
    }
    const size_t bytes = WordCount(count, width) * sizeof(Word);
    MemoryChunk words;
    if (!buffer_utils::GetSubMemoryChunkAligned(chunk, bytes, 8, &offset, &words) ||
        offset > chunk.GetSize()) {
      return 0;
    }
    Adopt(count, width, std::move(words));
    return offset;
  }

  bool Persist(StoragePersisterInterface* persister) const {
    if (persister == nullptr) return false;
    return persister->Append(&vector_size_, 4) && persister->Append(&width_, 4) &&
           buffer_utils::PersistMemoryChunkAligned(words_, 8, persister);
  }

  size_t GetSerializedSizeInBytes() const {
    const size_t s = words_.GetSize();
    return 8 + s + buffer_utils::Padding(s, 8);
  }

 private:
  // at() without the bounds check, for indices the caller keeps in range.
  Word Get(size_t idx) const {
    if (width_ == 0) return 0;
    const uint64_t p = uint64_t{idx} * width_;
    const size_t word = static_cast<size_t>(p / W);
    const unsigned shift = static_cast<unsigned>(p % W);
    uint64_t v = ReadWord(word) >> shift;
    if (shift + width_ > W) v |= static_cast<uint64_t>(ReadWord(word + 1)) << (W - shift);
    return static_cast<Word>(v & mask_);
  }

  static size_t WordCount(uint64_t count, uint32_t width) {
    return static_cast<size_t>((count * width + W - 1) / W);
  }
  static void OrWord(uint8_t* out, size_t word, Word bits) {
    Word w;
    std::memcpy(&w, out + word * sizeof(Word), sizeof(Word));
    w |= bits;
    std::memcpy(out + word * sizeof(Word), &w, sizeof(Word));
  }
  Word ReadWord(size_t word) const {
    Word w;
    std::memcpy(&w, words_base_ + word * sizeof(Word), sizeof(Word));
    return w;
  }
  void Adopt(uint32_t count, uint32_t width, MemoryChunk words) {
    vector_size_ = count;
    width_ = width;
    mask_ = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    words_ = std::move(words);
    words_base_ = words_.GetConstBasePointer();
  }

  uint32_t vector_size_ = 0;
  uint32_t width_ = 0;
  uint64_t mask_ = 0;
  MemoryChunk words_;
  const uint8_t* words_base_ = nullptr;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_LIB_FLAT_VECTOR_H_
