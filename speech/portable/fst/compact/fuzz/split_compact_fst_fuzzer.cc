// Split compact transducer files read through OpenFst's generic read. Input:
// a mode byte, then the rest. Bit 7 clear: the rest is a transducer file
// (memory mapped from a scratch file when bit 0 is set); a file that is read
// must walk inside its state count, match its header and write back to a
// transducer that reads the same. Bit 7 set: the rest describes a transducer
// (split_compact_fst_probe.h), stored in the type of bit 1, aligned when
// bit 2 is set, which must read back as the type stores it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "speech/portable/fst/compact/fuzz/split_compact_fst_probe.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

struct SplitCompactFuzzInput {
  uint8_t mode;
  std::string rest;
};

SplitCompactFuzzInput ReadSplitCompactFuzzInput(const uint8_t* data, size_t size) {
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  return {mode, std::string(in.Rest())};
}

// The transducer file of an input; none for one that describes a
// transducer for the target to write.
std::optional<std::string> SplitCompactFileOfInput(const uint8_t* data, size_t size) {
  SplitCompactFuzzInput input = ReadSplitCompactFuzzInput(data, size);
  if (input.mode & 0x80) return std::nullopt;
  return std::move(input.rest);
}

}  // namespace

TOLVA_FUZZ_TRANSDUCER(split_compact_fst_fuzzer, SplitCompactFileOfInput);

TOLVA_FUZZ_TARGET(split_compact_fst_fuzzer) {
  tolva_fuzz::QuietLogs();
  const SplitCompactFuzzInput input = ReadSplitCompactFuzzInput(data, size);
  const uint8_t mode = input.mode;
  const std::string& rest = input.rest;
  if (mode & 0x80) {
    const std::string problem =
        split_compact_fuzz::ProbeRoundTrip(rest, (mode & 2) != 0, (mode & 4) != 0);
    FUZZ_CHECK(problem.empty()) << problem;
    return 0;
  }
  std::string path;
  if (mode & 1) {
    path = tolva_fuzz::ScratchDir() + "/split_compact.fst";
    tolva_fuzz::WriteFileOrDie(path, rest);
  }
  bool accepted = false;
  const std::string problem = split_compact_fuzz::ProbeRead(rest, path, &accepted);
  FUZZ_CHECK(problem.empty()) << problem;
  return 0;
}
