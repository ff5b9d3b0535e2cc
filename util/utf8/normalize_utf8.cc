#include "util/utf8/normalize_utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "unicode/bytestream.h"
#include "unicode/edits.h"
#include "unicode/normalizer2.h"
#include "unicode/stringoptions.h"
#include "unicode/uchar.h"
#include "unicode/uniset.h"
#include "unicode/utf8.h"
#include "util/icu/errorcode.h"
#include "util/utf8/htmlutils.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/n4m/n4m_data.h"

namespace {

// Entities for U+0022..U+003E; U+FF02..U+FF1E index the same table.
const char* const kSpecials[29] = {
    "&quot;", nullptr, nullptr, nullptr, "&amp;", "&apos;", nullptr, nullptr,
    nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr,  nullptr, nullptr,
    nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr,  nullptr, nullptr,
    nullptr,  nullptr, "&lt;",  nullptr, "&gt;"};

const char* SpecialEntity(int c) {
  if (c >= 0x22 && c <= 0x3E) return kSpecials[c - 0x22];
  return nullptr;
}

const char* FullWidthSpecial(int c) {
  if (c >= 0xFF02 && c <= 0xFF1E) return kSpecials[c - 0xFF02];
  return nullptr;
}

bool IsBidiEmbeddingControl(int c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

const icu::Normalizer2* Nfc(UErrorCode& status) {
  return icu::Normalizer2::getNFCInstance(status);
}

const icu::Normalizer2* N4m(UErrorCode& status) {
  return util_utf8_n4m::GetN4mInstance(&status);
}

const icu::UnicodeSet& NonAsciiDigits() {
  static const icu::UnicodeSet* const set = [] {
    UErrorCode status = U_ZERO_ERROR;
    auto* s = new icu::UnicodeSet(u"[[:Nd:]-[0-9]]", status);
    s->freeze();
    return s;
  }();
  return *set;
}

// ICU counts bytes in int32_t: only pieces of text go to it.
icu::StringPiece Piece(absl::string_view s) {
  return icu::StringPiece(s.data(), static_cast<int32_t>(s.size()));
}

// How far back a piece's end looks for a normalization boundary.
constexpr int32_t kBoundaryReach = 1 << 16;

// The first piece of `text` that normalizes on its own: a UTF-8 piece that
// ends before a character with a normalization boundary before it. Only a
// longer run without a boundary is cut anywhere else.
absl::string_view NormalizationPiece(const icu::Normalizer2& normalizer,
                                     absl::string_view text) {
  const absl::string_view piece = utf8_pieces::First(text);
  if (piece.size() == text.size()) return piece;
  // A piece is far shorter than INT32_MAX bytes.
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t end = static_cast<int32_t>(piece.size());
  const int32_t stop = std::max<int32_t>(end - kBoundaryReach, 0);
  // Whether the next piece may start at `at`.
  auto boundary_at = [&](int32_t at) -> bool {
    if ((s[at] & 0xC0) == 0x80) return false;
    int32_t n = 0;
    UChar32 c;
    U8_NEXT_OR_FFFD(s + at, n,
                    static_cast<int32_t>(std::min<size_t>(text.size() - at, 4)),
                    c);
    return normalizer.hasBoundaryBefore(c);
  };
  while (end > stop) {
    if (boundary_at(end)) return text.substr(0, end);
    U8_BACK_1(s, 0, end);
  }
  // None before: the first one after, the end of the text being one.
  const size_t limit = piece.size() + kBoundaryReach;
  for (size_t at = piece.size() + 1; at < limit; ++at) {
    if (at >= text.size()) return text;
    if (boundary_at(static_cast<int32_t>(at))) return text.substr(0, at);
  }
  return piece;
}

// Calls fn(piece) for the normalization pieces of `text` in order.
template <typename Fn>
void ForEachNormalizationPiece(const icu::Normalizer2& normalizer,
                               absl::string_view text, Fn fn) {
  while (!text.empty()) {
    const absl::string_view piece = NormalizationPiece(normalizer, text);
    fn(piece);
    text.remove_prefix(piece.size());
  }
}

// Records `length` unchanged bytes, in steps that an int32_t holds.
void AddUnchanged(size_t length, icu::Edits* edits) {
  constexpr size_t kStep = std::numeric_limits<int32_t>::max();
  for (; length > kStep; length -= kStep) edits->addUnchanged(kStep);
  if (length > 0) edits->addUnchanged(static_cast<int32_t>(length));
}

// Appends the spans of `edits` to `map`.
void AppendEdits(const icu::Edits& edits, OffsetMap* map) {
  vskicu::ErrorCode status;
  icu::Edits::Iterator it = edits.getFineIterator();
  while (it.next(status)) {
    if (it.hasChange()) {
      map->AddReplace(it.oldLength(), it.newLength());
    } else {
      map->AddUnchanged(it.oldLength());
    }
  }
}

// The input, or a copy of it when it lies in the output's buffer.
absl::string_view Unaliased(absl::string_view text, const std::string& out,
                            std::string* copy) {
  const char* begin = out.data();
  const char* end = begin + out.capacity();
  if (text.data() < end && text.data() + text.size() > begin) {
    copy->assign(text.data(), text.size());
    return *copy;
  }
  return text;
}

enum class Form { kGNFC, kDisplay, kMatchHtml };

// The markup-aware forms. Text between hard specials (written entities,
// angle brackets in GNFC and Display) is gathered with decoded references
// and without removed controls, then normalized as one piece, so that a
// base letter composes with a referenced accent across them.
class MarkupNormalizer {
 public:
  MarkupNormalizer(Form form, bool markup, const icu::Normalizer2* normalizer,
                   std::string* out, bool record)
      : form_(form),
        markup_(markup),
        normalizer_(normalizer),
        out_(out),
        record_(record) {}

  void Run(absl::string_view in) {
    const char* const s = in.data();
    const size_t len = in.size();
    size_t i = 0;
    while (i < len) {
      const size_t run = PlainRun(s + i, len - i);
      if (run > 0) {
        AddLiteral(absl::string_view(s + i, run));
        i += run;
        continue;
      }
      i += HandleSpecial(s, i, len);
    }
    Flush();
  }

  const icu::Edits& edits() const { return edits_; }

 private:
  // Bytes that cannot start anything special: all but '&', '<', '>' and
  // the lead bytes of the controls and full-width forms handled here.
  size_t PlainRun(const char* s, size_t len) const {
    size_t n = 0;
    while (n < len) {
      const unsigned char b = static_cast<unsigned char>(s[n]);
      if (b == '&' || b == '<' || b == '>' || b == 0xE2 || b == 0xEF) break;
      ++n;
    }
    return n;
  }

  // Handles the character at `i`; returns the bytes it takes.
  int HandleSpecial(const char* s, size_t i, size_t len) {
    if (s[i] == '&') {
      if (markup_) {
        int consumed = 0;
        const int cp = utf8::HtmlUtils::ReadEntity(
            s + i,
            static_cast<int>(std::min<size_t>(
                len - i, std::numeric_limits<int32_t>::max())),
            &consumed);
        if (cp >= 0) {
          Reference(cp, consumed);
          return consumed;
        }
      }
      AddLiteral(absl::string_view(s + i, 1));
      return 1;
    }
    if ((s[i] == '<' || s[i] == '>') && form_ != Form::kMatchHtml) {
      Flush();
      out_->push_back(s[i]);
      if (record_) edits_.addUnchanged(1);
      return 1;
    }
    // One character: at most four bytes are read.
    const uint8_t* u = reinterpret_cast<const uint8_t*>(s + i);
    int32_t n = 0;
    UChar32 c;
    U8_NEXT_OR_FFFD(u, n, static_cast<int32_t>(std::min<size_t>(len - i, 4)),
                    c);
    if (form_ == Form::kDisplay && IsBidiEmbeddingControl(c)) {
      AddRemoved(n);
      return n;
    }
    if (form_ == Form::kMatchHtml) {
      if (const char* entity = FullWidthSpecial(c)) {
        WriteSpecial(entity, n);
        return n;
      }
    }
    AddLiteral(absl::string_view(s + i, n));
    return n;
  }

  void Reference(int cp, int consumed) {
    const char* entity = SpecialEntity(cp);
    if (entity == nullptr && form_ == Form::kMatchHtml) {
      entity = FullWidthSpecial(cp);
    }
    if (entity != nullptr) {
      WriteSpecial(entity, consumed);
      return;
    }
    if (form_ == Form::kDisplay && IsBidiEmbeddingControl(cp)) {
      AddRemoved(consumed);
      return;
    }
    // ReadEntity gives scalar values only.
    char buf[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, cp);
    piece_.append(buf, n);
    pending_ = true;
    if (record_) piece_edits_.addReplace(consumed, n);
  }

  void AddLiteral(absl::string_view bytes) {
    piece_.append(bytes.data(), bytes.size());
    pending_ = true;
    if (record_) AddUnchanged(bytes.size(), &piece_edits_);
  }

  void AddRemoved(int n) {
    pending_ = true;
    if (record_) piece_edits_.addReplace(n, 0);
  }

  void WriteSpecial(const char* entity, int in_len) {
    Flush();
    const int out_len = static_cast<int>(strlen(entity));
    out_->append(entity, out_len);
    if (record_) edits_.addReplace(in_len, out_len);
  }

  void Flush() {
    if (!pending_) return;
    pending_ = false;
    vskicu::ErrorCode status;
    icu::StringByteSink<std::string> sink(out_);
    icu::Edits normalized;
    ForEachNormalizationPiece(*normalizer_, piece_, [&](absl::string_view p) {
      if (status.isFailure()) return;
      normalizer_->normalizeUTF8(U_EDITS_NO_RESET, Piece(p), sink,
                                 record_ ? &normalized : nullptr, status);
    });
    if (record_ && status.isSuccess()) {
      edits_.mergeAndAppend(piece_edits_, normalized, status);
    }
    piece_.clear();
    piece_edits_.reset();
  }

  const Form form_;
  const bool markup_;
  const icu::Normalizer2* const normalizer_;
  std::string* const out_;
  const bool record_;
  bool pending_ = false;      // piece_ or piece_edits_ hold something
  std::string piece_;         // text gathered since the last hard special
  icu::Edits piece_edits_;    // input -> piece_
  icu::Edits edits_;          // input -> output so far
};

void NormalizeMarkup(Form form, bool markup, absl::string_view text,
                     std::string* out, OffsetMap* map) {
  std::string copy;
  text = Unaliased(text, *out, &copy);
  out->clear();
  NormalizeUTF8::GetOffsetMapEdits(map);
  vskicu::ErrorCode status;
  const icu::Normalizer2* normalizer =
      form == Form::kMatchHtml ? N4m(status) : Nfc(status);
  if (normalizer == nullptr || status.isFailure()) return;
  MarkupNormalizer run(form, markup, normalizer, out, map != nullptr);
  run.Run(text);
  if (map != nullptr) AppendEdits(run.edits(), map);
}

// Appends `text` (a piece: an int32_t counts its bytes) with its non-ASCII
// decimal digits made ASCII.
void AppendDecimalDigitsOfPiece(absl::string_view text, std::string* out,
                                OffsetMap* map) {
  const icu::UnicodeSet& digits = NonAsciiDigits();
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t len = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < len) {
    const int32_t run =
        digits.spanUTF8(text.data() + i, len - i, USET_SPAN_NOT_CONTAINED);
    if (run > 0) {
      out->append(text.data() + i, run);
      if (map != nullptr) map->AddUnchanged(run);
      i += run;
    }
    while (i < len) {
      int32_t next = i;
      UChar32 c;
      U8_NEXT_OR_FFFD(s, next, len, c);
      if (!digits.contains(c)) break;
      out->push_back(static_cast<char>('0' + u_charDigitValue(c)));
      if (map != nullptr) map->AddReplace(next - i, 1);
      i = next;
    }
  }
}

// Digits are single characters: the pieces of a long text go one after the
// other.
void AppendDecimalDigits(absl::string_view text, std::string* out,
                         OffsetMap* map) {
  utf8_pieces::ForEach(text, [out, map](absl::string_view piece) {
    AppendDecimalDigitsOfPiece(piece, out, map);
  });
}

}  // namespace

std::string NormalizeUTF8::NormalizeForMatch(absl::string_view text) {
  std::string out;
  NormalizeForMatch(text, &out, nullptr);
  return out;
}

void NormalizeUTF8::NormalizeForMatch(absl::string_view text, std::string* out,
                                      OffsetMap* map) {
  std::string copy;
  text = Unaliased(text, *out, &copy);
  out->clear();
  GetOffsetMapEdits(map);
  vskicu::ErrorCode status;
  const icu::Normalizer2* n4m = N4m(status);
  if (n4m == nullptr || status.isFailure()) return;
  icu::StringByteSink<std::string> sink(out);
  icu::Edits edits;
  ForEachNormalizationPiece(*n4m, text, [&](absl::string_view piece) {
    if (status.isFailure()) return;
    n4m->normalizeUTF8(U_EDITS_NO_RESET, Piece(piece), sink,
                       map != nullptr ? &edits : nullptr, status);
  });
  if (map != nullptr) AppendEdits(edits, map);
}

bool NormalizeUTF8::IsNormalizedForMatch(absl::string_view text) {
  vskicu::ErrorCode status;
  const icu::Normalizer2* n4m = N4m(status);
  if (n4m == nullptr || status.isFailure()) return false;
  bool normalized = true;
  ForEachNormalizationPiece(*n4m, text, [&](absl::string_view piece) {
    normalized = normalized && n4m->isNormalizedUTF8(Piece(piece), status);
  });
  return normalized && status.isSuccess();
}

void NormalizeUTF8::NormalizeForMatchHtml(absl::string_view text,
                                          std::string* out, OffsetMap* map) {
  NormalizeMarkup(Form::kMatchHtml, true, text, out, map);
}

void NormalizeUTF8::NormalizeToGNFC(absl::string_view text, bool is_plain_text,
                                    std::string* out, OffsetMap* map) {
  NormalizeMarkup(Form::kGNFC, !is_plain_text, text, out, map);
}

void NormalizeUTF8::NormalizeForDisplay(absl::string_view text,
                                        bool is_plain_text, std::string* out,
                                        OffsetMap* map) {
  NormalizeMarkup(Form::kDisplay, !is_plain_text, text, out, map);
}

void NormalizeUTF8::NormalizeDecimalDigits(absl::string_view text,
                                           std::string* out, OffsetMap* map) {
  std::string copy;
  text = Unaliased(text, *out, &copy);
  out->clear();
  GetOffsetMapEdits(map);
  AppendDecimalDigits(text, out, map);
}

void NormalizeUTF8::NormalizeDecimalDigits(std::string* text, OffsetMap* map) {
  GetOffsetMapEdits(map);
  const size_t prefix =
      utf8_pieces::Span(*text, [](absl::string_view piece) -> size_t {
        return NonAsciiDigits().spanUTF8(piece.data(),
                                         static_cast<int32_t>(piece.size()),
                                         USET_SPAN_NOT_CONTAINED);
      });
  if (map != nullptr) {
    for (size_t left = prefix; left > 0;) {
      const size_t step =
          std::min<size_t>(left, std::numeric_limits<int>::max());
      map->AddUnchanged(static_cast<int>(step));
      left -= step;
    }
  }
  if (prefix == text->size()) return;
  const std::string rest = text->substr(prefix);
  text->resize(prefix);
  AppendDecimalDigits(rest, text, map);
}

OffsetMap* NormalizeUTF8::GetOffsetMapEdits(OffsetMap* map) {
  if (map != nullptr) *map = OffsetMap();
  return map;
}
