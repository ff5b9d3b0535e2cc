/*
 * Checks how package files are named, how the dictionary helpers convert language codes, hash
 * bytes and parse headers, and how PackageFile loads and drops its bytes. The naming, language,
 * hash and header tests work in memory, while the PackageFileTest cases write real files into a
 * temporary directory and read them back. The loading tests look at the return code together with
 * the bytes still held afterwards, and some also match the log, so their LogCapture has to exist
 * before Load runs. Expected checksums come from the same helper that a separate test pins to a
 * known digest.
 */
#include "translating/native_app/dictionary/package.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <vector>
#include <fstream>
#include <string>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "translating/native_app/dictionary/dictionary_util.h"

namespace translating::native_app::mergeddict {
namespace {

using ::testing::Contains;

// GoogleTest builds a new fixture for each test, so several tests can use the name f.bin without
// seeing each other's files.
class PackageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "/package_test.XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and dir_ takes the
    // finished name only after it succeeds.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the path is returned. Binary mode keeps them exact, which the size and checksum tests
    // depend on.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  static std::string Sha256(const std::string& s) {
    return DictionaryUtil::GetSHA256Checksum(s.data(), s.size());
  }

  std::string dir_;
};

TEST(PackageNameTest, LanguageOrderAndCodes) {
  // "zh" is a prefix of "zh-Hant" and therefore sorts first, whichever argument it is.
  EXPECT_EQ(GetLang1("zh-Hant", "zh"), "zh");
  EXPECT_EQ(GetLang2("zh", "zh-Hant"), "zh-Hant");
  EXPECT_EQ(GetPackageFileBaseName("merged_dict_", "en", "de", "25", "_both.bin"),
            "merged_dict_de_en_25_both.bin");
  EXPECT_EQ(GetPackageFileBaseName("merged_dict_", "de", "en", "25", "_both.bin"),
            "merged_dict_de_en_25_both.bin");
  // The directory already ends in a slash and still gets another, so the doubled separator is the
  // expected result.
  EXPECT_EQ(GetPackageFileName("/a/", "b.bin"), "/a//b.bin");
}

// Only zh-Hans and sr-Cyrl lose their script here; zh-Hant keeps its own, and an empty code stays
// empty.
TEST(DictionaryUtilTest, MergedDictLanguageCodes) {
  const struct {
    const char* in;
    const char* out;
  } kCases[] = {
      {"zh-Hans", "zh"}, {"sr-Cyrl", "sr"}, {"zh-Hant", "zh-Hant"},
      {"sr", "sr"},      {"en", "en"},      {"", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DictionaryUtil::DictSpecLangToMergedDictLang(c.in), c.out)
        << c.in;
  }
}

TEST(DictionaryUtilTest, Sha256IsLowerCaseHex) {
  // The FIPS 180-2 example message.
  EXPECT_EQ(DictionaryUtil::GetSHA256Checksum("abc", 3),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(DictionaryUtilTest, MergedDictLangToI18nLang) {
  const struct {
    const char* code;
    i18n::languages::Language language;
  } kCases[] = {
      {"en", i18n::languages::ENGLISH},
      {"de", i18n::languages::GERMAN},
      // The download name is resolved: both Chinese scripts give "zh".
      {"zh-Hant", i18n::languages::CHINESE},
      {"zh-Hans", i18n::languages::CHINESE},
      {"sr-Cyrl", i18n::languages::SERBIAN},
      // A language name is accepted too.
      {"German", i18n::languages::GERMAN},
  };
  for (const auto& c : kCases) {
    absl::StatusOr<i18n::languages::Language> language =
        DictionaryUtil::MergedDictLangToI18nLang(c.code);
    // This must stop the test on an error, because the next line dereferences the result.
    ASSERT_TRUE(language.ok()) << c.code << ": " << language.status();
    EXPECT_EQ(*language, c.language) << c.code;
  }
  for (const char* bad : {"qqq", "", "zz-Hant"}) {
    absl::StatusOr<i18n::languages::Language> language =
        DictionaryUtil::MergedDictLangToI18nLang(bad);
    EXPECT_EQ(language.status().code(), absl::StatusCode::kInvalidArgument);
    // The message names the code as given, not its download name.
    EXPECT_EQ(language.status().message(), std::string("Invalid language: ") + bad);
  }
}

// A file header and the start of an Encoding segment carrying `date`.
std::vector<uint8_t> BuildDateFileBytes(size_t size, uint32_t date) {
  std::vector<uint8_t> bytes(size, 0);
  const uint8_t signature[] = {0xA1, 0x59, 0xE9, 0xE8, 0xF1, 0x21};
  std::copy(std::begin(signature), std::end(signature), bytes.begin());
  bytes[48] = 3;
  // Stores the date least significant byte first: 20171219 is 0x0133C9D3, so bytes 76 to 79 become
  // D3 C9 33 01. The vector must therefore hold at least 80 bytes.
  for (int i = 0; i < 4; ++i) bytes[76 + i] = (date >> (8 * i)) & 0xFF;
  return bytes;
}

TEST(DictionaryUtilTest, ReadBuildDateFromFileHeader) {
  std::vector<uint8_t> file = BuildDateFileBytes(2416, 20171219);
  EXPECT_EQ(DictionaryUtil::ReadBuildDateFromFileHeader(file.data(), file.size()),
            20171219u);
  // One byte short of a header and a whole Encoding segment.
  EXPECT_EQ(DictionaryUtil::ReadBuildDateFromFileHeader(file.data(), 2415), 0u);
  EXPECT_EQ(DictionaryUtil::ReadBuildDateFromFileHeader(nullptr, 0), 0u);
  std::vector<uint8_t> other_segment = file;
  // Each altered copy differs from the accepted file in one byte, so the 0 can only come from that
  // byte.
  other_segment[48] = 4;
  EXPECT_EQ(DictionaryUtil::ReadBuildDateFromFileHeader(other_segment.data(),
                                                        other_segment.size()),
            0u);
  std::vector<uint8_t> bad_signature = file;
  // Changes the last of the six signature bytes, which a comparison of just the first five would
  // miss.
  bad_signature[5] = 0x22;
  EXPECT_EQ(DictionaryUtil::ReadBuildDateFromFileHeader(bad_signature.data(),
                                                        bad_signature.size()),
            0u);
}

TEST_F(PackageFileTest, ReadDictFile) {
  // Both outputs start with values other than null and 0, so the checks below show that a failed
  // read resets them.
  const char* buffer = "untouched";
  unsigned int length = 7;

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(
      DictionaryUtil::ReadDictFile(dir_ + "/missing", &buffer, &length));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "  " + dir_ + "/missing did not open\n");
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);

  // Points away from null again, so that the null after the empty file comes from this call and
  // not the previous one.
  buffer = "untouched";
  EXPECT_FALSE(
      DictionaryUtil::ReadDictFile(Write("empty", ""), &buffer, &length));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);

  // The explicit length keeps the zero byte inside the string; without it the content would end
  // after "a".
  const std::string content("a\0b\xff", 4);
  ASSERT_TRUE(
      DictionaryUtil::ReadDictFile(Write("four", content), &buffer, &length));
  EXPECT_EQ(std::string(buffer, length), content);
  // A successful read hands the caller an array to release; the failed reads above left null, so
  // they need no release.
  delete[] buffer;
}

TEST_F(PackageFileTest, FileExists) {
  const std::string file = Write("f.bin", "x");
  // The directory has a file-like name, so the answer has to come from the kind of entry and not
  // from its extension.
  std::filesystem::create_directory(dir_ + "/d.bin");
  EXPECT_TRUE(PackageFile(PACKAGE_FILE_BOTH, file, false, "").FileExists());
  EXPECT_FALSE(
      PackageFile(PACKAGE_FILE_BOTH, dir_ + "/d.bin", false, "").FileExists());
  EXPECT_FALSE(
      PackageFile(PACKAGE_FILE_BOTH, dir_ + "/no.bin", false, "").FileExists());
  EXPECT_FALSE(PackageFile(PACKAGE_FILE_RESERVED, "", false, "").FileExists());
}

TEST_F(PackageFileTest, EmptyFileIsBad) {
  LogCapture log;
  // With no checksum given, the empty content alone must cause the error.
  PackageFile file(PACKAGE_FILE_BOTH, Write("empty.bin", ""), false, "");
  EXPECT_EQ(file.Load(), DICT_ERR_BAD_FILE);
  EXPECT_TRUE(file.IsEmpty());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Load: empty file buffer"));
}

TEST_F(PackageFileTest, Checksums) {
  const std::string content = "merged dictionary bytes";
  const std::string path = Write("f.bin", content);
  std::string upper = Sha256(content);
  // Same digest in the other letter case: the last table row expects a mismatch, so the comparison
  // is case-sensitive.
  for (char& c : upper) c = std::toupper(c);
  const struct {
    std::string checksum;
    DictErr code;
    absl::LogSeverity severity;
    std::string message;
  } kCases[] = {
      {"", DICT_ERR_OK, absl::LogSeverity::kInfo, "Load: No checksum: "},
      {Sha256(content), DICT_ERR_OK, absl::LogSeverity::kInfo,
       "Load: Checksum matched: "},
      {Sha256("other"), DICT_ERR_BAD_FILE, absl::LogSeverity::kError,
       "Load: Checksum did not match: "},
      {upper, DICT_ERR_BAD_FILE, absl::LogSeverity::kError,
       "Load: Checksum did not match: "},
  };
  for (const auto& c : kCases) {
    // A new capture for each row keeps a message logged by an earlier row from satisfying this
    // one.
    LogCapture log;
    PackageFile file(PACKAGE_FILE_UPDATE, path, false, c.checksum);
    EXPECT_EQ(file.Load(), c.code) << c.checksum;
    // Bytes that fail the check are released, so no later load uses them.
    EXPECT_EQ(std::string(file.data().begin(), file.data().end()),
              c.code == DICT_ERR_OK ? content : "");
    EXPECT_THAT(log.Messages(c.severity), Contains(c.message + path));
  }
}

TEST_F(PackageFileTest, FailedReadKeepsBytesAndUnloadEmpties) {
  const std::string path = Write("f.bin", "abc");
  // The file is optional, yet Load still reports it as not found once it is removed; the flag does
  // not soften the code.
  PackageFile file(PACKAGE_FILE_FROM, path, true, "");
  ASSERT_EQ(file.Load(), DICT_ERR_OK);
  std::filesystem::remove(path);
  EXPECT_EQ(file.Load(), DICT_ERR_FILE_NOT_FOUND);
  // The three bytes of "abc" from the first load survive the failed second one, until Unload drops
  // them.
  EXPECT_EQ(file.data().size(), 3);
  EXPECT_EQ(file.Unload(), DICT_ERR_OK);
  EXPECT_TRUE(file.IsEmpty());

  // A directory now stands at the same path, and Load counts it as unreadable rather than as a bad
  // file.
  std::filesystem::create_directory(path);
  EXPECT_EQ(file.Load(), DICT_ERR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace translating::native_app::mergeddict
