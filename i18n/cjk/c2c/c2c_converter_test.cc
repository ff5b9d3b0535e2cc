/*
 * Tests script conversion at two levels: through C2CConverter, over the compiled-in dictionaries
 * or a small test set, and directly on C2CConverter021606. The test set is served by a factory
 * registered as "C2CTestConverter", which also records the version it was given, so that the
 * parsing of names can be observed. The cases cover matching order, ill-formed input, buffer
 * sizes, choice of direction, dictionary loading, fatal configuration and use from several
 * threads. The c2c_converter flag is shared by the whole process, so the test that changes it sets
 * it back.
 */
#include "i18n/cjk/c2c/c2c_converter.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "base/flags/commandlineflags.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/cjk/c2c/c2c_converter_021606.h"
#include "i18n/identifiers/language_code_converter.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/cjk_data/sorted_array_writer.h"
#include "util/utf8/unicode/unilib.h"

namespace c2c_converter_test {

using ::c2c_021606_production::C2CConverter021606;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Characters of the small test dictionaries: A 甲, B 乙, C 丙, D 丁.
// Pairs BC and DB are in the bigram table; AB is not.
const tolva_testing::C2CTestDictionaries& C2CTestTables() {
  // The lists are characters and pairs to traditional, then characters and pairs to simplified.
  // The reverse tables hold just one entry each, 子 and 辰巳. The object is never deleted, because
  // the blobs must outlive every converter made from them.
  static const auto* const tables = new tolva_testing::C2CTestDictionaries(
      {{"甲", "子"}, {"乙", "丑"}, {"丙", "寅"}, {"丁", "卯"}},
      {{"乙丙", "辰巳"}, {"丁乙", "午未"}, {"丁甲", "申酉"}}, {{"子", "甲"}}, {{"辰巳", "乙丙"}});
  return *tables;
}

// Shared by all test converters and overwritten whenever the factory runs, so a test must read it
// right after constructing the converter it asks about.
std::string* LastC2CTestVersion() {
  static auto* const version = new std::string;
  return version;
}

// A null version is recorded as "(null)", which keeps a name without a version distinct from one
// with an empty version.
C2CConverterInterface* NewC2CTestConverter(const char* version) {
  *LastC2CTestVersion() = version == nullptr ? "(null)" : version;
  absl::StatusOr<std::unique_ptr<C2CConverter021606>> impl =
      C2CConverter021606::Create(C2CTestTables().table_of_contents());
  // A factory can only return a pointer, so a failed load ends the process here instead of being
  // reported.
  CHECK(impl.ok()) << impl.status();
  return impl->release();
}

// Runs during static initialization, so the name is known before any test starts. The dictionaries
// are not built until the factory is first called.
TOLVA_REGISTER_FACTORY(C2CConverterInterfaceRegisterer, "C2CTestConverter", &NewC2CTestConverter);

// Takes the text by value, since conversion is in place. It expects success, so it does not suit
// empty text, for which ConvertString answers false.
std::string Converted(const C2CConverter& converter, std::string text, C2CDirection direction) {
  EXPECT_TRUE(converter.ConvertString(&text, direction)) << text;
  return text;
}

TEST(C2CConverterTest, EmptyInputIsNotConverted) {
  const C2CConverter converter;
  std::string text;
  EXPECT_FALSE(converter.ConvertString(&text, SC2TC));
  EXPECT_EQ(text, "");
  // The buffer and length are filled beforehand to show that a refused conversion changes neither.
  char out[4] = "xyz";
  int len = 4;
  EXPECT_FALSE(converter.Convert("", 0, out, &len, TC2SC));
  EXPECT_EQ(len, 4);
  EXPECT_STREQ(out, "xyz");
}

// Text without Chinese letters comes back as it was, but for ill-formed
// bytes, each of which becomes a space.
TEST(C2CConverterTest, OtherTextIsCopied) {
  const C2CConverter converter;
  // Kana and Hangul syllables take three bytes, as common Chinese characters do, so byte length
  // alone must not lead to a conversion. The literal after \xFF is split because 'b' is a hex
  // digit and would otherwise join the escape.
  const struct {
    std::string in, out;
  } cases[] = {
      {"Hello, world! 123", "Hello, world! 123"},
      {"こんにちは", "こんにちは"},
      {"안녕하세요", "안녕하세요"},
      {"Ünïcödé \U0001F600", "Ünïcödé \U0001F600"},
      {"a\xFF" "b\xC3", "a b "},
      {"\xE5\xA4", "  "},  // 头 cut short
      {std::string("x\0y", 3), std::string("x\0y", 3)},
  };
  for (const auto& c : cases) {
    for (C2CDirection direction : {SC2TC, TC2SC}) {
      const GuardedBuffer in(c.in);
      // Exactly the input's size, the smallest capacity Convert accepts.
      std::vector<char> out(c.in.size());
      int len = static_cast<int>(out.size());
      ASSERT_TRUE(converter.Convert(in.data(), in.size(), out.data(), &len, direction)) << c.in;
      EXPECT_EQ(std::string(out.data(), len), c.out) << c.in;
    }
  }
}

TEST(C2CConverterTest, IllFormedBytesDoNotStopConversion) {
  const C2CConverter converter;
  // 头 is E5 A4 B4. The two bytes left over become a space each, so five bytes go in and five come
  // out.
  EXPECT_EQ(Converted(converter, "\xE5\xA4\xB4\xE5\xA4", SC2TC), "頭  ");
  // The stray byte separates the pair, so 发 is converted alone, to 發 and not 髮.
  EXPECT_EQ(Converted(converter, "头\x80发", SC2TC), "頭 發");
}

TEST(C2CConverterTest, OutputBufferOneByteShort) {
  const C2CConverter converter;
  const std::string in = "头发";
  // Two characters of three bytes make 6, less one is 5: the two numbers in the expected message.
  // The fill of 'x' shows that nothing was written.
  std::string out(in.size() - 1, 'x');
  int len = static_cast<int>(out.size());
  LogCapture log;
  EXPECT_FALSE(converter.Convert(in.data(), static_cast<int>(in.size()), out.data(), &len, SC2TC));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("C2CConverter::Convert(): output buffer size (5) too small; it should be "
                          "at least as large as the input size (6)"));
  EXPECT_EQ(out, "xxxxx");
  EXPECT_EQ(len, 5);
}

// The compiled-in dictionaries: a pair beats its characters, and pairs
// never form across other characters.
TEST(C2CConverterTest, ShippedDictionaries) {
  const C2CConverter converter;
  // The same 发 gives 髮 directly after 头 but 發 when a space or digit stands between them. 畫 behaves
  // likewise in the other direction: 划 after 計, 画 elsewhere.
  const struct {
    const char* in;
    C2CDirection direction;
    const char* out;
  } cases[] = {
      {"头发", SC2TC, "頭髮"},          // 发 alone is 發
      {"发", SC2TC, "發"},
      {"头 发", SC2TC, "頭 發"},
      {"头1发", SC2TC, "頭1發"},
      {"干净的头发。", SC2TC, "乾淨的頭髮。"},
      {"他说: 头发!", SC2TC, "他說: 頭髮!"},
      {"頭髮", TC2SC, "头发"},
      {"計畫", TC2SC, "计划"},          // 畫 alone is 画
      {"畫", TC2SC, "画"},
      {"計 畫", TC2SC, "计 画"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Converted(converter, c.in, c.direction), c.out) << c.in;
  }
}

// Greedy matching with a two-character window, over the test tables.
TEST(C2CConverterTest, PairsAreMatchedGreedilyFromTheLeft) {
  const C2CConverter converter("C2CTestConverter");
  // In 甲乙丙 the pair 甲乙 is not found, so 甲 becomes 子 and matching moves on one character, where 乙丙
  // is found. In 丁乙丙 the pair 丁乙 takes six bytes at once, so 乙丙 is never tried and 丙 becomes 寅.
  // The directions 0 and 7 are not SC2TC and so use the reverse tables, which turn 子 into 甲.
  const struct {
    const char* in;
    C2CDirection direction;
    const char* out;
  } cases[] = {
      {"乙丙", SC2TC, "辰巳"},        // the pair, not 丑寅
      {"甲乙丙", SC2TC, "子辰巳"},    // AB absent: A alone, then BC
      {"丁乙丙", SC2TC, "午未寅"},    // DB present: C alone
      {"丁乙丁乙", SC2TC, "午未午未"},
      {"丁 乙", SC2TC, "卯 丑"},
      {"丁1乙", SC2TC, "卯1丑"},
      {"丁,乙", SC2TC, "卯,丑"},
      {"丁\U00020000乙", SC2TC, "卯\U00020000丑"},
      {"戊丁甲", SC2TC, "戊申酉"},    // not in the tables: copied
      {"子辰巳", TC2SC, "甲乙丙"},
      {"子", SC2TC, "子"},
      {"子", static_cast<C2CDirection>(0), "甲"},
      {"子", static_cast<C2CDirection>(7), "甲"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Converted(converter, c.in, c.direction), c.out) << c.in << " " << c.direction;
  }
}

// The implementation alone, on runs the converter would not hand it.
TEST(C2CConverterTest, ImplementationCopiesOtherLengths) {
  absl::StatusOr<std::unique_ptr<C2CConverter021606>> impl =
      C2CConverter021606::Create(C2CTestTables().table_of_contents());
  ASSERT_TRUE(impl.ok()) << impl.status();
  // The cut character shows a difference between the levels: the implementation copies the bytes
  // E4 B9 as they are, while C2CConverter would put out spaces. Only five bytes are there, so no
  // pair is looked up.
  const struct {
    std::string in, out;
  } cases[] = {
      {"丁\U00020000乙", "卯\U00020000丑"},  // a four-byte character ends the pair
      {"丁乙", "午未"},
      {"丁\xE4\xB9", "卯\xE4\xB9"},          // a cut character is copied
      {"a丁", "a卯"},
  };
  for (const auto& c : cases) {
    const GuardedBuffer in(c.in);
    std::string out(c.in.size(), '\0');
    int len = static_cast<int>(out.size());
    ASSERT_TRUE((*impl)->Convert(in.data(), in.size(), out.data(), &len, SC2TC));
    EXPECT_EQ(len, static_cast<int>(c.in.size()));
    EXPECT_EQ(out, c.out);
    // The flagged form ignores its flag.
    len = static_cast<int>(out.size());
    ASSERT_TRUE((*impl)->Convert(in.data(), in.size(), out.data(), &len, SC2TC, true));
    EXPECT_EQ(out, c.out);
  }
  std::string out(6, '\0');
  // One less than the six bytes of 丁乙, so the implementation must refuse by itself, without the
  // check in C2CConverter.
  int len = 5;
  EXPECT_FALSE((*impl)->Convert("丁乙", 6, out.data(), &len, SC2TC));
}

TEST(C2CConverterTest, DictionaryLoadFailures) {
  struct Case {
    const char* what;
    // Each case changes one thing in a fresh set of dictionaries. The lambdas capture nothing,
    // which lets them convert to this plain function pointer.
    void (*damage)(tolva_testing::C2CTestDictionaries*);
    const char* message;
  };
  const Case cases[] = {
      {"unknown name", [](tolva_testing::C2CTestDictionaries* d) {
         d->mutable_entries()[1].name = "C2C.dic.sc2tc_trigram";
       }, "unknown dictionary \"C2C.dic.sc2tc_trigram\""},
      {"missing table", [](tolva_testing::C2CTestDictionaries* d) {
         // A null name ends the list, so the fourth dictionary is never seen and its slot stays
         // empty.
         d->mutable_entries()[3] = {nullptr, nullptr, 0, {}};
       }, "sc2tc_unigram_loaded && sc2tc_bigram_loaded && tc2sc_unigram_loaded && "
          "tc2sc_bigram_loaded"},
      {"malformed blob", [](tolva_testing::C2CTestDictionaries* d) {
         d->mutable_entries()[2].size -= 1;
       }, "C2C.dic.tc2sc_unigram: malformed sorted array: (data - orig_data) == data_size"},
      {"pairs as characters", [](tolva_testing::C2CTestDictionaries* d) {
         // The blob of pairs is well-formed, so it parses and is refused only by the width check:
         // 6 bytes where a character table needs 3.
         d->mutable_entries()[0].data = d->blob(1).data();
         d->mutable_entries()[0].size = d->blob(1).size();
       }, "C2C.dic.sc2tc_unigram does not map 3 bytes to 3 bytes"},
      {"no bytes", [](tolva_testing::C2CTestDictionaries* d) {
         d->mutable_entries()[0].data = nullptr;
       }, "has no valid bytes"},
      {"too large", [](tolva_testing::C2CTestDictionaries* d) {
         // 2^40 is far above the limit of 2^31 - 1. The size is refused before the data is read,
         // so the blob need not be that large.
         d->mutable_entries()[0].size = uint64_t{1} << 40;
       }, "has no valid bytes"},
  };
  for (const Case& c : cases) {
    tolva_testing::C2CTestDictionaries dicts({}, {}, {}, {});
    // Empty dictionaries load without error, which shows that the failure below comes from the
    // damage alone.
    ASSERT_TRUE(C2CConverter021606::Create(dicts.table_of_contents()).ok());
    c.damage(&dicts);
    absl::StatusOr<std::unique_ptr<C2CConverter021606>> impl =
        C2CConverter021606::Create(dicts.table_of_contents());
    ASSERT_FALSE(impl.ok()) << c.what;
    EXPECT_EQ(impl.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(impl.status().message(), HasSubstr(c.message)) << c.what;
  }
  EXPECT_FALSE(C2CConverter021606::Create(nullptr).ok());
}

TEST(C2CConverterTest, LanguageChoosesTheDirection) {
  const C2CConverter converter;
  const i18n_identifiers::LanguageCodeConverter* codes =
      i18n_identifiers::LanguageCodeConverter::GetSingleton();
  // The code or language names the script the text is in, not the one wanted: "zh-TW" with 頭髮
  // gives 头发, and "zh-CN" with 头发 gives 頭髮. The Japanese and English rows hold Chinese characters
  // to show that the language decides, not the text.
  const struct {
    const char* code;
    i18n::languages::Language language;
    const char* in;
    const char* out;
  } cases[] = {
      {"zh-TW", i18n::languages::CHINESE_T, "頭髮", "头发"},
      {"zh-Hant", i18n::languages::CHINESE_T, "頭髮", "头发"},
      {"zh", i18n::languages::CHINESE, "头发", "頭髮"},
      {"zh-CN", i18n::languages::CHINESE, "头发", "頭髮"},
      {"ja", i18n::languages::JAPANESE, "头发", "头发"},
      {"en", i18n::languages::ENGLISH, "頭髮", "頭髮"},
  };
  for (const auto& c : cases) {
    std::string by_code = c.in;
    EXPECT_TRUE(converter.ConvertString(&by_code, codes->FromOther(c.code)));
    EXPECT_EQ(by_code, c.out) << c.code;
    std::string by_language = c.in;
    EXPECT_TRUE(converter.ConvertString(&by_language, c.language));
    EXPECT_EQ(by_language, c.out) << c.code;
  }
  // Nothing to change is still an answer for other languages, but not for
  // Chinese.
  std::string empty;
  EXPECT_TRUE(converter.ConvertString(&empty, i18n::languages::ENGLISH));
  EXPECT_FALSE(converter.ConvertString(&empty, i18n::languages::CHINESE));
}

TEST(C2CConverterTest, ImplementationByName) {
  EXPECT_TRUE(C2CConverterInterfaceRegisterer::IsValidName("C2CConverter021606"));
  // Six digits alone expand to this name. It is not registered in this program, which the "123456"
  // case of the death test relies on.
  EXPECT_FALSE(C2CConverterInterfaceRegisterer::IsValidName("C2CConverterBTWrapper"));
  const auto* entry =
      util_registration::internal::GetRegistry<C2CConverterInterfaceRegisterer::Function>().Find(
          "C2CConverter021606");
  ASSERT_NE(entry, nullptr);
  // This is the path written out in the registration, not the path of the source file that
  // contains it.
  EXPECT_THAT(entry->filename, HasSubstr("c2c_021606_production/c2c-converter-register"));

  // The implementation is created in the constructor, so the recorded version can be read at once.
  C2CConverter with_version("C2CTestConverter+0216");
  EXPECT_EQ(*LastC2CTestVersion(), "0216");
  C2CConverter without_version("C2CTestConverter");
  EXPECT_EQ(*LastC2CTestVersion(), "(null)");

  // The default constructor follows the flag.
  ASSERT_FALSE(SetCommandLineOption("c2c_converter", "C2CTestConverter+flag").empty());
  C2CConverter from_flag;
  EXPECT_EQ(*LastC2CTestVersion(), "flag");
  EXPECT_EQ(Converted(from_flag, "乙丙", SC2TC), "辰巳");
  // Puts the flag back to its default for later tests in this process. The compiled-in
  // dictionaries leave 乙丙 alone, which tells the two implementations apart.
  ASSERT_FALSE(SetCommandLineOption("c2c_converter", "C2CConverter021606").empty());
  EXPECT_EQ(Converted(C2CConverter(), "乙丙", SC2TC), "乙丙");
}

// googletest runs suites whose names end in "DeathTest" before the others, and so ahead of the
// test that starts threads.
TEST(C2CConverterDeathTest, ConfigurationErrorsEndTheProcess) {
  // The second argument is a pattern matched against the dying process's error output. These are
  // pieces of the failed conditions, so rewording a check in the converter breaks the match.
  EXPECT_DEATH(C2CConverter(nullptr), "module_and_version != nullptr");
  // Expands to "C2CConverterBTWrapper+123456", whose name part is not registered.
  EXPECT_DEATH(C2CConverter("123456"), "IsValidName");
  EXPECT_DEATH(C2CConverter("NoSuchConverter"), "IsValidName");
  // Two '+' signs split the string into three parts, where at most a name and a version are
  // allowed.
  EXPECT_DEATH(C2CConverter("C2CTestConverter+1+2"), "split.size");
  const C2CConverter converter;
  EXPECT_DEATH(converter.ConvertString(nullptr, SC2TC), "utf8str");
  EXPECT_DEATH(converter.ConvertString(nullptr, i18n::languages::CHINESE), "utf8str");
}

// Texts longer than the stack buffers, and random bytes: output as long as
// the input, well-formed, and the same as converting the pieces between
// spaces one by one.
TEST(C2CConverterTest, LongAndRandomTexts) {
  const C2CConverter converter;
  std::string long_text;
  std::string expected;
  // Each round adds 14 bytes (four characters of three bytes and two spaces), 2,800 in all.
  for (int i = 0; i < 200; ++i) {
    long_text += "头发 计划 ";
    expected += "頭髮 計劃 ";
  }
  EXPECT_EQ(Converted(converter, long_text, SC2TC), expected);

  // A fixed seed makes a failing round repeatable.
  std::mt19937 rng(3);
  // Joined at random, these put lone lead bytes, invalid bytes and four-byte characters next to
  // characters that could form pairs.
  const std::vector<std::string> pieces = {"头", "发", "干", "净", "頭", "髮", " ", "a", "\xFF",
                                           "\xE5", "\U00020000", "。", "1"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int n = std::uniform_int_distribution<int>(1, 120)(rng);
    for (int i = 0; i < n; ++i) {
      text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(rng)];
    }
    for (C2CDirection direction : {SC2TC, TC2SC}) {
      const std::string out = Converted(converter, text, direction);
      ASSERT_EQ(out.size(), text.size()) << text;
      // The input is often ill-formed, but the output must not be, since each bad byte is replaced
      // by a space.
      EXPECT_TRUE(UniLib::IsStructurallyValid(out)) << text;
    }
  }
}

TEST(C2CConverterTest, OneConverterManyThreads) {
  const C2CConverter converter;
  std::string text;
  for (int i = 0; i < 50; ++i) text += "干净的头发。";
  // Computed on this thread before the others start, as the reference for all of them.
  const std::string expected = Converted(converter, text, SC2TC);
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector never reallocates. Each thread writes only its
  // own element, so no lock is needed.
  std::vector<std::string> results(4);
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; the rest is
    // shared by reference and outlives them.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        std::string s = text;
        converter.ConvertString(&s, SC2TC);
        if (s != expected) return;
        results[t] = s;
      }
    });
  }
  // Joining comes first, so that no thread is still writing when the results are read.
  for (std::thread& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, expected);
}

}  // namespace c2c_converter_test
