/*
 * Splits locale tags such as "sr-Latn" into language, script and target, and derives from them the
 * scripts and the key of a transliteration request. Script queries go through TagSplit, and a
 * table loaded from the embedded proto supplies a language's default when the tag names no script.
 * The Std functions return a script in full, while the Min functions return an empty string for
 * what the defaults already imply; TranslitTag joins the Min forms and IsRomanize compares the Std
 * ones. The table and the pattern are built on first use and shared by later calls.
 */
#include "nlp/quend/translit/api/locale_tag_info.h"

#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "nlp/quend/translit/api/locale_tags.pb.h"
#include "nlp/quend/translit/api/nlp_quend_translit_api_locale_tags_embed.h"
#include "re2/re2.h"

namespace translit {
namespace api {
namespace {

const RE2& LocalePattern() {
  // Allocated once and never deleted, so no destructor runs at exit while other code may still
  // match with it; initialisation of a local static is thread-safe.
  static const RE2* const pattern = new RE2(kLocalePat);
  return *pattern;
}

std::string Capitalize(re2::StringPiece text) {
  std::string out(text);
  if (!out.empty()) out[0] = absl::ascii_toupper(static_cast<unsigned char>(out[0]));
  return out;
}

}  // namespace

LocaleTagInfoImpl::LocaleTagInfoImpl() {
  // These two do not match kLocalePat, so TagSplit hands them back whole and DefaultScript finds
  // them here under the full tag.
  latin_pseudo_languages_.insert("min_fst_test");
  latin_pseudo_languages_.insert("und_x_xsampa");
  const FileToc* toc = locale_tags_embed_create();
  LocaleTags locale_tags;
  // A table that fails to parse ends the process here, on first use, rather than leaving lookups
  // without defaults.
  CHECK(locale_tags.ParseFromArray(toc[0].data, toc[0].size));
  for (const LocaleTag& row : locale_tags.tags()) {
    default_scripts_.emplace(row.code(), row.script());  // the first row wins
  }
}

std::string LocaleTagInfoImpl::DefaultScriptOf(absl::string_view code) const {
  auto it = default_scripts_.find(code);
  return it == default_scripts_.end() ? std::string() : it->second;
}

bool LocaleTagInfoImpl::IsLatinPseudoLanguage(absl::string_view code) const {
  return latin_pseudo_languages_.contains(code);
}

const LocaleTagInfoImpl& LocaleTagInfo::GetInstance() {
  static const LocaleTagInfoImpl* const instance = new LocaleTagInfoImpl();
  return *instance;
}

std::vector<std::string> LocaleTagInfo::TagSplit(absl::string_view tag) {
  GetInstance();
  re2::StringPiece language, script, target;
  if (!RE2::FullMatch(re2::StringPiece(tag.data(), tag.size()), LocalePattern(),
                      &language, &script, &target)) {
    return {std::string(tag)};
  }
  // A target without a script keeps an empty middle element, so the target stays at index 2:
  // "ja/Latn" gives {"ja", "", "Latn"}.
  if (!target.empty()) {
    return {std::string(language), Capitalize(script), Capitalize(target)};
  }
  if (!script.empty()) return {std::string(language), Capitalize(script)};
  return {std::string(language)};
}

std::string LocaleTagInfo::DefaultScript(absl::string_view tag) {
  const LocaleTagInfoImpl& impl = GetInstance();
  std::vector<std::string> parts = TagSplit(tag);
  // The tag's own script wins over the table, even when it is the empty one of "ja/Latn".
  if (parts.size() >= 2) return parts[1];
  std::string script = impl.DefaultScriptOf(parts[0]);
  if (!script.empty()) return script;
  if (impl.IsLatinPseudoLanguage(parts[0])) return kScriptLatn;
  // Reached for codes in neither the table nor the pseudo-languages; "und" is the undetermined
  // language, so no table row is suggested for it.
  if (parts[0] != "und") {
    LOG(INFO) << "Consider adding a default script entry for '" << parts[0]
              << "' to nlp/quend/translit/api/data/locale_tags.textproto";
  }
  return kScriptUndefined;
}

std::string LocaleTagInfo::LanguageOnly(absl::string_view tag) {
  std::vector<std::string> parts = TagSplit(tag);
  if (parts.size() < 2) return std::string(tag);
  return parts[0];
}

std::string LocaleTagInfo::NativeScript(absl::string_view tag) {
  return DefaultScript(LanguageOnly(tag));
}

bool LocaleTagInfo::IsLocale(absl::string_view tag) {
  GetInstance();
  return RE2::FullMatch(re2::StringPiece(tag.data(), tag.size()), LocalePattern());
}

bool LocaleTagInfo::LanguageUsesLatin(absl::string_view tag) {
  return DefaultScript(tag) == kScriptLatn;
}

std::string LocaleTagInfo::MinSrcScript(absl::string_view tag,
                                        absl::string_view src_script) {
  std::string s(src_script);
  std::string t(tag);
  std::vector<std::string> parts = TagSplit(tag);
  if (parts.size() >= 2) {
    t = parts[0];
    if (src_script.empty()) s = parts[1];
  }
  // Compared with the default of the bare language, since DefaultScript on the full tag would just
  // return the tag's own script: "sr-Latn" has t = "sr", whose default "Cyrl" differs, so "Latn"
  // is kept.
  if (s == DefaultScript(t)) return "";
  return s;
}

std::string LocaleTagInfo::StdSrcScript(absl::string_view tag,
                                        absl::string_view src_script) {
  std::string min = MinSrcScript(tag, src_script);
  if (!min.empty()) return min;
  return DefaultScript(LanguageOnly(tag));
}

std::string LocaleTagInfo::SrcLangScript(absl::string_view tag,
                                         absl::string_view src_script) {
  std::string min = MinSrcScript(tag, src_script);
  if (min.empty()) return LanguageOnly(tag);
  return absl::StrCat(LanguageOnly(tag), "_", absl::AsciiStrToLower(min));
}

std::string LocaleTagInfo::StdTgtScript(absl::string_view tag,
                                        absl::string_view src_script,
                                        absl::string_view tgt_script) {
  if (!tgt_script.empty()) return std::string(tgt_script);
  std::vector<std::string> parts = TagSplit(tag);
  // With an explicit source, a tag's own script names the target.
  if (parts.size() == 2 && !src_script.empty()) return Capitalize(parts[1]);
  if (parts.size() == 3) return Capitalize(parts[2]);
  // No target is named, so the direction follows the source: Latin text goes to the native script
  // ("hi_latn" to "Deva"), other text to Latin.
  if (StdSrcScript(tag, src_script) == kScriptLatn) return NativeScript(tag);
  return kScriptLatn;
}

std::string LocaleTagInfo::MinTgtScript(absl::string_view tag,
                                        absl::string_view src_script,
                                        absl::string_view tgt_script) {
  std::string t = StdTgtScript(tag, src_script, tgt_script);
  if (t == kScriptLatn) return "";
  // From a Latin source the native script is the target assumed anyway, so "hi_latn" to "Deva"
  // yields an empty string, while "hi" to "Arab" keeps "Arab".
  if (MinSrcScript(tag, src_script) == kScriptLatn && t == NativeScript(tag)) {
    return "";
  }
  return t;
}

std::string LocaleTagInfo::TranslitTag(absl::string_view tag,
                                       absl::string_view src_script,
                                       absl::string_view tgt_script) {
  std::string out = SrcLangScript(tag, src_script);
  std::string min_tgt = MinTgtScript(tag, src_script, tgt_script);
  if (!min_tgt.empty()) absl::StrAppend(&out, "/", absl::AsciiStrToLower(min_tgt));
  return out;
}

bool LocaleTagInfo::IsRomanize(absl::string_view tag,
                               absl::string_view src_script,
                               absl::string_view tgt_script) {
  std::string std_tgt = StdTgtScript(tag, src_script, tgt_script);
  // Equal scripts leave nothing to romanize: "en" has Latin on both sides.
  if (StdSrcScript(tag, src_script) == std_tgt) return false;
  return std_tgt == kScriptLatn;
}

}  // namespace api
}  // namespace translit
