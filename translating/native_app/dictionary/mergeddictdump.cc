/*
 * Prints a loaded dictionary as text: a summary with counts, sizes and a bar, then file headers
 * and segments, as the flag bits ask. DumpDictionary walks the state's segments and hands them to
 * PrintOneSegmentDetail, which picks a printer by segment type. The word, phrase, n-gram and
 * translation printers draw on one DumpBudget during that walk, so a late segment may find little
 * left. They turn numbers into words with the segments and the encoding of the right language
 * side. The numeric translation records at the end print from their own fields, without the state.
 */
#include "translating/native_app/dictionary/mergeddictdump.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "translating/native_app/dictionary/mergeddictencoding.h"
#include "translating/native_app/dictionary/mergeddictlookup.h"
#include "translating/native_app/dictionary/mergeddictsanity.h"
#include "translating/native_app/dictionary/mergeddicttrans.h"

namespace translating::native_app::mergeddict {
namespace {

// Bytes on one hex line, and also the unit in which DumpHex looks for repeats.
constexpr int kHexLine = 32;

uint32_t TypeOf(const GenericSegment* segment) { return segment->header.segment; }

// The file header's language codes, which need not be null-terminated.
std::string LangA(const MergedDictState& state) {
  // A missing first file, or one too short for a header, gives an empty code instead of a read
  // past its end.
  if (state.memory_areas.empty() || state.memory_areas[0].size < kFileHeaderSize) return "";
  const auto* header = reinterpret_cast<const FileHeader*>(state.memory_areas[0].data);
  return std::string(header->lang_a, strnlen(header->lang_a, sizeof(header->lang_a)));
}

std::string LangB(const MergedDictState& state) {
  if (state.memory_areas.empty() || state.memory_areas[0].size < kFileHeaderSize) return "";
  const auto* header = reinterpret_cast<const FileHeader*>(state.memory_areas[0].data);
  return std::string(header->lang_b, strnlen(header->lang_b, sizeof(header->lang_b)));
}

// A segment's language is A for an even type, B for an odd one.
std::string LangOf(const MergedDictState& state, uint32_t type) {
  return (type & 1) == 0 ? LangA(state) : LangB(state);
}
// The language at the other end of the arrow in the n-gram and translation headings.
std::string OtherLangOf(const MergedDictState& state, uint32_t type) {
  return (type & 1) == 0 ? LangB(state) : LangA(state);
}

// Number and cost of a packed target.
int TargetNumber(uint32_t packed) { return static_cast<int>(packed & kTargetNumberMask); }
// The cost code lies above the target number and counts in eighths of the printed value: a code of
// 5 prints as 40.
int TargetCost(uint32_t packed) { return static_cast<int>((packed >> kCostCodeShift) * 8); }

// Unpacks the segment's bit widths and returns w1 + w2, the width of one packed target with its
// cost. The n-gram printer also uses w0, for child counts and keys.
uint32_t Widths(const GenericSegment* segment, uint32_t* w0, uint32_t* w1, uint32_t* w2,
                uint32_t* w3, uint32_t* w4) {
  uint32_t w5;
  UnpackBitWidths(segment->bit_widths, w0, w1, w2, w3, w4, &w5);
  return *w1 + *w2;
}

// data_offset counts bytes from the start of the segment, not of the file.
const uint32_t* Stream(const GenericSegment* segment) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(segment) +
                                           segment->data_offset);
}

// Types whose detail is a heading alone; their content shows just in the hex dump.
bool IsPrebuiltModelType(uint32_t type) {
  switch (type) {
    case 10: case 11: case 26: case 30: case 31: case 34: case 35:
      return true;
    default:
      return type >= 38 && type <= 47;
  }
}

// A megabyte here is a million bytes: 2,500,000 gives 2.5.
double MB(uint64_t bytes) { return static_cast<double>(bytes) / 1e6; }

// The budget a printer spends: the one it is given, or its own.
class Steps {
 public:
  // A given budget is spent in place, so the caller's next printer starts with what this one
  // leaves. Null gives this printer a fresh budget of its own.
  explicit Steps(DumpBudget* budget) : budget_(budget != nullptr ? budget : &own_) {}
  // budget_ may point at own_, so a copied object would go on spending the budget inside the first
  // one.
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;

  // Spends n steps; false once the budget is spent.
  bool Take(uint64_t n) {
    // Tested before the subtraction, so the count stops at zero. A request larger than what is
    // left uses up the remainder.
    if (budget_->steps < n) {
      budget_->steps = 0;
      return false;
    }
    budget_->steps -= n;
    // Spending the very last step already answers false: with 5 left, Take(4) is true and a
    // following Take(1) is false.
    return budget_->steps > 0;
  }

  // One more entry of a segment that has listed `listed` so far; false (and
  // the line that says so) where the listing stops with `left` not shown.
  bool NextEntry(FILE* out, uint32_t listed, uint64_t left) {
    // The entry limit is tested first, so a listing that stops there spends no step on the entry
    // it leaves out.
    if (listed < kDumpEntriesPerSegment && Take(1)) return true;
    std::fprintf(out, "  ... %llu more entries not shown\n", static_cast<unsigned long long>(left));
    return false;
  }

 private:
  DumpBudget own_;
  DumpBudget* budget_;
};

// A word for the listing; the search through the segments and the word's
// bytes are steps.
std::string ListedWord(Steps* steps, const EncodingSegment* encoding,
                       const std::vector<const GenericSegment*>& segments, uint32_t n) {
  // The results of both Take calls are ignored: the word at hand is still printed, and a spent
  // budget stops the listing at the next entry. The word's bytes are charged afterwards because
  // its length is not known before decoding.
  steps->Take(segments.size());
  std::string word = ABNumToUTF8(encoding, segments, n);
  steps->Take(word.size());
  return word;
}

}  // namespace

// Writes a count with commas between groups of three digits, padding the lower groups with zeros:
// 1234567 gives 1,234,567 and 1005 gives 1,005. A negative number fails all three tests and prints
// without commas.
std::string DT(int n) {
  char text[32];
  if (n >= 1000000000) {
    // Division and remainder apply from left to right, so the second group of 2147483647 is 2147 %
    // 1000, or 147.
    std::snprintf(text, sizeof(text), "%d,%03d,%03d,%03d", n / 1000000000, n / 1000000 % 1000,
                  n / 1000 % 1000, n % 1000);
  } else if (n / 1000000 >= 1) {
    std::snprintf(text, sizeof(text), "%d,%03d,%03d", n / 1000000, n / 1000 % 1000, n % 1000);
  } else if (n / 1000 >= 1) {
    std::snprintf(text, sizeof(text), "%d,%03d", n / 1000, n % 1000);
  } else {
    std::snprintf(text, sizeof(text), "%d", n);
  }
  return text;
}

// Appends one letter for each multiple of scale that the running total passes, so what one section
// leaves over counts towards the next. With scale 200000, a value of 150000 adds no letter, and a
// second 150000 adds one, as the total goes from 150000 to 300000.
void SummaryAppend(char c, int value, int scale, std::string* bar, int* running) {
  const int64_t before = *running / scale;
  const int64_t after = (int64_t{*running} + value) / scale;
  // Clamped at zero because a negative difference would turn into a huge count once cast to
  // size_t.
  bar->append(static_cast<size_t>(std::max<int64_t>(0, after - before)), c);
  *running += value;
}

void PrintSegmentSummary(FILE*, const std::vector<SegmentArea>&) {}

// The encoding of the segment's own language. The type's low bit is its side and reverse_direction
// is the side of the source, so an odd type takes the source encoding when reverse_direction is 1
// and the target encoding when it is 0.
const EncodingSegment* GetEncAB(const MergedDictState& state, const GenericSegment* segment) {
  return static_cast<int32_t>(TypeOf(segment) & 1) == state.reverse_direction
             ? state.src_encoding
             : state.trg_encoding;
}

// The encoding of the opposite language. N-gram segments need it: their type gives the side of the
// targets, while their keys are source words.
const EncodingSegment* GetEncBA(const MergedDictState& state, const GenericSegment* segment) {
  return static_cast<int32_t>(TypeOf(segment) & 1) == state.reverse_direction
             ? state.trg_encoding
             : state.src_encoding;
}

// The segments that number the source words of one side (0 for A, 1 for B), in the state's order.
// Types 4 and 5 are in this list and in the target list; 6 and 7 are in this one alone.
std::vector<const GenericSegment*> GetSrcDefVecAB(const MergedDictState& state, uint32_t side) {
  std::vector<const GenericSegment*> out;
  for (const SegmentArea& area : state.segments) {
    const auto* segment = reinterpret_cast<const GenericSegment*>(area.segment);
    const uint32_t type = TypeOf(segment);
    if (type >= 4 && type <= 7 && (type & 1) == side) out.push_back(segment);
  }
  return out;
}

// The counterpart for target words: the shared types 4 and 5, and the types 8 and 9 that the
// source list leaves out.
std::vector<const GenericSegment*> GetTargDefVecAB(const MergedDictState& state, uint32_t side) {
  std::vector<const GenericSegment*> out;
  for (const SegmentArea& area : state.segments) {
    const auto* segment = reinterpret_cast<const GenericSegment*>(area.segment);
    const uint32_t type = TypeOf(segment);
    if ((type == 4 || type == 5 || type == 8 || type == 9) && (type & 1) == side) {
      out.push_back(segment);
    }
  }
  return out;
}

// Matches the low bits of the types, so the result translates from the segment's own language. The
// first match wins; null means that the state has none for that side.
const GenericSegment* GetTransAB(const MergedDictState& state, const GenericSegment* segment) {
  for (const GenericSegment* translate : state.translate_segments) {
    if ((TypeOf(translate) & 1) == (TypeOf(segment) & 1)) return translate;
  }
  return nullptr;
}

// Goes from the number to the dictionary's internal bytes and from those to UTF-8. Without an
// encoding the internal bytes come back as they are, and need not be UTF-8.
std::string ABNumToUTF8(const EncodingSegment* encoding,
                        const std::vector<const GenericSegment*>& segments, uint32_t n) {
  const std::string internal = WordNumToInternal(segments, n);
  return encoding == nullptr ? internal : InternalToUTF8(*encoding, internal);
}

// Sets bits 0x40 and 0x20 in each byte: 0x01 becomes 0x61, the letter a, while a byte that has
// both bits stays as it is. The word is passed by value, so the caller's string does not change.
std::string OcrWordToUTF8(std::string word) {
  for (char& c : word) c = static_cast<char>(c | 0x60);
  return word;
}

// Prints one comparison: its index, the first len bytes of both sides in hex, and the result. With
// len zero or negative neither pointer is read.
void DumpCmp(FILE* out, int index, const uint8_t* a, const uint8_t* b, int len, int result) {
  std::fprintf(out, "  [%d] ", index);
  if (len > 0) {
    for (int i = 0; i < len; ++i) std::fprintf(out, "%02x ", a[i]);
    std::fprintf(out, " : ");
    for (int i = 0; i < len; ++i) std::fprintf(out, "%02x ", b[i]);
  } else {
    std::fprintf(out, " : ");
  }
  std::fprintf(out, " = %d\n", result);
}

// Reads a full kHexLine bytes from pos, so the caller must have that many left.
bool ZeroLine(const uint8_t* bytes, int pos) {
  return std::all_of(bytes + pos, bytes + pos + kHexLine, [](uint8_t b) { return b == 0; });
}

// The first line has none before it, and the test on pos keeps memcmp from reading ahead of the
// buffer. As in ZeroLine, a full line must be left at pos.
bool RepeatLine(const uint8_t* bytes, int pos) {
  return pos >= kHexLine && std::memcmp(bytes + pos, bytes + pos - kHexLine, kHexLine) == 0;
}

// Dumps the segment, header included, with offsets counted from its start. A line equal to the one
// before it is counted instead of printed.
void DumpHex(FILE* out, const GenericSegment* segment) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(segment);
  const int length = static_cast<int>(segment->header.length);
  int skipped = 0;
  for (int pos = 0; pos < length; pos += kHexLine) {
    const int end = std::min(pos + kHexLine, length);
    // A shorter last line is printed without the comparison, which would read past the segment's
    // end.
    if (end - pos == kHexLine && RepeatLine(bytes, pos)) {
      ++skipped;
      continue;
    }
    // The count comes out ahead of the next line that differs: four equal lines and then another
    // print as the first line, a note of 3 repeats, and the other line.
    if (skipped > 0) {
      std::fprintf(out, "  (repeats %d times)\n", skipped);
      skipped = 0;
    }
    std::fprintf(out, "%06x ", pos);
    for (int i = pos; i < end; ++i) {
      std::fprintf(out, "%02x", bytes[i]);
      if ((i - pos) % 4 == 3) std::fprintf(out, " ");
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "\n");
}

void PrintEndSegmentDetail(FILE* out, const MergedDictState&, const GenericSegment* segment) {
  std::fprintf(out, "PrintEndSegmentDetail %s\n", SegmentTypeName(TypeOf(segment)));
  std::fprintf(out, "\n");
}

void PrintPrebuiltModelSegmentDetail(FILE* out, const MergedDictState& state,
                                     const GenericSegment* segment) {
  std::fprintf(out, "PrintPrebuiltModelSegmentDetail %s (%s)\n", SegmentTypeName(TypeOf(segment)),
               LangOf(state, TypeOf(segment)).c_str());
  std::fprintf(out, "\n");
}

void PrintEncodingSegmentDetail(FILE* out, const MergedDictState&, const GenericSegment* segment) {
  const auto* e = reinterpret_cast<const EncodingSegment*>(segment);
  std::fprintf(out, "PrintEncodingSegmentDetail %s\n", SegmentTypeName(TypeOf(segment)));
  // The tables below are read straight from the struct, so a segment too short to hold it prints
  // its heading alone.
  if (segment->header.length < sizeof(EncodingSegment)) {
    std::fprintf(out, "\n");
    return;
  }
  std::fprintf(out, "charactersize %d, fromunicount %d, dictFlags %08x, builddate %d\n",
               static_cast<int>(e->charactersize), static_cast<int>(e->fromunicount),
               e->dict_flags, static_cast<int>(e->builddate));
  // Four table entries share a printed line, so the column heads are repeated four times.
  for (int k = 0; k < 4; ++k) std::fprintf(out, " i up lo un ha >uni <uni cp   ");
  std::fprintf(out, "\n");
  for (int k = 0; k < 4; ++k) std::fprintf(out, "== == == == == ==== ==== ==   ");
  std::fprintf(out, "\n");
  // One entry for each byte value: 256 entries, four to a line, make 64 lines.
  for (int i = 0; i < 256; ++i) {
    std::fprintf(out, "%02x %02x %02x %02x %2d %04x %04x %02x   ", i, e->up[i], e->lo[i], e->un[i],
                 e->ha[i], e->touni[i], e->fromuni[i], e->cp[i]);
    if (i % 4 == 3) std::fprintf(out, "\n");
  }
  std::fprintf(out, "\n");
}

// Lists the segment's words by number. SeekToNum gives the side-table entry that covers a number,
// and that entry is printed just when it differs from the last one, so words stored under the same
// entry follow a single STE line.
void PrintWordSegmentDetail(FILE* out, const MergedDictState& state, const GenericSegment* segment,
                            DumpBudget* budget) {
  Steps steps(budget);
  const uint32_t type = TypeOf(segment);
  const std::string lang = LangOf(state, type);
  std::fprintf(out, "PrintWordSegmentDetail %s (%s)\n", SegmentTypeName(type), lang.c_str());
  const EncodingSegment* encoding = GetEncAB(state, segment);
  // The letter tells how the words are used: s as sources, t as targets, x as both.
  const char letter = type == 6 || type == 7 ? 's' : type == 8 || type == 9 ? 't' : 'x';
  GenericSegmentAnchor anchor;
  GenericSegToAnchor(segment, &anchor);
  std::optional<SideTableEntry> previous;
  uint32_t listed = 0;
  for (uint32_t n = segment->header.firstnum; n < segment->header.nextnum; ++n, ++listed) {
    // nextnum is one past the last number, so the difference counts n itself among the entries
    // left out: stopping at 8 with nextnum 11 reports 3, for 8, 9 and 10.
    if (!steps.NextEntry(out, listed, segment->header.nextnum - n)) break;
    const std::optional<SideTableEntry> entry = SeekToNum(&anchor, n);
    // Without a side-table entry the number has no place in the data, so the listing ends here.
    if (!entry) return;
    if (!previous || std::memcmp(&*previous, &*entry, sizeof(SideTableEntry)) != 0) {
      // off and wid are shown divided by 8, any remainder dropped.
      std::fprintf(out, "STE num,off,wid,ex %d %d %d %d\n", static_cast<int>(entry->num),
                   static_cast<int>(entry->off / 8), static_cast<int>(entry->wid / 8),
                   static_cast<int>(entry->ex));
      previous = entry;
    }
    // n lies in this segment's own range, so the search needs no other segment and is charged as
    // one step.
    std::fprintf(out, "  [%s_%c%d] %s\n", lang.c_str(), letter, static_cast<int>(n),
                 ListedWord(&steps, encoding, {segment}, n).c_str());
  }
  std::fprintf(out, "\n");
}

// Lists target phrases, each with one or more options. ReadPhraseOptions gives them as one flat
// list: for each option the number shown after c, then a word count k, then k word numbers.
void PrintPhraseSegmentDetail(FILE* out, const MergedDictState& state,
                              const GenericSegment* segment, DumpBudget* budget) {
  Steps steps(budget);
  const uint32_t type = TypeOf(segment);
  const std::string lang = LangOf(state, type);
  std::fprintf(out, "PrintPhraseSegmentDetail %s (%s)\n", SegmentTypeName(type), lang.c_str());
  const EncodingSegment* encoding = GetEncAB(state, segment);
  // Phrases are spelled in target words of the segment's own language, so the source-only types 6
  // and 7 are not searched.
  const std::vector<const GenericSegment*> words = GetTargDefVecAB(state, type & 1);
  GenericSegmentAnchor anchor;
  GenericSegToAnchor(segment, &anchor);
  uint32_t listed = 0;
  for (uint32_t n = segment->header.firstnum; n < segment->header.nextnum; ++n, ++listed) {
    if (!steps.NextEntry(out, listed, segment->header.nextnum - n)) break;
    const std::optional<SideTableEntry> entry = SeekToNum(&anchor, n);
    std::vector<uint32_t> options;
    if (!entry || !ReadPhraseOptions(anchor, n, 0, &options)) return;
    // Reading the options walks the entry's bits: one step a number read.
    steps.Take(options.size());
    std::fprintf(out, "  [%s_t%d] ", lang.c_str(), static_cast<int>(n));
    if (entry->ex != 0) {
      int count = 0;
      // Counts the options by jumping from one to the next, since the count is printed ahead of
      // them. Options of two words and one word take 4 and 3 numbers, so i goes 0, 4, 7 and the
      // count is 2.
      for (size_t i = 0; i + 1 < options.size(); i += 2 + options[i + 1]) ++count;
      std::fprintf(out, "OPT #p%d ", count);
    } else {
      std::fprintf(out, "Non-opt ");
    }
    for (size_t i = 0; i + 1 < options.size();) {
      const uint32_t k = options[i + 1];
      std::fprintf(out, " c%d ", static_cast<int>(options[i]));
      std::fprintf(out, "#w%d ", static_cast<int>(k));
      // The second test stops at the end of the list when an option claims more words than were
      // read.
      for (uint32_t w = 0; w < k && i + 2 + w < options.size(); ++w) {
        std::fprintf(out, "%s ", ListedWord(&steps, encoding, words, options[i + 2 + w]).c_str());
      }
      i += 2 + k;
    }
    std::fprintf(out, "\n");
  }
  std::fprintf(out, "\n");
}

// Walks nodes that map source words to targets. A node holds a child count, a default target, and
// then a key and a target for each child. GetFieldIncr moves pos past what it reads, so the reads
// must keep this order.
void PrintNgramSegmentDetail(FILE* out, const MergedDictState& state,
                             const GenericSegment* segment, DumpBudget* budget) {
  Steps steps(budget);
  const uint32_t type = TypeOf(segment);
  const std::string lang = LangOf(state, type);
  const std::string other = OtherLangOf(state, type);
  std::fprintf(out, "PrintNgramSegmentDetail %s (%s=>%s)\n", SegmentTypeName(type), other.c_str(),
               lang.c_str());
  const EncodingSegment* encoding = GetEncBA(state, segment);
  // The type's side is that of the targets, so flipping the low bit selects the segments that hold
  // the source words used as keys.
  const std::vector<const GenericSegment*> sources = GetSrcDefVecAB(state, (type & 1) ^ 1);
  GenericSegmentAnchor anchor;
  GenericSegToAnchor(segment, &anchor);
  uint32_t w0, w1, w2, w3, w4;
  const uint32_t value_width = Widths(segment, &w0, &w1, &w2, &w3, &w4);
  uint32_t listed = 0;
  for (uint32_t n = segment->header.firstnum; n < segment->header.nextnum;) {
    // The node itself is counted here and its children in the inner loop, so the limit per segment
    // covers both.
    if (!steps.NextEntry(out, listed++, segment->header.nextnum - n)) break;
    const std::optional<SideTableEntry> entry = SeekToNum(&anchor, n);
    if (!entry) return;
    uint32_t pos = ClampBitPosition(ItemBitStart(*entry, n));
    const uint32_t children = GetFieldIncr(anchor.data, &pos, w0);
    const uint32_t fallback = GetFieldIncr(anchor.data, &pos, value_width);
    std::fprintf(out, "  [%s_t%d] size %d\n", lang.c_str(), static_cast<int>(n),
                 static_cast<int>(children));
    std::fprintf(out, "    (default) => %s_t%d.%d\n", lang.c_str(), TargetNumber(fallback),
                 TargetCost(fallback));
    // A child is an entry too: the node's numbers cover it.
    bool stopped = false;
    for (uint32_t c = 0; c < children; ++c, ++listed) {
      // Child c has the number n + c + 1, and what is left is counted from there: for the node at
      // 10, stopping at child 3 with nextnum 20 reports 20 - 14 = 6.
      if (!steps.NextEntry(out, listed, segment->header.nextnum - (uint64_t{n} + c + 1))) {
        stopped = true;
        break;
      }
      const uint32_t key = GetFieldIncr(anchor.data, &pos, w0);
      const uint32_t value = GetFieldIncr(anchor.data, &pos, value_width);
      std::fprintf(out, "    [%s_s%d] %s => %s_t%d.%d\n", other.c_str(), static_cast<int>(key),
                   ListedWord(&steps, encoding, sources, key).c_str(), lang.c_str(),
                   TargetNumber(value), TargetCost(value));
    }
    // The line about entries not shown was already printed in the child loop; going on to the next
    // node could print it again.
    if (stopped) break;
    // A node takes its number and one per child.
    const uint64_t next = uint64_t{n} + children + 1;
    // A node that claims numbers beyond the segment ends the walk. Landing exactly on nextnum is
    // the normal end and is left to the loop's own test.
    if (next > segment->header.nextnum) break;
    n = static_cast<uint32_t>(next);
  }
  std::fprintf(out, "\n");
}

// Lists one target for each source word. The entries have a fixed width and are found by
// arithmetic alone, without the side table that the word, phrase and n-gram printers consult.
void PrintTranslateSegmentDetail(FILE* out, const MergedDictState& state,
                                 const GenericSegment* segment, DumpBudget* budget) {
  Steps steps(budget);
  const uint32_t type = TypeOf(segment);
  const std::string lang = LangOf(state, type);
  const std::string other = OtherLangOf(state, type);
  std::fprintf(out, "PrintTranslateSegmentDetail %s (%s=>%s)\n", SegmentTypeName(type),
               lang.c_str(), other.c_str());
  const EncodingSegment* encoding = GetEncAB(state, segment);
  // Here the type's side is that of the sources, the reverse of an n-gram segment, so the low bit
  // is used unflipped and the encoding comes from GetEncAB.
  const std::vector<const GenericSegment*> sources = GetSrcDefVecAB(state, type & 1);
  uint32_t w0, w1, w2, w3, w4;
  const uint32_t width = Widths(segment, &w0, &w1, &w2, &w3, &w4);
  const uint32_t* stream = Stream(segment);
  uint32_t listed = 0;
  for (uint32_t n = segment->header.firstnum; n < segment->header.nextnum; ++n, ++listed) {
    if (!steps.NextEntry(out, listed, segment->header.nextnum - n)) break;
    // With a width of 20 and firstnum 100, number 103 starts at bit 60. The product is taken in 64
    // bits so that it cannot wrap before it is clamped.
    const uint32_t packed = GetField(
        stream, ClampBitPosition(uint64_t{n - segment->header.firstnum} * width), width);
    std::fprintf(out, "trans[%s_s%d] %s => %s_t%d.%d\n", lang.c_str(), static_cast<int>(n),
                 ListedWord(&steps, encoding, sources, n).c_str(), other.c_str(),
                 TargetNumber(packed), TargetCost(packed));
  }
  std::fprintf(out, "\n");
}

// Lists the numbers whose 32-bit word in the data area is not zero. It takes no budget: the check
// against the segment's length bounds the loop.
void PrintUpdateSegmentDetail(FILE* out, const MergedDictState& state,
                              const GenericSegment* segment) {
  const uint32_t type = TypeOf(segment);
  const std::string lang = LangOf(state, type);
  std::fprintf(out, "PrintUpdateSegmentDetail %s (%s)\n", SegmentTypeName(type), lang.c_str());
  const uint32_t first = segment->header.firstnum;
  const uint32_t next = segment->header.nextnum;
  std::fprintf(out, "  %d..%d\n", static_cast<int>(first), static_cast<int>(next));
  const char* bytes = reinterpret_cast<const char*>(segment);
  for (uint32_t n = first; n < next; ++n) {
    // The data area's first word is its bit count.
    const uint64_t offset = uint64_t{segment->data_offset} + 4 * (uint64_t{n - first} + 1);
    // Ends the loop before a word that would run past the segment. With data_offset 32 and
    // firstnum 5, number 7 is read at 32 + 4 * 3 = 44, which needs a length of at least 48.
    if (offset + 4 > segment->header.length) break;
    if (LoadU32(bytes + offset) != 0) {
      std::fprintf(out, "  [%s_s%d] updated\n", lang.c_str(), static_cast<int>(n));
    }
  }
  std::fprintf(out, "\n");
}

// The brief header is printed whatever the flags are; details and hex are added to it
// independently of each other.
void PrintOneSegmentDetail(FILE* out, const MergedDictState& state, const GenericSegment* segment,
                           int index, uint32_t flags, DumpBudget* budget) {
  PrintSegmentHeader(out, &segment->header, index, /*brief=*/true);
  if (flags & kDumpDetails) {
    const uint32_t type = TypeOf(segment);
    if (type == kSegEnd) {
      PrintEndSegmentDetail(out, state, segment);
    } else if (type == kSegEncoding) {
      PrintEncodingSegmentDetail(out, state, segment);
    } else if (type >= 4 && type <= 9) {
      PrintWordSegmentDetail(out, state, segment, budget);
    } else if (type == kSegPhrasesLangA || type == kSegPhrasesLangB) {
      PrintPhraseSegmentDetail(out, state, segment, budget);
    } else if (type == kSegNgramsLangA || type == kSegNgramsLangB) {
      PrintNgramSegmentDetail(out, state, segment, budget);
    } else if (type == kSegTranslatesLangA || type == kSegTranslatesLangB) {
      PrintTranslateSegmentDetail(out, state, segment, budget);
    } else if (type == kSegUpdateLangA || type == kSegUpdateLangB) {
      PrintUpdateSegmentDetail(out, state, segment);
    } else if (IsPrebuiltModelType(type)) {
      PrintPrebuiltModelSegmentDetail(out, state, segment);
    } else {
      std::fprintf(out, "Not done yet...\n\n");
    }
  }
  if (flags & kDumpHex) {
    DumpHex(out, segment);
    std::fprintf(out, "\n\n");
  }
}

// Adds up bytes and entries by segment type first, then writes the text and the bar from those
// sums. The files give the total size, and the state gives the languages and the build date.
void PrintDictionarySummary(FILE* out, const MergedDictState& state,
                            const std::vector<MemoryArea>& files,
                            const std::vector<SegmentArea>& segments) {
  std::fprintf(out, "PrintDictionarySummary\n");
  if (files.empty() || files[0].data == nullptr) {
    std::fprintf(out, " No files loaded\n\n");
    return;
  }
  uint64_t total = 0;
  for (const MemoryArea& file : files) total += file.size;
  std::string build_date;
  // The build date is stored as a translation: the timestamp query is looked up like a source word
  // and its target decoded. Zero at either step means that there is none, and the date line is
  // left out.
  const uint32_t query = LookupSrc(state, kTimestampQuery);
  if (query != 0) {
    const uint32_t target = GetTransTarget(state, query);
    // The mask takes off the cost bits, leaving the plain target number that the decoding expects.
    if (target != 0) build_date = TargNumToUTF8(state, target & kTargetNumberMask, 0);
  }

  std::map<uint32_t, int64_t> bytes_of, entries_of;
  for (const SegmentArea& area : segments) {
    const auto* segment = reinterpret_cast<const GenericSegment*>(area.segment);
    const uint32_t type = TypeOf(segment);
    const uint32_t length = segment->header.length;
    bytes_of[type] += length;
    int64_t entries = 0;
    if (type == kSegUpdateLangA || type == kSegUpdateLangB) {
      for (uint64_t offset = segment->data_offset; offset + 4 <= length; offset += 4) {
        if (LoadU32(area.segment + offset) != 0) ++entries;
      }
    } else if (type == kSegC2CLangA || type == kSegC2CLangB) {
      entries = length / 6;
    } else if (type == kSegTargetLangModelLangA || type == kSegTargetLangModelLangB) {
      // An estimate from whole blocks, which the printed line marks with ~: 5000 bytes hold 4
      // blocks of 1024 and count as 2048 entries.
      entries = (length / 1024) * 512;
    } else if (!IsShortSegmentType(type)) {
      entries = int64_t{segment->header.nextnum} - segment->header.firstnum;
    }
    entries_of[type] += entries;
  }
  // Tells a type that is absent from one that has no entries: the latter still gets its line.
  const auto present = [&](uint32_t t) { return bytes_of.count(t) != 0; };
  const auto entries = [&](std::initializer_list<uint32_t> types) {
    int64_t sum = 0;
    for (uint32_t t : types) sum += entries_of.count(t) ? entries_of.at(t) : 0;
    return static_cast<int>(sum);
  };
  // Uses count and at because operator[] would insert the type it is asked for, and present would
  // then report a segment that does not exist.
  const auto bytes = [&](std::initializer_list<uint32_t> types) {
    int64_t sum = 0;
    for (uint32_t t : types) sum += bytes_of.count(t) ? bytes_of.at(t) : 0;
    return static_cast<int>(sum);
  };

  const std::string a = LangA(state);
  const std::string b = LangB(state);
  const int da = entries({kSegTranslatesLangA});
  const int db = entries({kSegTranslatesLangB});
  std::fprintf(out, "This dictionary translates between languages %s and %s,  ", a.c_str(),
               b.c_str());
  if (da >= 1) {
    std::fprintf(out, "%s => %s", a.c_str(), b.c_str());
    if (db > 0) std::fprintf(out, "  and  ");
  }
  if (db > 0) std::fprintf(out, "%s => %s", b.c_str(), a.c_str());
  // Added unless both directions have entries, so a dictionary with just the first reads as A => B
  // only.
  if (!(da >= 1 && db > 0)) std::fprintf(out, "  only");
  std::fprintf(out, "\n");

  char head[96];
  // The bar begins with a label made of the languages and the rounded size, such as en_de_12MB_
  // for 12,000,000 bytes.
  std::snprintf(head, sizeof(head), "%s_%s_%1.0fMB_", a.c_str(), b.c_str(), MB(total));
  std::string bar = head;
  std::fprintf(out, "  It consists of %d files totalling %3.1f MB\n",
               static_cast<int>(files.size()), MB(total));
  if (!build_date.empty()) std::fprintf(out, "  Build date-time: %s\n", build_date.c_str());
  // The number of bytes behind a letter grows with the total to keep the bar short: 16,000,000
  // bytes at 200000 a letter make 80 letters, and so do 40,000,000 at 500000.
  const int scale = total <= 16000000 ? 200000 : total <= 40000000 ? 500000 : 1000000;
  int running = 0;

  struct Direction {
    const std::string& from;
    const std::string& to;
    uint32_t src_a, src_b, trg_a, trg_b, ngram, phrase, lm, translit, update, options;
  };
  // The segment types that serve each direction. Types 4 and 5 stand in both rows, as sources in
  // one and targets in the other, so their bytes count towards both directions and the bar can
  // cover more than the files hold.
  const Direction directions[] = {
      {a, b, 4, 6, 5, 9, 15, 13, 11, 25, 28, 30},
      {b, a, 5, 7, 4, 8, 14, 12, 10, 24, 29, 31},
  };
  for (int d = 0; d < 2; ++d) {
    // Uses the same tests as the line that names the directions, so a direction without
    // translations is skipped in both places.
    if (d == 0 ? da < 1 : db <= 0) continue;
    const Direction& x = directions[d];
    const int words = bytes({x.src_a, x.src_b, x.trg_a, x.trg_b});
    std::fprintf(out,
                 "Translating %s => %s, there are %s source words and %s target words "
                 "(%3.1f MB)\n",
                 x.from.c_str(), x.to.c_str(), DT(entries({x.src_a, x.src_b})).c_str(),
                 DT(entries({x.trg_a, x.trg_b})).c_str(), MB(words));
    SummaryAppend('W', words, scale, &bar, &running);
    const int phrases = bytes({x.ngram, x.phrase});
    std::fprintf(out, "  In addition, there are %s source phrases and %s target phrases (%3.1f MB)\n",
                 DT(entries({x.ngram})).c_str(), DT(entries({x.phrase})).c_str(), MB(phrases));
    SummaryAppend('p', phrases, scale, &bar, &running);
    // Each text is used as a printf format and must take a string and then a double, in that
    // order.
    const struct {
      uint32_t type;
      const char* text;
      char letter;
    } sections[] = {
        {x.lm, "  There is a target language model of ~%s entries (%3.1f MB)\n", 'L'},
        {x.translit, "  There is a target transliteration table of %s entries (%3.1f MB)\n", 'T'},
        {x.update, "  There is an update segment of %s entries (%3.1f MB)\n", '+'},
        {x.options, "  There is a decoder options segment of %s entries (%3.1f MB)\n", '+'},
    };
    for (const auto& section : sections) {
      if (!present(section.type)) continue;
      std::fprintf(out, section.text, DT(entries({section.type})).c_str(),
                   MB(bytes({section.type})));
      SummaryAppend(section.letter, bytes({section.type}), scale, &bar, &running);
    }
  }
  if (present(kSegC2CLangA)) {
    std::fprintf(out, "There is also a Chinese-to-Chinese table of ~%s entries (%3.1f MB)\n",
                 DT(entries({kSegC2CLangA})).c_str(), MB(bytes({kSegC2CLangA})));
    SummaryAppend('C', bytes({kSegC2CLangA}), scale, &bar, &running);
  }
  std::fprintf(out, "%s\n", bar.c_str());
  std::fprintf(out, "\n");
}

// Prints the parts that the flags select. A state counts as loaded when it has an offline
// dictionary or at least one memory area.
void DumpDictionary(FILE* out, const MergedDictState& state, uint32_t flags) {
  if (state.offline_dictionary == nullptr && state.memory_areas.empty()) {
    std::fprintf(out, "DumpDictionary no valid dictionary loaded\n");
    return;
  }
  if (flags & kDumpSummary) {
    std::fprintf(out, "\n");
    PrintDictionarySummary(out, state, state.memory_areas, state.segments);
  }
  // The hex dump is made inside this loop, so kDumpHex takes effect just where this condition
  // holds as well.
  if (flags & (kDumpHeaders | kDumpDetails)) {
    for (size_t i = 0; i < state.memory_areas.size(); ++i) {
      // A file too short for a header is passed over, but the printed index stays its place in the
      // list.
      if (state.memory_areas[i].size < kFileHeaderSize) continue;
      std::fprintf(out, "File[%d] ", static_cast<int>(i));
      PrintFileHeader(out, reinterpret_cast<const FileHeader*>(state.memory_areas[i].data));
    }
    std::fprintf(out, "\n");
    // One budget serves the whole loop and bounds the dump as a whole: a large early segment
    // leaves fewer steps for those after it.
    DumpBudget budget;
    for (size_t i = 0; i < state.segments.size(); ++i) {
      PrintOneSegmentDetail(out, state,
                            reinterpret_cast<const GenericSegment*>(state.segments[i].segment),
                            static_cast<int>(i), flags, &budget);
    }
  }
  std::fprintf(out, "\n");
}

}  // namespace translating::native_app::mergeddict

// Numbers are printed as signed, so one above 2147483647 shows as negative.
void PrintNumericVec(FILE* out, const std::vector<uint32_t>& numbers) {
  for (uint32_t n : numbers) std::fprintf(out, "%d ", static_cast<int>(n));
}

// Prints one line per translation. The first carries the languages and the source numbers, and
// later ones are indented by 22 spaces instead. A record without translations prints nothing, not
// even its source.
void NumericTrans::PrintNumeric(FILE* out) const {
  for (size_t i = 0; i < translations.size(); ++i) {
    if (i == 0) {
      std::fprintf(out, "SRCLANG { %s } TRGLANG { %s } RAWSRC { ", src_lang.c_str(),
                   trg_lang.c_str());
      PrintNumericVec(out, source);
      std::fprintf(out, " } ");
    } else {
      std::fprintf(out, "%22s", "");
    }
    std::fprintf(out, "RAWTRG { ");
    PrintNumericVec(out, translations[i].targets);
    std::fprintf(out, " } COSTS { OFFLINE %5.3f }\n", translations[i].cost);
  }
}

// Puts all translations on one line, parted by ||. The source is printed before the loop, so it
// shows even when there are no translations.
void NumericTrans::PrintNumericOneLine(FILE* out) const {
  std::fprintf(out, "SRCLANG { %s } TRGLANG { %s } RAWSRC { ", src_lang.c_str(), trg_lang.c_str());
  PrintNumericVec(out, source);
  std::fprintf(out, " } ");
  for (size_t i = 0; i < translations.size(); ++i) {
    if (i > 0) std::fprintf(out, " || ");
    std::fprintf(out, "RAWTRG { ");
    PrintNumericVec(out, translations[i].targets);
    std::fprintf(out, " } COSTS { OFFLINE %5.3f }", translations[i].cost);
  }
  std::fprintf(out, "\n");
}

// The heading is printed even for an empty list, and records without translations add no line
// below it.
void NumericTrans::DumpNumericTransVec(FILE* out, const char*,
                                       const std::vector<NumericTrans>& records) {
  std::fprintf(out, "DumpNumericTransVec\n");
  for (const NumericTrans& record : records) record.PrintNumeric(out);
}
