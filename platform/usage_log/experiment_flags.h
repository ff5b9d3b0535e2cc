// The experiment-flag client: values of named flags, grouped by package,
// read from "<cache>/experiment_flags/<package>.json" (a JSON object from
// flag name to value). A flag that is absent, or a file that is missing or
// unreadable, gives the caller's default.
//
//   ExperimentFlagClient& flags = ExperimentFlagClient::Shared();
//   bool on = flags.BoolValue("tolva.translate", "batching", /*default_value=*/true);
#ifndef TOLVA_PLATFORM_USAGE_LOG_EXPERIMENT_FLAGS_H_
#define TOLVA_PLATFORM_USAGE_LOG_EXPERIMENT_FLAGS_H_

#include <cstdint>
#include <string>

#include "absl/strings/string_view.h"

namespace platform::usage_log {

class ExperimentFlagClient {
 public:
  // The client under the cache directory of settings.h.
  static ExperimentFlagClient& Shared();

  // A client whose files live in `directory`.
  explicit ExperimentFlagClient(std::string directory) : directory_(std::move(directory)) {}

  const std::string& directory() const { return directory_; }

  // The value of `name` in `package`; a package name that is not a plain file
  // name (empty, ".", "..", or holding "/") has no flags.
  bool BoolValue(absl::string_view package, absl::string_view name, bool default_value) const;
  int64_t IntegerValue(absl::string_view package, absl::string_view name,
                       int64_t default_value) const;
  std::string StringValue(absl::string_view package, absl::string_view name,
                          absl::string_view default_value) const;

 private:
  const std::string directory_;
};

}  // namespace platform::usage_log

#endif  // TOLVA_PLATFORM_USAGE_LOG_EXPERIMENT_FLAGS_H_
