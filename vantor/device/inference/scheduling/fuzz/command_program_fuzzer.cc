// Command programs drawn from the input (testing/inference/command_program.h) run at
// level 0 and at level 3 with and without validation: every level leaves
// the bytes level 0 leaves, or fails with the status code level 0 fails
// with. The test of the optimizer runs fixed seeds; this runs as many
// programs as the fuzzer likes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"
#include "testing/inference/command_program.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(command_program_fuzzer) {
  tolva_fuzz::QuietLogs();
  // Made once: loading the executable sets costs more than a program.
  static tolva_testing::ProgramRig* const rig = new tolva_testing::ProgramRig();
  tolva_testing::ByteChoices choices(
      absl::string_view(reinterpret_cast<const char*>(data), size));
  const std::string difference = rig->CompareLevels(tolva_testing::GenerateProgram(&choices));
  FUZZ_CHECK(difference.empty()) << difference;
  return 0;
}
