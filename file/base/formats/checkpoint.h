// Checkpoint files: an append-only log of records, each a set of key/value
// text entries behind a header with the body's length and fingerprint, so
// that a reader finds the last complete record and skips damaged ones.
//
//   CheckpointWriter writer("/data/job.ckpt", /*create_file=*/true);
//   writer.StartRecord();
//   writer.AddInt64("done", 1234);
//   writer.AddFilepos("/data/out.txt", out_size);  // for GetTruncatedFile
//   if (!writer.TryEndRecord()) { ... }            // the record is lost
//
//   std::unique_ptr<CheckpointRecord>
//   last(CheckpointRecord::Read("/data/job.ckpt")); if (last != nullptr)
//   resume_from = last->GetInt64("done");
//
// Large payloads go to the record's bulk data side file
// (StartAddingBulkDataEntry ... FinishAddingBulkDataEntry), whose size the
// record holds and the reader checks; GetBulkDataFile reads one back.
// Misuse (bad characters, duplicate keys, unbalanced blocks, missing keys)
// is fatal; damaged records in a file are skipped with an info log.
#ifndef TOLVA_FILE_BASE_FORMATS_CHECKPOINT_H_
#define TOLVA_FILE_BASE_FORMATS_CHECKPOINT_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/flags/declare.h"
#include "absl/strings/cord.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "base/context/callback.h"
#include "file/base/interface/file.h"
#include "file/base/options/options.h"

// Bytes from the end of the file that the search for the last records
// reads first; doubled until enough records are found.
ABSL_DECLARE_FLAG(int64_t, checkpointing_hack_initial_suffix_bytes);

class InputBuffer;

class CheckpointWriter {
 public:
  // With `create_file` the checkpoint file is created (or kept) now.
  CheckpointWriter(absl::string_view filename, bool create_file);
  // An open record is dropped unwritten.
  ~CheckpointWriter();
  CheckpointWriter(const CheckpointWriter&) = delete;
  CheckpointWriter& operator=(const CheckpointWriter&) = delete;

  // Begins a record with the host name and the start time.
  void StartRecord();

  void AddEntry(absl::string_view key, absl::string_view value);
  void AddEntry(absl::string_view key, const absl::Cord& value);
  void AddInt(absl::string_view key, int value);
  void AddInt64(absl::string_view key, int64_t value);
  void AddUint64(absl::string_view key, uint64_t value);
  // Shortest of 15 or 17 significant digits that reads back the same.
  void AddDouble(absl::string_view key, double value);
  // Base64.
  void AddBinaryEntry(absl::string_view key, absl::string_view value);
  void AddBinaryEntry(absl::string_view key, const absl::Cord& value);
  // The length of an output file, so that recovery can cut it back; nothing
  // for "/dev/null".
  void AddFilepos(absl::string_view filename, int64_t position);

  // Keys added inside a block are prefixed with "<name>-".
  void StartNestedBlock(absl::string_view name);
  void EndNestedBlock(absl::string_view name);

  // The record's bulk data file at its end, for the caller to write the
  // entry's bytes; the writer keeps it.
  File* StartAddingBulkDataEntry(absl::string_view key);
  // Records where the entry lies; false when the position cannot be read.
  bool FinishAddingBulkDataEntry(absl::string_view key);

  // Appends the record in one piece; true only when it was written, synced
  // and closed. The writer is ready for the next record either way.
  bool TryEndRecord();
  void EndRecord();

 private:
  void AddOneEntry(absl::string_view key, std::string value);

  std::unique_ptr<std::deque<std::pair<std::string, absl::Cord>>> record_;
  std::unique_ptr<absl::flat_hash_set<std::string>> keys_;
  const std::string filename_;
  std::string hostname_;
  std::string bulkdata_key_;
  std::string bulkdata_filename_;
  File* bulkdata_file_ = nullptr;
  int64_t bulkdata_start_ = 0;
  std::string scope_prefix_;
};

class CheckpointRecord {
 public:
  using Filter = ResultCallback1<bool, const CheckpointRecord&>;

  // The last valid record, found from the end of the file; null if none.
  static CheckpointRecord* Read(absl::string_view filename);
  // Every valid record from the start into `records` (which owns them);
  // returns the last or null.
  static CheckpointRecord* Read(absl::string_view filename,
                                std::vector<CheckpointRecord*>* records);
  static CheckpointRecord* ReadAll(absl::string_view filename,
                                   std::vector<CheckpointRecord*>* records);
  // From the line after `start_pos`. Without `records` the caller owns the
  // last record returned. `filter` (may be null) must be repeatable.
  static CheckpointRecord* Read(absl::string_view filename, int64_t start_pos,
                                std::vector<CheckpointRecord*>* records, Filter* filter);
  // The last `max_records` valid records, found from the end of the file.
  static CheckpointRecord* ReadN(absl::string_view filename,
                                 std::vector<CheckpointRecord*>* records, size_t max_records,
                                 Filter* filter);
  // Scans an open input from its position.
  static CheckpointRecord* ReadNextN(InputBuffer* in, int max_records,
                                     std::vector<CheckpointRecord*>* records, Filter* filter);

  CheckpointRecord(absl::Span<const std::pair<std::string, std::string>> entries,
                   absl::string_view bulkdata_filename);
  ~CheckpointRecord();
  CheckpointRecord(const CheckpointRecord&) = delete;
  CheckpointRecord& operator=(const CheckpointRecord&) = delete;

  // Keys are looked up inside the current nested block.
  bool Contains(absl::string_view key) const;
  void GetEntry(absl::string_view key, std::string* value) const;
  // Copies the value with its terminator into buf of n bytes.
  int GetEntry(absl::string_view key, char* buf, int n) const;
  int GetInt(absl::string_view key) const;
  int64_t GetInt64(absl::string_view key) const;
  uint64_t GetUint64(absl::string_view key) const;
  double GetDouble(absl::string_view key) const;
  bool GetInt64IfExists(absl::string_view key, int64_t* value) const;
  void GetBinaryEntry(absl::string_view key, std::string* value) const;
  // Seconds since the epoch when the record was started; 0 when unknown.
  int64_t GetRecordTime() const;

  int length() const { return length_; }
  void GetEntryPair(int idx, std::string* key, std::string* value) const;
  const std::string& GetEntryValue(int idx) const;

  void EnterNestedBlock(absl::string_view name);
  void ExitNestedBlock(absl::string_view name);

  void GetBulkDataFileName(std::string* name) const;
  int GetBulkDataFileName(char* buf, int n) const;
  // A read-only file over the entry's bytes; owned by the caller.
  File* GetBulkDataFile(absl::string_view key);
  void GetBulkDataEntry(absl::string_view key, std::string* value);

  // `filename` opened for reading and writing, cut back to the length this
  // record holds for it and positioned there; null (logged) when the record
  // has no length for it or the file is shorter.
  File* GetTruncatedFile(absl::string_view filename);
  File* GetTruncatedFile(absl::string_view filename, const file::Options& options);

 private:
  // Index in list_ of the scoped key, or -1.
  int Find(absl::string_view key) const;
  // Fatal when the scoped key is absent.
  const std::string& ValueOrDie(absl::string_view key) const;

  int length_ = 0;
  std::vector<std::pair<std::string, std::string>> list_;
  absl::flat_hash_map<std::string, int> index_;
  std::string scope_prefix_;
  std::string bulkdata_filename_;
  File* bulkdata_file_ = nullptr;
};

namespace checkpoint_internal {

// The entries of a record body, or false when it is not one.
bool ParseRecord(absl::string_view body, std::vector<std::pair<std::string, std::string>>* out);

}  // namespace checkpoint_internal

#endif  // TOLVA_FILE_BASE_FORMATS_CHECKPOINT_H_
