/*
 * Exercises the transfer functions on in-memory fakes: files whose shared state the test can read
 * and steer, and fake factories for the forms that take names. Short contents and tiny chunk sizes
 * make partial pieces, ends of file and flush points land on known bytes. Failures are forced
 * through the state, by refusing writes or by reporting a size the contents do not have. Initial
 * values such as stale buffer bytes or an error status show that the call really replaced them.
 */
#include "file/base/interface/transfers.h"

#include <memory>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "file/bandwidthlimit/bandwidthlimit.h"
#include "file/base/options/options.h"
#include "file/base/interface/path_operations.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "iobuffer/iobuffer.h"
#include "testing/fixtures/fake_async_file.h"
#include "testing/fixtures/fake_file_factory.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// An in-memory file with the contents given; its state stays with the test.
struct HeldFile {
  explicit HeldFile(std::string contents, std::string name = "/fake/f") {
    state->set_contents(contents);
    file = new FakeAsyncFile(name, state, FakeAsyncFile::kInline);
  }
  // The destructor closes the file, so a test need not, even when an ASSERT leaves it early.
  ~HeldFile() { file->Close(file::Defaults()).IgnoreError(); }
  // The default initializer runs before the constructor body, which already fills the state and
  // hands it to the file. Sharing it lets a test inspect contents and counters while the file is
  // in use.
  std::shared_ptr<FakeAsyncFile::State> state = std::make_shared<FakeAsyncFile::State>();
  File* file;
};

TEST(ExtendToSizeTest, WritesExactlyTheMissingBytes) {
  struct Case {
    std::string initial;
    std::string fill;
    int64_t size;
    std::string expected;
  };
  std::string repeated;
  while (repeated.size() < 2500) repeated += "ab";
  repeated.resize(2500);
  // The 2500-byte case needs two 1024-byte blocks and a tail of 452. The sizes 6 and 3 show that a
  // file already long enough is neither extended nor cut. In the last case the pattern starts at
  // the first added byte, giving "a" and then "1231231".
  for (const Case& c : {
           // In the second case the expected string needs its explicit length, because building it
           // from the literal alone would stop at the first zero byte.
           Case{"", "ab", 2500, repeated},
           Case{"xy", "", 5, std::string("xy\0\0\0", 5)},
           Case{"abcdef", "z", 6, "abcdef"},
           Case{"abcdef", "z", 3, "abcdef"},
           Case{"a", "123", 8, "a1231231"},
       }) {
    SCOPED_TRACE(c.size);
    HeldFile f(c.initial);
    ASSERT_TRUE(file::ExtendToSize(f.file, c.fill, c.size, file::Defaults()).ok());
    EXPECT_EQ(f.state->contents(), c.expected);
  }
}

TEST(ExtendToSizeTest, Failures) {
  absl::Status null = file::ExtendToSize(static_cast<File*>(nullptr), "", 5, file::Defaults());
  EXPECT_EQ(null.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(null.message(), "file is null");

  // The 2999 missing bytes are accepted by the output buffer, so the refused write shows up only
  // in the final flush, as the expected message tells.
  HeldFile full("a");
  full.state->set_fail_writes(true);
  absl::Status failed = file::ExtendToSize(full.file, "x", 3000, file::Defaults());
  EXPECT_EQ(failed.code(), absl::StatusCode::kUnknown);
  EXPECT_THAT(failed.message(), HasSubstr("Flushing /fake/f failed ("));
}

TEST(ExtendToSizeTest, NamedFormAppends) {
  ScopedFakeFileFactory fake("/xfake/");
  fake->AddFile("/xfake/a", "12");
  // The form that takes a name opens in append mode, so "12" survives and only two fill bytes are
  // added.
  ASSERT_TRUE(file::ExtendToSize("/xfake/a", "-", 4, file::Defaults()).ok());
  EXPECT_EQ(fake->Contents("/xfake/a"), "12--");
}

class CopyBytesTest : public ::testing::Test {
 protected:
  // A positive chunk size in the options takes precedence over the process flag, so these tests do
  // not depend on the flag's value.
  file::Options Chunked(int64_t chunk) {
    file::Options options = file::Defaults();
    options.mutable_copy()->set_bytes_to_copy_at_a_time(chunk);
    return options;
  }
  HeldFile from_{"0123456789", "/fake/from"};
  HeldFile to_{"", "/fake/to"};
};

TEST_F(CopyBytesTest, ArgumentsAreChecked) {
  EXPECT_EQ(file::CopyBytes(nullptr, to_.file, 1, nullptr, file::Defaults()).message(), "from");
  EXPECT_EQ(file::CopyBytes(from_.file, nullptr, 1, nullptr, file::Defaults()).message(), "to");
  absl::Status negative = file::CopyBytes(from_.file, to_.file, -1, nullptr, file::Defaults());
  EXPECT_EQ(negative.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(negative.message(), "nbytes");
  EXPECT_EQ(file::CopyBytesToEnd(nullptr, to_.file, nullptr, file::Defaults()).message(), "from");
  // Zero is a valid count, unlike -1, and must return without a single write.
  EXPECT_TRUE(file::CopyBytes(from_.file, to_.file, 0, nullptr, file::Defaults()).ok());
  EXPECT_EQ(to_.state->contents(), "");
  EXPECT_EQ(to_.state->sync_writes(), 0);
}

TEST_F(CopyBytesTest, CountedCopyInChunksRecordsEvents) {
  file::bandwidthlimit::RateLimit limit(0, file::bandwidthlimit::RateLimit::kSinceLast, true);
  // Starting at offset 1 makes the START event carry 1 and the copy begin with "1".
  ASSERT_TRUE(from_.file->Seek(1, file::Defaults()).ok());
  ASSERT_TRUE(file::CopyBytes(from_.file, to_.file, 7, &limit, Chunked(3)).ok());
  EXPECT_EQ(to_.state->contents(), "1234567");
  std::vector<std::string> events;
  while (auto event = limit.GetEvent()) {
    events.push_back(absl::StrCat(BandwidthLimitEvent::GetEventTypeName(event->type), ":",
                                  event->bytes));
  }
  // Seven bytes in chunks of 3 move as 3, 3 and 1. Every read is followed by its write, so each
  // size appears twice after the START event.
  EXPECT_THAT(events, ::testing::ElementsAre(
                          absl::StrCat(BandwidthLimitEvent::GetEventTypeName(
                                           BandwidthLimitEvent::START), ":1"),
                          ::testing::EndsWith(":3"), ::testing::EndsWith(":3"),
                          ::testing::EndsWith(":3"), ::testing::EndsWith(":3"),
                          ::testing::EndsWith(":1"), ::testing::EndsWith(":1")));
}

TEST_F(CopyBytesTest, AskingPastTheEndWritesOnlyTheChunksBefore) {
  absl::Status status = file::CopyBytes(from_.file, to_.file, 20, nullptr, Chunked(4));
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  // The third read gains only "89" and reports the end, so a counted copy fails without writing
  // those two bytes.
  EXPECT_EQ(to_.state->contents(), "01234567");
}

TEST_F(CopyBytesTest, ToEndCopiesTheLastPartialChunk) {
  ASSERT_TRUE(file::CopyBytesToEnd(from_.file, to_.file, nullptr, Chunked(4)).ok());
  EXPECT_EQ(to_.state->contents(), "0123456789");
  // The source now stands at its end, so this copy finds nothing to read, succeeds and adds
  // nothing.
  ASSERT_TRUE(file::CopyBytesToEnd(from_.file, to_.file, nullptr, file::Defaults()).ok());
  EXPECT_EQ(to_.state->contents(), "0123456789");
}

TEST_F(CopyBytesTest, FlushesTheDestinationAfterTheIntervalIsExceeded) {
  file::Options options = Chunked(2);
  options.mutable_copy()->set_bytes_to_flush_at_a_time(3);
  ASSERT_TRUE(file::CopyBytesToEnd(from_.file, to_.file, nullptr, options).ok());
  EXPECT_EQ(to_.state->contents(), "0123456789");
  EXPECT_EQ(to_.state->flushes(), 2);  // after 4 and after 8 bytes
  // Ten bytes in chunks of 2 make five writes. The last one is followed by no flush, as only 2
  // bytes have gathered since the previous one.
  EXPECT_EQ(to_.state->sync_writes(), 5);
}

TEST_F(CopyBytesTest, WriteFailureComesBack) {
  to_.state->set_fail_writes(true);
  // The copy returns the file's own write status unchanged.
  EXPECT_EQ(file::CopyBytesToEnd(from_.file, to_.file, nullptr, Chunked(4)).code(),
            absl::StatusCode::kDataLoss);
}

TEST(IOBufferTransferTest, FilesTooLargeForAnIOBufferAreRefused) {
  HeldFile f("abc");
  // The state only claims this size, so the limit is tested without 2 GiB of data. It is the
  // smallest size that is refused.
  f.state->set_reported_size(int64_t{1} << 31);
  IOBuffer buffer(1024, 16, 0);
  // The capture has to exist before the call whose message it should see.
  LogCapture log;
  EXPECT_FALSE(file::ReadFileToIOBuffer(f.file, &buffer));
  EXPECT_THAT(log.Messages(),
              Contains("File /fake/f is too large to read it into IOBuffer"));
}

TEST(IOBufferTransferTest, ReadsAcrossBlocksAndWritesBack) {
  std::string contents;
  // The numbers 0 to 499 give 10 + 180 + 1200 = 1390 characters. The text does not repeat in step
  // with the pieces, so a lost or swapped piece would show.
  for (int i = 0; i < 500; ++i) contents += std::to_string(i);
  HeldFile f(contents);
  IOBuffer buffer(64, 0, 0);
  // Old bytes must be gone after the read rather than sit in front of the file's contents.
  buffer.Append("stale", 5);
  ASSERT_TRUE(file::ReadFileToIOBuffer(f.file, &buffer));
  EXPECT_EQ(buffer.ToString(), contents);

  HeldFile out("");
  ASSERT_TRUE(file::WriteIOBufferToFile(&buffer, out.file));
  EXPECT_EQ(out.state->contents(), contents);
  // Writing consumes the buffer, so nothing stays readable after success.
  EXPECT_EQ(buffer.readable(), 0);
}

TEST(IOBufferTransferTest, EmptyAndShrunkFiles) {
  HeldFile empty("");
  IOBuffer buffer(64, 0, 0);
  buffer.Append("stale", 5);
  EXPECT_TRUE(file::ReadFileToIOBuffer(empty.file, &buffer));
  EXPECT_EQ(buffer.readable(), 0);

  // A size larger than the bytes there is a failed read, with no unread
  // reserved bytes left behind.
  HeldFile shrunk("abc");
  // The first read gives the 3 real bytes and the next gives none, so the 10 promised bytes never
  // arrive.
  shrunk.state->set_reported_size(10);
  EXPECT_FALSE(file::ReadFileToIOBuffer(shrunk.file, &buffer));
  EXPECT_EQ(buffer.readable(), 0);
}

TEST(IOBufferTransferTest, FailedWriteIsFalse) {
  HeldFile out("");
  out.state->set_fail_writes(true);
  IOBuffer buffer(64, 0, 0);
  buffer.Append("abc", 3);
  EXPECT_FALSE(file::WriteIOBufferToFile(&buffer, out.file));
}

TEST(IOBufferTransferTest, NamedForms) {
  ScopedFakeFileFactory fake("/iofake/");
  IOBuffer buffer(64, 0, 0);
  buffer.Append("abc", 3);
  ASSERT_TRUE(file::WriteIOBufferToFile(&buffer, "/iofake/a"));
  // The first write consumed "abc", so the buffer holds only "de" here and the append gives
  // "abcde" rather than "abcabcde".
  buffer.Append("de", 2);
  ASSERT_TRUE(file::AppendIOBufferToFile(&buffer, "/iofake/a"));
  EXPECT_EQ(fake->Contents("/iofake/a"), "abcde");
  IOBuffer in(64, 0, 0);
  ASSERT_TRUE(file::ReadFileToIOBuffer("/iofake/a", &in));
  EXPECT_EQ(in.ToString(), "abcde");
  LogCapture log;
  EXPECT_FALSE(file::ReadFileToIOBuffer("/iofake/missing", &in));
  EXPECT_THAT(log.Messages(), Contains("Failed to open file /iofake/missing"));
}

TEST(FileByteSourceTest, EmptyFile) {
  HeldFile f("");
  std::unique_ptr<file::FileByteSource> source(file::NewFileByteSource(f.file));
  EXPECT_EQ(source->Available(), 0u);
  EXPECT_TRUE(source->Peek().empty());
}

TEST(FileByteSourceTest, ReadsInPiecesAndSkipsAcrossThem) {
  HeldFile f("abcdefghij");
  // Starts as an error, so the OK seen right after construction shows that the first read has
  // already happened and reported.
  absl::Status status = absl::UnknownError("unset");
  std::unique_ptr<file::FileByteSource> source(
      file::NewFileByteSource(f.file, 4, &status, file::Defaults()));
  EXPECT_TRUE(status.ok());
  // The 4 bytes in the current piece and the 6 still expected from the file.
  EXPECT_EQ(source->Available(), 10u);
  EXPECT_EQ(source->Peek(), "abcd");
  // Uses up "abcd" and one byte of the next piece, "efgh".
  source->Skip(5);
  EXPECT_EQ(source->Available(), 5u);
  EXPECT_EQ(source->Peek(), "fgh");
  std::string rest;
  while (!source->Peek().empty()) {
    // The piece is copied before Skip, because skipping all of it loads the next one and the view
    // would no longer be valid. The turns yield "fgh" and then "ij".
    rest += std::string(source->Peek());
    source->Skip(source->Peek().size());
  }
  EXPECT_EQ(rest, "fghij");
  EXPECT_EQ(source->Available(), 0u);
}

TEST(FileByteSinkTest, KeepsTheFirstFailure) {
  HeldFile f("");
  // Must start out OK, since the sink stores a failure only over an OK status.
  absl::Status status;
  std::unique_ptr<file::FileByteSink> sink(file::NewFileByteSink(f.file, &status, file::Defaults()));
  sink->Append("ab", 2);
  sink->Flush();
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(f.state->contents(), "ab");
  // From here writes fail. The status must keep naming the write, whatever the Flush after it
  // reports.
  f.state->set_fail_writes(true);
  sink->Append("cd", 2);
  sink->Flush();
  EXPECT_EQ(status.code(), absl::StatusCode::kDataLoss);
  EXPECT_THAT(status.message(), HasSubstr("writing to file"));
  EXPECT_THAT(status.message(), ::testing::Not(HasSubstr("flushing")));
}

TEST(AddUserTokenToTest, CopiesOnlyTheToken) {
  file::Options source;
  // Touching the token is enough to mark it as present, even with no fields set. The priority is
  // there to show that other fields stay behind.
  source.mutable_user_token();
  source.set_priority(3);
  file::Options result = file::AddUserTokenTo(source, file::PartialRead());
  EXPECT_TRUE(result.has_user_token());
  EXPECT_FALSE(result.has_priority());
  EXPECT_TRUE(result.read().allow_partial_read());
}

class CopyTest : public ::testing::Test {
 protected:
  ScopedFakeFileFactory fake_{"/cfake/"};
};

TEST_F(CopyTest, CopiesIntoANewFile) {
  fake_->AddFile("/cfake/src", "hello");
  ASSERT_TRUE(file::Copy("/cfake/src", "/cfake/dst", nullptr, file::Defaults()).ok());
  EXPECT_EQ(fake_->Contents("/cfake/dst"), "hello");
}

TEST_F(CopyTest, ExistingDestinationWithoutOverwriteIsLeftAlone) {
  fake_->AddFile("/cfake/src", "hello");
  fake_->AddFile("/cfake/dst", "old");
  absl::Status status = file::Copy("/cfake/src", "/cfake/dst", nullptr, file::Defaults());
  EXPECT_EQ(status.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(status.message(), "destination file /cfake/dst already exists");
  // The refusal has to come before the destination is opened for writing, or "old" would already
  // be lost.
  EXPECT_EQ(fake_->Contents("/cfake/dst"), "old");

  file::Options overwrite = file::Defaults();
  overwrite.mutable_copy()->set_overwrite(true);
  ASSERT_TRUE(file::Copy("/cfake/src", "/cfake/dst", nullptr, overwrite).ok());
  EXPECT_EQ(fake_->Contents("/cfake/dst"), "hello");
}

TEST_F(CopyTest, ResumeAppendsWhatTheDestinationLacks) {
  fake_->AddFile("/cfake/src", "hello");
  fake_->AddFile("/cfake/dst", "he");
  file::Options resume = file::Defaults();
  resume.mutable_copy()->set_append(true);
  ASSERT_TRUE(file::Copy("/cfake/src", "/cfake/dst", nullptr, resume).ok());
  // Only "llo" is added. Starting the source from its beginning would have given "hehello".
  EXPECT_EQ(fake_->Contents("/cfake/dst"), "hello");
  // A destination longer than the source: nothing to do.
  fake_->AddFile("/cfake/long", "hello world");
  ASSERT_TRUE(file::Copy("/cfake/src", "/cfake/long", nullptr, resume).ok());
  EXPECT_EQ(fake_->Contents("/cfake/long"), "hello world");
}

TEST_F(CopyTest, MissingSourceFails) {
  EXPECT_EQ(file::Copy("/cfake/none", "/cfake/dst", nullptr, file::Defaults()).code(),
            absl::StatusCode::kNotFound);
  // A failed copy must not leave an empty destination behind.
  EXPECT_FALSE(fake_->Exists("/cfake/dst"));
}

}  // namespace
