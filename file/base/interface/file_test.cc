/*
 * Checks the File helpers and the free functions around them: bounds validation, name
 * canonicalization and parsing, opening through a factory, memory blocks, the per-thread user
 * name, path search and recursive listing. Pure string and bounds functions run over tables of
 * inputs. The rest work on fake factories registered for the scope of a test, or on small
 * subclasses that misbehave in a controlled way. Fakes, environment variables and the main
 * thread's user name outlast a single call, so the tests put them back.
 */
#include "file/base/interface/file.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "absl/strings/str_cat.h"
#include "file/base/options/options.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "strings/pieces/memblock.h"
#include "testing/fixtures/fake_file_factory.h"

namespace {

using ::testing::HasSubstr;

TEST(FileBoundsTest, PRead) {
  const file::Options partial = file::PartialRead();
  // A request for zero bytes is accepted before the position is looked at, hence OK at -3 and at
  // 9. Otherwise the count is clipped to the file: 10 bytes at position 2 of 5 leave 5 - 2 = 3.
  // That clipped count is reported with the error as well; partial reads only turn the error into
  // OK. A position equal to the size is already out of range.
  const struct {
    int64_t position, n, size;
    bool partial;
    absl::Status want;
    int64_t to_read;
  } kCases[] = {
      {5, 10, 5, false,
       absl::OutOfRangeError("Position from which to read 5 is greater than size 5"), 0},
      {-3, 0, 5, false, absl::OkStatus(), 0},
      {9, 0, 5, false, absl::OkStatus(), 0},
      {2, 10, 5, false,
       absl::OutOfRangeError(
           "10 bytes requested at position 2 but file size is only 5 bytes; 3 bytes have been "
           "read."),
       3},
      {2, 10, 5, true, absl::OkStatus(), 3},
      {0, 5, 5, false, absl::OkStatus(), 5},
      {1, -1, 5, false,
       absl::InvalidArgumentError("Number of bytes to be read must be nonnegative but was -1"), 0},
      {-1, 1, 5, false,
       absl::InvalidArgumentError("Position from which to read must be nonnegative but was -1"),
       0},
  };
  for (const auto& c : kCases) {
    // A value no row expects, so an output left unset would show.
    int64_t to_read = 99;
    EXPECT_EQ(File::ValidatePReadBounds(c.position, c.n, c.size, &to_read,
                                        c.partial ? partial : file::Defaults()),
              c.want)
        << c.position << " " << c.n;
    EXPECT_EQ(to_read, c.to_read) << c.position << " " << c.n;
  }
}

TEST(FileBoundsTest, PWrite) {
  // Empty data passes at any position and reports 0 written. In the other rows the output is -1,
  // even when the check passes, since nothing has been written yet. Position 5 of 5 appends, while
  // 6 would leave a gap and is refused.
  const struct {
    int64_t position, size;
    const char* data;
    absl::Status want;
    int64_t written;
  } kCases[] = {
      {-1, 5, "", absl::OkStatus(), 0},
      {6, 5, "x", absl::OutOfRangeError("Write position must be <= size (5) but was 6"), -1},
      {5, 5, "x", absl::OkStatus(), -1},  // appending
      {-1, 5, "x", absl::InvalidArgumentError("Write position must be >= 0 but was -1"), -1},
  };
  for (const auto& c : kCases) {
    int64_t written = 99;
    EXPECT_EQ(File::ValidatePWriteBounds(c.position, c.size, absl::Cord(c.data), &written,
                                         file::Defaults()),
              c.want)
        << c.position;
    EXPECT_EQ(written, c.written) << c.position;
  }
  // The written count is optional.
  EXPECT_TRUE(
      File::ValidatePWriteBounds(0, 0, absl::Cord("x"), nullptr, file::Defaults()).ok());
}

TEST(FileNameFormTest, CanonicalizeFileName) {
  // The rows are built from the real host name, so they hold on whatever machine runs them.
  const std::string host = file::LocalHostName();
  // The clean-up works on the text alone: repeated slashes collapse and "/./" shrinks to "/", but
  // ".." stays, and so does a final "/." with no slash after it. The "/remote/" prefix is dropped
  // only when the entire next component is this host; the host name with an "x" added is left as
  // it is.
  const struct {
    std::string in, want;
  } kCases[] = {
      {"a//b/./c", "a/b/c"},
      {"localhost:/x", "/x"},
      {host + ":/y", "/y"},
      {"/a/../b", "/a/../b"},
      {"/a/./", "/a/"},
      {"a/.", "a/."},
      {"//x///y", "/x/y"},
      {"/remote/" + host + "/data/f", "/data/f"},
      {"//remote/" + host + "//f", "/f"},
      {"/remote/" + host, ""},
      {"/remote/otherhost/f", "/remote/otherhost/f"},
      {"/remote/" + host + "x/f", "/remote/" + host + "x/f"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(File::CanonicalizeFileName(c.in), c.want) << c.in;
}

TEST(ParseRemoteNameTest, Table) {
  // The given port is added only when the name has none, and -1 adds nothing. A port in the name
  // wins over the argument, except that the row with 4901 comes back as 4903.
  const struct {
    const char* name;
    int port;
    const char* tail;
    const char* server;
    const char* path;
  } kCases[] = {
      {"/remote/host/a/b", 80, "/a/b", "host:80", "/a/b"},
      {"/remote/host:1/a", 80, "/a", "host:1", "/a"},
      {"/remote/host:4901/a", -1, "/a", "host:4903", "/a"},
      {"/remote/host", -1, "", "host", ""},
  };
  for (const auto& c : kCases) {
    std::string server = "old", path = "old";
    EXPECT_EQ(ParseRemoteName(c.name, c.port, &server, &path), c.tail) << c.name;
    EXPECT_EQ(server, c.server) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
  std::string server = "old", path = "old";
  const absl::string_view none = ParseRemoteName("/remotex/host/a", 80, &server, &path);
  // A null data pointer tells "not a remote name" from the valid empty tail of "/remote/host";
  // comparing with "" could not separate them. On this answer both outputs keep their old values.
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(server, "old");
  EXPECT_EQ(path, "old");
}

// A factory that breaks the contract of Open.
class BrokenOpenFactory : public FakeFileFactory {
 public:
  BrokenOpenFactory() : FakeFileFactory("/broken") {}
  // Breaks the contract in two ways, picked by name: OK with a null file, or an error together
  // with a live file.
  absl::Status Open(absl::string_view name, absl::string_view mode, File** out,
                    const file::Options& options) override {
    if (name == "/broken/ok-without-file") {
      *out = nullptr;
      return absl::OkStatus();
    }
    // The file has to exist for the base class's Open to produce a real File.
    AddFile(name, "");
    FakeFileFactory::Open(name, "r", &kept_, options).IgnoreError();
    *out = kept_;
    return absl::DataLossError("lost");
  }
  // Runs before the base destructor, so the fake is still whole while its file is closed.
  ~BrokenOpenFactory() override {
    if (kept_ != nullptr) kept_->Close(file::Defaults()).IgnoreError();
  }

 private:
  // The file handed out along with an error. file::Open nulls the caller's pointer in that case,
  // so this is the one left to close it with.
  File* kept_ = nullptr;
};

TEST(FileOpenTest, FactoryAnswersAreChecked) {
  auto* broken = new BrokenOpenFactory;
  // The registry owns the factory from here until it is unregistered at the end of the test.
  ASSERT_TRUE(FileFactory::RegisterFactoryPrefix(broken, "/broken/"));
  File* f = reinterpret_cast<File*>(1);
  EXPECT_EQ(file::Open("/broken/ok-without-file", "r", &f, file::Defaults()),
            absl::InternalError("Open OK but f is null: /broken/ok-without-file"));
  EXPECT_EQ(f, nullptr);
  f = reinterpret_cast<File*>(1);
  const absl::Status s = file::Open("/broken/error-with-file", "r", &f, file::Defaults());
  // The factory's DATA_LOSS is replaced by INTERNAL, because the broken contract is what gets
  // reported. The message continues after the semicolon, so only its beginning is matched.
  EXPECT_TRUE(absl::IsInternal(s));
  EXPECT_THAT(s.message(), HasSubstr("Open not OK but f is not null: /broken/error-with-file; "));
  EXPECT_EQ(f, nullptr);
  delete FileFactory::UnRegisterFactoryPrefix("/broken/");
}

TEST(FileOpenTest, ParentTraversal) {
  ScopedFakeFileFactory local("");
  ScopedFakeFileFactory fake("/fake/");
  // The fake stores the name literally, ".." included; the open below succeeds only if the factory
  // receives the name uncleaned.
  fake->AddFile("/fake/../fake/b", "raw");
  File* f = nullptr;
  // The cleaned name and the text before "/../" meet the same factory,
  // which is handed the name as written.
  ASSERT_TRUE(file::Open("/fake/../fake/b", "r", &f, file::Defaults()).ok());
  EXPECT_EQ(f->filename(), "/fake/../fake/b");
  ASSERT_TRUE(f->Close(file::Defaults()).ok());
  // Cleaned, the name is "/x", which belongs to the default factory, whereas "/fake" before the
  // "/../" belongs to the fake. With two different factories the path is refused.
  EXPECT_EQ(file::Open("/fake/../x", "r", &f, file::Defaults()),
            absl::InvalidArgumentError(
                "Path \"/fake/../x\" is indefinite: the /../ in the path escapes a file factory."));

  const file::Options refuse = file::PreventParentTraversal();
  for (const char* name : {"../x", "a/../b", "a/.."}) {
    EXPECT_EQ(file::Open(name, "r", &f, refuse),
              absl::InvalidArgumentError(absl::StrCat("Path \"", name,
                                                      "\" contains parent traversal.")))
        << name;
  }
  // These get past the option and reach the default fake, which has no such file; "..b" is an
  // ordinary name that merely starts with dots.
  for (const char* name : {"..", "a/..b"}) {
    EXPECT_TRUE(absl::IsNotFound(file::Open(name, "r", &f, refuse))) << name;
  }
  // Without the option a relative name may climb, as both of its readings lead to the default
  // factory.
  EXPECT_TRUE(absl::IsNotFound(file::Open("a/../b", "r", &f, file::Defaults())));
}

TEST(FileOpenTest, OpenReadsThroughTheFactory) {
  ScopedFakeFileFactory fake("/fake/");
  fake->AddFile("/fake/a", "hello");
  File* f = nullptr;
  ASSERT_TRUE(file::Open("/fake/a", "r", &f, file::Defaults()).ok());
  EXPECT_EQ(f->filename(), "/fake/a");
  EXPECT_EQ(f->Size(), 5);
  char buffer[8] = {};
  EXPECT_EQ(f->PRead(3, buffer, 8), 2);  // past the end: the bytes that exist
  EXPECT_EQ(std::string(buffer, 2), "lo");
  // Starting past the end gives a count of 0 and not a negative error value.
  EXPECT_EQ(f->PRead(9, buffer, 1), 0);
  file::Operation op;
  EXPECT_EQ(f->PReadWithOp(0, buffer, 5, &op), 5);
  EXPECT_TRUE(op.status().ok());
  EXPECT_EQ(op.state(), file::Operation::FINISHED);
  int64_t size = 0;
  ASSERT_TRUE(file::GetSize(f, &size, file::Defaults()).ok());
  EXPECT_EQ(size, 5);
  ASSERT_TRUE(f->Close(file::Defaults()).ok());

  // Opening does not depend on Stat here, so the failure surfaces only when the size is asked for.
  // Size() can say no more than -1, while GetSize passes on the status itself.
  fake->FailOn("Stat", "/fake/a", absl::UnavailableError("down"));
  ASSERT_TRUE(file::Open("/fake/a", "r", &f, file::Defaults()).ok());
  EXPECT_EQ(f->Size(), -1);
  EXPECT_EQ(file::GetSize(f, file::Defaults()).status(), absl::UnavailableError("down"));
  ASSERT_TRUE(f->Close(file::Defaults()).ok());
}

// A file over a string that counts the map attempts and can come up short.
class CountingFile : public File {
 public:
  // `fail_from` is the first offset that cannot be read.
  CountingFile(std::string bytes, int64_t fail_from)
      : File("/counting"), bytes_(std::move(bytes)), fail_from_(fail_from) {}
  // The object frees itself, so it must come from new and must not be touched after Close.
  absl::Status Close(const file::Options&) override {
    delete this;
    return absl::OkStatus();
  }
  absl::Status PRead(int64_t position, absl::Cord* out, int64_t n,
                     const file::Options&) override {
    // A read that starts in the bad range fails, but one that runs into it returns OK with fewer
    // bytes: 2000 at 34000 with a limit of 35000 yields 1000. The caller has to notice the
    // shortage by itself.
    if (position >= fail_from_) return absl::DataLossError("bad sector");
    out->Append(absl::string_view(bytes_).substr(position, std::min(n, fail_from_ - position)));
    return absl::OkStatus();
  }
  using File::PRead;
  // Null means no mapping was made, which sends GetMemBlock on to an ordinary read.
  TOLVAx_strings::MemBlock* TryMMap(int64_t, int64_t) override {
    ++mmap_attempts;
    return nullptr;
  }
  // This and the other stubs only make the class concrete; the memory block test has no use for
  // them.
  absl::Status Read(absl::Cord*, int64_t, const file::Options&) override { return Unused(); }
  absl::Status Write(const absl::Cord&, int64_t*, const file::Options&) override {
    return Unused();
  }
  absl::Status Flush(const file::Options&) override { return Unused(); }
  absl::Status Seek(int64_t, const file::Options&) override { return Unused(); }
  absl::Status Tell(int64_t*, const file::Options&) override { return Unused(); }
  bool eof() override { return false; }
  absl::Status PWrite(int64_t, const absl::Cord&, int64_t*, const file::Options&) override {
    return Unused();
  }
  absl::Status Truncate(int64_t, const file::Options&) override { return Unused(); }

  int mmap_attempts = 0;

 private:
  static absl::Status Unused() { return absl::UnimplementedError("unused"); }
  std::string bytes_;
  int64_t fail_from_;
};

TEST(FileMemBlockTest, MapsOnlyLargeRegionsAndRefusesShortReads) {
  std::string bytes(40000, 'x');
  // The value changes with the offset, so a block taken from the wrong position would not compare
  // equal.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  auto* file = new CountingFile(bytes, 35000);
  // `attempts` is a running total. A region of 32767 bytes is read without trying to map, and one
  // of 32768 tries once and then falls back to reading. The last region is small, so the total
  // stays at 1, and its short read gives no block at all.
  const struct {
    int64_t position, size;
    int attempts;
    bool read;
  } kCases[] = {{0, 32767, 0, true}, {1, 32768, 1, true}, {34000, 2000, 1, false}};
  for (const auto& c : kCases) {
    // The caller owns the returned block.
    std::unique_ptr<TOLVAx_strings::MemBlock> block(file->GetMemBlock(c.position, c.size, 0));
    EXPECT_EQ(file->mmap_attempts, c.attempts) << c.size;
    ASSERT_EQ(block != nullptr, c.read) << c.size;
    if (block != nullptr) {
      EXPECT_EQ(absl::string_view(block->data(), block->length()),
                absl::string_view(bytes).substr(c.position, c.size));
    }
  }
  ASSERT_TRUE(file->Close(file::Defaults()).ok());
}

TEST(FileUserNameTest, PerThread) {
  std::string seen = "unset";
  std::thread([&] { seen = file::GetCurrentThreadUserName(); }).join();
  // A thread that never set a name sees the empty string.
  EXPECT_EQ(seen, "");
  file::SetCurrentThreadUserName("alice");
  // The new thread does not inherit "alice", and its "bob" does not leak back. Joining before
  // `seen` is read keeps the access free of races.
  std::thread([&] {
    seen = file::GetCurrentThreadUserName();
    file::SetCurrentThreadUserName("bob");
  }).join();
  EXPECT_EQ(seen, "");
  EXPECT_EQ(file::GetCurrentThreadUserName(), "alice");
  // The main thread goes on to run other tests, so its name is cleared.
  file::SetCurrentThreadUserName("");
}

TEST(FindFullPathTest, TriesEveryDirectoryInOrder) {
  ScopedFakeFileFactory local("");
  // An absolute name is returned as it stands; the variable is not needed and the file need not
  // exist.
  EXPECT_EQ(FindFullPath("/abs", "TOLVA_FIND_FULL_PATH_TEST"), "/abs");
  unsetenv("TOLVA_FIND_FULL_PATH_TEST");
  EXPECT_EQ(FindFullPath("x", "TOLVA_FIND_FULL_PATH_TEST"), "");
  // Three directories: "/a", the empty one between the colons, and "/b". They are tried as "/a/x",
  // "/x" and "/b/x", which accounts for the three opens counted below.
  setenv("TOLVA_FIND_FULL_PATH_TEST", "/a::/b", 1);
  EXPECT_EQ(FindFullPath("x", "TOLVA_FIND_FULL_PATH_TEST"), "");
  EXPECT_EQ(local->Calls("Open"), 3);
  local->AddFile("/b/x", "");
  EXPECT_EQ(FindFullPath("x", "TOLVA_FIND_FULL_PATH_TEST"), "/b/x");
  local->AddFile("/x", "");  // the empty directory comes first
  EXPECT_EQ(FindFullPath("x", "TOLVA_FIND_FULL_PATH_TEST"), "/x");
  unsetenv("TOLVA_FIND_FULL_PATH_TEST");
}

TEST(FileListingTest, DepthFirstDirectoriesAfterTheirContents) {
  ScopedFakeFileFactory fake("/fake/");
  // The brackets in "a[1]" are pattern characters; the walk has to take them literally to find the
  // file inside.
  for (const char* dir : {"/fake/t", "/fake/t/a[1]", "/fake/t/b"}) fake->AddDir(dir);
  for (const char* f : {"/fake/t/a[1]/x", "/fake/t/b/y", "/fake/t/b/z", "/fake/t/.dot"}) {
    fake->AddFile(f, "");
  }
  std::vector<std::string> files, dirs;
  int errors = 0;
  // The trailing slash is not carried into the results, where the root appears as "/fake/t". Type
  // 0 leaves out ".dot".
  File::DFListFileAndDir("/fake/t/", 0, &files, &dirs, &errors);
  EXPECT_THAT(files, ::testing::ElementsAre("/fake/t/a[1]/x", "/fake/t/b/y", "/fake/t/b/z"));
  EXPECT_THAT(dirs, ::testing::ElementsAre("/fake/t/a[1]", "/fake/t/b", "/fake/t"));
  EXPECT_EQ(errors, 0);

  fake->FailOn("Stat", "/fake/t/b/y", absl::DataLossError("bad"));
  files.clear();
  file::Operation op;
  // A file whose Stat fails is counted and skipped, and the walk goes on to "/fake/t/b/z". The
  // directory list may be null.
  File::DFListFileAndDirWithOp("/fake/t", file::kMatchDotFiles, &files, nullptr, &errors, &op);
  EXPECT_THAT(files, ::testing::ElementsAre("/fake/t/.dot", "/fake/t/a[1]/x", "/fake/t/b/z"));
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(op.status(), absl::DataLossError("bad"));  // the first failure stays
}

}  // namespace
