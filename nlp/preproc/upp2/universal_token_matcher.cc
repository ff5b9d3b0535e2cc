/*
 * Turns a token list into a table and answers whether a text is in it. LoadFromString parses the
 * lines and files an Entry under the fingerprint of its normalised token; a look-up fingerprints
 * the normalised text in the same way and lets the entries under that key decide by language and
 * case. Both sides have to use the same normalisation and key, or listed tokens would not be
 * found. Loading replaces the table and its length limit without a lock, so it has to be over
 * before other threads query.
 */
#include "nlp/preproc/upp2/universal_token_matcher.h"

#include <algorithm>
#include <set>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "nlp/common/languages.h"
#include "nlp/components/component_utilities.h"
#include "util/hash/fingerprint.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "util/utf8/normalize_utf8.h"

namespace {

using i18n::languages::Language;

constexpr char kCaseSensitiveOption[] = "is_case_sensitive";

uint64_t TokenMatcherKey(absl::string_view normalized) {
  return FingerprintInterleavedImplementation(normalized.data(), normalized.size());
}

// UNKNOWN_LANGUAGE is a wildcard as the wanted language but not as an entry's: a query for English
// does not find an entry listed under it.
bool ConsidersLanguage(Language wanted, Language entry) {
  return wanted == i18n::languages::UNKNOWN_LANGUAGE || wanted == entry;
}

}  // namespace

absl::StatusOr<UniversalTokenMatcher::Entry> UniversalTokenMatcher::Entry::Create(
    Language language, absl::string_view token, absl::string_view options) {
  ASSIGN_OR_RETURN(const nlp::ComponentOptionList parsed,
                   nlp::ComponentUtilities::ParseOptions(options, ':'));
  bool is_case_sensitive = false;
  for (const auto& [key, value] : parsed) {
    if (key != kCaseSensitiveOption) {
      return util::InvalidArgumentErrorBuilder() << "Unknown option: " << key;
    }
    if (!absl::SimpleAtob(value, &is_case_sensitive)) {
      return util::InvalidArgumentErrorBuilder() << "Could not parse bool '" << value << "'";
    }
  }
  return Entry(language, token, is_case_sensitive);
}

UniversalTokenMatcher::UniversalTokenMatcher(absl::string_view text) {
  const absl::Status loaded = LoadFromString(text);
  if (!loaded.ok()) LOG(ERROR) << "Token list not loaded: " << loaded;
}

absl::Status UniversalTokenMatcher::LoadFromString(absl::string_view text) {
  absl::flat_hash_map<uint64_t, std::vector<Entry>> entries;
  int32_t max = 0;
  for (const absl::string_view line : absl::StrSplit(text, '\n', absl::SkipEmpty())) {
    // SkipEmpty makes line[0] valid. A line of blanks alone is not empty in this sense: it yields
    // no fields and fails the load below.
    if (line[0] == '#') continue;
    const std::vector<absl::string_view> fields =
        absl::StrSplit(line, absl::ByAnyChar(" \t"), absl::SkipEmpty());
    if (fields.size() < 2) {
      return util::InvalidArgumentErrorBuilder() << "Could not parse '" << line << "'";
    }
    Language language;
    if (!kestrin_nlp::Languages::LanguageFromCodeOrName(fields[0], &language)) {
      return util::InvalidArgumentErrorBuilder() << "Could not parse '" << fields[0] << "'";
    }
    ASSIGN_OR_RETURN(Entry entry,
                     Entry::Create(language, fields[1], fields.size() > 2 ? fields[2] : ""));
    const std::string normalized = NormalizeUTF8::NormalizeForMatch(fields[1]);
    max = std::max(max, static_cast<int32_t>(normalized.size()));
    entries[TokenMatcherKey(normalized)].push_back(std::move(entry));
  }
  // Reached once the whole list has parsed; the returns above leave the old table and its limit in
  // place together.
  entries_ = std::move(entries);
  max_ = max;
  return absl::OkStatus();
}

bool UniversalTokenMatcher::HasToken(absl::string_view text) const {
  return HasLanguageToken(i18n::languages::UNKNOWN_LANGUAGE, text);
}

bool UniversalTokenMatcher::HasLanguageToken(Language language, absl::string_view text) const {
  // Spares long texts the normalisation. The limit is on the raw text, which may shrink when
  // normalised: with a longest token of 4 bytes, 20 bytes are looked up and 21 are not.
  if (text.size() > 5 * static_cast<size_t>(max_)) return false;
  return FindToken(language, text);
}

bool UniversalTokenMatcher::FindToken(Language language, absl::string_view text) const {
  const auto found = entries_.find(TokenMatcherKey(NormalizeUTF8::NormalizeForMatch(text)));
  if (found == entries_.end()) return false;
  for (const Entry& entry : found->second) {
    if (!ConsidersLanguage(language, entry.language)) continue;
    // A case-sensitive entry that differs from text does not end the search, as a later entry
    // under the same key may still match.
    if (!entry.is_case_sensitive || entry.token == text) return true;
  }
  return false;
}

uint64_t UniversalTokenMatcher::GetFingerprint() const {
  return GetFingerprint(i18n::languages::UNKNOWN_LANGUAGE);
}

uint64_t UniversalTokenMatcher::GetFingerprint(Language language) const {
  // The set sorts the lines and drops repeats; the hash map's order is unspecified and would
  // otherwise change the result. The language is not part of a line, so the same token and flag
  // under two languages count once.
  std::set<std::string> lines;
  for (const auto& [key, entries] : entries_) {
    for (const Entry& entry : entries) {
      if (!ConsidersLanguage(language, entry.language)) continue;
      lines.insert(absl::StrCat(entry.token, "\t", entry.is_case_sensitive ? "1" : "0"));
    }
  }
  if (lines.empty()) return 0;
  const std::string joined = absl::StrJoin(lines, "\n");
  return FingerprintInterleavedImplementation(joined.data(), joined.size());
}
