/*
 * Exercises the process-wide factory registries and the base-class bodies of FileFactory against
 * in-memory fakes. The look-up tests register a fake by name, by path prefix or as the default,
 * then compare the factory, the prefix length and the exact status that come back. The registries
 * and the look-up hook are shared by the whole process, so each test has to take out what it put
 * in; several expectations list the complete registry contents and would break on a leftover. The
 * last two tests use an unregistered fake and call base bodies by qualified name.
 */
#include "file/base/interface/file_factory.h"

#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/status/status.h"
#include "file/base/options/options.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/fake_file_factory.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The name registry's "mem-file" for the scope.
class ScopedMemFile {
 public:
  // A duplicate name is fatal, so two of these cannot be alive at once.
  ScopedMemFile() : fake_(new FakeFileFactory("/memfile")) {
    FileFactory::RegisterFactory(fake_, FileFactory::mem_file);
  }
  // Unregistering hands ownership back, and it has to precede the delete, or the registry would
  // keep a dangling pointer. The comparison also catches a test that swapped the registered
  // factory.
  ~ScopedMemFile() {
    EXPECT_EQ(FileFactory::UnRegisterFactory(FileFactory::mem_file), fake_);
    delete fake_;
  }
  FakeFileFactory* get() const { return fake_; }

 private:
  // Belongs to the registry until the destructor takes it back.
  FakeFileFactory* fake_;
};

TEST(FileFactoryTest, NothingRegistered) {
  // Junk values that are never dereferenced; they make it visible that a failed look-up clears
  // both outputs.
  FileFactory* factory = reinterpret_cast<FileFactory*>(1);
  size_t length = 7;
  absl::Status s = FileFactory::FindFactory("/tmp/x", &factory, &length, file::Defaults());
  EXPECT_EQ(s, absl::NotFoundError("No file factory found for path '/tmp/x'"));
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(length, 0u);

  // Find goes on to the default factory where FindFactory stops, so its error is about the missing
  // default. The empty path takes the same route as a relative one here, while FindFactory rejects
  // it as an invalid argument.
  const absl::Status no_default = absl::FailedPreconditionError(
      "FileFactory 'local_file' not found. The application has not been linked against the "
      "'//file/localfile' library or InitOstrand() has not been called yet.");
  EXPECT_EQ(FileFactory::Find("/tmp/x", &factory, file::Defaults()), no_default);
  EXPECT_EQ(FileFactory::Find("relative", &factory, file::Defaults()), no_default);
  EXPECT_EQ(FileFactory::Find("", &factory, file::Defaults()), no_default);
  EXPECT_EQ(FileFactory::FindFactory("", &factory, nullptr, file::Defaults()),
            absl::InvalidArgumentError("Illegal empty path in call to FileFactory::FindFactory()"));

  factory = reinterpret_cast<FileFactory*>(1);
  const std::vector<std::string> memfile_only = {"/memfile"};
  // The allow-list is consulted before the default factory: no default is registered at this
  // point, yet the answer is PERMISSION_DENIED and not the precondition error above.
  EXPECT_EQ(FileFactory::Find("/tmp/x", &factory, file::AllowedPrefixes(memfile_only)),
            absl::PermissionDeniedError("Prefix '/local' is not in the allowlist"));

  // The first component "/memfile" is known to the name map even with nothing registered under
  // "mem-file", which is why the error can name the library to link.
  EXPECT_EQ(
      FileFactory::FindFactory("/memfile/x", &factory, nullptr, file::Defaults()),
      absl::FailedPreconditionError(
          "FileFactory 'mem-file' not found while resolving path '/memfile/x'. The application "
          "has not been linked against the 'file/memfile' library or InitOstrand() has not been "
          "called yet."));
  // A known but unregistered name is not handed to the default factory.
  ScopedFakeFileFactory local("");
  EXPECT_TRUE(absl::IsFailedPrecondition(
      FileFactory::Find("/memfile/x", &factory, file::Defaults())));
  EXPECT_TRUE(FileFactory::Find("/tmp/x", &factory, file::Defaults()).ok());
  EXPECT_EQ(factory, local.get());
}

TEST(FileFactoryTest, NameMapFindsTheRegisteredFactory) {
  ScopedMemFile mem;
  FileFactory* factory = nullptr;
  size_t length = 0;
  ASSERT_TRUE(FileFactory::FindFactory("/memfile/x", &factory, &length, file::Defaults()).ok());
  EXPECT_EQ(factory, mem.get());
  // Counts "/memfile" without the slash after it: one slash and seven letters.
  EXPECT_EQ(length, 8u);
  // The look-up itself sets the flag; no file was opened.
  EXPECT_TRUE(mem.get()->used());
  // The whole path counts as the component.
  ASSERT_TRUE(FileFactory::FindFactory("/memfile", &factory, &length, file::Defaults()).ok());
  EXPECT_EQ(length, 8u);
  // The report gives the path form of the component, not the registration name "mem-file".
  EXPECT_THAT(FileFactory::AllRegisteredPrefixes(), ElementsAre("/memfile/"));
}

TEST(FileFactoryTest, AllowListEntriesAreCheckedBeforeMatching) {
  ScopedMemFile mem;
  ScopedFakeFileFactory local("");
  // Relative paths and paths that only the default factory serves are judged as "/local". In the
  // rows with a malformed entry another entry would admit the path, so they show that the whole
  // list is validated first, wherever the bad entry stands.
  const struct {
    std::vector<std::string> allowed;
    const char* path;
    absl::Status want;
  } kCases[] = {
      {{"/memfile"}, "/memfile/x", absl::OkStatus()},
      {{"/local"}, "/tmp/x", absl::OkStatus()},
      {{"/local"}, "relative", absl::OkStatus()},
      {{"/memfile"}, "/tmp/x", absl::PermissionDeniedError("Prefix '/local' is not in the allowlist")},
      {{"/local"}, "/memfile/x",
       absl::PermissionDeniedError("Prefix '/memfile' is not in the allowlist")},
      {{"/memfile", "memfile"}, "/memfile/x",
       absl::InvalidArgumentError("Prefix 'memfile' does not start with a slash")},
      {{"/memfile", "/a/b"}, "/memfile/x",
       absl::InvalidArgumentError("Prefix '/a/b' contains a non-starting slash")},
      {{"", "/memfile"}, "/memfile/x", absl::InvalidArgumentError("Prefix is empty")},
  };
  for (const auto& c : kCases) {
    FileFactory* factory = reinterpret_cast<FileFactory*>(1);
    const absl::Status s = FileFactory::Find(c.path, &factory, file::AllowedPrefixes(c.allowed));
    EXPECT_EQ(s, c.want) << c.path << " " << c.allowed[0];
    // Only the malformed-list rows check that the output was cleared.
    if (!s.ok() && absl::IsInvalidArgument(s)) EXPECT_EQ(factory, nullptr) << c.path;
  }
}

// Counts its own destruction, so that a refused registration can be seen
// deleting it.
class CountedFactory : public FakeFileFactory {
 public:
  // The counter is borrowed and must outlive the factory.
  explicit CountedFactory(int* deleted) : FakeFileFactory(""), deleted_(deleted) {}
  ~CountedFactory() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(FileFactoryTest, PrefixRegistration) {
  LogCapture log;
  int deleted = 0;
  auto* first = new CountedFactory(&deleted);
  // The registry stores the prefix as "/x/", which is why the warning appears and why the next
  // registration, spelled "/x/", counts as a duplicate.
  ASSERT_TRUE(FileFactory::RegisterFactoryPrefix(first, "/x"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("RegisterFactoryPrefix() invoked with unterminated path = '/x'"));
  EXPECT_FALSE(FileFactory::RegisterFactoryPrefix(new CountedFactory(&deleted), "/x/"));
  EXPECT_EQ(deleted, 1);
  // Refused although no factory is registered as "mem-file": a first component in the name map is
  // reserved. As with the duplicate, the refused factory is deleted, which raises the count to 2.
  EXPECT_FALSE(FileFactory::RegisterFactoryPrefix(new CountedFactory(&deleted), "/memfile/"));
  EXPECT_EQ(deleted, 2);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("There already exists a FileFactory registered with the name: /x/",
                          "There already exists a FileFactory registered with the name: /memfile/"));

  EXPECT_THAT(FileFactory::UnusedPrefixFactories(), ElementsAre("/x/"));
  // The length leaves out the final slash of "/x/", hence 2 in each row. The bare "/x" matches
  // because the look-up also tries the path with "/" appended.
  const struct {
    const char* path;
    size_t length;
  } kFound[] = {{"/x", 2}, {"/x/", 2}, {"/x/y/z", 2}};
  for (const auto& c : kFound) {
    size_t length = 0;
    EXPECT_EQ(FileFactory::FindPrefixFactory(c.path, &length), first) << c.path;
    EXPECT_EQ(length, c.length) << c.path;
  }
  // The look-ups above marked the factory as used, so it has left the report.
  EXPECT_THAT(FileFactory::UnusedPrefixFactories(), IsEmpty());
  // Prefixes match whole components: neither "/xy" nor "/xy/" begins with "/x/". A null length
  // output is accepted.
  EXPECT_EQ(FileFactory::FindPrefixFactory("/xy", nullptr), nullptr);

  ScopedFakeFileFactory deeper("/x/deep/");
  size_t length = 0;
  // Both "/x/" and "/x/deep/" fit this path and the longer one wins; "/x/deep" is 7 characters.
  EXPECT_EQ(FileFactory::FindPrefixFactory("/x/deep/file", &length), deeper.get());
  EXPECT_EQ(length, 7u);
  EXPECT_THAT(FileFactory::AllRegisteredPrefixes(), ElementsAre("/x/", "/x/deep/"));

  // Removal completes the missing slash just as registration does. The second call finds nothing,
  // and the factory is now the test's to delete.
  EXPECT_EQ(FileFactory::UnRegisterFactoryPrefix("/x"), first);
  EXPECT_EQ(FileFactory::UnRegisterFactoryPrefix("/x/"), nullptr);
  delete first;
  // Two refused factories plus `first`.
  EXPECT_EQ(deleted, 3);
}

TEST(FileFactoryTest, LookupShortCircuit) {
  ScopedFakeFileFactory local("");
  // The hook is a plain function pointer, so its lambda cannot capture; a static carries the
  // factory into it.
  static FileFactory* hooked = nullptr;
  hooked = local.get();
  FileFactory::RegisterLookupShortCircuit(
      [](absl::string_view path, FileFactory** factory, size_t* length) {
        // Returning true ends the look-up even with a null factory, which FindFactory reports as
        // NOT_FOUND.
        if (path == "/hooked/null") {
          *factory = nullptr;
          return true;
        }
        // False lets the normal look-up go on for other paths.
        if (path != "/hooked/yes") return false;
        *factory = hooked;
        *length = 7;
        return true;
      });
  FileFactory* factory = nullptr;
  size_t length = 0;
  EXPECT_EQ(FileFactory::FindFactory("/hooked/null", &factory, &length, file::Defaults()),
            absl::NotFoundError("FileFactory global lookup overridden"));
  EXPECT_TRUE(FileFactory::FindFactory("/hooked/yes", &factory, &length, file::Defaults()).ok());
  EXPECT_EQ(length, 7u);
  const std::vector<std::string> other = {"/other"};
  // A hooked answer is still subject to the allow-list, and a denial clears the factory the hook
  // had supplied.
  EXPECT_EQ(FileFactory::FindFactory("/hooked/yes", &factory, &length,
                                     file::AllowedPrefixes(other)),
            absl::PermissionDeniedError("Prefix '/hooked' is not in the allowlist"));
  EXPECT_EQ(factory, nullptr);
  // The hook is process-wide and would otherwise remain for later tests, with `hooked` outliving
  // `local`.
  FileFactory::RegisterLookupShortCircuit(nullptr);
}

TEST(FileFactoryTest, FilterMatches) {
  const std::vector<std::string> listing = {"/d/.hidden", "/d/a~", "/d/.", "/d/..", "/d/a"};
  // The filter judges only dot and recovery names and does not apply the pattern itself: "/d/a"
  // survives "/d/.h*". A last component that starts with a dot admits dot files but not "a~". "."
  // and ".." go in every row, even with type 3, which keeps both other kinds.
  const struct {
    const char* pattern;
    file::MatchType type;
    std::vector<std::string> kept;
  } kCases[] = {
      {"/d/*", 0, {"/d/a"}},
      {"/d/*", 3, {"/d/.hidden", "/d/a~", "/d/a"}},
      {"/d/.h*", 0, {"/d/.hidden", "/d/a"}},
      {"/d/a~", 0, {"/d/.hidden", "/d/a~", "/d/a"}},  // no wildcard last: both kinds match
  };
  for (const auto& c : kCases) {
    std::vector<std::string> names = {"/keep/."};  // before `first`: untouched
    names.insert(names.end(), listing.begin(), listing.end());
    // Filtering starts at index 1. At index 0, "/keep/." would have been dropped as a "." entry if
    // it were examined.
    FileFactory::FilterMatches(c.pattern, &names, c.type, 1);
    std::vector<std::string> want = {"/keep/."};
    want.insert(want.end(), c.kept.begin(), c.kept.end());
    EXPECT_EQ(names, want) << c.pattern << " " << c.type;
  }
}

TEST(FileFactoryTest, DefaultBodiesAnswerUnimplemented) {
  FakeFileFactory fake("/f");
  FileFactory& base = fake;
  // The qualified call skips virtual dispatch and runs the base body. Rename is pure virtual yet
  // has a body, which can be reached only this way. Snapshot below goes through ordinary dispatch
  // and still gets the unimplemented answer.
  EXPECT_EQ(base.FileFactory::Rename("/f/a", "/f/b", file::Defaults()),
            absl::UnimplementedError("New Rename API unimplemented"));
  EXPECT_EQ(base.FileFactory::CreateDir("/f/a", file::Defaults()),
            absl::UnimplementedError("New CreateDir API unimplemented for: /f/a"));
  EXPECT_EQ(base.Snapshot("/f/a", "/f/b", file::Defaults()),
            absl::UnimplementedError("New-style Snapshot() not implemented for /f/a"));
  EXPECT_EQ(base.FileFactory::SetStat("/f/a", tech::file::STAT_MODE, tech::file::StatProto(),
                                      file::Defaults()),
            absl::UnimplementedError("SetStat not supported by file type"));
}

TEST(FileFactoryTest, MatchThroughTheLegacyMatcher) {
  FakeFileFactory fake("/f");
  fake.AddFile("/f/b", "12");
  fake.AddFile("/f/a", "1");
  fake.AddFile("/f/.dot", "");
  std::vector<std::pair<std::string, int64_t>> seen;
  // Keeps name and length only; the length tells a filled record from a blank one.
  auto collect = [&](absl::string_view name, FileStat* stat, bool*) {
    seen.emplace_back(std::string(name), stat->length);
  };
  // The base body reaches the fake through its virtual legacy matcher. Names arrive sorted
  // although "b" was added first, and "/f/.dot" is held back by the default options.
  ASSERT_TRUE(fake.FileFactory::Match("/f/*", collect, file::Defaults()).ok());
  EXPECT_THAT(seen, ElementsAre(std::make_pair("/f/a", 1), std::make_pair("/f/b", 2)));

  // Mask 0 hands out one blank record; dot files by the options.
  seen.clear();
  file::Options options = file::MatchMode(file::kMatchDotFiles);
  options.mutable_stat()->set_mask(0);
  ASSERT_TRUE(fake.FileFactory::Match("/f/*", collect, options).ok());
  // A length of -1 marks the blank record; the real lengths are 0, 1 and 2.
  EXPECT_THAT(seen, ElementsAre(std::make_pair("/f/.dot", -1), std::make_pair("/f/a", -1),
                                std::make_pair("/f/b", -1)));

  // The callback can stop the walk.
  int calls = 0;
  // Sets *stop on the first call only. If the walk ignored it, "/f/b" would bring the count to 2.
  ASSERT_TRUE(fake.FileFactory::Match(
                      "/f/*", [&](absl::string_view, FileStat*, bool* stop) { *stop = ++calls == 1; },
                      file::Defaults())
                  .ok());
  EXPECT_EQ(calls, 1);

  fake.FailOn("Match", "/f/*", absl::InternalError("listing broke"));
  // The status code does not survive the legacy matcher: the INTERNAL failure comes out as
  // UNKNOWN.
  EXPECT_TRUE(absl::IsUnknown(fake.FileFactory::Match("/f/*", collect, file::Defaults())));
}

}  // namespace
