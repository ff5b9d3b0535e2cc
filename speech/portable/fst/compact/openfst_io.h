// The few OpenFst file facilities that compact transducer sections use:
// regions of words that are allocated or read (or memory mapped) from a
// stream, and the 16-byte alignment of stream positions.
//
//   std::shared_ptr<fst::MappedFile> region =
//       fst_io::MapRegion(strm, /*memory_map=*/true, "model.fst", bytes);
//   if (region == nullptr) { /* refuse the section */ }
//   const void* words = fst_io::RegionData(*region);
//
// OpenFst's headers define LOG, VLOG and CHECK of their own, which clash
// with ours: only openfst_io.cc includes them, and this header only names
// fst::MappedFile.
#ifndef TOLVA_SPEECH_PORTABLE_FST_COMPACT_OPENFST_IO_H_
#define TOLVA_SPEECH_PORTABLE_FST_COMPACT_OPENFST_IO_H_

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace fst {
class MappedFile;
}  // namespace fst

namespace fst_io {

// A fresh region of `bytes` bytes at an address aligned to `align`; null when
// the memory cannot be had.
std::shared_ptr<fst::MappedFile> AllocateRegion(size_t bytes, size_t align);

// The next `bytes` bytes of `strm` as a region: memory mapped from the file
// `source` when `memory_map` is set and the position allows it, else read.
// Null when the stream fails or, where it can tell its length, holds fewer
// bytes than asked for (so that a damaged size asks for no memory).
std::shared_ptr<fst::MappedFile> MapRegion(std::istream& strm, bool memory_map,
                                           const std::string& source, size_t bytes);

const void* RegionData(const fst::MappedFile& region);
void* RegionMutableData(const fst::MappedFile& region);

// A plain value's bytes (little-endian on the hosts we build for) written
// to or read from a stream; ReadValue is false when the stream fails.
template <typename T>
void WriteValue(std::ostream& strm, T value) {
  strm.write(reinterpret_cast<const char*>(&value), sizeof(value));
}
template <typename T>
bool ReadValue(std::istream& strm, T* value) {
  strm.read(reinterpret_cast<char*>(value), sizeof(*value));
  return static_cast<bool>(strm);
}

// Whether the transducer file at the stream's position can be handed to
// OpenFst's reader without a damaged length asking for more memory than the
// bytes hold: the header's strings, any symbol tables and, for the "vector"
// and "const" types, the state and arc counts must fit in what remains, and
// a "const" file's states must share out its arcs in order, each state's
// range inside them. Of the other types only ours ("split_compactor_...",
// whose sections check their sizes and offsets) are accepted. The position is restored; an empty string means
// the file may be read, anything else says why not.
std::string CheckFstBytes(std::istream& strm);

// Skips or writes zero bytes up to the next stream position that is a
// multiple of 16; false when the position cannot be told.
bool AlignInput(std::istream& strm);
bool AlignOutput(std::ostream& strm);

}  // namespace fst_io

#endif  // TOLVA_SPEECH_PORTABLE_FST_COMPACT_OPENFST_IO_H_
