/*
 * Tests the file helpers together with neighbouring text and handle utilities: term-frequency
 * lists, line reading, pointers written as text, and registries of live model bytes and shared
 * models. Table-driven cases pair an input with its exact result or log message. The handle tests
 * turn a handle into text and back, then look it up while its registration lives and again after
 * it has gone. The file tests work in a scratch directory and check the log as well as the
 * results.
 */
#include "nlp/pomar/components/common/mobile/file_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/pomar/components/common/mobile/term_frequency_map.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;

TEST(TermFrequencyMapTest, ReadsTermsAndCounts) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, int64_t>> terms;
  };
  // The first line says how many terms to read; what follows them is ignored, as with "b -1" in
  // the last case. The count is taken after the last space, so "new york 7" has the term "new
  // york" and " 7" an empty one. Equal counts in a row are accepted, and a carriage return before
  // the line feed is dropped.
  const Case cases[] = {
      {"0\n", {}},
      {"0\nanything after\n", {}},
      {" 2 \nNN 5\nVB 5", {{"NN", 5}, {"VB", 5}}},
      {"1\nnew york 7\n", {{"new york", 7}}},
      {"1\n 7\n", {{"", 7}}},
      {"2\r\nNN 9\r\nVB 3\r\n", {{"NN", 9}, {"VB", 3}}},
      {"1\na 9223372036854775807\nb -1", {{"a", 9223372036854775807}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, int64_t>> terms;
    EXPECT_TRUE(ReadTermFrequencyMap(c.text, &terms)) << c.text;
    EXPECT_EQ(terms, c.terms) << c.text;
  }
}

TEST(TermFrequencyMapTest, ReportsTheFirstMalformedLine) {
  struct Case {
    const char* text;
    const char* logged;
    size_t kept;
  };
  // kept is the number of terms stored before the bad line: with "2\nNN 5\nVB 7\n" NN is already
  // in the list when VB breaks the order. A count must be positive and fit in 64 bits, and quoted
  // lines show control characters escaped.
  const Case cases[] = {
      {"", "Unable to read line with num terms", 0},
      {"x\n", "Problem parsing num terms from line \"x\" (1 bytes)", 0},
      {"x\ry\n", "Problem parsing num terms from line \"x\\ry\" (3 bytes)", 0},
      {"-1\n", "Number of terms should be >= 0, not -1", 0},
      {"2\nNN 5\nVB 7\n", "Terms not listed in decreasing order of frequency: 5 < 7", 1},
      {"3\nNN 5\n", "Unable to read line for term #1", 1},
      {"1\nNN\n", "Line #0 does not have the form <something> <positive_integer>: \"NN\" (2 bytes)",
       0},
      {"1\nNN 0\n", "Line #0 does not have the form", 0},
      {"2\nNN 3\nVB -2\n", "Line #1 does not have the form", 1},
      {"1\nNN 5x\n", "Line #0 does not have the form", 0},
      {"1\nNN 99999999999999999999\n", "Line #0 does not have the form", 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    std::vector<std::pair<std::string, int64_t>> terms;
    EXPECT_FALSE(ReadTermFrequencyMap(c.text, &terms)) << c.text;
    EXPECT_EQ(terms.size(), c.kept) << c.text;
    // ElementsAre with one matcher also requires that exactly one error is logged, so reading must
    // stop at the first bad line.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(HasSubstr(c.logged)))
        << c.text;
  }
}

TEST(TermFrequencyMapTest, MinimumCountsLimitsAndTermLists) {
  StringInputBuffer input("3\nA 9\nB 4\nC 1\n");
  std::vector<std::pair<std::string, int64_t>> terms;
  // The extra parentheses keep the commas between the template arguments from splitting the
  // macro's argument.
  ASSERT_TRUE((nlp_pomar::ReadTermFrequencyMap<std::string, StringInputBuffer, int64_t>(
      &input, 4, 0, &terms)));
  // The minimum of 4 is inclusive, so B stays and C is dropped. The 0 after it sets no limit on
  // the number of terms.
  EXPECT_THAT(terms, ElementsAre(Pair("A", 9), Pair("B", 4)));
  StringInputBuffer limited("3\nA 9\nB 4\nthis line is never read\n");
  terms.clear();
  // With a limit of 2 the third line is not reached, so its missing count causes no failure.
  ASSERT_TRUE((nlp_pomar::ReadTermFrequencyMap<std::string, StringInputBuffer, int64_t>(
      &limited, 0, 2, &terms)));
  EXPECT_EQ(terms.size(), 2u);

  std::vector<std::string> list = {"x", "y"};
  EXPECT_TRUE(ReadTermsFromTermFrequencyMap("2\nNN 3\nVB 1\n", &list));
  // New terms go after those already in the list.
  EXPECT_THAT(list, ElementsAre("x", "y", "NN", "VB"));
  LogCapture log;
  EXPECT_FALSE(ReadTermsFromTermFrequencyMap("2\nNN 3\nVB 4\n", &list));
  // Unlike the reader of pairs, which keeps the terms before a bad line, this one adds nothing on
  // failure, not even NN.
  EXPECT_EQ(list.size(), 4u);  // unchanged on failure
}

TEST(StringInputBufferTest, Lines) {
  StringInputBuffer input("a\r\n\nb");
  std::string line;
  std::vector<std::string> lines;
  while (input.ReadLine(&line)) lines.push_back(line);
  // Only the line feed separates lines: the carriage return stays, an empty line counts, and the
  // last line needs no line feed.
  EXPECT_THAT(lines, ElementsAre("a\r", "", "b"));
  StringInputBuffer ends_in_line_feed("a\n");
  absl::string_view view;
  ASSERT_TRUE(ends_in_line_feed.ReadLine(&view));
  // A final line feed ends the last line and does not start an empty one.
  EXPECT_FALSE(ends_in_line_feed.ReadLine(&view));
}

TEST(PointerTextTest, WritesAndReadsAddresses) {
  EXPECT_EQ(SimplePtoa(nullptr), "0");
  EXPECT_EQ(SimplePtoa(reinterpret_cast<void*>(uintptr_t{0xABC})), "abc");
  // The fixed seed makes runs repeatable. The growing shift varies the width from 64 bits down to
  // a single one, and 200 rounds use each shift at least three times.
  std::mt19937_64 random(3);
  for (int i = 0; i < 200; ++i) {
    void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(random() >> (i % 64)));
    void* back = nullptr;
    ASSERT_TRUE(SimpleAtop(SimplePtoa(p), &back));
    EXPECT_EQ(back, p);
  }
  void* max = nullptr;
  // The largest 64-bit value must survive both directions.
  ASSERT_TRUE(SimpleAtop("ffffffffffffffff", &max));
  EXPECT_EQ(SimplePtoa(max), "ffffffffffffffff");

  struct Case {
    const char* text;
    uintptr_t value;
  };
  // White space around the number, one plus sign, a 0x prefix in either case and leading zeros are
  // accepted; the digits are hexadecimal even without the prefix, so "\t00A\n" is 10.
  for (const Case& c : {Case{" +0XfF ", 255}, Case{"0x10", 16}, Case{"\t00A\n", 10},
                        Case{"0", 0}, Case{"+7", 7}}) {
    // Starts at 1, which none of the cases yields, so that reading "0" has to store a null pointer
    // to pass.
    void* p = reinterpret_cast<void*>(uintptr_t{1});
    EXPECT_TRUE(SimpleAtop(c.text, &p)) << c.text;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), c.value) << c.text;
  }
  // The text is quoted escaped with its length: a newline in it stays in
  // the one log line.
  struct Refused {
    const char* text;
    const char* shown;
  };
  // The 17-digit text is 2 to the power 64, one more than fits. A sign after the prefix, a second
  // sign or prefix, and a prefix without digits are refused too.
  for (const Refused& c :
       {Refused{"", "\"\" (0 bytes)"}, Refused{"0x", "\"0x\" (2 bytes)"},
        Refused{"-1", "\"-1\" (2 bytes)"},
        Refused{"10000000000000000", "\"10000000000000000\" (17 bytes)"},
        Refused{"g", "\"g\" (1 bytes)"}, Refused{"1 2", "\"1 2\" (3 bytes)"},
        Refused{"0x+1", "\"0x+1\" (4 bytes)"}, Refused{"+", "\"+\" (1 bytes)"},
        Refused{" ", "\" \" (1 bytes)"}, Refused{"++1", "\"++1\" (3 bytes)"},
        Refused{"0x0x1", "\"0x0x1\" (5 bytes)"},
        Refused{"1\nE0101 forged", "\"1\\nE0101 forged\" (14 bytes)"}}) {
    LogCapture log;
    void* p = reinterpret_cast<void*>(uintptr_t{1});
    EXPECT_FALSE(SimpleAtop(c.text, &p)) << c.text;
    // A refused text leaves the output as it was.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 1u) << c.text;
    EXPECT_THAT(log.Messages(), ElementsAre(std::string("Unable to parse ") + c.shown +
                                            " as a radix 16 uint64"));
  }
  LogCapture log;
  // A null output gives false without a log message, unlike text that cannot be parsed.
  EXPECT_FALSE(SimpleAtop("1", nullptr));
  EXPECT_THAT(log.Messages(), IsEmpty());
}

// Handles stay distinct even for two blocks over the same bytes, and a handle still works after a
// trip through text.
TEST(LiveModelBlockTest, OnlyLiveHandlesReachBytes) {
  const std::string model = "model bytes";
  absl::string_view found;
  std::string handle_text;
  {
    LiveModelBlock block(model.data(), model.size());
    // Same start but another length, so the sizes found below show which registration was reached.
    LiveModelBlock other(model.data(), 5);
    EXPECT_NE(block.handle(), other.handle());
    EXPECT_NE(block.handle(), static_cast<const void*>(model.data()));
    handle_text = SimplePtoa(block.handle());
    void* parsed = nullptr;
    ASSERT_TRUE(SimpleAtop(handle_text, &parsed));
    ASSERT_TRUE(FindLiveModelBlock(parsed, &found));
    EXPECT_EQ(found.data(), model.data());
    EXPECT_EQ(found.size(), model.size());
    ASSERT_TRUE(FindLiveModelBlock(other.handle(), &found));
    EXPECT_EQ(found.size(), 5u);

    // An address, even of live bytes, is no handle.
    LogCapture log;
    EXPECT_FALSE(FindLiveModelBlock(model.data(), &found));
    EXPECT_FALSE(FindLiveModelBlock(nullptr, &found));
    EXPECT_THAT(log.Messages(), Contains(HasSubstr("No live model block has the handle")));
  }
  void* stale = nullptr;
  ASSERT_TRUE(SimpleAtop(handle_text, &stale));
  // The block went out of scope, so its handle must fail although the model bytes are still there.
  LogCapture log;
  EXPECT_FALSE(FindLiveModelBlock(stale, &found));
  // Handles are not reused.
  LiveModelBlock later(model.data(), model.size());
  // The same bytes registered again get a new handle, so old handle text cannot reach the later
  // block.
  EXPECT_NE(SimplePtoa(later.handle()), handle_text);
}

// A live shared model is reached by its handle and type alone, as long as
// its registration lives, and shares the one object.
TEST(LiveSharedModelTest, OnlyLiveHandlesOfItsTypeReachTheModel) {
  auto model = std::make_shared<const std::string>("loaded model");
  // Watches the object without holding a share, so it can tell when the last owner is gone.
  const std::weak_ptr<const std::string> watched = model;
  std::string handle_text;
  std::shared_ptr<const std::string> kept;
  {
    LiveSharedModel shared(model);
    // Takes its pointer through model, so it must come before the reset below.
    LiveModelBlock block(model->data(), model->size());
    // From here on the registration keeps the object alive, and the lookup has to return that same
    // object, not a copy.
    model.reset();
    handle_text = SimplePtoa(shared.handle());
    void* parsed = nullptr;
    ASSERT_TRUE(SimpleAtop(handle_text, &parsed));
    kept = FindLiveSharedModel<std::string>(parsed);
    EXPECT_EQ(kept, watched.lock());

    LogCapture log;
    // Another type, a block's handle and an address reach nothing.
    EXPECT_EQ(FindLiveSharedModel<int>(shared.handle()), nullptr);
    EXPECT_EQ(FindLiveSharedModel<std::string>(block.handle()), nullptr);
    EXPECT_EQ(FindLiveSharedModel<std::string>(kept.get()), nullptr);
    absl::string_view bytes;
    // The two kinds of registration are kept apart in this direction too.
    EXPECT_FALSE(FindLiveModelBlock(shared.handle(), &bytes));
    EXPECT_THAT(log.Messages(), Contains(HasSubstr("No live shared model of this type")));
  }
  // The registration gone, its users keep their share; nothing else holds it.
  void* stale = nullptr;
  ASSERT_TRUE(SimpleAtop(handle_text, &stale));
  LogCapture log;
  EXPECT_EQ(FindLiveSharedModel<std::string>(stale), nullptr);
  EXPECT_EQ(*kept, "loaded model");
  kept.reset();
  // With kept released the object is destroyed, which shows that the ended registration left no
  // share behind.
  EXPECT_TRUE(watched.expired());
}

TEST(FileUtilsTest, ContentExistenceAndMappings) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("a.txt", "hello file");
  const std::string empty = dir.Write("empty", "");
  // Old text in content shows that a successful read replaces it and does not append.
  std::string content = "old";
  EXPECT_TRUE(file_utils::GetFileContent(path, &content));
  EXPECT_EQ(content, "hello file");
  EXPECT_TRUE(file_utils::FileExists(path));
  EXPECT_FALSE(file_utils::DirectoryExists(path));
  EXPECT_TRUE(file_utils::DirectoryExists(dir.path().string()));
  EXPECT_FALSE(file_utils::FileExists(dir.path().string()));
  EXPECT_FALSE(file_utils::FileExists(dir.Path("missing")));

  content = "old";
  testing::internal::CaptureStderr();
  // An empty file exists but cannot be mapped, so reading it fails just as a missing one does,
  // though with another logged cause.
  EXPECT_FALSE(file_utils::GetFileContent(empty, &content));
  EXPECT_FALSE(file_utils::GetFileContent(dir.Path("missing"), &content));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(content, "old");
  EXPECT_THAT(log, HasSubstr("Error while mmapping: Invalid argument\n"));
  EXPECT_THAT(log, HasSubstr("Error opening " + empty + "\n"));
  EXPECT_THAT(log, HasSubstr("Error opening " + dir.Path("missing") + ": No such file or directory"));

  // A mapping at an offset inside a page; writes stay private.
  std::string big(10000, 'x');
  // Marks the byte at the offset mapped below, so a handle that started at the page boundary would
  // show "xxx" and fail.
  big[5000] = 'y';
  const std::string big_path = dir.Write("big", big);
  const int fd = open(big_path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  {
    ScopedMmap mapped(fd, 5000, 3);
    ASSERT_TRUE(mapped.handle().ok());
    EXPECT_EQ(mapped.handle().to_stringview(), "yxx");
    // The descriptor is read-only, yet this write works because it changes a private copy of the
    // page; reading the file again below still finds 'y'.
    static_cast<char*>(mapped.handle().start())[0] = 'z';
  }
  close(fd);
  EXPECT_TRUE(file_utils::GetFileContent(big_path, &content));
  EXPECT_EQ(content[5000], 'y');
  EXPECT_TRUE(Unmap(MmapHandle()));

  testing::internal::CaptureStderr();
  // An invalid descriptor already fails when its size is asked for, before any mapping is tried.
  EXPECT_FALSE(MmapFile(-1).ok());
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Unable to stat fd: "));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
