// Checkpoint files from outside read record by record: the reader must skip
// what is damaged without failing, every record it keeps must be made of
// legal keys and values and frame again into a record that reads back the
// same, and for a file inside the first tail window the tail search must
// find the same last record as the scan from the start.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/flags/startup_flags.h"
#include "file/base/formats/checkpoint.h"
#include "file/base/interface/input_buffer.h"
#include "file/memfile/memory_file.h"
#include "testing/fixtures/fake_file_factory.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/hash/fingerprint.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries EntriesOf(const CheckpointRecord& record) {
  Entries entries;
  for (int i = 0; i < record.length(); ++i) {
    std::string key, value;
    record.GetEntryPair(i, &key, &value);
    FUZZ_CHECK(value == record.GetEntryValue(i));
    entries.emplace_back(std::move(key), std::move(value));
  }
  return entries;
}

std::string Frame(const CheckpointRecord& record) {
  std::string body;
  for (int i = 0; i < record.length(); ++i) {
    std::string key, value;
    record.GetEntryPair(i, &key, &value);
    absl::StrAppend(&body, key, " ", value, "\n");
  }
  return absl::StrFormat("*** CHECKPOINT %d %016x ***\n%s", body.size(),
                         FingerprintInterleavedImplementation(body.data(), body.size()), body);
}

struct DeleteAll {
  std::vector<CheckpointRecord*>* records;
  ~DeleteAll() {
    for (CheckpointRecord* r : *records) delete r;
  }
};

}  // namespace

TOLVA_FUZZ_TARGET(checkpoint_records_fuzzer) {
  tolva_fuzz::QuietLogs();
  // The files here are made outside process start-up.
  FLAGS_temp_bad_calls_before_init_ostrand_returns_action = 0;
  FLAGS_temp_grandfathered_bad_calls_before_init_ostrand_returns_action = 0;
  static FakeFileFactory* const fake = [] {
    auto* f = new FakeFileFactory("/fuzz-checkpoint");
    FileFactory::RegisterFactoryPrefix(f, "/fuzz-checkpoint/");
    return f;
  }();
  tolva_fuzz::FuzzInput in(data, size);
  const int memory = 1 + in.Byte() % 64;
  const std::string bytes(in.Rest());

  std::vector<CheckpointRecord*> records;
  DeleteAll cleanup{&records};
  {
    InputBuffer buffer(StringFile("/fuzz/checkpoint", bytes, DISALLOW_MMAP), memory);
    CheckpointRecord* last = CheckpointRecord::ReadNextN(&buffer, 1 << 30, &records, nullptr);
    FUZZ_CHECK(last == (records.empty() ? nullptr : records.back()));
  }
  for (const CheckpointRecord* record : records) {
    FUZZ_CHECK(record->length() > 0);
    const Entries entries = EntriesOf(*record);
    // Keys that repeat in one body index their last entry, which pairing by
    // index cannot show for the earlier ones; records from the writer never
    // repeat one.
    std::vector<std::string> keys;
    for (const auto& [key, value] : entries) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) continue;
    std::string bulk;
    record->GetBulkDataFileName(&bulk);
    if (!bulk.empty()) continue;
    const std::string framed = Frame(*record);
    InputBuffer again(StringFile("/fuzz/again", framed, DISALLOW_MMAP), memory);
    std::unique_ptr<CheckpointRecord> reread(
        CheckpointRecord::ReadNextN(&again, 1 << 30, nullptr, nullptr));
    FUZZ_CHECK(reread != nullptr) << framed;
    FUZZ_CHECK(EntriesOf(*reread) == entries) << framed;
  }

  fake->AddFile("/fuzz-checkpoint/log", bytes);
  std::unique_ptr<CheckpointRecord> tail(CheckpointRecord::Read("/fuzz-checkpoint/log"));
  FUZZ_CHECK((tail == nullptr) == records.empty());
  if (tail != nullptr) FUZZ_CHECK(EntriesOf(*tail) == EntriesOf(*records.back()));
  return 0;
}
