/*
 * Checks the text FormatLine produces, then walks this process's own images and compares them with
 * what the kernel and the symbol addresses say. KernelMappings reads /proc/self/maps as the
 * independent reference, and Covered tests each reported segment against it page by page. The walk
 * is also run with a caller's buffer, with the iterator's own, and with null outputs.
 */
#include "base/system/proc_maps_iterator.h"

#include <gnu/libc-version.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

// Everything but the flags is fixed, so the results differ only in the flag letters. Device 0x0803
// prints as 08:03, since 0x0803 / 256 is 8 and the remainder 3. A return of 0 would give an empty
// string.
std::string FormatToString(const char* flags) {
  char line[200];
  const int length = base::ProcMapsIterator::FormatLine(line, sizeof(line), 0x1000, 0x2000, flags,
                                                        0x10, 42, "/lib/x.so", 0x0803);
  return std::string(line, length);
}

TEST(ProcMapsIteratorTest, FormatLineWritesAMapsFileLine) {
  EXPECT_EQ(FormatToString("r-xp"),
            "00001000-00002000 r-xp 00000010 08:03 42          /lib/x.so\n");
  struct Case {
    const char* flags;
    const char* letters;
  } cases[] = {
      {"rw", "rw-p"},   {"r-x", "r-x-"},  {nullptr, "---p"}, {"", "---p"},
      {"rwxs", "rwx-"}, {"---p", "---p"}, {"xwr", "-w--"},
  };
  for (const Case& c : cases) {
    // The flags start at column 18: eight digits, a dash, eight digits and a blank. Each letter
    // counts only in its own place, so "xwr" keeps just its w.
    EXPECT_EQ(FormatToString(c.flags).substr(18, 4), c.letters)
        << (c.flags == nullptr ? "null" : c.flags);
  }
}

TEST(ProcMapsIteratorTest, FormatLineNeedsRoomForTheWholeLine) {
  const std::string full = FormatToString("r-xp");
  std::vector<char> buffer(full.size() + 1);
  const auto format = [&](int size) {
    return base::ProcMapsIterator::FormatLine(buffer.data(), size, 0x1000, 0x2000, "r-xp", 0x10, 42,
                                              "/lib/x.so", 0x0803);
  };
  EXPECT_EQ(format(static_cast<int>(full.size()) + 1), static_cast<int>(full.size()));
  // One byte less leaves no room for the terminating NUL, which already counts as not fitting.
  EXPECT_EQ(format(static_cast<int>(full.size())), 0);
  EXPECT_EQ(format(10), 0);
  EXPECT_EQ(format(0), 0);
}

struct Mapping {
  uint64_t start;
  uint64_t end;
};

// The kernel's own list of this process's mappings.
std::vector<Mapping> KernelMappings() {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const std::string addresses = line.substr(0, line.find(' '));
    std::vector<absl::string_view> range = absl::StrSplit(addresses, '-');
    Mapping mapping;
    // A line whose address range does not parse is left out, so `mapping` is stored only when both
    // ends are set.
    if (range.size() == 2 && absl::SimpleHexAtoi(range[0], &mapping.start) &&
        absl::SimpleHexAtoi(range[1], &mapping.end)) {
      mappings.push_back(mapping);
    }
  }
  return mappings;
}

// True when every page touched by [start, end) lies in some mapping. With 0x1000-byte pages,
// 0x1234 to 0x3001 checks 0x1000, 0x2000 and 0x3000. Looking at pages one by one lets a segment
// that the kernel lists as several mappings still count as covered.
bool Covered(const std::vector<Mapping>& mappings, uint64_t start, uint64_t end) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  for (uint64_t at = start / page * page; at < end; at += page) {
    bool found = false;
    for (const Mapping& m : mappings) found = found || (m.start <= at && at < m.end);
    if (!found) return false;
  }
  return true;
}

std::string ExecutablePath() {
  char path[PATH_MAX];
  // The string is built from the returned length, so the missing NUL of readlink does not matter.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
  return length > 0 ? std::string(path, length) : "";
}

TEST(ProcMapsIteratorTest, ReportsTheLoadedSegmentsLastImageFirst) {
  const std::vector<Mapping> kernel = KernelMappings();
  const uint64_t own_code = reinterpret_cast<uint64_t>(&KernelMappings);
  // A function no sanitizer runtime wraps, so that its address is libc's own.
  const uint64_t libc_code = reinterpret_cast<uint64_t>(&gnu_get_libc_version);
  // The iterator does not own this buffer and hands out flags that point into it, so it is
  // declared first and destroyed last.
  base::ProcMapsIterator::Buffer buffer;
  base::ProcMapsIterator it(getpid(), &buffer);
  ASSERT_TRUE(it.Valid());
  uint64_t start, end, offset;
  int64_t inode;
  char* flags;
  char* filename;
  int dev = -1;
  std::vector<std::string> names;
  std::string own_image, libc_image;
  while (it.NextExt(&start, &end, &flags, &offset, &inode, &filename, &dev)) {
    EXPECT_STREQ(flags, "r-xp");
    EXPECT_EQ(inode, 0);
    EXPECT_EQ(dev, 0);
    EXPECT_LE(start, end);
    EXPECT_TRUE(Covered(kernel, start, end)) << filename << " " << std::hex << start;
    if (start <= own_code && own_code < end) own_image = filename;
    if (start <= libc_code && libc_code < end) libc_image = filename;
    // Segments of one image come one after another, so comparing with the last name gives one
    // entry per image.
    if (names.empty() || names.back() != filename) names.push_back(filename);
  }
  // The walk is over, and asking again must neither restart it nor touch the null outputs.
  EXPECT_FALSE(it.Next(&start, &end, &flags, &offset, &inode, &filename));
  EXPECT_FALSE(it.Next(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

  ASSERT_GE(names.size(), 2u);
  // The loader's first image, the program itself, comes last, by its path.
  EXPECT_EQ(names.back(), ExecutablePath());
  EXPECT_EQ(own_image, ExecutablePath());
  EXPECT_THAT(libc_image, testing::HasSubstr("libc"));
}

TEST(ProcMapsIteratorTest, OwnBufferAndNullOutputs) {
  base::ProcMapsIterator it(0);
  int count = 0;
  while (it.Next(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) ++count;
  EXPECT_GT(count, 2);
}

}  // namespace
