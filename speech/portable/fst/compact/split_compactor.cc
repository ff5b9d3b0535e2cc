/*
 * Implements the magic-and-version framing and the optional-section flag used by the compactor's
 * stores, together with the bit vector that tells tree arcs from the others. The bit vector is
 * filled from flags or from words read off a stream, and both ways end in building the rank index
 * over the finished words. Readers report a bad or short stream by false or an empty optional.
 */
#include "speech/portable/fst/compact/split_compactor.h"

#include <fst/extensions/ngram/bitmap-index.h>

#include <algorithm>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace speech {
namespace compact_io {

bool ReadSectionStart(std::istream& strm, uint64_t magic, uint8_t version) {
  uint64_t read_magic = 0;
  uint8_t read_version = 0;
  return fst_io::ReadValue(strm, &read_magic) && read_magic == magic && fst_io::ReadValue(strm, &read_version) &&
         read_version == version;
}

void WriteSectionStart(std::ostream& strm, uint64_t magic, uint8_t version) {
  fst_io::WriteValue(strm, magic);
  fst_io::WriteValue(strm, version);
}

// True with an empty out means the section was absent; false means the stream was short or the
// section unreadable.
bool ReadOptionalShrunk(std::istream& strm, bool memory_map, const std::string& source,
                        std::optional<fst::ShrunkDataAndReader>* out) {
  uint8_t present = 0;
  if (!fst_io::ReadValue(strm, &present)) return false;
  out->reset();
  if (present == 0) return true;
  *out = fst::ShrunkDataAndReader::Read(strm, memory_map, source, false);
  return out->has_value();
}

bool WriteOptionalShrunk(std::ostream& strm, const std::optional<fst::ShrunkDataAndReader>& data) {
  fst_io::WriteValue(strm, static_cast<uint8_t>(data ? 1 : 0));
  return !data || data->Write(strm);
}

}  // namespace compact_io

namespace {

constexpr uint64_t kArcTypeMagic = 0x4D8F865B47CA9D59;
constexpr uint8_t kArcTypeVersion = 1;
// Words read per step, so that a damaged word count asks for no more memory
// than the stream holds.
constexpr size_t kReadChunkWords = 1 << 16;

}  // namespace

BitVectorArcTypeStore::BitVectorArcTypeStore(const std::vector<bool>& bits)
    : num_bits_(bits.size()) {
  auto words = std::make_shared<std::vector<uint64_t>>(fst::BitmapIndex::StorageSize(bits.size()));
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) fst::BitmapIndex::Set(words->data(), i);
  }
  words_ = std::move(words);
  BuildIndex();
}

BitVectorArcTypeStore::BitVectorArcTypeStore(std::unique_ptr<std::vector<uint64_t>> words,
                                             uint64_t num_bits)
    : num_bits_(num_bits), words_(std::move(words)) {
  BuildIndex();
}

// The index points into the words, so they must be in place first and stay unchanged; copies share
// both, which keeps the pointer valid. Without bits there is no index, and Rank1 answers 0 by
// itself.
void BitVectorArcTypeStore::BuildIndex() {
  if (num_bits_ == 0) return;
  index_ = std::make_shared<const fst::BitmapIndex>(words_->data(), num_bits_);
}

bool BitVectorArcTypeStore::Write(std::ostream& strm) const {
  compact_io::WriteSectionStart(strm, kArcTypeMagic, kArcTypeVersion);
  fst_io::WriteValue(strm, num_bits_);
  // A default-constructed store has no words at all and is written as zero bits and zero words.
  const int64_t count = words_ ? static_cast<int64_t>(words_->size()) : 0;
  fst_io::WriteValue(strm, count);
  if (count > 0) {
    strm.write(reinterpret_cast<const char*>(words_->data()),
               static_cast<std::streamsize>(count * sizeof(uint64_t)));
  }
  return !strm.fail() && !strm.bad();
}

std::optional<BitVectorArcTypeStore> BitVectorArcTypeStore::Read(std::istream& strm) {
  if (!compact_io::ReadSectionStart(strm, kArcTypeMagic, kArcTypeVersion)) return std::nullopt;
  uint64_t num_bits = 0;
  int64_t count = 0;
  if (!fst_io::ReadValue(strm, &num_bits) || !fst_io::ReadValue(strm, &count)) {
    return std::nullopt;
  }
  // Rank queries read every word up to the last bit.
  if (count < 0 || static_cast<uint64_t>(count) < fst::BitmapIndex::StorageSize(num_bits) ||
      num_bits > static_cast<uint64_t>(count) * 64) {
    // For example, 65 bits need two words, so a count of 1 is refused. The second test also
    // catches a bit count so large that rounding it up to words wraps around.
    return std::nullopt;
  }
  auto words = std::make_unique<std::vector<uint64_t>>();
  for (uint64_t done = 0; done < static_cast<uint64_t>(count);) {
    // A count of 100000 words is read as 65536 and then 34464.
    const size_t step = static_cast<size_t>(std::min<uint64_t>(kReadChunkWords, count - done));
    words->resize(done + step);
    strm.read(reinterpret_cast<char*>(words->data() + done),
              static_cast<std::streamsize>(step * sizeof(uint64_t)));
    // A short read stops here, before memory for the next step is requested.
    if (!strm) return std::nullopt;
    done += step;
  }
  return BitVectorArcTypeStore(std::move(words), num_bits);
}

}  // namespace speech
