// Structural checks of loaded merged-dictionary files: each file, the files
// against each other, the segment list drawn from them, each segment, and
// each segment against its dependencies and numbering. Pure functions over
// the file bytes: failures are logged at error severity (and a few printed
// to standard output) and returned as false.
//
//   std::vector<SegmentArea> segments;
//   bool ok = SanityCheckFiles(files) && SanityCrossCheckFiles(files) &&
//             ExtractSegments(files, &segments) && SanityCheckSegments(segments) &&
//             SanityCrossCheckSegments(segments);
//
// A segment that passes these checks lies inside its file and its header
// fields are in range; ValidateSegment (mergeddictformat.h) then bounds the
// offsets inside it.
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTSANITY_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTSANITY_H_

#include <cstdint>
#include <cstdio>
#include <vector>

#include "translating/native_app/dictionary/mergeddictformat.h"

namespace translating::native_app::mergeddict {

// One file: size, signature, length field, version, checksum, language
// codes and their order.
bool SanityCheckFile(const char* data, uint32_t size);
// Bytes 16 to 47 (langA, langB) and byte 6 (major version) are equal.
bool SanityCrossCheckTwoFiles(const char* a, const char* b);
// Appends the file's segments; true when the walk ends exactly at an End
// segment closing the header's length. `size` is not read: the length
// field (checked by SanityCheckFile) bounds the walk.
bool AddSegments(const char* data, uint32_t size, std::vector<SegmentArea>* segments);

// Header checks; the segment need not be 4-byte aligned.
bool SanityCheckCommon(const SegmentHeaderFull* header);
bool SanityCheckShort(const SegmentHeaderFull* header);
bool SanityCheckLong(const SegmentHeaderFull* header);
bool SanityCheckSegment(const char* segment, uint32_t length);

// The index of the nearest segment before i with that type and rawchecksum,
// or −1.
int FindPriorSegment(const std::vector<SegmentArea>& segments, int i, uint32_t type,
                     uint32_t checksum);
// Whether `segment` may number on from `prior`.
bool CheckNumGap(const SegmentHeaderFull* prior, const SegmentHeaderFull* segment);
bool SanityCrossCheckSegment(const std::vector<SegmentArea>& segments, int i,
                             const char* segment);

// Every item in order, never stopping early; true when all pass.
bool SanityCheckFiles(const std::vector<MemoryArea>& files);
bool SanityCrossCheckFiles(const std::vector<MemoryArea>& files);
// The caller empties `segments` first.
bool ExtractSegments(const std::vector<MemoryArea>& files, std::vector<SegmentArea>* segments);
bool SanityCheckSegments(const std::vector<SegmentArea>& segments);
bool SanityCrossCheckSegments(const std::vector<SegmentArea>& segments);

// Header printouts (also used by the dump).
void PrintFileHeader(FILE* out, const FileHeader* header);
void PrintSegmentHeader(FILE* out, const SegmentHeaderFull* header, int index, bool brief);

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_MERGEDDICTSANITY_H_
