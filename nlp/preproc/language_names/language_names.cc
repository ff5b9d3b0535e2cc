/*
 * Translates between language names, codes and enumeration values, and reads and prints pairs of
 * them. Display names that the enumeration lacks come from a fixed table, indexed both by name and
 * by lower-cased code. GetLanguageCode consults that table before the general normaliser; the pair
 * functions here go straight to the shared converters. Enumeration pairs report unreadable input
 * as UNKNOWN_LANGUAGE with a log line, whereas code pairs turn an empty side into "und" and log
 * nothing themselves. The tables are built on first use and never freed, so views into them stay
 * valid.
 */
#include "nlp/preproc/language_names/language_names.h"

#include <map>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/languages/language_utils.h"
#include "nlp/nmt/data/language_codes.h"
#include "strings/encoding/log_excerpt.h"

namespace nlp {
namespace {

// The name is a lookup key and must be lower case, since callers' names are lower-cased before the
// search. The code keeps its capitals, as in "zh-TW".
struct NameAndCode {
  const char* name;
  const char* code;
};

// English display names of languages that the language enumeration does
// not name, with their codes (region upper case, script title case).
// clang-format off
constexpr NameAndCode kLanguageNameToCodeRows[] = {
    {"acoli", "ach"}, {"akan", "ak"}, {"assamese", "as"}, {"aymara", "ay"}, {"balinese", "ban"},
    {"bambara", "bm"}, {"bashkir", "ba"}, {"bhojpuri", "bho"}, {"bodo (india)", "brx"},
    {"cantonese", "yue"}, {"central khmer", "km"}, {"central kurdish", "ckb"}, {"chichewa", "ny"},
    {"chinese (china)", "zh-CN"}, {"chinese (hong kong)", "zh-HK"}, {"chinese (taiwan)", "zh-TW"},
    {"divehi", "dv"}, {"dari", "fa-AF"}, {"dogri", "doi"}, {"english (british)", "en-GB"},
    {"ewe", "ee"}, {"farsi", "fa"}, {"filipino", "fil"}, {"french (canadian)", "fr-CA"},
    {"fulah", "ff"}, {"fyro macedonian", "mk"}, {"ganda", "lg"}, {"goan konkani", "gom"},
    {"guarani", "gn"}, {"haitian", "ht"}, {"ilocano", "ilo"}, {"javanese", "jw"},
    {"k'iche'", "quc"}, {"kalaallisut", "kl"}, {"kashmiri", "ks"}, {"kashmiri (latin)", "ks-Deva"},
    {"krio", "kri"}, {"lao", "lo"}, {"lingala", "ln"}, {"lozi", "loz"}, {"luba-lulua", "lua"},
    {"maithili", "mai"}, {"manipuri", "mni"}, {"mauritian creole", "mfe"}, {"mizo", "lus"},
    {"montenegrin", "sr-ME"}, {"nigerian pidgin", "pcm"}, {"nyankole", "nyn"}, {"nynorsk", "nn"},
    {"oromo", "om"}, {"pedi", "nso"}, {"portuguese (brazilian)", "pt-BR"},
    {"portuguese (european)", "pt-PT"}, {"quechua", "qu"}, {"romanian (moldova)", "ro-MD"},
    {"romansh", "rm"}, {"rundi", "rn"}, {"sanskrit", "sa"}, {"santali (latin)", "sat-Latn"},
    {"santali", "sat"}, {"seselwa creole french", "crs"}, {"sinhala", "si"}, {"sorani", "ckb"},
    {"sotho", "st"}, {"spanish (american)", "es-419"}, {"tigrinya", "ti"},
    {"taiwanese mandarin", "zh-Hant"}, {"tsonga", "ts"}, {"yucateco", "yua"}, {"swati", "ss"},
    {"tswana", "tn"}, {"jamaican patois", "jam"}, {"fijian", "fj"}, {"faroese", "fo"},
    {"venda", "ve"}, {"papiamento", "pap"}, {"waray", "war"}, {"occitan", "oc"},
    {"tonga (tonga islands)", "to"}, {"chhattisgarhi", "hne"}, {"kedah malay", "meo"},
    {"malay (jawi script)", "ms-Arab"}, {"ligurian", "lij"}, {"bemba (zambia)", "bem"},
    {"north ndebele", "nd"}, {"minangkabau", "min"}, {"hiligaynon", "hil"}, {"latgalian", "ltg"},
    {"awadhi", "awa"}, {"venetian", "vec"}, {"friulian", "fur"}, {"bicolano", "bik"},
    {"sicilian", "scn"}, {"tetum", "tet"}, {"banjar", "bjn"}, {"tahitian", "ty"},
    {"hunsrik", "hrx"}, {"south ndebele", "nr"}, {"kara-kalpak", "kaa"}, {"egyptian arabic", "arz"},
    {"acehnese", "ace"}, {"adyghe", "ady"}, {"tok pisin", "tpi"},
    {"lahnda punjabi (pakistan)", "pa-Arab"}, {"crimean tatar", "crh"}, {"pangasinan", "pag"},
    {"silesian", "szl"}, {"sudanese arabic", "apd-SD"}, {"madurese", "mad"}, {"lombard", "lmo"},
    {"batak simalungun", "bts"}, {"kituba (democratic republic of congo)", "ktu"},
    {"betawi", "bew"}, {"breton", "br"}, {"marwadi", "mwr"}, {"avar", "av"}, {"romani", "rom"},
    {"chittagonian", "ctg"}, {"libyan arabic", "ayl"}, {"darija", "ar-MA"}, {"efik", "efi"},
    {"khasi", "kha"}, {"chuvash", "cv"}, {"newari", "new"}, {"makasar", "mak"}, {"ossetian", "os"},
    {"chechen", "ce"}, {"meadow mari", "chm"}, {"northern sami", "se"}, {"buryat", "bua"},
    {"shan", "shn"}, {"tunisian arabic", "aeb"}, {"kapampangan", "pam"}, {"hakha chin", "cnh"},
    {"saraiki", "skr"}, {"batak toba", "bbc"}, {"kongo", "kg"}, {"buginese", "bug"},
    {"tuvinian", "tyv"}, {"abkhaz", "ab"}, {"tamazight (tifinagh script)", "ber"}, {"tulu", "tcy"},
    {"komi", "kv"}, {"tumbuka", "tum"}, {"limburgan", "li"}, {"yakut", "sah"}, {"udmurt", "udm"},
    {"kabardian", "kbd"}, {"iban", "iba"}, {"chiga", "cgg"}, {"tibetan", "bo"},
    {"ga (ghana)", "gaa"}, {"kachin", "kac"}, {"batak karo", "btx"}, {"kanuri", "kr"},
    {"kikuyu", "ki"}, {"inuktitut", "iu"}, {"assyrian", "aii"}, {"dombe", "dov"},
    {"marshallese", "mh"}, {"nuer", "nus"}, {"dzongkha", "dz"}, {"chuukese", "chk"},
    {"eastern huasteca nahuatl", "nhe"}, {"tamazight (latin script)", "ber-Latn"}, {"wolof", "wo"},
    {"luo", "luo"}, {"fon", "fon"}, {"kekchí", "kek"}, {"kok borok", "trp"}, {"dinka", "din"},
    {"balochi, baluchi", "bal"}, {"mam", "mam"}, {"chamorro", "ch"}, {"isoko", "iso"},
    {"alur", "alz"}, {"luba-katanga", "lu"}, {"ndau", "ndc-ZW"}, {"rohingya", "rhg-Latn"},
    {"navajo", "nv"}, {"dyula", "dyu"}, {"manx", "gv"}, {"mapudungun", "arn"}, {"baoulé", "bci"},
    {"susu", "sus"}, {"zazaki", "zza"}, {"afar", "aa"}, {"zapotec", "zap"}, {"sango", "sg"},
    {"mooré", "mos"}, {"tiv", "tiv"}, {"nko", "nqo"}, {"cree (latin script)", "cr-Latn"},
    {"cherokee", "chr"}, {"bambara (n'ko script)", "bm-Nkoo"},
};
// clang-format on

const absl::flat_hash_map<std::string, std::string>& LanguageNameToCode() {
  static const auto* const table = [] {
    auto* built = new absl::flat_hash_map<std::string, std::string>();
    // If a name occurs in two rows, emplace keeps the first.
    for (const NameAndCode& row : kLanguageNameToCodeRows) built->emplace(row.name, row.code);
    return built;
  }();
  return *table;
}

// Lower-cased code to the names that map to it.
const std::map<std::string, std::set<std::string>>& CodeToNames() {
  // Several names can share one code: "ckb" leads to both "central kurdish" and "sorani". The
  // inner set sorts the names, so the result does not depend on the hash table's iteration order.
  static const auto* const index = [] {
    auto* built = new std::map<std::string, std::set<std::string>>();
    for (const auto& [name, code] : LanguageNameToCode()) {
      (*built)[absl::AsciiStrToLower(code)].insert(name);
    }
    return built;
  }();
  return *index;
}

const absl::flat_hash_map<std::string, std::string>& CompatibilityMap() {
  // The keys are normalised codes, so a code has to be normalised before it is looked up here.
  static const auto* const map =
      new absl::flat_hash_map<std::string, std::string>({{"fil", "tl"}, {"jv", "jw"}});
  return *map;
}

std::string CodeOrUndefined(absl::string_view text) {
  // An empty side becomes "und", the standard code for an undetermined language, without asking
  // the normaliser.
  return text.empty() ? std::string("und") : nmt::data::LanguageCodeFromNameOrCode(text);
}

}  // namespace

// Resolves in three steps: display name to code through the table, name or code to its normalised
// spelling, and that spelling to a LanguageCode. "Chinese (Taiwan)" is looked up as "chinese
// (taiwan)" and goes on as "zh-TW"; "en" is not in the table and goes on unchanged.
i18n_identifiers::LanguageCode GetLanguageCode(absl::string_view name) {
  const auto& table = LanguageNameToCode();
  const auto found = table.find(absl::AsciiStrToLower(name));
  // Both branches are views, one of the caller's text and one of a string in the table, so neither
  // dangles when candidate is used below.
  const absl::string_view candidate =
      found == table.end() ? name : absl::string_view(found->second);
  const std::string normalized = nmt::data::LanguageCodeFromNameOrCode(candidate);
  i18n_identifiers::LanguageCode code =
      i18n_identifiers::LanguageCodeConverter::GetSingleton()->FromOther(normalized);
  VLOG(1) << "Normalized code for '" << name << "': " << code.ToString();
  return code;
}

std::set<std::string> GetDisplayLanguageNames(absl::string_view code) {
  const auto& index = CodeToNames();
  // Upper or lower case does not matter, but the code must match as a whole: "zh" finds nothing,
  // although "zh-CN" and "zh-TW" are listed.
  const auto found = index.find(absl::AsciiStrToLower(code));
  return found == index.end() ? std::set<std::string>() : found->second;
}

// Each side is read on its own, so one unreadable name leaves the language of the other side
// intact.
LanguagePair GetLanguagePairFromNames(absl::string_view source, absl::string_view target) {
  i18n::languages::Language source_language;
  i18n::languages::Language target_language;
  if (!LanguageFromCodeOrName(source, &source_language)) {
    LOG(ERROR) << "Could not parse language " << TOLVAx_strings::LogExcerpt(source);
    // Set explicitly, so the result does not depend on what the failed call left in the variable.
    source_language = i18n::languages::UNKNOWN_LANGUAGE;
  }
  if (!LanguageFromCodeOrName(target, &target_language)) {
    LOG(ERROR) << "Could not parse target language " << TOLVAx_strings::LogExcerpt(target);
    target_language = i18n::languages::UNKNOWN_LANGUAGE;
  }
  return {source_language, target_language};
}

LanguagePair GetLanguagePairFromString(absl::string_view text, const std::string& separator) {
  const std::vector<absl::string_view> pieces = absl::StrSplit(text, separator);
  // Exactly two pieces are required. "de-en-fr" cut at "-" gives three, and a text without the
  // separator gives one; both yield two unknown languages without reading any piece. A code that
  // contains the separator fails in the same way.
  if (pieces.size() != 2) {
    LOG(ERROR) << "Expected two languages separated by "
               << TOLVAx_strings::LogExcerpt(separator) << " but got "
               << TOLVAx_strings::LogExcerpt(text);
    return {i18n::languages::UNKNOWN_LANGUAGE, i18n::languages::UNKNOWN_LANGUAGE};
  }
  return GetLanguagePairFromNames(pieces[0], pieces[1]);
}

std::string PrintLanguagePair(const LanguagePair& pair) {
  // The false selects names instead of codes.
  return PrintLanguagePair(pair, " ", false);
}

// The separator is not escaped. A name that holds it, such as "CHINESE_T" with "_", gives text
// that GetLanguagePairFromString cuts into more than two pieces and refuses.
std::string PrintLanguagePair(const LanguagePair& pair, const char* separator, bool use_codes) {
  if (use_codes)
    return absl::StrCat(LanguageCode(pair.first), separator, LanguageCode(pair.second));
  return absl::StrCat(LanguageName(pair.first), separator, LanguageName(pair.second));
}

LanguageCodePair GetLanguageCodePairFromNames(absl::string_view source, absl::string_view target,
                                              bool backwards_compatible) {
  LanguageCodePair codes(CodeOrUndefined(source), CodeOrUndefined(target));
  // The mapping comes after the empty sides have become "und", and treats each side separately.
  if (backwards_compatible) {
    codes.first = GetBackwardsCompatibleLanguageCode(codes.first);
    codes.second = GetBackwardsCompatibleLanguageCode(codes.second);
  }
  return codes;
}

// More lenient than GetLanguagePairFromString: a missing target becomes "und" and pieces after the
// second are ignored. With "-", the text "pt-BR-en" is read as "pt" and "BR", so codes with a
// region need a different separator.
LanguageCodePair GetLanguageCodePairFromString(absl::string_view text, absl::string_view separator,
                                               bool backwards_compatible) {
  const std::vector<absl::string_view> pieces = absl::StrSplit(text, separator);
  const absl::string_view source = pieces.size() > 0 ? pieces[0] : absl::string_view();
  const absl::string_view target = pieces.size() > 1 ? pieces[1] : absl::string_view();
  return GetLanguageCodePairFromNames(source, target, backwards_compatible);
}

std::string PrintLanguageCodePair(const LanguageCodePair& pair, const char* separator) {
  // The codes are joined as stored; no normalisation or compatibility mapping happens on output.
  return absl::StrCat(pair.first, separator, pair.second);
}

// Normalises first, since the map knows only normalised codes: input that normalises to "fil"
// returns "tl". A code without an entry comes back in its normalised form, which can differ from
// the input.
std::string GetBackwardsCompatibleLanguageCode(absl::string_view code) {
  std::string normalized = nmt::data::LanguageCodeFromNameOrCode(code);
  const auto& map = CompatibilityMap();
  const auto found = map.find(normalized);
  return found == map.end() ? normalized : found->second;
}

// Counts distinct names rather than codes, so "central kurdish" and "sorani" count as two.
int NumDisplayLanguageNames() { return static_cast<int>(LanguageNameToCode().size()); }

}  // namespace nlp
