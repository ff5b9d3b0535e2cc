/*
 * Converts text to one byte per character and back, with a table that gives each supported
 * language a base and, for some, a few reserved bytes. Encode, Decode and DecodeToTokens share
 * base_ and the reserved-byte tables, and fail until SetLanguage has once succeeded. Load calls
 * SetLanguage as well, because the image holds just the language and the two separator settings.
 * Between two bytes, a separator means that they belong to one token, which is how DecodeToTokens
 * finds the token borders.
 */
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_encoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace {

// A character and the byte below 0x80 that stands for it; byte 0 marks an unused slot, which
// SetLanguage skips.
struct Reserved {
  char32_t code_point;
  uint8_t byte;
};

struct Block {
  int language;
  // Lies 0x80 below the first character covered, so that character gets byte 0x80: for Bengali,
  // 0x900 + 0x80 = U+0980. It cannot be 0, which stands for no block.
  int32_t base;
  // Characters outside the block with bytes of their own, then zeros.
  Reserved reserved[5];
};

constexpr Reserved kZeroWidthJoiners[2] = {{0x200C, 1}, {0x200D, 2}};

// The image stores the language but not these values, so changing a base or a reserved byte
// changes what strings encoded earlier decode to. Reserved bytes are per language: byte 1 is
// U+200C in Bengali but U+02C9 in CHINESE_T.
constexpr Block kBlocks[] = {
    {proto::KOREAN, 0x30B0, {}},
    {proto::HINDI, 0x880, {}},
    {proto::BENGALI, 0x900, {kZeroWidthJoiners[0], kZeroWidthJoiners[1]}},
    {proto::MALAYALAM, 0xC80, {kZeroWidthJoiners[0], kZeroWidthJoiners[1]}},
    {proto::NEPALI, 0x880, {}},
    {proto::TELUGU, 0xB80, {kZeroWidthJoiners[0], kZeroWidthJoiners[1]}},
    {proto::TAMIL, 0xB00, {}},
    {proto::GUJARATI, 0xA00, {}},
    {proto::KANNADA, 0xC00, {kZeroWidthJoiners[0], kZeroWidthJoiners[1]}},
    {proto::PUNJABI, 0x980, {}},
    {proto::MARATHI, 0x880, {}},
    // Bopomofo, with the tone marks outside its block.
    {proto::CHINESE_T, 0x3085, {{0x02C9, 1}, {0x02CA, 2}, {0x02C7, 3}, {0x02CB, 4}, {0x02D9, 5}}},
    // The Oriya block starts at U+0B01 here, not U+0B00.
    {proto::ORIYA, 0xA81, {}},
    {proto::ASSAMESE, 0x900, {kZeroWidthJoiners[0], kZeroWidthJoiners[1]}},
    {proto::SANSKRIT, 0x880, {}},
};

const Block* FindBlock(int language) {
  for (const Block& block : kBlocks) {
    if (block.language == language) return &block;
  }
  return nullptr;
}

}  // namespace

UnicodeBlockEncoding::UnicodeBlockEncoding(bool use_separator) : use_separator_(use_separator) {
  ClearIndividualUnicodeEncoding();
}

void UnicodeBlockEncoding::ClearIndividualUnicodeEncoding() {
  individual_codes_.clear();
  // An empty string marks a byte that stands for itself as ASCII; Encode and AppendDecoded both
  // test for that.
  for (size_t b = 0; b < 128; ++b) {
    individual_strings_[b].clear();
    byte_to_code_point_[b] = static_cast<char32_t>(b);
  }
}

// Keeps the three tables in step: character to byte for Encode, byte to UTF-8 for decoding, byte
// to code point for CodePointOfByte. The byte must be below 128, the size of the arrays.
void UnicodeBlockEncoding::AddIndividualUnicodeEncoding(char32_t code_point, uint8_t byte) {
  individual_strings_[byte].clear();
  string_utils::AppendUTF8Char(code_point, &individual_strings_[byte]);
  individual_codes_[code_point] = byte;
  byte_to_code_point_[byte] = code_point;
}

// The language is recorded and the reserved characters are cleared even when the language is
// unknown; only base_ is kept. A loaded image of an unknown language therefore persists with the
// same language number.
bool UnicodeBlockEncoding::SetLanguage(int language) {
  language_ = language;
  ClearIndividualUnicodeEncoding();
  const Block* block = FindBlock(language);
  if (block == nullptr) {
    LOG(ERROR) << "Unsupported language : " << language;
    return false;
  }
  for (const Reserved& reserved : block->reserved) {
    if (reserved.byte != 0) AddIndividualUnicodeEncoding(reserved.code_point, reserved.byte);
  }
  base_ = block->base;
  return true;
}

// Appends to out. A failure part way leaves the bytes already written there, so callers should use
// out only when the result is true.
bool UnicodeBlockEncoding::Encode(absl::string_view text, std::string* out) const {
  if (base_ == 0 || out == nullptr) return false;
  size_t pos = 0;
  for (bool first = true; pos < text.size(); first = false) {
    if (use_separator_ && !first) out->push_back(static_cast<char>(separator_));
    const uint8_t lead = static_cast<uint8_t>(text[pos]);
    if (lead < 0x80) {
      // Written as itself, such a byte would be dropped as a separator or read back as the
      // reserved character.
      if ((use_separator_ && lead == separator_) || !individual_strings_[lead].empty()) {
        return false;
      }
      out->push_back(static_cast<char>(lead));
      ++pos;
      continue;
    }
    const char32_t c = string_utils::DecodeUTF8Char(text, &pos);
    // The decoder's replacement character marks ill-formed input, so a real U+FFFD in the text is
    // refused too.
    if (c == 0xFFFD) return false;
    // Signed, so a character below the base gives a negative offset and not a huge one. In
    // Bengali, U+0995 gives 0x95 and is written directly, while U+200C gives 0x170C and goes on to
    // the reserved table.
    const int64_t d = int64_t{c} - base_;
    if (d >= 0x80 && d <= 0xFF) {
      out->push_back(static_cast<char>(d));
      continue;
    }
    const auto it = individual_codes_.find(c);
    if (it == individual_codes_.end()) return false;
    out->push_back(static_cast<char>(it->second));
  }
  return true;
}

void UnicodeBlockEncoding::AppendDecoded(uint8_t byte, std::string* out) const {
  if (byte >= 0x80) {
    string_utils::AppendUTF8Char(static_cast<char32_t>(base_ + byte), out);
  } else if (!individual_strings_[byte].empty()) {
    out->append(individual_strings_[byte]);
  } else {
    out->push_back(static_cast<char>(byte));
  }
}

bool UnicodeBlockEncoding::Decode(absl::string_view encoded, std::string* out) const {
  if (base_ == 0 || out == nullptr) return false;
  for (char ch : encoded) {
    const uint8_t byte = static_cast<uint8_t>(ch);
    if (byte != separator_) AppendDecoded(byte, out);
  }
  return true;
}

// Appends to tokens; on failure those already split off remain. "\x95\t\xCD\x96" gives two tokens,
// as the tab ties 0xCD to 0x95 and nothing ties 0x96 to what comes before. Empty input succeeds
// and adds none.
bool UnicodeBlockEncoding::DecodeToTokens(absl::string_view encoded,
                                          std::vector<std::string>* tokens) const {
  if (base_ == 0 || !use_separator_ || tokens == nullptr) return false;
  for (size_t i = 0; i < encoded.size(); ++i) {
    uint8_t byte = static_cast<uint8_t>(encoded[i]);
    if (byte != separator_) {
      tokens->emplace_back();
    } else {
      // A separator joins the next byte to the token before it.
      if (i == 0 || i + 1 == encoded.size()) return false;
      byte = static_cast<uint8_t>(encoded[++i]);
      if (byte == separator_) return false;
    }
    AppendDecoded(byte, &tokens->back());
  }
  return true;
}

uint64_t UnicodeBlockEncoding::Load(const MemoryChunk& chunk) {
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  // A longer chunk is fine, since the return value tells the caller how many bytes belong to this
  // image. 0 means failure.
  if (size < kImageSize) return 0;
  size_t offset = 0;
  // Read into locals first, so a failed read leaves the encoding as it was.
  int32_t language;
  uint8_t separator;
  uint8_t use_separator;
  if (!buffer_utils::ReadFromPtrAligned(base, size, 4, 8, &offset, &language) ||
      !buffer_utils::ReadFromPtrAligned(base, size, 1, 8, &offset, &separator) ||
      !buffer_utils::ReadFromPtrAligned(base, size, 1, 8, &offset, &use_separator)) {
    return 0;
  }
  separator_ = separator;
  use_separator_ = use_separator != 0;
  // Rebuilds the base and the reserved bytes, which the image does not contain.
  SetLanguage(language);
  return kImageSize;
}

bool UnicodeBlockEncoding::Persist(StoragePersisterInterface* persister) const {
  // Gives the flag a fixed width of one byte with the value 0 or 1.
  const uint8_t use_separator = use_separator_ ? 1 : 0;
  return persister != nullptr && buffer_utils::PersistAligned(&language_, 4, 8, persister) &&
         buffer_utils::PersistAligned(&separator_, 1, 8, persister) &&
         buffer_utils::PersistAligned(&use_separator, 1, 8, persister);
}

// The same name that GetClassName returns, so a model stored behind its class name can be created
// again from it.
TOLVA_REGISTER_CLASS(TokenEncodingInterfaceRegisterer, UnicodeBlockEncoding,
                     "UnicodeBlockEncoding");

}  // namespace i18n_input::engine::hmm
