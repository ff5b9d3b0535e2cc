// Seed inputs of checkpoint_records_fuzzer (a first byte picks the input
// buffer's memory): framed records as the writer makes them, one with a
// fingerprint of 0, one cut short, one whose bulk data size is no number.
#include <string>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "testing/fuzz/seed_support.h"
#include "util/hash/fingerprint.h"

namespace {

std::string CheckpointSeedRecord(const std::string& body, bool zero_fingerprint = false) {
  const uint64_t fp =
      zero_fingerprint ? 0 : FingerprintInterleavedImplementation(body.data(), body.size());
  return absl::StrFormat("*** CHECKPOINT %d %016x ***\n%s", body.size(), fp, body);
}

}  // namespace

TOLVA_FUZZ_SEEDS(CheckpointRecordsSeeds) {
  const auto seed = [](const std::string& name, const std::string& text) {
    tolva_fuzz::Seed("file/base", "checkpoint_records_fuzzer", name, "\x08" + text);
  };
  const std::string first =
      "internal.hostname host\ninternal.timestamp 2026/12/15_10:00:00+0000\n"
      "internal.timestamp_secs 1797328800\nn 1\nouter-x 0.1\n";
  const std::string second = "internal.hostname host\nn 2\nbinary AAEC/w==\n";
  seed("two_records", CheckpointSeedRecord(first) + CheckpointSeedRecord(second));
  seed("zero_fingerprint", CheckpointSeedRecord("a 1\n", true));
  const std::string cut = CheckpointSeedRecord(second);
  seed("cut_short", CheckpointSeedRecord(first) + cut.substr(0, cut.size() - 3));
  seed("bulk_size_not_a_number",
       CheckpointSeedRecord("n 1\ninternal.bulk_data_file.size 5x\ninternal.bulk_data_file b\n"));
  seed("length_beyond_the_file",
       absl::StrCat("*** CHECKPOINT 2000000000 0 ***\n", CheckpointSeedRecord("n 1\n")));
}
