/*
 * Pins down how format names and file suffixes map to scheme file formats. Tables of inputs run
 * through the two functions, and captured log output separates a quiet answer from a refused one.
 * That matters because AUTO_SCHEME_FILE is both a legitimate result of the name lookup and the
 * resolver's answer on failure.
 */
#include "i18n/input/engine/hmm/internal/decoder/engine/scheme_file_format.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SchemeFileFormatTest, FromStringTakesOnlyTheExactNames) {
  const struct {
    const char* name;
    SchemeFileFormat format;
  } cases[] = {
      {"binary", BINARY_SCHEME_FILE},
      {"BINARY_SCHEME_FILE", BINARY_SCHEME_FILE},
      {"text", TEXTPB_SCHEME_FILE},
      {"TEXTPB_SCHEME_FILE", TEXTPB_SCHEME_FILE},
      {"auto", AUTO_SCHEME_FILE},
      {"AUTO_SCHEME_FILE", AUTO_SCHEME_FILE},
      {"Binary", AUTO_SCHEME_FILE},
      {"TEXT", AUTO_SCHEME_FILE},
      {"binary ", AUTO_SCHEME_FILE},
      {"textpb", AUTO_SCHEME_FILE},
      {"", AUTO_SCHEME_FILE},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SchemeFileFormatFromString(c.name), c.format) << '"' << c.name << '"';
  }
  // The length 8 covers six letters, the NUL and the "x". Without it the string would end at the
  // NUL and equal "binary", which matches the table, so the case would no longer show that the
  // whole view is compared.
  EXPECT_EQ(SchemeFileFormatFromString(std::string("binary\0x", 8)), AUTO_SCHEME_FILE);
}

TEST(SchemeFileFormatTest, ResolveKeepsAGivenFormatWhateverTheName) {
  LogCapture log;
  EXPECT_EQ(ResolveFileFormat("abc", BINARY_SCHEME_FILE), BINARY_SCHEME_FILE);
  EXPECT_EQ(ResolveFileFormat("s.jpg", TEXTPB_SCHEME_FILE), TEXTPB_SCHEME_FILE);
  EXPECT_EQ(ResolveFileFormat("s.textpb", BINARY_SCHEME_FILE), BINARY_SCHEME_FILE);
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST(SchemeFileFormatTest, ResolveAutoByTheEndOfTheName) {
  const struct {
    const char* name;
    SchemeFileFormat format;
  } cases[] = {
      {"x.jpg", BINARY_SCHEME_FILE},
      {"data_scheme.jpg", BINARY_SCHEME_FILE},
      {"/m/setting_scheme.bin", BINARY_SCHEME_FILE},
      {".bin", BINARY_SCHEME_FILE},
      {"s.textpb", TEXTPB_SCHEME_FILE},
      {".textpb", TEXTPB_SCHEME_FILE},
      {"notes.txt", TEXTPB_SCHEME_FILE},
      // The text suffix wins only at the very end.
      {"s.textpb.jpg", BINARY_SCHEME_FILE},
  };
  LogCapture log;
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveFileFormat(c.name, AUTO_SCHEME_FILE), c.format) << c.name;
  }
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST(SchemeFileFormatTest, ResolveRefusesAnUnknownNameWithALogLine) {
  // Each name misses a suffix narrowly: "jpg" has no dot, "s.JPG" differs in case, and "s.bin/"
  // ends in a slash rather than in ".bin".
  const std::vector<std::string> names = {"abc", "", "jpg", "s.JPG", "s.jpeg", "s.textproto",
                                          "s.bin/"};
  for (const std::string& name : names) {
    // The capture lives inside the loop so that each name is checked against its own single
    // message, not against those of earlier names.
    LogCapture log;
    EXPECT_EQ(ResolveFileFormat(name, AUTO_SCHEME_FILE), AUTO_SCHEME_FILE) << name;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre("Unknown scheme file format for: " + name));
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
