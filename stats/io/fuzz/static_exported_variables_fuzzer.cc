// A --static_exported_variables text parsed into name/value pairs. The
// pairs written back as "name=value," parse again to the same pairs, and a
// text that fails names a remainder that is the end of the input.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "stats/io/global_exported_variables.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(static_exported_variables_fuzzer) {
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> variables;
  std::string remainder;
  const bool ok = ParseStaticExportedVariables(text, &variables, &remainder);
  FUZZ_CHECK(ok == remainder.empty()) << "result " << ok;
  if (!ok) FUZZ_CHECK(absl::EndsWith(text, remainder)) << "remainder " << remainder;

  std::string written;
  for (const auto& [name, value] : variables) {
    FUZZ_CHECK(!name.empty() && !value.empty()) << "empty part";
    FUZZ_CHECK(value.find(',') == std::string::npos) << "value " << value;
    absl::StrAppend(&written, name, "=", value, ",");
  }
  std::vector<std::pair<std::string, std::string>> again;
  std::string rest;
  FUZZ_CHECK(ParseStaticExportedVariables(written, &again, &rest)) << "written " << written;
  FUZZ_CHECK(again == variables) << "round trip of " << written;
  return 0;
}
