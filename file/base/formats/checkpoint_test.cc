/*
 * Tests a checkpoint log by writing records with CheckpointWriter and reading them back with
 * CheckpointRecord, on files under /ckpt/ served by a fake file factory. A test often appends
 * hand-made bytes after written records, then checks which record counts as the last one. A record
 * on disk is a header line with the body length and fingerprint, followed by a body of "key value"
 * lines. Readers hand out records the caller must delete, hence the unique_ptr and RecordsDeleter
 * wrappers. Death tests at the end pin the fatal messages for misuse, and one test calls the body
 * parser directly.
 */
#include "file/base/formats/checkpoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/strings/cord.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "file/base/interface/file.h"
#include "file/base/options/options.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"
#include "testing/fixtures/log_capture.h"
#include "util/hash/fingerprint.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kLog[] = "/ckpt/job.log";

// Deletes the records a read has put into a vector, even when an ASSERT returns early from the
// test. It holds a pointer, so it also sees records added after it was made. Declare it after the
// vector, so that it is destroyed first.
struct RecordsDeleter {
  std::vector<CheckpointRecord*>* records;
  ~RecordsDeleter() {
    for (CheckpointRecord* r : *records) delete r;
  }
};

// Returns the keys in stored order, so that a test can check the order of entries as well as their
// presence.
std::vector<std::string> Keys(const CheckpointRecord& record) {
  std::vector<std::string> keys;
  for (int i = 0; i < record.length(); ++i) {
    std::string key, value;
    record.GetEntryPair(i, &key, &value);
    keys.push_back(key);
  }
  return keys;
}

// A record as the writer frames it, with an optional forged fingerprint.
std::string Framed(absl::string_view body, bool zero_fingerprint = false) {
  // The length and fingerprint cover the body alone, not the header line. For "n 3\n" the header
  // says 4.
  const uint64_t fp =
      zero_fingerprint ? 0 : FingerprintInterleavedImplementation(body.data(), body.size());
  return absl::StrFormat("*** CHECKPOINT %d %016x ***\n%s", body.size(), fp, body);
}

class CheckpointTest : public ::testing::Test {
 protected:
  CheckpointTest() : fake_("/ckpt/") {}

  // Writes one record holding "n" = n.
  void WriteRecord(int n) {
    // The writer lives for one record, so every call opens the log anew, and calls in a row must
    // add to the file: later tests rely on finding records 1 and 2 together.
    CheckpointWriter writer(kLog, true);
    writer.StartRecord();
    writer.AddInt("n", n);
    ASSERT_TRUE(writer.TryEndRecord());
  }

  void Append(absl::string_view bytes) {
    // AddFile sets the whole contents, so the old bytes are read first and written back with the
    // new ones behind them.
    fake_->AddFile(kLog, fake_->Contents(kLog) + std::string(bytes));
  }

  // The "n" of the last record Read finds, -1 when none.
  int LastN() {
    // The tests write positive numbers only, so -1 cannot be mistaken for a record.
    std::unique_ptr<CheckpointRecord> last(CheckpointRecord::Read(kLog));
    return last == nullptr ? -1 : last->GetInt("n");
  }

  ScopedFakeFileFactory fake_;
};

TEST_F(CheckpointTest, RecordStartsWithHostAndTimeThenTheEntries) {
  // Record times are whole seconds, so both bounds are taken in seconds too and may equal the
  // recorded time.
  const int64_t before = absl::ToUnixSeconds(absl::Now());
  CheckpointWriter writer(kLog, true);
  // The log exists as soon as the writer is constructed, before any record is started.
  EXPECT_TRUE(fake_->Exists(kLog));
  writer.StartRecord();
  writer.AddInt("a", 1);
  // A position in /dev/null is accepted but leaves no entry, as the key list and the Contains
  // check below show.
  writer.AddFilepos("/dev/null", 5);
  ASSERT_TRUE(writer.TryEndRecord());

  std::unique_ptr<CheckpointRecord> record(CheckpointRecord::Read(kLog));
  ASSERT_NE(record, nullptr);
  EXPECT_THAT(Keys(*record), ElementsAre("internal.hostname", "internal.timestamp",
                                         "internal.timestamp_secs", "a"));
  EXPECT_EQ(record->GetInt("a"), 1);
  EXPECT_GE(record->GetRecordTime(), before);
  EXPECT_LE(record->GetRecordTime(), absl::ToUnixSeconds(absl::Now()));
  EXPECT_FALSE(record->Contains("/dev/null"));

  // The file holds exactly the header and the body.
  const std::string contents = fake_->Contents(kLog);
  // The header has no newline inside it, so the body starts after the first one. Framing that body
  // again must give the same file, which checks length, fingerprint and the absence of extra bytes
  // in one step.
  const size_t body_at = contents.find('\n') + 1;
  EXPECT_EQ(Framed(contents.substr(body_at)), contents);
}

TEST_F(CheckpointTest, TypedValuesAndNestedBlocksReadBack) {
  // The explicit length of 9 keeps the leading NUL from ending the string. The bytes also include
  // a space and a newline, which would break up a plain "key value" line.
  const std::string binary("\0\xff bytes\n", 9);
  const std::string large(10000, '\x9c');
  CheckpointWriter writer(kLog, false);
  writer.StartRecord();
  // 0.1 must be stored in its short form, while 1.0 / 3 needs enough digits to come back as the
  // identical double.
  writer.AddDouble("tenth", 0.1);
  writer.AddDouble("third", 1.0 / 3);
  writer.AddUint64("big", UINT64_MAX);
  writer.AddInt64("negative", -5);
  writer.AddBinaryEntry("binary", binary);
  writer.AddBinaryEntry("large", absl::Cord(large));
  // Open block names become a key prefix joined with "-", so "x" is stored as "outer-inner-x".
  // Blocks are closed innermost first.
  writer.StartNestedBlock("outer");
  writer.StartNestedBlock("inner");
  writer.AddEntry("x", "y");
  writer.EndNestedBlock("inner");
  writer.EndNestedBlock("outer");
  ASSERT_TRUE(writer.TryEndRecord());

  std::unique_ptr<CheckpointRecord> record(CheckpointRecord::Read(kLog));
  ASSERT_NE(record, nullptr);
  std::string text;
  record->GetEntry("tenth", &text);
  EXPECT_EQ(text, "0.1");
  EXPECT_EQ(record->GetDouble("third"), 1.0 / 3);
  EXPECT_EQ(record->GetUint64("big"), UINT64_MAX);
  EXPECT_EQ(record->GetInt64("negative"), -5);
  record->GetBinaryEntry("binary", &text);
  EXPECT_EQ(text, binary);
  record->GetBinaryEntry("large", &text);
  EXPECT_EQ(text, large);
  EXPECT_TRUE(record->Contains("outer-inner-x"));
  // Entering blocks on the reading side adds the same prefix to look-ups, so the bare key "x" is
  // found here and no longer once both blocks are left.
  record->EnterNestedBlock("outer");
  record->EnterNestedBlock("inner");
  record->GetEntry("x", &text);
  EXPECT_EQ(text, "y");
  record->ExitNestedBlock("inner");
  record->ExitNestedBlock("outer");
  EXPECT_FALSE(record->Contains("x"));
}

TEST_F(CheckpointTest, DamagedRecordsAreSkipped) {
  WriteRecord(1);
  WriteRecord(2);
  // The body is 4 bytes long. Dropping the last 2 leaves "n ", too short for the header; adding
  // "4\n" restores the length, so only the fingerprint can tell that the body changed.
  const std::string good = Framed("n 3\n");
  struct Case {
    std::string name;
    std::string tail;  // appended after records 1 and 2
    int expected_last;
  };
  // The bulk file holds 5 bytes, so only a recorded size of 5 lets the record count. A record with
  // a bad size or a missing bulk file is passed over like a damaged one.
  const std::string bulk = "internal.bulk_data_file /ckpt/bulk\n";
  fake_->AddFile("/ckpt/bulk", "12345");
  for (const Case& c : std::vector<Case>{
           {"cut short at the end", good.substr(0, good.size() - 2), 2},
           {"fingerprint 0 is not checked", Framed("n 3\n", true), 3},
           {"corrupted", absl::StrCat(good.substr(0, good.size() - 2), "4\n"), 2},
           {"tab in a value", Framed("n 3\tx\n"), 2},
           {"empty key", Framed(" 3\n"), 2},
           {"length 0", "*** CHECKPOINT 0 0 ***\n", 2},
           {"length beyond the file, then a good record",
            absl::StrCat("*** CHECKPOINT 2000000000 0 ***\n", good), 3},
           {"non-integer bulk size",
            Framed(absl::StrCat("n 3\ninternal.bulk_data_file.size 5x\n", bulk)), 2},
           {"bulk size -1", Framed(absl::StrCat("n 3\ninternal.bulk_data_file.size -1\n", bulk)),
            2},
           {"bulk size differs",
            Framed(absl::StrCat("n 3\ninternal.bulk_data_file.size 4\n", bulk)), 2},
           {"bulk size agrees", Framed(absl::StrCat("n 3\ninternal.bulk_data_file.size 5\n", bulk)),
            3},
           {"missing bulk file",
            Framed("n 3\ninternal.bulk_data_file.size "
                   "5\ninternal.bulk_data_file /ckpt/gone\n"),
            2},
       }) {
    SCOPED_TRACE(c.name);
    // All cases share one log, so the tail is taken off again at the end of each round to leave
    // just records 1 and 2.
    const std::string before = fake_->Contents(kLog);
    Append(c.tail);
    EXPECT_EQ(LastN(), c.expected_last);
    // The scan from the start must agree with the search from the end: three records when the tail
    // is good, otherwise the two before it.
    std::vector<CheckpointRecord*> all;
    RecordsDeleter cleanup{&all};
    CheckpointRecord* last = CheckpointRecord::ReadAll(kLog, &all);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetInt("n"), c.expected_last);
    EXPECT_EQ(all.size(), c.expected_last == 3 ? 3u : 2u);
    fake_->AddFile(kLog, before);
  }
}

TEST_F(CheckpointTest, TruncationIsLogged) {
  WriteRecord(1);
  // The header promises 50 bytes but only the 4 of "n 2\n" follow.
  Append("*** CHECKPOINT 50 0 ***\nn 2\n");
  LogCapture log;
  EXPECT_EQ(LastN(), 1);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              testing::Contains("Truncated checkpoint: *** CHECKPOINT 50 0 ***"));
}

TEST_F(CheckpointTest, TailSearchWidensUntilItFindsEnoughRecords) {
  WriteRecord(1);
  WriteRecord(2);
  // More filler than the first window holds pushes both records out of it.
  std::string filler;
  while (filler.size() <= 2048576) filler += "filler line that is no header\n";
  // Record 2 now lies further from the end than the first window reaches, so finding it takes a
  // wider one.
  Append(filler);
  EXPECT_EQ(LastN(), 2);

  WriteRecord(3);
  std::vector<CheckpointRecord*> records;
  RecordsDeleter cleanup{&records};
  // Record 3 alone is within the first window. Asking for two makes the search widen past the
  // filler to record 2, and the result is ordered oldest first. The returned pointer is the
  // vector's last element, so it must not be deleted separately.
  CheckpointRecord* last = CheckpointRecord::ReadN(kLog, &records, 2, nullptr);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(last, records.back());
  EXPECT_EQ(records[0]->GetInt("n"), 2);
  EXPECT_EQ(records[1]->GetInt("n"), 3);

  // A small window finds the last record without reading the others.
  absl::FlagSaver saver;
  // The saver above restores the flag when the test ends, so the tiny window does not leak into
  // other tests.
  absl::SetFlag(&FLAGS_checkpointing_hack_initial_suffix_bytes, 100);
  EXPECT_EQ(LastN(), 3);
}

TEST_F(CheckpointTest, FilterChoosesTheRecords) {
  for (int n = 1; n <= 4; ++n) WriteRecord(n);
  class EvenOnly : public CheckpointRecord::Filter {
   public:
    bool IsRepeatable() const override { return true; }
    // The answer depends on the record alone, so running the filter again on the same record gives
    // the same result.
    bool Run(const CheckpointRecord& r) override { return r.GetInt("n") % 2 == 0; }
  } filter;
  std::vector<CheckpointRecord*> records;
  RecordsDeleter cleanup{&records};
  CheckpointRecord::Read(kLog, 0, &records, &filter);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->GetInt("n"), 2);
  // Without a vector only the last match comes back, and the caller owns it.
  std::unique_ptr<CheckpointRecord> last(CheckpointRecord::Read(kLog, 0, nullptr, &filter));
  EXPECT_EQ(last->GetInt("n"), 4);
}

TEST_F(CheckpointTest, BulkDataEntriesReadBackAndTheirSizeIsChecked) {
  CheckpointWriter writer(kLog, true);
  writer.StartRecord();
  File* bulk = writer.StartAddingBulkDataEntry("first");
  ASSERT_TRUE(bulk->Write(absl::Cord("hello"), nullptr, file::Defaults()).ok());
  // Each entry is written between its own start and finish calls. The File from the first start is
  // not used after its finish; the second start supplies the pointer for the next entry.
  ASSERT_TRUE(writer.FinishAddingBulkDataEntry("first"));
  bulk = writer.StartAddingBulkDataEntry("second");
  ASSERT_TRUE(bulk->Write(absl::Cord("world!"), nullptr, file::Defaults()).ok());
  ASSERT_TRUE(writer.FinishAddingBulkDataEntry("second"));
  ASSERT_TRUE(writer.TryEndRecord());

  std::unique_ptr<CheckpointRecord> record(CheckpointRecord::Read(kLog));
  ASSERT_NE(record, nullptr);
  std::string name, value;
  record->GetBulkDataFileName(&name);
  EXPECT_THAT(name, HasSubstr("/ckpt/job.log_bulk_"));
  record->GetEntry("internal.bulk_data_file.size", &value);
  // Both entries share one bulk file, and the size is their sum: 5 bytes of "hello" and 6 of
  // "world!".
  EXPECT_EQ(value, "11");
  // Reading the second entry first shows that entries are located by name and not by reading
  // order.
  record->GetBulkDataEntry("second", &value);
  EXPECT_EQ(value, "world!");
  record->GetBulkDataEntry("first", &value);
  EXPECT_EQ(value, "hello");

  // A bulk data file that grew afterwards no longer matches its record.
  fake_->AddFile(name, fake_->Contents(name) + "x");
  // The file now has 12 bytes against the recorded 11, and this was the only record in the log, so
  // nothing is left to return.
  EXPECT_EQ(std::unique_ptr<CheckpointRecord>(CheckpointRecord::Read(kLog)), nullptr);
}

TEST_F(CheckpointTest, TruncatedFileIsCutBackToTheRecordedLength) {
  fake_->AddFile("/ckpt/out", "abcdef");
  CheckpointWriter writer(kLog, true);
  writer.StartRecord();
  writer.AddFilepos("/ckpt/out", 3);
  // The position is recorded before the file exists; the file is then made with 3 bytes, fewer
  // than the 10 recorded.
  writer.AddFilepos("/ckpt/short", 10);
  ASSERT_TRUE(writer.TryEndRecord());
  fake_->AddFile("/ckpt/short", "abc");

  std::unique_ptr<CheckpointRecord> record(CheckpointRecord::Read(kLog));
  ASSERT_NE(record, nullptr);
  // The file loses the 3 bytes behind the recorded position and comes back open, placed at its new
  // end for further writing. The caller closes it.
  File* out = record->GetTruncatedFile("/ckpt/out");
  ASSERT_NE(out, nullptr);
  int64_t position = -1;
  EXPECT_TRUE(out->Tell(&position, file::Defaults()).ok());
  EXPECT_EQ(position, 3);
  EXPECT_TRUE(out->Close(file::Defaults()).ok());
  EXPECT_EQ(fake_->Contents("/ckpt/out"), "abc");

  // A file shorter than its recorded position cannot be cut back, so the result is null and its
  // bytes stay untouched. A file with no recorded position gives null as well, not a fatal error.
  EXPECT_EQ(record->GetTruncatedFile("/ckpt/short"), nullptr);
  EXPECT_EQ(fake_->Contents("/ckpt/short"), "abc");
  EXPECT_EQ(record->GetTruncatedFile("/ckpt/unrecorded"), nullptr);
}

TEST_F(CheckpointTest, FailedWriteIsReportedAndTheWriterGoesOn) {
  CheckpointWriter writer("/ckpt/missing-dir/job.log", false);
  writer.StartRecord();
  writer.AddInt("n", 1);
  // A failed write still ends the record, which is why the next StartRecord is allowed.
  EXPECT_FALSE(writer.TryEndRecord());
  writer.StartRecord();  // no fatal "Did not end previous record"
  EXPECT_FALSE(writer.TryEndRecord());
}

TEST(CheckpointWriterDeathTest, MisuseIsFatal) {
  ScopedFakeFileFactory fake("/ckpt/");
  // Runs the misuse on a writer with an open record. EXPECT_DEATH executes it in a child process,
  // so the crash and anything written there do not affect the test itself.
  auto with_record = [](auto&& misuse) {
    CheckpointWriter writer(kLog, false);
    writer.StartRecord();
    misuse(writer);
  };
  EXPECT_DEATH(with_record([](CheckpointWriter& w) { w.AddEntry("a b", "v"); }),
               "Key contains invalid char");
  EXPECT_DEATH(with_record([](CheckpointWriter& w) { w.AddEntry("a", "v v"); }),
               "Value contains invalid char in key a");
  EXPECT_DEATH(with_record([](CheckpointWriter& w) {
                 w.AddInt("a", 1);
                 w.AddInt("a", 2);
               }),
               "Key a is duplicated");
  EXPECT_DEATH(with_record([](CheckpointWriter& w) { w.StartRecord(); }),
               "Did not end previous record");
  // The message names the open prefix "b-", with its joining dash, rather than the block name
  // alone.
  EXPECT_DEATH(with_record([](CheckpointWriter& w) {
                 w.StartNestedBlock("b");
                 w.TryEndRecord();
               }),
               "Need to call EndNestedBlock for b-");
}

TEST(CheckpointRecordDeathTest, LookUpsOfMissingOrMistypedValuesAreFatal) {
  // "12x" starts with digits but is no integer as a whole, and "1e5" is a number only when read as
  // a double.
  const std::vector<std::pair<std::string, std::string>> entries = {{"n", "12x"}, {"d", "1e5"}};
  CheckpointRecord record(entries, "");
  EXPECT_EQ(record.GetDouble("d"), 1e5);
  EXPECT_DEATH(record.GetInt("n"), "Value is not an int");
  EXPECT_DEATH(record.GetUint64("d"), "Value is not a uint64_t");
  EXPECT_DEATH(record.GetInt64("absent"), "Could not find key: absent");
}

TEST(CheckpointParseTest, BodiesParseIntoOrderedEntries) {
  std::vector<std::pair<std::string, std::string>> entries;
  // A key with nothing after it is accepted as the unterminated last line, as with "c". Ended by a
  // newline it needs the space, so "b \n" parses while "a\n" below does not.
  ASSERT_TRUE(checkpoint_internal::ParseRecord("a 1\nb \nc", &entries));
  EXPECT_THAT(entries, ElementsAre(std::pair<std::string, std::string>("a", "1"),
                                   std::pair<std::string, std::string>("b", ""),
                                   std::pair<std::string, std::string>("c", "")));
  // In order: no space after the key, a second space, an empty key, a character not allowed in
  // keys, and a control character in the value.
  for (const char* bad : {"a\n", "a b c\n", " x\n", "a*b 1\n", "a \x7f\n"}) {
    EXPECT_FALSE(checkpoint_internal::ParseRecord(bad, &entries)) << bad;
  }
}

}  // namespace
