#include "translating/native_app/dictionary/text_layout.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "translate/lib/sentence_splitter/sentence_splitter.h"
#include "util/utf8/grapheme_clusters.h"

namespace translating::native_app::mergeddict {
namespace {

std::vector<absl::string_view> SplitSentences(absl::string_view text,
                                              i18n::languages::Language language) {
  std::vector<absl::string_view> sentences;
  translate::sentence_splitter::SentenceSplitter::BreakTextWithStringPiece(text, language,
                                                                          &sentences);
  return sentences;
}

// The length of the line break or tab at the start of `text`, 0 when none.
size_t LineBreakLength(absl::string_view text) {
  if (text.empty()) return 0;
  if (absl::string_view("\n\r\t\v\f").find(text[0]) != absl::string_view::npos) return 1;
  for (absl::string_view mark : {"\u0085", "\u2028", "\u2029"}) {
    if (absl::StartsWith(text, mark)) return mark.size();
  }
  return 0;
}

// The engines see a text a group of sentences at a time, so that what
// pre-processing and decoding hold at once is bounded whatever the text's
// length (a pasted book, a run-on text without sentence marks).
constexpr size_t kSentenceGroupBytes = 32 * 1024;
// A sentence longer than this is translated in pieces: a run-on text would
// otherwise be one sentence as long as the text.
constexpr size_t kLongSentenceBytes = 8 * 1024;

// The last white space of `text` that stands after something else: its start
// and end, or {0, 0} when there is none.
std::pair<size_t, size_t> LastWhiteSpace(absl::string_view text) {
  const int32_t size = static_cast<int32_t>(text.size());
  int32_t end = -1;
  for (int32_t at = size; at > 0;) {
    const int32_t next = at;
    UChar32 c;
    U8_PREV(text.data(), 0, at, c);
    const bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && end < 0) end = next;
    if (!space && end >= 0) return {static_cast<size_t>(next), static_cast<size_t>(end)};
  }
  return {0, 0};
}

// Appends `sentence` to `sentences`, in pieces of at most kLongSentenceBytes
// when it is longer: each cut at the last white space in reach (which
// goes), or in a word that long at the last grapheme cluster boundary in
// reach, or, inside a cluster that long, between code points; `glued` gets
// whether each piece continues a word.
void AppendSentencePieces(absl::string_view sentence, std::vector<absl::string_view>* sentences,
                          std::vector<bool>* glued) {
  bool continues_word = false;
  while (sentence.size() > kLongSentenceBytes) {
    const absl::string_view reach = sentence.substr(0, kLongSentenceBytes);
    const auto [space, after_space] = LastWhiteSpace(reach);
    size_t cut = space;
    size_t next = after_space;
    if (cut == 0) {
      // Boundaries inside the reach are boundaries of the sentence: each
      // has the character after it in view.
      const std::vector<size_t> clusters = utf8::GraphemeClusterBoundaries(reach);
      cut = clusters.size() > 2 ? clusters[clusters.size() - 2] : 0;
      if (cut == 0) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(sentence.data());
        int32_t at = static_cast<int32_t>(kLongSentenceBytes);
        U8_SET_CP_START(bytes, 0, at);
        cut = at > 0 ? static_cast<size_t>(at) : kLongSentenceBytes;
      }
      next = cut;
    }
    sentences->push_back(sentence.substr(0, cut));
    glued->push_back(continues_word);
    continues_word = next == cut;
    sentence.remove_prefix(next);
  }
  sentences->push_back(sentence);
  glued->push_back(continues_word);
}

// Whether the translations of the two pieces of a word cut for its length
// join without a space: where both copied the source's characters at the
// cut, which gives back the word as written. A translation beside a copy
// ("東京" and "Tokyo") stands apart. Characters, not clusters, are compared:
// a copy may come back composed.
bool JoinsCutWord(absl::string_view source_before, absl::string_view source_after,
                  absl::string_view translation_before, absl::string_view translation_after) {
  if (source_before.empty() || source_after.empty()) return false;
  int32_t last = static_cast<int32_t>(source_before.size());
  U8_BACK_1(reinterpret_cast<const uint8_t*>(source_before.data()), 0, last);
  int32_t first = 0;
  U8_FWD_1(reinterpret_cast<const uint8_t*>(source_after.data()), first,
           static_cast<int32_t>(source_after.size()));
  return absl::EndsWith(translation_before, source_before.substr(last)) &&
         absl::StartsWith(translation_after, source_after.substr(0, first));
}

}  // namespace

TextLines SplitLines(absl::string_view text) {
  TextLines cut;
  size_t line_start = 0;
  for (size_t i = 0; i < text.size();) {
    if (LineBreakLength(text.substr(i)) == 0) {
      ++i;
      continue;
    }
    // The run of breaks and the spaces beside them.
    size_t start = i;
    while (start > line_start && text[start - 1] == ' ') --start;
    size_t end = i;
    while (end < text.size()) {
      const size_t n = text[end] == ' ' ? 1 : LineBreakLength(text.substr(end));
      if (n == 0) break;
      end += n;
    }
    cut.lines.push_back(text.substr(line_start, start - line_start));
    cut.breaks.push_back(text.substr(start, end - start));
    line_start = i = end;
  }
  cut.lines.push_back(text.substr(line_start));
  return cut;
}

LaidOutText AppendSentences(absl::string_view text, bool split_into_sentences,
                            i18n::languages::Language language,
                            std::vector<absl::string_view>* sentences) {
  LaidOutText laid_out{SplitLines(text), {}, {}};
  for (absl::string_view line : laid_out.lines.lines) {
    laid_out.firsts.push_back(sentences->size());
    if (split_into_sentences) {
      for (absl::string_view sentence : SplitSentences(line, language)) {
        AppendSentencePieces(sentence, sentences, &laid_out.glued);
      }
    } else if (!line.empty()) {
      AppendSentencePieces(line, sentences, &laid_out.glued);
    }
  }
  laid_out.firsts.push_back(sentences->size());
  return laid_out;
}

std::string JoinLines(const LaidOutText& text, absl::Span<const absl::string_view> sentences,
                      absl::Span<const std::string> translations) {
  std::string joined;
  for (size_t i = 0; i + 1 < text.firsts.size(); ++i) {
    for (size_t k = text.firsts[i]; k < text.firsts[i + 1]; ++k) {
      if (k > text.firsts[i] &&
          !(text.glued[k - text.firsts.front()] &&
            JoinsCutWord(sentences[k - 1], sentences[k], translations[k - 1], translations[k]))) {
        joined += ' ';
      }
      joined += translations[k];
    }
    if (i < text.lines.breaks.size()) absl::StrAppend(&joined, text.lines.breaks[i]);
  }
  return joined;
}

size_t SentenceGroupEnd(absl::Span<const absl::string_view> sentences, size_t first) {
  size_t end = first;
  size_t bytes = 0;
  while (end < sentences.size() &&
         (end == first || bytes + sentences[end].size() <= kSentenceGroupBytes)) {
    bytes += sentences[end++].size();
  }
  return end;
}

}  // namespace translating::native_app::mergeddict
