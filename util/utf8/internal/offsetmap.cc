/*
 * Records how an edited text differs from its source as a run of unchanged and replaced spans, and
 * uses it to turn offsets in one text into offsets in the other. Spans are appended to edits_ in
 * text order. Lookups share one cached iterator over edits_, so any method that changes the spans
 * has to clear iter_valid_ as well.
 */
#include "util/utf8/internal/offsetmap.h"

#include "absl/strings/str_cat.h"
#include "i18n/icu/errorcode.h"

namespace {

// Moves a mapped offset back to the start of the character of `text` that
// holds it, unless it already ends a whole character.
int AlignToChar(int a, const char* text) {
  if (a <= 0) return 0;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  int p = a - 1;
  while (p >= 0 && (s[p] & 0xC0) == 0x80) --p;
  if (p < 0) return 0;
  static constexpr int kLength[16] = {1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 2, 2, 3, 4};
  // For the bytes C3 A9, offset 2 ends the character and stays (0 + 2 == 2), while offset 1 falls
  // inside it and becomes 0.
  return p + kLength[s[p] >> 4] == a ? a : p;
}

}  // namespace

OffsetMap::OffsetMap(const OffsetMap& other) : edits_(other.edits_) {}

OffsetMap& OffsetMap::operator=(const OffsetMap& other) {
  if (this != &other) {
    edits_ = other.edits_;
    iter_valid_ = false;
  }
  return *this;
}

void OffsetMap::AddUnchanged(int length) {
  edits_.addUnchanged(length);
  iter_valid_ = false;
}

void OffsetMap::AddReplace(int old_length, int new_length) {
  edits_.addReplace(old_length, new_length);
  iter_valid_ = false;
}

void OffsetMap::AppendAll(const OffsetMap& other) {
  vskicu::ErrorCode status;
  icu::Edits::Iterator it = other.edits_.getFineIterator();
  while (it.next(status)) {
    if (it.hasChange()) {
      edits_.addReplace(it.oldLength(), it.newLength());
    } else {
      edits_.addUnchanged(it.oldLength());
    }
  }
  iter_valid_ = false;
}

icu::Edits::Iterator& OffsetMap::Iterator() {
  if (!iter_valid_) {
    iter_ = edits_.getFineIterator();
    iter_valid_ = true;
  }
  return iter_;
}

int OffsetMap::MapBack(int offset) {
  vskicu::ErrorCode status;
  return Iterator().sourceIndexFromDestinationIndex(offset, status);
}

// An offset inside a replaced span maps to that span's far end: after AddUnchanged(2) and
// AddReplace(5, 1), MapForward(4) gives 3.
int OffsetMap::MapForward(int offset) {
  vskicu::ErrorCode status;
  return Iterator().destinationIndexFromSourceIndex(offset, status);
}

int OffsetMap::MapBackAligned(int offset, const char* source_text,
                              const char* edited_text) {
  return AlignToChar(MapBack(offset), source_text);
}

int OffsetMap::MapForwardAligned(int offset, const char* source_text,
                                 const char* edited_text) {
  return AlignToChar(MapForward(offset), edited_text);
}

// The earlier map's edited text is the later map's source, so those two lengths must agree; a
// mismatch returns false. The result is emptied first and must therefore be neither input.
bool OffsetMap::ComposeOffsetMap(OffsetMap* later, OffsetMap* earlier,
                                 OffsetMap* result) {
  result->edits_.reset();
  result->iter_valid_ = false;
  vskicu::ErrorCode status;
  result->edits_.mergeAndAppend(earlier->edits_, later->edits_, status);
  if (status.get() == U_ILLEGAL_ARGUMENT_ERROR) {
    status.reset();
    return false;
  }
  return true;
}

std::string OffsetMap::DebugString() const {
  std::string out = "{Offsetmap icu::Edits:";
  vskicu::ErrorCode status;
  // A local iterator leaves iter_ alone. Two kept bytes, five replaced by one and three deleted
  // print as "=2 5->1 -3".
  icu::Edits::Iterator it = edits_.getFineIterator();
  while (it.next(status)) {
    const int o = it.oldLength();
    const int n = it.newLength();
    if (!it.hasChange()) {
      absl::StrAppend(&out, " =", o);
    } else if (o != 0 && n != 0) {
      absl::StrAppend(&out, " ", o, "->", n);
    } else if (n == 0) {
      absl::StrAppend(&out, " -", o);
    } else {
      absl::StrAppend(&out, " +", n);
    }
  }
  out += "}";
  return out;
}
