// Seed inputs of uri_fuzzer.
#include <cstdint>
#include <string>

#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::EncodeField;
using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(UriSeeds) {
  // Strings the parts in the order the fuzzer reads them back: one byte of switches, the encoded
  // field, then the URI text, which needs no length because it takes the rest.
  auto uri = [](const std::string& name, uint8_t switches, const std::string& bytes,
                const std::string& text) {
    Seed("search/common/ostrand_uri", "uri_fuzzer", name,
         std::string(1, static_cast<char>(switches)) + EncodeField(bytes) + text);
  };
  uri("file", 0, "a b/c%d", "file:///models/a%20b.bin#transform=zip");
  // Switch 1 makes the field a parameter name, so its "=" and "&" have to survive printing and
  // parsing.
  uri("http", 1, "q=1&r", "https://user@host.test:8080/p/a%2Fb?x=1&y=%C3%A4#frag");
  uri("opaque", 2, "", "mailto:someone@example.test");
  uri("bad_escape", 0, "\xFF\x00", "fd:12?z=%zz");
  uri("empty_authority", 0, "x", "s:////a//b?q=1");
}
