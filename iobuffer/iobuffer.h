// IOBuffer: a DataBuffer with a read position. Producers append at the
// end; consumers read from the read position; consumed bytes are cut from
// the front when a reader consumes, when the read position is set, and when
// WriteFD drains the buffer. Bytes move to and from file descriptors with
// vectored I/O straight from and into block memory.
//
//   IOBuffer buf(1024, 16, 0);
//   buf.Append("abc", 3);
//   std::string s = std::string("def");
//   buf.AppendStringDestructive(&s);     // takes the string's memory
//   buf.WriteFD(fd, buf.readable());     // writes "abcdef", buffer drained
//
// Appends other than AppendN and the byte-sink operations of DataBuffer
// consume a pending line feed (SnarfLineFeed). Single-threaded.
#ifndef TOLVA_IOBUFFER_IOBUFFER_H_
#define TOLVA_IOBUFFER_IOBUFFER_H_

#include <cstdint>
#include <memory>
#include <string>

#include "absl/strings/cord.h"
#include "iobuffer/databuffer.h"
#include "strings/pieces/memblock.h"

class IOBuffer : public DataBuffer {
 public:
  // The DataBuffer's sizes; the read position starts at the first byte.
  IOBuffer(int max_block_size, int prepend_space, int block_size);
  ~IOBuffer() override;

  // Drops all bytes and the read state; the block sizes stay.
  void Clear();
  // Exchanges bytes and read state (not the scratch string).
  void Swap(IOBuffer& other);

  // Unread bytes: from the read position to the end.
  int64_t readable() const { return static_cast<int64_t>(read_position_.Available()); }
  bool IsEmpty() const { return readable() == 0; }
  const TrackingDataPosition& read_position() const { return read_position_; }
  // The most unread bytes ReadFD may leave in the buffer; -1 for no limit.
  int64_t read_limit() const { return read_limit_; }
  void set_read_limit(int64_t limit) { read_limit_ = limit; }
  // A line feed at the read position is to be consumed once data is there
  // (the line before it ended in a carriage return).
  bool pending_line_feed() const { return pending_line_feed_; }
  void set_pending_line_feed(bool pending) { pending_line_feed_ = pending; }
  int64_t consumed() const { return consumed_; }

  char* AppendN(int64_t n) { return DataBuffer::AppendN(n); }
  // Moves all unread bytes of src here; src ends empty.
  void AppendIOBuffer(IOBuffer* src);
  // Moves the first n unread bytes of src here (n at most src->readable()).
  void AppendIOBufferN(IOBuffer* src, int64_t n);
  // Copies src's unread bytes, sharing large pieces; src keeps them.
  void AppendIOBufferNonDestructive(const IOBuffer& src);
  void AppendIOBufferNonDestructiveN(const IOBuffer& src, int64_t n);
  // Takes the string's memory without copying; *s is left empty.
  void AppendStringDestructive(std::string* s);
  void AppendMemBlock(std::unique_ptr<TOLVAx_strings::MemBlock> block);
  void AppendRawBlock(const char* data, int64_t n);
  // Large cord pieces are linked as external memory.
  void AppendCord(const absl::Cord& cord);

  // Copies of the unread bytes; nothing is consumed.
  std::string ToString() const;
  absl::Cord ToCord() const;
  std::string DebugString() const;

  // Consumes a line feed at the read position when one is pending.
  void SnarfLineFeed();
  // Moves the read position to `pos` (a position of this buffer) and cuts
  // the bytes before it.
  void SetReadPosition(const DataPositionBase& pos);
  // Consumes the next n unread bytes (n at most readable()).
  void Consume(int64_t n);
  // Appends all unread bytes to *out and consumes them.
  void ReadAllToString(std::string* out);

  // Writes up to n unread bytes and consumes them: the bytes written, else
  // the failing call's result (0, or -1 with errno). A negative n logs
  // "Invalid length: n" and gives -1.
  int64_t WriteFD(int fd, int64_t n);
  // Reads up to n bytes onto the end, until n or end of file: the bytes
  // read, else the failing call's result. Against a full read limit -1 with
  // errno ENOMEM. Interrupted calls are not retried.
  int64_t ReadFD(int fd, int64_t n);

  // Cuts the unread bytes to `length`; false, nothing changed, when fewer
  // are unread or length is negative.
  bool TruncateToLength(int64_t length);

 private:
  // Cuts the consumed bytes unless a mark keeps them.
  void CutConsumed();
  void ReleaseScratch();

  TrackingDataPosition read_position_;
  std::unique_ptr<TrackingDataPosition> mark_;
  int64_t consumed_ = 0;
  std::string scratch_;
  int64_t read_limit_ = -1;
  bool pending_line_feed_ = false;
};

#endif  // TOLVA_IOBUFFER_IOBUFFER_H_
