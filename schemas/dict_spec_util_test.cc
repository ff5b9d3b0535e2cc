/*
 * Pins down the helpers over dictionary specifications, mostly through tables of cases.
 * Equivalence is tested by changing one thing at a time in a common base specification and
 * comparing both ways round. The remaining tests fix which source codes count as Chinese, Japanese
 * or Korean, and that a language pair gives one package identifier in either order.
 */
#include "schemas/dict_spec_util.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"

namespace translating::offline::service {
namespace {

// text_5 and text_6 are left unset, while the other compared fields have values, so a test can
// change one field and keep the rest equal.
DictSpec BaseSpec() {
  DictSpec spec;
  spec.set_source_language("de");
  spec.set_target_language("en");
  spec.set_variant("25");
  spec.set_dictionary_dir("/data/de");
  return spec;
}

TEST(DictSpecEquivalentTest, UnsetVariantEqualsItsDefault) {
  DictSpec fresh;
  EXPECT_FALSE(fresh.has_variant());
  EXPECT_EQ(fresh.variant(), "25");
  DictSpec with_variant;
  with_variant.set_variant("25");
  EXPECT_TRUE(DictSpecEquivalent(fresh, with_variant));
  EXPECT_TRUE(DictSpecEquivalent(with_variant, fresh));

  // An empty variant is not an unset one: it reads as "" while the unset field reads as "25".
  with_variant.set_variant("");
  EXPECT_FALSE(DictSpecEquivalent(fresh, with_variant));
}

TEST(DictSpecEquivalentTest, UnsetStringEqualsEmptyString) {
  DictSpec unset = BaseSpec();
  DictSpec empty = BaseSpec();
  // The default of these two fields is empty, so this changes only their presence, not the value
  // read.
  empty.set_text_5("");
  empty.set_text_6("");
  EXPECT_TRUE(DictSpecEquivalent(unset, empty));
}

TEST(DictSpecEquivalentTest, OnlyFieldsOneToSixCount) {
  struct Case {
    const char* name;
    std::function<void(DictSpec*)> change;
    bool equivalent;
  };
  // The cases down to the embedded NUL change a compared field, the later ones a field that takes
  // no part. The NUL case passes the length 3 because a plain C string would end after "de" and
  // equal the base.
  const Case kCases[] = {
      {"source_language", [](DictSpec* s) { s->set_source_language("fr"); },
       false},
      {"target_language", [](DictSpec* s) { s->set_target_language("de"); },
       false},
      {"variant", [](DictSpec* s) { s->set_variant("26"); }, false},
      {"dictionary_dir", [](DictSpec* s) { s->set_dictionary_dir("/x"); },
       false},
      {"text_5", [](DictSpec* s) { s->set_text_5("a"); }, false},
      {"text_6", [](DictSpec* s) { s->set_text_6("a"); }, false},
      // Same length, one byte apart; and a proper prefix.
      {"dictionary_dir byte", [](DictSpec* s) { s->set_dictionary_dir("/data/dE"); },
       false},
      {"dictionary_dir prefix", [](DictSpec* s) { s->set_dictionary_dir("/data/de/"); },
       false},
      {"embedded NUL",
       [](DictSpec* s) { s->set_source_language(std::string("de\0", 3)); },
       false},
      {"fallback_to_pb_path",
       [](DictSpec* s) { s->set_fallback_to_pb_path("/r/fb.pb.bin"); }, true},
      {"nmt_rapid_response_path",
       [](DictSpec* s) { s->set_nmt_rapid_response_path("/r/nmt.pb.bin"); },
       true},
      {"stt_rapid_response_path",
       [](DictSpec* s) { s->set_stt_rapid_response_path("/r/stt.pb.bin"); },
       true},
      {"package_file_checksums",
       [](DictSpec* s) {
         (*s->mutable_package_file_checksums())["f"] = std::string(64, 'a');
       },
       true},
      {"translit paths",
       [](DictSpec* s) {
         s->set_source_translit_rapid_response_path("/a");
         s->set_target_translit_rapid_response_path("/b");
       },
       true},
      {"packages",
       [](DictSpec* s) {
         s->mutable_packages()->mutable_nmt_package()->set_package_dir("/p");
       },
       true},
  };
  const DictSpec base = BaseSpec();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the changes from adding up.
    DictSpec changed = base;
    c.change(&changed);
    EXPECT_EQ(DictSpecEquivalent(base, changed), c.equivalent);
    // Swapping the arguments must not change the answer.
    EXPECT_EQ(DictSpecEquivalent(changed, base), c.equivalent);
  }
}

TEST(IsFromCJKTest, ExactSourceCodesOnly) {
  // The codes expected to fail differ from accepted ones by a region or by case, so matching by
  // prefix or ignoring case would be noticed.
  const std::pair<const char*, bool> kCases[] = {
      {"ja", true},       {"ko", true},     {"zh", true},
      {"zh-Hans", true},  {"zh-Hant", true}, {"zh-TW", false},
      {"zh-HK", false},   {"zh-CN", false}, {"ja-JP", false},
      {"ZH", false},      {"", false},      {"de", false},
  };
  for (const auto& [code, cjk] : kCases) {
    SCOPED_TRACE(code);
    DictSpec spec;
    spec.set_source_language(code);
    // With "ja" as the target throughout, a check of the wrong side would return true for "de".
    spec.set_target_language("ja");
    EXPECT_EQ(IsFromCJK(spec), cjk);
  }
  // The target side is not looked at.
  DictSpec to_japanese;
  to_japanese.set_source_language("en");
  to_japanese.set_target_language("ja");
  EXPECT_FALSE(IsFromCJK(to_japanese));
}

TEST(GetPackageIdTest, SmallerCodeFirstInEitherOrder) {
  struct Case {
    const char* a;
    const char* b;
    const char* id;
  };
  // The byte C3 is 195, above 'z' at 122; as a signed char it would be negative and sort first.
  // Codes are joined as given, so "iw" is not replaced by another code for the same language.
  const Case kCases[] = {
      {"en", "de", "de_en"},
      {"zh", "zh-Hant", "zh_zh-Hant"},  // a proper prefix comes first
      {"en", "en", "en_en"},
      {"", "en", "_en"},
      {"z", "\xC3\xA9", "z_\xC3\xA9"},  // bytes compare unsigned
      {"iw", "en", "en_iw"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(GetPackageId(c.a, c.b), c.id);
    EXPECT_EQ(GetPackageId(c.b, c.a), c.id);
  }

  DictSpec spec;
  spec.set_source_language("en");
  spec.set_target_language("de");
  EXPECT_EQ(GetPackageId(spec), "de_en");
}

}  // namespace
}  // namespace translating::offline::service
