/*
 * Appends records to a checkpoint file and reads back those that pass the length, fingerprint,
 * syntax and bulk size checks. While writing, entries gather in memory from StartRecord on, and
 * TryEndRecord closes the bulk data file, adds its name and size as entries and then writes header
 * and body. While reading, the Read variants come down to ReadNextN, which scans for headers line
 * by line and builds a CheckpointRecord from each body that passes. Both sides prefix keys through
 * the same scope helpers, so a reader must enter the block a writer had open to find a key.
 */
#include "file/base/formats/checkpoint.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/escaping.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/time/cycle_timer.h"
#include "file/base/interface/helpers.h"
#include "file/base/interface/input_buffer.h"
#include "file/base/interface/output_buffer.h"
#include "file/base/interface/path_operations.h"
#include "file/base/formats/subrange_file.h"
#include "re2/re2.h"
#include "util/hash/fingerprint.h"
#include "util/path.h"

ABSL_FLAG(int64_t, checkpointing_hack_initial_suffix_bytes, 2048576,
          "Bytes from the end of a checkpoint file read first when looking for "
          "its last "
          "records; doubled until enough are found.");
ABSL_RETIRED_FLAG(bool, keep_checksum_for_checkpoints, false, "Retired; read by nothing.");
ABSL_RETIRED_FLAG(bool, sync_all_for_checkpoints, false, "Retired; read by nothing.");

namespace {

constexpr absl::string_view kBulkDataKey = "internal.bulk_data_file";
constexpr absl::string_view kBulkDataSizeSuffix = ".size";
constexpr int kMaxHeaderLine = 500;
// Bodies of a file whose size is unknown are read in pieces of this size, so
// that a header's length alone never reserves memory.
constexpr int64_t kBodyPiece = 1 << 20;

// Anchored at the line start. A body line cannot pass for a header even when a scan begins in the
// middle of a record: a key cannot contain '*', and an entry has a single space where the header
// has several.
const LazyRE2 kHeaderRegexp = {R"(^\*\*\* CHECKPOINT (-?\d+) ([0-9a-fA-F]+) \*\*\*)"};
const LazyRE2 kBulkEntryRegexp = {R"((-?\d+)\+(-?\d+))"};

// Space and newline are left out because they delimit entries in a record body. The '\0' test
// comes first since strchr would find the terminator of its own string and accept it.
bool legal_key_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c != '\0' && std::strchr("%+,-./:=[]_~", c) != nullptr);
}

bool legal_value_char(char c) { return c >= 0x21 && c <= 0x7E; }

// Tries 15 digits and falls back to 17, which restore any finite double: 0.1 stays "0.1", while
// 0.1 + 0.2 first prints as "0.3", reads back different and becomes "0.30000000000000004". NaN is
// handled apart because it never compares equal to itself.
std::string FormatDouble(double value) {
  if (std::isnan(value)) return "nan";
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.*g", 15, value);
  if (std::strtod(buffer, nullptr) != value)
    std::snprintf(buffer, sizeof(buffer), "%.*g", 17, value);
  return buffer;
}

std::string ReadHostname() {
  char buffer[200];
  if (gethostname(buffer, sizeof(buffer)) != 0) buffer[0] = '\0';
  buffer[sizeof(buffer) - 1] = '\0';
  return buffer;
}

void EnterScope(absl::string_view name, std::string* scope) {
  for (char c : name) {
    CHECK(legal_key_char(c)) << " Scope name contains invalid char" << c << " in name " << name;
  }
  absl::StrAppend(scope, name, "-");
}

// Blocks must be left in the reverse order of entry. Entering "a" and then "b" gives "a-b-";
// leaving "b" restores "a-", while leaving "a" first is fatal because the scope does not end in
// "a-".
void ExitScope(absl::string_view name, std::string* scope) {
  const std::string id = absl::StrCat(name, "-");
  CHECK(id.size() <= scope->size()) << " Name: " << name << " Scope: " << *scope;
  CHECK(scope->compare(scope->size() - id.size(), id.size(), id) == 0)
      << " Name: " << name << " Scope: " << *scope;
  scope->resize(scope->size() - id.size());
}

// Exactly `length` body bytes, or false when the input ends first. A length
// beyond what the file still holds is refused before anything is reserved.
bool ReadBody(InputBuffer* in, int64_t length, std::string* body) {
  body->clear();
  const int64_t size = in->Size();
  if (size >= 0) {
    // Refusing here consumes nothing, so the caller's scan resumes right after the header and can
    // still meet a later header that the bad length would have covered.
    if (length > size - in->Tell()) return false;
    body->resize(static_cast<size_t>(length));
    return in->Read(body->data(), body->size()) == length;
  }
  while (static_cast<int64_t>(body->size()) < length) {
    const int64_t want = std::min(kBodyPiece, length - static_cast<int64_t>(body->size()));
    const size_t at = body->size();
    body->resize(at + static_cast<size_t>(want));
    const int64_t got = in->Read(body->data() + at, static_cast<size_t>(want));
    if (got != want) return false;
  }
  return true;
}

// The record's bulk data file exists with the size it holds; *path becomes
// the file's name as found (beside the checkpoint file when moved there).
bool CheckBulkData(absl::string_view checkpoint_name,
                   const std::vector<std::pair<std::string, std::string>>& entries,
                   std::string* path) {
  const std::string size_key = absl::StrCat(kBulkDataKey, kBulkDataSizeSuffix);
  const std::string* name = nullptr;
  const std::string* size_text = nullptr;
  for (const auto& [key, value] : entries) {
    if (key == kBulkDataKey) name = &value;
    if (key == size_key) size_text = &value;
  }
  path->clear();
  if (name == nullptr) return true;
  int64_t expected = -1;
  if (size_text != nullptr && !absl::SimpleAtoi(*size_text, &expected)) {
    LOG(INFO) << "Bulk data Size Value " << size_key << " is not an int64_t: " << *size_text;
    return false;
  }
  VLOG(2) << "Checking size of " << *name;
  // Reached when the size entry is absent, and also when the writer stored -1 because it could not
  // read the size.
  if (expected == -1) {
    LOG(ERROR) << "No size found for bulk data file " << *name;
    return false;
  }
  *path = *name;
  int64_t actual = -1;
  if (!file::GetSize(*path, &actual, file::Defaults()).ok()) {
    // A name in the current directory gets a second try beside the checkpoint: "ck_b" recorded in
    // "/d/ck" is looked up as "/d/ck_b". For other names *path stays unchanged, and the test below
    // fails them without asking again.
    if (file::CleanPath(file::Dirname(*name)) == ".") {
      *path = file::JoinPath(file::Dirname(checkpoint_name), file::Basename(*name));
    }
    if (*path == *name || !file::GetSize(*path, &actual, file::Defaults()).ok()) {
      VLOG(2) << "Bulk data file " << *name << " was not found.";
      return false;
    }
  }
  if (actual != expected) {
    LOG(ERROR) << "Bulk data file has " << actual << " bytes. Expected " << expected << " bytes.";
    return false;
  }
  return true;
}

// The value as a number; fatal when it is not one.
template <typename T>
T ParsedValue(const std::string& entry, const char* what) {
  T result{};
  bool parsed;
  if constexpr (std::is_floating_point_v<T>) {
    parsed = absl::SimpleAtod(entry, &result);
  } else {
    parsed = absl::SimpleAtoi(entry, &result);
  }
  CHECK(parsed) << " Value is not " << what;
  return result;
}

}  // namespace

namespace checkpoint_internal {

// Takes each key up to the next space and each value up to the newline. For "a 1\nb 2\n" the first
// round has space 1 and end 3, the second starts at 4 and ends at 7, and at becomes 8, which stops
// the loop. On false, *out may hold the entries read before the bad one.
bool ParseRecord(absl::string_view body, std::vector<std::pair<std::string, std::string>>* out) {
  out->clear();
  size_t at = 0;
  while (at < body.size()) {
    size_t space = body.find(' ', at);
    // With no space left, the rest of the body is a key with an empty value. A newline in it is an
    // illegal key character, so this passes only for a last entry without a line end.
    if (space == absl::string_view::npos) space = body.size();
    for (size_t i = at; i < space; ++i) {
      if (!legal_key_char(body[i])) return false;
    }
    if (space == at) return false;
    std::string key(body.substr(at, space - at));
    size_t end = space;
    if (space < body.size()) {
      end = body.find('\n', space + 1);
      if (end == absl::string_view::npos) end = body.size();
      for (size_t i = space + 1; i < end; ++i) {
        if (!legal_value_char(body[i])) return false;
      }
    }
    std::string value(space < body.size() ? body.substr(space + 1, end - space - 1) : "");
    out->emplace_back(std::move(key), std::move(value));
    at = end + 1;
  }
  return true;
}

}  // namespace checkpoint_internal

// ---- Writer ----

CheckpointWriter::CheckpointWriter(absl::string_view filename, bool create_file)
    : filename_(filename), hostname_(ReadHostname()) {
  // Opening for append creates a missing file and leaves the records of an existing one in place;
  // a failure is fatal here already.
  if (create_file) {
    OutputBuffer* logfile = OutputBuffer::OpenWithOptions(
        filename_, "a", OutputBufferOptions().set_memory_budget(65536));
    CHECK(logfile != nullptr);
    CHECK(logfile->CloseFile());
    delete logfile;
  }
}

CheckpointWriter::~CheckpointWriter() {
  if (bulkdata_file_ != nullptr) {
    bulkdata_file_->Flush(file::FromMachine()).IgnoreError();
    bulkdata_file_->Close(file::Defaults()).IgnoreError();
  }
}

void CheckpointWriter::StartRecord() {
  CHECK(record_ == nullptr) << " Did not end previous record";
  record_ = std::make_unique<std::deque<std::pair<std::string, absl::Cord>>>();
  keys_ = std::make_unique<absl::flat_hash_set<std::string>>();
  const absl::Time now = absl::Now();
  const absl::TimeZone local = absl::LocalTimeZone();
  // The name is fixed for the record, but the file is not opened until the first bulk entry asks
  // for it. The cycle counter tells apart records started within the same second.
  bulkdata_filename_ = absl::StrCat(
      filename_, "_bulk_", absl::FormatTime("%Y%m%d_%H%M%S_", now, local), absl::ToUnixSeconds(now),
      "_", absl::Hex(static_cast<uint64_t>(CycleTimerRoot::Now())));
  AddEntry("internal.hostname", hostname_);
  AddEntry("internal.timestamp", absl::FormatTime("%Y/%m/%d_%H:%M:%S%z", now, local));
  AddInt("internal.timestamp_secs", static_cast<int32_t>(absl::ToUnixSeconds(now)));
}

void CheckpointWriter::AddOneEntry(absl::string_view key, std::string value) {
  CHECK(record_ != nullptr) << " Called AddEntry without calling StartRecord";
  for (char c : key) {
    CHECK(legal_key_char(c)) << " Key contains invalid char" << c << " in key " << key
                             << ",  value " << value;
  }
  CHECK(!key.empty()) << " Key is empty, value " << value;
  for (char c : value) {
    CHECK(legal_value_char(c)) << " Value contains invalid char in key " << key << ", value "
                               << value;
  }
  std::string scoped_key = absl::StrCat(scope_prefix_, key);
  // Uniqueness is judged on the full key: "x" may appear in both block "a" and block "b", but "x"
  // in block "a" collides with a plain "a-x".
  CHECK(keys_->insert(scoped_key).second) << ": Key " << scoped_key << " is duplicated";
  record_->emplace_back(std::move(scoped_key), absl::Cord(std::move(value)));
}

void CheckpointWriter::AddEntry(absl::string_view key, absl::string_view value) {
  AddOneEntry(key, std::string(value));
}
void CheckpointWriter::AddEntry(absl::string_view key, const absl::Cord& value) {
  AddOneEntry(key, std::string(value));
}
void CheckpointWriter::AddInt(absl::string_view key, int value) {
  AddOneEntry(key, absl::StrCat(value));
}
void CheckpointWriter::AddInt64(absl::string_view key, int64_t value) {
  AddOneEntry(key, absl::StrCat(value));
}
void CheckpointWriter::AddUint64(absl::string_view key, uint64_t value) {
  AddOneEntry(key, absl::StrCat(value));
}
void CheckpointWriter::AddDouble(absl::string_view key, double value) {
  AddOneEntry(key, FormatDouble(value));
}
void CheckpointWriter::AddBinaryEntry(absl::string_view key, absl::string_view value) {
  AddOneEntry(key, absl::Base64Escape(value));
}
void CheckpointWriter::AddBinaryEntry(absl::string_view key, const absl::Cord& value) {
  // Pieces of a multiple of 3 bytes encode to the same text as the whole.
  constexpr size_t kPiece = 3072;
  std::string encoded;
  for (size_t at = 0; at < value.size(); at += kPiece) {
    encoded += absl::Base64Escape(std::string(value.Subcord(at, kPiece)));
  }
  AddOneEntry(key, std::move(encoded));
}
// The file name itself becomes the key, so a path with a space or another illegal key character is
// fatal. GetTruncatedFile has to be called with the same spelling and inside the same block.
void CheckpointWriter::AddFilepos(absl::string_view filename, int64_t position) {
  if (filename == "/dev/null") return;
  AddInt64(filename, position);
}

void CheckpointWriter::StartNestedBlock(absl::string_view name) {
  EnterScope(name, &scope_prefix_);
}
void CheckpointWriter::EndNestedBlock(absl::string_view name) { ExitScope(name, &scope_prefix_); }

// StartRecord must have run, as it sets the file's name. One bulk entry is open at a time, marked
// by bulkdata_key_ until FinishAddingBulkDataEntry clears it. The entries of a record follow each
// other in one file, and the position noted here is where this one begins.
File* CheckpointWriter::StartAddingBulkDataEntry(absl::string_view key) {
  CHECK(bulkdata_key_.empty()) << " Is adding bulk data for key " << bulkdata_key_
                               << "; New key: " << key;
  bulkdata_key_ = std::string(key);
  if (bulkdata_file_ == nullptr) {
    const absl::Status opened =
        file::Open(bulkdata_filename_, "a", &bulkdata_file_, file::Defaults());
    CHECK(opened.ok()) << "Could not open bulk data file " << bulkdata_filename_ << ": " << opened;
  }
  bulkdata_file_->Tell(&bulkdata_start_, file::Defaults()).IgnoreError();
  return bulkdata_file_;
}

bool CheckpointWriter::FinishAddingBulkDataEntry(absl::string_view key) {
  CHECK(bulkdata_key_ == key);
  bulkdata_key_.clear();
  int64_t end = 0;
  if (!bulkdata_file_->Tell(&end, file::Defaults()).ok()) return false;
  // An entry of 40 bytes written after 100 others is stored as "100+40". The key carries the
  // current block's prefix, so GetBulkDataFile needs the same block entered.
  AddOneEntry(absl::StrCat(kBulkDataKey, key),
              absl::StrCat(bulkdata_start_, "+", end - bulkdata_start_));
  return true;
}

bool CheckpointWriter::TryEndRecord() {
  CHECK(record_ != nullptr) << " Called EndRecord without calling StartRecord";
  CHECK(bulkdata_key_.empty()) << " Need to call FinishAddingBulkDataEntry for " << bulkdata_key_;
  // The bulk name and size entries below must be stored without a prefix, because CheckBulkData
  // looks for their bare keys.
  CHECK(scope_prefix_.empty()) << " Need to call EndNestedBlock for " << scope_prefix_;
  if (bulkdata_file_ != nullptr) {
    // Flush and close come before GetSize so that the size entry counts bytes still buffered.
    // Clearing the pointer makes the next record open a file of its own.
    bulkdata_file_->Flush(file::FromMachine()).IgnoreError();
    bulkdata_file_->Close(file::Defaults()).IgnoreError();
    bulkdata_file_ = nullptr;
    int64_t size = -1;
    if (!file::GetSize(bulkdata_filename_, &size, file::Defaults()).ok()) {
      LOG(ERROR) << "No size found for bulk data file " << bulkdata_filename_;
      size = -1;
    }
    AddOneEntry(absl::StrCat(kBulkDataKey, kBulkDataSizeSuffix), absl::StrCat(size));
    AddOneEntry(kBulkDataKey, bulkdata_filename_);
  }

  absl::Cord body;
  for (const auto& [key, value] : *record_) {
    body.Append(key);
    body.Append(" ");
    body.Append(value);
    body.Append("\n");
  }
  const std::string flat(body);
  char header[100];
  std::snprintf(header, sizeof(header), "*** CHECKPOINT %zu %016llx ***\n", flat.size(),
                static_cast<unsigned long long>(  // NOLINT(runtime/int): the format's type
                    FingerprintInterleavedImplementation(flat.data(), flat.size())));

  bool ok = true;
  File* file = nullptr;
  const absl::Status opened = file::Open(filename_, "a", &file, file::Defaults());
  if (!opened.ok()) {
    LOG(WARNING) << "could not Open() file " << filename_ << ": " << opened.message();
    ok = false;
  } else {
    OutputBuffer out(file, 65536, 0, file::Defaults());
    // The buffer must not close the file, since the flush and close below still use it and their
    // results decide the return value.
    out.RelinquishFileOwnership();
    bool complete = out.Write(header, std::strlen(header)) == std::strlen(header);
    for (absl::string_view piece : body.Chunks()) {
      if (!complete) break;
      complete = out.Write(piece) == piece.size();
    }
    // ReleaseFile stands first in the expression so that it runs even after a failed write.
    complete = out.ReleaseFile() && complete;
    if (!complete) {
      ok = false;
    } else if (!file->Flush(file::FromMachine()).ok()) {
      LOG(WARNING) << " Checkpoint write couldn't be Sync()ed " << filename_;
      ok = false;
    }
    if (!file->Close(file::Defaults()).ok()) {
      LOG(WARNING) << " Checkpoint file couldn't be Close()ed " << filename_;
      ok = false;
    }
  }
  if (VLOG_IS_ON(1)) {
    VLOG(1) << header;
    for (const auto& [key, value] : *record_) VLOG(1) << key << " " << value;
  }
  // Dropped on failure too, so that StartRecord's check passes next time; a caller that still
  // wants the lost record must add its entries again.
  record_.reset();
  keys_.reset();
  return ok;
}

void CheckpointWriter::EndRecord() { CHECK(TryEndRecord()); }

// ---- Reader ----

CheckpointRecord::CheckpointRecord(absl::Span<const std::pair<std::string, std::string>> entries,
                                   absl::string_view bulkdata_filename)
    : length_(static_cast<int>(entries.size())),
      list_(entries.begin(), entries.end()),
      bulkdata_filename_(bulkdata_filename) {
  for (int i = 0; i < length_; ++i) {
    // With a repeated key the later position wins for lookups by key, while list_ and length()
    // still count both.
    index_[list_[i].first] = i;
    VLOG(1) << "Checkpoint pair:" << list_[i].first << " " << list_[i].second;
  }
}

CheckpointRecord::~CheckpointRecord() {
  if (bulkdata_file_ != nullptr) bulkdata_file_->Close(file::Defaults()).IgnoreError();
}

// Inside block "a", key "x" is looked up as "a-x", so keys outside the block cannot be reached
// until it is left.
int CheckpointRecord::Find(absl::string_view key) const {
  auto it = index_.find(absl::StrCat(scope_prefix_, key));
  return it == index_.end() ? -1 : it->second;
}

const std::string& CheckpointRecord::ValueOrDie(absl::string_view key) const {
  const int i = Find(key);
  CHECK(i >= 0) << " Could not find key: " << scope_prefix_ << key;
  return list_[i].second;
}

bool CheckpointRecord::Contains(absl::string_view key) const { return Find(key) >= 0; }

void CheckpointRecord::GetEntry(absl::string_view key, std::string* value) const {
  *value = ValueOrDie(key);
}

int CheckpointRecord::GetEntry(absl::string_view key, char* buf, int n) const {
  const std::string& value = ValueOrDie(key);
  CHECK(value.size() < static_cast<size_t>(n))
      << " Value is too large.  size()=" << value.size() << " n=" << n;
  std::memcpy(buf, value.c_str(), value.size() + 1);
  return static_cast<int>(value.size());
}

int CheckpointRecord::GetInt(absl::string_view key) const {
  return ParsedValue<int32_t>(ValueOrDie(key), "an int");
}

int64_t CheckpointRecord::GetInt64(absl::string_view key) const {
  return ParsedValue<int64_t>(ValueOrDie(key), "an int64_t");
}

uint64_t CheckpointRecord::GetUint64(absl::string_view key) const {
  return ParsedValue<uint64_t>(ValueOrDie(key), "a uint64_t");
}

double CheckpointRecord::GetDouble(absl::string_view key) const {
  return ParsedValue<double>(ValueOrDie(key), "a double");
}

// Only a missing key is tolerated; a value that is present but does not parse is still fatal in
// GetInt64.
bool CheckpointRecord::GetInt64IfExists(absl::string_view key, int64_t* value) const {
  if (!Contains(key)) {
    LOG(ERROR) << "Failed to find key " << key << ". no value assigned";
    return false;
  }
  *value = GetInt64(key);
  return true;
}

void CheckpointRecord::GetBinaryEntry(absl::string_view key, std::string* value) const {
  value->clear();
  absl::Base64Unescape(ValueOrDie(key), value);
}

// Looks in index_ directly rather than through Find, so the answer is the same inside a nested
// block.
int64_t CheckpointRecord::GetRecordTime() const {
  auto it = index_.find("internal.timestamp_secs");
  int64_t secs = 0;
  if (it == index_.end() || !absl::SimpleAtoi(list_[it->second].second, &secs)) return 0;
  return secs;
}

// Searches the whole index for the position on each call. A position whose key is repeated later
// in the list is no longer in the index and is fatal here, while GetEntryValue still returns its
// value.
void CheckpointRecord::GetEntryPair(int idx, std::string* key, std::string* value) const {
  CHECK(idx >= 0);
  CHECK(idx < length_);
  const std::string* found = nullptr;
  for (const auto& [k, i] : index_) {
    if (i == idx) found = &k;
  }
  CHECK(found != nullptr) << "Could not find key for index " << idx;
  *key = *found;
  *value = list_[idx].second;
}

const std::string& CheckpointRecord::GetEntryValue(int idx) const {
  CHECK(idx >= 0);
  CHECK(idx < length_);
  return list_[idx].second;
}

void CheckpointRecord::EnterNestedBlock(absl::string_view name) {
  EnterScope(name, &scope_prefix_);
}
void CheckpointRecord::ExitNestedBlock(absl::string_view name) { ExitScope(name, &scope_prefix_); }

void CheckpointRecord::GetBulkDataFileName(std::string* name) const { *name = bulkdata_filename_; }

int CheckpointRecord::GetBulkDataFileName(char* buf, int n) const {
  CHECK(!bulkdata_filename_.empty()) << "No bulk data in record";
  CHECK(bulkdata_filename_.length() < static_cast<size_t>(n)) << "Value is too large";
  std::memcpy(buf, bulkdata_filename_.c_str(), bulkdata_filename_.size() + 1);
  return static_cast<int>(bulkdata_filename_.size());
}

// The bulk file is opened once, under the path CheckBulkData settled on, and shared by later
// calls. "100+40" becomes a view of 40 bytes from offset 100. NOT_OWNED keeps closing a view from
// closing the shared file; the destructor does that, so views must not be used after the record is
// gone.
File* CheckpointRecord::GetBulkDataFile(absl::string_view key) {
  if (bulkdata_file_ == nullptr) {
    const absl::Status opened =
        file::Open(bulkdata_filename_, "r", &bulkdata_file_, file::Defaults());
    CHECK(opened.ok()) << "Could not open bulk data file " << bulkdata_filename_ << ": " << opened;
  }
  const std::string& meta = ValueOrDie(absl::StrCat(kBulkDataKey, key));
  int64_t offset = 0;
  int64_t size = 0;
  CHECK(RE2::FullMatch(meta, *kBulkEntryRegexp, &offset, &size))
      << "Bad entry " << meta << " for key " << key;
  return SubRangeFile(absl::StrCat("bulk_data_", key), bulkdata_file_, offset, size,
                      subrangefile::NOT_OWNED);
}

void CheckpointRecord::GetBulkDataEntry(absl::string_view key, std::string* value) {
  File* f = GetBulkDataFile(key);
  CHECK(f);
  CHECK_OK(file::ReadFileToString(f, value, file::Defaults()));
  CHECK_OK(f->Close(file::Defaults()));
}

File* CheckpointRecord::GetTruncatedFile(absl::string_view filename) {
  return GetTruncatedFile(filename, file::Defaults());
}

File* CheckpointRecord::GetTruncatedFile(absl::string_view filename, const file::Options& options) {
  File* file = nullptr;
  // Matches AddFilepos, which stores nothing for this name; without this branch the lookup below
  // would find no length and return null.
  if (filename == "/dev/null") {
    if (!file::Open(filename, "w", &file, options).ok()) {
      LOG(ERROR) << "Failed to open " << filename;
      return nullptr;
    }
    return file;
  }
  int64_t length = 0;
  if (!GetInt64IfExists(filename, &length)) return nullptr;
  int64_t size = -1;
  // A shorter file has lost bytes the record counts on, so it is left alone: a recorded 500
  // against 450 on disk gives null, while against 800 the last 300 bytes are cut off.
  if (!file::GetSize(filename, &size, options).ok() || size < length) {
    LOG(ERROR) << "Failed to truncate '" << filename << "' to " << length
               << " (based on checkpoint): file-size is only " << size;
    return nullptr;
  }
  LOG(INFO) << "Checkpoint recovery.  Truncating file " << filename << " from " << size << " to "
            << length;
  if (!file::Open(filename, "r+", &file, options).ok()) {
    LOG(ERROR) << "Failed to open " << filename;
    return nullptr;
  }
  auto fail = [&](absl::string_view step, absl::string_view detail) -> File* {
    LOG(ERROR) << "Filename: " << filename << step << length << detail;
    file->Close(file::Defaults()).IgnoreError();
    return nullptr;
  };
  if (!file->Seek(length, options).ok()) return fail(" failed Seek ", "");
  if (length != size) {
    const absl::Status truncated = file->Truncate(length, options);
    if (!truncated.ok()) return fail(" failed Truncate ", absl::StrCat(": ", truncated.ToString()));
    if (file->Size() != length) return fail(" failed Size ", "");
    // Sought again after the cut, then confirmed with Tell, because the caller's next write has to
    // land exactly at the recorded length.
    if (!file->Seek(length, options).ok()) return fail(" failed Seek ", "");
  }
  int64_t position = -1;
  if (!file->Tell(&position, options).ok() || position != length) {
    return fail(" failed Tell ", "");
  }
  return file;
}

// Reads lines until one is a header, then checks the body behind it; a failed check moves on to
// the next line instead of ending the scan. Without `records`, max_records is ignored and the scan
// runs to the end of the input, keeping just the latest accepted record.
CheckpointRecord* CheckpointRecord::ReadNextN(InputBuffer* in, int max_records,
                                              std::vector<CheckpointRecord*>* records,
                                              Filter* filter) {
  LOG(INFO) << "Trying to read checkpoint starting at position " << in->Tell()
            << " in file of size " << in->Size();
  CheckpointRecord* last = nullptr;
  int gained = 0;
  char line[kMaxHeaderLine];
  std::string body;
  std::vector<std::pair<std::string, std::string>> entries;
  while (records == nullptr || gained < max_records) {
    if (in->ReadLine(line, sizeof(line)) == nullptr) break;
    if (char* newline = std::strchr(line, '\n'); newline != nullptr) *newline = '\0';
    const absl::string_view header(line);
    VLOG(2) << "Header " << header;
    int length = 0;
    uint64_t fingerprint = 0;
    // A length that does not fit an int makes the whole match fail, so the line is passed over
    // like other text; zero and negative lengths are turned away as well.
    if (!RE2::PartialMatch(re2::StringPiece(header.data(), header.size()), *kHeaderRegexp, &length,
                           RE2::Hex(&fingerprint)) ||
        length <= 0) {
      if (absl::StartsWith(header, "*** CHECKPOINT ")) {
        LOG(INFO) << "Malformed checkpoint header " << header;
      }
      continue;
    }
    if (!ReadBody(in, length, &body)) {
      LOG(INFO) << "Truncated checkpoint: " << header;
      continue;
    }
    // Zero stands for no fingerprint: such a record is judged by its length, syntax and bulk data
    // alone.
    if (fingerprint != 0 &&
        fingerprint != FingerprintInterleavedImplementation(body.data(), body.size())) {
      LOG(INFO) << "Checkpoint data corrupted: " << header;
      continue;
    }
    if (!checkpoint_internal::ParseRecord(body, &entries)) {
      LOG(INFO) << "Could not parse checkpoint data: " << header;
      continue;
    }
    std::string bulkdata_path;
    if (!CheckBulkData(in->filename(), entries, &bulkdata_path)) continue;
    VLOG(2) << "Valid checkpoint: " << header;
    auto record = std::make_unique<CheckpointRecord>(entries, bulkdata_path);
    if (filter != nullptr && !filter->Run(*record)) {
      VLOG(2) << "Checkpoint skipped by filter";
      continue;
    }
    VLOG(2) << "Checkpoint passed filter";
    if (records != nullptr) {
      // The vector owns the record and `last` is a second pointer to it, so a caller that passes
      // `records` must not delete the return value as well.
      last = record.release();
      records->push_back(last);
      ++gained;
    } else {
      delete last;
      last = record.release();
    }
  }
  return last;
}

CheckpointRecord* CheckpointRecord::Read(absl::string_view filename, int64_t start_pos,
                                         std::vector<CheckpointRecord*>* records, Filter* filter) {
  if (records != nullptr) records->clear();
  File* file = nullptr;
  if (!file::Open(filename, "r", &file, file::Defaults()).ok()) {
    LOG(INFO) << "Could not open checkpoint file [" << filename << "]";
    return nullptr;
  }
  auto inbuf = std::make_unique<InputBuffer>(file);
  // A start inside the file may fall mid-line, so the rest of that line is thrown away. A header
  // beginning exactly at start_pos is lost with it; ReadN makes up for this by starting further
  // back when too few records are found.
  if (start_pos != 0) {
    CHECK(inbuf->Seek(start_pos)) << "Failed seek to " << start_pos << " in " << filename;
    std::string rest;
    inbuf->ReadLine(&rest);
  }
  CheckpointRecord* last =
      ReadNextN(inbuf.get(), std::numeric_limits<int32_t>::max(), records, filter);
  CHECK(inbuf->CloseFile()) << " filename: " << filename;
  return last;
}

CheckpointRecord* CheckpointRecord::Read(absl::string_view filename) {
  return ReadN(filename, nullptr, 1, nullptr);
}

CheckpointRecord* CheckpointRecord::Read(absl::string_view filename,
                                         std::vector<CheckpointRecord*>* records) {
  return Read(filename, 0, records, nullptr);
}

CheckpointRecord* CheckpointRecord::ReadAll(absl::string_view filename,
                                            std::vector<CheckpointRecord*>* records) {
  return Read(filename, 0, records, nullptr);
}

CheckpointRecord* CheckpointRecord::ReadN(absl::string_view filename,
                                          std::vector<CheckpointRecord*>* records,
                                          size_t max_records, Filter* filter) {
  if (records != nullptr) {
    CHECK(max_records > 0u);
    records->clear();
  }
  File* file = nullptr;
  if (!file::Open(filename, "r", &file, file::Defaults()).ok()) {
    LOG(INFO) << "Could not open checkpoint file " << filename;
    return nullptr;
  }
  const int64_t size = file->Size();
  file->Close(file::Defaults()).IgnoreError();

  int64_t suffix = absl::GetFlag(FLAGS_checkpointing_hack_initial_suffix_bytes);
  CHECK(absl::GetFlag(FLAGS_checkpointing_hack_initial_suffix_bytes) > 0);
  CheckpointRecord* last = nullptr;
  // Each pass reads from `start` to the end of the file, and the suffix doubles until enough
  // records turn up or the whole file is covered. With 5000000 bytes and a first suffix of 2048576
  // the starts are 2951424, 902848 and 0.
  while (true) {
    if (records != nullptr) {
      // A longer suffix finds the same records again, so those of the previous pass are freed
      // first; Read would clear the vector without deleting them.
      for (CheckpointRecord* r : *records) delete r;
      records->clear();
    }
    const int64_t start = std::max<int64_t>(size - suffix, 0);
    last = Read(filename, start, records, filter);
    if (start == 0) break;
    if (records != nullptr ? records->size() >= max_records : last != nullptr) break;
    // Capped once doubling would overflow.
    suffix = suffix > std::numeric_limits<int64_t>::max() / 2 ? std::numeric_limits<int64_t>::max()
                                                              : suffix * 2;
  }
  // Records lie in file order, so the surplus at the front is the oldest. `last` is the final
  // element and survives, as max_records is at least 1.
  if (records != nullptr && records->size() > max_records) {
    const size_t extra = records->size() - max_records;
    for (size_t i = 0; i < extra; ++i) delete (*records)[i];
    records->erase(records->begin(), records->begin() + static_cast<std::ptrdiff_t>(extra));
  }
  return last;
}
