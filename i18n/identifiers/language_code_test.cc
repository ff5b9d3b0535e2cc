/*
 * Pins down how a language code keeps its text and subtag positions, what its accessors cut out of
 * them, and how copies and moves treat the form held on the heap. A peer class writes the private
 * fields by hand, so the tests control the offsets and need no parser. Short codes stay inside the
 * object, while the longer samples hang an extra record on the code, which then owns it. The tests
 * read subtags, walk from parent to parent down to the empty root, and compare results by text.
 */
#include "i18n/identifiers/language_code.h"

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/identifiers/internal/language_code_extra.h"

namespace i18n_identifiers {

// Builds codes the way the converter lays them out, before the converter
// exists to make them from text.
class LanguageCodeTestPeer {
 public:
  // The offsets count from the start of the text and are not checked here, so they must agree with
  // it. For es-419 the language takes 2 characters, the parent ends at 2, and the region starts at
  // 3 with length 3. A parent_end of 0 makes the parent the root.
  static LanguageCode Inline(absl::string_view text, int language_length, int parent_end,
                             ScriptCode script = NUM_SCRIPT_CODES, int region_begin = 0,
                             int region_length = 0) {
    LanguageCode code(text, language_length);
    code.parent_end_ = parent_end;
    code.script_ = script;
    code.region_begin_ = region_begin;
    code.region_length_ = region_length;
    return code;
  }

  // de-DE-1901-u-co-phonebk-x-foo
  static LanguageCode PhonebookGerman() {
    // The inline text stays empty because the extra record holds the full text. The language
    // length, parent end and region offsets still live in the code itself and index the record's
    // text.
    LanguageCode code = Inline("", 2, 5, NUM_SCRIPT_CODES, 3, 2);
    auto* extra = new LanguageCode::Extra();
    extra->text = "de-DE-1901-u-co-phonebk-x-foo";
    // The first 10 characters, de-DE-1901, come before the extensions. Variant offsets count from
    // the start of the text, but option and private-use offsets count from here: co is at 10 + 3 =
    // 13 and foo at 10 + 16 = 26. Dropping a variant therefore leaves the extension offsets right.
    extra->extension_begin = 10;
    extra->variants.push_front({6, 4});
    // The four numbers are key offset, key length, value offset and value length.
    extra->options.push_front({3, 2, 6, 7});
    extra->private_use_begin = 16;
    extra->private_use_length = 3;
    code.SetExtra(extra);
    return code;
  }

  // en-t-es-MX-u-ca-gregory
  static LanguageCode TransformedEnglish() {
    LanguageCode code = Inline("", 2, 0);
    auto* extra = new LanguageCode::Extra();
    extra->text = "en-t-es-MX-u-ca-gregory";
    extra->extension_begin = 2;
    // Option offsets count past the transform part too: ca lies at 2 + 11 = 13 and gregory at 2 +
    // 14 = 16.
    extra->options.push_front({11, 2, 14, 7});
    // The transform language is a complete code of its own, with offsets into es-MX rather than
    // into the outer text.
    extra->transform_language =
        std::make_unique<LanguageCode>(Inline("es-MX", 2, 2, NUM_SCRIPT_CODES, 3, 2));
    code.SetExtra(extra);
    return code;
  }

  // en-x-foo-bar
  static LanguageCode PrivateEnglish() {
    LanguageCode code = Inline("", 2, 0);
    auto* extra = new LanguageCode::Extra();
    extra->text = "en-x-foo-bar";
    extra->extension_begin = 2;
    extra->private_use_begin = 3;
    // Private use is one span with its inner hyphen, so foo-bar counts 7 characters.
    extra->private_use_length = 7;
    code.SetExtra(extra);
    return code;
  }

  // The code takes over the heap-allocated record, so the caller must not delete it or attach it
  // to a second code.
  static void Attach(LanguageCode* code, LanguageCode::Extra* extra) { code->SetExtra(extra); }

  static bool out_of_line(const LanguageCode& code) { return code.out_of_line_; }
  static int parent_end(const LanguageCode& code) { return code.parent_end_; }
  static int language_length(const LanguageCode& code) { return code.language_length_; }
};

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;
using Peer = LanguageCodeTestPeer;

// The parent ends at 7, just before the hyphen ahead of TW, which leaves zh-Hant.
LanguageCode ZhHantTw() { return Peer::Inline("zh-Hant-TW", 2, 7, Hant, 8, 2); }

// Collects the texts of successive parents, ending with the empty root. The root is its own
// parent, so the loop stops once it gets there, and the limit of 6 steps ends it even if a parent
// never shortens. The i > 0 test lets a walk that starts at the root still record one step.
std::vector<std::string> ParentChain(const LanguageCode& code) {
  std::vector<std::string> chain;
  LanguageCode c = code;
  for (int i = 0; i < 6 && !(c == LanguageCode::ROOT() && i > 0); ++i) {
    c = c.parent();
    chain.emplace_back(c.ToString());
  }
  return chain;
}

TEST(LanguageCodeTest, SharedConstants) {
  EXPECT_EQ(sizeof(LanguageCode), 16u);
  const LanguageCode& root = LanguageCode::ROOT();
  const LanguageCode& und = LanguageCode::UNDEFINED();
  EXPECT_EQ(root.ToString(), "");
  EXPECT_EQ(und.ToString(), "und");
  // Neither constant has a script, region or extension, so both must give the same defaults, with
  // ZZ standing for no region. The root being its own parent is what makes repeated calls to
  // parent() harmless.
  for (const LanguageCode* c : {&root, &und}) {
    EXPECT_EQ(c->script(), NUM_SCRIPT_CODES);
    EXPECT_EQ(static_cast<int>(c->script()), 201);
    EXPECT_FALSE(c->has_script());
    EXPECT_EQ(c->region_subtag().ToString(), "ZZ");
    EXPECT_EQ(c->parent(), root);
    EXPECT_THAT(c->variants(), IsEmpty());
    EXPECT_THAT(c->options(), IsEmpty());
    EXPECT_EQ(c->private_use(), "");
    EXPECT_FALSE(c->transform_language().has_value());
  }
  EXPECT_EQ(root.language_subtag(), root);
  EXPECT_EQ(und.language_subtag(), und);
  EXPECT_EQ(Peer::language_length(und), 3);
  // A second call must return the same object, since callers may hold on to the reference.
  EXPECT_EQ(&LanguageCode::ROOT(), &root);
}

// Equality is the text and nothing else.
TEST(LanguageCodeTest, EqualExactlyWhenTextsAreEqual) {
  const LanguageCode plain("en-US");
  // This code knows its region and the plain one does not, yet the two must compare equal.
  const LanguageCode built = Peer::Inline("en-US", 2, 2, NUM_SCRIPT_CODES, 3, 2);
  EXPECT_EQ(plain, built);
  // Comparison is by exact characters, so case counts and nothing is canonicalized first.
  EXPECT_NE(plain, LanguageCode("en-us"));
  EXPECT_NE(plain, LanguageCode("en-US-"));
  EXPECT_EQ(LanguageCode("und"), LanguageCode::UNDEFINED());
  EXPECT_NE(LanguageCode(""), LanguageCode::UNDEFINED());
  EXPECT_EQ(LanguageCode(""), LanguageCode::ROOT());
  // An out-of-line code equals an inline one with the same text.
  EXPECT_EQ(Peer::PrivateEnglish(), LanguageCode("en-x-foo-bar"));
  // The text has 12 characters and fits either layout, so the pair compared above differs in
  // storage and not in text.
  EXPECT_TRUE(Peer::out_of_line(Peer::PrivateEnglish()));
  EXPECT_FALSE(Peer::out_of_line(LanguageCode("en-x-foo-bar")));
}

TEST(LanguageCodeTest, TextMadeCodesHaveNoSubtags) {
  const LanguageCode plain("en-US");
  EXPECT_EQ(plain.script(), NUM_SCRIPT_CODES);
  EXPECT_FALSE(plain.has_region());
  // A code made from text alone has no recorded subtag boundaries, so nothing is split at the
  // hyphen and the language comes back as undefined. The three-letter abc below is returned whole.
  EXPECT_EQ(plain.language_subtag(), LanguageCode::UNDEFINED());
  EXPECT_EQ(plain.written_language(), LanguageCode::UNDEFINED());
  EXPECT_EQ(LanguageCode("abc").language_subtag(), LanguageCode("abc"));
  EXPECT_EQ(LanguageCode("abcdefghijkl").ToString(), "abcdefghijkl");
}

// The inline limit is strict: 12 characters pass above and 13 abort. The parentheses in the
// expected message are escaped because it is matched as a regular expression.
TEST(LanguageCodeDeathTest, TextOfThirteenCharactersIsFatal) {
  EXPECT_DEATH(LanguageCode("abcdefghijklm"), "length < sizeof\\(canonicalized\\)");
}

TEST(LanguageCodeTest, SubtagsOfInlineCodes) {
  const LanguageCode zh = ZhHantTw();
  EXPECT_EQ(zh.language_subtag().ToString(), "zh");
  // The written language is the language plus the script if there is one, and never the region;
  // en-US therefore gives just en below.
  EXPECT_EQ(zh.written_language().ToString(), "zh-Hant");
  EXPECT_EQ(zh.written_language().script(), Hant);
  EXPECT_EQ(zh.region_subtag().ToString(), "TW");
  EXPECT_THAT(ParentChain(zh), ElementsAre("zh-Hant", "zh", ""));
  EXPECT_EQ(zh.parent().script(), Hant);
  EXPECT_FALSE(zh.parent().has_region());

  const LanguageCode en_us = Peer::Inline("en-US", 2, 2, NUM_SCRIPT_CODES, 3, 2);
  EXPECT_EQ(en_us.written_language().ToString(), "en");
  EXPECT_EQ(en_us.language_subtag().ToString(), "en");

  const LanguageCode es_419 = Peer::Inline("es-419", 2, 2, NUM_SCRIPT_CODES, 3, 3);
  EXPECT_EQ(es_419.region_subtag().ToString(), "419");
  EXPECT_EQ(Peer::Inline("en", 2, 0).region_subtag().ToString(), "ZZ");
  EXPECT_EQ(Peer::Inline("en", 2, 0).written_language().ToString(), "en");
}

TEST(LanguageCodeTest, OutOfLineAccessorsAndParent) {
  const LanguageCode de = Peer::PhonebookGerman();
  EXPECT_EQ(de.ToString(), "de-DE-1901-u-co-phonebk-x-foo");
  EXPECT_THAT(de.variants(), ElementsAre("1901"));
  EXPECT_THAT(de.options(), ElementsAre(Pair("co", "phonebk")));
  EXPECT_THAT(de.transform_options(), IsEmpty());
  EXPECT_EQ(de.private_use(), "foo");
  EXPECT_EQ(de.region_subtag().ToString(), "DE");
  EXPECT_EQ(de.language_subtag().ToString(), "de");
  EXPECT_EQ(de.written_language().ToString(), "de");

  const LanguageCode parent = de.parent();
  // The first parent loses the variant and keeps the extensions, so the record is rebuilt around
  // the shorter text de-DE.
  EXPECT_EQ(parent.ToString(), "de-DE-u-co-phonebk-x-foo");
  EXPECT_THAT(parent.variants(), IsEmpty());
  EXPECT_THAT(parent.options(), ElementsAre(Pair("co", "phonebk")));
  EXPECT_EQ(parent.private_use(), "foo");
  EXPECT_EQ(parent.region_subtag().ToString(), "DE");
  // After the variant is gone the next cut falls before the region, at 2 instead of 5. A stale 5
  // would make the parent return the same text again.
  EXPECT_EQ(Peer::parent_end(parent), 2);
  EXPECT_THAT(ParentChain(de),
              ElementsAre("de-DE-u-co-phonebk-x-foo", "de-u-co-phonebk-x-foo", ""));

  const LanguageCode en = Peer::PrivateEnglish();
  EXPECT_EQ(en.private_use(), "foo-bar");
  EXPECT_THAT(en.options(), IsEmpty());
  EXPECT_THAT(en.transform_options(), IsEmpty());
  // When nothing but the language is left, the parent is the root, and the private-use part goes
  // with it.
  EXPECT_EQ(en.parent(), LanguageCode::ROOT());

  const LanguageCode t = Peer::TransformedEnglish();
  // This must stop the test on failure, because the next lines dereference the optional.
  ASSERT_TRUE(t.transform_language().has_value());
  EXPECT_EQ(t.transform_language()->ToString(), "es-MX");
  EXPECT_EQ(t.transform_language()->region_subtag().ToString(), "MX");
  EXPECT_THAT(t.options(), ElementsAre(Pair("ca", "gregory")));
}

// Variants without extensions: the parent is inline and keeps the region.
TEST(LanguageCodeTest, ParentOfVariantCodeWithoutExtensions) {
  LanguageCode code = Peer::Inline("", 2, 10, Latn, 8, 2);
  auto* extra = new LanguageCode::Extra();
  extra->text = "sl-Latn-IT-rozaj";
  // The text is 16 characters long, so an extension start of 16 means there are no extensions.
  extra->extension_begin = 16;
  extra->variants.push_front({11, 5});
  Peer::Attach(&code, extra);
  EXPECT_THAT(code.variants(), ElementsAre("rozaj"));
  const LanguageCode parent = code.parent();
  // Without extensions the parent sl-Latn-IT has 10 characters, fits in the object and needs no
  // record.
  EXPECT_FALSE(Peer::out_of_line(parent));
  EXPECT_EQ(parent.ToString(), "sl-Latn-IT");
  EXPECT_EQ(parent.script(), Latn);
  EXPECT_EQ(parent.region_subtag().ToString(), "IT");
  EXPECT_THAT(ParentChain(code), ElementsAre("sl-Latn-IT", "sl-Latn", "sl", ""));
}

TEST(LanguageCodeTest, CopyMoveAndDestroyOutOfLineCodes) {
  const LanguageCode original = Peer::TransformedEnglish();

  LanguageCode copy(original);
  EXPECT_EQ(copy, original);
  EXPECT_TRUE(Peer::out_of_line(copy));
  // Sharing one record between two codes would lead to releasing it twice.
  EXPECT_NE(copy.ToString().data(), original.ToString().data());  // a deep copy
  EXPECT_EQ(copy.transform_language()->ToString(), "es-MX");

  LanguageCode moved(std::move(copy));
  EXPECT_EQ(moved, original);
  // The source owns nothing now and can be read, assigned and destroyed.
  EXPECT_FALSE(Peer::out_of_line(copy));
  EXPECT_EQ(copy.ToString(), "");
  copy = Peer::PhonebookGerman();
  EXPECT_EQ(copy.ToString(), "de-DE-1901-u-co-phonebk-x-foo");

  // Assignments over an out-of-line target release its record.
  copy = moved;
  EXPECT_EQ(copy, original);
  copy = LanguageCode("fr");
  EXPECT_EQ(copy.ToString(), "fr");
  EXPECT_FALSE(Peer::out_of_line(copy));
  copy = std::move(moved);
  EXPECT_EQ(copy, original);
  EXPECT_FALSE(Peer::out_of_line(moved));
  moved = std::move(copy);
  EXPECT_EQ(moved, original);

  // Self-assignment changes nothing.
  LanguageCode& alias = moved;
  moved = alias;
  EXPECT_EQ(moved, original);
  // A move onto itself must not release the record before reading from it.
  moved = std::move(alias);
  EXPECT_EQ(moved, original);

  std::vector<LanguageCode> many(100, original);
  // Growing the vector and inserting at the front make it relocate or shift its elements, which
  // runs the copy and move operations on codes that own records.
  many.push_back(Peer::PhonebookGerman());
  many.insert(many.begin(), LanguageCode("en"));
  EXPECT_EQ(many[50], original);
  EXPECT_EQ(many.back().private_use(), "foo");
}

TEST(LanguageCodeTest, Printing) {
  std::ostringstream os;
  // The pointer form of the stream operator must accept null and print a word for it.
  const LanguageCode* null_code = nullptr;
  const LanguageCode de = Peer::PhonebookGerman();
  os << null_code << " " << &de << " " << LanguageCode::UNDEFINED();
  EXPECT_EQ(os.str(), "nullptr de-DE-1901-u-co-phonebk-x-foo und");
}

}  // namespace
}  // namespace i18n_identifiers
