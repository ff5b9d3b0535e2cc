/*
 * Packs text from one 256-character block into bytes and unpacks it again. Encode reserves an
 * indicator byte at the head of a group, appends the data bytes and fills the indicator in when
 * the group closes; DecodeGroups reads that layout for both Decode and DecodeToTokens. The block
 * must be set first, by SetLanguage or by Load, which calls it; until then encoding and decoding
 * return false. Output is appended, and bytes written before a failure stay there.
 */
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_size256_encoding.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/escaping.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr int32_t kUrduBase = 0x600;
constexpr int kGroupSize = 8;

uint8_t BuildASCIIIndicator(const std::vector<bool>& is_asciis) {
  // The result has one bit per entry, so a ninth would not fit. Example: {true, false, true} gives
  // 0x05.
  CHECK(is_asciis.size() <= kGroupSize) << "is_asciis.size() <= 8";
  uint8_t indicator = 0;
  for (size_t k = 0; k < is_asciis.size(); ++k) {
    if (is_asciis[k]) indicator |= static_cast<uint8_t>(1u << k);
  }
  return indicator;
}

}  // namespace

bool UnicodeBlock256Encoding::SetLanguage(int language) {
  language_ = language;
  if (language != proto::URDU) {
    LOG(ERROR) << "Unsupported language : " << language;
    return false;
  }
  base_ = kUrduBase;
  return true;
}

bool UnicodeBlock256Encoding::Encode(absl::string_view text, std::string* out) const {
  if (base_ == 0 || out == nullptr || text.empty()) return false;
  size_t indicator_at = 0;
  std::vector<bool> is_asciis;
  // Patches the placeholder through its index, not a pointer, since push_back may move the
  // string's buffer.
  auto close_group = [&] { (*out)[indicator_at] = static_cast<char>(BuildASCIIIndicator(is_asciis)); };
  for (size_t pos = 0; pos < text.size();) {
    if (is_asciis.empty()) {
      indicator_at = out->size();
      out->push_back('\0');
    }
    const uint8_t lead = static_cast<uint8_t>(text[pos]);
    if (lead < 0x80) {
      out->push_back(static_cast<char>(lead));
      is_asciis.push_back(true);
      ++pos;
    } else {
      const char32_t c = string_utils::DecodeUTF8Char(text, &pos);
      if (c == 0xFFFD) return false;
      // Signed arithmetic makes characters below the block negative: U+00E9 gives 0xE9 - 0x600 =
      // -0x517 and is refused, while U+0679 gives 0x79.
      const int64_t d = int64_t{c} - base_;
      if (d < 0 || d > 0xFF) {
        // Typed text stays out of the default log.
        VLOG(1) << "Unicode is out of range: " << static_cast<uint32_t>(c) << " in " << text;
        return false;
      }
      out->push_back(static_cast<char>(d));
      is_asciis.push_back(false);
    }
    if (is_asciis.size() == kGroupSize) {
      close_group();
      is_asciis.clear();
    }
  }
  // The terminator joins the open group, or makes one of its own.
  if (is_asciis.empty()) {
    out->push_back('\x01');
  } else {
    // The loop has closed any full group, so at most seven entries are here and the terminator
    // fits.
    is_asciis.push_back(true);
    close_group();
  }
  out->push_back(static_cast<char>(terminator_));
  return true;
}

bool UnicodeBlock256Encoding::DecodeGroups(absl::string_view encoded, std::string* out,
                                           std::vector<std::string>* tokens) const {
  size_t i = 0;
  while (i < encoded.size()) {
    const uint8_t indicator = static_cast<uint8_t>(encoded[i++]);
    for (int k = 0; k < kGroupSize && i < encoded.size(); ++k) {
      const uint8_t byte = static_cast<uint8_t>(encoded[i++]);
      // The bit is tested before the byte's value, so an offset of 0xFF decodes to U+06FF and does
      // not end the token.
      if ((indicator >> k & 1) == 0) {
        string_utils::AppendUTF8Char(static_cast<char32_t>(base_ + byte), out);
      } else if (byte < 0x80) {
        out->push_back(static_cast<char>(byte));
      } else if (byte == terminator_) {
        // Another token needs at least an indicator and one byte, so the final terminator opens no
        // empty token. `out` is taken anew from the vector, as emplace_back may move the strings.
        // Decode passes null, and its tokens run together in one string.
        if (tokens != nullptr && encoded.size() - i >= 2) {
          tokens->emplace_back();
          out = &tokens->back();
        }
        break;  // the next byte leads a group
      } else {
        LOG(ERROR) << "Wrong encoding string: " << absl::CHexEscape(encoded);
        return false;
      }
    }
  }
  return true;
}

bool UnicodeBlock256Encoding::Decode(absl::string_view encoded, std::string* out) const {
  if (out == nullptr || base_ == 0) return false;
  return DecodeGroups(encoded, out, nullptr);
}

bool UnicodeBlock256Encoding::DecodeToTokens(absl::string_view encoded,
                                             std::vector<std::string>* tokens) const {
  if (tokens == nullptr || base_ == 0) return false;
  if (encoded.size() < 2) return true;
  tokens->emplace_back();
  return DecodeGroups(encoded, &tokens->back(), tokens);
}

uint64_t UnicodeBlock256Encoding::Load(const MemoryChunk& chunk) {
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  if (size < kImageSize) return 0;
  size_t offset = 0;
  int32_t language;
  uint8_t terminator;
  if (!buffer_utils::ReadFromPtrAligned(base, size, 4, 8, &offset, &language) ||
      !buffer_utils::ReadFromPtrAligned(base, size, 1, 8, &offset, &terminator)) {
    return 0;
  }
  // Both reads have succeeded by now, so a failed load changes no member. base_ is not in the
  // image; SetLanguage derives it.
  terminator_ = terminator;
  SetLanguage(language);
  return kImageSize;
}

bool UnicodeBlock256Encoding::Persist(StoragePersisterInterface* persister) const {
  // Load reads the fields back in this order, with the same widths and padding.
  return persister != nullptr && buffer_utils::PersistAligned(&language_, 4, 8, persister) &&
         buffer_utils::PersistAligned(&terminator_, 1, 8, persister);
}

TOLVA_REGISTER_CLASS(TokenEncodingInterfaceRegisterer, UnicodeBlock256Encoding,
                     "UnicodeBlock256Encoding");

}  // namespace i18n_input::engine::hmm
