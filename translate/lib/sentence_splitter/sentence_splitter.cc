/*
 * Cuts text into byte ranges, each marked as a sentence or a gap, whose lengths are meant to add
 * up to the input. The entry points lead to BreakTextWithType, which builds the shared tables
 * once, repairs a copy of the text, picks one of three breakers by language and may then cut long
 * sentences. The other calls turn the lengths back into views, strings or a message by walking the
 * caller's text. The static tables are written during Init and read afterwards, so the helpers
 * that consult them need InitOnce to have run.
 */
#include "translate/lib/sentence_splitter/sentence_splitter.h"

#include <algorithm>
#include <memory>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "base/sync/call_once.h"
#include "base/flags/commandlineflags.h"
#include "i18n/identifiers/language_code_converter.h"
#include "i18n/identifiers/language_enum_language_code_converter.h"
#include "i18n/utf8/strutil.h"
#include "nlp/nmt/data/language_codes.h"
#include "nlp/preproc/segmentation/thai_sentence_breaker.h"
#include "re2/re2.h"
#include "translate/lib/sentence_splitter/abbreviation_data.h"
#include "translate/lib/sentence_splitter/punctuation_mapper.h"
#include "translate/lib/sentence_splitter/utf8_whitespace_delimiter.h"
#include "unicode/uniset.h"
#include "unicode/utf8.h"
#include "util/status/status_proto_util.h"
#include "util/utf8/unicode/unilib.h"

// Read on each call. At zero every sentence counts as long, so quotes and parentheses protect
// nothing, while forced cutting is skipped because it requires a positive limit.
DEFINE_V1_int32(long_sentence_limit, 1000,
                "Sentences of at least this many characters lose the protection of quotes "
                "and parentheses; with force_breaking_long_sentences, the piece size.");
DEFINE_V1_bool(force_breaking_long_sentences, false,
               "Cut sentences of at least long_sentence_limit bytes into pieces of "
               "long_sentence_limit characters.");
DEFINE_V1_bool(break_sentence_inside_quotes_and_parentheses, false,
               "Let sentences end inside quotes and parentheses.");
DEFINE_V1_bool(avoid_break_after_ordinals, true, "Never end a sentence after an ordinal number.");
DEFINE_V1_bool(avoid_break_after_semicolon, false,
               "Semicolons do not end sentences (read when the tables are built).");
// Command lines that still pass these two flags are accepted, and the values are ignored.
ABSL_RETIRED_FLAG(bool, delete_long_words_in_sentence_breaking, false, "retired");
ABSL_RETIRED_FLAG(bool, thai_sentence_breaking_with_reordering, false, "retired");

namespace translate::sentence_splitter {

using i18n::languages::Language;

// Null until Init has run. The tables are never freed, so they stay usable until the process ends.
absl::flat_hash_map<std::string, SentenceSplitter::StringSet>* SentenceSplitter::abbreviations_ =
    nullptr;
SentenceSplitter::StringSet* SentenceSplitter::sent_end_markers_ = nullptr;
SentenceSplitter::StringSet* SentenceSplitter::sent_end_markers_Chinese_ = nullptr;
SentenceSplitter::StringSet* SentenceSplitter::numbers_ = nullptr;
SentenceSplitter::StringSet* SentenceSplitter::quote_end_markers_ = nullptr;
std::atomic<uint32_t> SentenceSplitter::once_{0};

namespace {

// Bytes of the UTF-8 character whose lead byte is `c` (1 for a stray byte).
int SplitterCharLength(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// The characters of a structurally valid text, as views.
std::vector<absl::string_view> SplitterChars(absl::string_view text) {
  std::vector<absl::string_view> chars;
  for (size_t i = 0; i < text.size();) {
    // The min keeps a character cut off at the end of the text from reaching past it.
    size_t n = std::min<size_t>(SplitterCharLength(text[i]), text.size() - i);
    chars.push_back(text.substr(i, n));
    i += n;
  }
  return chars;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so a two-byte letter followed by a
// period counts as 2, not 3.
int SplitterCountChars(absl::string_view text) {
  int n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Goes from code to converter code to enum. Callers compare the result with UNKNOWN_LANGUAGE to
// detect a code that did not resolve.
Language SplitterResolve(absl::string_view code) {
  const auto* codes = i18n_identifiers::LanguageCodeConverter::GetSingleton();
  return i18n_identifiers::LanguageEnumLanguageCodeConverter::GetSingleton().ToOtherBestMatch(
      codes->FromOther(code));
}

// Matched against a whole word, so "J." is an initial but "JR." is not.
const RE2& SplitterInitialRe() {
  static const RE2* re = new RE2("[A-Z]\\.");
  return *re;
}
// RE2's \d covers ASCII digits alone, and the whole word must match: "5." is an ordinal, "5th."
// and "3.5." are not.
const RE2& SplitterOrdinalRe() {
  static const RE2* re = new RE2("\\d+\\.");
  return *re;
}

re2::StringPiece SplitterPiece(absl::string_view s) { return re2::StringPiece(s.data(), s.size()); }

bool SplitterIsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

void SentenceSplitter::InitOnce() { base::CallOnce(&once_, &SentenceSplitter::Init); }

// Builds every table before any breaker reads one. A malformed line, an unknown language or a
// duplicate in the compiled-in list ends the process on first use, so mistakes in the data show at
// once.
void SentenceSplitter::Init() {
  abbreviations_ = new absl::flat_hash_map<std::string, StringSet>();
  for (absl::string_view line : absl::StrSplit(_abbreviation_data, '\n')) {
    if (line.empty() || line[0] == '#') continue;
    // Runs of spaces and tabs separate the two fields, so an abbreviation cannot itself contain a
    // space.
    std::vector<absl::string_view> v = absl::StrSplit(line, absl::ByAnyChar(" \t"),
                                                      absl::SkipEmpty());
    CHECK(v.size() == 2) << "Could not parse '" << line << "'";
    // IsAbbreviation normalizes its language the same way; the two keys must agree or the entries
    // would not be found.
    std::string code = nlp::nmt::data::NormalizeLanguageCode(v[0]);
    // These two codes skip the known-language check but are still normalized and stored.
    if (v[0] != "und" && v[0] != "un") {
      CHECK(SplitterResolve(code) != i18n::languages::UNKNOWN_LANGUAGE)
          << "Could not parse language code '" << v[0] << "' into a known "
          << "BCP-47 code.";
    }
    // emplace reports false when the same spelling already stands under the same normalized code.
    CHECK((*abbreviations_)[code].emplace(v[1]).second) << "duplicate value: " << v[1];
  }
  InitializeSentenceEndMarkers();
  InitializeNumbers();
  InitializeQuoteEndMarkers();
}

void SentenceSplitter::InitializeSentenceEndMarkers() {
  // Entries are whole characters, except the doubled U+1361, which can match only through the
  // two-character lookup in IsSentenceEnd.
  sent_end_markers_ = new StringSet({
      ".", "?", "!", "|",
      "\u0589", "\u061F", "\u06D4",
      "\u104A", "\u104B", "\u1362", "\u17D4", "\u17D5",
      "\u2024", "\uFE52", "\uFF0E",
      "\u0F0D", "\u0F0E", "\u0F11", "\u0F0F", "\u0F10", "\u0F12",
      "\u0964", "\u0965", "\u09F7",
      "\u1361\u1361",
      "\u1360", "\u1367", "\u1368", "\u1C7E", "\u1C7F",
      "\u0700", "\u0701", "\u0702", "\u07F9",
      "\uAA5E", "\u2CFE", "\u10FB", "\uABEB", "\u166E", "\uA8CE", "\uA8CF", "\u109F",
      "\uA60E", "\uA60F",
  });
  if (!FLAGS_avoid_break_after_semicolon) {
    sent_end_markers_->insert({";", "\u1364", "\u061B"});
  }
  // Looked up with the character as written, before punctuation mapping. ASCII ".", "?" and "!"
  // are not listed, so they do not end sentences in BreakTextImpl_Chinese.
  sent_end_markers_Chinese_ = new StringSet({
      "\u2024", "\uFE52", "\uFF0E", "\u3002", "\u01C3", "\u203C", "\u00A1", "\uFE57", "\uFF01",
      "\u00BF", "\u203D", "\uFE56", "\uFF1F",
  });
}

// Collects the decimal digits of all scripts, each as its UTF-8 string, for the digit test around
// a marker in BreakTextImpl_Chinese.
void SentenceSplitter::InitializeNumbers() {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeSet digits(icu::UnicodeString(u"[:Nd:]"), status);
  CHECK(U_SUCCESS(status)) << u_errorName(status);
  digits.freeze();
  numbers_ = new StringSet();
  for (int32_t r = 0; r < digits.getRangeCount(); ++r) {
    for (UChar32 c = digits.getRangeStart(r); c <= digits.getRangeEnd(r); ++c) {
      char buf[4];
      int32_t len = 0;
      // This macro does no bounds check; four bytes hold any code point, and len advances by the
      // bytes written.
      U8_APPEND_UNSAFE(buf, len, c);
      numbers_->emplace(buf, len);
    }
  }
}

void SentenceSplitter::InitializeQuoteEndMarkers() {
  // The ASCII double quote is left out because the space-based breaker tests for it separately,
  // together with its open-quote state.
  quote_end_markers_ = new StringSet({"'", "\u00BB", "\u201D"});
}

// Decides from the last two characters. The language rules come first, and prev may be empty, in
// which case the pair equals cur.
bool SentenceSplitter::IsSentenceEnd(const std::string& prev, const std::string& cur,
                                     Language language) {
  if (language == i18n::languages::KOREAN && cur == "\u2026") return true;
  if (language == i18n::languages::AMHARIC && prev == ":" && cur == ":") return true;
  if (language == i18n::languages::ARMENIAN && cur == ":") return true;
  const std::string pair = prev + cur;
  // Two periods in a row are read as an unfinished ellipsis, so "well..." does not end a sentence
  // although "." is a marker.
  if (pair == "..") return false;
  return sent_end_markers_->contains(cur) || sent_end_markers_->contains(pair);
}

// The comparison is exact, including case and attached punctuation: "(Mr." does not match an entry
// "Mr.". A language without entries yields false.
bool SentenceSplitter::IsAbbreviation(Language language, absl::string_view word) {
  auto it = abbreviations_->find(nlp::nmt::data::NormalizeLanguageCode(language));
  return it != abbreviations_->end() && it->second.contains(word);
}

// Consulted only when avoid_break_after_ordinals is off; it then decides whether a number with a
// period is protected anywhere or just at the start of a sentence.
bool SentenceSplitter::LanguageHasOrdinalPeriod(Language language) {
  return language != i18n::languages::ENGLISH && language != i18n::languages::SPANISH &&
         language != i18n::languages::FRENCH;
}

// Accepts a word such as "end.[3][4]": at least one character, a period, then one or more
// bracketed ASCII numbers up to the end of the word.
bool SentenceSplitter::HasCitation(absl::string_view word) {
  static const RE2* re = new RE2(".+\\.(\\[\\d+\\])+");
  return RE2::FullMatch(SplitterPiece(word), *re);
}

// One character of any of these scripts is enough.
bool SentenceSplitter::ContainsSEAText(absl::string_view text) {
  static const RE2* pat = new RE2("[\\p{Thai}\\p{Lao}\\p{Myanmar}\\p{Khmer}]");
  return RE2::PartialMatch(SplitterPiece(text), *pat);
}

// Cuts after each ellipsis, which stays with the piece before it: a word "a…b" becomes "a…" and
// "b". IsSentenceEnd examines only the end of a word, so an ellipsis in the middle would otherwise
// be missed. The pieces still point into the original text.
std::vector<absl::string_view> SentenceSplitter::SplitKoreanWordsOnNonSpaceDelimiters(
    absl::Span<const absl::string_view> words) {
  static constexpr absl::string_view kEllipsis = "\u2026";
  std::vector<absl::string_view> out;
  for (absl::string_view word : words) {
    size_t start = 0;
    for (;;) {
      size_t hit = word.find(kEllipsis, start);
      if (hit == absl::string_view::npos) {
        out.push_back(word.substr(start));
        break;
      }
      out.push_back(word.substr(start, hit + kEllipsis.size() - start));
      start = hit + kEllipsis.size();
    }
  }
  return out;
}

// Walks the whitespace-separated words and decides after each one whether the sentence stops
// there. Words and sentences are views into text, so the gaps can be computed from their pointers
// at the end. Text without words adds no range, and BreakTextWithType then supplies a single gap.
void SentenceSplitter::BreakTextImpl_SpaceAbbreviation(const SentenceSplitterOptions& options,
                                                       absl::string_view text, Language language,
                                                       std::vector<Range>* ranges) {
  VLOG(1) << "input_text: " << text;
  std::vector<absl::string_view> words =
      absl::StrSplit(text, UTF8WhitespaceDelimiter(options.preserve_newlines), absl::SkipEmpty());
  // Makes each line feed a word of its own: "Hi!\nYo" becomes "Hi!", the line feed and "Yo". The
  // "!" is then the last character of its word, where the tests below look for it. The line feed
  // itself ends nothing and opens the next sentence here.
  if (options.preserve_newlines) {
    std::vector<absl::string_view> cut;
    for (absl::string_view w : words) {
      size_t start = 0;
      for (size_t nl = w.find('\n'); nl != absl::string_view::npos; nl = w.find('\n', start)) {
        if (nl > start) cut.push_back(w.substr(start, nl - start));
        cut.push_back(w.substr(nl, 1));
        start = nl + 1;
      }
      if (start < w.size()) cut.push_back(w.substr(start));
    }
    words.swap(cut);
  }
  if (words.empty()) return;
  if (language == i18n::languages::KOREAN) {
    words = SplitKoreanWordsOnNonSpaceDelimiters(words);
    // A word ending in the ellipsis leaves an empty piece after it.
    words.erase(std::remove_if(words.begin(), words.end(),
                               [](absl::string_view w) { return w.empty(); }),
                words.end());
  }

  // When off, quoted and depth keep their initial values, so the checks below find nothing open.
  const bool track = !FLAGS_break_sentence_inside_quotes_and_parentheses;
  const int32_t limit = FLAGS_long_sentence_limit;
  bool quoted = false;
  int depth = 0;
  const char* sent_begin = nullptr;
  const char* sent_end = nullptr;
  std::vector<absl::string_view> sentences;
  for (absl::string_view w : words) {
    VLOG(1) << "Word: '" << w << "'";
    // A null sent_begin means no sentence is open.
    const bool first_word = sent_begin == nullptr;
    if (first_word) sent_begin = w.data();
    sent_end = w.data() + w.size();
    // Spans from the first word to this one, with the whitespace between them kept as it stands in
    // the text.
    absl::string_view sentence(sent_begin, sent_end - sent_begin);
    VLOG(1) << "Sent: '" << sentence << "'";
    if (track) {
      // Going byte by byte is sound because these ASCII characters cannot occur inside a
      // multi-byte UTF-8 character. The word's own marks are counted before the break tests, so
      // the closing quote in 'Yes."' has already ended the quotation.
      for (char c : w) {
        if (c == '"') {
          quoted = !quoted;
        } else if (c == '(') {
          ++depth;
        } else if (c == ')' && depth > 0) {
          // The depth > 0 condition keeps a list label such as "1)" from driving the count
          // negative.
          --depth;
        }
      }
    }
    std::vector<absl::string_view> chars = SplitterChars(w);
    CHECK(!chars.empty());
    const size_t n = chars.size();
    const std::string last(chars[n - 1]);
    const std::string prev = n >= 2 ? std::string(chars[n - 2]) : std::string();
    const std::string prev2 = n >= 3 ? std::string(chars[n - 3]) : std::string();

    bool do_break = false;
    // A citation hides the period from the last-character test, so this case comes first:
    // "end.[3]" ends in a bracket and still closes the sentence.
    if (HasCitation(w) && !quoted && depth == 0) {
      do_break = true;
    } else if (IsSentenceEnd(prev, last, language)) {
      VLOG(1) << "Found potential sent-end symbol: '" << w << "'";
      // Drops a quote or parenthesis left open too long. With a limit of 1000, an unmatched quote
      // blocks breaks until an end marker is met 1000 or more characters into the sentence.
      if (SplitterCountChars(sentence) >= limit) {
        depth = 0;
        quoted = false;
      }
      bool ordinal = RE2::FullMatch(SplitterPiece(w), SplitterOrdinalRe());
      // With the flag off, English, Spanish and French protect a number only as the first word:
      // "5. Item" stays together, while "in 1990. Then" may break.
      if (!FLAGS_avoid_break_after_ordinals && !LanguageHasOrdinalPeriod(language)) {
        ordinal = ordinal && first_word;
      }
      if (!quoted && depth == 0) {
        do_break = !IsAbbreviation(language, w) && !RE2::FullMatch(SplitterPiece(w), SplitterInitialRe()) &&
                   !ordinal;
      }
    } else if (!prev.empty() && IsSentenceEnd(prev2, prev, language)) {
      // Here one character follows the end marker. An open parenthesis blocks the break. An ASCII
      // quote breaks once the quotation is closed, and other characters must be in
      // quote_end_markers_, so "stop.)" does not break.
      if (depth > 0) {
        do_break = false;
      } else if (!quoted && w.back() == '"') {
        do_break = true;
      } else {
        do_break = quote_end_markers_->contains(last);
      }
    }
    if (do_break) {
      VLOG(1) << "Break point: '" << sentence << "'";
      sentences.push_back(sentence);
      sent_begin = nullptr;
      depth = 0;
    }
  }
  // Text left after the last end marker becomes a sentence too, which also guarantees the check
  // below whenever there are words.
  if (sent_begin != nullptr) sentences.emplace_back(sent_begin, sent_end - sent_begin);
  CHECK(!sentences.empty());

  // Turns sentence pointers into lengths and fills the spaces with gaps: " Hi! Yo" gives gap 1,
  // sentence 3, gap 1, sentence 2, which is all 7 bytes.
  const char* pos = text.data();
  for (absl::string_view s : sentences) {
    VLOG(1) << "sentence: '" << s << "'";
    if (s.data() > pos) ranges->emplace_back(static_cast<int32_t>(s.data() - pos), RANGE_GAP);
    ranges->emplace_back(static_cast<int32_t>(s.size()), RANGE_SENTENCE);
    pos = s.data() + s.size();
  }
  const char* end = text.data() + text.size();
  if (pos < end) ranges->emplace_back(static_cast<int32_t>(end - pos), RANGE_GAP);
  if (VLOG_IS_ON(2)) {
    size_t p = 0;
    for (const Range& r : *ranges) {
      VLOG(2) << "'" << text.substr(p, r.first) << "'";
      p += r.first;
    }
  }
}

// Scans character by character, because sentences in these languages need no space between them. A
// gap can arise only right after a sentence end, so leading whitespace belongs to the first
// sentence.
void SentenceSplitter::BreakTextImpl_Chinese(const SentenceSplitterOptions& options,
                                             absl::string_view text, std::vector<Range>* ranges) {
  const bool track = !FLAGS_break_sentence_inside_quotes_and_parentheses;
  const int32_t limit = FLAGS_long_sentence_limit;
  size_t start = 0;
  size_t i = 0;
  std::string prev;
  bool quoted = false;
  int depth = 0;
  while (i < text.size()) {
    const size_t len = std::min<size_t>(SplitterCharLength(text[i]), text.size() - i);
    const std::string ch(text.substr(i, len));
    // Mapping lets full-width parentheses and curly quotes share the ASCII comparisons below. The
    // end-marker test further down uses the unmapped ch.
    std::string mapped = PunctuationMapper::MapPunctuation(ch);
    if (track) {
      if (mapped == "(") {
        ++depth;
      } else if (mapped == "\"") {
        quoted = !quoted;
      } else if (mapped == ")") {
        if (depth > 0) --depth;
      } else if (ch == "\u300C") {
        // Corner brackets are not in the mapping table, so they are compared unmapped. Opening and
        // closing forms differ, hence set and clear rather than toggle.
        quoted = true;
      } else if (ch == "\u300D") {
        quoted = false;
      }
    }
    i += len;
    if (sent_end_markers_Chinese_->contains(ch)) {
      // The length includes the marker, since i has already moved past it.
      if (SplitterCountChars(text.substr(start, i - start)) >= limit) {
        quoted = false;
        depth = 0;
      }
      if (!quoted && depth == 0) {
        std::string next;
        if (i < text.size()) {
          next = std::string(
              text.substr(i, std::min<size_t>(SplitterCharLength(text[i]), text.size() - i)));
        }
        // Keeps a number with a full-width point in one piece: in "3．5" both neighbours are
        // digits. At the end of the text next is empty, so the break goes ahead.
        if (numbers_->contains(next) && numbers_->contains(prev)) {
          quoted = false;
          depth = 0;
        } else {
          ranges->emplace_back(static_cast<int32_t>(i - start), RANGE_SENTENCE);
          size_t gap_end = i;
          // Trailing ASCII whitespace becomes a gap. With preserve_newlines the scan stops at a
          // line feed, which then opens the next sentence.
          if (!(options.preserve_newlines && i < text.size() && text[i] == '\n')) {
            while (gap_end < text.size() && SplitterIsAsciiSpace(text[gap_end]) &&
                   !(options.preserve_newlines && text[gap_end] == '\n')) {
              ++gap_end;
            }
          }
          if (gap_end > i) ranges->emplace_back(static_cast<int32_t>(gap_end - i), RANGE_GAP);
          i = gap_end;
          start = i;
          // Leaves prev empty for the new sentence, so nothing before the break can count as the
          // digit before a marker.
          mapped.clear();
          quoted = false;
          depth = 0;
        }
      }
    }
    prev = mapped;
  }
  if (start < text.size()) ranges->emplace_back(static_cast<int32_t>(text.size() - start),
                                                RANGE_SENTENCE);
}

// Breaks only at whitespace: chunks are joined into one sentence until the breaker wants a break
// between two neighbours. Each range is added to total so the coverage can be checked at the end.
void SentenceSplitter::BreakTextImpl_SEALanguages(const SentenceSplitterOptions& options,
                                                  absl::string_view text,
                                                  std::vector<Range>* ranges) {
  const absl::string_view delimiters = options.preserve_newlines ? " \t\r" : " \t\n\r";
  std::vector<absl::string_view> chunks =
      absl::StrSplit(text, absl::ByAnyChar(delimiters), absl::SkipEmpty());
  ThaiSentenceBreaker breaker;
  size_t offset = 0;
  size_t total = 0;
  size_t current = 0;
  while (current < chunks.size()) {
    // offset is the end of the last range; the delimiters after it become a gap before the next
    // sentence.
    size_t skip = offset;
    while (skip < text.size() && delimiters.find(text[skip]) != absl::string_view::npos) ++skip;
    if (skip > offset) {
      ranges->emplace_back(static_cast<int32_t>(skip - offset), RANGE_GAP);
      total += skip - offset;
    }
    size_t last = current;
    while (last + 1 < chunks.size()) {
      const std::string left(chunks[last]);
      const std::string right(chunks[last + 1]);
      // The breaker is asked only when one of the two chunks holds a Southeast Asian character;
      // other neighbours stay joined.
      if ((ContainsSEAText(left) || ContainsSEAText(right)) &&
          breaker.ShouldBeBroken(left, right, "noneshort")) {
        break;
      }
      ++last;
    }
    // The joined sentence keeps the whitespace between its chunks.
    const char* begin = chunks[current].data();
    const char* end = chunks[last].data() + chunks[last].size();
    ranges->emplace_back(static_cast<int32_t>(end - begin), RANGE_SENTENCE);
    total += end - begin;
    offset = end - text.data();
    current = last + 1;
  }
  if (offset < text.size()) {
    ranges->emplace_back(static_cast<int32_t>(text.size() - offset), RANGE_GAP);
    total += text.size() - offset;
  }
  CHECK(total == text.size()) << "Text: '" << text << "'";
}

// Appends to output without clearing it, so a caller that wants just this text's ranges must pass
// an empty vector.
void SentenceSplitter::BreakTextWithType(const SentenceSplitterOptions& options,
                                         absl::string_view input_text,
                                         std::vector<Range>* output) {
  // Must come before any breaker, since they dereference the tables.
  InitOnce();
  std::string text(input_text);
  // Breaks are found in this repaired copy, but callers apply the lengths to their own text, so
  // the repair has to keep the byte count.
  UniLib::CoerceToStructurallyValid(&text, '?');
  const Language language = SplitterResolve(options.language_code);
  std::vector<Range> ranges;
  if (language == i18n::languages::CHINESE || language == i18n::languages::CHINESE_T ||
      language == i18n::languages::JAPANESE) {
    BreakTextImpl_Chinese(options, text, &ranges);
  } else if (language == i18n::languages::THAI) {
    // Thai input without any such script is handled by the space-based breaker with English
    // abbreviations and ordinal rules.
    if (ContainsSEAText(text)) {
      BreakTextImpl_SEALanguages(options, text, &ranges);
    } else {
      BreakTextImpl_SpaceAbbreviation(options, text, i18n::languages::ENGLISH, &ranges);
    }
  } else {
    BreakTextImpl_SpaceAbbreviation(options, text, language, &ranges);
  }
  // Empty or blank text can leave no ranges; one gap then covers it, with length 0 for empty text.
  if (ranges.empty()) ranges.emplace_back(static_cast<int32_t>(text.size()), RANGE_GAP);

  const int32_t limit = FLAGS_long_sentence_limit;
  // The test is in bytes but the cut is in characters. With a limit of 8, 20 ASCII bytes become 8,
  // 8 and 4, while five two-byte characters (10 bytes) pass the test and stay whole. The pieces
  // are all sentences, with no gap between them.
  if (FLAGS_force_breaking_long_sentences && limit > 0) {
    std::vector<Range> rebuilt;
    size_t pos = 0;
    for (const Range& r : ranges) {
      if (r.second == RANGE_SENTENCE && r.first >= limit && pos < text.size()) {
        absl::string_view piece = absl::string_view(text).substr(pos, r.first);
        for (absl::string_view part :
             absl::StrSplit(piece, UTF8StringUtils::FixedUTF8Length(limit))) {
          if (!part.empty()) rebuilt.emplace_back(static_cast<int32_t>(part.size()), RANGE_SENTENCE);
        }
      } else {
        rebuilt.push_back(r);
      }
      pos += r.first;
    }
    // Lengths that miss the text size are logged here, not fatal; BreakTextWithStringPiece is
    // stricter and checks each range against its input.
    if (pos != text.size()) {
      // The text itself may be private: only its size goes to the error log.
      const size_t rest = pos < text.size() ? text.size() - pos : 0;
      LOG_EVERY_N_SEC(ERROR, 5)
          << "invalid sentence_lengths generated by SentenceSplitter; the remaining text is: "
          << rest << " bytes";
      VLOG(1) << "remaining text: '" << absl::string_view(text).substr(std::min(pos, text.size()))
              << "'";
    }
    ranges.swap(rebuilt);
  }
  output->insert(output->end(), ranges.begin(), ranges.end());
}

// Line feeds get no special treatment on this path. The language goes out as a code and is
// resolved again by the other overload.
void SentenceSplitter::BreakTextWithType(absl::string_view text, Language language,
                                         std::vector<Range>* output) {
  SentenceSplitterOptions options;
  options.language_code = nlp::nmt::data::NormalizeLanguageCode(language);
  options.preserve_newlines = false;
  BreakTextWithType(options, text, output);
}

void SentenceSplitter::BreakText(absl::string_view text, Language language,
                                 std::vector<std::pair<int32_t, bool>>* output) {
  CHECK(output != nullptr) << "output";
  output->clear();
  std::vector<Range> ranges;
  BreakTextWithType(text, language, &ranges);
  for (const Range& r : ranges) output->emplace_back(r.first, r.second == RANGE_SENTENCE);
}

// The strings are copied from input_text, so they hold the caller's bytes rather than the repaired
// ones.
void SentenceSplitter::BreakText(absl::string_view input_text, Language language,
                                 std::vector<std::string>* output) {
  CHECK(output != nullptr) << "output";
  output->clear();
  std::vector<absl::string_view> views;
  BreakTextWithStringPiece(input_text, language, &views);
  for (absl::string_view v : views) output->emplace_back(v);
}

// The views point into input_text and are valid only as long as its buffer. Gaps are left out but
// still move pos forward.
void SentenceSplitter::BreakTextWithStringPiece(absl::string_view input_text, Language language,
                                                std::vector<absl::string_view>* output) {
  CHECK(output != nullptr) << "output";
  output->clear();
  std::vector<Range> ranges;
  BreakTextWithType(input_text, language, &ranges);
  size_t pos = 0;
  for (const Range& p : ranges) {
    CHECK(pos + p.first <= input_text.length());
    if (p.second == RANGE_SENTENCE) output->push_back(input_text.substr(pos, p.first));
    pos += p.first;
  }
}

// Returns gaps as well as sentences, as views into text, so the pieces follow each other in order.
std::vector<std::pair<absl::string_view, SentenceSplitter::RangeType>>
SentenceSplitter::SplitWithTypes(const SentenceSplitterOptions& options, absl::string_view text) {
  std::vector<Range> ranges;
  BreakTextWithType(options, text, &ranges);
  std::vector<std::pair<absl::string_view, RangeType>> out;
  size_t pos = 0;
  for (const Range& r : ranges) {
    // substr rejects a start beyond the end, so pos is clamped; any excess range then yields an
    // empty view.
    const size_t from = std::min(pos, text.size());
    out.emplace_back(text.substr(from, r.first), r.second);
    pos += r.first;
  }
  return out;
}

std::vector<absl::string_view> SentenceSplitter::Split(const SentenceSplitterOptions& options,
                                                       absl::string_view text) {
  std::vector<absl::string_view> out;
  for (const auto& [piece, type] : SplitWithTypes(options, text)) {
    if (type == RANGE_SENTENCE) out.push_back(piece);
  }
  return out;
}

// An unresolved language code gives an error status and no ranges, whereas SplitWithTypes falls
// back to the space-based breaker for such a code.
translating::util::SentenceSplitterOutput SentenceSplitter::BreakTextPassedByProto(
    const translating::util::SentenceSplitterInput& input) {
  translating::util::SentenceSplitterOutput output;
  const Language language = SplitterResolve(input.language_code());
  if (language == i18n::languages::UNKNOWN_LANGUAGE) {
    util::SaveStatusToProto(
        absl::InvalidArgumentError(absl::StrCat("Unknown language code: ", input.language_code())),
        output.mutable_status());
    return output;
  }
  std::vector<Range> ranges;
  // Uses the overload without options, so the request cannot ask to keep line feeds.
  BreakTextWithType(input.text(), language, &ranges);
  for (const Range& r : ranges) {
    auto* range = output.add_ranges();
    range->set_length(r.first);
    range->set_type(r.second == RANGE_SENTENCE
                        ? translating::util::SentenceSplitterOutput::SENTENCE_TEXT
                        : translating::util::SentenceSplitterOutput::BETWEEN_SENTENCES);
  }
  util::SaveStatusToProto(absl::OkStatus(), output.mutable_status());
  return output;
}

}  // namespace translate::sentence_splitter
