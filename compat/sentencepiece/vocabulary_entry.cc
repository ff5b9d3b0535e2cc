/*
 * Judges a vocabulary by its size, its entries' length and their text, and counts a serialized
 * model's pieces. The counter starts with the size check, then walks the message's top-level
 * fields and skips over their contents. The entry check asks the UTF-8 helper about one character
 * at a time and moves on by the length it returns. No state is kept between calls.
 */
#include "compat/sentencepiece/vocabulary_entry.h"

#include "absl/strings/str_cat.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/wire_format_lite.h"
#include "sentencepiece_model.pb.h"

namespace sentencepiece {

absl::Status CheckVocabularyBytes(size_t bytes) {
  if (bytes <= kMaxVocabularyBytes) return absl::OkStatus();
  return absl::InvalidArgumentError(absl::StrCat("The vocabulary is ", bytes,
                                                 " bytes, more than the ", kMaxVocabularyBytes,
                                                 " bytes of any vocabulary a model takes"));
}

absl::StatusOr<int64_t> CountModelPieces(absl::string_view serialized) {
  using google::protobuf::internal::WireFormatLite;
  // The bound keeps the size an int.
  if (absl::Status bytes = CheckVocabularyBytes(serialized.size()); !bytes.ok()) return bytes;
  google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(serialized.data()),
                                               static_cast<int>(serialized.size()));
  int64_t pieces = 0;
  while (!input.ExpectAtEnd()) {
    const uint32_t tag = input.ReadTag();
    // A full parse takes this field as a piece only in length-delimited form; with another wire
    // type it is an unknown field, so it is skipped uncounted.
    if (WireFormatLite::GetTagFieldNumber(tag) == ModelProto::kPiecesFieldNumber &&
        WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
      ++pieces;
    }
    // ReadTag gives 0 where it finds no usable tag. A piece cut short has already been counted
    // above, but its skip fails here and the count is dropped with the error.
    if (tag == 0 || !WireFormatLite::SkipField(&input, tag)) {
      return absl::InvalidArgumentError("The SentencePiece model does not parse");
    }
  }
  return pieces;
}

absl::Status CheckVocabularyEntry(absl::string_view entry, int64_t index) {
  if (entry.size() > kMaxVocabularyEntryBytes) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Entry ", index, " of the vocabulary is ", entry.size(), " bytes long, more than the ",
        kMaxVocabularyEntryBytes, " bytes of any piece a model takes"));
  }
  // A piece is text: what it spells goes into answers as it is.
  size_t i = 0;
  while (i < entry.size()) {
    if (entry[i] == '\0') {
      return absl::InvalidArgumentError(
          absl::StrCat("Entry ", index, " of the vocabulary holds a NUL at byte ", i));
    }
    const int length = internal::ValidUtf8CharLength(entry.substr(i));
    if (length == 0) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Entry ", index, " of the vocabulary is not valid UTF-8 at byte ", i));
    }
    i += length;
  }
  return absl::OkStatus();
}

namespace internal {

int ValidUtf8CharLength(absl::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const unsigned char c = s[0];
  if (c < 0x80) return 1;
  // The index is tested before the byte, so a sequence cut off by the end is refused without
  // reading past it: for E2 96, n is 2 and cont(2) is false.
  auto cont = [&](size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && s[1] < 0xA0) return 0;   // overlong
    if (c == 0xED && s[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && s[1] < 0x90) return 0;   // overlong
    if (c == 0xF4 && s[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  // Left over are the continuation bytes 80 to BF, C0 and C1, which could only begin overlong
  // forms, and F5 to FF, which begin no valid sequence.
  return 0;
}

}  // namespace internal
}  // namespace sentencepiece
