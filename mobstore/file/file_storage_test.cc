/*
 * Exercises the storage on real files in scratch directories, using two builders: one registers
 * the file and descriptor backends, the other adds transforms to them. Marker streams make the
 * wrapping order visible in the data: on writing, name[...] goes round each piece, and on reading,
 * name(...) goes round everything below, so b[a[x]] spells out the chain it passed through. The
 * tests of grouping, routing and whole files use the backends alone, and a logging stream records
 * the size of each read. Many errors are compared by their exact message, so a change of wording
 * breaks tests.
 */
#include "mobstore/file/file_storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "mobstore/file/backends/file_descriptor_backend.h"
#include "mobstore/file/backends/file_uri.h"
#include "mobstore/file/backends/posix_backend.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"

namespace mobstore {
namespace {

namespace fs = std::filesystem;
using backends::FileDescriptorBackend;
using backends::PosixBackend;
using search_common::ostrand_uri::Uri;
using ::testing::ElementsAre;
using tolva_testing::ScratchDir;

// Text that starts with "/" is taken as a plain path; anything else must be a complete URI, scheme
// included. Tests that need a fragment therefore spell out "file:" themselves.
Uri StorageTestUri(const std::string& text) {
  absl::StatusOr<Uri> uri =
      text[0] == '/' ? backends::FileUri::FromPosixPath(text) : Uri::Parse(text);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. With a bad URI the dereference below ends the program, after the
  // text has been reported.
  EXPECT_TRUE(uri.ok()) << text;
  return *uri;
}

// Writes name[data] to the stream below.
class BracketOutputStream : public OutputStream {
 public:
  BracketOutputStream(std::string name, std::unique_ptr<OutputStream> base)
      : name_(std::move(name)), base_(std::move(base)) {}
  absl::Status Append(absl::string_view data) override {
    // Each call gets its own brackets: Append("x") then Append("y") under the name a pass on
    // "a[x]" and "a[y]", not "a[xy]".
    return base_->Append(absl::StrCat(name_, "[", data, "]"));
  }
  // Passed down so that closing the outermost stream reaches the file stream at the bottom of the
  // chain.
  absl::Status Close() override { return base_->Close(); }
  absl::Status Flush() override { return base_->Flush(); }
  absl::Status Sync() override { return base_->Sync(); }

 private:
  std::string name_;
  std::unique_ptr<OutputStream> base_;
};

// Serves name(everything below).
class ParenInputStream : public InputStream {
 public:
  ParenInputStream(std::string name, std::unique_ptr<InputStream> base)
      : name_(std::move(name)), base_(std::move(base)) {}
  // The first call drains the whole stream below into content_, because the closing parenthesis
  // can only be placed once the end is known. Later calls serve slices of that string.
  absl::Status Read(uint64_t n, absl::string_view* result, char* scratch) override {
    if (base_ != nullptr) {
      // The move leaves base_ null, which is what keeps later calls from loading again.
      absl::StatusOr<std::string> inner = ReadInputStreamToString(std::move(base_));
      if (!inner.ok()) return inner.status();
      content_ = absl::StrCat(name_, "(", *inner, ")");
    }
    // Caps the copy at what is left. For the 7 bytes of "a(b(x))", a read of 4096 copies 7 and a
    // further read copies 0.
    const size_t count = std::min<uint64_t>(n, content_.size() - position_);
    std::memcpy(scratch, content_.data() + position_, count);
    position_ += count;
    *result = absl::string_view(scratch, count);
    // A short read delivers its bytes together with OUT_OF_RANGE, so a caller must use the result
    // before acting on the status. A read that gets exactly n bytes is OK even when it reaches the
    // end.
    return count < n ? absl::OutOfRangeError("end") : absl::OkStatus();
  }
  // Moves back within content_, so bytes already served can be read again. `n` must not exceed the
  // bytes read so far, since position_ is unsigned.
  absl::Status Backup(uint64_t n) override {
    position_ -= n;
    return absl::OkStatus();
  }

 private:
  std::string name_;
  // Non-null only until the first Read.
  std::unique_ptr<InputStream> base_;
  std::string content_;
  // Offset of the next byte to serve; never above content_.size() after a Read.
  size_t position_ = 0;
};

// Wraps streams for writing, appending and reading; random reads keep the
// default.
class NamingTransform : public Transform {
 public:
  explicit NamingTransform(std::string name) : name_(std::move(name)) {}
  absl::Status WrapForWrite(const Uri&, std::unique_ptr<OutputStream> base,
                            std::unique_ptr<OutputStream>* wrapped) const override {
    *wrapped = std::make_unique<BracketOutputStream>(name_, std::move(base));
    return absl::OkStatus();
  }
  absl::Status WrapForAppend(const Uri& uri, std::unique_ptr<OutputStream> base,
                             std::unique_ptr<OutputStream>* wrapped) const override {
    // The same brackets as for writing. Whether old contents survive depends on the stream passed
    // in, not on the transform.
    return WrapForWrite(uri, std::move(base), wrapped);
  }
  absl::Status WrapForRead(const Uri&, std::unique_ptr<InputStream> base,
                           std::unique_ptr<InputStream>* wrapped) const override {
    *wrapped = std::make_unique<ParenInputStream>(name_, std::move(base));
    return absl::OkStatus();
  }

 private:
  std::string name_;
};

// Has no transforms, so a fragment that names one cannot be opened with this storage.
std::unique_ptr<FileStorage> ModelFileStorage() {
  std::unique_ptr<FileStorage> storage = FileStorage::Create();
  EXPECT_TRUE(storage->RegisterBackend(PosixBackend::kDefaultName, std::make_unique<PosixBackend>()).ok());
  EXPECT_TRUE(storage
                  ->RegisterBackend(FileDescriptorBackend::kDefaultName,
                                    std::make_unique<FileDescriptorBackend>())
                  .ok());
  return storage;
}

// Registers "a" as an object and "b" through a factory, so both overloads are used. "plain" is the
// base class itself, whose wrap methods all refuse; it stands for a transform that is known but
// supports nothing.
std::unique_ptr<FileStorage> StorageWithTransforms() {
  std::unique_ptr<FileStorage> storage = ModelFileStorage();
  EXPECT_TRUE(storage->RegisterTransform("a", std::make_unique<NamingTransform>("a")).ok());
  // FunctionRef does not own the lambda, which is gone at the end of this statement, so the
  // factory can only be called during registration.
  EXPECT_TRUE(storage->RegisterTransform("b", [] { return std::make_unique<NamingTransform>("b"); }).ok());
  EXPECT_TRUE(storage->RegisterTransform("plain", std::make_unique<Transform>()).ok());
  return storage;
}

TEST(FileStorageTest, RegistersEachNameOnce) {
  std::unique_ptr<FileStorage> storage = ModelFileStorage();
  // Kept to show further down that the refused registration did not replace the backend.
  const Backend* first = *storage->GetBackendForFile(StorageTestUri("file:/x"));
  absl::Status again = storage->RegisterBackend("file", std::make_unique<PosixBackend>());
  EXPECT_EQ(again.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(again.message(), "Factory for file already registered");
  // Must stay 0: a taken name is refused before its factory is run.
  int factory_calls = 0;
  again = storage->RegisterBackend("fd", [&factory_calls]() -> std::unique_ptr<Backend> {
    ++factory_calls;
    return std::make_unique<PosixBackend>();
  });
  EXPECT_EQ(again.message(), "Factory for fd already registered");
  EXPECT_EQ(factory_calls, 0);
  EXPECT_EQ(*storage->GetBackendForFile(StorageTestUri("file:/x")), first);
  EXPECT_THAT(*storage->GetRegisteredBackendSchemes(),
              ::testing::UnorderedElementsAre("file", "fd"));

  // A null entry is absent but still holds its name.
  ASSERT_TRUE(storage->RegisterBackend("null", std::unique_ptr<Backend>()).ok());
  EXPECT_EQ(storage->GetBackendForFile(StorageTestUri("null:/x")).status().message(),
            "Backend scheme null not implemented");
  EXPECT_EQ(storage->RegisterBackend("null", std::make_unique<PosixBackend>()).code(),
            absl::StatusCode::kAlreadyExists);

  // A scheme that was never registered gives the same kind of error as the null entry above.
  absl::StatusOr<const Backend*> none = storage->GetBackendForFile(StorageTestUri("mem:/x"));
  EXPECT_EQ(none.status().code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(none.status().message(), "Backend scheme mem not implemented");
}

TEST(TransformSpecTest, ParsesAndJoinsFragments) {
  struct Case {
    std::string fragment;
    std::vector<std::string> names;
  };
  // Text in parentheses after a name is dropped, so "b_2(x)" gives "b_2". Fragments that do not
  // begin with "transform=" name nothing and are no error. "-x" is not empty but has no leading
  // name characters, so it yields one empty name.
  const Case cases[] = {
      {"transform=zip", {"zip"}}, {"transform=a+b_2(x)", {"a", "b_2"}}, {"other", {}},
      {"", {}},                   {"transform=-x", {""}},               {"transformx", {}},
  };
  for (const Case& c : cases) {
    absl::StatusOr<std::vector<std::string>> names =
        ParseTransformNames(Uri("file", "", "/a", "", "", c.fragment));
    ASSERT_TRUE(names.ok()) << c.fragment;
    EXPECT_EQ(*names, c.names) << c.fragment;
  }
  // Each of these has an empty piece: the only one, the middle one, and the last one.
  for (const char* bad : {"transform=", "transform=a++b", "transform=a+"}) {
    absl::StatusOr<std::vector<std::string>> names =
        ParseTransformNames(Uri("file", "", "/a", "", "", bad));
    EXPECT_EQ(names.status().code(), absl::StatusCode::kInvalidArgument) << bad;
    EXPECT_EQ(names.status().message(), "Invalid fragment spec");
  }
  // No specs give an empty fragment rather than "transform=", which the parser rejects.
  EXPECT_EQ(JoinTransformSpecs({}), "");
  const std::vector<std::string> specs = {"a", "b"};
  EXPECT_EQ(JoinTransformSpecs(specs), "transform=a+b");
  EXPECT_THAT(*ParseTransformNames(Uri("f", "", "/", "", "", JoinTransformSpecs(specs))),
              ElementsAre("a", "b"));
}

TEST(FileStorageTest, TransformsWrapTheFirstOutermost) {
  ScratchDir dir;
  const std::string file = dir.Path("f");
  std::unique_ptr<FileStorage> storage = StorageWithTransforms();
  const Uri transformed = StorageTestUri("file:" + file + "#transform=a+b");
  ASSERT_TRUE(WriteStringToFile(*storage, transformed, "x").ok());
  // `a` is outermost and sees "x" first, handing "a[x]" to `b`, which writes "b[a[x]]". The file
  // is read directly here, so no transform is applied on the way back.
  EXPECT_EQ(ReadFileBytes(file), "b[a[x]]");

  // The transformed content is longer than the stored file.
  dir.Write("f", "x");
  // The stored size is 1, so the first read yields just "a"; the remaining 6 bytes, "(b(x))", come
  // from reading on to the end. Relying on the size alone would cut the content.
  absl::StatusOr<std::string> read = ReadFileToString(*storage, transformed);
  ASSERT_TRUE(read.ok()) << read.status();
  EXPECT_EQ(*read, "a(b(x))");

  // Only the fragment's names count: other fragments open the file as it is.
  EXPECT_EQ(*ReadFileToString(*storage, StorageTestUri("file:" + file + "#other")), "x");
}

TEST(FileStorageTest, RefusesUnknownOrUnsupportedTransforms) {
  ScratchDir dir;
  const std::string file = dir.Write("f", "x");
  std::unique_ptr<FileStorage> storage = StorageWithTransforms();
  // Baseline for the check further down: a failed open must not leave a file descriptor behind.
  const int before = tolva_testing::OpenDescriptorCount();

  // A fragment that announces transforms but names none is an error, not a plain open.
  absl::StatusOr<std::unique_ptr<InputStream>> empty =
      storage->OpenForRead(StorageTestUri("file:" + file + "#transform="));
  EXPECT_EQ(empty.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(empty.status().message(), "Invalid fragment spec");
  absl::StatusOr<std::unique_ptr<OutputStream>> zip =
      storage->OpenForWrite(StorageTestUri("file:" + file + "#transform=zip"));
  EXPECT_EQ(zip.status().code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(zip.status().message(), "Transform zip not implemented");

  // A wrap that fails destroys the file stream it was given.
  absl::StatusOr<std::unique_ptr<OutputStream>> plain =
      storage->OpenForWrite(StorageTestUri("file:" + file + "#transform=a+plain"));
  // `plain` is named last and so wraps first, directly round the file stream; its refusal ends the
  // chain before `a` is applied.
  EXPECT_EQ(plain.status().message(), "WrapForWrite unimplemented");
  // `a` can wrap sequential reads, but it does not override the random-read wrap, so the default's
  // error comes back.
  absl::StatusOr<std::unique_ptr<RandomAccessFile>> random =
      storage->OpenForRandomRead(StorageTestUri("file:" + file + "#transform=a"));
  EXPECT_EQ(random.status().message(), "WrapForRandomRead unimplemented");
  EXPECT_EQ(storage->OpenForAppend(StorageTestUri("file:" + file + "#transform=plain"))
                .status()
                .message(),
            "WrapForAppend unimplemented");
  EXPECT_EQ(storage->OpenForRead(StorageTestUri("file:" + file + "#transform=plain"))
                .status()
                .message(),
            "WrapForRead unimplemented");
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);

  // The storage refuses with UNIMPLEMENTED and its own message. The opener class, tested below,
  // answers UNAVAILABLE for the same combination.
  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> mapped =
      storage->OpenForReadOnlyMemoryMap(StorageTestUri("file:" + file + "#transform=a"));
  EXPECT_EQ(mapped.status().code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(mapped.status().message(), "OpenForReadOnlyMemoryMap does not support transforms");
  // The other operations ignore transforms.
  EXPECT_TRUE(storage->FileExists(StorageTestUri("file:" + file + "#transform=zip")).ok());
}

TEST(FileStorageTest, OpenersChainTheContextsTransforms) {
  ScratchDir dir;
  const std::string file = dir.Write("f", "x");
  std::unique_ptr<FileStorage> storage = StorageWithTransforms();
  const Uri uri = StorageTestUri(file);
  const Backend* posix = *storage->GetBackendForFile(uri);
  // The transforms come from a URI with a fragment while the context gets the bare one, which
  // shows that the openers follow the context's list and do not parse the fragment again.
  const std::vector<const Transform*> transforms = *storage->GetTransformsForFile(
      StorageTestUri("file:" + file + "#transform=a+b"));
  // Only the URI is copied; `storage` and `transforms` must outlive the context.
  const OpenContext context(storage.get(), posix, &transforms, uri);
  EXPECT_TRUE(context.HasTransforms());
  EXPECT_EQ(context.file_storage(), storage.get());
  EXPECT_EQ(context.uri(), uri);

  absl::StatusOr<std::unique_ptr<InputStream>> in = ReadStreamOpener().Open(context);
  ASSERT_TRUE(in.ok());
  EXPECT_EQ(*ReadInputStreamToString(*std::move(in)), "a(b(x))");

  std::unique_ptr<InputStream> base = *posix->OpenForRead(uri);
  // Taken before the move, to recognise the file stream at the end of the list.
  InputStream* const base_pointer = base.get();
  std::unique_ptr<InputStream> outer;
  absl::StatusOr<std::vector<InputStream*>> chain =
      context.ChainTransformsForRead(std::move(base), &outer);
  ASSERT_TRUE(chain.ok());
  // Two transforms and the file stream. The pointers are not owned and are valid only while
  // `outer` holds the chain.
  ASSERT_EQ(chain->size(), 3u);
  EXPECT_EQ(chain->front(), outer.get());
  EXPECT_EQ(chain->back(), base_pointer);

  absl::StatusOr<std::unique_ptr<OutputStream>> out = WriteStreamOpener().Open(context);
  ASSERT_TRUE(out.ok());
  ASSERT_TRUE((*out)->Append("y").ok());
  ASSERT_TRUE((*out)->Close().ok());
  EXPECT_EQ(ReadFileBytes(file), "b[a[y]]");
  absl::StatusOr<std::unique_ptr<OutputStream>> more = AppendStreamOpener().Open(context);
  ASSERT_TRUE(more.ok());
  ASSERT_TRUE((*more)->Append("z").ok());
  ASSERT_TRUE((*more)->Close().ok());
  // Appending keeps the first 7 bytes and adds a bracketed group of its own, 14 bytes in all,
  // which is the region length expected below.
  EXPECT_EQ(ReadFileBytes(file), "b[a[y]]b[a[z]]");
  EXPECT_EQ(RandomAccessFileOpener().Open(context).status().message(),
            "WrapForRandomRead unimplemented");

  absl::StatusOr<std::unique_ptr<ReadOnlyMemoryRegion>> region =
      ReadOnlyMemoryRegionOpener().Open(context);
  EXPECT_EQ(region.status().code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(region.status().message(), "Transforms incompatible with memory regions");
  // A null list counts as no transforms, just as an empty one does.
  const OpenContext plain(storage.get(), posix, nullptr, uri);
  EXPECT_FALSE(plain.HasTransforms());
  region = ReadOnlyMemoryRegionOpener().Open(plain);
  ASSERT_TRUE(region.ok());
  EXPECT_EQ((*region)->length(), 14u);
}

TEST(FileStorageTest, FilesExistGroupsBySchemeAndAnswersInInputOrder) {
  ScratchDir dir;
  const std::string a = dir.Write("a", "");
  std::unique_ptr<FileStorage> storage = ModelFileStorage();
  // Mixes an unknown scheme, a missing file and a repeated URI. Each position gets its own status,
  // and the failure at index 1 does not keep the later ones from being answered.
  const std::vector<Uri> uris = {StorageTestUri(a), StorageTestUri("mem:/b"),
                                 StorageTestUri(dir.Path("c")), StorageTestUri(a)};
  std::vector<absl::Status> statuses;
  EXPECT_FALSE(storage->FilesExist(uris, &statuses));
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_TRUE(statuses[0].ok());
  EXPECT_EQ(statuses[1].code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(statuses[1].message(), "Backend scheme mem not implemented");
  EXPECT_EQ(statuses[2].code(), absl::StatusCode::kNotFound);
  EXPECT_TRUE(statuses[3].ok());
  // The status list is optional; the return value alone tells whether all the files exist.
  EXPECT_FALSE(storage->FilesExist(uris, nullptr));
  EXPECT_TRUE(storage->FilesExist({StorageTestUri(a)}, nullptr));
}

TEST(FileStorageTest, RoutesSingleUriOperations) {
  ScratchDir dir;
  std::unique_ptr<FileStorage> storage = ModelFileStorage();
  const Uri deep = StorageTestUri(dir.Path("x/y"));
  ASSERT_TRUE(storage->RecursivelyCreateDirectory(deep).ok());
  EXPECT_TRUE(storage->IsDirectory(deep).ok());
  // Removes only y. Its parent x stays, which the single-level CreateDirectory on the next line
  // relies on.
  ASSERT_TRUE(storage->DeleteDirectory(deep).ok());
  ASSERT_TRUE(storage->CreateDirectory(deep).ok());
  const Uri file = StorageTestUri(dir.Path("x/y/f"));
  ASSERT_TRUE(WriteStringToFile(*storage, file, "12345").ok());
  EXPECT_EQ(*storage->GetFileSize(file), 5u);
  EXPECT_EQ(storage->Stat(file)->size, 5u);
  EXPECT_EQ(storage->GetChildren(deep)->size(), 1u);
  const Uri moved = StorageTestUri(dir.Path("x/g"));
  ASSERT_TRUE(storage->RenameFile(file, moved).ok());
  ASSERT_TRUE(storage->DeleteFile(moved).ok());
  int64_t files = -1, dirs = -1;
  // By now x holds only the empty directory y, the file having been moved out of y and deleted.
  ASSERT_TRUE(storage->DeleteRecursively(StorageTestUri(dir.Path("x")), &files, &dirs).ok());
  EXPECT_FALSE(fs::exists(dir.Path("x")));

  absl::Status rename = storage->RenameFile(StorageTestUri("file:/a"), StorageTestUri("fd:3"));
  EXPECT_EQ(rename.code(), absl::StatusCode::kUnimplemented);
  EXPECT_EQ(rename.message(), "Renaming file:/a to fd:3 not implemented");
  // The scheme is registered, so this message is the backend's own, passed through unchanged,
  // unlike the dispatcher's error for "mem" below.
  EXPECT_EQ(storage->FileExists(StorageTestUri("fd:3")).message(), "FileExists unimplemented");
  EXPECT_EQ(storage->Stat(StorageTestUri("mem:/x")).status().message(),
            "Backend scheme mem not implemented");
}

TEST(WholeFileTest, ReadsAndWritesWholeFiles) {
  ScratchDir dir;
  std::unique_ptr<FileStorage> storage = ModelFileStorage();
  EXPECT_EQ(*ReadFileToString(*storage, StorageTestUri(dir.Write("empty", ""))), "");
  // The length is given explicitly because a string built from the literal alone would stop at the
  // zero byte and hold only "ab".
  EXPECT_EQ(*ReadFileToString(*storage, StorageTestUri(dir.Write("five", std::string("ab\0de", 5)))), std::string("ab\0de", 5));
  const std::string file = dir.Write("over", "old");
  // Writing nothing must still empty the file: "old" may not survive.
  ASSERT_TRUE(WriteStringToFile(*storage, StorageTestUri(file), "").ok());
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_EQ(ReadFileToString(*storage, StorageTestUri(dir.Path("none"))).status().code(),
            absl::StatusCode::kNotFound);
}

// A directory has a size but cannot be read: the read error must come back,
// not an empty or cut content.
TEST(WholeFileTest, AReadErrorIsNotTakenForTheEnd) {
  ScratchDir dir;
  const std::string sub = dir.Path("sub");
  fs::create_directory(sub);
  std::unique_ptr<FileStorage> storage = ModelFileStorage();
  // A precondition of the test: with a size above 0 there are bytes to ask for, so a failed read
  // could be mistaken for short content.
  ASSERT_GT(*storage->GetFileSize(StorageTestUri(sub)), 0u);
  absl::StatusOr<std::string> whole = ReadFileToString(*storage, StorageTestUri(sub));
  EXPECT_EQ(whole.status().code(), absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(whole.status().message(), "file:" + sub + ": " + std::strerror(EISDIR));
  // Opening the directory succeeds; the error arises at the first read, and both helpers must
  // report it with the same code and message.
  absl::StatusOr<std::string> streamed =
      ReadInputStreamToString(*storage->OpenForRead(StorageTestUri(sub)));
  EXPECT_EQ(streamed.status(), whole.status());
}

// Records the size asked for and obtained by each read.
class RecordingInputStream : public InputStream {
 public:
  // Owns `base` but only borrows `log`, which must outlive the stream.
  RecordingInputStream(std::unique_ptr<InputStream> base, std::vector<std::string>* log)
      : base_(std::move(base)), log_(log) {}
  absl::Status Read(uint64_t n, absl::string_view* result, char* scratch) override {
    absl::Status status = base_->Read(n, result, scratch);
    // Written as asked:obtained:status, after the base read has filled `result`. This relies on
    // `result` being set for a short read too.
    log_->push_back(absl::StrCat(n, ":", result->size(), ":", absl::StatusCodeToString(status.code())));
    return status;
  }
  absl::Status Backup(uint64_t n) override { return base_->Backup(n); }

 private:
  std::unique_ptr<InputStream> base_;
  std::vector<std::string>* log_;
};

TEST(WholeFileTest, ReadsStreamsInPiecesOf4096Bytes) {
  ScratchDir dir;
  std::string bytes(10000, '\0');
  // The pattern repeats every 251 bytes, and 4096 is not a multiple of that (16 * 251 = 4016,
  // leaving 80), so each piece starts at a different point and a swapped or repeated piece would
  // show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
  const std::string file = dir.Write("f", bytes);
  std::unique_ptr<FileStorage> storage = ModelFileStorage();
  std::vector<std::string> log;
  absl::StatusOr<std::string> read = ReadInputStreamToString(std::make_unique<RecordingInputStream>(
      *storage->OpenForRead(StorageTestUri(file)), &log));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, bytes);
  // 10000 = 4096 + 4096 + 1808. The last read brings bytes and the end together: its 1808 bytes
  // are kept, and no fourth read follows.
  EXPECT_THAT(log, ElementsAre("4096:4096:OK", "4096:4096:OK", "4096:1808:OUT_OF_RANGE"));
}

TEST(UriJoinPathTest, AddsThePiecesOfAPath) {
  // A leading "/" in the added path gives one slash, not two, after an empty path.
  EXPECT_EQ(io::UriJoinPath(Uri("file", "", "", "", "", ""), "/app/bin").ToString(),
            "file:/app/bin");
  // The slash at the end of "/a/" is not doubled. Within a piece the space is escaped as %20,
  // while "/" stays a separator.
  EXPECT_EQ(io::UriJoinPath(StorageTestUri("file:/a/"), "b c/d").ToString(), "file:/a/b%20c/d");
  // The piece goes onto the path, ahead of the query, which is kept.
  EXPECT_EQ(io::UriJoinPath(StorageTestUri("s://h/a?q=1"), "b").ToString(), "s://h/a/b?q=1");
}

}  // namespace
}  // namespace mobstore
