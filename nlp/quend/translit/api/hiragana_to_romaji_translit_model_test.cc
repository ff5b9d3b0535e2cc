/*
 * Checks the romaji table against an independent listing of its keys, then checks the conversion
 * that reads the table. ExpectedKeys spells the listing out as rows of kana and romaji, each with
 * the number of bytes that are pushed back to be read again. One test compares listing and table
 * entry by entry, another feeds each listed key to the model, and the last two run words and
 * cut-off input. A change to the table has to be made in ExpectedKeys too, and in the count of 290
 * if keys come or go.
 */
#include "nlp/quend/translit/api/hiragana_to_romaji_translit_model.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace translit {
namespace api {
namespace {

// The output starts as "stale" so that each caller also checks that old content is replaced: if
// the model appended, the empty text would give "stale" instead of "".
std::string Romaji(absl::string_view text) {
  std::string out = "stale";
  HiraganaToRomajiTranslitModel().GetTransliteration(text, &out);
  return out;
}

// Splits a string of UTF-8 kana into its characters.
std::vector<std::string> Chars(absl::string_view kana) {
  std::vector<std::string> out;
  for (size_t i = 0; i < kana.size();) {
    // Two lengths are enough here: an ASCII byte stands alone and the kana, "ー", "〜" and "゛" take
    // three bytes each in UTF-8. Text with two-byte or four-byte characters would be cut in the
    // wrong places.
    const size_t n = static_cast<unsigned char>(kana[i]) < 0x80 ? 1 : 3;
    out.emplace_back(kana.substr(i, n));
    i += n;
  }
  return out;
}

using Entry = std::pair<std::string, int>;  // romaji, push-back

// Every key of the table and what it gives, written out by row.
std::map<std::string, Entry> ExpectedKeys() {
  std::map<std::string, Entry> keys;
  const auto add = [&keys](const std::string& key, const std::string& romaji, int pushback = 0) {
    // emplace refuses a key that is already listed, so a kana written in two rows fails the test
    // instead of quietly keeping its first romaji.
    EXPECT_TRUE(keys.emplace(key, Entry(romaji, pushback)).second) << key;
  };
  // Pairs the i-th kana with the i-th romaji and puts the prefix before the kana: "ぁぃぇぉ" with
  // prefix "く" adds "くぁ" as "qa", "くぃ" as "qi" and so on. The ASSERT leaves just this lambda, so a
  // row of uneven length is skipped and the rest of the listing is still built.
  const auto rows = [&add](absl::string_view kana, absl::string_view romaji,
                           const std::string& prefix = "") {
    const std::vector<std::string> k = Chars(kana);
    const std::vector<std::string> r = absl::StrSplit(romaji, ' ');
    ASSERT_EQ(k.size(), r.size()) << kana;
    for (size_t i = 0; i < k.size(); ++i) add(prefix + k[i], r[i]);
  };
  rows("あいうえおかきくけこがぎぐげごさしすせそざじずぜぞ",
       "a i u e o ka ki ku ke ko ga gi gu ge go sa si su se so za zi zu ze zo");
  rows("たちつてとだぢづでどなにぬねのはひふへほばびぶべぼぱぴぷぺぽ",
       "ta ti tu te to da di du de do na ni nu ne no ha hi hu he ho ba bi bu be bo pa pi pu pe po");
  rows("まみむめもやゆよらりるれろわゐゑをん",
       "ma mi mu me mo ya yu yo ra ri ru re ro wa wyi wye wo n");
  rows("ぁぃぅぇぉゃゅょゎっヵヶー〜", "xa xi xu xe xo xya xyu xyo xwa xtu xka xke - ~");
  // The same sound has two spellings, one character or う followed by a separate mark. The second
  // is six bytes long, so its keys with a small kana reach nine.
  const std::string vu_spellings[] = {"ゔ", "う゛"};
  for (const std::string& vu : vu_spellings) {
    add(vu, "vu");
    rows("ぁぃぇぉゃゅょ", "va vi ve vo vya vyu vyo", vu);
  }
  const std::vector<std::string> y_kana = Chars("きぎしじちぢにひびぴみり");
  const std::vector<std::string> y_consonants = absl::StrSplit("k g s z t d n h b p m r", ' ');
  for (size_t i = 0; i < y_kana.size(); ++i) {
    const std::string& c = y_consonants[i];
    // For き and "k" this makes the row "kyi kye kya kyu kyo", giving きぃ, きぇ, きゃ, きゅ and きょ.
    rows("ぃぇゃゅょ", absl::StrCat(c, "yi ", c, "ye ", c, "ya ", c, "yu ", c, "yo"), y_kana[i]);
  }
  add("いぇ", "ye");
  add("うぁ", "wha");
  rows("ぁぃぇぉ", "qa qi qe qo", "く");
  rows("ぁぃぅぇぉ", "swa swi swu swe swo", "す");
  rows("ぁぃぅぇぉ", "zwa zwi zwu zwe zwo", "ず");
  rows("ぁぃぅぇぉ", "twa twi twu twe two", "と");
  rows("ぁぃぅぇぉ", "dwa dwi dwu dwe dwo", "ど");
  rows("ぁぃぇぉ", "tsa tsi tse tso", "つ");
  rows("ぃぇゃゅょ", "thi the tha thu tho", "て");
  rows("ぃぇゃゅょ", "dhi dhe dha dhu dho", "で");
  rows("ゃゅょ", "fya fyu fyo", "ふ");
  rows("あいうえお", "n'a n'i n'u n'e n'o", "ん");
  // っ doubles the consonant of these ...
  rows("かがくぐけげこごさざすずせぜそぞただつづてでとど",
       "kka gga kku ggu kke gge kko ggo ssa zza ssu zzu sse zze sso zzo tta dda ttu ddu tte dde "
       "tto ddo",
       "っ");
  rows("はばぱふぶぷへべぺほぼぽまむめもやゆよらるれろわゐゑを",
       "hha bba ppa hhu bbu ppu hhe bbe ppe hho bbo ppo mma mmu mme mmo yya yyu yyo rra rru rre "
       "rro wwa wwyi wwye wwo",
       "っ");
  rows("ぁぃぅぇぉゃゅょゎ", "xxa xxi xxu xxe xxo xxya xxyu xxyo xxwa", "っ");
  add("っう", "wwu");
  rows("ぁぃぇぉ", "wwha wwi wwe wwho", "っう");
  // ... and gives only the consonant of these, which are read again.
  const std::vector<std::string> reread = Chars("きぎしじちぢひびぴみり");
  const std::vector<std::string> reread_consonants =
      absl::StrSplit("k g s z t d h b p m r", ' ');
  // The three bytes pushed back are the kana after っ, which may itself begin a longer key: "っきゃ"
  // gives "k", then "きゃ" is read whole as "kya". Were き consumed here, ゃ would be left over as
  // "xya".
  for (size_t i = 0; i < reread.size(); ++i) add("っ" + reread[i], reread_consonants[i], 3);
  add("っゔ", "v", 3);
  // Both characters of "う゛" go back, six bytes, so "っう゛ぁ" gives "v" and then "va". This key is
  // longer than "っう", which would otherwise match first and give "wwu".
  add("っう゛", "v", 6);
  // The last っ goes back to act on what follows: "#っっか" gives "t", then "っか" gives "kka".
  add("#っっ", "t", 3);
  return keys;
}

TEST(HiraganaToRomajiTableTest, HoldsExactlyThe290Keys) {
  const std::map<std::string, Entry> expected = ExpectedKeys();
  ASSERT_EQ(expected.size(), 290u);
  std::map<std::string, Entry> actual;
  const i18n_kenro::ConversionTable& table = kHiraganaToRomajiTable;
  for (size_t i = 0; i < table.size; ++i) {
    // Sorted by key bytes with no repeats: the look-up's binary search
    // depends on it.
    if (i > 0) {
      EXPECT_LT(std::string(table.entries[i - 1].key), std::string(table.entries[i].key));
    }
    // emplace would hide a repeated key by keeping the first one; the strict order checked above
    // is what rules repeats out.
    actual.emplace(table.entries[i].key, Entry(table.entries[i].value, table.entries[i].pushback));
  }
  EXPECT_EQ(actual, expected);
  size_t longest = 0;
  for (const auto& [key, entry] : expected) longest = std::max(longest, key.size());
  // The length counts bytes, not characters. The longest keys have nine, three kana of three
  // bytes, as in "う゛ぁ".
  EXPECT_EQ(table.max_key_length, longest);
}

TEST(HiraganaToRomajiTableTest, EveryKeyAloneGivesItsRomaji) {
  for (const auto& [key, entry] : ExpectedKeys()) {
    // What is pushed back is read again on its own.
    const std::string rest = key.substr(key.size() - entry.second);
    // For "っき" the rest is "き", so "k" and "ki" make "kki". A key without push-back leaves an
    // empty rest, which adds nothing.
    EXPECT_EQ(Romaji(key), entry.first + Romaji(rest)) << key;
  }
}

// Whole words show where one key ends and the next begins: "まっちゃ" is read as "ま", "っち" with ち
// pushed back, then "ちゃ", giving "ma", "t" and "tya".
TEST(HiraganaToRomajiTest, Words) {
  const std::pair<const char*, const char*> cases[] = {
      {"きょうは", "kyouha"},
      {"がっこう", "gakkou"},
      {"ちょっと", "tyotto"},
      {"まっちゃ", "mattya"},
      {"っきゃ", "kkya"},
      {"こんにちは", "konnitiha"},
      // ん before a vowel takes an apostrophe, before a consonant none.
      {"きんえん", "kin'en"},
      {"ほんや", "honya"},
      {"ゔぁいおりん", "vaiorin"},
      {"う゛ぁいおりん", "vaiorin"},
      {"っう゛ぁ", "vva"},
      // Katakana but ヵ ヶ pass through; ー is "-" wherever it stands.
      {"ラーメン", "ラ-メン"},
      {"ヵ所", "xka所"},
      // っ before a kana it does not double stays small.
      {"っな", "xtuna"},
      {"#っっか", "tkka"},
      {"東京 abc 123", "東京 abc 123"},
      {"", ""},
  };
  for (const auto& [text, romaji] : cases) EXPECT_EQ(Romaji(text), romaji) << text;
}

TEST(HiraganaToRomajiTest, TruncatedCharacterAtTheEndIsCopiedAsFarAsItGoes) {
  const std::string cut = std::string("か") + std::string("き").substr(0, 2);
  // The first two of the three bytes of "き" match no key and must come out as the same raw bytes
  // after "ka".
  EXPECT_EQ(Romaji(cut), "ka" + std::string("き").substr(0, 2));
  EXPECT_EQ(Romaji("\xE3"), "\xE3");
}

}  // namespace
}  // namespace api
}  // namespace translit
