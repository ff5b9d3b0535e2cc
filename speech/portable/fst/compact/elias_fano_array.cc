/*
 * Builds, saves and loads a read-only Elias-Fano array. The constructor encodes the values and
 * copies the encoding into a region; Read obtains such a region from a stream instead. Both then
 * make a decoder over the region's bytes and keep the two together in one shared Impl, so the
 * memory lives as long as any copy of the array. The constructor ends the process on failure,
 * while Read returns no array.
 */
#include "speech/portable/fst/compact/elias_fano_array.h"

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "absl/log/check.h"
#include "absl/status/statusor.h"
#include "absl/types/span.h"
#include "speech/portable/fst/compact/openfst_io.h"
#include "util/coding/elias_fano/elias_fano.h"

namespace speech {
namespace {

constexpr uint64_t kMagic = 0x16D557F502EE3699;
constexpr uint8_t kVersion = 1;

}  // namespace

// Still makes an encoding, so impl_ is null only after a move.
EliasFanoArray::EliasFanoArray() : EliasFanoArray(absl::Span<const uint64_t>(), false) {}

EliasFanoArray::EliasFanoArray(absl::Span<const uint64_t> values, bool select_zeros) {
  elias_fano::Encoder2 enc(select_zeros ? elias_fano::Options::ALL : elias_fano::Options::ONES,
                           elias_fano::Options::VERSION3);
  // A value below its predecessor is refused by the encoder and left out.
  for (const uint64_t& v : values) enc.Append(absl::MakeConstSpan(&v, 1));
  const absl::Span<const char> bytes = enc.Finalize();
  std::shared_ptr<fst::MappedFile> region = fst_io::AllocateRegion(bytes.size(), 16);
  CHECK(region != nullptr) << "EliasFanoArray: no memory for " << bytes.size() << " bytes";
  std::memcpy(fst_io::RegionMutableData(*region), bytes.data(), bytes.size());
  absl::StatusOr<elias_fano::Decoder> decoder = elias_fano::Decoder::Make(
      absl::MakeConstSpan(static_cast<const char*>(fst_io::RegionData(*region)), bytes.size()));
  CHECK_OK(decoder.status());
  // Moving the shared_ptr leaves the bytes in place, so the decoder's view of them stays valid.
  impl_ = std::make_shared<const Impl>(Impl{std::move(region), *std::move(decoder)});
}

bool EliasFanoArray::Write(std::ostream& strm) const {
  const absl::Span<const char> bytes =
      impl_ ? impl_->decoder.RawBytes() : absl::Span<const char>();
  const uint64_t size = bytes.size();
  fst_io::WriteValue(strm, kMagic);
  fst_io::WriteValue(strm, kVersion);
  fst_io::WriteValue(strm, size);
  // The fields before take 17 bytes, so a section starting at position 0 gets 15 zero bytes and
  // its encoding begins at 32.
  if (!fst_io::AlignOutput(strm)) return false;
  strm.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return true;
}

std::optional<EliasFanoArray> EliasFanoArray::Read(std::istream& strm, bool memory_map,
                                                   const std::string& source) {
  uint64_t magic = 0;
  uint8_t version = 0;
  uint64_t bytes = 0;
  // Reads in the order Write used. The chain stops at the first failure or mismatch, so a stream
  // with another magic is refused before its version is read.
  if (!fst_io::ReadValue(strm, &magic) || magic != kMagic || !fst_io::ReadValue(strm, &version) ||
      version != kVersion || !fst_io::ReadValue(strm, &bytes) || !fst_io::AlignInput(strm)) {
    return std::nullopt;
  }
  std::shared_ptr<fst::MappedFile> region = fst_io::MapRegion(strm, memory_map, source, bytes);
  if (region == nullptr || !strm) return std::nullopt;
  absl::StatusOr<elias_fano::Decoder> decoder = elias_fano::Decoder::Make(
      absl::MakeConstSpan(static_cast<const char*>(fst_io::RegionData(*region)), bytes));
  if (!decoder.ok()) return std::nullopt;
  return EliasFanoArray(std::make_shared<const Impl>(Impl{std::move(region), *std::move(decoder)}));
}

}  // namespace speech
