#include "i18n/translit/icu_transliteration.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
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
#include "testing/fixtures/threadsafe_death_test.h"
#include "unicode/translit.h"
#include "unicode/uchar.h"
#include "unicode/uniset.h"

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

// Every rule file of the table, in table order (a file's rows after that
// add samples to it), with samples of the
// standard it follows (the one its name gives, or where the name gives
// none, the one the data folder's README names), chosen for that
// standard's hard cases: each input with the whole output the standard
// gives. An IPA input is what the file before it in its chain writes;
// jamo samples are conjoining jamo, which is what those rules read.
struct RuleFileCase {
  const char* id;
  std::vector<std::pair<std::string, std::string>> samples;
};
const RuleFileCase kRuleFiles[] = {
    {"ALALC-Russian",
     {{"Moskva Tolstoĭ Shchukin t͡sar i͡ug", "Москва Толстой Щукин цар юг"},
      {"T͡SENTR I͡UZHNYĬ SHCHIT", "ЦЕНТР ЮЖНЫЙ ЩИТ"},
      {"T͡svetaeva I͡alta Ėrmitazh obʺekt Kazanʹ", "Цветаева Ялта Эрмитаж объект Казань"},
      {"t︠s︡ar I︠u︡riĭ Zhukov", "цар Юрий Жуков"}}},
    {"Albanian-AlbanianPhonemic",
     {{"Shqipëri", "ʃcipəɾi"},
      {"rrugë xhami nxënës", "ruɡə dʒami ndzənəs"},
      {"gjuha ylli dhjetë thikë", "ɟuha yɫi ðjɛtə θikə"}}},
    {"Amharic-AmharicPhonemic",
     {{"ሰላም ቡና", "səlam buna"}, {"ሀገር ልጅ", "haɡər lɨd͡ʒ"}, {"አማርኛ", "ʔamarɨɲa"}}},
    {"Arabic_Latin_Buckwalter",
     {{"كِتَاب شَمْس", "kitaAb $amos"},
      {"شَدَّة مُحَمَّدٌ", "$ad~ap muHam~adN"},
      {"إِسْلَام الْقُرْآن", "<isolaAm Aloquro|n"}}},
    // Long vowels from alef, waw and ya; short vowels only from their
    // marks; shadda doubles; the article is al-.
    {"Arabic_Latin_UNGEGN",
     {{"كتاب شمس خالد", "ktāb shms khāld"},
      {"كِتَاب شَمْس ثَلَاثَة مُحَمَّد", "kitāb shams thalāthah muḩammad"},
      {"الْقُرْآن أَحْمَد مُوسَى سُؤَال", "al-qurʾān aḩmad mūsá suʾāl"},
      {"٣٫١٤ ١٬٠٠٠", "3.14 1,000"},
      // A conjunction or preposition before the article is a word of its
      // own, and the article keeps its a; والد is no article.
      {"وَالْقَمَر بِالْقَلَم", "wa al-qamar bi al-qalam"},
      {"فَالشَّمْس لِلْقَمَر وَالِد", "fa al-shams li al-qamar wālid"}}},
    {"Azerbaijani-Cyrillic",
     {{"Azərbaycan İsmayıllı", "Азәрбајҹан Исмајыллы"},
      {"Gəncə Qəbələ Naxçıvan", "Ҝәнҹә Гәбәлә Нахчыван"},
      {"Şəki Xırdalan Yevlax", "Шәки Хырдалан Јевлах"}}},
    // х ch, the soft sign as an acute, je after a vowel or at the start,
    // ie after a consonant.
    {"Belarusian-Latin",
     {{"Хатынь Віцебск Магілёў", "Chatyń Viciebsk Mahilioŭ"},
      {"Ельск Гомель сям'я ХАТЫНЬ", "Jeĺsk Homieĺ siamja CHATYŃ"}}},
    {"BoPoMoFo-Key",
     {{"ㄓㄨㄥˉㄨㄣˊ", "5j/ jp6"}, {"ㄋㄧˇㄏㄠˇ", "su3cl3"}, {"ㄇㄚ˙ㄦˋ", "a87-4"}}},
    {"CastilianSpanish-LatinAmericanSpanish",
     {{"kaʎe θena", "kaʝe sena"}, {"la θapateˈɾia", "la sapateˈɾia"}}},
    {"Chamorro-ChamorroPhonemic",
     {{"Hagåtña", "hæɡɑtɲæ"},
      {"Håfa adai", "hɑfæ ædæi"},
      {"si Yu'os ma'åse'", "si d͡zuʔos mæʔɑseʔ"},
      // gu is ɡʷ before a vowel only.
      {"guma' hågu Guåhan", "ɡumæʔ hɑɡu ɡʷɑhæn"}}},
    {"Chinese-Japanese", {{"漢字", "カン ジ"}, {"東京 学生", "トウ キョウ ガク セイ"}}},
    // 국물 신라; 좋다 굳이.
    {"ConjoiningJamo-ConjoiningJamoPhonemic",
     {{"\u1100\u116e\u11a8\u1106\u116e\u11af \u1109\u1175\u11ab\u1105\u1161",
       "\u1100\u116e\u11bc\u1106\u116e\u11af \u1109\u1175\u11af\u1105\u1161"},
      {"\u110C\u1169\u11C2\u1103\u1161 \u1100\u116E\u11AE\u110B\u1175",
       "\u110C\u1169\u1110\u1161 \u1100\u116E\u110C\u1175"}}},
    {"Czech-CzechPhonemic",
     {{"hrad led bůh", "ɦrat lɛt buːx"},
      {"kdo vodka vzpomínka", "ɡdo votka fspomiːŋka"},
      {"dítě nic tři Dvořák", "ɟiːcɛ ɲɪt͡s tr̝̊ɪ dvor̝aːk"},
      {"chléb mě dům", "xlɛːp mɲɛ duːm"}}},
    {"CzechPhonemic-Japanese",
     {{"praɦa brno", "プラハ・ブルノ"},
      {"dvor̝aːk", "ドヴォジャーク"},
      {"tr̝̊ɪ mou̯xa", "トジ・モウハ"}}},
    {"CzechPhonemic-Korean",
     {{"praɦa brno", "프라하 브르노"}, {"dvor̝aːk", "드보르자크"}, {"tr̝̊ɪ mou̯xa", "트르지 모우하"}}},
    {"Esperanto-EsperantoPhonemic",
     {{"ĉu ĝardeno ŝipo", "t͡ʃu d͡ʒardeno ʃipo"},
      {"Eŭropo hodiaŭ kaj", "eu̯ropo hodiau̯ kai̯"},
      {"ĝojo majo scii ĥoro", "d͡ʒojo majo st͡sii xoro"}}},
    {"Han-BoPoMoFoKey", {{"中文", "5j/ jp6"}, {"你好", "su3cl3"}, {"台灣", "w96j0 "}}},
    {"Han-JyutpingBase",
     {{"香港", "hoeng1 gong2"}, {"廣東話 食飯", "gwong2 dung1 waa6 sik6 faan6"}}},
    {"Hangul-IPA",
     {{"한국어 국물", "hankukʌ kuŋmul"}, {"독립문 같이 학교", "toŋnimmun katɕʰi hak̚k͈jo"}}},
    // A character of several readings takes the word's (行 행 or 항, 北 북
    // or 배, 車 차 or 거); the initial-sound law only at a word's start.
    {"Hanja-Hangul",
     {{"漢字 大韓民國", "한자 대한민국"},
      {"李 女子 老人", "이 여자 노인"},
      {"男女 來日 未來", "남녀 내일 미래"},
      {"銀行 北韓 自動車 便利", "은행 북한 자동차 편리"},
      {"旅行 流行", "여행 유행"},
      {"海外旅行 新女性 人力車", "해외여행 신여성 인력거"},
      {"比率 確率 羅列 音樂 不安", "비율 확률 나열 음악 불안"},
      {"自轉車 復活 省略 汽車", "자전거 부활 생략 기차"},
      {"銀行에서 旅行을", "은행에서 여행을"},
      // The law at the start of each word of a run, not where a word of
      // the list spans the seam (紀念 in 紀念日, 管理 in 管理事務所).
      {"國民年金 韓國旅行 家庭料理", "국민연금 한국여행 가정요리"},
      {"紀念日 管理事務所 外國旅行社", "기념일 관리사무소 외국여행사"}}},
    {"HepburnRomajiDeapostrophize",
     {{"Shin'ya kin’en", "Shinya kinen"}, {"'Jin' ka' San'yō", "'Jin' ka' Sanyō"}}},
    {"HepburnRomajiUnaccent", {{"Tōkyō Ôsaka", "Tokyo Osaka"}, {"ŌNO Kyūshū", "ONO Kyushu"}}},
    {"Hungarian-HungarianPhonemic",
     {{"Magyar szív dzsem", "mɒɟɒr siːv dʒɛm"},
      {"hosszú mennyi hattyú", "hosːuː mɛɲːi hɒcːuː"},
      {"kettő meggy vasútba", "kɛtːøː mɛɟː vɒʃuːdbɒ"},
      {"egészség kisszék", "ɛɡeːʃːeːɡ kisːeːk"}}},
    {"IPA-XSampa",
     {{"ʃɪp θɪŋk ðə", "SIp TINk D@"}, {"ˈhɛloʊ æ ɑː", "\"hEloU { A:"}, {"ɲ ʎ ʔ ɾ", "J L ? 4"}}},
    // è is э, ŝ щ, û ю, â я, the primes ъ and ь.
    {"ISO9-Russian",
     {{"Èto Ŝukin ÈTO", "Это Щукин ЭТО"}, {"Âlta Ûrij obʺëm Rusʹ", "Ялта Юрий объём Русь"}}},
    {"Icelandic-IcelandicPhonemix",
     {{"Þú hver", "θu kʰvɛr"},
      {"dagur sögu", "taɣʏr sœɣʏ"},
      {"kaffi hestur fjall", "kʰafːɪ hɛstʏr fjatl"},
      {"hnífur brekka", "n̥ivʏr prɛʰka"},
      {"Reykjavík gefa haf", "reicavik cɛva hav"},
      // A vowel before ng nk; p t k preaspirated before l n.
      {"langur vatn banki epli", "lauŋkʏr vaʰtn pauɲcɪ ɛʰplɪ"}}},
    {"Interlingua-InterlinguaPhonemic",
     {{"geographia philosophia", "ɡeoɡɾafia filosofia"},
      {"cinque nation", "t͡siŋke nat͡sjon"},
      {"qual que character schola", "kwal ke kaɾakteɾ skola"},
      {"viage longe", "viad͡ʒe loŋɡe"}}},
    {"Italian-Amharic",
     {{"Roma Milano Napoli", "ሮማ ሚላኖ ናፖሊ"},
      {"Giovanni giorno ciao", "ጆቫኒ ጆርኖ ቻኦ"},
      {"sciopero gnocchi", "ሾፔሮ ኞኪ"}}},
    {"Italian-Katakana",
     {{"Giovanni Gianni giorno", "ジョヴァンニ・ジャンニ・ジョルノ"},
      {"ciao Ciampino sciopero", "チャオ・チャンピノ・ショペロ"},
      {"gnocchi spaghetti Firenze", "ニョッキ・スパゲッティ・フィレンツェ"}}},
    {"Japanese-Korean",
     {{"とうきょう ほっかいどう", "도쿄 홋카이도"}, {"おおさか tokyo", "오사카 도쿄"}}},
    // Polivanov's examples; い after a vowel is й.
    {"Japanese-Russian",
     {{"とうきょう しんぶん", "токё симбун"},
      {"ちょっと おおさか", "тётто осака"},
      {"ふじ つなみ さっぽろ きょうと", "фудзи цунами саппоро кёто"},
      {"せんだい ほっかいどう さむらい せんせい", "сэндай хоккайдо самурай сэнсэй"}}},
    // Long vowels with macrons, ヂ ヅ as ji zu, small kana, the doubled
    // consonant, n before b.
    {"Katakana-HepburnRomaji",
     {{"トウキョウ ハナヂ ツヅク", "tōkyō hanaji tsuzuku"},
      {"ティー フォーク ヴァイオリン ァ", "tī fōku vaiorin a"},
      {"マッチ ベッド シンブン オオサカ ユウキ", "matchi beddo shinbun ōsaka yūki"},
      {"トウキョウ、オオサカ。キョウト", "tōkyō, ōsaka. kyōto"}}},
    {"Kazakh-KazakhPhonemic", {{"қазақ ғылым", "qɑzɑq ɢələm"}, {"Астана бала", "ɑstɑnɑ bɑlɑ"}}},
    {"Kazakh-Latin",
     {{"Семей Шиелі Әуезов", "Semey Shīeli Äūezov"},
      {"Қазақстан Өскемен Жамбыл", "Qazaqstan Öskemen Zhambyl"},
      {"Ұлытау Ақтөбе Жаңаөзен Эмба", "Ulytaū Aqtöbe Zhangaözen Ėmba"}}},
    {"Khmer-Latin_tirsola",
     {{"ខ្មែរ កម្ពុជា", "khmaero kampucaa"},
      {"សួស្តី ១២៣", "suastii 123"},
      // ឱ and ឲ (QOO TYPE ONE and TWO) are both qoo.
      {"ឲ្យ ឱ្យ ឱកាស", "qooyo qooyo qookaasa"}}},
    // ំ after a consonant with no vowel sign, vowels by the series of the
    // onset, ់ shortening the vowel.
    {"Khmer-Latin_sorvik",
     {{"ខ្មែរ កម្ពុជា ភាសា ១២", "khmêr kâmpŭchéa phéasa 12"},
      {"ភ្នំពេញ បាត់ដំបង", "phnumpénh bătdâmbâng"},
      {"កំពង់ធំ សៀមរាប កោះកុង", "kâmpóngthum siĕmréab kaôhkŏng"},
      {"ស្ទឹងត្រែង បន្ទាយមានជ័យ", "stœ̆ngtrêng bântéayméanchey"}}},
    {"Kinyarwanda-KinyarwandaPhonemic",
     {{"Umugabo amazi", "umuɡaβo amazi"},
      {"cyane shyira jya", "cane ʃʲiɾa ɟa"},
      {"Rwanda umwana ubwoba", "ɾɡwanda umŋwana uβɡwoβa"}}},
    {"Klingon-KlingonPhonemic",
     {{"tlhIngan Hol", "t͡ɬɪŋɑn xol"},
      {"Qapla' Qo'noS", "q͡χɑpʰlɑʔ q͡χoʔnoʂ"},
      {"DaH vIghro'", "ɖɑx vɪɣroʔ"}}},
    // ㄹ as ㄴ and nasalisation, palatalisation, ㅎ aspiration, liaison of
    // double finals, tensing.
    {"Korean-KoreanPhonemic",
     {{"국물 신라 한국어", "궁물 실라 한구거"},
      {"독립문 같이 좋다 입학 협력 굳이", "동님문 가치 조타 이팍 혐녁 구지"},
      {"값이 닭이 않는 학교 맑게 싫어 흙", "갑씨 달기 안는 학꾜 말께 시러 흑"},
      // ㄼ is ㄹ, but ㅂ in 밟- before a consonant.
      {"밟다 밟는 여덟", "밥따 밤는 여덜"}}},
    {"Korean_Latin_RR",
     {{"한국어 독립문 신라", "hangugeo dongnimmun silla"},
      {"같이 좋다 해돋이", "gachi jota haedoji"},
      {"묵호 집현전 압구정", "mukho jiphyeonjeon apgujeong"},
      {"왕십리 종로 울산 설날", "wangsimni jongno ulsan seollal"},
      // The Revised Romanization's own examples: aspiration with h in
      // verbs (not in nouns: 묵호 above), palatalisation, assimilation.
      {"좋고 놓다 잡혀 낳지 굳히다", "joko nota japyeo nachi guchida"},
      {"막히다 닫히다 낙하산", "makida dachida nakhasan"},
      {"백암 옥천 합덕 호법 월곶 벚꽃 한밭", "baegam okcheon hapdeok hobeop wolgot beotkkot hanbat"},
      {"백마 별내 낙동강 죽변 낙성대 팔당 샛별",
       "baengma byeollae nakdonggang jukbyeon nakseongdae paldang saetbyeol"}}},
    {"Kyrgyz-KyrgyzPhonemic",
     {{"кыргыз акча", "qɯrʁɯz ɑqt͡ʃɑ"},
      {"тоо суу", "toː suː"},
      {"Бишкек көл", "biʃkek køl"},
      {"кек ел", "kek jel"}}},
    {"Kyrgyz-Latin",
     {{"Чүй Май", "Chüy May"}, {"Жалал-Абад Ысык-Көл Дөң-Арык", "Jalal-Abad Ysyk-Köl Döng-Aryk"}}},
    // Prevowels after their consonant, finals, medial ວ.
    {"Lao-Latin",
     {{"ສະບາຍດີ ລາວ", "sabaidi lao"},
      {"ວຽງຈັນ ຫຼວງພະບາງ ປາກເຊ", "viangchan louangphabang pakxé"},
      {"ສະຫວັນນະເຂດ ບໍ່ແກ້ວ ຊຽງຂວາງ ວັງວຽງ", "savannakhét bokèo xiangkhouang vangviang"}}},
    {"Latin-English",
     {{"Straße Łódź Þór", "Strasse Lodz Thor"},
      {"Ærø Øresund Œuvre", "Aero Oresund Oeuvre"},
      {"ÆSIR ẞ Ħamrun", "AESIR SS Hamrun"},
      {"Ħamrun Đakovo Łeba", "Hamrun Dakovo Leba"}}},
    {"Latin-LatinPhonemic",
     {{"vēnī vīdī vīcī", "weːniː wiːdiː wiːkiː"},
      {"Iūlius hodiē maior iam", "juːlɪʊs hɔdɪeː majɔr jam"},
      {"lingua quattuor agnus", "lɪŋɡʷa kʷatːʊɔr aŋnʊs"},
      {"philosophia rēx", "pʰɪɫɔsɔpʰɪa reːks"}}},
    {"LowerSorbian-LowerSorbianPhonemic",
     {{"serbšćina", "sɛrbɕt͡ɕina"},
      {"rěc hodźina", "riɪ̯t͡s hɔd͡ʑina"},
      {"Chóśebuz chlěb a wóda", "xɛɕɛbus xliɪ̯p a wɛda"},
      {"słowo łuka", "swɔwɔ wuka"}}},
    {"Malayalam-Latin_additional",
     {{"മലയാളം കേരളം", "malayāḷaṁ kēraḷaṁ"},
      {"കൊച്ചി കോഴിക്കോട്", "kocci kōḻikkōṭ"},
      {"അവൻ അവർ കേൾ", "avan avar kēḷ"},
      // The au length mark alone after a consonant, as modern spelling has
      // it, and the old two-part sign.
      {"കൗമാരം സൗദി കൌമാരം", "kaumāraṁ saudi kaumāraṁ"}}},
    {"MandarinPinyin-Russian",
     {{"Zhōngguó Běijīng", "Чжунго Бэйцзин"},
      {"Xiàmén Máo Zédōng", "Сямэнь Мао Цзэдун"},
      {"rén yǒu Qīngdǎo", "жэнь ю Циндао"},
      {"hǎo ń", "хао н"}}},
    {"Mongolian-Latin",
     {{"Улаанбаатар Сүхбаатар", "Ulaanbaatar Sühbaatar"},
      {"Зүүнхөвөө Цөмөг", "Dzüünhövöö Tsömög"},
      {"Шивээговь Шарынгол Хайлаастай", "Shiveegovĭ Sharïngol Haylaastay"}}},
    // The alef is ā, ی and و long vowels between consonants, a final ه
    // after a consonant eh.
    {"Persian-Latin",
     {{"تهران تِهْران", "thrān tehrān"},
      {"شیراز ایران خانه کوه", "shīrāz īrān khāneh kūh"},
      {"دوست خواب کَوْثَر", "dūst khvāb kows̄ar"},
      {"٣٫١٤ ١٬٠٠٠", "3.14 1,000"}}},
    {"Pinyin-BoPoMoFo",
     {{"zhōng nǚ", "ㄓㄨㄥ ㄋㄩˇ"},
      {"xiǎo shì ma", "ㄒㄧㄠˇ ㄕˋ ㄇㄚ˙"},
      {"Zhōngguó Běijīng", "ㄓㄨㄥㄍㄨㄛˊ ㄅㄟˇㄐㄧㄥ"}}},
    {"Polish-PolishPhonemic",
     {{"chleb rzeka krzak", "xlɛp ʐɛka kʂak"},
      {"ząb miasto nie", "zɔmp mʲastɔ ɲɛ"},
      {"Łódź gwóźdź wódka", "wut͡ɕ ɡvuɕt͡ɕ vutka"}}},
    {"PolishPhonemic-Japanese",
     {{"ʂɔpɛn krakuf", "ショペン クラクフ"}, {"ɡdaɲsk ʂt͡ʂɛt͡ɕin", "グダンスク シュチェチン"}}},
    {"Polivanov-GUGK",
     {{"Токио Щукин Хонсю", "Tokio Ščukin Honsju"},
      {"Ёкогама Кэйдзай Цусима", "Ëkogama Kèjdzaj Cusima"}}},
    // Polyphones read by word, the word joined; traditional characters too;
    // characters outside the words as ICU reads them.
    {"PolyphoneHan-Latin",
     {{"银行 行走", "yínháng xíngzǒu"},
      {"我去银行了 银行行长", "wǒ qù yínháng le yínháng hángzhǎng"},
      {"音乐 睡觉 重新 長安", "yīnyuè shuìjiào chóngxīn cháng'ān"},
      // The longer word before the shorter (目的地, not 目的 and 地 alone); a
      // word stays apart from the Latin after it.
      {"教授 专长 中肯 丧事", "jiàoshòu zhuāncháng zhòngkěn sāngshì"},
      {"教授 專長 中肯 喪事", "jiàoshòu zhuāncháng zhòngkěn sāngshì"},
      {"单于 目的地 长安区", "chányú mùdìdì cháng'ānqū"},
      {"银行abc 行长", "yínháng abc hángzhǎng"}}},
    {"PostprocessArabic",
     {{"ʿArab", "'Arab"},
      {"sạ̉l ḍwʾ", "sa'l dw'"},
      {"kitāb al-ṣalāḥ", "kitab al-salah"},
      // What the romanisation left in its own script stays as it came.
      {"한국 ʿalī नमस्ते", "한국 'ali नमस्ते"}}},
    {"PostprocessHan",
     {{"śānti kr̥ṣṇa", "shanti krishna"},
      {"cennai chatrī", "chennai chhatri"},
      {"saṁskr̥ta saṁbandha", "sanskrita sambandha"},
      {"p̣hās̄ʹā", "phasa"}}},
    {"PostprocessHindi",
     {{"namastē hiṁdī", "namaste hindi"},
      {"saṁbandh hām̐", "sambandh han"},
      {"cāy chōṭā", "chay chhota"}}},
    {"PreprocessArabic",
     {{"مرحبا، كيف حالك؟", "مرحبا, كيف حالك?"}, {"ـعـ ٣٫١٤ ١٬٠٠٠", "ع ٣.١٤ ١,٠٠٠"}}},
    {"PreprocessHan",
     {{"你好。我很好！", "你好. 我很好!"},
      {"（中文）：「好」", "(中文): \"好\""},
      {"１２３ＡＢＣ", "123ABC"},
      // Between two digits a separator is part of the number.
      {"３．１４ １，０００ １２：３０", "3.14 1,000 12:30"},
      {"价格：１０．５元，好", "价格: 10.5元, 好"}}},
    {"PreprocessHindi", {{"नमस्ते। जय॥", "नमस्ते. जय."}, {"क्\u200dष", "क्ष"}}},
    {"Romanian-RomanianPhonemic",
     {{"românește chiar ghindă", "romɨneʃte kjar ɡində"},
      {"București vechi lupii", "bukureʃtʲ vekʲ lupij"},
      {"înger singur cercel", "ɨnd͡ʒer siŋɡur t͡ʃert͡ʃel"},
      // e and i that only soften c g before a back vowel are silent.
      {"ceai George ciorbă geolog", "t͡ʃaj d͡ʒord͡ʒe t͡ʃorbə d͡ʒeoloɡ"}}},
    {"RomanianPhonemic-Japanese",
     {{"romɨnia t͡ʃaw", "ロムニア・チャウ"},
      {"bukureʃtʲ konstant͡sa", "ブクレシュティ・コンスタンツァ"}}},
    {"Russian-Japanese",
     {{"Чехов Достоевский", "チェホフ ドストエフスキー"},
      {"Хабаровск Горбачёв Ельцин", "ハバロフスク ゴルバチョフ エリツィン"},
      {"Пушкин Машка", "プシキン マシカ"}}},
    {"Russian-Latin_BGNsorvikfix",
     {{"Щёлково Подъячев Ярославль", "Shchëlkovo Podʺyachev Yaroslavlʹ"},
      {"Ёлкин Соёл Эльбрус", "Yëlkin Soyël Elʹbrus"},
      {"Мытищи Бийск Майя", "Mytishchi Biysk Mayya"}}},
    {"Russian-MandarinSimplified",
     {{"Путин Горбачёв", "普京 戈尔巴乔夫"},
      {"Новосибирск Наташа", "新西伯利亚 纳塔沙"},
      // The usual forms of common names.
      {"Сергей Андрей Николай", "谢尔盖 安德烈 尼古拉"},
      {"Волга Пушкин Москва", "伏尔加 普希金 莫斯科"},
      // The table's syllables, outside the usual forms.
      {"Медведев Лавров Зюганов Кузнецов Смирнов",
       "梅德韦杰夫 拉夫罗夫 久加诺夫 库兹涅佐夫 斯米尔诺夫"},
      {"Навальный Мишустин Циолковский Туполев Рублёв",
       "纳瓦利内 米舒斯京 齐奥尔科夫斯基 图波列夫 鲁布廖夫"},
      {"Хабаровск Иркутск Краснодар", "哈巴罗夫斯克 伊尔库茨克 克拉斯诺达尔"},
      // ге and ре before е or й, ся, вин, and рь ending a syllable.
      {"Сергеев Андреевич Сергеевич Гейдар Алиев Вася",
       "谢尔盖耶夫 安德烈耶维奇 谢尔盖耶维奇 盖达尔 阿利耶夫 瓦夏"},
      {"Игорь Лазарь Стравинский Аршавин Винница", "伊戈尔 拉扎尔 斯特拉文斯基 阿尔沙文 文尼察"},
      // A word's first and last syllables next to punctuation; a usual form
      // keeps its own first character.
      {"(Егоров) Новгород. Сибирь (Сибирь)", "(叶戈罗夫) 诺夫哥罗德. 西伯利亚 (西伯利亚)"}}},
    {"Sinhalese-Latin",
     {{"කොළඹ ශ්\u200dරී ලංකා", "koḷam̆ba śrī laṁkā"}, {"ඇ ඈ ඟ", "æ ǣ n̆ga"}, {"ඥානය", "jñānaya"}}},
    {"Slovak-SlovakPhonemic",
     {{"ďakujem ľad mäso", "ɟakujɛm ʎat mɛsɔ"},
      {"vták dub dzvon", "ftaːk dup d͡zvɔn"},
      {"Bratislava deti", "bracɪslava ɟɛcɪ"},
      // v after a vowel ends its syllable as u̯.
      {"Prešov pravda ovca", "prɛʃɔu̯ prau̯da ɔu̯t͡sa"}}},
    {"SlovakPhonemic-Japanese",
     {{"bracɪslava slɔvenskɔ", "ブラチスラバ・スロベンスコ"},
      {"seɲɪt͡sa kɔʃɪt͡se", "セニツァ・コシツェ"},
      {"prɛʃɔu̯ slɔvɛnskɔ mɛsɔ", "プレショウ・スロベンスコ・メソ"}}},
    {"Spanish-Russian",
     {{"Barcelona Guillermo Jiménez", "Барселона Гильермо Хименес"},
      {"Sevilla Logroño Huelva", "Севилья Логроньо Уэльва"},
      {"Estepona Guerrero Goya García", "Эстепона Герреро Гойя Гарсия"},
      {"queso y pingüino", "кесо и пингуино"},
      {"GIL RAFAEL Gil Rafael", "ХИЛЬ РАФАЭЛЬ Хиль Рафаэль"},
      // ie after a consonant is ье.
      {"Javier Oviedo Cienfuegos", "Хавьер Овьедо Сьенфуэгос"}}},
    {"Spanish-SpanishPhonemic",
     {{"la hija ahora", "la ixa aoɾa"},
      {"guerra pingüino chico", "ɡera piŋɡwino t͡ʃiko"},
      {"un beso la boca ciudad", "un beso la βoka θjuðað"}}},
    {"SpanishPhonemic-Amharic", {{"t͡ʃiko espaɲa", "ቺኮ ኤስፓኛ"}, {"maðɾið ɡera", "ማድሪድ ጌራ"}}},
    {"SpanishPhonemic-Japanese",
     {{"t͡ʃiko espaɲa θaɾaɣosa", "チコ エスパニャ サラゴサ"},
      {"ɡera miɡel xose", "ゲラ ミゲル ホセ"}}},
    {"SpanishPhonemic-MandarinSimplified",
     {{"espaɲa maðɾið", "埃斯帕尼亚 马德里"}, {"baɾθelona t͡ʃile ɡera", "巴尔塞洛纳 奇莱 格拉"}}},
    {"Swahili-SwahiliPhonemic",
     {{"Ng'ombe mbwa ngoma", "ŋoᵐbe ᵐbwa ŋɡoma"},
      {"nyumba ndizi jambo", "ɲuᵐba ⁿdizi ʄaᵐbo"},
      {"shule Dhahabu ghali bandari", "ʃule ðahaɓu ɣali ɓaⁿdaɾi"}}},
    {"Tajik-Latin",
     {{"Ёвон Ҳисор Хуҷанд", "Yovon Hisor Khujand"},
      {"Қӯрғонтеппа Мӯъминобод Эшон", "Qŭrghonteppa Mŭ’minobod Ėshon"},
      {"ДУШАНБЕ ШАҲРИНАВ Исфара", "DUSHANBE SHAHRINAV Isfara"}}},
    {"Tatar-TatarPhonemic",
     {{"Казан кыз", "qɑzɑn qɤz"},
      {"Татар теле кеше", "tɑtɑr tele keʃe"},
      {"җир әни ел", "ʑir æni jel"},
      // в is w in Tatar words and v in Russian loans, Tatar endings or not.
      {"тавык әни", "tɑwɤq æni"},
      {"Вакыт авыл ватан дәвам хәвеф", "wɑqɤt ɑwɤl wɑtɑn dæwɑm χæwef"},
      {"авылда яңа автобус", "ɑwɤldɑ jɑŋɑ ɑvtobus"},
      {"автобус совет Москваның трамвай", "ɑvtobus sovet moskvɑnɤŋ trɑmvɑj"},
      {"велосипедлар телевизорны витамин врач", "velosipedlɑr televizornɤ vitɑmin vrɑɕ"}}},
    // The a after the root; prefixes, suffixes, the dot of g.y.
    {"Tibetan-Latin",
     {{"བོད་སྐད", "bod skad"},
      {"བཀྲ་ཤིས་བདེ་ལེགས། སངས་རྒྱས", "bkra shis bde legs/ sangs rgyas"},
      {"གཡང་དགའ་འབངས་བརྒྱད", "g.yang dga' 'bangs brgyad"}}},
    {"Tifinagh-Latin",
     {{"ⵜⴰⵎⴰⵣⵉⵖⵜ ⵜⴰⵔⵉⴼⵉⵜ", "tamaziɣt tarifit"},
      {"ⵄⵍⵉ ⴰⵃⵍⵉⵡ", "ɛli aḥliw"},
      {"ⴰⴳⵯⵔⴰⵡ ⵜⴰⵛⵍⵃⵉⵜ", "agʷraw taclḥit"}}},
    {"Uyghur-UyghurPhonemic",
     {{"ئۇيغۇر قەشقەر", "ʔujʁur qɛʃqɛr"},
      {"ئۈرۈمچى كىتاب", "ʔyrymt͡ʃi kitab"},
      {"ياخشى گۈل ژۇرنال", "jaxʃi ɡyl ʒurnal"}}},
    // e is э at the start of a word and after a vowel.
    {"Uzbek-Cyrillic",
     {{"O‘zbekiston Shahar", "Ўзбекистон Шаҳар"},
      {"ekran Ergash poeziya teatr", "экран Эргаш поэзия театр"},
      {"ma’no Is'hoq TOSHKENT", "маъно Исҳоқ ТОШКЕНТ"},
      {"yo‘q yo‘l Yangiyo‘l yo'q", "йўқ йўл Янгийўл йўқ"}}},
    {"Uzbek-Latin",
     {{"Йўл Қўқон Ҳаёт", "Yŭl Qŭqon Hayot"},
      {"Эркин Фарғона Юнус", "Erkin Farghona Yunus"},
      {"Тошкент Хива", "Toshkent Khiwa"}}},
    {"VietnameseUnaccent",
     {{"Đường phố", "Duong pho"},
      {"Nguyễn Thị Minh Khai", "Nguyen Thi Minh Khai"},
      {"ĐẠI HỌC Quốc gia", "DAI HOC Quoc gia"}}},
    {"Welsh-WelshPhonemic",
     {{"Cymru Llanelli", "ˈkəmrɨ̞ ɬaˈnɛɬɪ"},
      {"bach Dafydd", "ˈbɑːχ ˈdɑːvɨð"},
      {"rhyw ffordd", "ˈr̥ɨːu ˈfɔrð"},
      {"gwlad Caerdydd", "ˈɡwlɑːd ˈkɑːɨrdɨð"}}},
    // More of the Korean pronunciation files, ん before a vowel or y,
    // Spanish-Russian, BoPoMoFo-Key and Kinyarwanda: the endings of ㄵ ㄻ
    // stems tensed (not the particles of 삶, the -기- of 옮기다 or a plain ㄴ
    // ㅁ final) and ㄹㄹ a long l; n' as 긴요비 and кинъёби; ai ei before a
    // consonant; a syllable that ends unmarked before another; b after m.
    {"Korean-KoreanPhonemic",
     {{"앉다 젊지 삶고", "안따 점찌 삼꼬"},
      {"삶도록 삶도 삶과 앎과 얹고 옮기다", "삼또록 삼도 삼과 암과 언꼬 옴기다"},
      {"신고 한다 인데 감기 앉지", "신고 한다 인데 감기 안찌"}}},
    // 앉다 젊지 삶고; 삶도록 삶과 얹고.
    {"ConjoiningJamo-ConjoiningJamoPhonemic",
     {{"\u110B\u1161\u11AC\u1103\u1161 \u110C\u1165\u11B1\u110C\u1175 "
       "\u1109\u1161\u11B1\u1100\u1169",
       "\u110B\u1161\u11AB\u1104\u1161 \u110C\u1165\u11B7\u110D\u1175 "
       "\u1109\u1161\u11B7\u1101\u1169"},
      {"\u1109\u1161\u11B1\u1103\u1169\u1105\u1169\u11A8 \u1109\u1161\u11B1\u1100\u116A "
       "\u110B\u1165\u11AC\u1100\u1169",
       "\u1109\u1161\u11B7\u1104\u1169\u1105\u1169\u11A8 \u1109\u1161\u11B7\u1100\u116A "
       "\u110B\u1165\u11AB\u1101\u1169"}}},
    {"Hangul-IPA",
     {{"앉다 젊지 삶고", "ant͈a tɕʌmt͈ɕi samk͈o"}, {"신라 빨리 설날", "silla p͈alli sʌllal"}}},
    {"Japanese-Korean", {{"きんようび", "긴요비"}, {"げんいん ほんや", "겐인 혼야"}}},
    {"Japanese-Russian", {{"きんようび", "кинъёби"}, {"げんいん ほんや", "гэнъин хонъя"}}},
    {"Spanish-Russian",
     {{"Jaime Lleida", "Хайме Льейда"},
      {"Buenos Aires Reina Eibar", "Буэнос Айрес Рейна Эйбар"},
      {"país Caicedo AITANA", "паис Кайседо АЙТАНА"}}},
    {"BoPoMoFo-Key",
     {{"ㄔㄜㄓㄢˋ", "tk 504"},
      {"ㄔㄈㄢˋ ㄓㄉㄠˋ", "t z04 5 2l4"},
      {"ㄊㄚㄇㄣ˙ ㄒㄧㄢㄕㄥ ㄏㄇ˙", "w8 ap7 vu0 g/ ca7"}}},
    {"Kinyarwanda-KinyarwandaPhonemic",
     {{"imbwa imboga", "imbɡwa imboɡa"}, {"Imbuto umubyeyi", "imbuto umuβjeji"}}},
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
  for (const RuleFileCase& c : kRuleFiles) {
    const std::string name = absl::StrCat(kTableDir, c.id, ".txt");
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
      expected.push_back(name);
    }
  }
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
  for (const char* id : ICUTransliteration::CustomIds()) {
    EXPECT_TRUE(ICUTransliteration(id).status().ok()) << id;
    EXPECT_TRUE(IcuResolves(id)) << id;
  }
  LogCapture log;
  EXPECT_TRUE(ICUTransliteration::Init().ok());
  EXPECT_THAT(log.Messages(), IsEmpty());
}

class ICUTransliterationInitDeathTest : public tolva_testing::ThreadsafeDeathTest {};

// In a process of its own (a child that runs this test alone): Init
// leaves the files of word lists, slow to compile, to the first id list or
// rules that name them, which then transliterate as any other; a file
// missing then is the constructor's error. Each failed check is a bit of
// the child's exit code.
TEST_F(ICUTransliterationInitDeathTest, LeavesTheWordListFilesToTheirFirstUse) {
  const char* const word_lists[] = {"PolyphoneHan-Latin", "Hanja-Hangul"};
  EXPECT_EXIT(
      {
        int failed = ICUTransliteration::Init().ok() ? 0 : 1;
        for (const char* id : word_lists) failed |= IcuResolves(id) ? 2 : 0;
        failed |= Apply("Hanja-Hangul; Any-Latin", "銀行") == "eunhaeng" ? 0 : 4;
        absl::Status status;
        ICUTransliteration from_rules("::PolyphoneHan-Latin;", &status);
        failed |= status.ok() && from_rules.Transliterate("银行") == "yínháng" ? 0 : 8;
        for (const char* id : word_lists) failed |= IcuResolves(id) ? 0 : 16;
        std::exit(failed);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        absl::SetFlag(&FLAGS_translit_rules_dir, "/memfile/no/such/dir");
        const ICUTransliteration by_id("Hanja-Hangul; Any-Latin");
        absl::Status status;
        const ICUTransliteration from_rules(":: PolyphoneHan-Latin ;", &status);
        std::exit((by_id.status().code() == absl::StatusCode::kNotFound ? 0 : 1) |
                  (status.code() == absl::StatusCode::kNotFound ? 0 : 2) |
                  (IcuResolves("Hanja-Hangul") ? 4 : 0));
      },
      ::testing::ExitedWithCode(0), "");
}

// ICU 72 carries a transliterator of this id itself, so loading the file
// under it is the "already registered" skip.
bool IcuCarriesItself(const std::string& id) { return id == "IPA-XSampa"; }

// Every rule file of the table registers under its id, and its rules (also
// registered under a second id, so that an id ICU already has cannot hide
// them) give its samples' outputs. Init has registered the custom ids
// only: the others are unknown to ICU until loaded here.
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
    EXPECT_GE(c.samples.size(), 2u) << "a standard's hard cases";
    for (const auto& [text, want] : c.samples) {
      EXPECT_EQ(Apply(file_id.c_str(), text), want) << text;
      if (!IcuCarriesItself(c.id)) {
        EXPECT_EQ(Apply(c.id, text), want) << text;
      }
    }
  }
}

// Numbers keep their points, commas and signs, and a name its dots, in
// every rule file: alone and inside the file's own sample text. The
// dotted name keeps its dots with a part between each two and no space
// beside them; its letters are the file's to change.
TEST(ICUTransliterationRuleFiles, NoFileTouchesANumberOrTheDotsOfAName) {
  ASSERT_TRUE(ICUTransliteration::Init().ok());
  // Its digits are tone numbers.
  const std::set<std::string> kDigitsAreLetters = {"Pinyin-BoPoMoFo"};
  // They read IPA, where a dot between letters is a syllable break.
  const std::set<std::string> kReadsIpa = {"CastilianSpanish-LatinAmericanSpanish",
                                           "CzechPhonemic-Japanese",
                                           "CzechPhonemic-Korean",
                                           "IPA-XSampa",
                                           "PolishPhonemic-Japanese",
                                           "RomanianPhonemic-Japanese",
                                           "SlovakPhonemic-Japanese",
                                           "SpanishPhonemic-Amharic",
                                           "SpanishPhonemic-Japanese",
                                           "SpanishPhonemic-MandarinSimplified"};
  const std::vector<std::string> numbers = {"4.5",   "3.14", "12.05.2024", "1,000", "12:30",
                                            "1/2",   "-5",   "+3",         "50%",   "1'000",
                                            "2.5%"};
  const std::vector<std::string> names = {"www.example.com", "v1.2", "a.b.c"};
  for (const RuleFileCase& c : kRuleFiles) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(ICUTranslitRuleLoader::load(c.id).ok());
    const std::string& sample = c.samples.front().first;
    if (!kDigitsAreLetters.count(c.id)) {
      for (const std::string& n : numbers) {
        EXPECT_EQ(Apply(c.id, n), n);
        EXPECT_THAT(Apply(c.id, absl::StrCat(sample, " ", n, " ", sample)), HasSubstr(n)) << n;
      }
    }
    if (kReadsIpa.count(c.id)) continue;
    for (const std::string& name : names) {
      const std::vector<std::string> parts = absl::StrSplit(Apply(c.id, name), '.');
      EXPECT_EQ(parts.size(), static_cast<size_t>(std::count(name.begin(), name.end(), '.')) + 1)
          << name;
      for (const std::string& part : parts) {
        EXPECT_FALSE(part.empty()) << name;
        EXPECT_EQ(part.find_first_of(" \t"), std::string::npos) << name;
      }
    }
  }
}

// In every file whose readings come from the characters' Unicode names
// (its first line says so), each letter and mark of the script its id
// names reads without a word of its name that is no sound, and each
// letter reads as something.
TEST(ICUTransliterationRuleFiles, NoNameDerivedReadingHoldsAWordThatIsNoSound) {
  ASSERT_TRUE(ICUTransliteration::Init().ok());
  const std::set<std::string> kNotSounds = {
      "CAPITAL", "DIGIT", "INDEPENDENT", "LETTER", "MARK", "MODIFIER", "SIGN", "SMALL",
      "SUBJOINED", "TYPE", "VOWEL", "ONE", "TWO", "THREE", "FOUR"};
  std::vector<std::string> checked;
  for (const FileToc* entry = embedded_transliteration_data_create(); entry->name != nullptr;
       ++entry) {
    const std::string data(entry->data, entry->size);
    if (data.substr(0, data.find('\n')).find("character names") == std::string::npos) continue;
    std::string id = std::string(entry->name).substr(sizeof(kTableDir) - 1);
    id.resize(id.size() - 4);  // ".txt"
    SCOPED_TRACE(id);
    checked.push_back(id);
    ASSERT_TRUE(ICUTranslitRuleLoader::load(id).ok());
    UErrorCode err = U_ZERO_ERROR;
    const icu::UnicodeSet script(
        icu::UnicodeString::fromUTF8(absl::StrCat("[[:Script=", id.substr(0, id.find('-')),
                                                  ":]&[[:L:][:M:]]]")),
        err);
    ASSERT_TRUE(U_SUCCESS(err)) << "the id names no script";
    ASSERT_GT(script.size(), 0);
    for (int32_t i = 0; i < script.getRangeCount(); ++i) {
      for (UChar32 c = script.getRangeStart(i); c <= script.getRangeEnd(i); ++c) {
        std::string letter, name(256, '\0');
        icu::UnicodeString(c).toUTF8String(letter);
        err = U_ZERO_ERROR;
        name.resize(u_charName(c, U_UNICODE_CHAR_NAME, name.data(), name.size(), &err));
        const std::string reading = Apply(id.c_str(), letter);
        const std::string upper = absl::AsciiStrToUpper(reading);
        const std::vector<std::string> words = absl::StrSplit(name, ' ');
        for (const std::string& word : words) {
          if (kNotSounds.count(word)) EXPECT_THAT(upper, Not(HasSubstr(word))) << name;
        }
        if (u_isalpha(c)) EXPECT_FALSE(reading.empty()) << name;
      }
    }
  }
  EXPECT_THAT(checked, UnorderedElementsAreArray({"Khmer-Latin_tirsola", "Tifinagh-Latin"}));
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
    if (mem != nullptr) {
      EXPECT_EQ(mem->data(), entry->data) << entry->name;
    }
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

}  // namespace
}  // namespace i18n_translit
