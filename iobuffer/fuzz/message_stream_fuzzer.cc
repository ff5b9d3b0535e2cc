// Arbitrary bytes parsed as a message from a data buffer of small blocks:
// the buffer parse accepts exactly what the flat parse accepts, yields the
// same message, leaves the position at the end, and the message serialised
// onto an IO buffer reads back unchanged.
#include <cstdint>
#include <string>

#include "iobuffer/message_stream.h"
#include "iobuffer/message_stream_test.pb.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

constexpr size_t kMaxMessageFuzzBytes = 65536;

}  // namespace

TOLVA_FUZZ_TARGET(message_stream_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t shape = in.Byte();
  const std::string bytes(in.Rest().substr(0, kMaxMessageFuzzBytes));

  // Blocks of 128 bytes and up, the first one after a skipped prefix.
  DataBuffer buf(128 + (shape & 0x0f) * 16, 0, 0);
  const std::string prefix(shape >> 4, 'p');
  buf.Append(prefix.data(), prefix.size());
  buf.Append(bytes.data(), bytes.size());
  DataPosition pos(&buf);
  pos.Skip(prefix.size());

  iobuffer_test::StreamRecord flat;
  const bool flat_ok = flat.ParsePartialFromString(bytes);
  iobuffer_test::StreamRecord got;
  const bool ok = proto2::bridge::ParsePartialFromDataBuffer(&pos, &got);
  FUZZ_CHECK(ok == flat_ok) << "buffer parse " << ok << " flat parse " << flat_ok;
  if (!ok) return 0;
  FUZZ_CHECK(pos.offset() == buf.length()) << "position short of the end";
  const std::string wire = flat.SerializePartialAsString();
  FUZZ_CHECK(got.SerializePartialAsString() == wire) << "messages differ";

  IOBuffer out(128, 0, 0);
  proto2::bridge::OutputPartialToIOBuffer(&out, got);
  FUZZ_CHECK(out.ToString() == wire) << "serialised bytes differ";
  iobuffer_test::StreamRecord back;
  FUZZ_CHECK(proto2::bridge::ParsePartialFromIOBuffer(&out, &back));
  FUZZ_CHECK(out.readable() == 0);
  FUZZ_CHECK(back.SerializePartialAsString() == wire) << "round trip differs";
  return 0;
}
