#include "translating/native_app/dictionary/text_layout.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "translate/lib/sentence_splitter/sentence_splitter.h"
#include "util/status/status_macros.h"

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

// The line of `text` that starts at `from` and the break after it: the run
// of breaks and the spaces beside them, empty after the last line.
std::pair<absl::string_view, absl::string_view> LineAt(absl::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    if (LineBreakLength(text.substr(i)) == 0) continue;
    size_t start = i;
    while (start > from && text[start - 1] == ' ') --start;
    size_t end = i;
    while (end < text.size()) {
      const size_t n = text[end] == ' ' ? 1 : LineBreakLength(text.substr(end));
      if (n == 0) break;
      end += n;
    }
    return {text.substr(from, start - from), text.substr(start, end - start)};
  }
  return {text.substr(from), absl::string_view()};
}

bool IsWhiteSpace(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// The end of the run of white space at the start of `text`.
size_t WhiteSpaceEnd(absl::string_view text) {
  const int32_t size = static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
  int32_t at = 0;
  while (at < size) {
    int32_t next = at;
    UChar32 c;
    U8_NEXT(text.data(), next, size, c);
    if (!IsWhiteSpace(c)) break;
    at = next;
  }
  return static_cast<size_t>(at);
}

// The start of the last white space of `text` that stands after something
// else, or 0 when there is none.
size_t LastWhiteSpace(absl::string_view text) {
  int32_t at = static_cast<int32_t>(text.size());
  bool in_space = false;
  while (at > 0) {
    const int32_t next = at;
    UChar32 c;
    U8_PREV(text.data(), 0, at, c);
    const bool space = IsWhiteSpace(c);
    if (space) in_space = true;
    if (!space && in_space) return static_cast<size_t>(next);
  }
  return 0;
}

// An iterator over the boundaries of words, as Unicode's rules find them
// (with dictionaries for the scripts written without spaces); null without
// ICU's data.
std::unique_ptr<icu::BreakIterator> NewWordBreaks() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words(
      icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    LOG(ERROR) << "No word boundaries: " << u_errorName(status);
    return nullptr;
  }
  return words;
}

// Points `words` at `text`; false when ICU refuses it.
bool SetText(icu::BreakIterator& words, absl::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_SUCCESS(status)) words.setText(utext, status);  // keeps a shallow clone
  utext_close(utext);
  return U_SUCCESS(status);
}

// The last word boundary of `text` after its start and at most `limit`
// bytes in, or 0 when there is none. ICU is shown twice the reach, so that
// each boundary has what follows it in view, and never the rest of a long
// text, which a dictionary would read whole at each cut.
size_t LastWordBoundary(icu::BreakIterator& words, absl::string_view text, size_t limit) {
  if (!SetText(words, text.substr(0, 2 * limit))) return 0;
  const int32_t at = words.preceding(static_cast<int32_t>(limit) + 1);
  return at > 0 ? static_cast<size_t>(at) : 0;
}

// The end of the word that starts `text` and runs past `limit`: its first
// word boundary after `limit`, looked for in ever longer stretches; the
// text's end where it has none.
size_t WordEnd(icu::BreakIterator& words, absl::string_view text, size_t limit) {
  for (size_t reach = 2 * limit;; reach *= 2) {
    const absl::string_view stretch = text.substr(0, reach);
    if (!SetText(words, stretch)) return text.size();
    const int32_t at = words.following(static_cast<int32_t>(limit));
    if (at == icu::BreakIterator::DONE) return stretch.size();
    if (static_cast<size_t>(at) < stretch.size() || stretch.size() == text.size()) {
      return static_cast<size_t>(at);
    }
  }
}

// The start of the code point that `limit` falls in or before.
size_t CodePointStart(absl::string_view text, size_t limit) {
  int32_t at = static_cast<int32_t>(limit);
  U8_SET_CP_START(reinterpret_cast<const uint8_t*>(text.data()), 0, at);
  return at > 0 ? static_cast<size_t>(at) : limit;
}

// `text` composed (NFC), as the engines give back the words they copy.
std::string Composed(absl::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  nfc->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                     nullptr, status);
  return U_SUCCESS(status) ? out : std::string(text);
}

// Whether the translations of the two pieces of a sentence cut between two
// words written together join without a space: where both copied the
// source's characters at the cut, which gives back the text as written. A
// translation beside a copy ("東京" and "Tokyo") stands apart. Characters,
// not clusters, are compared: a copy may come back composed.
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
  size_t from = 0;
  while (true) {
    const auto [line, after] = LineAt(text, from);
    cut.lines.push_back(line);
    if (after.empty()) return cut;
    cut.breaks.push_back(after);
    from = static_cast<size_t>(after.data() + after.size() - text.data());
  }
}

TextLayout::TextLayout(absl::string_view text, bool split_into_sentences,
                       i18n::languages::Language language)
    : text_(text), split_(split_into_sentences), language_(language) {}

TextLayout::~TextLayout() = default;

bool TextLayout::NextLine() {
  if (lines_done_) return false;
  const auto [line, after] = LineAt(text_, next_line_);
  line_sentences_.clear();
  if (split_) {
    line_sentences_ = SplitSentences(line, language_);
  } else if (!line.empty()) {
    line_sentences_.push_back(line);
  }
  next_sentence_ = 0;
  first_of_line_ = true;
  // The break after this line stands before the next sentence, which a
  // later line holds; it is added once this line's sentences are given.
  line_break_ = after;
  if (after.empty()) {
    lines_done_ = true;
  } else {
    next_line_ = static_cast<size_t>(after.data() + after.size() - text_.data());
  }
  return true;
}

bool TextLayout::Next(LaidOutSentence* sentence) {
  while (!in_sentence_) {
    if (next_sentence_ < line_sentences_.size()) {
      rest_of_sentence_ = line_sentences_[next_sentence_++];
      in_sentence_ = true;
      if (first_of_line_) {
        place_ = LaidOutSentence::Place::kLineStart;
        rest_before_ = std::move(pending_);
        pending_.clear();
      } else {
        place_ = LaidOutSentence::Place::kInLine;
        rest_before_.clear();
      }
      first_of_line_ = false;
      break;
    }
    absl::StrAppend(&pending_, line_break_);
    line_break_ = absl::string_view();
    if (!NextLine()) return false;
  }
  NextPiece(sentence);
  return true;
}

void TextLayout::NextPiece(LaidOutSentence* sentence) {
  sentence->place = place_;
  sentence->before = std::move(rest_before_);
  rest_before_.clear();
  sentence->whole_word = false;
  absl::string_view rest = rest_of_sentence_;
  if (rest.size() <= kLongSentenceBytes) {
    sentence->text = rest;
    in_sentence_ = false;
    return;
  }
  // Cut at the last white space in reach, or between the last two words
  // written together in reach; a word longer than the reach is a piece of
  // its own, however long. (Without ICU's word data, between code points.)
  size_t cut = LastWhiteSpace(rest.substr(0, kLongSentenceBytes));
  if (cut == 0) {
    if (words_ == nullptr) words_ = NewWordBreaks();
    if (words_ == nullptr) {
      cut = CodePointStart(rest, kLongSentenceBytes);
    } else if ((cut = LastWordBoundary(*words_, rest, kLongSentenceBytes)) == 0) {
      cut = WordEnd(*words_, rest, kLongSentenceBytes);
      sentence->whole_word = true;
    }
  }
  sentence->text = rest.substr(0, cut);
  const size_t next = cut + WhiteSpaceEnd(rest.substr(cut));
  place_ = LaidOutSentence::Place::kContinuation;
  rest_before_ = std::string(rest.substr(cut, next - cut));
  rest_of_sentence_ = rest.substr(next);
  // White space that ends the sentence ends it, as the engines drop it.
  in_sentence_ = !rest_of_sentence_.empty();
}

absl::Status TranslateLaidOut(absl::Span<const absl::string_view> texts, bool split_into_sentences,
                              i18n::languages::Language language, TranslateGroup translate,
                              std::vector<std::string>* answers, size_t* sentence_count) {
  answers->assign(texts.size(), std::string());
  // What a group holds, in order: its sentences, the whole words among
  // them, which are never sent, and the ends of texts, which only put back
  // what follows a text's last sentence.
  struct Entry {
    LaidOutSentence sentence;
    size_t text = 0;
    bool end = false;
  };
  std::vector<Entry> group;
  std::vector<LaidOutSentence> sent;
  std::vector<std::string> translations;
  size_t group_bytes = 0;
  size_t group_sentences = 0;
  size_t count = 0;
  size_t first_in_group = 0;
  // Where the translation of the last sentence starts in its answer, and
  // its source.
  size_t last_start = 0;
  absl::string_view last_source;
  const auto flush = [&]() -> absl::Status {
    sent.clear();
    for (const Entry& entry : group) {
      if (!entry.end && !entry.sentence.whole_word) sent.push_back(entry.sentence);
    }
    translations.clear();
    if (!sent.empty()) {
      const absl::Status status = translate(sent, &translations);
      if (!status.ok()) {
        return absl::Status(status.code(), absl::StrCat("In sentences #", first_in_group, " to #",
                                                        count - 1, ": ", status.message()));
      }
      if (translations.size() != sent.size()) {
        return absl::InternalError(absl::StrCat("Got ", translations.size(), " translations for ",
                                                sent.size(), " sentences"));
      }
    }
    size_t next = 0;
    for (Entry& entry : group) {
      const LaidOutSentence& sentence = entry.sentence;
      std::string& answer = (*answers)[entry.text];
      if (entry.end) {
        answer += sentence.before;
        continue;
      }
      std::string translation =
          sentence.whole_word ? Composed(sentence.text) : std::move(translations[next++]);
      switch (sentence.place) {
        case LaidOutSentence::Place::kLineStart:
          answer += sentence.before;
          break;
        case LaidOutSentence::Place::kInLine:
          answer += ' ';
          break;
        case LaidOutSentence::Place::kContinuation:
          if (!sentence.before.empty()) {
            answer += sentence.before;
          } else if (!JoinsCutWord(last_source, sentence.text,
                                   absl::string_view(answer).substr(last_start), translation)) {
            answer += ' ';
          }
          break;
      }
      last_start = answer.size();
      last_source = sentence.text;
      answer += translation;
    }
    group.clear();
    group_bytes = 0;
    group_sentences = 0;
    first_in_group = count;
    return absl::OkStatus();
  };
  for (size_t i = 0; i < texts.size(); ++i) {
    TextLayout layout(texts[i], split_into_sentences, language);
    Entry entry;
    entry.text = i;
    while (layout.Next(&entry.sentence)) {
      const bool sends = !entry.sentence.whole_word;
      const size_t bytes = sends ? entry.sentence.text.size() : 0;
      // Whole words and ends of texts wait with the sentences, a few
      // groups' worth at most.
      if ((group_sentences > 0 && sends &&
           (group_bytes + bytes > kSentenceGroupBytes ||
            group_sentences == kSentenceGroupSentences)) ||
          group.size() >= 4 * kSentenceGroupSentences) {
        RETURN_IF_ERROR(flush());
      }
      group_bytes += bytes;
      group_sentences += sends ? 1 : 0;
      group.push_back(std::move(entry));
      entry = Entry{.text = i};
      ++count;
    }
    if (group.size() >= 4 * kSentenceGroupSentences) {
      RETURN_IF_ERROR(flush());
    }
    entry.end = true;
    entry.sentence.before = layout.rest();
    group.push_back(std::move(entry));
  }
  RETURN_IF_ERROR(flush());
  if (sentence_count != nullptr) *sentence_count = count;
  return absl::OkStatus();
}

}  // namespace translating::native_app::mergeddict
