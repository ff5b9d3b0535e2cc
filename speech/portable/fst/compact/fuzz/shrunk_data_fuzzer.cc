// Shrunk data sections of compact transducer files. Input: a mode byte (bit
// 0: the caller asks for alignment; bit 7: the rest are values to write
// instead), a 16-bit little-endian element count, then the section's bytes.
// A section that passes the bounds check for that count decodes every
// element from a copy of exactly its words (the sanitizer sees any read
// past them) the same way through every reader, and writes back to the
// bytes it was read from. Written values read back as they were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "speech/portable/fst/compact/shrunk_data_and_reader.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/coding/shrunk_array.h"

namespace {

// Reads elements 0..n-1 of the section from private copies of its words and
// header that end exactly where they end.
void DecodeTightly(const fst::ShrunkDataAndReader& section, size_t n,
                   std::vector<uint64_t>* values) {
  const size_t words = static_cast<size_t>(section.size());
  std::unique_ptr<uint64_t[]> copy =
      ShrunkArray::Copy(absl::MakeConstSpan(section.data(), words));
  std::unique_ptr<uint64_t[]> header = ShrunkArray::Copy(absl::MakeConstSpan(section.header(), 2));
  std::unique_ptr<ShrunkArray::Reader> reader = ShrunkArray::Reader::New();
  reader->Bind(copy.get(), header.get());
  FUZZ_CHECK(reader->InBounds(n, words));
  values->clear();
  for (size_t i = 0; i < n; ++i) values->push_back(reader->Get(i));
  for (size_t i = 0; i < n; ++i) {
    FUZZ_CHECK(reader->SharedGet(i) == (*values)[i]) << "SharedGet differs at " << i;
  }
  // Backwards: every Get takes the random-access path.
  for (size_t i = n; i-- > 0;) FUZZ_CHECK(reader->Get(i) == (*values)[i]) << "Get back at " << i;

  std::unique_ptr<unsigned char[]> odd(new unsigned char[8 * words + 1]);
  if (words > 0) std::memcpy(odd.get() + 1, copy.get(), 8 * words);
  std::unique_ptr<ShrunkArray::UnalignedLittleEndianReader> unaligned =
      ShrunkArray::UnalignedLittleEndianReader::New();
  unaligned->Bind(odd.get() + 1, header.get());
  for (size_t i = 0; i < n; ++i) {
    FUZZ_CHECK(unaligned->Get(i) == (*values)[i]) << "unaligned Get differs at " << i;
  }
}

void CheckWritesBack(const fst::ShrunkDataAndReader& section, size_t n,
                     const std::vector<uint64_t>& values) {
  std::stringstream strm;
  FUZZ_CHECK(section.Write(strm));
  std::optional<fst::ShrunkDataAndReader> back =
      fst::ShrunkDataAndReader::Read(strm, false, "written", false);
  FUZZ_CHECK(back.has_value()) << "a written section is refused";
  FUZZ_CHECK(back->header()[0] == section.header()[0] && back->header()[1] == section.header()[1]);
  FUZZ_CHECK(back->size() == section.size());
  FUZZ_CHECK(section.size() == 0 ||
             std::memcmp(back->data(), section.data(), 8 * section.size()) == 0);
  FUZZ_CHECK(back->InBounds(static_cast<int64_t>(n)));
  for (size_t i = 0; i < n; ++i) FUZZ_CHECK(back->Get(i) == values[i]);
}

}  // namespace

TOLVA_FUZZ_TARGET(shrunk_data_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const size_t low = in.Byte();
  const size_t n = low | static_cast<size_t>(in.Byte()) << 8;
  const std::string rest(in.Rest());

  if (mode & 0x80) {
    // Values of every width from the bytes, two thirds of them small.
    std::vector<uint64_t> values;
    for (unsigned char b : rest) {
      values.push_back(b < 170 ? b % 6 : (b * 0x9E3779B97F4A7C15) >> (b % 64));
    }
    const fst::ShrunkDataAndReader written(values, 1 + (mode >> 1) % 3);
    FUZZ_CHECK(written.InBounds(static_cast<int64_t>(values.size())));
    if (values.empty()) return 0;
    std::vector<uint64_t> decoded;
    DecodeTightly(written, values.size(), &decoded);
    FUZZ_CHECK(decoded == values) << "written values do not read back";
    CheckWritesBack(written, values.size(), values);
    return 0;
  }

  std::istringstream strm(rest);
  std::optional<fst::ShrunkDataAndReader> read =
      fst::ShrunkDataAndReader::Read(strm, false, "fuzz", (mode & 1) != 0);
  if (!read.has_value()) return 0;
  FUZZ_CHECK(read->size() >= 0 && static_cast<size_t>(read->size()) * 8 <= rest.size());
  if (!read->InBounds(static_cast<int64_t>(n))) return 0;
  std::vector<uint64_t> values;
  DecodeTightly(*read, n, &values);
  CheckWritesBack(*read, n, values);
  return 0;
}
