#include "i18n/translit/icu_transliteration.h"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "file/base/interface/file.h"
#include "file/base/options/options.h"
#include "file/memfile/memfile.h"
#include "file/memfile/memory_file.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/translit/i18n_translit_rules_embed.h"
#include "i18n/translit/i18n_translit_spec_documents_embed.h"
#include "i18n/translit/icu_translit_rule_loader.h"
#include "i18n/translit/transliterator_spec.pb.h"
#include "testing/fixtures/log_capture.h"
#include "unicode/translit.h"

namespace i18n_translit {
namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;

bool IcuResolves(const std::string& id) {
  UErrorCode err = U_ZERO_ERROR;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
      icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, parse_error, err));
  return U_SUCCESS(err) && t != nullptr;
}

std::string Apply(const char* id, const std::string& text) {
  std::unique_ptr<ICUTransliteration> t(ICUTransliteration::CreateICUInstance(id));
  if (t == nullptr) return "<no transliterator>";
  return t->Transliterate(text);
}

constexpr char kTableDir[] = "ostranddata/i18n/translit/";

// Every rule file of the table, in table order, with a sample of what it
// maps from; `want`, where given, is the whole expected output (the rules
// written here rather than taken from ICU). Jamo samples are conjoining
// jamo, which is what those rules read.
struct RuleFileCase {
  const char* id;
  std::string sample, want;
};
const RuleFileCase kRuleFiles[] = {
    {"ALALC-Russian", "Moskva Tolstoĭ Shchukin t͡sar i͡ug", "Москва Толстой Щукин цар юг"},
    {"Albanian-AlbanianPhonemic", "Shqip", "ʃcip"},
    {"Amharic-AmharicPhonemic", "ሰላም", ""},
    {"Arabic_Latin_Buckwalter", "كِتَاب شَمْس", "kitaAb $amos"},
    {"Arabic_Latin_UNGEGN", "كتاب", ""},
    {"Azerbaijani-Cyrillic", "Azərbaycan İsmayıllı", "Азәрбајҹан Исмајыллы"},
    {"Belarusian-Latin", "Мінск", ""},
    {"BoPoMoFo-Key", "ㄓㄨㄥˉㄨㄣˊ", "5j/ jp6"},
    {"CastilianSpanish-LatinAmericanSpanish", "kaʎe θena", ""},
    {"Chamorro-ChamorroPhonemic", "Hagåtña", ""},
    {"Chinese-Japanese", "漢字", "カン ジ"},
    // 국물, 신라
    {"ConjoiningJamo-ConjoiningJamoPhonemic",
     "\u1100\u116e\u11a8\u1106\u116e\u11af \u1109\u1175\u11ab\u1105\u1161",
     "\u1100\u116e\u11bc\u1106\u116e\u11af \u1109\u1175\u11af\u1105\u1161"},
    {"Czech-CzechPhonemic", "čeština", ""},
    {"CzechPhonemic-Japanese", "praɦa", ""},
    {"CzechPhonemic-Korean", "praɦa", ""},
    {"Esperanto-EsperantoPhonemic", "ĉu", ""},
    {"Han-BoPoMoFoKey", "中文", "5j/ jp6"},
    {"Han-JyutpingBase", "香港", ""},
    {"Hangul-IPA", "한국어 국물", "hankukʌ kuŋmul"},
    {"Hanja-Hangul", "漢字", ""},
    {"HepburnRomajiDeapostrophize", "Shin'ya kin’en ka'", "Shinya kinen ka'"},
    {"HepburnRomajiUnaccent", "Tōkyō Ôsaka", "Tokyo Osaka"},
    {"Hungarian-HungarianPhonemic", "Magyar szív dzsem", "mɒɟɒr siːv dʒɛm"},
    {"IPA-XSampa", "ʃɪp", ""},
    {"ISO9-Russian", "Čehov", ""},
    {"Icelandic-IcelandicPhonemix", "Þú", "θu"},
    {"Interlingua-InterlinguaPhonemic", "lingua", ""},
    {"Italian-Amharic", "ciao", ""},
    {"Italian-Katakana", "ciao", ""},
    {"Japanese-Korean", "tokyo", ""},
    {"Japanese-Russian", "tokyo", ""},
    {"Katakana-HepburnRomaji", "トウキョウ", ""},
    {"Kazakh-KazakhPhonemic", "қазақ", ""},
    {"Kazakh-Latin", "қазақ", ""},
    {"Khmer-Latin_tirsola", "ខ្មែរ", ""},
    {"Khmer-Latin_sorvik", "ខ្មែរ កម្ពុជា ភាសា ១២", "khmêr kâmpŭchéa phéasa 12"},
    {"Kinyarwanda-KinyarwandaPhonemic", "Umugabo", "umuɡaβo"},
    {"Klingon-KlingonPhonemic", "tlhIngan", ""},
    {"Korean-KoreanPhonemic", "국물 신라 한국어", "궁물 실라 한구거"},
    {"Korean_Latin_RR", "한국어", ""},
    {"Kyrgyz-KyrgyzPhonemic", "кыргыз", ""},
    {"Kyrgyz-Latin", "кыргыз", ""},
    {"Lao-Latin", "ລາວ", ""},
    {"Latin-English", "Straße Łódź Þór", "Strasse Lodz Thor"},
    {"Latin-LatinPhonemic", "veni vidi vici", ""},
    {"LowerSorbian-LowerSorbianPhonemic", "serbšćina", ""},
    {"Malayalam-Latin_additional", "മലയാളം", ""},
    {"MandarinPinyin-Russian", "Zhōngguó", ""},
    {"Mongolian-Latin", "Монгол", ""},
    {"Persian-Latin", "فارسی", ""},
    {"Pinyin-BoPoMoFo", "zhōng", ""},
    {"Polish-PolishPhonemic", "szczęście", ""},
    {"PolishPhonemic-Japanese", "pɔlska", ""},
    {"Polivanov-GUGK", "Токио Щукин Хонсю", "Tokio Ščukin Honsju"},
    {"PolyphoneHan-Latin", "中文", ""},
    {"PostprocessArabic", "ʿArab", ""},
    {"PostprocessHan", "śānti", ""},
    {"PostprocessHindi", "saṁskṛta", ""},
    {"PreprocessArabic", "مرحبا،", ""},
    {"PreprocessHan", "你好。", ""},
    {"PreprocessHindi", "नमस्ते।", ""},
    {"Romanian-RomanianPhonemic", "românește", ""},
    {"RomanianPhonemic-Japanese", "romɨnia", ""},
    {"Russian-Japanese", "Москва", ""},
    {"Russian-Latin_BGNsorvikfix", "Москва", ""},
    {"Russian-MandarinSimplified", "Москва", ""},
    {"Sinhalese-Latin", "සිංහල", ""},
    {"Slovak-SlovakPhonemic", "slovenčina", ""},
    {"SlovakPhonemic-Japanese", "slovensko", ""},
    {"Spanish-Russian", "Barcelona Guillermo Jiménez", "барселона гийермо хименес"},
    {"Spanish-SpanishPhonemic", "España", ""},
    {"SpanishPhonemic-Amharic", "espaɲa", ""},
    {"SpanishPhonemic-Japanese", "espaɲa", ""},
    {"SpanishPhonemic-MandarinSimplified", "espaɲa", ""},
    {"Swahili-SwahiliPhonemic", "Ng'ombe chai", "ŋoᵐɓe tʃai"},
    {"Tajik-Latin", "тоҷикӣ", ""},
    {"Tatar-TatarPhonemic", "Татар теле", "tɑtɑr tele"},
    {"Tibetan-Latin", "བོད", ""},
    {"Tifinagh-Latin", "ⵜⴰⵎⴰⵣⵉⵖⵜ", ""},
    {"Uyghur-UyghurPhonemic", "ئۇيغۇر", ""},
    {"Uzbek-Cyrillic", "O‘zbekiston Shahar", "Ўзбекистон Шаҳар"},
    {"Uzbek-Latin", "Ўзбекистон", ""},
    {"VietnameseUnaccent", "Việt Nam", ""},
    {"Welsh-WelshPhonemic", "Cymru", ""},
};

std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  for (const FileToc* entry = embedded_transliteration_data_create(); entry->name != nullptr;
       ++entry) {
    names.push_back(entry->name);
  }
  return names;
}

bool IsCustomId(const std::string& id) {
  for (const char* custom : ICUTransliteration::CustomIds()) {
    if (id == custom) return true;
  }
  return false;
}

// The table carries every rule file, then the two spec documents, and its
// size says so; the custom ids are among its files.
TEST(ICUTransliterationInit, TheTableShipsEveryRuleFileAndTheSpecDocuments) {
  std::vector<std::string> expected;
  for (const RuleFileCase& c : kRuleFiles)
    expected.push_back(absl::StrCat(kTableDir, c.id, ".txt"));
  expected.push_back(absl::StrCat(kTableDir, "bopomofo_spec.txt"));
  expected.push_back(absl::StrCat(kTableDir, "transliterator_spec.txt"));
  const std::vector<std::string> shipped = TableNames();
  EXPECT_EQ(shipped, expected);
  EXPECT_EQ(embedded_transliteration_data_size(), shipped.size());
  EXPECT_EQ(embedded_transliteration_data_size(), 86u);
  for (const char* id : ICUTransliteration::CustomIds()) {
    EXPECT_THAT(shipped, Contains(absl::StrCat(kTableDir, id, ".txt")));
  }
}

TEST(ICUTransliterationInit, RegistersTheCustomIdsOnce) {
  ASSERT_TRUE(ICUTransliteration::Init().ok());
  EXPECT_EQ(ICUTransliteration::CustomIds().size(), 27u);
  for (const char* id : ICUTransliteration::CustomIds()) EXPECT_TRUE(IcuResolves(id)) << id;
  LogCapture log;
  EXPECT_TRUE(ICUTransliteration::Init().ok());
  EXPECT_THAT(log.Messages(), IsEmpty());
}

// ICU 72 carries a transliterator of this id itself, so loading the file
// under it is the "already registered" skip.
bool IcuCarriesItself(const std::string& id) { return id == "IPA-XSampa"; }

// Every rule file of the table registers under its id, and its rules (also
// registered under a second id, so that an id ICU already has cannot hide
// them) map its sample. Init has registered the custom ids only: the others
// are unknown to ICU until loaded here.
TEST(ICUTransliterationRuleFiles, EachRegistersUnderItsIdAndMapsItsSample) {
  ASSERT_TRUE(ICUTransliteration::Init().ok());
  static std::set<std::string>* loaded_here = new std::set<std::string>();
  for (const RuleFileCase& c : kRuleFiles) {
    SCOPED_TRACE(c.id);
    if (!IsCustomId(c.id) && !IcuCarriesItself(c.id) && loaded_here->insert(c.id).second) {
      EXPECT_FALSE(IcuResolves(c.id)) << "registered before it was loaded";
    }
    ASSERT_TRUE(ICUTranslitRuleLoader::load(c.id).ok());
    ASSERT_TRUE(IcuResolves(c.id));
    // One "-" only: ICU reads an id as Source-Target.
    const std::string file_id = absl::StrCat("TableFile-", absl::StrReplaceAll(c.id, {{"-", "_"}}));
    ASSERT_TRUE(ICUTranslitRuleLoader::LoadRules(
                    file_id, absl::StrCat("/memfile/", kTableDir, c.id, ".txt"), FORWARD)
                    .ok());
    const std::string out = Apply(file_id.c_str(), c.sample);
    EXPECT_NE(out, c.sample);
    EXPECT_THAT(out, Not(IsEmpty()));
    if (!c.want.empty()) EXPECT_EQ(out, c.want);
    if (!IcuCarriesItself(c.id)) EXPECT_EQ(Apply(c.id, c.sample), out);
  }
}

// The two spec documents (parsed from their text by protoc at build time)
// are complete messages that list only rule files of the table, each under
// its own id, forward.
TEST(ICUTransliterationRuleFiles, SpecDocumentsNameOnlyFilesOfTheTable) {
  const std::vector<std::string> table = TableNames();
  std::set<std::string> listed;
  std::vector<std::pair<std::string, std::string>> aliases;
  struct Document {
    const char* name;
    size_t rule_files, aliases;
  } documents[] = {{"transliterator_spec.binarypb", 71, 2}, {"bopomofo_spec.binarypb", 4, 0}};
  ASSERT_EQ(translit_spec_documents_size(), 2u);
  for (const Document& d : documents) {
    SCOPED_TRACE(d.name);
    const FileToc* entry = translit_spec_documents_create();
    while (entry->name != nullptr && std::string(entry->name) != d.name) ++entry;
    ASSERT_NE(entry->name, nullptr);
    TransliteratorSpec spec;
    ASSERT_TRUE(spec.ParseFromArray(entry->data, static_cast<int>(entry->size)));
    EXPECT_TRUE(spec.IsInitialized());
    EXPECT_EQ(static_cast<size_t>(spec.rule_file_size()), d.rule_files);
    EXPECT_EQ(static_cast<size_t>(spec.alias_size()), d.aliases);
    for (const RuleFileTransliterator& r : spec.rule_file()) {
      EXPECT_EQ(r.file(), r.id() + ".txt");
      EXPECT_EQ(r.direction(), FORWARD);
      EXPECT_THAT(table, Contains(absl::StrCat(kTableDir, r.file())));
      EXPECT_TRUE(listed.insert(r.id()).second) << r.id() << " listed twice";
    }
    for (const AliasedTransliterator& a : spec.alias())
      aliases.emplace_back(a.alias_id(), a.real_id());
  }
  // The aliases name rule files the documents list.
  for (const auto& [alias, real] : aliases) EXPECT_TRUE(listed.count(real)) << alias;
  EXPECT_THAT(aliases, UnorderedElementsAreArray(std::vector<std::pair<std::string, std::string>>{
                           {"Belarusian-Latin/UNGEGN", "Belarusian-Latin"},
                           {"Italian-Japanese", "Italian-Katakana"}}));
}

// Start-up mounts the rule files where the program carries them: nothing
// is copied.
TEST(ICUTransliterationInit, MountedRuleFilesAreTheEmbeddedBytes) {
  for (const FileToc* entry = embedded_transliteration_data_create(); entry->name != nullptr;
       ++entry) {
    File* file = nullptr;
    ASSERT_TRUE(
        file::Open(absl::StrCat("/memfile/", entry->name), "r", &file, file::Defaults()).ok())
        << entry->name;
    const auto* mem = dynamic_cast<const MemFile*>(file);
    EXPECT_NE(mem, nullptr) << entry->name;
    if (mem != nullptr) EXPECT_EQ(mem->data(), entry->data) << entry->name;
    EXPECT_TRUE(file->Close(file::Defaults()).ok());
  }
}

TEST(ICUTransliterationInit, CustomRulesTransliterate) {
  ASSERT_TRUE(ICUTransliteration::Init().ok());
  struct Case {
    const char* ids;
    std::string text, want;
  } cases[] = {
      {"Russian-Latin_BGNsorvikfix; Any-Latin", "щука Юрий", "shchuka Yuriy"},
      // The BGN rules separate these letters with a dot; ours do not.
      {"Russian-Latin_BGNsorvikfix", "тсшч", "tsshch"},
      {"Tajik-Latin; Any-Latin", "ҷ қ ғ", "j q gh"},
      {"VietnameseUnaccent", "Đường phố", "Duong pho"},
      {"Han-JyutpingBase; Any-Latin", "香港", "hoeng1 gong2"},
      {"Hanja-Hangul", "漢字", "한자"},
      {"PreprocessHindi; Any-Latin; PostprocessHindi", "नमस्ते।", "namaste."},
      {"Lao-Latin", "ກາ", "ka"},
      {"Tifinagh-Latin", "ⴰⵣ", "az"},
  };
  for (const Case& c : cases) EXPECT_EQ(Apply(c.ids, c.text), c.want) << c.ids;
}

TEST(ICUTransliterationById, UnresolvableIdListIsReportedNotFatal) {
  LogCapture log;
  EXPECT_EQ(ICUTransliteration::CreateICUInstance("No-Such-Script; Any-Latin"), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains(HasSubstr("Creating transliterator No-Such-Script; Any-Latin")));
  ICUTransliteration direct("Latin-Nowhere");
  EXPECT_FALSE(direct.status().ok());
}

TEST(ICUTransliterationFromRules, ReportsParseErrorsThroughTheStatus) {
  absl::Status status;
  ICUTransliteration good("a > b;", &status);
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(good.Transliterate("banana"), "bbnbnb");

  ICUTransliteration bad("a > b; [", &status);
  EXPECT_FALSE(status.ok());
  EXPECT_THAT(status.message(), HasSubstr("Error parsing rule"));
  // A later failure keeps the first error.
  const absl::Status first = status;
  ICUTransliteration worse("x > ; (", &status);
  EXPECT_EQ(status, first);
}

class RuleFileTest : public ::testing::Test {
 protected:
  // Registers `rules` as a file and loads it under `id`.
  absl::Status LoadFile(const std::string& id, const std::string& rules,
                        TransDirection dir = FORWARD) {
    const std::string path = "/memfile/rule_loader_test/" + id + ".txt";
    file_ = std::make_unique<RegisteredMemFile>(path, rules_ = rules, DISALLOW_MMAP);
    return ICUTranslitRuleLoader::LoadRules(id, path, dir);
  }
  std::string rules_;
  std::unique_ptr<RegisteredMemFile> file_;
};

TEST_F(RuleFileTest, SkipsCommentAndEmptyLinesOnly) {
  ASSERT_TRUE(LoadFile("RuleFileTest-Comments", "# x > y;\n\nx > z;\n#\n").ok());
  EXPECT_EQ(Apply("RuleFileTest-Comments", "xx"), "zz");
  // Only comments: empty rules, which ICU makes into its "Any-Null" rather
  // than a transliterator of this id.
  EXPECT_EQ(LoadFile("RuleFileTest-OnlyComments", "# a > b;\n\n# c > d;\n").code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(IcuResolves("RuleFileTest-OnlyComments"));
}

TEST_F(RuleFileTest, ParseErrorShowsTheRulesAroundItsOffset) {
  // The error names the id and shows 20 units from 10 before the offset.
  absl::Status early = LoadFile("RuleFileTest-Early", "a > ;[\n");
  ASSERT_FALSE(early.ok());
  EXPECT_THAT(early.message(), HasSubstr("[RuleFileTest-Early]\na > ;["));
  // An indented "#" is no comment to the loader: it reaches ICU.
  const std::string long_rules =
      "abcdefghij > x;\n  # not skipped\nklmnopqrst > y;\nuvw > z;\n( > w;\n";
  absl::Status late = LoadFile("RuleFileTest-Late", long_rules);
  ASSERT_FALSE(late.ok());
  EXPECT_THAT(late.message(), HasSubstr("[RuleFileTest-Late]\n"));
  EXPECT_FALSE(IcuResolves("RuleFileTest-Late"));
  // "<ICU error> <offset> [id]\n<20 units from offset - 10>"
  const std::string message(late.message());
  const size_t id_at = message.find(" [RuleFileTest-Late]\n");
  const int offset = std::stoi(message.substr(message.rfind(' ', id_at - 1) + 1));
  ASSERT_GT(offset, 10);
  EXPECT_EQ(message.substr(id_at + sizeof(" [RuleFileTest-Late]\n") - 1),
            long_rules.substr(offset - 10, 20));
}

TEST_F(RuleFileTest, KnownIdIsNotLoadedAgain) {
  LogCapture log;
  EXPECT_TRUE(
      ICUTranslitRuleLoader::LoadRules("Any-Latin", "/memfile/no/such/file.txt", FORWARD).ok());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              Contains("ID Any-Latin has already been registered!"));
}

TEST_F(RuleFileTest, FailuresAreStatusesAndRegisterNothing) {
  EXPECT_EQ(
      ICUTranslitRuleLoader::LoadRules("RuleFileTest-Missing", "/memfile/no/such/file.txt", FORWARD)
          .code(),
      absl::StatusCode::kNotFound);
  EXPECT_EQ(LoadFile("RuleFileTest-Direction", "a > b;\n", static_cast<TransDirection>(3)).code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_FALSE(IcuResolves("RuleFileTest-Missing"));
  EXPECT_FALSE(IcuResolves("RuleFileTest-Direction"));
  ASSERT_TRUE(LoadFile("RuleFileTest-Reverse", "a <> b;\n", REVERSE).ok());
  EXPECT_EQ(Apply("RuleFileTest-Reverse", "abba"), "aaaa");
}

// The rule files that follow a named romanisation, transcription or sound
// system give that system's own forms of its hard cases. Each file is
// loaded under an id of its own, so that these cases do not depend on
// which files other tests registered first.
TEST(ICUTransliterationRuleFiles, StandardFilesGiveTheirStandardsForms) {
  ASSERT_TRUE(ICUTransliteration::Init().ok());
  struct Case {
    const char* id;
    std::string text, want;
  } cases[] = {
      // Modified Hepburn: long vowels with macrons, ヂ ヅ as ji zu, small
      // kana, the doubled consonant, n before b.
      {"Katakana-HepburnRomaji", "トウキョウ ハナヂ ツヅク", "tōkyō hanaji tsuzuku"},
      {"Katakana-HepburnRomaji", "ティー フォーク ヴァイオリン ァ", "tī fōku vaiorin a"},
      {"Katakana-HepburnRomaji", "マッチ ベッド シンブン オオサカ ユウキ",
       "matchi beddo shinbun ōsaka yūki"},
      // Kana read first, then the Korean and the Polivanov conventions.
      {"Japanese-Korean", "とうきょう ほっかいどう", "도쿄 홋카이도"},
      {"Japanese-Korean", "おおさか tokyo", "오사카 도쿄"},
      {"Japanese-Russian", "とうきょう しんぶん", "токё симбун"},
      {"Japanese-Russian", "ちょっと おおさか", "тётто осака"},
      // ISO 9: è is э, ŝ щ, û ю, â я, the primes ъ and ь.
      {"ISO9-Russian", "Èto Ŝukin ÈTO", "Это Щукин ЭТО"},
      {"ISO9-Russian", "Âlta Ûrij obʺëm Rusʹ", "Ялта Юрий объём Русь"},
      // Standard Korean pronunciation: ㄹ as ㄴ and nasalisation,
      // palatalisation, ㅎ aspiration, liaison of double finals, tensing.
      {"Korean-KoreanPhonemic", "독립문 같이 좋다 입학 협력 굳이",
       "동님문 가치 조타 이팍 혐녁 구지"},
      {"Korean-KoreanPhonemic", "값이 닭이 않는 학교 맑게 싫어 흙",
       "갑씨 달기 안는 학꾜 말께 시러 흑"},
      {"Hangul-IPA", "독립문 같이 학교", "toŋnimmun katɕʰi hak̚k͈jo"},
      // 좋다, 굳이 in conjoining jamo.
      {"ConjoiningJamo-ConjoiningJamoPhonemic",
       "\u110C\u1169\u11C2\u1103\u1161 \u1100\u116E\u11AE\u110B\u1175",
       "\u110C\u1169\u1110\u1161 \u1100\u116E\u110C\u1175"},
      // Uzbek: e is э at the start of a word and after a vowel.
      {"Uzbek-Cyrillic", "ekran Ergash poeziya teatr", "экран Эргаш поэзия театр"},
      {"Uzbek-Cyrillic", "ma’no Is'hoq TOSHKENT", "маъно Исҳоқ ТОШКЕНТ"},
      // Belarusian (national system, UNGEGN): х ch, soft sign as acute,
      // je after a vowel or at the start, ie after a consonant.
      {"Belarusian-Latin", "Хатынь Віцебск Магілёў", "Chatyń Viciebsk Mahilioŭ"},
      {"Belarusian-Latin", "Ельск Гомель сям'я ХАТЫНЬ", "Jeĺsk Homieĺ siamja CHATYŃ"},
      // Arabic (UNGEGN): long vowels from alef, waw and ya; short vowels
      // only from their marks; shadda doubles; the article is al-.
      {"Arabic_Latin_UNGEGN", "كتاب شمس خالد", "ktāb shms khāld"},
      {"Arabic_Latin_UNGEGN", "كِتَاب شَمْس ثَلَاثَة مُحَمَّد", "kitāb shams thalāthah muḩammad"},
      {"Arabic_Latin_UNGEGN", "الْقُرْآن أَحْمَد مُوسَى سُؤَال", "al-qurʾān aḩmad mūsá suʾāl"},
      // Persian (BGN/PCGN): the alef is ā, ی and و long vowels between
      // consonants, a final ه after a consonant eh.
      {"Persian-Latin", "تهران تِهْران", "thrān tehrān"},
      {"Persian-Latin", "شیراز ایران خانه کوه", "shīrāz īrān khāneh kūh"},
      {"Persian-Latin", "دوست خواب کَوْثَر", "dūst khvāb kows̄ar"},
      // Khmer (UNGEGN): ំ after a consonant with no vowel sign, vowels by
      // the series of the onset, ់ shortening the vowel.
      {"Khmer-Latin_sorvik", "ភ្នំពេញ បាត់ដំបង", "phnumpénh bătdâmbâng"},
      {"Khmer-Latin_sorvik", "កំពង់ធំ សៀមរាប កោះកុង", "kâmpóngthum siĕmréab kaôhkŏng"},
      {"Khmer-Latin_sorvik", "ស្ទឹងត្រែង បន្ទាយមានជ័យ", "stœ̆ngtrêng bântéayméanchey"},
      // Extended Wylie: the a after the root; prefixes, suffixes, the
      // dot of g.y.
      {"Tibetan-Latin", "བོད་སྐད", "bod skad"},
      {"Tibetan-Latin", "བཀྲ་ཤིས་བདེ་ལེགས། སངས་རྒྱས", "bkra shis bde legs/ sangs rgyas"},
      {"Tibetan-Latin", "གཡང་དགའ་འབངས་བརྒྱད", "g.yang dga' 'bangs brgyad"},
      // Lao (BGN/PCGN): prevowels after their consonant, finals, medial ວ.
      {"Lao-Latin", "ສະບາຍດີ ລາວ", "sabaidi lao"},
      {"Lao-Latin", "ວຽງຈັນ ຫຼວງພະບາງ ປາກເຊ", "viangchan louangphabang pakxé"},
      {"Lao-Latin", "ສະຫວັນນະເຂດ ບໍ່ແກ້ວ ຊຽງຂວາງ ວັງວຽງ", "savannakhét bokèo xiangkhouang vangviang"},
      // Polyphones read by word (Hanyu Pinyin, the word joined); traditional
      // characters too; characters outside the words as ICU reads them.
      {"PolyphoneHan-Latin", "银行 行走", "yínháng xíngzǒu"},
      {"PolyphoneHan-Latin", "我去银行了 银行行长", "wǒ qù yínháng le yínháng hángzhǎng"},
      {"PolyphoneHan-Latin", "音乐 睡觉 重新 長安", "yīnyuè shuìjiào chóngxīn cháng'ān"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string file_id =
        absl::StrCat("StandardFile-", absl::StrReplaceAll(c.id, {{"-", "_"}}));
    if (!IcuResolves(file_id)) {
      ASSERT_TRUE(ICUTranslitRuleLoader::LoadRules(
                      file_id, absl::StrCat("/memfile/", kTableDir, c.id, ".txt"), FORWARD)
                      .ok());
    }
    EXPECT_EQ(Apply(file_id.c_str(), c.text), c.want) << c.text;
  }
}

}  // namespace
}  // namespace i18n_translit
