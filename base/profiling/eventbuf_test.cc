/*
 * Checks the event ring through its text output. Most cases fill a local ring, dump it and compare
 * the event texts that Texts cuts out of the lines, leaving out the cycle counts, which differ
 * from run to run. The last two cases use the process-wide ring: one replaces it in this process,
 * the other runs in child processes, so that a fatal log or a changed flag does not reach the
 * other tests.
 */
#include "base/profiling/eventbuf.h"
#include "base/init/ostrand_initializer.h"

#include <sstream>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "base/time/cycle_timer.h"
#include "base/logging/failure_callbacks.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// The event texts of a dump, without the header and the "E <cycles> ".
std::vector<std::string> Texts(const std::string& dump) {
  std::vector<std::string> lines = absl::StrSplit(dump, '\n');
  // Each line ends in a newline, so the split leaves an empty last piece; with the header that
  // makes at least two.
  EXPECT_TRUE(lines.size() >= 2 && lines.back().empty()) << dump;
  std::vector<std::string> texts;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    // Two splits at most, so spaces inside the event text survive: "E 120 third 3" gives "E",
    // "120" and "third 3".
    std::vector<std::string> parts = absl::StrSplit(lines[i], absl::MaxSplits(' ', 2));
    EXPECT_EQ(parts[0], "E") << lines[i];
    texts.push_back(parts.size() == 3 ? parts[2] : "");
  }
  return texts;
}

TEST(EventBufferTest, RingKeepsTheLastNOldestFirst) {
  EventBuffer ring(2);
  ring.Add("first %d", 1);
  ring.Add("second %d", 2);
  // The third event goes into slot 0 over "first", leaving next_ at 1, the oldest remaining event.
  ring.Add("third %d", 3);
  std::string dump;
  ring.Dump(&dump, /*newest_first=*/false);
  EXPECT_THAT(Texts(dump), ElementsAre("second 2", "third 3"));
  dump.clear();
  ring.Dump(&dump, /*newest_first=*/true);
  EXPECT_THAT(Texts(dump), ElementsAre("third 3", "second 2"));
  dump.clear();
  ring.DumpLastN(&dump, 1, false);
  EXPECT_THAT(Texts(dump), ElementsAre("third 3"));

  // The header carries the calibrated rate as a 64-bit number.
  const std::string header = dump.substr(0, dump.find('\n'));
  int64_t cps = 0;
  ASSERT_TRUE(absl::SimpleAtoi(header.substr(strlen("Cycles/Sec: ")), &cps)) << header;
  EXPECT_EQ(cps, std::llround(CycleTimerRoot::cycles_per_second()));

  ring.Clear();
  dump.clear();
  ring.Dump(&dump, false);
  // The header is still printed after Clear, so Texts gets its two pieces and returns no events.
  EXPECT_THAT(Texts(dump), ElementsAre());
}

TEST(EventBufferTest, EmptySlotsAreSkippedAndTimesGrow) {
  EventBuffer ring(5);
  ring.Add("a");
  ring.Add("b");
  std::string dump;
  // 100 is cut to the 5 slots, of which 3 are empty and print nothing.
  ring.DumpLastN(&dump, 100, false);
  const std::vector<std::string> lines = absl::StrSplit(dump, '\n');
  // Header, two events and the empty piece after the last newline.
  ASSERT_EQ(lines.size(), 4u);
  int64_t t1, t2;
  ASSERT_TRUE(absl::SimpleAtoi(std::vector<std::string>(absl::StrSplit(lines[1], ' '))[1], &t1));
  ASSERT_TRUE(absl::SimpleAtoi(std::vector<std::string>(absl::StrSplit(lines[2], ' '))[1], &t2));
  EXPECT_GE(t1, 0);
  // Equal counts are allowed, as two quick adds may read the same cycle value.
  EXPECT_GE(t2, t1);
}

TEST(EventBufferTest, ArgumentsExpandWithTheirOwnWidth) {
  EventBuffer ring(8);
  int x = 0;
  // 4000000000 does not fit a signed 32-bit int, so it shows that "%i" prints the full 64 bits.
  ring.Add("%d %i %u", -5, 4000000000LL, 7);
  ring.Add("%x|%5d|%-3d|%05X", 255, 42, 1, 0xAB);
  // 70000 cut down to a 16-bit short would print as 4464; the expected 70000 shows that "h" is
  // ignored.
  ring.Add("%lld %hd %c%c %%", 1LL << 40, 70000, 'o', 'k');
  ring.Add("at %p", &x);
  ring.Add("%d %d %d %d", 1, 2, 3, 4);
  std::string text = "copied";
  ring.AddPreformatted(text);
  text = "changed";  // the ring kept its own copy
  std::string dump;
  ring.Dump(&dump, false);
  char pointer[64];
  // The look of "%p" is up to the C library, so the expected text is made by the same library.
  snprintf(pointer, sizeof(pointer), "at %p", static_cast<void*>(&x));
  EXPECT_THAT(Texts(dump),
              ElementsAre("-5 4000000000 7", "ff|   42|1  |000AB",
                          "1099511627776 70000 ok %", pointer, "1 2 3 4",
                          "copied"));
}

TEST(EventBufferTest, PrettyPrintAndStream) {
  EventBuffer ring(3);
  ring.Add("x=%d", 9);
  ring.AddPreformatted("owned");
  std::string pretty;
  ring.PrettyPrint(&pretty, 3, false);
  std::vector<std::string> lines = absl::StrSplit(pretty, '\n');
  ASSERT_EQ(lines.size(), 4u);
  // The digits depend on the clock and time zone, so the pattern fixes just their layout.
  EXPECT_THAT(lines[1], MatchesRegex("[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3} x=9"));
  EXPECT_THAT(lines[2], MatchesRegex(".* owned"));

  std::ostringstream os;
  os << ring;
  std::string dump;
  ring.DumpLastN(&dump, 3, false);
  // Built from a count and a character, since a plain "\0" literal would convert to an empty
  // string and miss the NUL.
  EXPECT_EQ(os.str(), dump + std::string(1, '\0'));
}

TEST(EventBufferTest, ProcessWideRing) {
  // Needs a process in which no ring was made yet; the cases above use local rings and leave the
  // global one alone.
  EventBuffer::Event("dropped %d", 1);  // no ring yet: nothing happens
  EXPECT_EQ(ShowGlobalEventbuffer(), "(no event buffer)");
  InitEventBuffer(4);
  int y = 0;
  EventBuffer::Event("one %d", 1);
  EventBuffer::Event("two %p", &y);
  EXPECT_EQ(Texts(ShowGlobalEventbuffer()).size(), 2u);
  // Newest first puts "two" at index 0 and "one 1" at index 1.
  EXPECT_EQ(Texts(ShowGlobalEventbufferReverse())[1], "one 1");
  InitEventBuffer(2);  // a fresh, empty ring
  EXPECT_THAT(Texts(ShowGlobalEventbuffer()), ElementsAre());
}

TEST(EventBufferDeathTest, FailureDumpsTheProcessRing) {
  // The module initialiser reads the flag when it runs, not at load time,
  // and registers the dump.
  EXPECT_DEATH(
      {
        absl::SetFlag(&FLAGS_event_buffer_size, 3);
        REQUIRE_MODULE_INITIALIZED(eventbuf);
        EventBuffer::Event("early words %d", 7);
        LOG(FATAL) << "stop";
      },
      "Global EventBuffer:\n(.|\n)*early words 7(.|\n)*Done");
  // The flag is still 0 in this child, so the dump has to find a ring made by InitEventBuffer, not
  // by the initialiser.
  EXPECT_DEATH(
      {
        REQUIRE_MODULE_INITIALIZED(eventbuf);
        InitEventBuffer(4);
        EventBuffer::Event("last words %d", 42);
        LOG(FATAL) << "stop";
      },
      "Global EventBuffer:\n(.|\n)*last words 42(.|\n)*Done");
  EXPECT_EXIT(
      {
        absl::SetFlag(&FLAGS_suppress_failure_output, true);
        InitEventBuffer(4);
        EventBuffer::Event("last words %d", 42);
        if (ShowGlobalEventbuffer().find("last words") == std::string::npos) {
          // Exit code 3 tells a ring that lost its event apart from a dump silenced by the flag.
          _exit(3);
        }
        base::internal::ExecuteFailureCallbacks(0, nullptr, nullptr,
                                                base::internal::UNSAFE);
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      ::testing::Not(::testing::HasSubstr("Global EventBuffer")));
}

}  // namespace
