// Seed inputs of user_defaults_fuzzer.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "platform/foundation/user_defaults.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(UserDefaultsSeeds) {
  const std::string path = tolva_fuzz::ScratchDir() + "/defaults.json";
  {
    // Each setter rewrites the whole file before it returns, so the file is complete once the last
    // one has succeeded.
    platform::foundation::UserDefaults defaults(path);
    (void)defaults.SetString("com.example.hash", "abc\xc3\xa4");
    (void)defaults.SetBool("flag", true);
    (void)defaults.SetInteger("count", -42);
    (void)defaults.SetDouble("ratio", 0.25);
    (void)defaults.SetObject("list", std::vector<std::string>{"a", "b"});
    (void)defaults.SetStringDictionary("dict", {{"k", "v"}});
  }
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("platform/foundation", "user_defaults_fuzzer", name, bytes);
  };
  seed("written", written);
  // Kinds that no setter writes: an array that is not all strings, an object inside an object, and
  // an integer above the int64_t range.
  seed("other_kinds",
       R"({"mixed": [1, "x", null], "nested": {"a": {"b": []}}, "big": 18446744073709551615})");
  // Valid JSON but an array at the top level, so loading moves the file aside as it does for
  // malformed text.
  seed("not_object", "[1, 2]");
}
