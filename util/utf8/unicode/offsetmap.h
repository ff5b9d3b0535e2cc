// OffsetMap: how offsets of an edited text relate to those of its source.
//
// A map is a sequence of spans, each unchanged (a length) or changed (an old
// and a new length, either of which may be 0), recorded while a text is
// converted. It maps offsets both ways and travels in a serialized form.
//
//   OffsetMap map;
//   map.AddUnchanged(2);
//   map.AddReplace(1, 0);          // one source byte deleted
//   map.MapForward(3);             // 2
//   map.MapBack(2);                // 3
//   OffsetMap copy(map.Serialize());  // "OffEdits1" and the spans
//
// Not thread-safe: even the mapping functions update a cached iterator.
#ifndef UTIL_UTF8_UNICODE_OFFSETMAP_H_
#define UTIL_UTF8_UNICODE_OFFSETMAP_H_

#include <string>

#include "absl/strings/string_view.h"
#include "unicode/edits.h"

class OffsetMap {
 public:
  OffsetMap() = default;
  // Rebuilds a map from Serialize()'s form; a missing "OffEdits1" prefix is
  // fatal. Reading stops, logged at ERROR, at a malformed or cut-off span.
  explicit OffsetMap(absl::string_view serialized_offset_map);
  OffsetMap(const OffsetMap& other);
  OffsetMap& operator=(const OffsetMap& other);

  // Appends spans. Adjacent unchanged spans merge.
  void AddUnchanged(int length);
  void AddReplace(int old_length, int new_length);
  // Appends every span of `other` in order.
  void AppendAll(const OffsetMap& other);

  // The source offset of an offset in the edited text, and the reverse, as
  // ICU's Edits::Iterator defines them.
  int MapBack(int offset);
  int MapForward(int offset);
  // As above, then moved back to the first byte of the character of
  // `source_text` (`edited_text`) that holds the result.
  int MapBackAligned(int offset, const char* source_text,
                     const char* edited_text);
  int MapForwardAligned(int offset, const char* source_text,
                        const char* edited_text);

  // Makes `result` map the text before `earlier` to the text after `later`.
  // Returns false, logging nothing, when the two do not fit together.
  static bool ComposeOffsetMap(OffsetMap* later, OffsetMap* earlier,
                               OffsetMap* result);

  // "OffEdits1", the number of spans as a varint, then per span: an
  // unchanged length up to 190 as one byte, else 191 and a varint; a change
  // as 0xC0 | min(old, 7) << 3 | min(new, 7), then old and new as varints
  // where they are 7 or more.
  std::string Serialize() const;

  // "{Offsetmap icu::Edits: =2 -1}": " =n" unchanged, " o->n" changed,
  // " -o" deleted, " +n" inserted.
  std::string DebugString() const;

  const icu::Edits& edits() const { return edits_; }

 private:
  icu::Edits::Iterator& Iterator();

  icu::Edits edits_;
  icu::Edits::Iterator iter_;
  bool iter_valid_ = false;
};

#endif  // UTIL_UTF8_UNICODE_OFFSETMAP_H_
