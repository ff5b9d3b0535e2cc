#include "strings/split/join.h"

#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_split.h"
#include "strings/encoding/encodings.h"

namespace TOLVAx_strings {
namespace {

bool NeedsQuotes(const std::string& field, char delimiter) {
  if (field.empty()) return false;
  return field.find(delimiter) != std::string::npos || field.find('"') != std::string::npos ||
         absl::ascii_isspace(field.front()) || absl::ascii_isspace(field.back());
}

// Appends `field` with its double quotes doubled. The field escape works on
// C strings, so a field holding NUL bytes is escaped piece by piece and its
// NUL bytes kept.
void AppendEscaped(const std::string& field, std::string* output) {
  bool first = true;
  for (absl::string_view piece : absl::StrSplit(field, '\0')) {
    if (!first) output->push_back('\0');
    first = false;
    const std::string text(piece);
    std::string escaped(2 * text.size() + 1, '\0');
    const int n = EscapeStrForCSV(text.c_str(), escaped.data(), escaped.size());
    CHECK_GE(n, 0);  // the buffer always holds the doubled text
    output->append(escaped.data(), n);
  }
}

}  // namespace

void JoinCSVLineWithDelimiter(absl::Span<const std::string> fields, char delimiter,
                              std::string* output) {
  CHECK(output);
  CHECK(output->empty());
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) output->push_back(delimiter);
    const std::string& field = fields[i];
    if (!NeedsQuotes(field, delimiter)) {
      output->append(field);
      continue;
    }
    output->push_back('"');
    AppendEscaped(field, output);
    output->push_back('"');
  }
}

void JoinCSVLine(const std::vector<std::string>& fields, std::string* output) {
  JoinCSVLineWithDelimiter(fields, ',', output);
}

std::string JoinCSVLine(const std::vector<std::string>& fields) {
  std::string output;
  JoinCSVLine(fields, &output);
  return output;
}

}  // namespace TOLVAx_strings
