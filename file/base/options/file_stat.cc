/*
 * Converts between the stat record, the stat message and the property message, and turns version
 * identifiers into decimal text and back. Both record conversions clear their output, set the
 * plain fields and run the property conversion last. The record's own time has whole seconds only,
 * so the exact nanoseconds travel in its properties and win when a message is written.
 */
#include "file/base/options/file_stat.h"

#include <limits>
#include <sstream>

#include "absl/numeric/int128.h"
#include "absl/status/status.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"

absl::StatusOr<int64_t> FileStatIdentifier::ToInt64() const {
  // Cuts the value to its low 64 bits and widens it again; the two agree only if nothing was lost.
  // For 2^63 the low half reads as -2^63, which differs, so the error is returned.
  const int64_t low = static_cast<int64_t>(absl::Int128Low64(value_));
  if (absl::int128(low) == value_) return low;
  return absl::InvalidArgumentError(
      absl::StrCat("FileStatIdentifier '", ToString(), "' can not be converted to an int64_t."));
}

std::string FileStatIdentifier::ToString() const {
  std::ostringstream text;
  text << value_;
  return text.str();
}

absl::StatusOr<FileStatIdentifier> FileStatIdentifier::FromVersion(absl::string_view text) {
  absl::int128 value;
  // Numbers beyond 128 bits fail here just as text that is no number does.
  if (!absl::SimpleAtoi(text, &value)) {
    return absl::InvalidArgumentError(absl::StrCat("Unparseable file version '", text, "'"));
  }
  return FileStatIdentifier(value);
}

namespace file {
namespace {

constexpr uint16_t kTypeMask = 0xF000;
constexpr uint16_t kFifoBits = 0x1000;
constexpr uint16_t kDirectoryBits = 0x4000;
constexpr uint16_t kRegularBits = 0x8000;
constexpr int64_t kNanosPerSecond = 1000000000;

// The fields both messages share, copied when present in `from`. The one
// difference in names (space usage) is handled by the callers.
template <typename From, typename To>
void CopySharedFields(const From& from, To* to) {
// Tests presence, not value, so an explicit 0 or false is copied too. The expansion is a bare
// `if`, so a use must not be followed by an `else`.
#define TOLVA_COPY_IF_PRESENT(field) \
  if (from.has_##field()) to->set_##field(from.field())
  TOLVA_COPY_IF_PRESENT(crc32c);
  TOLVA_COPY_IF_PRESENT(ttl_secs);
  TOLVA_COPY_IF_PRESENT(gc_delay_secs);
  TOLVA_COPY_IF_PRESENT(target_encoding);
  TOLVA_COPY_IF_PRESENT(partition);
  TOLVA_COPY_IF_PRESENT(locality);
  TOLVA_COPY_IF_PRESENT(fifo);
  TOLVA_COPY_IF_PRESENT(already_encrypted);
  TOLVA_COPY_IF_PRESENT(expiration_time);
#undef TOLVA_COPY_IF_PRESENT
// CopyFrom replaces the whole submessage: subfields that only the target had are dropped, not
// merged.
#define TOLVA_MERGE_IF_PRESENT(field) \
  if (from.has_##field()) to->mutable_##field()->CopyFrom(from.field())
  TOLVA_MERGE_IF_PRESENT(encryption_properties);
  TOLVA_MERGE_IF_PRESENT(content_properties);
  TOLVA_MERGE_IF_PRESENT(quota_accounting);
  // In FileProperties the bucket and the object share a oneof, so copying one clears the other
  // there.
  TOLVA_MERGE_IF_PRESENT(blob_v2_bucket);
  TOLVA_MERGE_IF_PRESENT(blob_v2_object);
#undef TOLVA_MERGE_IF_PRESENT
  // An empty collection counts as absent and cannot clear the target's; a filled one replaces the
  // old entries.
  if (from.extended_attributes_size() > 0) {
    *to->mutable_extended_attributes() = from.extended_attributes();
  }
  if (from.extended_results_size() > 0) *to->mutable_extended_results() = from.extended_results();
}

// Saturates: the seconds of the earliest nanosecond time, floored, are
// already beyond the nanosecond range.
int64_t SecondsToNanos(int64_t seconds) {
  int64_t nanos;
  // 9223372036 seconds is the largest count that fits; 9223372037 overflows and yields the
  // maximum.
  if (!__builtin_mul_overflow(seconds, kNanosPerSecond, &nanos)) return nanos;
  return seconds < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

}  // namespace

void ConvertFilePropertiesToStatProto(const FileProperties& properties,
                                      tech::file::StatProto* out) {
  if (out == nullptr) return;
  CopySharedFields(properties, out);
  if (properties.has_mtime_nsecs()) out->set_mtime_nsecs(properties.mtime_nsecs());
  if (properties.has_space_used()) out->mutable_space_usage()->CopyFrom(properties.space_used());
}

void ConvertStatProtoToFileProperties(const tech::file::StatProto& proto, FileProperties* out) {
  if (out == nullptr) return;
  CopySharedFields(proto, out);
  // Stores an explicit 0 even when the message has no time. The property is therefore present
  // after each read, and a later change to the record's mtime alone does not reach a message
  // written from it.
  out->set_mtime_nsecs(proto.mtime_nsecs());
  if (proto.has_space_usage()) out->mutable_space_used()->CopyFrom(proto.space_usage());
}

void ConvertFileStatToStatProto(const FileStat& stat, tech::file::StatProto* out) {
  if (out == nullptr) return;
  out->Clear();
  out->set_length(stat.length);
  out->set_mtime_nsecs(SecondsToNanos(stat.mtime));
  // Keeps the nine permission bits, so 0x89ED becomes 0x1ED; the type travels separately in
  // file_type and fifo.
  out->set_mode(stat.mode & 0x1FF);
  out->set_owner(stat.owner);
  out->set_group(stat.group);
  out->set_encoding(stat.encoding);
  SetStatProtoAttributes(stat.attributes, out);
  out->set_write_quantum(stat.write_quantum);
  switch (stat.mode & kTypeMask) {
    case kFifoBits:
      out->set_file_type(tech::file::FILE);
      out->set_fifo(true);
      break;
    case kDirectoryBits:
      out->set_file_type(tech::file::DIRECTORY);
      break;
    // Links and modes without type bits end here as well as regular files; fifo stays absent
    // unless the properties set it.
    default:
      out->set_file_type(tech::file::FILE);
      break;
  }
  out->set_version(stat.identifier.ToString());
  ConvertFilePropertiesToStatProto(stat.properties, out);
}

void ConvertStatProtoToFileStat(const tech::file::StatProto& proto, FileStat* out) {
  if (out == nullptr) return;
  out->Clear();
  out->length = proto.length();
  // Floor, so that times before the epoch land on the second they fall in.
  int64_t seconds = proto.mtime_nsecs() / kNanosPerSecond;
  // Division truncates toward zero: -1 gives quotient 0 and remainder -1, so the second becomes
  // -1, while -1000000000 has no remainder and stays at -1.
  if (proto.mtime_nsecs() % kNanosPerSecond < 0) --seconds;
  out->mtime = seconds;
  out->attributes = AttributesFromStatProto(proto);
  out->write_quantum = proto.write_quantum();
  uint16_t type_bits = 0;
  if (proto.file_type() == tech::file::FILE) {
    type_bits = proto.fifo() ? kFifoBits : kRegularBits;
  } else if (proto.file_type() == tech::file::DIRECTORY) {
    type_bits = kDirectoryBits;
  }
  out->mode = static_cast<uint16_t>(proto.mode() | type_bits);
  out->owner = proto.owner();
  out->group = proto.group();
  out->encoding = proto.encoding();
  out->identifier = file::kInvalidFileStatIdentifier;
  // The invalid identifier has the value 0, so a version of "0" cannot be told from a missing one.
  if (proto.has_version()) {
    absl::StatusOr<FileStatIdentifier> id = FileStatIdentifier::FromVersion(proto.version());
    if (id.ok()) out->identifier = *id;
  }
  ConvertStatProtoToFileProperties(proto, &out->properties);
}

}  // namespace file
