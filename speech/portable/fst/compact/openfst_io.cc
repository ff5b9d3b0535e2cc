// The only source of the tree that includes OpenFst's headers for these
// calls; it includes none of our logging.
#include "speech/portable/fst/compact/openfst_io.h"

#include <fst/fst.h>
#include <fst/mapped-file.h>
#include <fst/util.h>

#include <algorithm>
#include <cstdint>
#include <istream>
#include <new>
#include <string>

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

// Walks a transducer file's bytes by the layout OpenFst writes, refusing
// every length field that reaches past the end.
class ByteWalk {
 public:
  ByteWalk(std::istream& strm, int64_t size) : strm_(strm), left_(size) {}

  int64_t left() const { return left_; }

  template <typename T>
  bool Value(T* value) {
    if (left_ < static_cast<int64_t>(sizeof(T)) || !ReadValue(strm_, value)) return false;
    left_ -= sizeof(T);
    return true;
  }
  bool Skip(int64_t bytes) {
    if (bytes < 0 || bytes > left_) return false;
    strm_.seekg(bytes, std::ios::cur);
    left_ -= bytes;
    return static_cast<bool>(strm_);
  }
  bool Bytes(void* out, int64_t bytes) {
    if (bytes < 0 || bytes > left_) return false;
    strm_.read(static_cast<char*>(out), bytes);
    left_ -= bytes;
    return static_cast<bool>(strm_);
  }
  // A length-prefixed string, skipped; its text when `text` is given.
  bool String(std::string* text = nullptr) {
    int32_t length = 0;
    if (!Value(&length) || length < 0 || length > left_) return false;
    if (text == nullptr) return Skip(length);
    text->resize(length);
    strm_.read(text->data(), length);
    left_ -= length;
    return static_cast<bool>(strm_);
  }
  // Up to the next stream position that is a multiple of 16, as OpenFst's
  // AlignInput does.
  bool Align() {
    const int64_t at = static_cast<int64_t>(strm_.tellg());
    return at >= 0 && Skip((16 - at % 16) % 16);
  }

 private:
  std::istream& strm_;
  int64_t left_;
};

bool SymbolTableFits(ByteWalk& walk) {
  int32_t magic = 0;
  int64_t available_key = 0, size = 0;
  if (!walk.Value(&magic) || !walk.String() || !walk.Value(&available_key) ||
      !walk.Value(&size)) {
    return false;
  }
  // Each symbol is at least a length and a key.
  if (size < 0 || size > walk.left() / 12) return false;
  for (int64_t i = 0; i < size; ++i) {
    int64_t key = 0;
    if (!walk.String() || !walk.Value(&key)) return false;
  }
  return true;
}

// A "const" transducer's state: final weight, first arc, arc count and the
// input and output epsilon counts.
constexpr int64_t kConstStateBytes = 20;

// OpenFst indexes the arcs by each state's first arc and count unchecked:
// the states must share out the arcs in order, each range inside them, and
// their counts must add up to the header's total.
std::string CheckConstStates(ByteWalk& walk, int64_t states, int64_t arcs) {
  constexpr int64_t kBatch = 1024;
  uint32_t record[kBatch * kConstStateBytes / 4];
  int64_t next_arc = 0;
  for (int64_t first = 0; first < states; first += kBatch) {
    const int64_t count = std::min(kBatch, states - first);
    if (!walk.Bytes(record, count * kConstStateBytes)) {
      return "the FST's state and arc counts do not fit in the file";
    }
    for (int64_t i = 0; i < count; ++i) {
      const uint32_t* state = record + i * 5;
      const int64_t pos = state[1], narcs = state[2], niepsilons = state[3], noepsilons = state[4];
      const std::string which = "the arcs of FST state " + std::to_string(first + i);
      if (pos != next_arc) {
        return which + " start at " + std::to_string(pos) + ", not where the previous state's end (" +
               std::to_string(next_arc) + ")";
      }
      if (narcs > arcs - pos) {
        return which + " (" + std::to_string(narcs) + " from " + std::to_string(pos) +
               ") reach past the FST's " + std::to_string(arcs) + " arcs";
      }
      if (niepsilons > narcs || noepsilons > narcs) {
        return "FST state " + std::to_string(first + i) + " counts more epsilon arcs than arcs";
      }
      next_arc = pos + narcs;
    }
  }
  if (next_arc != arcs) {
    return "the FST's states hold " + std::to_string(next_arc) + " arcs, not the header's " +
           std::to_string(arcs);
  }
  return "";
}

// The first word of every OpenFst file.
constexpr int32_t kFstMagicNumber = 2125659606;

std::string CheckBytes(std::istream& strm, int64_t size) {
  ByteWalk walk(strm, size);
  int32_t magic = 0, version = 0, flags = 0;
  uint64_t properties = 0;
  int64_t start_state = 0, states = 0, arcs = 0;
  std::string type, arc_type;
  if (!walk.Value(&magic) || magic != kFstMagicNumber) return "not an FST file";
  if (!walk.String(&type) || !walk.String(&arc_type) || !walk.Value(&version) ||
      !walk.Value(&flags) || !walk.Value(&properties) || !walk.Value(&start_state) ||
      !walk.Value(&states) || !walk.Value(&arcs)) {
    return "the FST header does not fit in the file";
  }
  if (((flags & fst::FstHeader::HAS_ISYMBOLS) != 0 && !SymbolTableFits(walk)) ||
      ((flags & fst::FstHeader::HAS_OSYMBOLS) != 0 && !SymbolTableFits(walk))) {
    return "a symbol table does not fit in the file";
  }
  if (type.rfind("split_compactor_", 0) == 0) return "";
  if (arc_type != "standard") return "FST arc type " + arc_type + " is not supported";
  constexpr int64_t kArcBytes = 16;  // input, output, weight, next state
  if (type == "const") {
    constexpr int kAlignedFileVersion = 1;
    const bool aligned = (flags & fst::FstHeader::IS_ALIGNED) != 0 || version == kAlignedFileVersion;
    if (states < 0 || arcs < 0 || states > walk.left() / kConstStateBytes ||
        arcs > walk.left() / kArcBytes || (aligned && !walk.Align())) {
      return "the FST's state and arc counts do not fit in the file";
    }
    std::string problem = CheckConstStates(walk, states, arcs);
    if (!problem.empty()) return problem;
    if ((aligned && !walk.Align()) || !walk.Skip(arcs * kArcBytes)) {
      return "the FST's state and arc counts do not fit in the file";
    }
    return "";
  }
  if (type != "vector") return "FST type " + type + " is not supported";
  constexpr int64_t kStateBytes = 12;  // final weight, arc count
  if (states != fst::kNoStateId && (states < 0 || states > walk.left() / kStateBytes)) {
    return "the FST's state count does not fit in the file";
  }
  for (int64_t s = 0; states == fst::kNoStateId ? walk.left() > 0 : s < states; ++s) {
    float final_weight = 0;
    int64_t state_arcs = 0;
    if (!walk.Value(&final_weight) || !walk.Value(&state_arcs) || state_arcs < 0 ||
        state_arcs > walk.left() / kArcBytes || !walk.Skip(state_arcs * kArcBytes)) {
      return "the arcs of an FST state do not fit in the file";
    }
  }
  return "";
}

}  // namespace

std::string CheckFstBytes(std::istream& strm) {
  const std::istream::pos_type here = strm.tellg();
  const int64_t size = Remaining(strm);
  if (!strm || size < 0) return "the FST stream cannot tell its length";
  std::string problem = CheckBytes(strm, size);
  strm.clear();
  strm.seekg(here);
  return problem;
}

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
