/*
 * Tests the image codec on exact byte layouts and on damaged images, then the file object that
 * looks up sections by name on top of it. Good images come from the test writer, while broken ones
 * are put together by hand from Int and literal strings. Log capture checks that each refusal
 * gives its own reason.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary_file_codec.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_file.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/cjk_data/kenro_dictionary_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_kenro {
namespace tokenizer {
namespace {

using dictionary::DictionaryFile;
using dictionary::DictionaryFileSection;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string Int(int32_t v) {
  std::string out(4, '\0');
  std::memcpy(&out[0], &v, 4);
  return out;
}

std::vector<DictionaryFileSection> Read(const std::string& bytes, bool* ok) {
  GuardedBuffer image(bytes);
  std::vector<DictionaryFileSection> sections;
  *ok = DictionaryFileCodec().ReadSections(image.data(), image.size(), &sections);
  // The section pointers refer into the local buffer, which is destroyed on return, so callers can
  // use only names, lengths and the number of sections.
  for (DictionaryFileSection& s : sections) s.data = nullptr;  // the buffer goes
  return sections;
}

TEST(DictionaryFileCodecTest, EmptyImageAndSectionLayout) {
  bool ok = false;
  EXPECT_THAT(Read(Int(20110701) + Int(0), &ok), IsEmpty());
  EXPECT_TRUE(ok);

  const std::string image = tolva_testing::KenroSectionsImage({{"k", "12345"}, {"abc", "xyzw"}});
  // Magic, "k" in 4 + 2 + 2 + 5 + 3 = 16 bytes, "abc" (no name padding) in
  // 4 + 4 + 4 = 12, the terminator.
  ASSERT_EQ(image.size(), 4u + 16 + 12 + 4);
  // The first section's length and name take bytes 4 to 9, name padding 10 and 11, data 12 to 16
  // and data padding 17 to 19, so the second section starts at 20. Padding is left out of the
  // comparisons because its bytes vary.
  EXPECT_EQ(image.substr(4, 6), Int(5) + std::string("k\0", 2));
  EXPECT_EQ(image.substr(12, 5), "12345");
  EXPECT_EQ(image.substr(20, 8), Int(4) + std::string("abc\0", 4));
  DictionaryFileCodec codec;
  std::vector<DictionaryFileSection> sections;
  ASSERT_TRUE(codec.ReadSections(image.data(), image.size(), &sections));
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].name, "k");
  EXPECT_EQ(std::string(sections[0].data, sections[0].length), "12345");
  // 4 bytes of magic, 4 of length, 2 of name and 2 of padding; the pointer refers into the image
  // itself, not to a copy.
  EXPECT_EQ(sections[0].data - image.data(), 12);
  EXPECT_EQ(sections[1].name, "abc");
  EXPECT_EQ(std::string(sections[1].data, sections[1].length), "xyzw");
}

TEST(DictionaryFileCodecTest, WritesDifferOnlyInPaddingAndRepeatWithTheSeed) {
  const std::vector<std::pair<std::string, std::string>> sections = {{"k", "12345"}};
  const std::string a = tolva_testing::KenroSectionsImage(sections, 1);
  const std::string b = tolva_testing::KenroSectionsImage(sections, 2);
  EXPECT_EQ(a, tolva_testing::KenroSectionsImage(sections, 1));
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    // These are the name padding and data padding of the only section; every other byte must be
    // the same under both seeds.
    const bool padding = i == 10 || i == 11 || (i >= 17 && i < 20);
    if (!padding) EXPECT_EQ(a[i], b[i]) << i;
  }
  EXPECT_NE(a.substr(17, 3), b.substr(17, 3));
}

TEST(DictionaryFileCodecTest, BrokenImagesAreRefusedAndTheProcessGoesOn) {
  const std::string magic = Int(20110701);
  // One whole section of 12 bytes: the length, "ab" with its NUL and one padding byte, and four
  // bytes of data.
  const std::string good = Int(4) + std::string("ab\0\0", 4) + "data";
  // Where a good section comes before the damage, it is still expected in the result, hence
  // sections_kept of 1. The length 0x7FFFFFFF starts its data at offset 24 and would end at
  // 2147483672, past the 32-bit range, so that case also checks the width of the reader's
  // arithmetic.
  struct Case {
    std::string image;
    const char* reason;
    size_t sections_kept;
  } cases[] = {
      {"", "no magic", 0},
      {Int(20110702) + Int(0), "invalid dictionary file magic (recompile dictionary?)", 0},
      {magic, "before its terminator", 0},
      {magic + good, "before its terminator", 1},
      {magic + Int(5) + "abc", "name runs past", 0},
      {magic + Int(5) + std::string("k\0", 2), "runs past the image", 0},
      {magic + Int(4) + std::string("k\0\0\0", 4) + "da", "runs past the image", 0},
      {magic + good + Int(0x7FFFFFFF) + std::string("k\0\0\0", 4), "runs past the image", 1},
      {magic + Int(-4) + std::string("k\0\0\0", 4), "negative length", 0},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // Starts as true so that the check below proves the reader set it to false.
    bool ok = true;
    const std::vector<DictionaryFileSection> sections = Read(c.image, &ok);
    EXPECT_FALSE(ok) << c.reason;
    EXPECT_EQ(sections.size(), c.sections_kept) << c.reason;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(HasSubstr(c.reason)));
  }
}

TEST(DictionaryFileTest, SectionsByExactName) {
  const std::string image = tolva_testing::KenroSectionsImage({{"key", "1234"}, {"k", "5"}});
  DictionaryFileCodec codec;
  DictionaryFile file(&codec);
  ASSERT_TRUE(file.OpenFromImage(image.data(), image.size()));
  int length = -1;
  EXPECT_EQ(std::string(file.GetSection("k", &length), 1), "5");
  EXPECT_EQ(length, 1);
  length = -1;
  // A failed search leaves the length untouched, so it is still -1 after both misses.
  EXPECT_EQ(file.GetSection("ke", &length), nullptr);  // a prefix of "key"
  EXPECT_EQ(file.GetSection("keys", &length), nullptr);
  EXPECT_EQ(length, -1);
  // A second image replaces the first one's sections.
  const std::string other = tolva_testing::KenroSectionsImage({{"v", "9"}});
  ASSERT_TRUE(file.OpenFromImage(other.data(), other.size()));
  EXPECT_EQ(file.GetSection("k", &length), nullptr);
}

TEST(DictionaryFileTest, OpensMappedFilesAndRefusesUnmappableOnes) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("dict", tolva_testing::KenroSectionsImage({{"t", "tok"}}));
  DictionaryFileCodec codec;
  DictionaryFile file(&codec);
  ASSERT_TRUE(file.OpenFromFile(path));
  int length = 0;
  EXPECT_EQ(std::string(file.GetSection("t", &length), 3), "tok");
  LogCapture log;
  EXPECT_FALSE(file.OpenFromFile(dir.Path("missing")));
  // A failed open also drops the sections of the file opened before it.
  EXPECT_EQ(file.GetSection("t", &length), nullptr);
  EXPECT_FALSE(file.OpenFromFile(dir.Write("empty", "")));
  EXPECT_FALSE(file.OpenFromFile(dir.Write("junk", "not an image")));
  // The empty file already fails at mapping, like the missing one. The junk file is 12 bytes long,
  // enough to hold a magic, so it maps and is refused by the codec for its first four bytes.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre(HasSubstr("cannot map"), HasSubstr("cannot map"),
                          HasSubstr("invalid dictionary file magic")));
}

}  // namespace
}  // namespace tokenizer
}  // namespace i18n_kenro
