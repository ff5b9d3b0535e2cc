/*
 * Runs FileUtils::Unzip on small archives built in a scratch directory and checks both the
 * returned status or names and what is left on disk. The fixture keeps one archive path and one
 * destination per test, so a second extraction in the same test meets the results of the first.
 * Successful runs are compared by name list, tree and file bytes; refused ones by status and by
 * the absence of anything from the archive. Tests that need broken bytes or an unusual path form
 * write the archive themselves and call Unzip directly. One test lowers a limit of the whole
 * process and another counts open descriptors, so both depend on nothing else running in the
 * process at the same time.
 */
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobstore/model_files/file_utils.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/packages/zip_writer.h"

namespace translating {
namespace offline {
namespace mobstore {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using tolva_testing::ScratchDir;
using tolva_testing::WriteZipFile;
using tolva_testing::ZipEntries;

// Joins the code's name and the message, so that one comparison pins both, as in "NOT_FOUND: Could
// not open zip file ...".
std::string UnzipStatusText(const absl::Status& status) {
  return absl::StatusCodeToString(status.code()) + ": " + std::string(status.message());
}

// Every path below `root`, relative to it, sorted.
std::vector<std::string> TreeBelow(const fs::path& root) {
  std::vector<std::string> paths;
  // The directory iterator throws on a missing path, so a destination that was never created is
  // answered here with an empty list.
  if (!fs::exists(root)) return paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(fs::relative(entry.path(), root).string());
  }
  // Directory iteration has no fixed order; without the sort the ElementsAre checks would depend
  // on the file system.
  std::sort(paths.begin(), paths.end());
  return paths;
}

class UnzipTest : public ::testing::Test {
 protected:
  // Rewrites the archive at zip_ and extracts it to out_ without clearing out_ first, so calls in
  // one test build on each other. A failed archive write is only recorded with EXPECT_TRUE, since
  // ASSERT macros cannot be used in a function that returns a value.
  absl::StatusOr<std::vector<std::string>> Unzip(const ZipEntries& entries,
                                                 bool compress = true) {
    EXPECT_TRUE(WriteZipFile(zip_, entries, compress).ok());
    return FileUtils::GetInstance()->Unzip(zip_, out_);
  }

  // Has to stay the first member: zip_ and out_ are initialized from it, and members are
  // initialized in the order of their declaration.
  ScratchDir dir_;
  const std::string zip_ = dir_.Path("package.zip");
  const std::string out_ = dir_.Path("out");
};

TEST_F(UnzipTest, WritesEveryEntryAndListsThemInArchiveOrder) {
  std::string big(100000, '\0');
  // The bytes run 0, 138, 25 and so on, repeating every 251. That period does not divide a
  // power-of-two buffer size, so a block that is lost, doubled or written at the wrong offset
  // shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  absl::StatusOr<std::vector<std::string>> names =
      Unzip({{"d/", ""}, {"d/f.bin", big}, {"e/", ""}, {"top", "t"}, {"a//b", "ab"}});
  ASSERT_TRUE(names.ok()) << names.status();
  // The returned names keep the archive's spelling, with the trailing slash of directories and the
  // double slash of "a//b".
  EXPECT_THAT(*names, ElementsAre("d/", "d/f.bin", "e/", "top", "a//b"));
  // On disk "a//b" is the file "b" in "a". The directory "a" has no entry of its own and must be
  // made as a parent.
  EXPECT_THAT(TreeBelow(out_), ElementsAre("a", "a/b", "d", "d/f.bin", "e", "top"));
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "d" / "f.bin"), big);
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "a" / "b"), "ab");
}

// Only a path component that is exactly ".." climbs to the parent. A plain search for ".." would
// wrongly refuse all three of these names.
TEST_F(UnzipTest, HonestNamesWithDotsAreFiles) {
  absl::StatusOr<std::vector<std::string>> names =
      Unzip({{"a..b.bin", "1"}, {"...", "2"}, {"dict..v2/..x", "3"}});
  ASSERT_TRUE(names.ok()) << names.status();
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "a..b.bin"), "1");
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "..."), "2");
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "dict..v2" / "..x"), "3");
}

// A refused entry after good ones leaves nothing of the archive behind, and
// what was there before stays.
TEST_F(UnzipTest, RefusesArchivesAllOrNothing) {
  std::string deep;
  // Gives 2100 levels, and a name of 4201 bytes once "f" is added. The case checks only the code,
  // not which bound answered.
  for (int i = 0; i < 2100; ++i) deep += "d/";
  struct Case {
    std::string name;
    absl::StatusCode code;
  };
  const std::vector<Case> cases = {
      {"../x", absl::StatusCode::kInternal},
      {"/etc/x", absl::StatusCode::kInternal},
      {"d/../../x", absl::StatusCode::kInternal},
      {"fd:3", absl::StatusCode::kInvalidArgument},
      {"", absl::StatusCode::kInvalidArgument},
      {deep + "f", absl::StatusCode::kResourceExhausted},
      {std::string(1025, 'n'), absl::StatusCode::kResourceExhausted},
  };
  fs::create_directories(out_);
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // first extraction.
  std::ofstream(out_ + "/kept") << "k";
  for (const Case& c : cases) {
    // The good entry comes first, so the refusal of the second one has to leave "ok" out of the
    // destination as well.
    absl::StatusOr<std::vector<std::string>> names = Unzip({{"ok", "1"}, {c.name, "bad"}});
    // The name is cut to 20 characters because two of the cases would otherwise fill the failure
    // output with thousands of bytes.
    EXPECT_EQ(names.status().code(), c.code) << c.name.substr(0, 20) << ": " << names.status();
    EXPECT_THAT(TreeBelow(out_), ElementsAre("kept")) << c.name.substr(0, 20);
  }
  // Both "../x" and "d/../../x", resolved from the destination, would land at this path one level
  // above it.
  EXPECT_FALSE(fs::exists(dir_.Path("x")));
}

TEST_F(UnzipTest, ReplacesFilesOfAnEarlierExtraction) {
  // The first content is longer than the second on purpose. Overwriting in place without
  // truncation would leave "secondversion, longer".
  ASSERT_TRUE(Unzip({{"m/a", "first version, longer"}}).ok());
  ASSERT_TRUE(Unzip({{"m/a", "second"}}).ok());
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "m" / "a"), "second");
}

TEST_F(UnzipTest, RefusesLinkEntriesAndNeverWritesThroughALink) {
  // The third field is the entry's mode, which marks it as a symbolic link; the content
  // "/etc/passwd" is then the link's target.
  EXPECT_EQ(Unzip({{"link", "/etc/passwd", S_IFLNK | 0777}}).status().code(),
            absl::StatusCode::kInvalidArgument);
  // symlink_status looks at the link itself. A plain exists() follows links and would report a
  // dangling one as missing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(out_) / "link")));

  const std::string outside = dir_.Path("outside.txt");
  std::ofstream(outside) << "outside";
  fs::create_directories(out_);
  // A link already waiting at the entry's own path: opening that path for writing would follow it
  // and change outside.txt. The extraction has to succeed, leave the target alone and put a
  // regular file in the link's place.
  fs::create_symlink(outside, fs::path(out_) / "full");
  ASSERT_TRUE(Unzip({{"full", "from the archive"}}).ok());
  EXPECT_EQ(ReadFileBytes(outside), "outside");
  EXPECT_FALSE(fs::is_symlink(fs::path(out_) / "full"));
  EXPECT_EQ(ReadFileBytes(fs::path(out_) / "full"), "from the archive");
}

TEST_F(UnzipTest, ReportsArchivesThatCannotBeOpenedOrRead) {
  // A file that exists but is no zip gets the same code and words as a missing one.
  std::ofstream(zip_) << "just text";
  absl::Status status = FileUtils::GetInstance()->Unzip(zip_, out_).status();
  EXPECT_EQ(UnzipStatusText(status), "NOT_FOUND: Could not open zip file " + zip_ + ".");
  // The archive is named as the caller gave it.
  const std::string none = "file:" + dir_.Path("none.zip");
  status = FileUtils::GetInstance()->Unzip(none, out_).status();
  EXPECT_EQ(UnzipStatusText(status), "NOT_FOUND: Could not open zip file " + none + ".");

  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip("fd:3", out_).status()),
            "INTERNAL: Could not convert fd:3 to posix path");
  // The zip file's name is checked first, then the destination, before
  // anything is opened.
  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip("rel.zip", "rel").status()),
            "INTERNAL: Could not convert rel.zip to posix path");
  // none.zip is never created, so an answer about the destination proves that the destination is
  // checked before the archive is opened. A relative destination also gets another code and text
  // than the relative archive name above.
  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip(dir_.Path("none.zip"), "rel").status()),
            "INVALID_ARGUMENT: Absolute path required.");
  EXPECT_EQ(UnzipStatusText(FileUtils::GetInstance()->Unzip(dir_.Path("none.zip"), "fd:3").status()),
            "INTERNAL: Could not convert fd:3 to posix path");
}

TEST_F(UnzipTest, ADamagedEntryLeavesNothingBehind) {
  const std::string data = "DAMAGED-ENTRY-CONTENT";
  // Entries are stored uncompressed, so the content appears literally in the archive bytes and can
  // be found and changed there.
  absl::StatusOr<std::string> bytes =
      tolva_testing::ZipBytes({{"good", "g"}, {"bad", data}}, /*compress=*/false);
  ASSERT_TRUE(bytes.ok());
  // Changing one content byte leaves the headers intact but no longer matches the CRC-32 recorded
  // for the entry, so the fault shows only while the data is being read.
  const size_t at = bytes->find(data);
  ASSERT_NE(at, std::string::npos);
  (*bytes)[at] = 'X';
  std::ofstream(zip_, std::ios::binary) << *bytes;

  absl::Status status = FileUtils::GetInstance()->Unzip(zip_, out_).status();
  EXPECT_EQ(UnzipStatusText(status), "INTERNAL: Could not extract entry bad in zip file " + zip_ + ".");
  // The entry "good" precedes the damaged one, yet neither it nor the destination directory, which
  // did not exist before the call, may remain.
  EXPECT_FALSE(fs::exists(out_));
}

// The bytes of a stored zip of `entries` with the first byte of the `nth`
// (from 0) occurrence of `marker` changed.
std::string DamagedZip(const ZipEntries& entries, const std::string& marker, int nth) {
  absl::StatusOr<std::string> bytes = tolva_testing::ZipBytes(entries, /*compress=*/false);
  EXPECT_TRUE(bytes.ok());
  size_t at = bytes->find(marker);
  // Each search starts one byte after the previous hit. The loop stops at npos, because npos + 1
  // would wrap to 0 and start again from the front.
  for (int i = 0; i < nth && at != std::string::npos; ++i) at = bytes->find(marker, at + 1);
  EXPECT_NE(at, std::string::npos) << nth;
  // XOR with a non-zero value is certain to change the byte; the "P" of a zip signature, 0x50,
  // becomes 0x0a.
  if (at != std::string::npos) (*bytes)[at] ^= 0x5a;
  return *bytes;
}

// Every refusal that is one of the cases this interface names answers with
// its code and words, the archive named as the caller gave it; the bounds
// added beside them keep their own.
TEST_F(UnzipTest, NamedCasesAnswerWithTheirOwnCodesAndTexts) {
  // These are the zip signatures of a local file header and of a central directory header. An
  // archive has one of each per entry, so occurrence 1 belongs to the second entry.
  const std::string kLocal("PK\x03\x04", 4);
  const std::string kCentral("PK\x01\x02", 4);
  std::string deep;
  // Forty directories plus the file "f" make the 41 levels named in the expected message.
  for (int i = 0; i < 40; ++i) deep += "d/";
  struct Case {
    const char* label;
    std::string bytes;  // the archive as written
    std::string text;   // code and message, "ZIP" standing for the archive's argument
  };
  auto zip = [](const ZipEntries& entries) { return *tolva_testing::ZipBytes(entries); };
  // An absolute name gets the same traversal text as one with "..". The newline in the forged name
  // must come back as a backslash and an "n", so that an entry name cannot start a new line in a
  // log. A damaged central header is reported differently by position: the first one as an
  // unreadable entry, a later one as a failed iteration.
  const std::vector<Case> cases = {
      {"not a zip", "just text", "NOT_FOUND: Could not open zip file ZIP."},
      {"parent component", zip({{"ok", "1"}, {"../x", "2"}}),
       "INTERNAL: Illegal zip path ../x in zip file ZIP. Directory traversal is not allowed."},
      {"inner parent component", zip({{"d/../../x", "2"}}),
       "INTERNAL: Illegal zip path d/../../x in zip file ZIP. Directory traversal is not "
       "allowed."},
      {"absolute", zip({{"/etc/x", "2"}}),
       "INTERNAL: Illegal zip path /etc/x in zip file ZIP. Directory traversal is not allowed."},
      {"parent directory entry", zip({{"../d/", ""}}),
       "INTERNAL: Illegal zip path ../d/ in zip file ZIP. Directory traversal is not allowed."},
      {"control bytes escaped", zip({{"../x\nFORGED", "2"}}),
       "INTERNAL: Illegal zip path ../x\\nFORGED in zip file ZIP. Directory traversal is not "
       "allowed."},
      {"damaged data", DamagedZip({{"good", "g"}, {"bad", "DAMAGED-CONTENT"}}, "DAMAGED", 0),
       "INTERNAL: Could not extract entry bad in zip file ZIP."},
      {"damaged local header", DamagedZip({{"good", "g"}, {"bad", "b"}}, kLocal, 1),
       "INTERNAL: Could not open entry bad in zip file ZIP."},
      {"damaged first central header", DamagedZip({{"a", "1"}, {"b", "2"}}, kCentral, 0),
       "INTERNAL: Could not read a file entry from the zip file ZIP."},
      {"damaged later central header", DamagedZip({{"a", "1"}, {"b", "2"}}, kCentral, 1),
       "INTERNAL: Could not iterate entries of zip file ZIP."},
      // Refusals of their own.
      {"link entry", zip({{"link", "/etc/passwd", S_IFLNK | 0777}}),
       "INVALID_ARGUMENT: Zip entry \"link\" is a symbolic link."},
      {"storage scheme", zip({{"fd:3", "x"}}),
       "INVALID_ARGUMENT: Zip entry: Refused package file name \"fd:3\": it begins with a "
       "storage scheme"},
      {"too deep", zip({{deep + "f", "x"}}),
       "RESOURCE_EXHAUSTED: Zip entry \"" + deep + "f\" is nested 41 levels deep, more than the "
       "32 allowed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears what an earlier case may have left, so the existence check below speaks for this case
    // alone.
    fs::remove_all(out_);
    {
      // The inner block closes the stream, so all bytes are on disk before Unzip opens the file.
      std::ofstream out(zip_, std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    for (const std::string& argument : {zip_, "file://" + zip_}) {
      const absl::Status status = FileUtils::GetInstance()->Unzip(argument, out_).status();
      std::string expected = c.text;
      // Only the upper-case placeholder is replaced. The texts that start with "Zip entry" contain
      // none and are compared unchanged.
      if (const size_t at = expected.find("ZIP"); at != std::string::npos) {
        expected.replace(at, 3, argument);
      }
      EXPECT_EQ(UnzipStatusText(status), expected);
      EXPECT_FALSE(fs::exists(out_));
    }
  }
  // "a..b" is an ordinary name.
  ASSERT_TRUE(Unzip({{"a..b", "1"}}).ok());
}

// A write that fails answers with its own code and message, and the
// extraction's words after it.
TEST_F(UnzipTest, AFailedWriteKeepsItsErrorAndNamesTheEntry) {
  // The archive has to be written before the limit is lowered, because the limit applies to every
  // file this process writes.
  ASSERT_TRUE(WriteZipFile(zip_, {{"big", std::string(64 << 10, 'b')}}).ok());
  struct rlimit was;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  // Copying the old limits keeps the hard limit as it was, which is what allows the soft limit to
  // be raised again afterwards.
  struct rlimit small = was;
  small.rlim_cur = 4096;
  // By default SIGXFSZ ends the process. When it is ignored, the write past 4096 bytes fails with
  // EFBIG instead, and that is the error under test.
  void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const absl::Status status = FileUtils::GetInstance()->Unzip(zip_, out_).status();
  // Limit and handler are put back before the checks, so that writing the test's own output is not
  // subject to them.
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, handler);

  EXPECT_EQ(status.code(), absl::ErrnoToStatus(EFBIG, "").code()) << status;
  // The write error comes first and the extraction's sentence follows after "; ". The two spaces
  // before "big" are part of the expected text.
  EXPECT_EQ(std::string(status.message()),
            absl::StrCat("Could not write zip entry \"big\": ", strerror(EFBIG),
                         "; Could not extract entry  big in zip file ", zip_, "."));
  EXPECT_FALSE(fs::exists(out_));
}

// Takes three ways out: success, a refused entry, and a destination that cannot be a directory. A
// descriptor leaked on one of them would make the final count differ from the first.
TEST_F(UnzipTest, ClosesTheArchiveOnEveryWayOut) {
  const int before = tolva_testing::OpenDescriptorCount();
  EXPECT_TRUE(Unzip({{"a", "1"}}).ok());
  EXPECT_FALSE(Unzip({{"a", "1"}, {"../b", "2"}}).ok());
  // The first call left a directory here; it must go before a regular file can take its place.
  fs::remove_all(out_);
  std::ofstream(out_) << "a file where the destination should be";
  EXPECT_FALSE(Unzip({{"a", "1"}}).ok());
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace mobstore
}  // namespace offline
}  // namespace translating
