/*
 * Checks interning mainly by comparing data pointers, since equal texts must share one address and
 * a failed lookup is told by a null pointer. The counters show whether a call added a string or
 * found an existing one. Further cases cover the empty string, a frozen table and four threads
 * sharing one table.
 */
#include "base/memory/intern_table.h"

#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace TOLVAx_strings {
namespace {

TEST(InternTableTest, EqualTextsShareOneCopy) {
  InternTable table(128);
  std::string first = "example";
  const absl::string_view a = table.InternStringPiece(first);
  first[0] = 'X';  // the table holds its own copy
  const absl::string_view b = table.InternStringPiece(std::string("example"));
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(a, "example");
  EXPECT_EQ(table.intern_calls(), 2);
  EXPECT_EQ(table.distinct_strings(), 1);
  EXPECT_EQ(table.FindStringPiece("example").data(), a.data());
  // Same length, other bytes; other length, same prefix.
  EXPECT_EQ(table.FindStringPiece("examplf").data(), nullptr);
  // No six-byte string was interned, so the lookup ends before any bytes are compared.
  EXPECT_EQ(table.FindStringPiece("exampl").data(), nullptr);
  // Strings longer than the arena block are interned too.
  const std::string big(1000, 'z');
  const absl::string_view interned_big = table.InternStringPiece(big);
  EXPECT_EQ(table.FindStringPiece(big).data(), interned_big.data());
  EXPECT_EQ(table.distinct_strings(), 2);
}

TEST(InternTableTest, EmptyStringIsFoundOnlyOnceInterned) {
  InternTable table;
  EXPECT_EQ(table.FindStringPiece("").data(), nullptr);
  EXPECT_TRUE(table.InternStringPiece("").empty());
  EXPECT_TRUE(table.InternStringPiece("").empty());
  // The view is empty either way; only the pointer tells an interned empty string from a missing
  // one.
  EXPECT_NE(table.FindStringPiece("").data(), nullptr);
  EXPECT_EQ(table.distinct_strings(), 1);
}

TEST(InternTableTest, FrozenTableLogsButAnswers) {
  InternTable table;
  table.InternStringPiece("a");
  table.Freeze();
  // Capture starts after the first intern and the freeze, so it sees just the two calls below, in
  // their order.
  LogCapture log;
  EXPECT_EQ(table.FindStringPiece("a"), "a");
  EXPECT_EQ(table.InternStringPiece("b"), "b");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ::testing::ElementsAre("Cannot 'find' in a frozen InternTable",
                                     "Cannot 'intern' in a frozen InternTable"));
}

TEST(InternTableTest, ThreadSafeTableServesConcurrentInterning) {
  InternTable table(256, /*thread_safe=*/true);
  std::vector<std::thread> threads;
  std::vector<std::vector<const char*>> seen(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 500; ++k) {
        // `k % 50` repeats 50 names ten times per thread. The temporary string dies with this
        // statement, but the stored pointer refers to the table's copy.
        seen[t].push_back(table.InternStringPiece(absl::StrCat("name", k % 50)).data());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(table.distinct_strings(), 50);
  // All threads ask for the names in the same order, so sharing one copy per name makes the
  // pointer lists identical.
  for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
}

}  // namespace
}  // namespace TOLVAx_strings
