/*
 * Vets loaded merged dictionaries in stages meant to run in order: file headers, agreement between
 * files, the walk that lists segments, segment headers, and last the links between segments. The
 * walk stores pointers into the file bytes, so those buffers must outlive the list. Header fields
 * are copied out with memcpy before use, since a segment need not be aligned. The functions that
 * take a whole list go on after a failure, so one run reports each bad item.
 */
#include "translating/native_app/dictionary/mergeddictsanity.h"

#include <algorithm>
#include <cstring>

#include "absl/log/log.h"

namespace translating::native_app::mergeddict {
namespace {

// A copy of a segment's header: the 16 common bytes, and the long part as
// far as the segment's own length reaches (zeros past it). Segments of a
// list that failed its checks may be short or unaligned.
SegmentHeaderFull CopyHeader(const char* segment, uint32_t length) {
  SegmentHeaderFull header{};
  // These 16 bytes are copied whatever the length says, so the caller must guarantee that they are
  // readable.
  std::memcpy(&header, segment, kShortHeaderSize);
  // The segment's own length caps the copy: a length of 20 brings in 4 bytes past the common part,
  // and 16 or less brings in none.
  const uint32_t more = std::min<uint32_t>(length, kLongHeaderSize);
  if (more > kShortHeaderSize) {
    std::memcpy(reinterpret_cast<char*>(&header) + kShortHeaderSize, segment + kShortHeaderSize,
                more - kShortHeaderSize);
  }
  return header;
}

// The fields of the long part stay zero in this copy, so firstnum and nextnum must not be taken
// from it.
SegmentHeaderFull CopyCommonHeader(const void* segment) {
  SegmentHeaderFull header{};
  std::memcpy(&header, segment, kShortHeaderSize);
  return header;
}

// The checksum comes last because && stops at the first failure: it reads h.length bytes, and by
// then that length is known to be within kMaxSegmentSize. The bytes must also be readable, which
// AddSegments provides by listing only segments that end inside the file's length.
bool CommonFieldsOk(const SegmentHeaderFull& h, const void* segment) {
  return h.segment < kNumSegmentTypes && h.version_major != 0 && h.length % 4 == 0 &&
         h.depend_src_type < kNumSegmentTypes && h.length <= kMaxSegmentSize &&
         h.depend_targ_type < kNumSegmentTypes &&
         CalcChecksum(segment, h.length) == kChecksumIntact;
}

}  // namespace

// The order matters: the size limits come before the header copy, and the length field is held to
// `size` before the checksum reads that many bytes. A length below `size` is accepted.
bool SanityCheckFile(const char* data, uint32_t size) {
  if (data == nullptr) return false;
  if (size < kMinFileSize || size > kMaxFileSize) return false;
  FileHeader h;
  std::memcpy(&h, data, sizeof(h));
  if (h.length > size) return false;
  if (h.length < kFileHeaderSize) return false;
  if (LoadU32(data) != kFileSignatureWord) return false;
  uint16_t half;
  std::memcpy(&half, data + 4, sizeof(half));
  if (half != kFileSignatureHalf) return false;
  if (h.length % 4 != 0) return false;
  if (h.version_major == 0) return false;
  // The sum is compared with one constant, not with the header's rawchecksum field.
  if (CalcChecksum(data, h.length) != kChecksumIntact) return false;
  // The language codes fill 16 bytes each, from 16 and from 32, so a zero in the last byte proves
  // that the code ends inside its field.
  if (data[31] != 0 || data[47] != 0) return false;
  if (std::memcmp(h.lang_a, h.lang_b, sizeof(h.lang_a)) > 0) return false;
  return true;
}

// Both pointers need 48 readable bytes; SanityCrossCheckFiles tests the sizes before it calls.
bool SanityCrossCheckTwoFiles(const char* a, const char* b) {
  return std::memcmp(a + 16, b + 16, 32) == 0 && a[6] == b[6];
}

bool AddSegments(const char* data, uint32_t size, std::vector<SegmentArea>* segments) {
  if (data == nullptr || size < kFileHeaderSize) return false;
  const uint32_t length = LoadU32(data + 8);
  // The length field bounds the walk; a file that does not hold that many
  // bytes (which SanityCheckFile refuses) is not walked at all.
  if (length <= kFileHeaderSize || length > size) return false;
  // 64 bits keep offset + n from wrapping: with offset 48 and n 0xFFFFFFF0, a 32-bit sum would be
  // 32 and pass the bound in the loop.
  uint64_t offset = kFileHeaderSize;
  bool at_end = false;
  // A whole common header must remain, so even an entry with a shorter length has 16 readable
  // bytes at its start, as CopyCommonHeader requires. The offset cannot exceed length here, so the
  // subtraction does not wrap.
  while (length - offset >= kShortHeaderSize) {
    const uint32_t n = LoadU32(data + offset + 8);
    if (offset + n > length) return false;
    // The limit counts entries already in the vector, those of earlier files included. It also
    // ends the loop when a zero length keeps offset in place.
    if (segments->size() >= kMaxSegments) return false;
    segments->push_back(
        SegmentArea{data + offset, n, static_cast<uint32_t>(offset)});
    uint16_t type;
    std::memcpy(&type, data + offset, sizeof(type));
    offset += n;
    // An End type stops the walk even when bytes remain; offset then falls short of length and the
    // final test fails.
    if (offset >= length || type == kSegEnd) {
      at_end = type == kSegEnd;
      break;
    }
  }
  return at_end && offset == length;
}

bool SanityCheckCommon(const SegmentHeaderFull* header) {
  return CommonFieldsOk(CopyCommonHeader(header), header);
}

bool SanityCheckShort(const SegmentHeaderFull* header) {
  const SegmentHeaderFull h = CopyCommonHeader(header);
  if (!CommonFieldsOk(h, header)) {
    std::printf("BAD: SanityCheckCommon not OK.\n");
    return false;
  }
  // Short segments have no dependency checksums to search by, so a dependency type on one is
  // refused.
  if (h.depend_src_type != 0 || h.depend_targ_type != 0) return false;
  if (h.length > kMaxShortSegmentSize) return false;
  if (h.segment == kSegEnd && h.length != kEndSegmentSize) return false;
  return true;
}

bool SanityCheckLong(const SegmentHeaderFull* header) {
  if (!SanityCheckCommon(header)) {
    std::printf("BAD: SanityCheckCommon not OK.\n");
    return false;
  }
  return true;
}

// `length` is the listed size, while the checkers read the header's own field. AddSegments fills
// the list from that field, so the two agree for a walked list.
bool SanityCheckSegment(const char* segment, uint32_t length) {
  if (segment == nullptr || length < kMinSegmentSize || length > kMaxSegmentSize) return false;
  const auto* header = reinterpret_cast<const SegmentHeaderFull*>(segment);
  uint16_t type;
  std::memcpy(&type, segment, sizeof(type));
  return IsShortSegmentType(type) ? SanityCheckShort(header) : SanityCheckLong(header);
}

int FindPriorSegment(const std::vector<SegmentArea>& segments, int i, uint32_t type,
                     uint32_t checksum) {
  // An i past the end is clamped, so 5 with two entries starts at index 1; an i of 0 or less gives
  // -1.
  for (int j = std::min<int>(i, static_cast<int>(segments.size())) - 1; j >= 0; --j) {
    const SegmentHeaderFull h = CopyCommonHeader(segments[j].segment);
    if (h.segment == type && h.rawchecksum == checksum) return j;
  }
  return -1;
}

bool CheckNumGap(const SegmentHeaderFull* prior, const SegmentHeaderFull* segment) {
  if (IsShortSegmentType(prior->segment)) return true;
  // Clearing the lowest bit folds the two language variants of a type together (5 becomes 4), so
  // one comparison exempts both.
  const uint32_t family = segment->segment & ~1u;
  if (family == kSegEnd || family == kSegTargetLangModelLangA ||
      family == kSegTranslatesLangA) {
    return true;
  }
  // A differing lowest bit means the segments belong to different languages, whose numbers are not
  // compared.
  if ((prior->segment ^ segment->segment) & 1) return true;
  // nextnum is one past the last number used: after a prior holding 2 and 3 it is 4, and firstnum
  // must be 4.
  return segment->firstnum == prior->nextnum;
}

bool SanityCrossCheckSegment(const std::vector<SegmentArea>& segments, int i,
                             const char* segment) {
  // For an index outside the list the length is unknown, and the segment must then hold a whole
  // long header.
  const uint32_t length =
      i >= 0 && i < static_cast<int>(segments.size()) ? segments[i].length : kLongHeaderSize;
  const SegmentHeaderFull h = CopyHeader(segment, length);
  if (IsShortSegmentType(h.segment)) return true;
  // Equal numbers pass: they describe an empty range.
  if (h.nextnum < h.firstnum) {
    LOG(ERROR) << "FindPriorSegment[" << i << "] Source/Target range numbers wrong order.";
    return false;
  }
  // A source numbering error is only noted here, so that the target is still examined; the other
  // failures return at once.
  bool ok = true;
  if (h.depend_src_type != 0) {
    const int j = FindPriorSegment(segments, i, h.depend_src_type, h.depend_src);
    if (j < 0) {
      LOG(ERROR) << "FindPriorSegment[" << i << "] src not OK.";
      return false;
    }
    const SegmentHeaderFull prior = CopyHeader(segments[j].segment, segments[j].length);
    if (!CheckNumGap(&prior, &h)) {
      LOG(ERROR) << "CheckNumGap[" << i << "," << j << "] src not OK.";
      ok = false;
    }
  }
  if (h.depend_targ_type != 0) {
    const int j = FindPriorSegment(segments, i, h.depend_targ_type, h.depend_targ);
    if (j < 0) {
      LOG(ERROR) << "FindPriorSegment[" << i << "] targ not OK.";
      return false;
    }
    const SegmentHeaderFull prior = CopyHeader(segments[j].segment, segments[j].length);
    if (!CheckNumGap(&prior, &h)) {
      LOG(ERROR) << "CheckNumGap[" << i << "," << j << "] targ not OK.";
      return false;
    }
  }
  return ok;
}

bool SanityCheckFiles(const std::vector<MemoryArea>& files) {
  bool ok = true;
  for (size_t i = 0; i < files.size(); ++i) {
    const char* data = reinterpret_cast<const char*>(files[i].data);
    if (SanityCheckFile(data, files[i].size)) continue;
    ok = false;
    LOG(ERROR) << "File not OK: " << i;
    // The header is printed only if the file holds all of it; otherwise its size is logged.
    if (files[i].size < kFileHeaderSize) {
      LOG(ERROR) << " File length too short: " << files[i].size;
    } else if (data != nullptr) {
      PrintFileHeader(stdout, reinterpret_cast<const FileHeader*>(data));
    }
  }
  return ok;
}

// The first file is the reference, so if it lacks a whole header, each file fails, the first
// included. An empty list passes.
bool SanityCrossCheckFiles(const std::vector<MemoryArea>& files) {
  bool ok = true;
  for (size_t i = 0; i < files.size(); ++i) {
    // A file without a whole header (refused by SanityCheckFile already)
    // has no language codes to compare.
    const bool whole = files[0].data != nullptr && files[0].size >= kFileHeaderSize &&
                       files[i].data != nullptr && files[i].size >= kFileHeaderSize;
    if (whole && SanityCrossCheckTwoFiles(reinterpret_cast<const char*>(files[i].data),
                                          reinterpret_cast<const char*>(files[0].data))) {
      continue;
    }
    ok = false;
    LOG(ERROR) << "File not OK: " << i;
  }
  return ok;
}

// Segments added before a file fails stay in the list, so it is complete only when this returns
// true.
bool ExtractSegments(const std::vector<MemoryArea>& files, std::vector<SegmentArea>* segments) {
  bool ok = true;
  for (const MemoryArea& file : files) {
    if (!AddSegments(reinterpret_cast<const char*>(file.data), file.size, segments)) ok = false;
  }
  return ok;
}

bool SanityCheckSegments(const std::vector<SegmentArea>& segments) {
  bool ok = true;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (SanityCheckSegment(segments[i].segment, segments[i].length)) continue;
    ok = false;
    LOG(ERROR) << "Segment not OK: " << i;
    if (segments[i].length < kMinSegmentSize) {
      LOG(ERROR) << "Segment length too short: " << segments[i].length;
    } else if (segments[i].segment != nullptr) {
      PrintSegmentHeader(stdout, reinterpret_cast<const SegmentHeaderFull*>(segments[i].segment),
                         static_cast<int>(i), /*brief=*/true);
    }
  }
  return ok;
}

bool SanityCrossCheckSegments(const std::vector<SegmentArea>& segments) {
  bool ok = true;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (SanityCrossCheckSegment(segments, static_cast<int>(i), segments[i].segment)) continue;
    ok = false;
    LOG(ERROR) << "Segment not OK: " << i;
  }
  return ok;
}

void PrintFileHeader(FILE* out, const FileHeader* header) {
  FileHeader h;
  std::memcpy(&h, header, sizeof(h));
  std::fprintf(out, "signature=%02x%02x%02x%02x%02x%02x ", h.signature[0], h.signature[1],
               h.signature[2], h.signature[3], h.signature[4], h.signature[5]);
  std::fprintf(out, "file_version=%02d.%02d length=%-7d rawchecksum=%08x\n", h.version_major,
               h.version_minor, static_cast<int>(h.length), h.rawchecksum);
  // The codes are NUL-padded; an unterminated one prints its 16 bytes.
  std::fprintf(out, "    langA=%.*s    langB=%.*s\n",
               static_cast<int>(strnlen(h.lang_a, sizeof(h.lang_a))), h.lang_a,
               static_cast<int>(strnlen(h.lang_b, sizeof(h.lang_b))), h.lang_b);
}

void PrintSegmentHeader(FILE* out, const SegmentHeaderFull* header, int index, bool brief) {
  const char* bytes = reinterpret_cast<const char*>(header);
  // The common part is copied first because its length field decides how much of the long header
  // may be read.
  const SegmentHeaderFull common = CopyCommonHeader(header);
  const SegmentHeaderFull h = CopyHeader(bytes, common.length);
  std::fprintf(out, "[%d] segment=[%04x] %-20s version=%02d.%02d length=%-7d rawchecksum=%08x\n",
               index, h.segment, SegmentTypeName(h.segment), h.version_major, h.version_minor,
               static_cast<int>(h.length), h.rawchecksum);
  if (!IsShortSegmentType(h.segment)) {
    std::fprintf(out, "     depend_src=%08x, depend_targ=%08x, firstnum=%d, nextnum=%d (%d)\n",
                 h.depend_src, h.depend_targ, static_cast<int>(h.firstnum),
                 static_cast<int>(h.nextnum), static_cast<int>(h.nextnum - h.firstnum));
    if (brief) return;
    if (h.length > 47) {
      uint32_t w[4];
      std::memcpy(w, bytes + 32, sizeof(w));
      uint32_t w0, w1, w2, w3, w4, w5;
      // The third word, at byte 40, is split into the six numbers shown in parentheses.
      UnpackBitWidths(w[2], &w0, &w1, &w2, &w3, &w4, &w5);
      std::fprintf(out, "     %08x %08x %08x %08x (%d %d %d %d %d %d)\n", w[0], w[1], w[2], w[3],
                   w0, w1, w2, w3, w4, w5);
    }
    // The row at 48 needs 64 bytes. The rows at 64 and 80 share a limit of 96, so they appear
    // together or not at all: length 80 prints one row, length 108 all three.
    for (uint32_t start : {48u, 64u, 80u}) {
      if (h.length <= (start == 48 ? 63u : 95u)) break;
      uint32_t w[4];
      std::memcpy(w, bytes + start, sizeof(w));
      std::fprintf(out, "     %08x %08x %08x %08x\n", w[0], w[1], w[2], w[3]);
    }
  }
  if (h.segment == kSegEnd) std::fprintf(out, "\n");
}

}  // namespace translating::native_app::mergeddict
