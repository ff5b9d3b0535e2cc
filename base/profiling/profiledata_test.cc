/*
 * Feeds made-up program counters straight into the sample table, with no signals involved, and
 * checks what comes out at either end. Some tests take the log from StopCollecting and compare its
 * records; others let Stop write a file in a scratch directory and compare its leading 64-bit
 * words. The frame values are plain numbers that are never dereferenced, picked to steer the hash
 * or to show where a frame came from.
 */
#include "base/profiling/profiledata.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"

namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Logged {
  int64_t count;
  std::vector<uintptr_t> stack;
  bool operator==(const Logged& o) const { return count == o.count && stack == o.stack; }
};

std::vector<Logged> Contents(const Profile& profile) {
  std::vector<Logged> out;
  profile.Iterate(&out, [](void* arg, const Profile::Entry& e) {
    // The frames are copied because the entry's stack points into the log's own storage, while the
    // result may be kept longer.
    Logged logged{e.count, {}};
    for (int64_t i = 0; i < e.depth; ++i) {
      logged.stack.push_back(reinterpret_cast<uintptr_t>(e.stack[i]));
    }
    static_cast<std::vector<Logged>*>(arg)->push_back(logged);
  });
  return out;
}

// The vector may die on return, since Add copies the frames into its table.
void AddOne(ProfileData* data, std::vector<uintptr_t> pcs, int count) {
  data->Add(static_cast<int>(pcs.size()), reinterpret_cast<const void* const*>(pcs.data()), count);
}

TEST(ProfileDataTest, LongStacksKeepTheirEndsAroundAMarker) {
  std::vector<void*> stack(100);
  // Each value encodes its original index, so the checks below can tell which frames were kept.
  for (int i = 0; i < 100; ++i) stack[i] = reinterpret_cast<void*>(0x1000 + i);
  EXPECT_EQ(ProfileData::CompactStackTrace(stack.data(), 100), 64);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(stack[i], reinterpret_cast<void*>(0x1000 + i));
  EXPECT_EQ(stack[32], ProfileData::RemovedMarker());
  // The tail moved down by 100 - 64 = 36 places, so slot 33 now holds what was frame 69 and slot
  // 63 holds frame 99.
  for (int i = 33; i < 64; ++i) EXPECT_EQ(stack[i], reinterpret_cast<void*>(0x1000 + 36 + i));
  EXPECT_EQ(stack[63], reinterpret_cast<void*>(0x1000 + 99));
  const uintptr_t marker = reinterpret_cast<uintptr_t>(ProfileData::RemovedMarker());
  EXPECT_GT(marker, reinterpret_cast<uintptr_t>(&ProfileData::Removed));
  // Exactly 64 frames is the limit and comes back uncut.
  EXPECT_EQ(ProfileData::CompactStackTrace(stack.data(), 64), 64);
}

TEST(ProfileDataTest, RepeatedStacksSumAndAFullBucketEvictsTheSmallest) {
  ProfileData data;
  ASSERT_TRUE(data.StartCollecting(ProfileData::Options()));
  // Single frames that are multiples of 1024 all hash into bucket 0.
  AddOne(&data, {1024}, 5);
  AddOne(&data, {2048}, 3);
  AddOne(&data, {1024}, 2);
  AddOne(&data, {3072}, 1);
  AddOne(&data, {4096}, 4);
  // The second add of 1024 was summed into its entry, so bucket 0 is just full with counts 7, 3, 1
  // and 4.
  EXPECT_EQ(data.evictions(), 0);
  // A fifth distinct stack needs a slot, and 3072 with its single sample is pushed out.
  AddOne(&data, {5120}, 6);
  EXPECT_EQ(data.evictions(), 1);
  ProfileData::State state;
  data.GetCurrentState(&state);
  // The sum of all counts so far, 5 + 3 + 2 + 1 + 4 + 6, including the evicted one: eviction moves
  // samples without losing them from the total.
  EXPECT_EQ(state.samples_gathered, 21);
  // Longer stacks count only their first 64 frames.
  std::vector<uintptr_t> deep(70, 7);
  AddOne(&data, deep, 1);

  std::unique_ptr<ProfileData::CpuProfile> profile(data.StopCollecting());
  ASSERT_NE(profile, nullptr);
  EXPECT_FALSE(data.enabled());
  // The default frequency is 1 per second, which makes the period a full million microseconds.
  EXPECT_EQ(profile->period(), 1000000);
  const std::vector<Logged> logged = Contents(*profile);
  // One evicted record, four left in bucket 0 and the deep stack. The deep one is expected last,
  // which holds because it hashes to a later bucket.
  ASSERT_EQ(logged.size(), 6u);
  // The evicted entry was logged first, then the table in bucket order.
  EXPECT_EQ(logged[0], (Logged{1, {3072}}));
  EXPECT_THAT(std::vector<Logged>(logged.begin() + 1, logged.begin() + 5),
              ::testing::UnorderedElementsAre(Logged{7, {1024}}, Logged{3, {2048}},
                                              Logged{6, {5120}}, Logged{4, {4096}}));
  EXPECT_EQ(logged[5].stack.size(), 64u);
}

TEST(ProfileDataTest, AProfileWithoutSamplesIsHeaderTrailerAndMaps) {
  tolva_testing::ScratchDir dir;
  const std::string name = dir.Path("cpu.prof");
  dir.Write("cpu.prof", "old contents");
  ProfileData data;
  ProfileData::Options options;
  options.set_frequency(100);
  ASSERT_TRUE(data.Start(name.c_str(), options));
  EXPECT_FALSE(std::filesystem::exists(name));  // removed at once
  // A refused Start must not replace the stored name, which the state check below confirms.
  EXPECT_FALSE(data.Start(dir.Path("other.prof").c_str(), options));
  ProfileData::State state;
  data.GetCurrentState(&state);
  EXPECT_TRUE(state.enabled);
  EXPECT_EQ(std::string(state.profile_name), name);
  data.Stop();

  const std::string bytes = ReadFileBytes(name);
  // Five header words and three trailer words make 64 bytes; with no samples there is nothing
  // between them, and the address map starts right after.
  ASSERT_GE(bytes.size(), 64u);
  uint64_t words[8];
  memcpy(words, bytes.data(), sizeof(words));
  // At 100 samples per second the period word is 1000000 / 100 = 10000.
  EXPECT_THAT(words, ElementsAre(0, 3, 0, 10000, 0, 0, 1, 0));
  const std::string maps = bytes.substr(64);
  EXPECT_FALSE(maps.empty());
  EXPECT_EQ(maps.back(), '\n');
  // The running test has its own code mapped, so at least one readable and executable private
  // mapping must be listed.
  EXPECT_NE(maps.find("r-xp"), std::string::npos);
  data.GetCurrentState(&state);
  EXPECT_FALSE(state.enabled);
  EXPECT_EQ(state.profile_name[0], '\0');
}

TEST(ProfileDataTest, SamplesAreWrittenBetweenHeaderAndTrailer) {
  tolva_testing::ScratchDir dir;
  const std::string name = dir.Path("cpu.prof");
  ProfileData data;
  ASSERT_TRUE(data.Start(name.c_str(), ProfileData::Options()));
  AddOne(&data, {0x10, 0x20}, 2);
  data.Stop();
  const std::string bytes = ReadFileBytes(name);
  // Five header words, then one record of four: count 2, depth 2 and the two frames.
  std::vector<uint64_t> words(9);
  ASSERT_GE(bytes.size(), words.size() * 8);
  memcpy(words.data(), bytes.data(), words.size() * 8);
  EXPECT_THAT(words, ElementsAreArray({0, 3, 0, 1000000, 0, 2, 2, 0x10, 0x20}));
}

TEST(ProfileDataTest, ResetDiscardsWithoutWriting) {
  tolva_testing::ScratchDir dir;
  const std::string name = dir.Path("cpu.prof");
  ProfileData data;
  ASSERT_TRUE(data.Start(name.c_str(), ProfileData::Options()));
  AddOne(&data, {0x10}, 1);
  data.Reset();
  // Collecting has already ended, so this Stop returns at once and must not create the file
  // either.
  data.Stop();
  EXPECT_FALSE(std::filesystem::exists(name));
  AddOne(&data, {0x10}, 1);  // not collecting: nothing
}

TEST(ProfileDataDeathTest, ZeroFrequencyIsFatal) {
  ProfileData data;
  ProfileData::Options options;
  options.set_frequency(0);
  // The statement runs in a child process, so data in this process never starts collecting.
  EXPECT_DEATH(data.StartCollecting(options), "Frequency cannot be zero.");
}

}  // namespace
}  // namespace base
