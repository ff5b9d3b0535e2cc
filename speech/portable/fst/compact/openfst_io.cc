// The only source of the tree that includes OpenFst's headers for these
// calls; it includes none of our logging.
#include "speech/portable/fst/compact/openfst_io.h"

#include <fst/mapped-file.h>
#include <fst/util.h>

#include <cstdint>
#include <istream>
#include <new>

namespace fst_io {
namespace {

// Bytes from the current position to the end, or -1 when the stream cannot
// tell (the position is restored either way).
int64_t Remaining(std::istream& strm) {
  const std::istream::pos_type here = strm.tellg();
  if (here == std::istream::pos_type(-1)) return -1;
  strm.seekg(0, std::ios::end);
  const std::istream::pos_type end = strm.tellg();
  strm.seekg(here);
  if (end == std::istream::pos_type(-1) || !strm) {
    strm.clear();
    strm.seekg(here);
    return -1;
  }
  return static_cast<int64_t>(end - here);
}

}  // namespace

std::shared_ptr<fst::MappedFile> AllocateRegion(size_t bytes, size_t align) {
  try {
    return std::shared_ptr<fst::MappedFile>(fst::MappedFile::Allocate(bytes, align));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::shared_ptr<fst::MappedFile> MapRegion(std::istream& strm, bool memory_map,
                                           const std::string& source, size_t bytes) {
  if (!strm) return nullptr;
  const int64_t remaining = Remaining(strm);
  if (remaining >= 0 && static_cast<uint64_t>(remaining) < bytes) return nullptr;
  try {
    return std::shared_ptr<fst::MappedFile>(fst::MappedFile::Map(&strm, memory_map, source, bytes));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const void* RegionData(const fst::MappedFile& region) { return region.data(); }

void* RegionMutableData(const fst::MappedFile& region) { return region.mutable_data(); }

bool AlignInput(std::istream& strm) { return fst::AlignInput(strm); }

bool AlignOutput(std::ostream& strm) { return fst::AlignOutput(strm); }

}  // namespace fst_io
