// Message wire form read from and written to an absl::Cord without
// flattening it: a zero-copy input stream over the Cord's chunks, and the
// parse and append helpers built on it.
//
//   absl::Cord contents = ...;                 // any number of chunks
//   if (!file::ParsePartialFromCord(contents, &message)) return Bad();
//   absl::Cord out;
//   file::AppendToCord(message, &out);        // serialised bytes appended
#ifndef TOLVA_FILE_BASE_STREAMS_CORD_STREAM_H_
#define TOLVA_FILE_BASE_STREAMS_CORD_STREAM_H_

#include <cstddef>
#include <cstdint>

#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "google/protobuf/io/zero_copy_stream.h"
#include "google/protobuf/message_lite.h"

namespace file {

// Hands out the Cord's chunks as they are (pieces of at most INT_MAX bytes).
// The Cord must outlive the stream and must not change while it is read.
class CordInputStream : public google::protobuf::io::ZeroCopyInputStream {
 public:
  explicit CordInputStream(const absl::Cord* cord);
  CordInputStream(const CordInputStream&) = delete;
  CordInputStream& operator=(const CordInputStream&) = delete;

  bool Next(const void** data, int* size) override;
  // `count` must be at most the size of the last piece handed out, and the
  // call must follow that Next directly.
  void BackUp(int count) override;
  // False when the Cord ends first (everything up to its end is skipped).
  bool Skip(int count) override;
  int64_t ByteCount() const override { return position_; }

 private:
  // Makes `rest_` the next non-empty chunk; false at the end.
  bool LoadChunk();

  absl::Cord::ChunkIterator it_;
  absl::Cord::ChunkIterator end_;
  absl::string_view rest_;  // unread bytes of the current chunk
  size_t last_size_ = 0;    // what the last Next handed out, for BackUp
  int64_t position_ = 0;
};

// Parses the Cord's bytes into `message` (cleared first) without checking
// required fields; false on malformed wire data.
bool ParsePartialFromCord(const absl::Cord& cord, google::protobuf::MessageLite* message);

// Appends the message's wire form to `out` without flattening it; false when
// the message cannot be serialised (beyond 2 GiB).
bool AppendToCord(const google::protobuf::MessageLite& message, absl::Cord* out);

}  // namespace file

#endif  // TOLVA_FILE_BASE_STREAMS_CORD_STREAM_H_
