// The camera-text decoder's options text from a package ("N:" then N bytes
// of a message). Parsing succeeds or fails without harm, and a failure
// leaves the options as they were.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "absl/strings/string_view.h"
#include "nlp/parlux/decoder/decoder_options.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

std::string Printed(const DecoderOptions& options) {
  std::ostringstream out;
  out << options;
  return out.str();
}

}  // namespace

TOLVA_FUZZ_TARGET(decoder_options_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  bool ok = false;
  DecoderOptions options(text, &ok);
  const std::string before = Printed(options);
  if (!options.ParseFromString(text)) {
    FUZZ_CHECK(!ok);
    FUZZ_CHECK(Printed(options) == before) << "a failed parse changed the options";
  } else {
    FUZZ_CHECK(ok);
  }
  return 0;
}
