/*
 * Looks up flags in JSON files, one per package, and falls back to the caller's default unless the
 * stored value has the requested type. The getters share ReadFlag, which opens and parses the file
 * again on each call; nothing is cached, so a changed file takes effect at the next lookup.
 */
#include "platform/usage_log/experiment_flags.h"

#include <fstream>
#include <optional>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"
#include "platform/usage_log/settings.h"

namespace platform::usage_log {
namespace {

using json = nlohmann::json;

std::optional<json> ReadFlag(const std::string& directory, absl::string_view package,
                             absl::string_view name) {
  // The package becomes part of a path, so a name such as "../other" must be turned away before
  // the join below.
  if (package.empty() || package == "." || package == ".." || absl::StrContains(package, '/')) {
    return std::nullopt;
  }
  std::ifstream in(absl::StrCat(directory, "/", package, ".json"));
  if (!in) return std::nullopt;
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // ends as an absent flag at the next check.
  json flags = json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!flags.is_object()) return std::nullopt;
  auto it = flags.find(std::string(name));
  if (it == flags.end()) return std::nullopt;
  return *it;
}

}  // namespace

ExperimentFlagClient& ExperimentFlagClient::Shared() {
  static auto* client =
      new ExperimentFlagClient(absl::StrCat(CacheDirectory(), "/", kExperimentFlagsDirectoryName));
  return *client;
}

bool ExperimentFlagClient::BoolValue(absl::string_view package, absl::string_view name,
                                     bool default_value) const {
  std::optional<json> value = ReadFlag(directory_, package, name);
  if (!value || !value->is_boolean()) return default_value;
  return value->get<bool>();
}

int64_t ExperimentFlagClient::IntegerValue(absl::string_view package, absl::string_view name,
                                           int64_t default_value) const {
  std::optional<json> value = ReadFlag(directory_, package, name);
  // Values are not converted: a stored 3.0, "3" or true gives the default, and only a whole number
  // such as 3 is returned.
  if (!value || !value->is_number_integer()) return default_value;
  return value->get<int64_t>();
}

std::string ExperimentFlagClient::StringValue(absl::string_view package, absl::string_view name,
                                              absl::string_view default_value) const {
  std::optional<json> value = ReadFlag(directory_, package, name);
  if (!value || !value->is_string()) return std::string(default_value);
  return value->get<std::string>();
}

}  // namespace platform::usage_log
