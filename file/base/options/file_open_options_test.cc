/*
 * Checks that a default open record reads as nothing given, and that its setters chain on one
 * record, copying the group text but keeping only the address of the properties.
 */
#include "file/base/options/file_open_options.h"

#include <string>

#include "gtest/gtest.h"

namespace {

TEST(FileOpenOptionsTest, DefaultsMeanNothingGiven) {
  const FileOpenOptions options;
  EXPECT_EQ(options.permissions, 0xFFFF);
  EXPECT_EQ(options.attributes, kAttrUnset);
  // Zero is an attribute value a caller may give, so the unset value has to differ from it.
  EXPECT_NE(options.attributes, Attr_t(0));
  EXPECT_EQ(options.identifier, file::kInvalidFileStatIdentifier);
  EXPECT_EQ(options.access_pattern, tech::file::ACCESS_NONE);
  EXPECT_EQ(options.cache_policy, tech::file::CACHED);
  EXPECT_EQ(options.extended_options, nullptr);
  EXPECT_FALSE(options.exclusive || options.already_encrypted || options.bool_3 ||
               options.bool_4 || options.bool_7);
}

TEST(FileOpenOptionsTest, SettersChainAndGroupIsCopied) {
  file::FileProperties properties;
  FileOpenOptions options;
  {
    std::string group = "staff";
    options.set_permissions(0600)
        .set_group(group)
        .set_attributes(0x08)
        .set_access_pattern(tech::file::ACCESS_SEQUENTIAL)
        .set_cache_policy(tech::file::UNCACHED)
        .set_properties(&properties);
    // Changing the source and then ending its scope shows that the record owns its text; a stored
    // view would no longer read "staff".
    group.assign("changed");
  }
  EXPECT_EQ(options.group, "staff");
  EXPECT_EQ(options.permissions, 0600);
  EXPECT_EQ(options.attributes, Attr_t(0x08));
  EXPECT_EQ(options.access_pattern, tech::file::ACCESS_SEQUENTIAL);
  EXPECT_EQ(options.cache_policy, tech::file::UNCACHED);
  EXPECT_EQ(options.properties, &properties);
}

}  // namespace
