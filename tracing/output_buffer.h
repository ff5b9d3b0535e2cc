// OutputBuffer: writes trace-file words (32-bit, little-endian) and chunks
// onto a stream, counting the bytes it wrote so that chunks and parts stay
// aligned to 4 bytes from the start of the save.
//
//   pelto::OutputBuffer out(&stream);
//   pelto::OutputBuffer::PartHeader parts[1] = {{0x10000, 0, 5}};
//   out.StartChunk({1, 1, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0}, parts, 1);   // 36 bytes announced
//   out.WriteBytes("hello", 5);
//   out.Align();                                                      // 3 zero bytes
#ifndef TOLVA_TRACING_OUTPUT_BUFFER_H_
#define TOLVA_TRACING_OUTPUT_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace pelto {

class OutputBuffer {
 public:
  // `length` and `part_count` are filled in by StartChunk.
  struct ChunkHeader {
    uint32_t id = 0;
    uint32_t type = 0;
    uint32_t length = 0;
    uint32_t start_time = 0;
    uint32_t end_time = 0;
    uint32_t part_count = 0;
  };
  // `offset` counts from the end of the last part header; StartChunk fills it.
  struct PartHeader {
    uint32_t type = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
  };

  // Part types.
  static constexpr uint32_t kJsonHeaderPart = 0x10000;
  static constexpr uint32_t kEventDataPart = 0x20002;
  static constexpr uint32_t kStringTablePart = 0x30000;

  static constexpr size_t kChunkHeaderBytes = 24;
  static constexpr size_t kPartHeaderBytes = 12;

  // `out` is not owned.
  explicit OutputBuffer(std::ostream* out) : out_(out) {}

  // Writes the chunk header and the part headers, with each part's offset
  // and the chunk's length (padding of every part included).
  void StartChunk(ChunkHeader header, PartHeader* parts, size_t count);
  // Zero bytes up to the next multiple of 4.
  void Align();

  void WriteWord(uint32_t word);
  void WriteWords(const uint32_t* words, size_t count);
  void WriteBytes(const char* bytes, size_t count);

  uint64_t bytes_written() const { return bytes_written_; }

  static uint32_t Padded(uint32_t length) { return (length + 3) & ~uint32_t{3}; }

 private:
  std::ostream* out_;
  uint64_t bytes_written_ = 0;
};

}  // namespace pelto

#endif  // TOLVA_TRACING_OUTPUT_BUFFER_H_
