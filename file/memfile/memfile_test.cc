/*
 * Checks the in-memory file system from the outside, through the file:: calls and through the
 * factory pointer, comparing exact bytes, buffer addresses and message texts. The tests share one
 * process-wide factory, which has to exist before they run, and they keep apart by registering
 * names in separate directories under "/memfile". Most registrations end with a scoped object,
 * while imported tables stay for the life of the process, so checks on the whole name table either
 * compare with a snapshot or empty the table first. The last tests cover path cleaning, the
 * exported data directory and the fatal checks.
 */
#include "file/memfile/memfile.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/flags/flag.h"
#include "absl/status/status.h"
#include "absl/strings/cord.h"
#include "base/sync/singleton.h"
#include "file/base/interface/file.h"
#include "file/base/interface/helpers.h"
#include "file/base/options/options.h"
#include "file/base/interface/path_operations.h"
#include "file/memfile/file_memfile_test_table.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "iobuffer/iobuffer.h"
#include "stats/io/exported_variable.h"
#include "testing/fixtures/log_capture.h"

ABSL_DECLARE_FLAG(std::string, datadir);

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr absl::string_view kRegisteredBytes = "0123456789ab";

// Ends ownership through Close() rather than delete. unique_ptr skips its deleter for null, so an
// OpenedFile without a file closes nothing.
struct CloseOnExit {
  void operator()(File* f) const { f->Close(file::Defaults()).IgnoreError(); }
};
using OpenedFile = std::unique_ptr<File, CloseOnExit>;

OpenedFile OpenOrFail(absl::string_view name) {
  File* f = nullptr;
  // A function that returns a value cannot use ASSERT, so a failed open is recorded and the caller
  // carries on with whatever `f` holds, null if Open left it alone.
  absl::Status status = file::Open(name, "r", &f, file::Defaults());
  EXPECT_TRUE(status.ok()) << status;
  return OpenedFile(f);
}

std::string ReadAll(File* f) {
  absl::Cord out;
  // Asks for up to 1 MiB from the start, and PartialRead lets a shorter file count as success. The
  // status is dropped, so an error shows up only as missing bytes in the caller's comparison;
  // contents over 1 MiB would come back cut.
  f->PRead(0, &out, 1 << 20, file::PartialRead()).IgnoreError();
  return std::string(out);
}

// The bytes a file of `name` reads.
const char* RegisteredBytes(absl::string_view name) {
  OpenedFile f = OpenOrFail(name);
  // The file is closed on return, so the pointer is meant for comparing addresses. It outlives the
  // file only because the registration or its owner still holds the bytes. A file that is not a
  // MemFile gives null.
  const auto* mem = dynamic_cast<const MemFile*>(f.get());
  return mem != nullptr ? mem->data() : nullptr;
}

// A string handed over is kept by the registration: the caller's string
// may go first.
TEST(MemFileFactoryTest, RegistrationKeepsAStringHandedOver) {
  // Held by pointer so that the string can be destroyed while the registration lives. The text is
  // long enough to sit in a heap buffer, which a move can hand over.
  auto bytes =
      std::make_unique<std::string>("bytes the caller does not keep, past any inline size");
  const std::string expected = *bytes;
  RegisteredMemFile registered("/memfile/copy/f", std::move(*bytes), DISALLOW_MMAP);
  // Overwrites and then frees the moved-from string. A registration that still pointed at the
  // caller's string would now read x's or freed memory instead of `expected`.
  bytes->assign(expected.size(), 'x');
  bytes.reset();
  OpenedFile f = OpenOrFail("/memfile/copy/f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f.get()), expected);
  // The temporary dies at the end of this statement, so the later read works only if the rvalue
  // overload took the string over.
  RegisteredMemFile temporary("/memfile/copy/g", std::string(100, 't'), DISALLOW_MMAP);
  OpenedFile g = OpenOrFail("/memfile/copy/g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(ReadAll(g.get()), std::string(100, 't'));
}

// Bytes the caller keeps are read where they are, never copied.
TEST(MemFileFactoryTest, RegistrationBorrowsBytesTheCallerKeeps) {
  const std::string kept(100, 'k');
  // A const lvalue cannot bind to std::string&&, so this call picks the borrowing overload, and
  // `kept` has to be declared before the registration to outlive it.
  RegisteredMemFile string("/memfile/borrow/string", kept, DISALLOW_MMAP);
  RegisteredMemFile view("/memfile/borrow/view", kRegisteredBytes, DISALLOW_MMAP);
  static constexpr char kLiteral[] = "literal";
  RegisteredMemFile literal("/memfile/borrow/literal", kLiteral, DISALLOW_MMAP);
  // EXPECT_EQ on two char pointers compares addresses, not text, so a copy with equal bytes would
  // fail here.
  EXPECT_EQ(RegisteredBytes("/memfile/borrow/string"), kept.data());
  EXPECT_EQ(RegisteredBytes("/memfile/borrow/view"), kRegisteredBytes.data());
  EXPECT_EQ(RegisteredBytes("/memfile/borrow/literal"), kLiteral);
}

TEST(MemFileFactoryTest, OpensCleanedNamesReadOnly) {
  RegisteredMemFile registered("/memfile/x/y", kRegisteredBytes, DISALLOW_MMAP);
  OpenedFile f = OpenOrFail("/memfile//x/./y");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->filename(), "/memfile/x/y");
  absl::Cord out;
  // Without PartialRead a short read is an error, yet the bytes found are still delivered: from
  // position 5 of 12 there are 12 - 5 = 7 left, "56789ab".
  absl::Status status = f->PRead(5, &out, 10, file::Defaults());
  EXPECT_TRUE(absl::IsOutOfRange(status));
  EXPECT_EQ(status.message(),
            "10 bytes requested at position 5 but file size is only 12 bytes; 7 bytes have been "
            "read.");
  EXPECT_EQ(std::string(out), "56789ab");

  for (const char* mode : {"w", "r+", "a"}) {
    File* g = nullptr;
    absl::Status refused = file::Open("/memfile/x/y", mode, &g, file::Defaults());
    EXPECT_TRUE(absl::IsInvalidArgument(refused));
    EXPECT_EQ(refused.message(), std::string("Invalid mode string: ") + mode +
                                     ", only read-only modes are supported.");
    EXPECT_EQ(g, nullptr);
  }
  // Stat does not clean names.
  EXPECT_TRUE(absl::IsNotFound(file::Stat("/memfile//x/./y", file::Defaults()).status()));
  absl::StatusOr<tech::file::StatProto> stat = file::Stat("/memfile/x/y", file::Defaults());
  ASSERT_TRUE(stat.ok());
  EXPECT_EQ(stat->length(), 12);

  File* missing = nullptr;
  absl::Status not_found = file::Open("/memfile/x/z", "r", &missing, file::Defaults());
  EXPECT_TRUE(absl::IsNotFound(not_found));
  EXPECT_EQ(not_found.message(), "File not found: /memfile/x/z");

  // The legacy creation takes "r" only and answers null otherwise.
  EXPECT_EQ(mem_file_factory->Create("/memfile/x/y", "rb"), nullptr);
  // The doubled slash shows that the legacy call cleans names as Open does.
  OpenedFile legacy(mem_file_factory->Create("/memfile//x/y", "r"));
  ASSERT_NE(legacy, nullptr);
  EXPECT_EQ(ReadAll(legacy.get()), kRegisteredBytes);
}

TEST(MemFileFactoryTest, OpenFilesKeepTheContentsTheyOpened) {
  const std::string first = "first contents";
  const std::string second = "second";
  MemFileRegister("/memfile/keep/f", first, DISALLOW_MMAP);
  OpenedFile old_file = OpenOrFail("/memfile/keep/f");
  // Registering again drops just the table's reference to the first contents. The count goes from
  // 2 (table and old_file) to 1, so old_file goes on reading `first`, which was borrowed and must
  // outlive it.
  CordMemFileRegister("/memfile/keep/f", absl::Cord(second));
  OpenedFile new_file = OpenOrFail("/memfile/keep/f");
  EXPECT_EQ(ReadAll(old_file.get()), first);
  EXPECT_EQ(ReadAll(new_file.get()), second);

  // Unregistering a name still open logs, succeeds, and leaves the file
  // readable.
  LogCapture log;
  EXPECT_TRUE(MemFileUnregister("/memfile/keep/f"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains(HasSubstr("MemFile still in use: /memfile/keep/f. You should close "
                                 "your memfile before unregistering it.")));
  EXPECT_EQ(ReadAll(new_file.get()), second);
  // The name left the table at the first call, even though new_file still holds the contents, so a
  // second call finds nothing.
  EXPECT_FALSE(MemFileUnregister("/memfile/keep/f"));
  File* gone = nullptr;
  EXPECT_TRUE(absl::IsNotFound(file::Open("/memfile/keep/f", "r", &gone, file::Defaults())));
}

TEST(MemFileFactoryTest, StoredStatRecords) {
  RegisteredMemFile registered("/memfile/stat/f", kRegisteredBytes, DISALLOW_MMAP);
  tech::file::StatProto values;
  values.set_mode(0400);
  values.set_length(99);  // not in the mask
  ASSERT_TRUE(
      file::SetStat("/memfile/stat/f", tech::file::STAT_MODE, values, file::Defaults()).ok());
  absl::StatusOr<tech::file::StatProto> stat = file::Stat("/memfile/stat/f", file::Defaults());
  ASSERT_TRUE(stat.ok());
  EXPECT_EQ(stat->mode(), 0400u);
  // The record stores the masked mode alone; the 99 is ignored and the length still comes from the
  // 12 registered bytes.
  EXPECT_EQ(stat->length(), 12);
  // An open file stats by name, so it sees the record too.
  OpenedFile f = OpenOrFail("/memfile/stat/f");
  tech::file::StatProto by_file;
  ASSERT_TRUE(f->Stat(&by_file, file::Defaults()).ok());
  EXPECT_EQ(by_file.mode(), 0400u);

  absl::Status refused =
      file::SetStat("/memfile/stat/f", tech::file::STAT_LENGTH, values, file::Defaults());
  EXPECT_TRUE(absl::IsUnimplemented(refused));
  EXPECT_EQ(refused.message(), "Unsupported property requested in SetStat mask: 2");
  EXPECT_TRUE(absl::IsNotFound(
      file::SetStat("/memfile/stat/none", tech::file::STAT_MODE, values, file::Defaults())));

  // Closing with IMMUTABLE records it.
  file::Options immutable = file::ImmutableAfterClose();
  // release() takes the file away from its deleter, which would otherwise close it a second time.
  ASSERT_TRUE(f.release()->Close(immutable).ok());
  stat = file::Stat("/memfile/stat/f", file::Defaults());
  ASSERT_TRUE(stat.ok());
  EXPECT_TRUE(stat->immutable());
  file::Options bad;
  bad.mutable_close()->set_mutability(static_cast<tech::file::CloseOptions::Mutability>(7));
  File* g = OpenOrFail("/memfile/stat/f").release();
  EXPECT_EQ(g->Close(bad).message(),
            "Unrecognized Close() mutability value: 7, for /memfile/stat/f");
}

TEST(MemFileFactoryTest, MatchesInNameOrder) {
  // Registered out of name order, so the sorted results below cannot come from the order of
  // registration.
  RegisteredMemFile a("/memfile/m/b.txt", "b", DISALLOW_MMAP);
  RegisteredMemFile b("/memfile/m/a.txt", "a", DISALLOW_MMAP);
  RegisteredMemFile hidden("/memfile/m/.hidden", "h", DISALLOW_MMAP);
  RegisteredMemFile deeper("/memfile/m/sub/c.txt", "c", DISALLOW_MMAP);
  // An entry already in the vector shows that Match appends and does not clear.
  std::vector<std::string> names = {"kept"};
  ASSERT_TRUE(mem_file_factory->Match("/memfile/m/*", &names, 0));
  EXPECT_THAT(names, ElementsAre("kept", "/memfile/m/a.txt", "/memfile/m/b.txt"));
  names.clear();
  ASSERT_TRUE(mem_file_factory->Match("/memfile/m/*", &names, file::kMatchDotFiles));
  // "." sorts before "a" in byte order, which puts .hidden first. sub/c.txt is absent because "*"
  // does not cross a "/".
  EXPECT_THAT(names, ElementsAre("/memfile/m/.hidden", "/memfile/m/a.txt", "/memfile/m/b.txt"));

  // The callback form stops when asked and may call back into the factory.
  std::vector<std::string> seen;
  ASSERT_TRUE(mem_file_factory
                  ->Match(
                      "/memfile/m/*.txt",
                      [&seen](absl::string_view name,
                              const absl::StatusOr<tech::file::StatProto>& stat, bool* stop) {
                        seen.push_back(std::string(name) + "=" +
                                       std::to_string(stat.ok() ? stat->length() : -1));
                        // Stat needs the factory's mutex, and absl::Mutex is not reentrant, so
                        // this would deadlock if Match held the lock during the callback.
                        EXPECT_TRUE(file::Stat(name, file::Defaults()).ok());
                        *stop = true;
                      },
                      file::Defaults())
                  .ok());
  EXPECT_THAT(seen, ElementsAre("/memfile/m/a.txt=1"));
}

TEST(MemFileFactoryTest, RefusesChanges) {
  struct Case {
    absl::Status status;
    const char* message;
  };
  // None of these names is registered, so the Unimplemented status also shows that the refusal
  // does not depend on a lookup.
  const Case cases[] = {
      {mem_file_factory->Delete("/memfile/a", file::Defaults()),
       "Delete is not implemented for read-only filesystems: /memfile/a"},
      {mem_file_factory->Rename("/memfile/a", "/memfile/b", file::Defaults()),
       "Rename is not implemented for read-only filesystems: /memfile/a"},
      {mem_file_factory->CreateDir("/memfile/d", file::Defaults()),
       "CreateDir is not implemented for read-only filesystems: /memfile/d"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(absl::IsUnimplemented(c.status));
    EXPECT_EQ(c.status.message(), c.message);
  }
  std::vector<absl::Status> statuses;
  absl::Status bulk =
      mem_file_factory->BulkDelete({"/memfile/a", "/memfile/b"}, &statuses, file::Defaults());
  EXPECT_EQ(bulk.message(), "BulkDelete is not implemented for read-only filesystems");
  // Each of the two names gets its own copy of the overall status.
  EXPECT_EQ(statuses, std::vector<absl::Status>(2, bulk));
}

TEST(MemFileFactoryTest, TotalsInKibibytes) {
  // Totals cover the whole table, not the path asked about, so names left by other tests must go
  // first. The list is a copy, which lets the loop unregister as it walks.
  for (const std::string& name : ListMemFiles()) MemFileUnregister(name);
  RegisteredMemFile one("/memfile/t/one", "1", DISALLOW_MMAP);
  const std::string kib(1024, 'k');
  RegisteredMemFile other("/memfile/t/kib", kib, DISALLOW_MMAP);
  int64_t total = 0, used = 0, available = -1;
  ASSERT_TRUE(mem_file_factory->Statfs("/memfile/t", &total, &used, &available));
  // 1 + 1024 = 1025 bytes are reported as 2 KiB, so a partly filled kibibyte counts as a whole
  // one.
  EXPECT_EQ(total, 2);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(available, 0);
  tech::file::FSStat fs;
  ASSERT_TRUE(mem_file_factory->FSStat("/memfile", &fs, file::Defaults()).ok());
  // FSStat reports plain bytes, and the high word stays unset because the total fits in 64 bits.
  EXPECT_EQ(fs.total_bytes().low64(), 1025u);
  EXPECT_FALSE(fs.total_bytes().has_high64());
}

TEST(EmbeddedMemfilesTest, ImportsOnlyUnderMemfile) {
  const FileToc* toc = file_memfile_test_table_create();
  EmbeddedMemfiles* embedded = Singleton<EmbeddedMemfiles>::get();
  // A snapshot, since other tests may have left names behind; the refused import must not add even
  // one.
  const std::vector<std::string> before = ListMemFiles();
  LogCapture log;
  EXPECT_FALSE(embedded->Import(toc, "/mem"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains(HasSubstr("Embedded memfile path not anchored at /memfile:/mem")));
  EXPECT_EQ(ListMemFiles(), before);

  ASSERT_TRUE(embedded->Import(toc, "/memfile/imported"));
  // The entries are the table's own bytes.
  for (const FileToc* entry = toc; entry->name != nullptr; ++entry) {
    EXPECT_EQ(RegisteredBytes(std::string("/memfile/imported/") + entry->name), entry->data)
        << entry->name;
  }
  std::string text;
  ASSERT_TRUE(file::GetContents("/memfile/imported/tables/a.txt", &text, file::Defaults()).ok());
  EXPECT_EQ(text, "hello world\n");
  absl::StatusOr<tech::file::StatProto> empty =
      file::Stat("/memfile/imported/tables/sub/empty", file::Defaults());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->length(), 0);
}

TEST(RegisterBuiltInFileTest, MountsMappableEntries) {
  const FileToc* toc = file_memfile_test_table_create();
  // The slash in the prefix is not doubled: the entry "tables/sub/block.bin" opens as
  // "/memfile/builtin/tables/sub/block.bin".
  file::memfile::RegisterBuiltInFile("/builtin", toc);
  OpenedFile f = OpenOrFail("/memfile/builtin/tables/sub/block.bin");
  ASSERT_NE(f, nullptr);
  // Mapped: the block is the table's own bytes.
  std::unique_ptr<TOLVAx_strings::MemBlock> block(f->TryMMap(0, 32));
  ASSERT_NE(block, nullptr);
  // Relies on block.bin being the third entry of the table; reordering the table's files breaks
  // this index.
  EXPECT_EQ(block->data(), toc[2].data);
  for (const FileToc* entry = toc; entry->name != nullptr; ++entry) {
    // No object owns these registrations, so they are removed by hand. `f` is still open here,
    // which does not stop Unregister from succeeding.
    EXPECT_TRUE(MemFileUnregister(std::string("/memfile/builtin/") + entry->name));
  }
}

TEST(MemfileCleanPathTest, StoredForms) {
  struct Case {
    const char* name;
    const char* stored;
  };
  // The part after "/memfile" is cleaned as a path of its own, so ".." cannot climb out: "/../x"
  // becomes "/x". For "/memfileX/y" that part is "X/y", which is joined with a slash.
  for (const Case& c :
       {Case{"/memfile//a/./b", "/memfile/a/b"}, Case{"/memfile/../x", "/memfile/x"},
        Case{"/memfileX/y", "/memfile/X/y"}, Case{"/other/z", "/other/z"}}) {
    EXPECT_EQ(MemfileCleanPath(c.name), c.stored) << c.name;
  }
}

// Prints the exported "datadir" variable as the registry does.
std::string PrintedDataDir() {
  struct Printer : ExpVarFormatter {
    Printer() : ExpVarFormatter(ExportedVariableList::EMIT_VALUES) {}
    bool Add(ExportedVariableList* variable) override {
      IOBuffer out(1024, 0, 1024);
      variable->PrintMe(&out);
      printed.push_back(out.ToString());
      return true;
    }
    // Accepts the other form of variable without recording it, so a "datadir" exported that way
    // would fail the size check below.
    bool Add(const expvar::VariableProto*) override { return true; }
    void AddNotFound(const std::string&) override {}
    std::vector<std::string> printed;
  } printer;
  std::vector<absl::string_view> not_found;
  expvar::internal::GlobalState::Get()->SweepExportedVariableListRawNames(&printer, {"datadir"},
                                                                          &not_found);
  EXPECT_EQ(printer.printed.size(), 1u);
  return printer.printed.empty() ? "" : printer.printed[0];
}

TEST(FileModuleTest, ExportsTheDataDirectoryAsItIsNow) {
  EXPECT_EQ(PrintedDataDir(), ".");
  // Set after start-up, so the new text appears only if the variable reads the flag at each print.
  // This value prints in quotes, while "." does not.
  absl::SetFlag(&FLAGS_datadir, "/data dir");
  EXPECT_EQ(PrintedDataDir(), "\"/data dir\"");
  // The flag is process-wide; restoring it keeps the first expectation true when the tests are
  // repeated.
  absl::SetFlag(&FLAGS_datadir, ".");
}

TEST(MemFileFactoryDeathTest, RegisteringBeforeTheFactoryIsFatal) {
  // The statement runs in a child process, so clearing the pointer there leaves the parent's
  // factory in place. The next check depends on that, as it needs a factory that already exists.
  EXPECT_DEATH(
      {
        mem_file_factory = nullptr;
        MemFileRegister("/memfile/early", "x", DISALLOW_MMAP);
      },
      "Did you call InitOstrand");
  EXPECT_DEATH(RegisterNewMemFileFactory(), "mem_file_factory already registered");
  // Cleaning gives a name outside "/memfile" back unchanged, so it is the registration itself that
  // ends the process.
  EXPECT_DEATH(MemFileRegister("/elsewhere/x", "x", DISALLOW_MMAP), "/memfile");
}

}  // namespace
