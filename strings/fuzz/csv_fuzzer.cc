// CSV lines: splitting any line, and joining its fields back into a line
// that splits into the same fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "strings/split/join.h"
#include "strings/split/split.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

namespace s = TOLVAx_strings;

// SplitCSVLine works on a writable, NUL-terminated line and returns pointers into it, so the
// fields are copied out before `copy` goes away.
std::vector<std::string> Split(const std::string& line) {
  std::vector<char> copy(line.begin(), line.end());
  copy.push_back('\0');
  std::vector<char*> fields;
  s::SplitCSVLine(copy.data(), &fields);
  std::vector<std::string> out;
  for (char* field : fields) {
    // Even an empty last field must point inside the buffer, at its terminator at the latest.
    FUZZ_CHECK(field >= copy.data() && field < copy.data() + copy.size());
    out.emplace_back(field);
  }
  return out;
}

}  // namespace

TOLVA_FUZZ_TARGET(csv_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string raw(reinterpret_cast<const char*>(data), size);
  // Cut at the first NUL, where the splitter would stop anyway.
  const std::string line = raw.substr(0, strnlen(raw.data(), raw.size()));

  const std::vector<std::string> fields = Split(line);
  const std::string joined = s::JoinCSVLine(fields);
  // The joined text may differ from `line`, for instance in quoting, so the fields are compared.
  FUZZ_CHECK(Split(joined) == fields) << "joined as: " << joined;

  // The results are unused; the calls only have to cope with the line.
  for (char delimiter : {';', '\t', ' '}) {
    std::vector<std::string> split;
    s::SplitCSVLineWithDelimiterForStrings(line, delimiter, &split);
  }
  return 0;
}
