// A user-defaults file of any bytes. A file that is a JSON object is read;
// anything else is moved aside whole to "<path>.corrupt" and the defaults
// start empty. A change rewrites the file so that a new reader sees every
// value, including those of kinds the interface does not read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/user_defaults.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using platform::foundation::UserDefaults;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TOLVA_FUZZ_TARGET(user_defaults_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = tolva_fuzz::ScratchDir() + "/defaults.json";
  const std::string aside = path + ".corrupt";
  std::error_code ignored;
  std::filesystem::remove(aside, ignored);
  tolva_fuzz::WriteFileOrDie(path, bytes);
  const nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);

  UserDefaults defaults(path);
  const std::map<std::string, UserDefaults::Value> values = defaults.DictionaryRepresentation();
  if (!parsed.is_object()) {
    FUZZ_CHECK(values.empty());
    FUZZ_CHECK(!std::filesystem::exists(path)) << "an unreadable file stayed in place";
    FUZZ_CHECK(ReadAll(aside) == bytes) << "the file moved aside is not the one read";
  } else {
    FUZZ_CHECK(ReadAll(path) == bytes) << "reading changed the file";
  }
  for (const auto& [key, value] : values) {
    defaults.StringForKey(key);
    defaults.StringArrayForKey(key);
    defaults.StringDictionaryForKey(key);
    defaults.BoolForKey(key);
    defaults.IntegerForKey(key);
    defaults.DoubleForKey(key);
  }

  FUZZ_CHECK(defaults.SetString("fuzz.added", "value").ok());
  UserDefaults reread(path);
  std::map<std::string, UserDefaults::Value> expected = values;
  expected["fuzz.added"] = std::string("value");
  FUZZ_CHECK(reread.DictionaryRepresentation() == expected) << "values changed on rewrite";
  nlohmann::json kept = parsed.is_object() ? parsed : nlohmann::json::object();
  kept["fuzz.added"] = "value";
  FUZZ_CHECK(nlohmann::json::parse(ReadAll(path), nullptr, false) == kept)
      << "the rewritten file lost or changed values";
  return 0;
}
