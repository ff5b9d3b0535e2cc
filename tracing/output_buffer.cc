/*
 * Writes chunk headers, part tables and data to a stream as little-endian 32-bit words. StartChunk
 * computes the offsets and total length before it writes anything, so each part's length must be
 * set by then, and the part bodies must follow in array order.
 */
#include "tracing/output_buffer.h"

#include "absl/base/config.h"
#include "absl/base/internal/endian.h"

namespace pelto {

void OutputBuffer::StartChunk(ChunkHeader header, PartHeader* parts, size_t count) {
  uint32_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    parts[i].offset = offset;
    offset += Padded(parts[i].length);
  }
  header.part_count = static_cast<uint32_t>(count);
  header.length = static_cast<uint32_t>(kChunkHeaderBytes + kPartHeaderBytes * count) + offset;
  for (uint32_t word : {header.id, header.type, header.length, header.start_time,
                        header.end_time, header.part_count}) {
    WriteWord(word);
  }
  for (size_t i = 0; i < count; ++i) {
    WriteWord(parts[i].type);
    WriteWord(parts[i].offset);
    WriteWord(parts[i].length);
  }
}

void OutputBuffer::Align() {
  static constexpr char kZeros[4] = {0, 0, 0, 0};
  // The outer remainder turns 4 into 0 at a boundary: after 6 bytes the pad is 2, after 8 it is 0.
  const size_t pad = (4 - bytes_written_ % 4) % 4;
  if (pad > 0) WriteBytes(kZeros, pad);
}

void OutputBuffer::WriteWord(uint32_t word) {
  char bytes[4];
  absl::little_endian::Store32(bytes, word);
  WriteBytes(bytes, 4);
}

void OutputBuffer::WriteWords(const uint32_t* words, size_t count) {
#ifdef ABSL_IS_LITTLE_ENDIAN
  // The slots are already in file order: one write straight from the chunk.
  WriteBytes(reinterpret_cast<const char*>(words), count * 4);
#else
  for (size_t i = 0; i < count; ++i) WriteWord(words[i]);
#endif
}

void OutputBuffer::WriteBytes(const char* bytes, size_t count) {
  out_->write(bytes, static_cast<std::streamsize>(count));
  // Align depends on this count, so all output has to pass through here.
  bytes_written_ += count;
}

}  // namespace pelto
