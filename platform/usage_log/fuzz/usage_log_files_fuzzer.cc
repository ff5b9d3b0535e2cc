// The usage log's stored files: a batch file read back before its upload,
// and an experiment-flag file ("<package>.json") asked for a flag. Input: a
// switch byte (bit 0 flags instead of a batch), a field holding the flag's
// name, then the file's bytes. A batch that reads stores and reads back as
// the same batch; a flag is its value or the default.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "platform/usage_log/batch_store.h"
#include "platform/usage_log/experiment_flags.h"
#include "platform/usage_log/log_batch.pb.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(usage_log_files_fuzzer) {
  using platform::usage_log::LogBatch;
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const std::string name = in.Field();
  const absl::string_view bytes = in.Rest();
  static const std::string* directory = [] {
    auto* dir = new std::string(tolva_fuzz::ScratchDir() + "/usage_log");
    std::filesystem::create_directories(*dir + "/flags");
    return dir;
  }();

  if ((switches & 1) != 0) {
    tolva_fuzz::WriteFileOrDie(*directory + "/flags/tolva.translate.json", bytes);
    const platform::usage_log::ExperimentFlagClient flags(*directory + "/flags");
    (void)flags.BoolValue("tolva.translate", name, true);
    (void)flags.IntegerValue("tolva.translate", name, -1);
    (void)flags.StringValue("tolva.translate", name, "default");
    return 0;
  }

  tolva_fuzz::WriteFileOrDie(*directory + "/received.batch", bytes);
  absl::StatusOr<LogBatch> batch =
      platform::usage_log::ReadBatchFile(*directory + "/received.batch");
  if (!batch.ok()) return 0;
  // A store of this input's own, emptied after.
  const std::string store_dir = *directory + "/store";
  {
    platform::usage_log::BatchStore store(store_dir, int64_t{1} << 20);
    absl::StatusOr<std::string> path = store.Write(*batch);
    FUZZ_CHECK(path.ok()) << path.status();
    absl::StatusOr<LogBatch> again = platform::usage_log::ReadBatchFile(*path);
    FUZZ_CHECK(again.ok()) << again.status();
    FUZZ_CHECK(again->SerializeAsString() == batch->SerializeAsString()) << "batch changed";
  }
  std::error_code ignored;
  std::filesystem::remove_all(store_dir, ignored);
  return 0;
}
