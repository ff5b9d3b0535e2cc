// ShrunkDataAndReader: one shrunk integer array (util/coding/shrunk_array.h)
// together with a reader bound to it; the unit in which compact transducer
// files keep an integer column. It is built from values, written to a
// transducer stream, and read back, where its words may be memory mapped.
//
//   fst::ShrunkDataAndReader column(values, /*complexity=*/3);
//   column.Write(out);
//   std::optional<fst::ShrunkDataAndReader> back =
//       fst::ShrunkDataAndReader::Read(in, /*memory_map=*/true, "model.fst", /*align=*/true);
//   if (!back || !back->InBounds(num_values)) { /* refuse the file */ }
//   uint64_t v = back->Get(3);
//
// Section layout (little-endian): magic 0x7EAF929D (int32), version 1
// (int32), the words' size in bytes (int64), the two header words, zero
// bytes up to a stream position that is a multiple of 16, then the words.
// Read also takes the older layout without magic and version.
//
// A read section is not checked against the element count it is meant to
// hold (the stream does not carry it): whoever knows the count calls
// InBounds before reading elements, and refuses the file when it fails.
//
// This header stays C++17 and free of logging macros, and names OpenFst's
// MappedFile without including OpenFst, so that it can be included beside
// OpenFst's headers.
#ifndef TOLVA_SPEECH_PORTABLE_FST_COMPACT_SHRUNK_DATA_AND_READER_H_
#define TOLVA_SPEECH_PORTABLE_FST_COMPACT_SHRUNK_DATA_AND_READER_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "util/coding/shrunk_array.h"

namespace fst {

class MappedFile;

class ShrunkDataAndReader {
 public:
  // The array of `values` written with `complexity` (1 to 3); with no values
  // the object is empty and has no reader.
  ShrunkDataAndReader(const std::vector<uint64_t>& values, int complexity);

  // Copies share the words and have readers of their own, so copies may be
  // read on different threads; a moved-from object has no reader or words.
  ShrunkDataAndReader(const ShrunkDataAndReader& other);
  ShrunkDataAndReader& operator=(const ShrunkDataAndReader& other);
  ShrunkDataAndReader(ShrunkDataAndReader&& other) noexcept;
  ShrunkDataAndReader& operator=(ShrunkDataAndReader&& other) noexcept;
  ~ShrunkDataAndReader();

  // Writes the section at the stream's position; false (logged) on failure.
  bool Write(std::ostream& strm) const;

  // Reads a section written by Write (or the older layout, whose parts are
  // each aligned to 16 when `align` is set). `source` names the file, for
  // memory mapping and messages. Empty (logged) on failure.
  static std::optional<ShrunkDataAndReader> Read(std::istream& strm, bool memory_map,
                                                 const std::string& source, bool align);

  // "shrunk".
  static const std::string& Type();

  // Whether elements 0 to n - 1 read from the section's own words alone, as
  // its header describes them. A section that fails holds another array
  // than its owner expects, or was cut short: refuse it like a failed read.
  bool InBounds(int64_t n) const;

  // Element access through the reader, which keeps a cursor: calls on one
  // object must not overlap. Only for objects that have a reader.
  ShrunkArray::Reader* reader() const { return reader_.get(); }
  uint64_t Get(size_t i) const { return reader_->Get(i); }

  const uint64_t* header() const { return header_; }
  const uint64_t* data() const { return data_; }
  // Words in the region.
  int64_t size() const { return size_; }

 private:
  ShrunkDataAndReader() = default;
  void BindNewReader();

  uint64_t header_[2] = {0, 0};
  const uint64_t* data_ = nullptr;
  int64_t size_ = 0;
  std::unique_ptr<ShrunkArray::Reader> reader_;
  std::shared_ptr<MappedFile> region_;
};

}  // namespace fst

#endif  // TOLVA_SPEECH_PORTABLE_FST_COMPACT_SHRUNK_DATA_AND_READER_H_
