/*
 * Drives the time-zone factory with a database that answers nothing, then checks the built-in zone
 * table, the in-memory source and the flags tied to Abseil settings. EmptyDatabase returns null
 * for every name, so a source that does come back must have been served from elsewhere. The flag
 * tests change process-wide settings.
 */
#include "base/library_hooks.h"

#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/container/internal/hashtablez_sampler.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using absl::time_internal::cctz::ZoneInfoSource;
using base::internal::CustomFactory;
using ::testing::HasSubstr;

// A time-zone database that has nothing, recording what was asked.
struct EmptyDatabase {
  std::vector<std::string>* asked;
  std::unique_ptr<ZoneInfoSource> operator()(const std::string& name) const {
    asked->push_back(name);
    return nullptr;
  }
};

TEST(CustomFactoryTest, CriticalZoneServesWhenTheDatabaseLacksIt) {
  std::vector<std::string> asked;
  for (const char* name : {"America/Los_Angeles", "crit:America/Los_Angeles"}) {
    ::testing::internal::CaptureStderr();
    std::unique_ptr<ZoneInfoSource> source = CustomFactory(name, EmptyDatabase{&asked});
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("Falling back to critical America/Los_Angeles zoneinfo data"));
    ASSERT_NE(source, nullptr) << name;
    // TZif data begins with four magic letters and a version digit, so five bytes are enough to
    // tell real zone data.
    char magic[5] = {};
    EXPECT_EQ(source->Read(magic, 5), 5u);
    EXPECT_EQ(std::string(magic, 5), "TZif2");
    EXPECT_EQ(source->Version(), "");
  }
  EXPECT_EQ(CustomFactory("Europe/Nowhere", EmptyDatabase{&asked}), nullptr);
  // Drops the names from the calls above, so that the list shows just how Etc/Unknown reaches the
  // database: as Etc/GMT.
  asked.clear();
  EXPECT_EQ(CustomFactory("Etc/Unknown", EmptyDatabase{&asked}), nullptr);
  EXPECT_THAT(asked, ::testing::ElementsAre("Etc/GMT"));
}

TEST(CustomFactoryTest, CriticalTableEntry) {
  const FileToc* table = third_party_tz::zoneinfo_critical_create();
  ASSERT_EQ(third_party_tz::zoneinfo_critical_size(), 1u);
  EXPECT_STREQ(table[0].name, "America/Los_Angeles");
  EXPECT_EQ(table[0].size, 2852u);
  // The size leaves out the NUL byte that follows the data.
  EXPECT_EQ(table[0].data[table[0].size], '\0');
  // A null name ends the table, so it can also be walked without its size.
  EXPECT_EQ(table[1].name, nullptr);
  EXPECT_EQ(third_party_tz::zoneinfo_embedded_create(), nullptr);
  EXPECT_EQ(third_party_tz::zoneinfo_embedded_size(), 0u);
}

TEST(MemZoneInfoSourceTest, SkipPastTheEndStopsThere) {
  const char bytes[] = "abcdef";
  base::internal::MemZoneInfoSource source(bytes, 6);
  char out[8] = {};
  EXPECT_EQ(source.Skip(2), 0);
  EXPECT_EQ(source.Read(out, 3), 3u);
  EXPECT_EQ(std::string(out, 3), "cde");
  // One byte, "f", is left here. Skipping 100 still reports success (0) but stops at the end, so
  // the next read gets nothing.
  EXPECT_EQ(source.Skip(100), 0);
  EXPECT_EQ(source.Read(out, 3), 0u);
}

TEST(LibraryFlagsTest, SettingAbseilLacksIsKeptHere) {
  absl::SetFlag(&FLAGS_cord_steals_from_rvalue_strings, true);
  EXPECT_TRUE(absl_ostrand::CordStealsFromRvalueStrings());
  absl::SetFlag(&FLAGS_cord_steals_from_rvalue_strings, false);
  EXPECT_FALSE(absl_ostrand::CordStealsFromRvalueStrings());
}

TEST(LibraryFlagsTest, HashtablezListenerCopiesTheLibrarySettingsBack) {
  absl_ostrand::InitFlags();
  absl::SetFlag(&FLAGS_hashtablez_sample_parameter, 2048);
  // A change made in the library reaches the flag through the listener.
  absl::container_internal::SetHashtablezSampleParameter(4096);
  EXPECT_EQ(absl::GetFlag(FLAGS_hashtablez_sample_parameter), 4096);
  absl::SetFlag(&FLAGS_hashtablez_sample_parameter, 1024);
}

}  // namespace
