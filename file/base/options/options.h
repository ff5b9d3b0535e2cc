// Ready-made file::Options values for file calls, and the legacy attribute
// set Attr_t with its mapping onto the stat message.
//
//   RETURN_IF_ERROR(file::SetContents(path, text, file::Defaults()));
//   file::Options options = file::CreationMode(0600);
//
// The shared presets are made once and never freed: callers may compare an
// options reference with file::Defaults() by address.
#ifndef TOLVA_FILE_BASE_OPTIONS_OPTIONS_H_
#define TOLVA_FILE_BASE_OPTIONS_OPTIONS_H_

#include <cstdint>
#include <string>

#include "absl/types/span.h"
#include "file/base/options/file_options.pb.h"
#include "file/base/options/stat.pb.h"

// Legacy attribute bits: 0x02 protected, 0x08 immutable, 0x20 sticky; the
// largest int32 means none given.
struct Attr_t {
  constexpr Attr_t(int32_t value = 0) : bits(value) {}  // NOLINT: plain bits convert
  int32_t bits;
};
inline constexpr Attr_t kAttrUnset{2147483647};
inline constexpr int32_t kAttrSupportedMask = 0x2A;

// Both unset, or both set and equal in the supported bits.
bool operator==(Attr_t a, Attr_t b);
inline bool operator!=(Attr_t a, Attr_t b) { return !(a == b); }

namespace file {

// Bit 1: wildcards match names beginning with "."; bit 2: names ending in
// "~"; bit 4: strict matching.
using MatchType = int;
inline constexpr MatchType kMatchDotFiles = 1;
inline constexpr MatchType kMatchRecoveryFiles = 2;
inline constexpr MatchType kMatchStrict = 4;

// Shared presets.
const Options& Defaults();
const Options& Overwrite();             // rename and copy overwrite
const Options& PartialRead();
const Options& PartialWrite();
const Options& FromMachine();           // flush type FROM_MACHINE
const Options& ImmutableAfterClose();   // close mutability IMMUTABLE
const Options& MatchStrict();
const tech::file::StatProto& Immutable();

// New messages per call.
Options AllowedPrefixes(absl::Span<const std::string> prefixes);
Options PreventParentTraversal();
Options CreationMode(uint16_t mode);
Options StatMask(tech::file::StatMask mask);
Options MatchMode(MatchType type);

// The unset value when none of immutable, protected and sticky is present.
Attr_t AttributesFromStatProto(const tech::file::StatProto& stat);
// The unset value removes the three fields; any other sets all three.
void SetStatProtoAttributes(Attr_t attrs, tech::file::StatProto* stat);
// Unsupported bits dropped; the unset value kept.
Attr_t NormalizeAttributes(Attr_t attrs);

}  // namespace file

#endif  // TOLVA_FILE_BASE_OPTIONS_OPTIONS_H_
