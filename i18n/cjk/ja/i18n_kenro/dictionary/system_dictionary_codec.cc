/*
 * Converts keys, values and token lists between their plain form and the compact bytes of the
 * system dictionary. Keys go through a symmetric character mapping, values through a code with one
 * lead byte per character, and tokens through a flag byte followed by cost, POS and value id
 * fields. The member internal_ picks one of two layouts for values, tokens and section names, so
 * data must be read with the setting it was written with. The factory at the end hands out one
 * process-wide codec, creating a default on first use if none was set.
 */
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/base/call_once.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/token_fields.h"

namespace i18n_kenro {
namespace dictionary {
namespace {

// Flag byte of a token: bits 0-1 hold the value type, bits 2-3 the POS field, bit 4 the extra
// flag, bit 6 marks the compact form and bit 7 the last token. In the compact form bits 0-5 carry
// the top of the value id instead.
constexpr uint8_t kValueTypeFlagMask = 0x03;
constexpr uint8_t kValueIsKeyFlag = 0x01;
constexpr uint8_t kValueIsKeyKatakanaFlag = 0x02;
// Shares its bits with the two flags above, so the value type has to be compared as a whole under
// the mask, not tested bit by bit.
constexpr uint8_t kSameAsPrevValueFlag = 0x03;
constexpr uint8_t kPosTypeFlagMask = 0x0C;
constexpr uint8_t kExtraFlag = 0x10;
constexpr uint8_t kCompactIdFlag = 0x40;
constexpr uint8_t kLastTokenFlag = 0x80;
// 22 bits: 16 below, and the 6 that the compact form can keep in the flag byte.
constexpr int kMaxValueId = 0x3FFFFF;

bool InRange(int c, int lo, int hi) { return c >= lo && c <= hi; }

// The key mapping, its own inverse: kana to one byte and back.
int MapKeyChar(int c) {
  // The three kana ranges land on 0x01-0x1F, 0x40-0x75 and 0x76-0x77, all one byte in UTF-8;
  // U+3042 becomes 0x02, for example. The characters already there move to the kana places in
  // exchange, so 'a' (0x61) becomes U+3081 and grows to three bytes. 0x20-0x3F, with the digits,
  // stays put.
  if (InRange(c, 0x3041, 0x305F)) return c - 0x3040;
  if (InRange(c, 0x3060, 0x3095)) return c - 0x3020;
  if (InRange(c, 0x30FB, 0x30FC)) return c - 0x3085;
  if (InRange(c, 0x0001, 0x001F)) return c + 0x3040;
  if (InRange(c, 0x0040, 0x0075)) return c + 0x3020;
  if (InRange(c, 0x0076, 0x0077)) return c + 0x3085;
  return c;
}

// Maps `in` into `out` (when not null) and returns the mapped length. A
// byte that does not decode is copied as it is, so lengths stay in step.
size_t MapKey(absl::string_view in, std::string* out) {
  size_t length = 0;
  while (!in.empty()) {
    int c = 0;
    absl::string_view rest;
    // Only one byte is skipped on failure, so decoding resumes at the very next byte.
    if (!Util::SplitFirstChar32(in, &c, &rest)) {
      if (out != nullptr) out->push_back(in[0]);
      ++length;
      in.remove_prefix(1);
      continue;
    }
    char buf[7];
    const size_t n = Util::UCS4ToUTF8(MapKeyChar(c), buf);
    if (out != nullptr) out->append(buf, n);
    length += n;
    in = rest;
  }
  return length;
}

}  // namespace

// The section names differ with internal_, so an image written under one setting has no sections
// that the other setting's names would find.
std::string SystemDictionaryCodec::GetSectionNameForKey() const { return internal_ ? "key" : "k"; }
std::string SystemDictionaryCodec::GetSectionNameForValue() const {
  return internal_ ? "value" : "v";
}
std::string SystemDictionaryCodec::GetSectionNameForTokens() const {
  return internal_ ? "tokens" : "t";
}
std::string SystemDictionaryCodec::GetSectionNameForPos() const {
  return internal_ ? "freq_pos" : "p";
}

// Lead bytes are split into ranges that tell the decoder how many bytes follow. With internal_,
// hiragana take 1-84, katakana 85-176 and common kanji 177-244 plus a low byte; otherwise kanji
// take 1-68, hiragana 75-158 and katakana 159-250. 252-255 introduce the remaining cases in both
// layouts. Apart from U+0000 itself, no character produces a zero byte.
void SystemDictionaryCodec::EncodeValue(absl::string_view value, std::string* out) const {
  for (ConstChar32Iterator it(value); !it.Done(); it.Next()) {
    const int c = it.Get();
    const uint8_t high = static_cast<uint8_t>((c >> 8) & 0xFF);
    const uint8_t low = static_cast<uint8_t>(c & 0xFF);
    if (InRange(c, 0x3041, 0x3094)) {
      out->push_back(static_cast<char>(internal_ ? low - 64 : low + 10));
    } else if (InRange(c, 0x30A1, 0x30FC)) {
      out->push_back(static_cast<char>(internal_ ? low - 76 : low - 2));
    } else if (c > 0xFF && c <= 0xFFFF && low == 0) {
      // Tested before the kanji range, since U+4E00 would otherwise be written with a zero low
      // byte. It becomes 253, 0x4E.
      out->push_back(static_cast<char>(253));
      out->push_back(static_cast<char>(high));
    } else if (InRange(c, 0x4E00, 0x91FF)) {
      // U+65E5 gives 0x65 + 99 = 200 and then 0xE5; the decoder computes 200 * 256 + 0xE5 - 0x6300
      // and is back at 0x65E5.
      out->push_back(static_cast<char>(internal_ ? high + 99 : high - 77));
      out->push_back(static_cast<char>(low));
    } else if (c > 0xFF && c <= 0xFFFF) {
      out->push_back(static_cast<char>(254));
      out->push_back(static_cast<char>(high));
      out->push_back(static_cast<char>(low));
    } else if (InRange(c, 0x10000, 0x10FFFF)) {
      // The plane number needs 5 bits at most, which leaves the top two bits to say that the high
      // or low byte is zero and left out. U+1F600 becomes 255, 0x41, 0xF6.
      uint8_t m = static_cast<uint8_t>(c >> 16);
      if (high == 0) m |= 0x80;
      if (low == 0) m |= 0x40;
      out->push_back(static_cast<char>(255));
      out->push_back(static_cast<char>(m));
      if (high != 0) out->push_back(static_cast<char>(high));
      if (low != 0) out->push_back(static_cast<char>(low));
    } else if (c <= 0xFF) {
      out->push_back(static_cast<char>(252));
      out->push_back(static_cast<char>(c));
    }
    // Nothing above U+10FFFF is a character to store.
  }
}

// Appends to `out`. Characters completed before a truncated one stay there, and the incomplete one
// adds nothing.
void SystemDictionaryCodec::DecodeValue(absl::string_view encoded, std::string* out) const {
  // Read as unsigned, because lead bytes above 127 would be negative in a signed char and miss
  // every range test.
  const auto* p = reinterpret_cast<const uint8_t*>(encoded.data());
  const auto* const end = p + encoded.size();
  // The bytes a lead byte announces; a value cut short ends there.
  const auto take = [&p, end](int n) { return end - p >= n; };
  while (p < end) {
    const uint8_t a = *p++;
    int c;
    if (a >= 252) {
      if (a == 252) {
        if (!take(1)) return;
        c = *p++;
      } else if (a == 253) {
        if (!take(1)) return;
        c = *p++ << 8;
      } else if (a == 254) {
        if (!take(2)) return;
        c = (p[0] << 8) | p[1];
        p += 2;
      } else {
        if (!take(1)) return;
        const uint8_t m = *p++;
        // Undoes the plane byte: a set 0x80 or 0x40 means that no byte was stored and that part of
        // the code point is zero.
        c = (m & 0x1F) << 16;
        if (!(m & 0x80)) {
          if (!take(1)) return;
          c += *p++ << 8;
        }
        if (!(m & 0x40)) {
          if (!take(1)) return;
          c += *p++;
        }
      }
    } else if (internal_) {
      if (a == 0) {
        // Never written; skip it and go on with the next byte.
        VLOG(1) << "should never come here";
        continue;
      } else if (a <= 84) {
        c = a + 0x3040;
      } else if (a <= 176) {
        c = a + 0x304C;
      } else {
        if (!take(1)) return;
        c = (a * 256 + *p++) - 0x6300;
      }
    } else {
      if (a <= 74) {
        if (!take(1)) return;
        c = (a * 256 + *p++) + 0x4D00;
      } else if (a <= 158) {
        c = a + 0x2FF6;
      } else {
        c = a + 0x3002;
      }
    }
    Util::UCS4ToUTF8Append(c, out);
  }
}

// Encoding and decoding make the same call because the mapping undoes itself. Both append to
// `out`.
void SystemDictionaryCodec::EncodeKey(absl::string_view key, std::string* out) const {
  MapKey(key, out);
}

void SystemDictionaryCodec::DecodeKey(absl::string_view encoded, std::string* out) const {
  MapKey(encoded, out);
}

// Runs the mapping without building a string, so the length agrees with what EncodeKey would
// append.
size_t SystemDictionaryCodec::GetEncodedKeyLength(absl::string_view key) const {
  return MapKey(key, nullptr);
}

size_t SystemDictionaryCodec::GetDecodedKeyLength(absl::string_view encoded) const {
  return MapKey(encoded, nullptr);
}

void SystemDictionaryCodec::EncodeTokens(const std::vector<TokenInfo>& tokens,
                                         std::string* out) const {
  token_fields::EncodeTokenList(tokens, GetTokensTerminationFlag(), out,
                                [&](size_t i) { EncodeToken(tokens, i, out); });
}

// Appends one token record. The flag byte is gathered along the way and stored last, because the
// value id may still add bits to it after the other fields are written.
void SystemDictionaryCodec::EncodeToken(const std::vector<TokenInfo>& tokens, size_t index,
                                        std::string* out) const {
  const Token& token = token_fields::TokenToEncode(tokens, index);
  const TokenInfo& info = tokens[index];
  uint8_t flags = 0;
  switch (info.value_type) {
    case TokenInfo::VALUE_IS_KEY: flags |= kValueIsKeyFlag; break;
    case TokenInfo::VALUE_IS_KEY_KATAKANA: flags |= kValueIsKeyKatakanaFlag; break;
    case TokenInfo::VALUE_AS_PREVIOUS: flags |= kSameAsPrevValueFlag; break;
    default: break;
  }
  // Masked first, then compared: the flag test binds that way only with the
  // parentheses.
  if (index == 0) {
    // A first token has no predecessor whose value it could share.
    CHECK((flags & kValueTypeFlagMask) != kSameAsPrevValueFlag)
        << "flags & kValueTypeFlagMask != kSameAsPrevValueFlag: "
        << "First token cannot become the SameAsPrevValue.";
  }
  const token_fields::PosField pos = token_fields::PosFieldOf(info, index);
  flags |= static_cast<uint8_t>(pos << 2);
  // Only bit 0 of extra_flag is stored; the others do not survive a round trip.
  if (token.extra_flag & 1) flags |= kExtraFlag;
  if (index + 1 == tokens.size()) flags |= kLastTokenFlag;
  const bool by_id = (flags & kValueTypeFlagMask) == 0;
  // The compact form needs a value stored by id, a POS field of 0 and no extra flag. All the lower
  // bits are then zero and free to hold id bits.
  const bool compact = (flags & 0x1F) == 0;
  if (compact) flags |= kCompactIdFlag;

  uint8_t buf[16];
  int offset = 1;
  const bool one_byte_cost = info.cost_type == TokenInfo::COST_ONE_BYTE;
  // Cost and POS swap places between the layouts; DecodeToken and ReadTokenForReverseLookup depend
  // on the same order.
  if (internal_) {
    offset += token_fields::WriteCost(token.cost, one_byte_cost, buf + offset);
    offset += token_fields::WritePos(pos, info, buf + offset);
  } else {
    offset += token_fields::WritePos(pos, info, buf + offset);
    offset += token_fields::WriteCost(token.cost, one_byte_cost, buf + offset);
  }
  if (by_id) {
    const int id = info.value_id;
    CHECK(id >= 0 && id <= kMaxValueId)
        << "Too large word trie (should be less than 2^22)\t" << id;
    offset += token_fields::WriteValueId(id, compact, buf + offset);
    // Id bits 16-21 go into the flag byte: id 0x12345 adds 0x01, making 0x41 for a token that is
    // not the last. This has to follow the tests on the type bits, which it overwrites.
    if (compact) flags |= static_cast<uint8_t>(id >> 16);
  }
  buf[0] = flags;
  CHECK(offset <= kMaxTokenBytes) << "offset <= 9";
  out->append(reinterpret_cast<const char*>(buf), offset);
}

// Fills `info` and its token, which must not be null, and returns true while more tokens follow.
// The extra flag is only set, not cleared, so the token should come in fresh.
bool SystemDictionaryCodec::DecodeToken(const uint8_t* ptr, TokenInfo* info,
                                        int* read_bytes) const {
  const uint8_t raw = ptr[0];
  const bool compact = raw & kCompactIdFlag;
  // In a compact token the low bits belong to the id and are masked off: 0x41 would otherwise read
  // as a value equal to the key.
  const uint8_t flags = compact ? (raw & 0xC0) : raw;
  if (flags & kExtraFlag) info->token->extra_flag = 1;
  const auto pos = static_cast<token_fields::PosField>((flags & kPosTypeFlagMask) >> 2);
  int offset = 1;
  if (internal_) {
    offset += token_fields::ReadCost(ptr + offset, &info->token->cost);
    offset += token_fields::ReadPos(pos, ptr + offset, info);
  } else {
    offset += token_fields::ReadPos(pos, ptr + offset, info);
    offset += token_fields::ReadCost(ptr + offset, &info->token->cost);
  }
  switch (flags & kValueTypeFlagMask) {
    case 0:
      info->value_type = TokenInfo::VALUE_BY_ID;
      // Passes the six id bits from the flag byte, or -1 when the token is not compact.
      offset += token_fields::ReadValueId(ptr + offset, compact ? raw & 0x3F : -1, &info->value_id);
      break;
    case kValueIsKeyFlag: info->value_type = TokenInfo::VALUE_IS_KEY; break;
    case kValueIsKeyKatakanaFlag: info->value_type = TokenInfo::VALUE_IS_KEY_KATAKANA; break;
    default: info->value_type = TokenInfo::VALUE_AS_PREVIOUS; break;
  }
  *read_bytes = offset;
  return !(raw & kLastTokenFlag);
}

// Steps over a token by working out its field sizes, extracting just the value id. A value not
// stored by id leaves -1. The return value means the same as in DecodeToken.
bool SystemDictionaryCodec::ReadTokenForReverseLookup(const uint8_t* ptr, int* value_id,
                                                      int* read_bytes) const {
  const uint8_t raw = ptr[0];
  const bool compact = raw & kCompactIdFlag;
  const uint8_t flags = compact ? (raw & 0xC0) : raw;
  const int pos_bytes = token_fields::PosFieldBytes(
      static_cast<token_fields::PosField>((flags & kPosTypeFlagMask) >> 2));
  // The cost follows the flags in the internal layout, the POS otherwise.
  const int cost_at = internal_ ? 1 : 1 + pos_bytes;
  // The top bit of the first cost byte marks a one-byte cost.
  const int cost_bytes = (ptr[cost_at] & 0x80) ? 1 : 2;
  int offset = 1 + pos_bytes + cost_bytes;
  *value_id = -1;
  if ((flags & kValueTypeFlagMask) == 0) {
    offset += token_fields::ReadValueId(ptr + offset, compact ? raw & 0x3F : -1, value_id);
  }
  *read_bytes = offset;
  return !(raw & kLastTokenFlag);
}

void SystemDictionaryCodec::DecodeTokens(const uint8_t* ptr, std::vector<TokenInfo>* tokens) const {
  DecodeTokenList(*this, ptr, tokens);
}

// Appends to `tokens` until the codec reports the last one. At least one record is read, so `ptr`
// must not stand for an empty list. Each entry gets a newly allocated Token that TokenInfo does
// not own, so releasing it falls to the caller.
void DecodeTokenList(const SystemDictionaryCodecInterface& codec, const uint8_t* ptr,
                     std::vector<TokenInfo>* tokens) {
  for (bool more = true; more;) {
    TokenInfo info(new Token);
    info.Clear();
    int read = 0;
    more = codec.DecodeToken(ptr, &info, &read);
    ptr += read;
    tokens->push_back(info);
  }
}

namespace {

// Null means that no codec has been chosen yet.
std::atomic<const SystemDictionaryCodecInterface*> g_codec{nullptr};
absl::once_flag g_default_once;

}  // namespace

// May be called from several threads: call_once builds a single default, and the exchange installs
// it only while g_codec is still null, so a codec set in the meantime wins. The final load returns
// whichever is in place.
const SystemDictionaryCodecInterface* SystemDictionaryCodecFactory::GetCodec() {
  const SystemDictionaryCodecInterface* codec = g_codec.load(std::memory_order_acquire);
  if (codec != nullptr) return codec;
  static const SystemDictionaryCodecInterface* default_codec = nullptr;
  absl::call_once(g_default_once, [] { default_codec = new InternalSystemDictionaryCodec; });
  // Remembered unless SetCodec came first.
  g_codec.compare_exchange_strong(codec, default_codec, std::memory_order_acq_rel);
  return g_codec.load(std::memory_order_acquire);
}

// The codec is not owned and must stay alive while it can still be handed out. Passing null makes
// the next GetCodec return to the default.
void SystemDictionaryCodecFactory::SetCodec(const SystemDictionaryCodecInterface* codec) {
  g_codec.store(codec, std::memory_order_release);
}

}  // namespace dictionary
}  // namespace i18n_kenro
