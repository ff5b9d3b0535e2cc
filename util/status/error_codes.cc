/*
 * Maps status codes to their names and back through one array indexed by the code's number, with
 * Code_IsValid deciding which slots count.
 */
#include "util/status/error_codes.h"

#include <array>

namespace util {
namespace error {
namespace {

constexpr int kNumNames = 21;

const std::array<std::string, kNumNames>& Names() {
  // Allocated once and not freed, so references returned by Code_Name stay valid during program
  // exit. Slots 17 to 19 are fillers that keep the last name at index 20.
  static const auto* names = new std::array<std::string, kNumNames>{
      "OK",
      "CANCELLED",
      "UNKNOWN",
      "INVALID_ARGUMENT",
      "DEADLINE_EXCEEDED",
      "NOT_FOUND",
      "ALREADY_EXISTS",
      "PERMISSION_DENIED",
      "RESOURCE_EXHAUSTED",
      "FAILED_PRECONDITION",
      "ABORTED",
      "OUT_OF_RANGE",
      "UNIMPLEMENTED",
      "INTERNAL",
      "UNAVAILABLE",
      "DATA_LOSS",
      "UNAUTHENTICATED",
      "",
      "",
      "",
      "DO_NOT_USE_RESERVED_FOR_FUTURE_EXPANSION_USE_DEFAULT_IN_SWITCH_INSTEAD_",
  };
  return *names;
}

}  // namespace

bool Code_IsValid(int value) { return (value >= 0 && value <= 16) || value == 20; }

const std::string& Code_Name(Code code) {
  static const std::string* const kEmpty = new std::string;
  // This check also guards the index: -1 or 21 would fall outside the array.
  if (!Code_IsValid(code)) return *kEmpty;
  return Names()[code];
}

bool Code_Parse(absl::string_view name, Code* code) {
  if (name.empty()) return false;
  for (int value = 0; value < kNumNames; ++value) {
    if (Code_IsValid(value) && Names()[value] == name) {
      *code = static_cast<Code>(value);
      return true;
    }
  }
  return false;
}

}  // namespace error
}  // namespace util
