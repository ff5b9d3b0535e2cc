// The UTF-8 walking and whitespace helpers on any bytes. Input: a byte of
// sizes, then the text. Decoding valid text and encoding it again gives the
// same bytes, as does Latin-1 through UTF-8 and back; every bounded walk
// stays inside the text, and the trimming and cutting forms give valid text
// that is no longer than what they were given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/utf8/encodingutils.h"
#include "i18n/utf8/strutil.h"
#include "testing/fuzz/fuzz_support.h"
#include "util/utf8/unicode/unilib.h"

namespace {

// Asks UniLib instead of EncodingUtils, which gives CheckDecoding an independent answer to hold
// against IsUTF8String.
bool ValidUtf8(absl::string_view text) { return UniLib::IsStructurallyValid(text); }

// Decodes the text as a whole, then walks it forwards and backwards, checking that each step stays
// in range. The calls whose results are dropped are there for the reads they make.
void CheckDecoding(absl::string_view text) {
  const int len = static_cast<int>(text.size());
  const std::vector<int> cps = EncodingUtils::DecodeUTF8(text);
  // Every code point uses up at least one byte, and a bad byte gives just one U+FFFD, so there
  // can't be more code points than bytes.
  FUZZ_CHECK(cps.size() <= text.size());
  const bool valid = EncodingUtils::IsUTF8String(text.data(), len);
  FUZZ_CHECK(valid == ValidUtf8(text)) << "two validity answers";
  if (valid) {
    // This holds for valid text only: a lone FF decodes to U+FFFD, which encodes as three bytes.
    // The count below has the same condition, as a lone 80 decodes to one code point but counts as
    // 0.
    FUZZ_CHECK(EncodingUtils::EncodeAsUTF8(cps.data(), static_cast<int>(cps.size())) == text)
        << "decode then encode changed valid text";
    FUZZ_CHECK(EncodingUtils::UTF8StrLen(text) == cps.size());
  }
  // Character by character with the bounded decoder.
  for (int at = 0; at < len;) {
    int cp = 0;
    const int n = EncodingUtils::DecodeUTF8Char(text.data() + at, len - at, &cp);
    FUZZ_CHECK(n >= 0 && n <= len - at) << n << " bytes at " << at << " of " << len;
    int begin_len = 0;
    int begin_cp = 0;
    (void)EncodingUtils::GetUnicodeForUTF8Char(text.data() + at, text.data() + len, &begin_len,
                                               &begin_cp);
    FUZZ_CHECK(begin_len >= 0 && begin_len <= len - at);
    uint16_t ucs2 = 0;
    (void)EncodingUtils::UTF8CharToUCS2Char(text.data() + at, len - at, &ucs2);
    // A result of 0 means the text ends inside a character. Stepping one byte then is what lets
    // the loop finish.
    at += n > 0 ? n : 1;
  }
  for (const char* p = text.data() + len; p > text.data();) {
    const char* before = EncodingUtils::BackUpOneUTF8Character(text.data(), p);
    // Strictly smaller matters as much as the lower bound: a step that returned p itself would
    // keep this loop running forever.
    FUZZ_CHECK(before >= text.data() && before < p);
    p = before;
  }
  int cut = 0;
  (void)EncodingUtils::IsTruncatedUTF8(text.data(), text.data() + len, &cut);
  FUZZ_CHECK(cut >= 0 && cut <= len);
  (void)EncodingUtils::UTF8StrLen(text.data(), len);
  (void)EncodingUtils::IsASCII7BIT(text.data(), len);
  (void)EncodingUtils::HasBothASCIIAndNonASCIIChars(text.data(), len);
  (void)EncodingUtils::HasCJKChars(text.data(), len);
  (void)EncodingUtils::HasThaiChars(text.data(), len);
  (void)EncodingUtils::IsFirstLetterCJK(text.data(), len);
  (void)EncodingUtils::IsLastLetterCJK(text.data(), len);
  (void)EncodingUtils::IsUTF8Quote(text.data(), len);
  (void)EncodingUtils::IsUTF8Whitespace(text.data(), len);
  std::string html;
  EncodingUtils::ConvertToHtmlEntityDetectCopyASCII(text.data(), len, &html);
  // ASCII is copied, other characters become "&#...;" and bad bytes become spaces, so no byte of
  // 0x80 or above can be left.
  FUZZ_CHECK(EncodingUtils::IsASCII7BIT(html.data(), static_cast<int>(html.size())));
}

// Encodes each byte as one character, then walks the bytes and the characters side by side to
// compare them.
void CheckLatin1(absl::string_view text) {
  const std::string utf8 = EncodingUtils::EncodeLatin1AsUTF8(text);
  FUZZ_CHECK(ValidUtf8(utf8));
  // Each character back to its byte, where the byte was interchange-valid.
  size_t at = 0;
  for (char byte : text) {
    int n = 0;
    FUZZ_CHECK(EncodingUtils::IsBeginWithUTF8Char(utf8.data() + at, utf8.data() + utf8.size(), &n));
    char back = 0;
    // E9 becomes C3 A9, so n is 2 and the byte must come back. 85 becomes U+FFFD, which isn't
    // Latin-1, so the comparison is skipped but the position still moves on by 3.
    if (EncodingUtils::UTF8ToLatin1(utf8.data() + at, n, &back)) {
      FUZZ_CHECK(back == byte) << "Latin-1 byte " << static_cast<int>(byte) << " came back as "
                               << static_cast<int>(back);
    }
    at += n;
  }
  // Ending exactly at the end shows that there was one character for each input byte and nothing
  // after them.
  FUZZ_CHECK(at == utf8.size());
}

void CheckCutting(absl::string_view text, uint8_t sizes) {
  std::string truncated(text);
  // One byte steers both cuts: the low half gives 0..15 characters to keep, the high half a limit
  // of 3..18 bytes. 0x5A, for example, keeps 10 characters and clips to 5 + 3 = 8 bytes.
  const int keep = sizes & 0x0F;
  if (EncodingUtils::TruncateUTF8String(&truncated, keep)) {
    // True promises a real cut, so the result must be shorter than the text and a prefix of it.
    FUZZ_CHECK(truncated.size() < text.size() && text.substr(0, truncated.size()) == truncated);
  }
  // The C form ends at the first NUL, so the text is cut there to give both forms the same input.
  // Without a NUL, find returns npos and substr keeps everything.
  const std::string nul_free(text.substr(0, text.find('\0')));
  std::string clipped = nul_free;
  const int max_len = (sizes >> 4) + 3;
  const int clipped_len = EncodingUtils::ClipUTF8String(&clipped, max_len);
  FUZZ_CHECK(clipped_len == static_cast<int>(clipped.size()));
  FUZZ_CHECK(clipped_len <= max_len) << clipped_len << " bytes after a cut to " << max_len;
  // The C form, in a block of exactly the text and its NUL.
  std::unique_ptr<char[]> c_text(new char[nul_free.size() + 1]);
  std::memcpy(c_text.get(), nul_free.c_str(), nul_free.size() + 1);
  FUZZ_CHECK(EncodingUtils::ClipUTF8String(c_text.get(), max_len) == clipped_len);
}

void CheckWhitespace(absl::string_view text) {
  // The extra byte is for the terminator, needed in full when nothing is stripped.
  std::unique_ptr<char[]> dest(new char[text.size() + 1]);
  UTF8StringUtils::StripUTF8Whitespace(text, dest.get());
  // strlen may stop early at a NUL that came from the text itself, so only an upper bound is
  // checked.
  FUZZ_CHECK(std::strlen(dest.get()) <= text.size());
  const std::string stripped = UTF8StringUtils::StripUTF8Whitespace(text);
  FUZZ_CHECK(stripped.size() <= text.size());
  const std::string trimmed = UTF8StringUtils::TrimUTF8Whitespace(text);
  FUZZ_CHECK(trimmed.size() <= text.size());
  FUZZ_CHECK(UTF8StringUtils::TrimUTF8Whitespace(trimmed) == trimmed) << "trim twice";
  std::string collapsed(text);
  UTF8StringUtils::RemoveExtraUTF8Whitespace(&collapsed);
  FUZZ_CHECK(collapsed.size() <= text.size());
  for (absl::string_view word : absl::StrSplit(text, UTF8StringUtils::UTF8WhitespaceDelimiter())) {
    // The pieces must be views into the text, not copies, and even an empty one has to lie within
    // its bounds. The same is asked of the two splits below.
    FUZZ_CHECK(word.data() >= text.data() &&
               word.data() + word.size() <= text.data() + text.size());
  }
  for (absl::string_view piece : absl::StrSplit(text, UTF8StringUtils::FixedUTF8Length(3))) {
    FUZZ_CHECK(piece.data() >= text.data() &&
               piece.data() + piece.size() <= text.data() + text.size());
  }
  for (absl::string_view piece :
       absl::StrSplit(text, UTF8StringUtils::AnyOfUTF8Delimiter(",\xE3\x80\x81"))) {
    FUZZ_CHECK(piece.data() >= text.data() &&
               piece.data() + piece.size() <= text.data() + text.size());
  }
  // Halving by bytes may cut a character in two, so the common prefix can be shorter than the half
  // and equality isn't demanded.
  const absl::string_view half = text.substr(0, text.size() / 2);
  FUZZ_CHECK(UTF8StringUtils::CommonUTF8PrefixLength(text, half) <= half.size());
  (void)UTF8StringUtils::IsFirstCharChinese(text.data(), text.size());
  (void)UTF8StringUtils::IsFirstCharJapanese(text.data(), text.size());
  (void)UTF8StringUtils::IsFirstCharKorean(text.data(), text.size());
  const char* cursor = text.data();
  size_t left = text.size();
  while (left > 0) {
    const size_t before = left;
    UTF8StringUtils::AdvanceOneChar(&cursor, &left);
    // The pointer and the count must move together, and each step must use up at least one byte or
    // the loop wouldn't end.
    FUZZ_CHECK(left < before && cursor == text.data() + (text.size() - left));
  }
}

}  // namespace

// Takes the sizes byte first and treats the rest as text. The four checks share one view and do
// their altering on copies, so none sees another's changes.
TOLVA_FUZZ_TARGET(utf8_strutil_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t sizes = in.Byte();
  // A copy of exactly the text's size, so that a read past it is caught.
  const std::string text(in.Rest());
  // A std::string keeps a readable NUL after its last character, which would hide a read one byte
  // too far; the heap block has none. An empty text still gets one byte, so the view has an
  // address to point at.
  std::unique_ptr<char[]> exact(new char[text.size() > 0 ? text.size() : 1]);
  if (!text.empty()) std::memcpy(exact.get(), text.data(), text.size());
  const absl::string_view view(exact.get(), text.size());
  CheckDecoding(view);
  CheckLatin1(view);
  CheckCutting(view, sizes);
  CheckWhitespace(view);
  return 0;
}
