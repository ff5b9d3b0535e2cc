/*
 * Runs PosixBackend against real files in scratch directories and pins down the results callers
 * can rely on: contents, status codes and exact message texts. The stream, random access and
 * memory region classes are tested through the backend calls that open them. Expected system texts
 * are computed at run time, and file contents are checked by reading around the backend. The last
 * two tests need no backend: one fixes how errno values map to status codes, the other how paths
 * and URI texts are split and cleaned.
 */
#include "mobstore/file/backends/posix_backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobstore/file/backends/file_uri.h"
#include "mobstore/file/backends/path_util.h"
#include "mobstore/file/backends/posix_file.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"

namespace mobstore {
namespace backends {
namespace {

namespace fs = std::filesystem;
using search_common::ostrand_uri::Uri;
using tolva_testing::ScratchDir;

// Text starting with "/" is taken as a raw path, which lets a test pass a scratch path or a name
// with a space as it is; other text is parsed as a URI and must already be encoded.
Uri PosixTestUri(const std::string& text) {
  absl::StatusOr<Uri> uri = text[0] == '/' ? FileUri::FromPosixPath(text) : Uri::Parse(text);
  EXPECT_TRUE(uri.ok()) << text << ": " << uri.status();
  return *uri;
}

// Asks the C library for the wording instead of spelling it out, as it differs between systems.
std::string SystemText(int error) { return std::strerror(error); }

TEST(PosixBackendTest, FileExistsReportsAbsenceAsNotFoundWithTheUri) {
  // The test relies on the host having no "/missing"; this stops it early if there is one.
  ASSERT_FALSE(fs::exists("/missing"));
  PosixBackend backend;
  absl::Status status = backend.FileExists(PosixTestUri("file:/missing"));
  EXPECT_EQ(status.code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(status.message(), "file:/missing not found");
  EXPECT_TRUE(backend.FileExists(PosixTestUri("file:/")).ok());
}

TEST(PosixBackendTest, SystemErrorsCarryTheUriAndTheSystemText) {
  ScratchDir dir;
  PosixBackend backend;
  const std::string missing = dir.Path("missing");
  const Uri missing_uri = PosixTestUri(missing);

  absl::StatusOr<FileStatistics> stat = backend.Stat(missing_uri);
  EXPECT_EQ(stat.status().code(), absl::StatusCode::kNotFound);
  // The usual form of a system error: the URI text, a colon and a space, then the system's
  // wording.
  EXPECT_EQ(stat.status().message(), "file:" + missing + ": " + SystemText(ENOENT));

  // Opening for reading names the path, not the URI.
  absl::StatusOr<std::unique_ptr<InputStream>> in = backend.OpenForRead(missing_uri);
  EXPECT_EQ(in.status().message(), missing + ": " + SystemText(ENOENT));

  const std::string d = dir.Path("d");
  fs::create_directory(d);
  absl::Status created = backend.CreateDirectory(PosixTestUri(d));
  EXPECT_EQ(created.code(), absl::StatusCode::kAlreadyExists);
  // CreateDirectory names both the URI and the cleaned path, so the path appears twice.
  EXPECT_EQ(created.message(), "file:" + d + " " + d + ": " + SystemText(EEXIST));

  absl::Status renamed = backend.RenameFile(missing_uri, PosixTestUri(dir.Path("x")));
  // A failed rename mentions only the source, here also the one that is missing.
  EXPECT_EQ(renamed.message(), "file:" + missing + ": " + SystemText(ENOENT));
  // The directory made above is still empty, as rmdir requires.
  EXPECT_EQ(backend.DeleteDirectory(PosixTestUri(d)), absl::OkStatus());
  EXPECT_EQ(backend.DeleteFile(missing_uri).code(), absl::StatusCode::kNotFound);
}

TEST(PosixBackendTest, PathsAreCleanedAndOnlyThePathCounts) {
  ScratchDir dir;
  dir.Write("a/c", "see");
  fs::create_directory(dir.Path("a/b"));
  PosixBackend backend;
  const std::string base = "file:" + dir.path().string();
  // All three spellings must reach the three bytes of "a/c". The first goes through "." and
  // "b/..", the third adds an empty authority, a query and a fragment. The trailing "/" of the
  // second has to be cleaned away, since the system refuses "c/" with ENOTDIR when "c" is a
  // regular file.
  for (const std::string& text :
       {base + "/a/./b/../c", base + "//a//c/", "file://" + dir.path().string() + "/a/c?q=1#f"}) {
    absl::StatusOr<uint64_t> size = backend.GetFileSize(PosixTestUri(text));
    ASSERT_TRUE(size.ok()) << text << ": " << size.status();
    EXPECT_EQ(*size, 3u);
  }
  // The root must survive cleaning as "/", although it ends in a slash.
  absl::StatusOr<FileStatistics> root = backend.Stat(PosixTestUri("file:/"));
  ASSERT_TRUE(root.ok());
  EXPECT_TRUE(root->is_directory);
}

TEST(PosixBackendTest, StatGivesSizeWholeSecondTimeAndKind) {
  ScratchDir dir;
  const std::string file = dir.Write("f", "12345");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  PosixBackend backend;
  absl::StatusOr<FileStatistics> stats = backend.Stat(PosixTestUri(file));
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats->size, 5u);
  // Whole seconds scaled to nanoseconds: an st_mtime of 2 gives 2000000000, and a fraction of a
  // second is lost. The cast makes the product 64 bits wide.
  EXPECT_EQ(stats->mtime_nanos, static_cast<int64_t>(st.st_mtime) * 1000000000);
  EXPECT_FALSE(stats->is_directory);
  // PosixBackend does not override IsDirectory, so this checks the inherited method on top of it.
  EXPECT_EQ(backend.IsDirectory(PosixTestUri(file)).message(), "Not a directory");
  EXPECT_TRUE(backend.IsDirectory(PosixTestUri(dir.path().string())).ok());
  absl::Status missing = backend.IsDirectory(PosixTestUri(dir.Path("none")));
  EXPECT_EQ(missing.code(), absl::StatusCode::kNotFound);
  // The ending matches the wording of FileExists and not the system text that Stat reports.
  EXPECT_THAT(std::string(missing.message()), ::testing::EndsWith(" not found"));
}

TEST(PosixBackendTest, WritingTruncatesAndAppendingExtends) {
  ScratchDir dir;
  const std::string file = dir.Write("f", "old content");
  PosixBackend backend;
  absl::StatusOr<std::unique_ptr<OutputStream>> out = backend.OpenForWrite(PosixTestUri(file));
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(fs::file_size(file), 0u);  // before anything is written
  ASSERT_TRUE((*out)->Append("new").ok());
  // Sync makes the bytes visible to other readers while the stream stays open.
  ASSERT_TRUE((*out)->Sync().ok());
  EXPECT_EQ(ReadFileBytes(file), "new");
  ASSERT_TRUE((*out)->Close().ok());
  // A closed stream refuses data, but closing it a second time is harmless, so cleanup code may
  // call Close again.
  EXPECT_EQ((*out)->Append("x").code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_TRUE((*out)->Close().ok());

  absl::StatusOr<std::unique_ptr<OutputStream>> more = backend.OpenForAppend(PosixTestUri(file));
  ASSERT_TRUE(more.ok());
  // The file holds "new" from the first half, and appending must add to it, not replace it.
  ASSERT_TRUE((*more)->Append(" and more").ok());
  more->reset();  // the destructor closes
  EXPECT_EQ(ReadFileBytes(file), "new and more");
}

TEST(PosixBackendTest, InputStreamReadsToTheEndAndBacksUp) {
  ScratchDir dir;
  const std::string file = dir.Write("f", "abcd");
  PosixBackend backend;
  absl::StatusOr<std::unique_ptr<InputStream>> in = backend.OpenForRead(PosixTestUri(file));
  ASSERT_TRUE(in.ok());
  char scratch[16];
  absl::string_view got;
  // A read of zero bytes succeeds with an empty result and is not taken for the end of the file.
  EXPECT_TRUE((*in)->Read(0, &got, scratch).ok());
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE((*in)->Read(3, &got, scratch).ok());
  EXPECT_EQ(got, "abc");
  // Position trace: reading 3 of "abcd" leaves the stream at 3, and backing up 2 puts it at 1, so
  // the next read starts at "b".
  ASSERT_TRUE((*in)->Backup(2).ok());
  absl::Status status = (*in)->Read(10, &got, scratch);
  // A short read gives both an error code and the bytes it got: 10 were asked for and the 3 that
  // remained, "bcd", are in the result. Callers must look at the result even on OUT_OF_RANGE.
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(status.message(), "Read fewer bytes than requested");
  EXPECT_EQ(got, "bcd");
  status = (*in)->Read(10, &got, scratch);
  EXPECT_EQ(status.code(), absl::StatusCode::kOutOfRange);
  // At the end a further read empties the view, so no bytes of the previous read linger in it.
  EXPECT_EQ(got, "");

  absl::StatusOr<std::unique_ptr<InputStream>> again = backend.OpenForRead(PosixTestUri(file));
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE((*again)->Read(3, &got, scratch).ok());
  // Backing up 5 after reading 3 would land before the start. The call reports that, but it also
  // moves the stream: the next read begins at offset 0.
  status = (*again)->Backup(5);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Attemped to back up 5 bytes after reading only 3 bytes");
  ASSERT_TRUE((*again)->Read(2, &got, scratch).ok());
  EXPECT_EQ(got, "ab");  // rewound to the start
}

// fread stops on a stream error the same way as at the end of the file; the
// error must not read as an early end.
TEST(PosixBackendTest, AFailedReadIsAnErrorNotTheEndOfTheFile) {
  ScratchDir dir;
  const std::string sub = dir.Path("sub");
  fs::create_directory(sub);
  PosixBackend backend;
  // A directory is an easy way to get a stream that opens but cannot be read: the read fails with
  // EISDIR.
  absl::StatusOr<std::unique_ptr<InputStream>> in = backend.OpenForRead(PosixTestUri(sub));
  ASSERT_TRUE(in.ok()) << in.status();  // a directory opens with fopen on Linux
  char scratch[8];
  absl::string_view got;
  absl::Status status = (*in)->Read(sizeof(scratch), &got, scratch);
  // EISDIR maps to FAILED_PRECONDITION, which a caller looping until OUT_OF_RANGE cannot mistake
  // for a finished file.
  EXPECT_EQ(status.code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(status.message(), "file:" + sub + ": " + SystemText(EISDIR));
  EXPECT_TRUE(got.empty());
}

TEST(PosixBackendTest, RandomAccessReadsAtOffsets) {
  ScratchDir dir;
  const std::string file = dir.Write("f", "0123456789");
  PosixBackend backend;
  absl::StatusOr<std::unique_ptr<RandomAccessFile>> in =
      backend.OpenForRandomRead(PosixTestUri(file));
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(*(*in)->size(), 10u);
  char scratch[8];
  absl::string_view got;
  ASSERT_TRUE((*in)->Read(3, 4, &got, scratch).ok());
  EXPECT_EQ(got, "3456");
  // Offset 8 plus 4 bytes reaches 12 in a file of 10, so only the last two come back, with
  // OUT_OF_RANGE.
  EXPECT_EQ((*in)->Read(8, 4, &got, scratch).code(), absl::StatusCode::kOutOfRange);
  EXPECT_EQ(got, "89");
  // Going back to offset 0 needs no rewind, as each read names its own offset.
  ASSERT_TRUE((*in)->Read(0, 2, &got, scratch).ok());
  EXPECT_EQ(got, "01");

  absl::StatusOr<std::unique_ptr<RandomAccessFile>> missing =
      backend.OpenForRandomRead(PosixTestUri(dir.Path("none")));
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kNotFound);
}

TEST(PosixBackendTest, MemoryMapsWholeFilesWithoutKeepingDescriptors) {
  ScratchDir dir;
  const std::string three = dir.Write("three", "xyz");
  const std::string empty = dir.Write("empty", "");
  PosixBackend backend;
  // The baseline for the checks below; they hold only if nothing else in the process opens or
  // closes descriptors meanwhile.
  const int before = tolva_testing::OpenDescriptorCount();
  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> region =
      backend.OpenForReadOnlyMemoryMap(PosixTestUri(three));
  ASSERT_TRUE(region.ok());
  EXPECT_EQ((*region)->length(), 3u);
  // Read after the descriptor was closed: the mapping stays valid without it. Only the three
  // mapped bytes are viewed, since the file has no terminating zero.
  EXPECT_EQ(absl::string_view(static_cast<const char*>((*region)->data()), 3), "xyz");
  EXPECT_EQ((*region)->fd(), std::nullopt);
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);

  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> none =
      backend.OpenForReadOnlyMemoryMap(PosixTestUri(empty));
  EXPECT_EQ(none.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(none.status().message(), "file:" + empty + ": The file is empty");
  // Catches a descriptor leaked on the failure path, where no region object exists to release it.
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);

  absl::StatusOr<int> fd = backend.OpenForReadOnlyFileDescriptor(PosixTestUri(three));
  ASSERT_TRUE(fd.ok());
  // Here the extra descriptor is expected: it now belongs to the test, which closes it below.
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before + 1);
  close(*fd);
}

TEST(PosixBackendTest, ListsChildrenAsUris) {
  ScratchDir dir;
  dir.Write("a b", "");
  // Puts a file one level down; only "sub" may be listed, as GetChildren does not descend.
  dir.Write("sub/x", "");
  PosixBackend backend;
  absl::StatusOr<std::vector<Uri>> children =
      backend.GetChildren(PosixTestUri(dir.path().string()));
  ASSERT_TRUE(children.ok());
  std::vector<std::string> texts;
  for (const Uri& child : *children) texts.push_back(child.ToString());
  // The directory order is up to the file system, so the texts are sorted before they are
  // compared.
  std::sort(texts.begin(), texts.end());
  const std::string base = "file:" + dir.path().string();
  EXPECT_THAT(texts, ::testing::ElementsAre(base + "/a%20b", base + "/sub"));
  // Listing a regular file fails in opendir with ENOTDIR, which maps to FAILED_PRECONDITION.
  EXPECT_EQ(backend.GetChildren(PosixTestUri(dir.Path("a b"))).status().code(),
            absl::StatusCode::kFailedPrecondition);
}

TEST(PosixBackendTest, RenamesWithinTheFileSystem) {
  ScratchDir dir;
  const std::string from = dir.Write("from", "data");
  PosixBackend backend;
  ASSERT_TRUE(backend.RenameFile(PosixTestUri(from), PosixTestUri(dir.Path("to"))).ok());
  // Checks the old name as well, since a copy would also pass the content check.
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(ReadFileBytes(dir.Path("to")), "data");
}

// Callers branch on these codes, so moving an errno to another row changes behaviour far from
// IOError. EXDEV, for one, makes a rename across file systems UNIMPLEMENTED, and EEXIST is what
// turns a repeated CreateDirectory into ALREADY_EXISTS.
TEST(IOErrorTest, MapsErrorNumbersToCanonicalCodes) {
  using Code = absl::StatusCode;
  struct Case {
    Code code;
    std::vector<int> errors;
  };
  // One row for each status code, holding the errno values that map to it; the last lists numbers
  // reported as UNKNOWN.
  const Case cases[] = {
      {Code::kPermissionDenied, {EPERM, EACCES, EROFS}},
      {Code::kNotFound, {ENOENT, ESRCH, ENXIO, ENODEV}},
      {Code::kUnavailable,
       {EINTR, EAGAIN, ENETDOWN, ENETUNREACH, ENETRESET, ECONNABORTED, ECONNRESET, ECONNREFUSED,
        EHOSTDOWN, EHOSTUNREACH, ENOLCK, ENOLINK}},
      {Code::kInvalidArgument,
       {E2BIG, EFAULT, EINVAL, ENOTTY, ESPIPE, EDOM, ENOTSOCK, EDESTADDRREQ, EPROTOTYPE,
        ENOPROTOOPT, ENAMETOOLONG, EILSEQ, ENOSTR}},
      {Code::kFailedPrecondition,
       {EBADF, ECHILD, ENOTBLK, EBUSY, ENOTDIR, EISDIR, ETXTBSY, EPIPE, EADDRINUSE, EISCONN,
        ENOTCONN, ESHUTDOWN, ENOTEMPTY}},
      {Code::kAborted, {EDEADLK, ESTALE}},
      {Code::kResourceExhausted,
       {ENOMEM, ENFILE, EMFILE, ENOSPC, EMLINK, ENOBUFS, EUSERS, EDQUOT, ENODATA, ENOSR}},
      {Code::kAlreadyExists, {EEXIST, EALREADY, EADDRNOTAVAIL}},
      {Code::kUnimplemented,
       {EXDEV, EPROTONOSUPPORT, ESOCKTNOSUPPORT, ENOTSUP, EPFNOSUPPORT, EAFNOSUPPORT, ENOSYS}},
      {Code::kOutOfRange, {EFBIG, ERANGE, EOVERFLOW}},
      {Code::kDeadlineExceeded, {ETIMEDOUT, ETIME}},
      {Code::kCancelled, {ECANCELED}},
      {Code::kUnknown, {EIO, ELOOP, EMSGSIZE, EINPROGRESS}},
  };
  for (const Case& c : cases) {
    for (int error : c.errors) {
      absl::Status status = IOError("x", error);
      EXPECT_EQ(status.code(), c.code) << "errno " << error;
      EXPECT_EQ(status.message(), "x: " + SystemText(error));
    }
  }
  // Zero means no error and gives OK, so errno must be passed on before another call can change
  // it; a lost value would turn a failure into success.
  EXPECT_EQ(IOError("x", 0), absl::OkStatus());
}

TEST(PathUtilTest, SplitsUriTexts) {
  // Only the part after the last dot counts, so "tar" is dropped.
  EXPECT_EQ(Extension("file:/a/b.tar.gz"), "gz");
  EXPECT_EQ(Extension("file:/a/b"), "");
  // The result is put together anew from the parsed parts: an empty authority shows up as "//",
  // and in the next line "%20" comes back as a plain space. Dirname keeps the trailing "/".
  EXPECT_EQ(Dirname("file:/a/b"), "file:///a/");
  EXPECT_EQ(Dirname("s://h/a%20b/c"), "s://h/a b/");
  EXPECT_EQ(Basename("file:/a/b"), "b");
  // Without a scheme the whole text counts as the directory part, leaving nothing for the base
  // name.
  EXPECT_EQ(Basename("no scheme"), "");
  EXPECT_EQ(Dirname("no scheme"), "no scheme");
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_FALSE(IsAbsolutePath("x/"));
  EXPECT_FALSE(IsAbsolutePath(""));
  // "." is dropped, "b" and ".." cancel out, and the trailing "/" goes, leaving "/a/c".
  EXPECT_EQ(CleanPath("/a/./b/../c/"), "/a/c");
  // A ".." at the root has nothing to remove and disappears, so an absolute path stays absolute.
  EXPECT_EQ(CleanPath("/../x"), "/x");
  EXPECT_EQ(CleanPath(""), ".");
}

}  // namespace
}  // namespace backends
}  // namespace mobstore
