/*
 * Replaces British spellings with American ones by looking up each token's surface in a hash map.
 * Initialize parses the options, then fills the map from the built-in table; Tokenize and Annotate
 * only read it, so it has to run first. Both phases return OK without changes unless the language
 * is English. They share Replace, which does the lookup and restores the capitalisation, but
 * Tokenize rewrites the token text while Annotate records replacements.
 */
#include "nlp/preproc/normalization/preproc_b2a.h"

#include <utility>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "i18n/utf8/letter.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/normalization/b2a_spelling_data.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

// Replace compares these with the result of GetCapitalizationFromUTF8String, so they must agree
// with the values that function returns.
constexpr int kAllUpper = 1;
constexpr int kFirstUpper = 2;

}  // namespace

PreprocB2A::PreprocB2A() { SetMode(PREPROC_TOKENIZE); }

PreprocB2A::~PreprocB2A() = default;

// Clears the map and restores the defaults first, so the component can be initialised again. The
// options are checked before the table is loaded, so a bad option leaves the map empty.
absl::Status PreprocB2A::Initialize(absl::string_view options) {
  spellings_.clear();
  use_tokenizer_ = false;
  SetMode(PREPROC_TOKENIZE);

  ComponentOptionList parsed;
  const absl::Status parsed_status = ComponentUtilities::ParseOptionsString(options, &parsed);
  if (!parsed_status.ok()) return util::InvalidArgumentErrorBuilder() << parsed_status.message();
  for (const auto& [key, value] : parsed) {
    if (key == "mode") {
      const std::string lower = absl::AsciiStrToLower(value);
      if (lower == "annotate") {
        SetMode(PREPROC_ANNOTATE);
      } else if (lower == "tokenize") {
        SetMode(PREPROC_TOKENIZE);
      } else {
        return util::InvalidArgumentErrorBuilder() << "unsupported mode: '" << value << "'";
      }
    } else if (key == "use_tokenizer") {
      if (!absl::SimpleAtob(value, &use_tokenizer_)) {
        return util::InvalidArgumentErrorBuilder()
               << "invalid boolean value '" << value << "' for key '" << key << "'";
      }
    } else {
      return util::InvalidArgumentErrorBuilder() << "unsupported option: '" << key << "'";
    }
  }
  // Checked after the loop because the keys may come in either order: in
  // "use_tokenizer=true:mode=annotate" the conflict shows only once both are read.
  if (use_tokenizer_ && GetMode() != PREPROC_TOKENIZE) {
    return util::InvalidArgumentErrorBuilder()
           << "`use_tokenizer` is only supported in mode TOKENIZE";
  }

  // The view is built from the stored size, so reading the table doesn't depend on a terminating
  // zero.
  const absl::string_view table(b2a_spelling_data, b2a_spelling_data_size);
  for (absl::string_view line : absl::StrSplit(table, '\n')) {
    // Splitting on '\n' yields an empty last piece when the table ends in a newline; without this
    // skip it would fail the two-field check.
    if (line.empty() || line.front() == '#') continue;
    const std::vector<absl::string_view> fields = absl::StrSplit(line, '\t');
    if (fields.size() != 2) {
      // Drops the rows already loaded, so a failed Initialize doesn't leave part of the table in
      // use.
      spellings_.clear();
      return util::InternalErrorBuilder() << "invalid b2a_spelling_data with '" << fields.size()
                                          << "' value(s): line='" << line << "'";
    }
    // Keys are stored in lower case because the lookups lower-case the word first; a key with
    // capitals would never match.
    std::string british = absl::AsciiStrToLower(fields[0]);
    // The table is ours and has no duplicates; a broken one must not end
    // the process.
    if (!spellings_.emplace(british, absl::AsciiStrToLower(fields[1])).second) {
      spellings_.clear();
      return util::InternalErrorBuilder() << "duplicate key: " << british;
    }
  }
  return absl::OkStatus();
}

// Tokenize looks up each returned part and joins them with no separator, so the parts must add up
// to the whole token.
std::vector<std::string> PreprocB2A::GetTokenParts(const Token& token) const {
  return {token.surface()};
}

// "COLOUR" and "Colour" both look up "colour" and find "color"; the first is all upper case and
// gives "COLOR", the second gives "Color". Other patterns, such as "cOLOUR", get the plain
// "color".
bool PreprocB2A::Replace(absl::string_view word, std::string* out) const {
  const auto it = spellings_.find(absl::AsciiStrToLower(word));
  if (it == spellings_.end()) return false;
  switch (GetCapitalizationFromUTF8String(word.data(), static_cast<int>(word.size()))) {
    case kAllUpper:
      *out = absl::AsciiStrToUpper(it->second);
      break;
    case kFirstUpper:
      *out = it->second;
      UTF8UpperFirstChar(out);
      break;
    default:
      *out = it->second;
  }
  return true;
}

absl::Status PreprocB2A::Tokenize(const ExtendedPreprocOptions& options,
                                  const std::vector<TokenizableSegment*>& segments) const {
  if (options.language != i18n::languages::ENGLISH) {
    VLOG(1) << "Ignore non-English segments";
    return absl::OkStatus();
  }
  for (TokenizableSegment* segment : segments) {
    for (int i = 0; i < segment->tokens_size(); ++i) {
      std::vector<std::string> parts = GetTokenParts(segment->tokens(i));
      bool replaced = false;
      for (std::string& part : parts) {
        std::string american;
        if (Replace(part, &american)) {
          part = std::move(american);
          replaced = true;
        }
      }
      // The text is set only when some part matched, so tokens without a table entry are not
      // written to.
      if (replaced) segment->SetTokenText(i, absl::StrJoin(parts, ""));
    }
  }
  return absl::OkStatus();
}

absl::Status PreprocB2A::Annotate(const ExtendedPreprocOptions& options,
                                  const std::vector<AnnotatableSegment*>& segments) const {
  if (options.language != i18n::languages::ENGLISH) {
    VLOG(1) << "Ignore non-English segments";
    return absl::OkStatus();
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    AnnotatableSegment* segment = segments[i];
    if (segment == nullptr) {
      return util::InvalidArgumentErrorBuilder() << "segments contain null at index " << i;
    }
    for (int j = 0; j < segment->tokens_size(); ++j) {
      const std::string& surface = segment->surface(j);
      // The entry is looked up here as well as in Replace because both the plain and the cased
      // spelling are needed. Having found it, Replace must succeed, so its result is not checked.
      const auto it = spellings_.find(absl::AsciiStrToLower(surface));
      if (it == spellings_.end()) continue;
      std::string cased;
      Replace(surface, &cased);
      // The order matters: the plain spelling goes in first and the cased one last, and the last
      // one becomes the surface. "Colour" records "color", then "Color". `cased` is worked out
      // beforehand because `surface` is a reference taken from the segment being changed.
      segment->ReplaceTokenSurface(j, it->second);
      segment->ReplaceTokenSurface(j, cased);
    }
  }
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocB2A);

}  // namespace nlp
