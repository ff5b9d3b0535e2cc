/*
 * Connects protobuf parsing and serialising to buffers made of linked blocks. A parse measures the
 * bytes from a position to the end of its buffer, then reads them in place if one piece holds
 * them, or else through an input stream that walks the blocks. Serialising goes through an output
 * stream that hands out free block space. Both streams lend memory first and settle afterwards:
 * the input stream keeps the loan in pending_, while the output stream counts it in the buffer's
 * length until BackUp trims it.
 */
#include "iobuffer/message_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "absl/log/check.h"
#include "strings/bytes/cord_byte_sink.h"
#include "strings/bytes/cord_reader.h"

namespace proto2 {
namespace bridge {
namespace {

using google::protobuf::MessageLite;

// Below this, cords are copied through Next; above, pieces are shared.
constexpr int kMaxCopiedCordBytes = 511;

template <MessageLite::ParseFlags kFlags>
bool ParseFromPosition(DataPositionBase* position, MessageLite* message) {
  // A position without a buffer counts as empty input, which still goes to the parser: it succeeds
  // unless the message lacks required fields.
  const int64_t remaining = position->buffer() == nullptr
                                ? 0
                                : position->buffer()->length() - position->offset();
  // A message cannot exceed the wire format's 2 GiB limit.
  if (remaining > INT_MAX) return false;
  // An empty remainder also takes the in-place branch, since 0 >= 0. The position moves to the end
  // there even if the parse then fails.
  const absl::string_view piece = position->PeekFast();
  if (static_cast<int64_t>(piece.size()) >= remaining) {
    // The bytes stay alive in their block: the position only moves on.
    position->Skip(static_cast<size_t>(remaining));
    return message->ParseFrom<kFlags>(
        google::protobuf::StringPiece(piece.data(), static_cast<size_t>(remaining)));
  }
  // The stream's destructor runs after the parse and settles the last chunk, so the position is
  // final once this function returns. The cast is in range because of the INT_MAX check above.
  DataBufferInputStream stream(position);
  return message->ParseFrom<kFlags>(
      google::protobuf::internal::BoundedZCIS{&stream, static_cast<int>(remaining)});
}

template <MessageLite::ParseFlags kFlags>
bool ParseFromIOBufferWith(IOBuffer* buffer, MessageLite* message) {
  // The parse works on a copy of the read position. Writing it back cuts the bytes before it, so
  // that must wait until the parser has finished with them. It happens after a failed parse too,
  // which therefore consumes what it had read.
  DataPosition position(buffer->read_position());
  const bool ok = ParseFromPosition<kFlags>(&position, message);
  buffer->SetReadPosition(position);
  return ok;
}

// The serialiser hands the unused tail of its last chunk to BackUp before it returns, so the
// buffer ends exactly where the message does.
void Serialize(IOBuffer* buffer, const MessageLite& message, bool partial) {
  DataBufferOutputStream stream(buffer);
  if (partial) {
    message.SerializePartialToZeroCopyStream(&stream);
  } else {
    message.SerializeToZeroCopyStream(&stream);
  }
}

}  // namespace

// ---- DataBufferInputStream -------------------------------------------------

DataBufferInputStream::DataBufferInputStream(DataPositionBase* position)
    : position_(position), start_offset_(position->offset()) {}

// Uses the position, which must therefore outlive the stream. A last chunk that was not backed up
// counts as read in full.
DataBufferInputStream::~DataBufferInputStream() { CompletePreviousRead(); }

// Between Next and this call the position still stands at the start of the lent chunk. Clearing
// pending_ makes repeated calls harmless.
void DataBufferInputStream::CompletePreviousRead() {
  if (pending_ > 0) position_->Skip(static_cast<size_t>(pending_));
  pending_ = 0;
}

// Measured from the position, so it includes a chunk still pending; callers settle that chunk
// first.
int64_t DataBufferInputStream::Remaining() const {
  return static_cast<int64_t>(position_->Available());
}

bool DataBufferInputStream::Next(const void** data, int* size) {
  CompletePreviousRead();
  const absl::string_view piece = position_->PeekFast();
  // A piece longer than an int can express is lent in parts, the next call starting where this one
  // stopped. At the end n is 0, nothing is pending and the answer is false.
  const int n = static_cast<int>(std::min<size_t>(piece.size(), INT_MAX));
  *data = piece.data();
  *size = n;
  pending_ = n;
  return n > 0;
}

void DataBufferInputStream::BackUp(int count) {
  CHECK_GE(count, 0);
  // A parse that stops at an end-group tag backs up every byte it left,
  // which may reach into chunks before the last; such a parse fails, so the
  // earlier chunks stay read rather than ending the process.
  pending_ -= std::min(count, pending_);
  CompletePreviousRead();
}

bool DataBufferInputStream::Skip(int count) {
  CHECK_GE(count, 0);
  CompletePreviousRead();
  const int64_t remaining = Remaining();
  if (remaining < count) {
    position_->Skip(static_cast<size_t>(remaining));
    return false;
  }
  position_->Skip(static_cast<size_t>(count));
  return true;
}

int64_t DataBufferInputStream::ByteCount() const {
  // A lent chunk counts at once: offset 70 with 70 pending, from a start of 0, gives 140.
  return position_->offset() + pending_ - start_offset_;
}

bool DataBufferInputStream::ReadCord(absl::Cord* cord, int n) {
  if (n <= 0) return true;
  if (n <= kMaxCopiedCordBytes) {
    int left = n;
    const void* data;
    int size;
    while (left > 0 && Next(&data, &size)) {
      const int take = std::min(left, size);
      cord->Append(absl::string_view(static_cast<const char*>(data), take));
      left -= take;
      // Returns what the cord did not need. For n = 100 over 70-byte blocks, the second chunk
      // yields 30 bytes and 40 go back.
      if (take < size) BackUp(size - take);
    }
    return left == 0;
  }
  // CopyTo works on the position directly, so without this the chunk last lent would be copied
  // again.
  CompletePreviousRead();
  const int64_t take = std::min<int64_t>(n, Remaining());
  TOLVAx_CordByteSink sink(cord);
  position_->CopyTo(&sink, static_cast<size_t>(take));
  return take == n;
}

bool DataBufferInputStream::CopyToByteSink(TOLVAx_strings::ByteSink* sink, int n) {
  CHECK_GE(n, 0);
  CompletePreviousRead();
  const int64_t take = std::min<int64_t>(n, Remaining());
  position_->CopyTo(sink, static_cast<size_t>(take));
  return take == n;
}

// ---- DataBufferOutputStream ------------------------------------------------

DataBufferOutputStream::DataBufferOutputStream(DataBuffer* buffer)
    : buffer_(buffer), start_length_(buffer->length()) {}

bool DataBufferOutputStream::Next(void** data, int* size) {
  DataBufferBlock* last = buffer_->last_;
  if (last == nullptr || !last->writable() || last->free_space() == 0) {
    // A full block of our own means the writer wants more: grow the blocks.
    if (last != nullptr && last->writable()) buffer_->DoubleBlockSize();
    buffer_->LinkBlock(buffer_->NewBlock(buffer_->block_size_, 0, true));
    last = buffer_->last_;
  }
  const int n = static_cast<int>(std::min<int64_t>(last->free_space(), INT_MAX));
  *data = buffer_->AppendN(n);
  *size = n;
  return true;
}

// Trims the end of the buffer, whatever lies there, so nothing may be appended between Next and
// its BackUp.
void DataBufferOutputStream::BackUp(int count) { buffer_->RemoveLast(count); }

int64_t DataBufferOutputStream::ByteCount() const { return buffer_->length() - start_length_; }

bool DataBufferOutputStream::WriteAliasedRaw(const void* data, int size) {
  buffer_->AppendRawBlock(static_cast<const char*>(data), size);
  return true;
}

bool DataBufferOutputStream::WriteCord(const absl::Cord& cord) {
  if (cord.size() <= static_cast<size_t>(kMaxCopiedCordBytes)) {
    for (absl::string_view chunk : cord.Chunks()) {
      while (!chunk.empty()) {
        void* data;
        int size;
        Next(&data, &size);
        const size_t take = std::min<size_t>(chunk.size(), size);
        std::memcpy(data, chunk.data(), take);
        // Lets the following chunk continue right behind this one. With 511 bytes and blocks of
        // 128, 256 and 512, the last takes 127 and 385 go back.
        if (take < static_cast<size_t>(size)) BackUp(size - static_cast<int>(take));
        chunk.remove_prefix(take);
      }
    }
    return true;
  }
  TOLVAx_CordReader reader(cord);
  reader.CopyTo(buffer_, cord.size());
  return true;
}

DataBuffer* DataBufferOutputStream::InternalGetDestinationDataBuffer(int back, int /*ignored*/) {
  if (back > 0) BackUp(back);
  return buffer_;
}

// ---- Functions -------------------------------------------------------------

bool ParseFromDataBuffer(DataPositionBase* position, MessageLite* message) {
  return ParseFromPosition<MessageLite::kParse>(position, message);
}

bool ParsePartialFromDataBuffer(DataPositionBase* position, MessageLite* message) {
  return ParseFromPosition<MessageLite::kParsePartial>(position, message);
}

bool ParseFromDataBufferWithAliasing(DataPositionBase* position, MessageLite* message) {
  return ParseFromPosition<MessageLite::kParseWithAliasing>(position, message);
}

// Merging does not clear the message first, so repeated fields grow, whereas the parse forms start
// from an empty message.
bool MergeFromDataBuffer(DataPositionBase* position, MessageLite* message) {
  return ParseFromPosition<MessageLite::kMerge>(position, message);
}

bool ParseFromIOBuffer(IOBuffer* buffer, MessageLite* message) {
  return ParseFromIOBufferWith<MessageLite::kParse>(buffer, message);
}

// Accepts missing required fields, but malformed or truncated bytes still fail.
bool ParsePartialFromIOBuffer(IOBuffer* buffer, MessageLite* message) {
  return ParseFromIOBufferWith<MessageLite::kParsePartial>(buffer, message);
}

bool MergeFromIOBuffer(IOBuffer* buffer, MessageLite* message) {
  return ParseFromIOBufferWith<MessageLite::kMerge>(buffer, message);
}

void OutputToIOBuffer(IOBuffer* buffer, const MessageLite& message) {
  Serialize(buffer, message, false);
}

void OutputPartialToIOBuffer(IOBuffer* buffer, const MessageLite& message) {
  Serialize(buffer, message, true);
}

}  // namespace bridge
}  // namespace proto2
