/*
 * Checks the whole-file helpers against two kinds of file: in-memory ones handed over open, and
 * named ones served by a fake factory under /fake/. The first tests drive the calls on one open
 * file, whose position carries over from call to call, so a reread needs a Seek to 0 first. The
 * FakeFilesTest cases go through names and compare what was stored, what came back and the text of
 * the error messages.
 */
#include "file/base/interface/helpers.h"

#include <string>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "file/base/interface/file.h"
#include "file/base/options/options.h"
#include "file/base/streams/whole_file_test.pb.h"
#include "file/memfile/memory_file.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A stream: its size is reported as 0 whatever it holds, and a read fails
// once `fail_at` bytes have been read (never when negative).
class StreamFile : public MemFile {
 public:
  StreamFile(absl::string_view name, absl::string_view bytes, int64_t fail_at)
      : MemFile(name, bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, DISALLOW_MMAP),
        fail_at_(fail_at) {}
  // Refuses by position and not by the range asked for: with fail_at_ 4096 a read that starts at 0
  // is let through whatever its n, and the next one, starting at 4096, fails.
  absl::Status Read(absl::Cord* out, int64_t n, const file::Options& options) override {
    int64_t position = 0;
    Tell(&position, options).IgnoreError();
    if (fail_at_ >= 0 && position >= fail_at_) return absl::DataLossError("bad sector");
    return MemFile::Read(out, n, options);
  }
  // Size 0 counts as unknown to the helpers, which is what sends them down the path that reads
  // pieces of 4096 bytes.
  absl::Status Stat(tech::file::StatProto* out, const file::Options&) override {
    *out = file::memfile::DefaultStatProto(0);
    return absl::OkStatus();
  }

 private:
  const int64_t fail_at_;
};

// The values 0 to 250 each come once before the pattern repeats: 0, 31, 62 and so on, with 28
// after 248. As 4096 is 16 * 251 + 80, a chunk dropped or read twice shifts the pattern and breaks
// the comparison.
std::string Bytes(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(i * 31 % 251));
  return s;
}

TEST(ReadFileTest, UnknownSizesAreReadInChunksToTheEnd) {
  // 10000 bytes make two full chunks and one of 1808, so the loop has to handle a short last
  // piece.
  const std::string bytes = Bytes(10000);
  StreamFile stream("/s", bytes, -1);
  std::string out = "old";
  ASSERT_TRUE(file::ReadFileToString(&stream, &out, file::Defaults()).ok());
  EXPECT_EQ(out, bytes);
  ASSERT_TRUE(stream.Seek(0, file::Defaults()).ok());
  absl::StatusOr<absl::Cord> cord = file::ReadFileToCord(&stream, file::Defaults());
  ASSERT_TRUE(cord.ok()) << cord.status();
  EXPECT_EQ(std::string(*cord), bytes);
  ASSERT_TRUE(stream.Seek(0, file::Defaults()).ok());
  EXPECT_TRUE(file::ReadFileToString(&stream, &out));
  EXPECT_EQ(out, bytes);
}

TEST(ReadFileTest, AFailedChunkIsAFailure) {
  const std::string bytes = Bytes(10000);
  StreamFile stream("/s", bytes, 4096);
  std::string out;
  absl::Status status = file::ReadFileToString(&stream, &out, file::Defaults());
  EXPECT_TRUE(absl::IsDataLoss(status));
  EXPECT_EQ(status.message(), "bad sector; Failed to read chunk from /s");
  // The legacy form reports it too (it used to answer true), and logs.
  ASSERT_TRUE(stream.Seek(0, file::Defaults()).ok());
  LogCapture log;
  EXPECT_FALSE(file::ReadFileToString(&stream, &out));
  EXPECT_THAT(log.Messages(), Contains("Failed to read chunk from /s"));
  // The chunk read before the failure stays in out.
  EXPECT_EQ(out, bytes.substr(0, 4096));
}

TEST(ReadFileTest, KnownSizesAndBuffers) {
  const std::string bytes = Bytes(100);
  std::unique_ptr<File> file(StringFile("/b", bytes, DISALLOW_MMAP));
  absl::StatusOr<std::string> read = file::ReadString(file.get(), 10, file::Defaults());
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, bytes.substr(0, 10));
  // Past the end: the bytes that came, as a value.
  read = file::ReadString(file.get(), 1000, file::Defaults());
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, bytes.substr(10));
  EXPECT_TRUE(absl::IsOutOfRange(file::ReadString(file.get(), 1, file::Defaults()).status()));

  char buffer[8];
  int64_t count = 0;
  EXPECT_TRUE(
      absl::IsOutOfRange(file::PReadToBuffer(file.get(), 96, buffer, 8, &count, file::Defaults())));
  // 100 - 96 = 4 bytes were there. Reaching the end still reports the true count; -1 is kept for
  // other failures.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buffer, 4), bytes.substr(96));
  absl::Status refused = file::ReadToBuffer(file.get(), buffer, 8, nullptr, file::PartialRead());
  EXPECT_EQ(refused.message(), "bytes_read must be non-null if partial reads are requested");
  // Cleared so that the -1 below has to come from the call.
  count = 0;
  EXPECT_TRUE(absl::IsInvalidArgument(
      file::PReadToBuffer(file.get(), -1, buffer, 8, &count, file::Defaults())));
  EXPECT_EQ(count, -1);
}

class FakeFilesTest : public ::testing::Test {
 protected:
  ScopedFakeFileFactory fake_{"/fake/"};
};

TEST_F(FakeFilesTest, ContentsRoundTrip) {
  std::string out = "stale";
  fake_->AddFile("/fake/empty", "");
  ASSERT_TRUE(file::GetContents("/fake/empty", &out, file::Defaults()).ok());
  EXPECT_EQ(out, "");

  const std::string bytes = Bytes(5000);
  ASSERT_TRUE(file::SetContents("/fake/f", bytes, file::Defaults()).ok());
  EXPECT_EQ(fake_->Contents("/fake/f"), bytes);
  absl::Cord cord;
  ASSERT_TRUE(file::GetContents("/fake/f", &cord, file::Defaults()).ok());
  EXPECT_EQ(std::string(cord), bytes);
  // Empty data truncates.
  ASSERT_TRUE(file::SetContents("/fake/f", "", file::Defaults()).ok());
  EXPECT_TRUE(fake_->Exists("/fake/f"));
  EXPECT_EQ(fake_->Contents("/fake/f"), "");

  // The file does not exist yet, so this call creates it; the next finds it readable and goes to
  // its end.
  ASSERT_TRUE(file::AppendStringToFile("/fake/log", "one ", file::Defaults()).ok());
  ASSERT_TRUE(file::AppendStringToFile("/fake/log", "two", file::Defaults()).ok());
  EXPECT_EQ(fake_->Contents("/fake/log"), "one two");

  EXPECT_TRUE(absl::IsNotFound(file::GetContents("/fake/missing", file::Defaults()).status()));
}

TEST_F(FakeFilesTest, ImmutabilityIsAskedForAtCloseNotAtOpen) {
  file::Options options;
  options.mutable_open_file()->mutable_stat()->set_immutable(true);
  ASSERT_TRUE(file::SetContents("/fake/i", "x", options).ok());
  // The options as the fake saw them at Open: the immutable flag must have been taken out, since
  // the file still has to be written.
  const file::Options opened = fake_->LastOptions("Open");
  EXPECT_FALSE(opened.open_file().stat().has_immutable());
  EXPECT_FALSE(opened.write().allow_partial_write());
}

TEST_F(FakeFilesTest, BinaryProtos) {
  fake_->AddFile("/fake/empty", "");
  file_test::TestText text;
  text.set_text("stale");
  // Zero bytes are a valid wire form with no fields set, so this succeeds, and parsing clears the
  // old text.
  ASSERT_TRUE(file::GetBinaryProto("/fake/empty", &text, file::Defaults()).ok());
  EXPECT_FALSE(text.has_text());

  file_test::TestRecord record;
  // The same zero bytes fail for this type, because its required name is left unset.
  absl::Status uninitialized = file::GetBinaryProto("/fake/empty", &record, file::Defaults());
  EXPECT_TRUE(absl::IsFailedPrecondition(uninitialized));
  EXPECT_EQ(uninitialized.message(),
            "Could not parse file contents of /fake/empty, result uninitialized: name");

  // 0x0a announces field 1 with a length, 0x09 says nine bytes, and just five follow, so the
  // parser runs out of input. The hex escape ends before the s because s is not a hex digit.
  fake_->AddFile("/fake/bad", "\x0a\x09short");
  absl::Status malformed = file::GetBinaryProto("/fake/bad", &record, file::Defaults());
  EXPECT_EQ(malformed.message(),
            "Could not parse file contents of /fake/bad as wire-format protobuf of type "
            "file_test.TestRecord");

  record.set_name("n");
  record.add_tags("t");
  ASSERT_TRUE(file::SetBinaryProto("/fake/r", record, file::Defaults()).ok());
  file_test::TestRecord back;
  ASSERT_TRUE(file::GetBinaryProto("/fake/r", &back, file::Defaults()).ok());
  EXPECT_EQ(back.SerializeAsString(), record.SerializeAsString());
  absl::Status missing =
      file::SetBinaryProto("/fake/r2", file_test::TestRecord(), file::Defaults());
  EXPECT_EQ(missing.message(), "Cannot serialize proto, missing required field name");
  EXPECT_FALSE(fake_->Exists("/fake/r2"));
}

TEST_F(FakeFilesTest, TextProtosReportTheFirstErrorOnly) {
  fake_->AddFile("/fake/t.txt", "text: \"a\"\nvalues: x\nvalues: y\n");
  file_test::TestText text;
  absl::Status status = file::GetTextProto("/fake/t.txt", &text, file::Defaults());
  EXPECT_TRUE(absl::IsFailedPrecondition(status));
  EXPECT_THAT(std::string(status.message()),
              StartsWith("Failed to parse TestText proto from text.  First failure is at line 1 "
                         "column 8 in file '/fake/t.txt'.  Proto parser error:\n"));
  EXPECT_THAT(std::string(status.message()), Not(HasSubstr("line 2")));

  text.Clear();
  text.set_text("round");
  text.add_values(-3);
  ASSERT_TRUE(file::SetTextProto("/fake/t2.txt", text, file::Defaults()).ok());
  file_test::TestText back;
  ASSERT_TRUE(file::GetTextProto("/fake/t2.txt", &back, file::Defaults()).ok());
  EXPECT_EQ(back.SerializeAsString(), text.SerializeAsString());

  // Text first, then wire form.
  file_test::TestText either;
  EXPECT_TRUE(file::ReadFileToProto("/fake/t2.txt", &either));
  ASSERT_TRUE(file::SetBinaryProto("/fake/w", text, file::Defaults()).ok());
  either.Clear();
  EXPECT_TRUE(file::ReadFileToProto("/fake/w", &either));
  EXPECT_EQ(either.text(), "round");
  // Neither form fits: the text has bad values, and as wire form its first byte, t or 0x74, is an
  // end-group tag with no group open.
  EXPECT_FALSE(file::ReadFileToProto("/fake/t.txt", &either));
}

}  // namespace
