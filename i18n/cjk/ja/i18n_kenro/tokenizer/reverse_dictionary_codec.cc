/*
 * Turns dictionary keys, readings and token records into their stored bytes and back. Keys are
 * handed to the internal codec's value coding, while readings go through a character swap that
 * serves both directions. A token becomes a flags byte followed by cost, part of speech and value
 * id, and the decoder reads these back in the same order, with the flags telling it which form
 * each field takes. The list functions leave the looping to shared helpers, which reach the
 * per-token methods here through a callback or through the codec itself.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/token_fields.h"

namespace i18n_kenro {
namespace tokenizer {

using dictionary::Token;
using dictionary::TokenInfo;
namespace token_fields = dictionary::token_fields;

namespace {

// The flags byte holds the accent in bits 0 to 2, this marker in bit 3, the part-of-speech form in
// bits 4 and 5, the id width in bit 6 and the end of the list in bit 7. The marker is set only
// with the accent bits at zero, so the low half never exceeds 8 and no flags byte can equal the
// 0xFF termination flag.
constexpr uint8_t kNoAccent = 0x08;
constexpr uint8_t kPosTypeFlagMask = 0x30;
constexpr uint8_t kShortIdFlag = 0x40;
constexpr uint8_t kLastTokenFlag = 0x80;
constexpr int kMaxValueId = 0xFFFFFF;

bool InRange(int c, int lo, int hi) { return c >= lo && c <= hi; }

// The value mapping, its own inverse: kana into low code points and back.
int MapValueChar(int c) {
  // Source and target ranges are all disjoint, which makes the swap reversible: U+3042 becomes
  // 0x3042 - 0x3041 + 1 = 2, and 2 becomes U+3042 again. An edit that lets two ranges overlap
  // would break decoding. Characters outside every range, such as most katakana, pass through.
  static constexpr struct {
    int from, to, length;
  } kRanges[] = {
      {0x3041, 0x0001, 0x1F}, {0x3060, 0x0040, 0x10}, {0x3070, 0x0060, 0x20},
      {0x3090, 0x0050, 0x0F}, {0x30FB, 0x0023, 0x02}, {0xFF5E, 0x0025, 0x01},
  };
  for (const auto& r : kRanges) {
    if (InRange(c, r.from, r.from + r.length - 1)) return c - r.from + r.to;
    // Low code points that occur in a reading itself are swapped upwards, so "A" (0x41) is stored
    // as U+3061 and cannot be confused with a mapped kana.
    if (InRange(c, r.to, r.to + r.length - 1)) return c - r.to + r.from;
  }
  return c;
}

void MapValue(absl::string_view in, std::string* out) {
  // Nothing here clears `out`; the mapped characters are added to what it already holds.
  for (ConstChar32Iterator it(in); !it.Done(); it.Next()) {
    Util::UCS4ToUTF8Append(MapValueChar(it.Get()), out);
  }
}

}  // namespace

void ReverseDictionaryCodec::EncodeValue(absl::string_view value, std::string* out) const {
  MapValue(value, out);
}

void ReverseDictionaryCodec::DecodeValue(absl::string_view encoded, std::string* out) const {
  MapValue(encoded, out);
}

void ReverseDictionaryCodec::EncodeKey(absl::string_view key, std::string* out) const {
  key_codec_.EncodeValue(key, out);
}

void ReverseDictionaryCodec::DecodeKey(absl::string_view encoded, std::string* out) const {
  key_codec_.DecodeValue(encoded, out);
}

// Computes the length without encoding, so these cases must stay in step with the bytes key_codec_
// writes. An empty key gives 0.
size_t ReverseDictionaryCodec::GetEncodedKeyLength(absl::string_view key) const {
  size_t length = 0;
  for (ConstChar32Iterator it(key); !it.Done(); it.Next()) {
    const int c = it.Get();
    if (InRange(c, 0x3041, 0x3094) || InRange(c, 0x30A1, 0x30FC)) {
      length += 1;
    } else if (c <= 0xFF || (c <= 0xFFFF && (c & 0xFF) == 0) || InRange(c, 0x4E00, 0x91FF)) {
      length += 2;
    } else if (c <= 0xFFFF) {
      length += 3;
    } else {
      // Above U+FFFF, a zero middle or low byte takes no space: U+20000 needs 2 bytes, U+1F600
      // needs 3 and U+20101 needs 4.
      length += 2 + ((c & 0xFF00) != 0) + ((c & 0xFF) != 0);
    }
  }
  return length;
}

size_t ReverseDictionaryCodec::GetDecodedKeyLength(absl::string_view encoded) const {
  // Decodes the whole key just to measure it, so it costs as much as DecodeKey.
  std::string decoded;
  DecodeKey(encoded, &decoded);
  return decoded.size();
}

void ReverseDictionaryCodec::EncodeTokens(const std::vector<TokenInfo>& tokens,
                                          std::string* out) const {
  token_fields::EncodeTokenList(tokens, GetTokensTerminationFlag(), out,
                                [&](size_t i) { EncodeToken(tokens, i, out); });
}

void ReverseDictionaryCodec::EncodeToken(const std::vector<TokenInfo>& tokens, size_t index,
                                         std::string* out) const {
  const Token& token = token_fields::TokenToEncode(tokens, index);
  const TokenInfo& info = tokens[index];
  const token_fields::PosField pos = token_fields::PosFieldOf(info, index);
  uint8_t flags = static_cast<uint8_t>(pos << 4);
  if (info.has_accent) {
    // An accent of 8 would set the kNoAccent bit and read back as no accent, so a value outside 0
    // to 7 stops the process.
    CHECK(info.accent_type >= 0 && info.accent_type <= GetCrammedAccentMax())
        << "token_info.accent_type <= kCrammedAccentMax";
    flags |= static_cast<uint8_t>(info.accent_type);
  } else {
    flags |= kNoAccent;
  }
  const int id = info.value_id;
  CHECK(id >= 0 && id <= kMaxValueId)
      << "Too large word trie: ID = " << id << ", limit = " << kMaxValueId;
  // Ids up to 0xFFFF take the short form; 0x10000 is the first that needs the long one.
  const bool short_id = id < 0x10000;
  if (short_id) flags |= kShortIdFlag;
  if (index + 1 == tokens.size()) flags |= kLastTokenFlag;

  uint8_t buf[16];
  int offset = 0;
  buf[offset++] = flags;
  // The one-byte form keeps only the high byte of the cost. A cost of 255 or less would come back
  // as 0, so it is written in two bytes whatever cost_type asks for.
  offset += token_fields::WriteCost(
      token.cost, info.cost_type == TokenInfo::COST_ONE_BYTE && token.cost > 255, buf + offset);
  offset += token_fields::WritePos(pos, info, buf + offset);
  offset += token_fields::WriteValueId(id, short_id, buf + offset);
  out->append(reinterpret_cast<const char*>(buf), offset);
}

// Reads one record and returns true while more follow. `info->token` must already point to a
// token, since the cost is written through it. accent_type keeps its old value when the record has
// no accent, so check has_accent first.
bool ReverseDictionaryCodec::DecodeToken(const uint8_t* ptr, TokenInfo* info,
                                         int* read_bytes) const {
  const uint8_t flags = ptr[0];
  info->has_accent = !(flags & kNoAccent);
  if (info->has_accent) info->accent_type = flags & 0x07;
  int offset = 1;
  // Each read returns the bytes it used and so places the next one; the order must match
  // EncodeToken.
  offset += token_fields::ReadCost(ptr + offset, &info->token->cost);
  offset += token_fields::ReadPos(
      static_cast<token_fields::PosField>((flags & kPosTypeFlagMask) >> 4), ptr + offset, info);
  info->value_type = TokenInfo::VALUE_BY_ID;
  offset += token_fields::ReadValueId(ptr + offset, (flags & kShortIdFlag) ? 0 : -1,
                                      &info->value_id);
  *read_bytes = offset;
  return !(flags & kLastTokenFlag);
}

void ReverseDictionaryCodec::DecodeTokens(const uint8_t* ptr,
                                          std::vector<TokenInfo>* tokens) const {
  // The decoded tokens are the caller's to delete.
  dictionary::DecodeTokenList(*this, ptr, tokens);
}

bool ReverseDictionaryCodec::ReadTokenForReverseLookup(const uint8_t*, int*, int*) const {
  // LOG(FATAL) does not return, which is why there is no return statement.
  LOG(FATAL) << "ReadTokenForReverseLookup() is not supported.";
}

}  // namespace tokenizer
}  // namespace i18n_kenro
