/*
 * Case conversion runs one retry loop over three drivers that give the state-table replacers a
 * common signature. Trimming and collapsing whitespace work from property spans over the raw
 * bytes, and collapsing can record each edit in an OffsetMap. NormalizedText builds its normalized
 * copy and its map once, in the constructor; a later position query first aligns the iterator and
 * then translates its byte offset through that map. LongestPrefix rests on this: it compares two
 * match-normalized forms and maps the stopping point back to the source.
 */
#include "util/utf8/unicode/textutils.h"

#include <limits>
#include <memory>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/unicode/unicodeprops.h"
#include "util/utf8/unicode/unilib.h"
#include "util/utf8/unicode/utf8statetable.h"
#include "util/utf8/normalize_utf8.h"

namespace {

// A case driver: converts `src` into [dst, dst + dst_len), reporting the
// bytes consumed and written; returns the engine's exit code.
typedef int (*CaseDriver)(absl::string_view src, char* dst, int dst_len,
                          int* consumed, int* filled);

int LowerDriver(absl::string_view src, char* dst, int dst_len, int* consumed,
                int* filled) {
  // The replacer needs somewhere to report this; the conversion loop goes by the exit code and the
  // two byte counts alone.
  int changed;
  return UTF8ToLowerReplace(src, dst, dst_len, consumed, filled, &changed,
                            /*plain_lower=*/true, /*ja=*/false, nullptr);
}

int UpperDriver(absl::string_view src, char* dst, int dst_len, int* consumed,
                int* filled) {
  int changed;
  return UTF8ToUpperReplace(src, dst, dst_len, consumed, filled, &changed);
}

int FoldDriver(absl::string_view src, char* dst, int dst_len, int* consumed,
               int* filled) {
  int changed;
  return UTF8ToFoldedReplace(src, dst, dst_len, consumed, filled, &changed);
}

// Converts into an array of size + 32 bytes that the result adopts, then
// converts whatever did not fit in growing buffers.
UnicodeText ConvertCase(const UnicodeText& text, CaseDriver driver,
                        bool may_grow) {
  const absl::string_view src(text.utf8_data(), text.utf8_length());
  // The 32 spare bytes let a text that grows a little finish in one pass: 3 bytes of input get a
  // buffer of 35.
  const int capacity = text.utf8_length() + 32;
  char* buf = new char[capacity];
  int consumed = 0;
  int filled = 0;
  int e = driver(src, buf, capacity, &consumed, &filled);
  UnicodeText result;
  // From here on `result` owns `buf`, so it must not be deleted here; only the first `filled`
  // bytes are text.
  result.UnsafeTakeOwnershipOfUTF8(buf, filled, capacity);
  // Each driver call overwrites `consumed`, so the running source position is kept apart in `pos`.
  int pos = consumed;
  int size = 0;
  while (e == kExitDstSpaceFull && pos < text.utf8_length()) {
    const int remaining = text.utf8_length() - pos;
    // The first retry is sized from what is left: for 160 bytes, 178 with `may_grow` and 168
    // without. The flag does not limit the result, since later rounds enlarge the buffer either
    // way.
    if (size == 0) {
      size = may_grow ? remaining + remaining / 16 + 8 : remaining + 8;
    } else {
      // Growing on each further round also guarantees progress: a buffer too small for even one
      // replacement is followed by a larger one.
      size += size / 2;
    }
    std::unique_ptr<char[]> more(new char[size]);
    // The driver starts afresh at `pos`, which relies on the previous call having stopped between
    // characters.
    e = driver(src.substr(pos), more.get(), size, &consumed, &filled);
    result.UnsafeAppendUTF8(more.get(), filled);
    pos += consumed;
  }
  return result;
}

}  // namespace

UnicodeText UnicodeTextUtils::ToLower(const UnicodeText& text) {
  return ConvertCase(text, LowerDriver, true);
}

UnicodeText UnicodeTextUtils::ToUpper(const UnicodeText& text) {
  return ConvertCase(text, UpperDriver, false);
}

UnicodeText UnicodeTextUtils::ToFolded(const UnicodeText& text) {
  return ConvertCase(text, FoldDriver, true);
}

UnicodeText UnicodeToLower(const UnicodeText& text) {
  return UnicodeTextUtils::ToLower(text);
}

UnicodeText UnicodeToUpper(const UnicodeText& text) {
  return UnicodeTextUtils::ToUpper(text);
}

UnicodeText UnicodeToFolded(const UnicodeText& text) {
  return UnicodeTextUtils::ToFolded(text);
}

UnicodeText UnicodeTextUtils::TrimWhitespace(const UnicodeText& text) {
  const UnicodeProperty& ws = UnicodeProps::Whitespace();
  const char* const data = text.utf8_data();
  const int len = text.utf8_length();
  const int start = ws.Span(data, len);
  UnicodeText result;
  // An empty or all-whitespace text ends here, so below there is at least one character to keep.
  if (start == len) return result;
  // The backward scan sees only what follows the leading run. For U+3000 x U+3000, 7 bytes,
  // `start` is 3 and the back span 3, so `end` is 4 and one byte is copied.
  const int end = len - ws.BackSpan(data + start, len - start);
  result.UnsafeCopyUTF8(data + start, end - start);
  return result;
}

UnicodeText UnicodeTextUtils::RemoveExtraWhitespace(const UnicodeText& text,
                                                    OffsetMap* map) {
  const UnicodeProperty& ws = UnicodeProps::Whitespace();
  const char* const data = text.utf8_data();
  const int len = text.utf8_length();
  // The reset comes before any scan, so even an empty text leaves no old edits in the map.
  if (map != nullptr) *map = OffsetMap();
  std::string out;
  // No step below writes more bytes than it reads, so this reservation is enough.
  out.reserve(len);
  int pos = ws.Span(data, len);
  // From here `out` and `map` advance together: the source lengths recorded add up to the bytes
  // passed, the target lengths to the bytes written.
  if (map != nullptr && pos > 0) map->AddReplace(pos, 0);
  while (pos < len) {
    const int word = ws.SpanNot(data + pos, len - pos);
    out.append(data + pos, word);
    if (map != nullptr && word > 0) map->AddUnchanged(word);
    pos += word;
    if (pos >= len) break;
    const int space = ws.Span(data + pos, len - pos);
    if (space == 0) {
      // A character neither scan takes; keep it as it is.
      out.push_back(data[pos]);
      if (map != nullptr) map->AddUnchanged(1);
      ++pos;
      continue;
    }
    // A run that reaches the end is trailing whitespace: it is recorded as deleted and writes no
    // space.
    if (pos + space >= len) {
      if (map != nullptr) map->AddReplace(space, 0);
      break;
    }
    out.push_back(' ');
    if (map != nullptr) {
      // A single U+0020 is already what the output holds, so it counts as unchanged. A single tab
      // is recorded as a replacement of 1 byte by 1.
      if (space == 1 && data[pos] == ' ') {
        map->AddUnchanged(1);
      } else {
        map->AddReplace(space, 1);
      }
    }
    pos += space;
  }
  UnicodeText result;
  result.UnsafeCopyUTF8(out.data(), static_cast<int>(out.size()));
  return result;
}

void UnicodeTextUtils::FindSubstrings(const UnicodeText& text,
                                      const UnicodeProperty& property,
                                      std::vector<Range>* ranges) {
  UnicodeText::const_iterator it = text.begin();
  const UnicodeText::const_iterator end = text.end();
  while (it < end) {
    const UnicodeText::const_iterator run_end = property.Span(it, end);
    // The run is empty only when the text starts with a character lacking the property; after
    // that, SpanNot leaves `it` on a character that has it, or at the end. The stored iterators
    // point into `text`, which must outlive them.
    if (run_end != it) ranges->emplace_back(it, run_end);
    it = property.SpanNot(run_end, end);
  }
}

std::string UnicodeTextUtils::LongestPrefix(absl::string_view a,
                                            absl::string_view b) {
  // A UnicodeText counts its bytes in int: longer texts are compared over
  // their first piece.
  constexpr size_t kMaxText = std::numeric_limits<int>::max();
  // The cut must come before the casts to int below, which would otherwise lose the high bits of
  // the size.
  if (a.size() > kMaxText) a = utf8_pieces::First(a);
  if (b.size() > kMaxText) b = utf8_pieces::First(b);
  UnicodeText text_a;
  text_a.PointToUTF8(a.data(), static_cast<int>(a.size()));
  UnicodeText text_b;
  text_b.PointToUTF8(b.data(), static_cast<int>(b.size()));
  // The sources are aliased, not copied; `text_a` and `text_b` live until the function returns,
  // which is long enough.
  NormalizedText norm_a(text_a, NormalizedText::kMatch, true, false);
  NormalizedText norm_b(text_b, NormalizedText::kMatch, true, false);
  UnicodeText::const_iterator ia = norm_a.destination().begin();
  UnicodeText::const_iterator ib = norm_b.destination().begin();
  const UnicodeText::const_iterator end_a = norm_a.destination().end();
  const UnicodeText::const_iterator end_b = norm_b.destination().end();
  while (ia != end_a && ib != end_b && *ia == *ib) {
    ++ia;
    ++ib;
  }
  // If the comparison stops inside the expansion of one source character, the mapping moves
  // forward to the next position that translates both ways.
  const UnicodeText::const_iterator src =
      norm_a.MapDestinationIteratorToSource(ia);
  const UnicodeText& source = norm_a.source();
  // The bytes come from `source`, the buffer `src` points into, so the subtraction stays within
  // one array.
  return std::string(source.utf8_data(), src.utf8_data() - source.utf8_data());
}

// ----------------------------------------------------------- NormalizedText

UnicodeTextUtils::NormalizedText::NormalizedText(const UnicodeText& text,
                                                 Type type, bool plain_text,
                                                 bool copy_source)
    : type_(type), plain_text_(plain_text) {
  if (copy_source) {
    src_.Copy(text);
  } else {
    src_.PointTo(text);
  }
  // Normalization reads `src_` rather than `text`, so the offsets in `map_` refer to the buffer
  // that source() hands out.
  const absl::string_view in(src_.utf8_data(), src_.utf8_length());
  std::string out;
  switch (type) {
    case kNone:
      out.assign(in.data(), in.size());
      break;
    case kGNFC:
      NormalizeUTF8::NormalizeToGNFC(in, plain_text, &out, &map_);
      break;
    case kDisplay:
      NormalizeUTF8::NormalizeForDisplay(in, plain_text, &out, &map_);
      break;
    case kMatch:
      if (plain_text) {
        NormalizeUTF8::NormalizeForMatch(in, &out, &map_);
      } else {
        NormalizeUTF8::NormalizeForMatchHtml(in, &out, &map_);
      }
      break;
    default:
      LOG(FATAL) << "Unknown Normalization type: " << static_cast<int>(type);
  }
  // `out` is local, so the destination must be a copy.
  dst_.UnsafeCopyUTF8(out.data(), static_cast<int>(out.size()));
}

// A text of type None keeps its map empty: offsets map to themselves.
int UnicodeTextUtils::NormalizedText::ForwardAligned(int source_offset) {
  if (type_ == kNone) return source_offset;
  return map_.MapForwardAligned(source_offset, src_.utf8_data(),
                                dst_.utf8_data());
}

int UnicodeTextUtils::NormalizedText::BackAligned(int destination_offset) {
  if (type_ == kNone) return destination_offset;
  return map_.MapBackAligned(destination_offset, src_.utf8_data(),
                             dst_.utf8_data());
}

UnicodeText::const_iterator
UnicodeTextUtils::NormalizedText::AlignSourceIterator(
    const UnicodeText::const_iterator& it) {
  CHECK(it >= src_.begin());
  CHECK(it <= src_.end());
  UnicodeText::const_iterator pos = it;
  // Walks forward a character at a time until the offset survives the round trip. If e plus
  // U+0301, 3 bytes, became a two-byte é, offset 1 can only reach 0 or 2 and come back as 0 or 3,
  // so the result is 3.
  while (pos != src_.end()) {
    const int o = static_cast<int>(pos.utf8_data() - src_.utf8_data());
    if (BackAligned(ForwardAligned(o)) == o) break;
    ++pos;
  }
  return pos;
}

UnicodeText::const_iterator
UnicodeTextUtils::NormalizedText::AlignDestinationIterator(
    const UnicodeText::const_iterator& it) {
  CHECK(it >= dst_.begin());
  CHECK(it <= dst_.end());
  UnicodeText::const_iterator pos = it;
  // The same walk from the other side: if one character became "ss", the offset between the two
  // letters has no source position of its own and moves past the second.
  while (pos != dst_.end()) {
    const int o = static_cast<int>(pos.utf8_data() - dst_.utf8_data());
    if (ForwardAligned(BackAligned(o)) == o) break;
    ++pos;
  }
  return pos;
}

UnicodeText::const_iterator
UnicodeTextUtils::NormalizedText::MapSourceIteratorToDestination(
    const UnicodeText::const_iterator& it) {
  // Aligning first makes the answer reversible, at the price that it may belong to a position
  // after `it`.
  const UnicodeText::const_iterator aligned = AlignSourceIterator(it);
  const int o = static_cast<int>(aligned.utf8_data() - src_.utf8_data());
  return dst_.MakeIterator(dst_.utf8_data() + ForwardAligned(o));
}

UnicodeText::const_iterator
UnicodeTextUtils::NormalizedText::MapDestinationIteratorToSource(
    const UnicodeText::const_iterator& it) {
  const UnicodeText::const_iterator aligned = AlignDestinationIterator(it);
  const int o = static_cast<int>(aligned.utf8_data() - dst_.utf8_data());
  return src_.MakeIterator(src_.utf8_data() + BackAligned(o));
}

std::string UnicodeTextUtils::NormalizedText::DebugString() const {
  // Indexed by `type_`, so the order must follow the values of Type; the constructor stops on
  // other values, which keeps the index in range.
  static const char* const kTypeNames[] = {"None", "GNFC", "Display", "Match"};
  return absl::StrCat("{NormalizedText src=", src_.DebugString(),
                      " dst=", dst_.DebugString(), " type=", kTypeNames[type_],
                      plain_text_ ? " plainText" : "HTML",
                      " map=", map_.DebugString(), "}");
}
