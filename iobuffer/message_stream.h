// Protobuf messages over data buffers: zero-copy streams that read a
// DataBuffer through a position and append to one, and functions that
// parse a message from the unread bytes of a buffer or serialise one onto
// its end.
//
//   IOBuffer buf(1024, 16, 0);
//   proto2::bridge::OutputToIOBuffer(&buf, request);
//   ...
//   if (!proto2::bridge::ParseFromIOBuffer(&buf, &reply)) return Malformed();
//
// Contiguous bytes are parsed in place; bytes spread over blocks go through
// DataBufferInputStream. One buffer, one thread.
#ifndef TOLVA_IOBUFFER_MESSAGE_STREAM_H_
#define TOLVA_IOBUFFER_MESSAGE_STREAM_H_

#include <cstdint>

#include "absl/strings/cord.h"
#include "google/protobuf/io/zero_copy_stream.h"
#include "google/protobuf/message_lite.h"
#include "iobuffer/databuffer.h"
#include "iobuffer/iobuffer.h"
#include "strings/bytes/byte_sink.h"

namespace proto2 {
namespace bridge {

// Reads from a position to the end of its buffer, advancing the position.
// Bytes handed out by Next count as read once the next call (or the
// destructor) runs, less what BackUp gives back.
class DataBufferInputStream : public google::protobuf::io::ZeroCopyInputStream {
 public:
  explicit DataBufferInputStream(DataPositionBase* position);
  DataBufferInputStream(const DataBufferInputStream&) = delete;
  DataBufferInputStream& operator=(const DataBufferInputStream&) = delete;
  ~DataBufferInputStream() override;

  bool Next(const void** data, int* size) override;
  void BackUp(int count) override;
  // Past the end: the position moves to the end and the answer is false.
  bool Skip(int count) override;
  int64_t ByteCount() const override;

  // Appends up to n bytes to *cord, sharing large pieces; false when fewer
  // than n were available.
  bool ReadCord(absl::Cord* cord, int n);
  // Copies up to n bytes to the sink; false when fewer than n were available.
  bool CopyToByteSink(TOLVAx_strings::ByteSink* sink, int n);
  bool AllowsAliasing() const { return true; }

 private:
  void CompletePreviousRead();
  int64_t Remaining() const;

  DataPositionBase* position_;
  int64_t start_offset_;
  int pending_ = 0;
};

// Appends to a buffer; Next hands out the free space of the last block,
// already counted in the buffer's length until BackUp gives it back.
class DataBufferOutputStream : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  explicit DataBufferOutputStream(DataBuffer* buffer);
  DataBufferOutputStream(const DataBufferOutputStream&) = delete;
  DataBufferOutputStream& operator=(const DataBufferOutputStream&) = delete;

  bool Next(void** data, int* size) override;
  void BackUp(int count) override;
  int64_t ByteCount() const override;
  // More than 64 bytes are linked, not copied: they must outlive the
  // buffer's hold on them, unchanged.
  bool WriteAliasedRaw(const void* data, int size) override;
  bool AllowsAliasing() const override { return true; }

  // Large cords are linked as external memory rather than copied.
  bool WriteCord(const absl::Cord& cord);
  // Gives back `back` bytes of the last Next and answers the buffer, for a
  // writer that appends to it directly.
  DataBuffer* InternalGetDestinationDataBuffer(int back, int ignored);

 private:
  DataBuffer* buffer_;
  int64_t start_length_;
};

// Each parses every byte from the position to the end of its buffer, as
// the protobuf functions of the same name do on a string; the position ends
// after the bytes the parser consumed.
bool ParseFromDataBuffer(DataPositionBase* position, google::protobuf::MessageLite* message);
bool ParsePartialFromDataBuffer(DataPositionBase* position,
                                google::protobuf::MessageLite* message);
// The message may keep references into the buffer's bytes.
bool ParseFromDataBufferWithAliasing(DataPositionBase* position,
                                     google::protobuf::MessageLite* message);
bool MergeFromDataBuffer(DataPositionBase* position, google::protobuf::MessageLite* message);

// The same over the unread bytes of an IOBuffer, consuming what was parsed.
bool ParseFromIOBuffer(IOBuffer* buffer, google::protobuf::MessageLite* message);
bool ParsePartialFromIOBuffer(IOBuffer* buffer, google::protobuf::MessageLite* message);
bool MergeFromIOBuffer(IOBuffer* buffer, google::protobuf::MessageLite* message);

// Serialise onto the end of the buffer (the partial form skips the
// required-fields check).
void OutputToIOBuffer(IOBuffer* buffer, const google::protobuf::MessageLite& message);
void OutputPartialToIOBuffer(IOBuffer* buffer, const google::protobuf::MessageLite& message);

}  // namespace bridge
}  // namespace proto2

#endif  // TOLVA_IOBUFFER_MESSAGE_STREAM_H_
