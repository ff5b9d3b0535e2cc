// Arbitrary bytes read from a pipe into an IO buffer of small blocks, then
// read back through positions: the buffer holds exactly the bytes, varints
// read across blocks agree with the flat parser, and moving, truncating and
// writing the bytes out again loses or changes none of them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>

#include "iobuffer/iobuffer.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/coding/varint.h"

namespace {

// Below the pipe's capacity, so that writing the input never blocks.
constexpr size_t kMaxIOBufferFuzzBytes = 32768;

struct IOBufferFuzzPipe {
  IOBufferFuzzPipe() { FUZZ_CHECK(pipe(fds) == 0); }
  ~IOBufferFuzzPipe() {
    CloseWrite();
    close(fds[0]);
  }
  void CloseWrite() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  int fds[2];
};

void WriteAllToPipe(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = write(fd, bytes.data() + done, bytes.size() - done);
    FUZZ_CHECK(r > 0);
    done += r;
  }
}

// Reads every varint of `bytes` through a position of `buf` and compares
// with the parser over the flat bytes.
void CheckVarints(const IOBuffer& buf, const std::string& bytes) {
  DataPosition pos(buf.read_position());
  const char* const end = bytes.data() + bytes.size();
  size_t at = 0;
  while (at < bytes.size()) {
    DataPosition pos32(pos);
    uint32_t v32 = 0;
    const int used32 = pos32.ReadVarint32Helper(&v32);
    uint64_t v = 0;
    const int used = pos.ReadVarint64Helper(&v);
    uint64_t want = 0;
    const char* after = Varint::Parse64WithLimit(bytes.data() + at, end, &want);
    if (after == nullptr) {
      FUZZ_CHECK(used == 0) << "varint64 accepted at " << at;
      FUZZ_CHECK(used32 == 0) << "varint32 accepted at " << at;
      FUZZ_CHECK(pos.offset() == static_cast<int64_t>(at)) << "failed read moved";
      pos.Skip(1);
      ++at;
      continue;
    }
    FUZZ_CHECK(used == after - (bytes.data() + at)) << "varint64 length at " << at;
    FUZZ_CHECK(v == want) << "varint64 value at " << at;
    const bool fits32 = used <= Varint::kMax32 && v <= std::numeric_limits<uint32_t>::max();
    FUZZ_CHECK((used32 > 0) == fits32) << "varint32 acceptance at " << at;
    if (fits32) FUZZ_CHECK(used32 == used && v32 == v) << "varint32 at " << at;
    at += used;
    FUZZ_CHECK(pos.offset() == static_cast<int64_t>(at));
  }
  FUZZ_CHECK(pos.Available() == 0);
}

}  // namespace

TOLVA_FUZZ_TARGET(iobuffer_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t shape = in.Byte();
  const uint8_t chunk = in.Byte();
  const uint8_t split = in.Byte();
  const std::string bytes(in.Rest().substr(0, kMaxIOBufferFuzzBytes));

  IOBufferFuzzPipe source;
  WriteAllToPipe(source.fds[1], bytes);
  source.CloseWrite();
  IOBuffer buf(128 + (shape & 0x0f) * 64, shape >> 4, 0);
  int64_t r;
  while ((r = buf.ReadFD(source.fds[0], chunk + 1)) > 0) {
  }
  FUZZ_CHECK(r == 0) << "end of file read as " << r;
  FUZZ_CHECK(buf.length() == static_cast<int64_t>(bytes.size()));
  FUZZ_CHECK(buf.SlowLength() == buf.length());
  FUZZ_CHECK(buf.ToString() == bytes) << "bytes read differ";
  CheckVarints(buf, bytes);

  // Move a prefix to another buffer: nothing lost, nothing doubled.
  const int64_t moved = bytes.empty() ? 0 : split % (bytes.size() + 1);
  IOBuffer front(256, 0, 0);
  front.AppendIOBufferN(&buf, moved);
  FUZZ_CHECK(front.ToString() + buf.ToString() == bytes) << "split at " << moved;
  FUZZ_CHECK(front.SlowLength() == front.length() && buf.SlowLength() == buf.length());
  front.AppendIOBuffer(&buf);
  FUZZ_CHECK(buf.length() == 0);
  FUZZ_CHECK(front.ToString() == bytes);

  // Truncate a copy, then write the rest out and read it back.
  IOBuffer copy(1024, 0, 0);
  copy.AppendIOBufferNonDestructive(front);
  const int64_t keep = copy.readable() / 2;
  FUZZ_CHECK(copy.TruncateToLength(keep));
  FUZZ_CHECK(copy.ToString() == bytes.substr(0, keep));
  FUZZ_CHECK(!copy.TruncateToLength(keep + 1));

  IOBufferFuzzPipe sink;
  FUZZ_CHECK(front.WriteFD(sink.fds[1], front.readable()) == static_cast<int64_t>(bytes.size()));
  FUZZ_CHECK(front.length() == 0 && front.first() == nullptr);
  sink.CloseWrite();
  IOBuffer back(4096, 0, 0);
  while ((r = back.ReadFD(sink.fds[0], 1 << 16)) > 0) {
  }
  FUZZ_CHECK(back.ToString() == bytes) << "bytes written differ";
  return 0;
}
