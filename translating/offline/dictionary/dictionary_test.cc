/*
 * Checks loading and look-ups against dictionary files that the BD00 writer builds and the tests
 * write to a scratch directory. Most tests take the same English-German file, change one part of
 * it, open it and compare the status or the phrases found. Damage to the structure must fail
 * loading, while a bad number in the tables must fail only the look-up that reads it. Many error
 * texts are compared too, so rewording one in the dictionary means changing it here.
 */
#include "translating/offline/dictionary/dictionary.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/translator_data/bd00_writer.h"
#include "testing/fixtures/scratch_dir.h"
#include "translating/offline/mobstore/file_handle.h"

namespace translating {
namespace offline {
namespace dictionary {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;
using tolva_testing::Bd00Entry;
using tolva_testing::Bd00File;
using tolva_testing::MakeBd00;
using tolva_testing::WriteBd00;

// Part-of-speech numbers as the file stores them; look-ups return them as "noun", "verb" and
// "human_quality".
constexpr int kNoun = 1;
constexpr int kVerb = 2;
constexpr int kHumanQuality = 21;

// An English-German file with entries in both directions.
Bd00File EnglishGermanBd00() {
  // The first list goes from x to y, the second from y to x. "house" has two nouns and a verb, so
  // both grouping and order show; "run" has a single entry, which makes it easy to damage alone.
  // "rennen" occurs only as a translation.
  Bd00File file = MakeBd00("en", "de",
                           {{"house", "Haus", kNoun},
                            {"house", "Gebäude", kNoun},
                            {"house", "unterbringen", kVerb},
                            {"good morning", "guten Morgen", kHumanQuality},
                            {"run", "rennen", kVerb}},
                           {{"Haus", "house", kNoun}, {"Haus", "home", kNoun}});
  file.build_date = "2023-02-01";
  return file;
}

// Writes the file and opens a dictionary of one direction from its path.
class DictionaryFile {
 public:
  absl::StatusOr<std::unique_ptr<Dictionary>> Open(const Bd00File& file,
                                                   absl::string_view source,
                                                   absl::string_view target) {
    return OpenBytes(WriteBd00(file), source, target);
  }
  absl::StatusOr<std::unique_ptr<Dictionary>> OpenBytes(const std::string& bytes,
                                                        absl::string_view source,
                                                        absl::string_view target) {
    return Dictionary::Create(source, target, dir_.Write("dictionary.bin", bytes));
  }

 private:
  // Tests declare this object before the dictionaries it opens, so the directory object is
  // destroyed after them.
  tolva_testing::ScratchDir dir_;
};

// A refused load names the file.
void ExpectDictionaryError(const absl::StatusOr<std::unique_ptr<Dictionary>>& dictionary,
                           absl::StatusCode code, absl::string_view message) {
  EXPECT_EQ(dictionary.status().code(), code) << dictionary.status();
  // The message is compared whole. Its ending comes from the annotation in Create, which uses the
  // fixed package file name and not the path that was opened.
  EXPECT_EQ(dictionary.status().message(),
            absl::StrCat(message, "; in package file \"dictionary.bin\""));
}

TEST(DictionaryTest, OneFileServesBothDirections) {
  DictionaryFile files;
  absl::StatusOr<std::unique_ptr<Dictionary>> en_de = files.Open(EnglishGermanBd00(), "en", "de");
  ASSERT_TRUE(en_de.ok()) << en_de.status();
  EXPECT_EQ((*en_de)->GetSourceLanguage(), "en");
  EXPECT_EQ((*en_de)->GetTargetLanguage(), "de");
  EXPECT_EQ(*(*en_de)->GetBuildDate(), "2023-02-01");

  absl::StatusOr<Dictionary::LookupResult> house = (*en_de)->Lookup("house");
  ASSERT_TRUE(house.ok()) << house.status();
  // Entries of one part of speech keep their file order.
  EXPECT_THAT(*house, UnorderedElementsAre(Pair("noun", ElementsAre("Haus", "Gebäude")),
                                           Pair("verb", ElementsAre("unterbringen"))));
  EXPECT_THAT(*(*en_de)->Lookup("good morning"),
              UnorderedElementsAre(Pair("human_quality", ElementsAre("guten Morgen"))));

  // The same content with the roles swapped: the German trie is now searched and the English one
  // spells the results, through the y-to-x mapping.
  absl::StatusOr<std::unique_ptr<Dictionary>> de_en = files.Open(EnglishGermanBd00(), "de", "en");
  ASSERT_TRUE(de_en.ok()) << de_en.status();
  EXPECT_EQ((*de_en)->GetSourceLanguage(), "de");
  EXPECT_THAT(*(*de_en)->Lookup("Haus"),
              UnorderedElementsAre(Pair("noun", ElementsAre("house", "home"))));
  // German phrases of the other direction only are in the trie without
  // entries of their own.
  EXPECT_THAT(*(*de_en)->Lookup("rennen"), IsEmpty());
}

TEST(DictionaryTest, PhrasesNotInTheTrieGiveAnEmptyResult) {
  DictionaryFile files;
  absl::StatusOr<std::unique_ptr<Dictionary>> dictionary =
      files.Open(EnglishGermanBd00(), "en", "de");
  ASSERT_TRUE(dictionary.ok()) << dictionary.status();
  // Near misses of stored phrases: another case, a prefix, a longer word, empty text and a doubled
  // space. Look-ups match whole keys only, and a miss is an empty result with an OK status.
  for (const char* text : {"House", "hous", "houses", "", "good  morning"}) {
    absl::StatusOr<Dictionary::LookupResult> result = (*dictionary)->Lookup(text);
    ASSERT_TRUE(result.ok()) << text << ": " << result.status();
    EXPECT_THAT(*result, IsEmpty()) << text;
  }
}

TEST(DictionaryTest, OptionalFieldsMayBeAbsent) {
  Bd00File file = EnglishGermanBd00();
  file.build_date.reset();
  file.y_to_x.reset();  // only en->de is served
  // Loading and look-ups read neither text, so setting them must change nothing.
  file.leading_text = "leading";
  file.trailing_text = "trailing";
  DictionaryFile files;
  absl::StatusOr<std::unique_ptr<Dictionary>> dictionary = files.Open(file, "en", "de");
  ASSERT_TRUE(dictionary.ok()) << dictionary.status();
  EXPECT_EQ(*(*dictionary)->GetBuildDate(), "");
  EXPECT_THAT(*(*dictionary)->Lookup("run"),
              UnorderedElementsAre(Pair("verb", ElementsAre("rennen"))));

  // The languages do fit this direction, so the load gets past the language check and fails on the
  // absent mapping: INTERNAL, not INVALID_ARGUMENT.
  ExpectDictionaryError(files.Open(file, "de", "en"), absl::StatusCode::kInternal,
                        "source to target mapping doesn't exist.");
}

TEST(DictionaryTest, CreateFromAnOpenFileKeepsItsShare) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("dictionary.bin", WriteBd00(EnglishGermanBd00()));
  absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>> file =
      mobstore::FileHandle::Create(path);
  ASSERT_TRUE(file.ok()) << file.status();
  absl::StatusOr<std::unique_ptr<Dictionary>> dictionary =
      Dictionary::Create("en", "de", *std::move(file));
  ASSERT_TRUE(dictionary.ok()) << dictionary.status();
  // The handle was moved into Create; overwriting the variable makes sure that the test holds no
  // share, so only the dictionary can keep the file mapped.
  file = absl::UnknownError("dropped");
  // Look-ups read the mapped bytes and do not open the path again, so they must work after the
  // file's name is gone.
  std::filesystem::remove(path);
  EXPECT_THAT(*(*dictionary)->Lookup("run"),
              UnorderedElementsAre(Pair("verb", ElementsAre("rennen"))));

  // Opening the same path now fails, which shows that the look-up above did not depend on it.
  absl::StatusOr<std::unique_ptr<Dictionary>> missing = Dictionary::Create("en", "de", path);
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kNotFound) << missing.status();
}

TEST(DictionaryTest, BytesThatAreNoDictionaryAreRefused) {
  const std::string good = WriteBd00(EnglishGermanBd00());
  Bd00File other_identifier = EnglishGermanBd00();
  // Everything else in this file is well formed, so only the identifier check can refuse it.
  other_identifier.file_identifier = "BD01";
  // A flat buffer starts with the 32-bit little-endian offset of its root table; the next
  // assignment replaces the lowest byte of it.
  std::string bad_offset = good;
  bad_offset[0] = '\x7f';  // root table beyond the end
  // Plain text, a bare start with the right identifier but no table, a wrong identifier, half a
  // file and a changed root offset. The length 8 is given explicitly because the literal begins
  // with zero bytes, at which a C string would end.
  for (const std::string& bytes :
       {std::string("not a dictionary"), std::string("\0\0\0\0BD00", 8),
        WriteBd00(other_identifier), good.substr(0, good.size() / 2), bad_offset}) {
    DictionaryFile files;
    ExpectDictionaryError(files.OpenBytes(bytes, "en", "de"), absl::StatusCode::kInternal,
                          "Dictionary flatbuffer corrupted.");
  }
}

TEST(DictionaryTest, LanguagesMustMatchOneDirection) {
  DictionaryFile files;
  // In the first two pairs only one side fits. In "en" to "en", x fits both roles but y neither.
  // "en-GB" keeps its region when normalised and so is not "en", unlike "en-US" in the next test.
  // These codes normalise to themselves, so the message can be built from them directly.
  for (const auto& [source, target] : {std::pair<const char*, const char*>{"en", "fr"},
                                       {"fr", "de"}, {"en", "en"}, {"en-GB", "de"}}) {
    ExpectDictionaryError(files.Open(EnglishGermanBd00(), source, target),
                          absl::StatusCode::kInvalidArgument,
                          absl::StrCat("source or target lang codes are not valid. "
                                       "source_lang_code: ", source, " target_lang_code: ",
                                       target, " x_lang_code: en y_lang_code: de"));
  }
  // Missing codes are read as empty text, which stays empty when normalised and does not become
  // "und"; the message therefore has nothing after each label.
  Bd00File no_codes = EnglishGermanBd00();
  no_codes.x_lang_code.reset();
  no_codes.y_lang_code.reset();
  ExpectDictionaryError(files.Open(no_codes, "en", "de"), absl::StatusCode::kInvalidArgument,
                        "source or target lang codes are not valid. source_lang_code: en "
                        "target_lang_code: de x_lang_code:  y_lang_code: ");
}

TEST(DictionaryTest, LanguagesAreComparedAsEngineCodes) {
  struct Case {
    const char* x;  // the file's codes
    const char* y;
    const char* source;  // the dictionary's
    const char* target;
    // True when source matches x; false when source matches y and the roles are swapped.
    bool x_to_y;  // which direction is served
    const char* normalized_source;
  };
  // The rows vary case, region, separator and old or new names of a language. In the fourth, "he"
  // becomes "iw" and "zh-CN" becomes "zh", so both sides match only after normalising; the fifth
  // does the same with the roles swapped.
  const Case cases[] = {
      {"en", "de", "EN", "de", true, "en"},
      {"en", "de", "en-US", "de-DE", true, "en"},
      {"en", "de", "de_DE", "en", false, "de"},
      {"iw", "zh-CN", "he", "zh", true, "iw"},
      {"he", "zh", "zh-CN", "iw", false, "zh"},
      {"zh-TW", "en", "zh-Hant", "en", true, "zh-Hant"},
      {"pt-BR", "en", "en", "pt", false, "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(absl::StrCat(c.x, "-", c.y, " as ", c.source, "-", c.target));
    // Only the labels change; the phrases stay English and German. "run" is a key of the x trie
    // and "Haus" of the y trie, so a wrong choice of direction would find nothing. The size counts
    // parts of speech, not phrases: "Haus" has two translations but one group.
    Bd00File file = EnglishGermanBd00();
    file.x_lang_code = c.x;
    file.y_lang_code = c.y;
    DictionaryFile files;
    absl::StatusOr<std::unique_ptr<Dictionary>> dictionary = files.Open(file, c.source, c.target);
    ASSERT_TRUE(dictionary.ok()) << dictionary.status();
    EXPECT_EQ((*dictionary)->GetSourceLanguage(), c.normalized_source);
    // The English-German entries tell which mapping was chosen.
    EXPECT_THAT(*(*dictionary)->Lookup(c.x_to_y ? "run" : "Haus"), testing::SizeIs(1));
  }

  // Codes that do not normalise become "und" alike; they match only when
  // written alike.
  Bd00File unknown = EnglishGermanBd00();
  unknown.x_lang_code = "!!";
  DictionaryFile files;
  ExpectDictionaryError(files.Open(unknown, "??", "de"), absl::StatusCode::kInvalidArgument,
                        "source or target lang codes are not valid. source_lang_code: und "
                        "target_lang_code: de x_lang_code: und y_lang_code: de");
  // The same unknown code on both sides is compared as text and matches.
  EXPECT_TRUE(files.Open(unknown, "!!", "de").ok());
}

TEST(DictionaryTest, MissingOrMismatchedTablesFailLoading) {
  struct Case {
    const char* name;
    // Changes the file before it is written. The lambdas below capture nothing, so they convert to
    // this plain function pointer.
    void (*damage)(Bd00File&);
    const char* message;
  };
  // The rows follow the order of the checks in Load, and each breaks one table so that the earlier
  // checks still pass. The last two change only one vector of a pair: count loses an element, and
  // part_of_speech gains one.
  const Case cases[] = {
      {"no x trie", [](Bd00File& f) { f.x_trie.reset(); }, "Empty trie(s)."},
      {"no y trie", [](Bd00File& f) { f.y_trie.reset(); }, "Empty trie(s)."},
      {"no mapping", [](Bd00File& f) { f.x_to_y.reset(); },
       "source to target mapping doesn't exist."},
      {"no index", [](Bd00File& f) { f.x_to_y->write_index = false; },
       "source to target mapping without index or content."},
      {"no content", [](Bd00File& f) { f.x_to_y->write_content = false; },
       "source to target mapping without index or content."},
      {"no start", [](Bd00File& f) { f.x_to_y->start.reset(); }, "index vector missing."},
      {"no count", [](Bd00File& f) { f.x_to_y->count.reset(); }, "index vector missing."},
      {"no target ids", [](Bd00File& f) { f.x_to_y->target_id.reset(); },
       "content vector missing."},
      {"no parts of speech", [](Bd00File& f) { f.x_to_y->part_of_speech.reset(); },
       "content vector missing."},
      {"index sizes", [](Bd00File& f) { f.x_to_y->count->pop_back(); },
       "index vector size mismatch."},
      {"content sizes", [](Bd00File& f) { f.x_to_y->part_of_speech->push_back(kNoun); },
       "content vector size mismatch."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bd00File file = EnglishGermanBd00();
    c.damage(file);
    DictionaryFile files;
    ExpectDictionaryError(files.Open(file, "en", "de"), absl::StatusCode::kInternal, c.message);
  }
  // The unused direction's mapping is not looked at.
  Bd00File file = EnglishGermanBd00();
  // Opened from "en" to "de", only x_to_y is used, so damage to the other mapping must not matter.
  file.y_to_x->write_index = false;
  DictionaryFile files;
  EXPECT_TRUE(files.Open(file, "en", "de").ok());
}

TEST(DictionaryTest, DamagedTrieImagesFailLoadingWithoutEndingTheProcess) {
  // For "en" to "de" the y trie is the target. The x trie stays intact and is mapped first, so the
  // error must come from the second image.
  const std::string image = *EnglishGermanBd00().y_trie;
  std::string flipped_header = image;
  // Exclusive or with a non-zero value changes the byte whatever it was.
  flipped_header[0] ^= 0x55;
  // Eight bytes of 0xff make a 64-bit size of 18446744073709551615, far more than the image holds.
  std::string huge_size = image;
  // The first vector's byte count right after the 16-byte header.
  for (int i = 16; i < 24; ++i) huge_size[i] = '\xff';
  // The empty string still writes a trie field, only one of length 0. It therefore gets past the
  // "Empty trie(s)." check, which looks for an absent field, and must be refused when the image is
  // checked.
  for (const std::string& damaged :
       {std::string(), std::string("garbage"), image.substr(0, image.size() / 2),
        flipped_header, huge_size}) {
    Bd00File file = EnglishGermanBd00();
    file.y_trie = damaged;
    DictionaryFile files;
    absl::StatusOr<std::unique_ptr<Dictionary>> dictionary = files.Open(file, "en", "de");
    EXPECT_EQ(dictionary.status().code(), absl::StatusCode::kInternal) << dictionary.status();
    // Only the common beginning is compared, as the rest of the text depends on which defect was
    // found.
    EXPECT_THAT(dictionary.status().message(), HasSubstr("Dictionary trie corrupted"));
  }
}

TEST(DictionaryTest, BadEntriesFailThatLookupOnly) {
  Bd00File file = EnglishGermanBd00();
  // The key id is the position in start and count, so it leads to the phrase's own entries.
  const int house = tolva_testing::MarisaKeyId(*file.x_trie, "house");
  const int run = tolva_testing::MarisaKeyId(*file.x_trie, "run");
  // start gives the position of the phrase's first entry in the content vectors. The two
  // assignments below damage that one entry for each phrase: a part of speech without a name, and
  // a negative target id.
  const uint32_t house_start = (*file.x_to_y->start)[house];
  const uint32_t run_start = (*file.x_to_y->start)[run];
  (*file.x_to_y->part_of_speech)[house_start] = 0;
  (*file.x_to_y->target_id)[run_start] = -1;
  DictionaryFile files;
  absl::StatusOr<std::unique_ptr<Dictionary>> dictionary = files.Open(file, "en", "de");
  // Loading compares the sizes of the tables and not the numbers in them, so it must succeed.
  ASSERT_TRUE(dictionary.ok()) << dictionary.status();

  // "house" has two more entries that are intact, but one bad group fails the whole look-up; no
  // partial result is returned.
  absl::StatusOr<Dictionary::LookupResult> result = (*dictionary)->Lookup("house");
  EXPECT_EQ(result.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(result.status().message(), "Cannot convert: 0 to its Part of Speech Name");

  result = (*dictionary)->Lookup("run");
  EXPECT_EQ(result.status().code(), absl::StatusCode::kInternal);
  // RET_CHECK puts the text of its condition into the message, so renaming that variable in Lookup
  // breaks this expectation.
  EXPECT_THAT(result.status().message(), HasSubstr("phrase_encoding >= 0"));
  EXPECT_THAT(result.status().message(), HasSubstr("Invalid target phrase encoding."));

  // Other phrases still work.
  EXPECT_THAT(*(*dictionary)->Lookup("good morning"),
              UnorderedElementsAre(Pair("human_quality", ElementsAre("guten Morgen"))));
}

TEST(DictionaryTest, EntriesPointingOutsideTheTablesFailTheLookup) {
  const Bd00File base = EnglishGermanBd00();
  const int run = tolva_testing::MarisaKeyId(*base.x_trie, "run");
  // The German trie holds these five phrases with ids 0 to 4, so 5 is the first id past its end.
  const int german_phrases = 5;  // Haus, Gebäude, unterbringen, guten Morgen, rennen

  Bd00File past_trie = base;
  (*past_trie.x_to_y->target_id)[(*past_trie.x_to_y->start)[run]] = german_phrases;
  // There are five entries, so "run" now starts at 5; with its count of 1 the end is 6, one more
  // than the content holds.
  Bd00File past_content = base;
  (*past_content.x_to_y->start)[run] = past_content.x_to_y->target_id->size();
  Bd00File wrapping = base;
  (*wrapping.x_to_y->start)[run] = UINT32_MAX;  // start + count wraps in 32 bits
  // Ids 0 to run - 1 remain, which makes "run" the first phrase without a place in the index. Both
  // vectors are cut alike, or loading would already fail on their sizes.
  Bd00File short_index = base;
  short_index.x_to_y->start->resize(run);
  short_index.x_to_y->count->resize(run);
  // The phrase stays in the trie but has no entries. This look-up succeeds, so it is tested after
  // the table of failures.
  Bd00File no_entries = base;
  (*no_entries.x_to_y->count)[run] = 0;

  struct Case {
    const char* name;
    // Points at the files declared above, which must therefore outlive the table.
    const Bd00File* file;
    absl::StatusCode code;
    std::string message;
  };
  const Case cases[] = {
      {"target id past the trie", &past_trie, absl::StatusCode::kInternal,
       "phrase_encoding < target_trie_.size()"},
      {"entries past the content", &past_content, absl::StatusCode::kOutOfRange,
       "Looking up index greater or equal to content vector size."},
      {"wrapping start", &wrapping, absl::StatusCode::kOutOfRange,
       "Looking up index greater or equal to content vector size."},
      {"phrase beyond the index", &short_index, absl::StatusCode::kInvalidArgument,
       absl::StrCat("Source encoding: ", run, " is not valid.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DictionaryFile files;
    absl::StatusOr<std::unique_ptr<Dictionary>> dictionary = files.Open(*c.file, "en", "de");
    // Each of these files loads; the damage may show only when "run" is looked up.
    ASSERT_TRUE(dictionary.ok()) << dictionary.status();
    absl::StatusOr<Dictionary::LookupResult> result = (*dictionary)->Lookup("run");
    EXPECT_EQ(result.status().code(), c.code) << result.status();
    EXPECT_THAT(result.status().message(), HasSubstr(c.message));
  }

  DictionaryFile files;
  absl::StatusOr<std::unique_ptr<Dictionary>> dictionary = files.Open(no_entries, "en", "de");
  ASSERT_TRUE(dictionary.ok()) << dictionary.status();
  // With a count of 0 the run of entries ends where it starts, so nothing is read and the result
  // is the same as for an unknown phrase.
  absl::StatusOr<Dictionary::LookupResult> result = (*dictionary)->Lookup("run");
  ASSERT_TRUE(result.ok()) << result.status();
  EXPECT_THAT(*result, IsEmpty());
}

}  // namespace
}  // namespace dictionary
}  // namespace offline
}  // namespace translating
