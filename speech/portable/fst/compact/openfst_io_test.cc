/*
 * Exercises the region and alignment helpers on in-memory string streams, judging them by the
 * bytes they give back and by where they leave the stream position. Its MapRegion calls pass false
 * for memory_map, so they cover reading rather than mapping. One further test looks up a symbol in
 * the running process to see which library supplies it.
 */
#include "speech/portable/fst/compact/openfst_io.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "absl/log/internal/flags.h"
#include "gtest/gtest.h"

namespace {

TEST(OpenFstIoTest, OpenFstKeepsItsOwnVerbosityFlag) {
  // OpenFst's library reads its verbosity by the name FLAGS_v: it finds
  // its own int there, never our flag object (which links under another
  // name).
  void* found = dlsym(RTLD_DEFAULT, "FLAGS_v");
  ASSERT_NE(found, nullptr);
  EXPECT_NE(found, static_cast<void*>(&FLAGS_v));
  Dl_info info;
  // dladdr returns zero on failure, unlike calls that return zero on success.
  ASSERT_NE(dladdr(found, &info), 0);
  EXPECT_NE(std::strstr(info.dli_fname, "libfst"), nullptr) << info.dli_fname;
}

TEST(OpenFstIoTest, MapRegionReadsExactlyTheBytesAskedFor) {
  std::istringstream strm("abcdefghij");
  strm.seekg(2);
  std::shared_ptr<fst::MappedFile> region = fst_io::MapRegion(strm, false, "s", 5);
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(fst_io::RegionData(*region)), 5), "cdefg");
  EXPECT_EQ(strm.tellg(), 7);
}

TEST(OpenFstIoTest, MapRegionRefusesMoreBytesThanTheStreamHolds) {
  std::istringstream strm("abcdefghij");
  strm.seekg(2);
  // After the seek 8 bytes remain, so 9 is one too many. The largest size_t, added to position 2,
  // would wrap round to 1.
  EXPECT_EQ(fst_io::MapRegion(strm, false, "s", 9), nullptr);
  EXPECT_EQ(fst_io::MapRegion(strm, false, "s", ~size_t{0}), nullptr);
  // The position stays, so the caller can report where it stood.
  EXPECT_EQ(strm.tellg(), 2);
}

TEST(OpenFstIoTest, AlignmentGoesToTheNextMultipleOfSixteen) {
  // 0 and 16 need no padding, 1 and 15 go to 16, and 17 goes to (17 + 15) / 16 * 16 = 32.
  for (int start : {0, 1, 15, 16, 17}) {
    std::ostringstream out;
    out << std::string(start, 'x');
    ASSERT_TRUE(fst_io::AlignOutput(out));
    const int aligned = (start + 15) / 16 * 16;
    EXPECT_EQ(out.str(), std::string(start, 'x') + std::string(aligned - start, '\0'));
    std::istringstream in(std::string(40, 'y'));
    in.seekg(start);
    ASSERT_TRUE(fst_io::AlignInput(in));
    EXPECT_EQ(in.tellg(), aligned);
  }
}

TEST(OpenFstIoTest, AllocatedRegionsAreAligned) {
  for (size_t align : {8, 16, 64}) {
    std::shared_ptr<fst::MappedFile> region = fst_io::AllocateRegion(24, align);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fst_io::RegionData(*region)) % align, 0u);
  }
}

}  // namespace
