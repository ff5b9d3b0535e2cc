// Seed inputs of input_buffer_fuzzer: lines with a carriage return and a
// last line without its feed, varints of every length, and the wire form of
// a file-options message; each after its buffer-size and piece bytes.
#include <string>

#include "file/base/options/file_options.pb.h"
#include "testing/fuzz/seed_support.h"

namespace {

void InputBufferSeed(const std::string& name, char memory, char piece, const std::string& bytes) {
  tolva_fuzz::Seed("file/base", "input_buffer_fuzzer", name, std::string{memory, piece} + bytes);
}

}  // namespace

TOLVA_FUZZ_SEEDS(InputBufferSeeds) {
  InputBufferSeed("lines", 3, 2, "first\r\n\nthird line\nlast");
  InputBufferSeed("varints", 1, 1,
                  std::string("\x01\x96\x01\xff\xff\x03\x80\x80\x80\x80\x80\x7f", 12));
  file::Options options;
  options.mutable_read()->set_allow_partial_read(true);
  options.mutable_security()->add_allowed_factory_prefixes("/memfile");
  options.set_priority(7);
  InputBufferSeed("options", 40, 3, options.SerializeAsString());
}
