// Seed inputs of command_program_fuzzer: choices of a few fixed random
// streams, long enough for programs of every size, and the empty input
// (the smallest program).
#include <random>
#include <string>

#include "absl/strings/str_cat.h"
#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(CommandProgramSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    tolva_fuzz::Seed("vantor/device/inference/scheduling", "command_program_fuzzer", name, bytes);
  };
  seed("empty", "");
  std::mt19937 engine(151);
  for (int i = 0; i < 8; ++i) {
    std::string bytes(64 << (i % 4), '\0');
    for (char& byte : bytes) byte = static_cast<char>(engine() & 0xff);
    seed(absl::StrCat("random_", i), bytes);
  }
}
