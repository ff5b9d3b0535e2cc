/*
 * Rewrites the older Malayalam chillu spellings as single characters while keeping an offset map
 * in step with the text. The text is validated once, then each spelling gets its own replace-all
 * pass. Each pass that finds something composes its edits with the caller's map, so the map keeps
 * leading from the original source to the latest text.
 */
#include "nlp/preproc/normalization/malayalam_normalization.h"

#include <vector>

#include "absl/log/check.h"
#include "absl/strings/str_join.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/unicode/unilib.h"

namespace nlp {
namespace {

struct ChilluSpelling {
  const char* old_form;  // consonant, virama U+0D4D, zero-width joiner U+200D
  const char* chillu;
};

constexpr ChilluSpelling kChilluSpellings[] = {
    {"\u0D23\u0D4D\u200D", "\u0D7A"},  // NNA
    {"\u0D28\u0D4D\u200D", "\u0D7B"},  // NA
    {"\u0D30\u0D4D\u200D", "\u0D7C"},  // RA
    {"\u0D32\u0D4D\u200D", "\u0D7D"},  // LA
    {"\u0D33\u0D4D\u200D", "\u0D7E"},  // LLA
};

}  // namespace

absl::Status NormalizeMalayalamChilluEncoding(std::string* text, OffsetMap* offset_map) {
  CHECK(text != nullptr) << "text != nullptr";
  // Checked before the first pass, so refused input leaves both text and map untouched.
  if (!UniLib::IsStructurallyValid(*text)) {
    return util::InvalidArgumentErrorBuilder() << "Invalid UTF-8";
  }
  // The order of the passes does not matter: the old forms start with different consonants, and no
  // replacement contains a virama or joiner that could form a new match.
  for (const ChilluSpelling& spelling : kChilluSpellings) {
    RETURN_IF_ERROR(GlobalReplaceWithOffsetMap(spelling.old_form, spelling.chillu, text, offset_map));
  }
  return absl::OkStatus();
}

absl::Status GlobalReplaceWithOffsetMap(absl::string_view from, absl::string_view to,
                                        std::string* text, OffsetMap* offset_map) {
  CHECK(text != nullptr) << "text != nullptr";
  // An empty pattern would match at every position without moving `done` forward, and the loop
  // below would not end.
  if (from.empty()) return absl::OkStatus();
  size_t found = text->find(from.data(), 0, from.size());
  if (found == std::string::npos) return absl::OkStatus();

  std::vector<absl::string_view> pieces;
  OffsetMap diff_offsetmap;
  size_t done = 0;
  // The pieces are views into `*text`, so the string must not change until they have been joined
  // into a new one.
  const absl::string_view old_text(*text);
  while (found != std::string::npos) {
    pieces.push_back(old_text.substr(done, found - done));
    pieces.push_back(to);
    diff_offsetmap.AddUnchanged(static_cast<int>(found - done));
    // A replacement is recorded as an insertion followed by a deletion. For "aa" to "b" in "aaa"
    // the edits are +1 -2 =1.
    diff_offsetmap.AddReplace(0, static_cast<int>(to.size()));
    diff_offsetmap.AddReplace(static_cast<int>(from.size()), 0);
    done = found + from.size();
    found = text->find(from.data(), done, from.size());
  }
  pieces.push_back(old_text.substr(done));
  // The unchanged tail is recorded too, so that the edits cover the whole old text, as composing
  // needs.
  diff_offsetmap.AddUnchanged(static_cast<int>(old_text.size() - done));

  if (offset_map != nullptr) {
    OffsetMap base_offsetmap(*offset_map);
    // Composing into a separate map, before the text is assigned, leaves the caller's map and text
    // as they were on failure.
    OffsetMap composed;
    if (!OffsetMap::ComposeOffsetMap(&diff_offsetmap, &base_offsetmap, &composed)) {
      return util::InternalErrorBuilder()
             << "OffsetMap::ComposeOffsetMap(&diff_offsetmap, &base_offsetmap, offsetmap)";
    }
    *offset_map = composed;
  }
  *text = absl::StrJoin(pieces, "");
  return absl::OkStatus();
}

}  // namespace nlp
