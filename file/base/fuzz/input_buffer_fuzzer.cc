// File bytes from outside read through an InputBuffer whose buffer size the
// input picks: the lines must be the bytes split at line feeds, varints must
// decode as a plain decoder over the same bytes says, and the wire form
// parsed from a Cord cut into pieces must agree with the flat parse.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/cord.h"
#include "absl/strings/cord_test_helpers.h"
#include "absl/strings/str_split.h"
#include "base/flags/startup_flags.h"
#include "file/base/streams/cord_stream.h"
#include "file/base/options/file_options.pb.h"
#include "file/base/interface/input_buffer.h"
#include "file/memfile/memory_file.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

// A plain varint decoder: the value and the bytes taken, or false when the
// bytes end first.
bool DecodeVarint32Reference(absl::string_view bytes, size_t* at, uint32_t* value) {
  uint64_t result = 0;
  for (int i = 0; i < 5; ++i) {
    if (*at >= bytes.size()) return false;
    const uint8_t byte = static_cast<uint8_t>(bytes[(*at)++]);
    result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) break;
  }
  *value = static_cast<uint32_t>(result);
  return true;
}

}  // namespace

TOLVA_FUZZ_TARGET(input_buffer_fuzzer) {
  tolva_fuzz::QuietLogs();
  // The files here are made outside process start-up.
  FLAGS_temp_bad_calls_before_init_ostrand_returns_action = 0;
  FLAGS_temp_grandfathered_bad_calls_before_init_ostrand_returns_action = 0;
  tolva_fuzz::FuzzInput in(data, size);
  const int memory = 1 + in.Byte() % 64;
  const size_t piece = 1 + in.Byte() % 16;
  const std::string bytes(in.Rest());

  {
    InputBuffer buffer(StringFile("/fuzz/lines", bytes, DISALLOW_MMAP), memory);
    std::vector<std::string> lines;
    std::string line;
    while (buffer.ReadLine(&line)) lines.push_back(line);
    std::vector<std::string> expected = absl::StrSplit(bytes, '\n');
    if (expected.back().empty()) expected.pop_back();
    FUZZ_CHECK(lines == expected) << "lines of " << bytes.size() << " bytes";
    FUZZ_CHECK(buffer.eof());
  }
  {
    InputBuffer buffer(StringFile("/fuzz/varints", bytes, DISALLOW_MMAP), memory);
    size_t at = 0;
    while (true) {
      uint32_t value = 0;
      uint32_t expected = 0;
      const bool ok = buffer.ReadVarint32(&value);
      FUZZ_CHECK(ok == DecodeVarint32Reference(bytes, &at, &expected)) << "at " << at;
      if (!ok) break;
      FUZZ_CHECK(value == expected) << "at " << at;
      FUZZ_CHECK(buffer.Tell() == static_cast<int64_t>(at));
    }
  }
  {
    std::vector<absl::string_view> pieces;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      pieces.push_back(absl::string_view(bytes).substr(at, piece));
    }
    file::Options from_cord;
    file::Options from_string;
    const bool cord_ok = file::ParsePartialFromCord(absl::MakeFragmentedCord(pieces), &from_cord);
    FUZZ_CHECK(cord_ok == from_string.ParsePartialFromString(bytes));
    if (cord_ok) FUZZ_CHECK(from_cord.SerializeAsString() == from_string.SerializeAsString());
  }
  return 0;
}
