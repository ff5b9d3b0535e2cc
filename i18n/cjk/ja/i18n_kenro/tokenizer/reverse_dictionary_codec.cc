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

namespace {

constexpr uint8_t kAccentMask = 0x0F;
constexpr uint8_t kNoAccent = 0x08;
constexpr uint8_t kPosTypeFlagMask = 0x30;
constexpr uint8_t kExplicitPosFlag = 0x10;
constexpr uint8_t kEqualPosFlag = 0x20;
constexpr uint8_t kSameAsPrevPosFlag = 0x30;
constexpr uint8_t kShortIdFlag = 0x40;
constexpr uint8_t kLastTokenFlag = 0x80;
constexpr int kMaxValueId = 0xFFFFFF;

bool InRange(int c, int lo, int hi) { return c >= lo && c <= hi; }

// The value mapping, its own inverse: kana into low code points and back.
int MapValueChar(int c) {
  static constexpr struct {
    int from, to, length;
  } kRanges[] = {
      {0x3041, 0x0001, 0x1F}, {0x3060, 0x0040, 0x10}, {0x3070, 0x0060, 0x20},
      {0x3090, 0x0050, 0x0F}, {0x30FB, 0x0023, 0x02}, {0xFF5E, 0x0025, 0x01},
  };
  for (const auto& r : kRanges) {
    if (InRange(c, r.from, r.from + r.length - 1)) return c - r.from + r.to;
    if (InRange(c, r.to, r.to + r.length - 1)) return c - r.to + r.from;
  }
  return c;
}

void MapValue(absl::string_view in, std::string* out) {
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
      length += 2 + ((c & 0xFF00) != 0) + ((c & 0xFF) != 0);
    }
  }
  return length;
}

size_t ReverseDictionaryCodec::GetDecodedKeyLength(absl::string_view encoded) const {
  std::string decoded;
  DecodeKey(encoded, &decoded);
  return decoded.size();
}

void ReverseDictionaryCodec::EncodeTokens(const std::vector<TokenInfo>& tokens,
                                          std::string* out) const {
  out->clear();
  for (size_t i = 0; i < tokens.size(); ++i) EncodeToken(tokens, i, out);
  CHECK(out->empty() || static_cast<uint8_t>((*out)[0]) != GetTokensTerminationFlag())
      << "(*output)[0] != GetTokensTerminationFlag()";
}

void ReverseDictionaryCodec::EncodeToken(const std::vector<TokenInfo>& tokens, size_t index,
                                         std::string* out) const {
  CHECK(index < tokens.size()) << "index < tokens.size()";
  const TokenInfo& info = tokens[index];
  const Token* token = info.token;
  CHECK(token) << "token";
  CHECK(token->lid <= dictionary::token_fields::kPosMax &&
        token->rid <= dictionary::token_fields::kPosMax)
      << "Too large pos id: lid " << token->lid << ", rid " << token->rid;

  uint8_t flags = 0;
  if (info.pos_type == TokenInfo::POS_AS_PREVIOUS) {
    flags |= kSameAsPrevPosFlag;
  } else if (info.pos_type != TokenInfo::POS_FREQUENT) {
    flags |= token->lid == token->rid ? kEqualPosFlag : kExplicitPosFlag;
  }
  if (index == 0) {
    CHECK((flags & kPosTypeFlagMask) != kSameAsPrevPosFlag)
        << "flags & kPosTypeFlagMask != kSameAsPrevPosFlag: "
        << "First token cannot become the SameAsPrevPos.";
  }
  if (info.has_accent) {
    CHECK(info.accent_type >= 0 && info.accent_type <= GetCrammedAccentMax())
        << "token_info.accent_type <= kCrammedAccentMax";
    flags |= static_cast<uint8_t>(info.accent_type);
  } else {
    flags |= kNoAccent;
  }
  const int id = info.value_id;
  CHECK(id >= 0 && id <= kMaxValueId)
      << "Too large word trie: ID = " << id << ", limit = " << kMaxValueId;
  if (id < 0x10000) flags |= kShortIdFlag;
  if (index + 1 == tokens.size()) flags |= kLastTokenFlag;

  uint8_t buf[16];
  int offset = 0;
  buf[offset++] = flags;
  CHECK(token->cost <= dictionary::token_fields::kCostMax)
      << "token->cost <= kCostMax: Assuming cost is within 15bits.";
  offset += dictionary::token_fields::WriteCost(
      token->cost, info.cost_type == TokenInfo::COST_ONE_BYTE && token->cost > 255, buf + offset);
  switch (flags & kPosTypeFlagMask) {
    case 0:
      CHECK(info.pos_index >= 0) << "id >= 0";
      CHECK(info.pos_index <= 0xFF) << "frequent POS index " << info.pos_index
                                    << " does not fit one byte";
      buf[offset++] = static_cast<uint8_t>(info.pos_index);
      break;
    case kExplicitPosFlag:
      offset += dictionary::token_fields::WritePosPair(token->lid, token->rid, buf + offset);
      break;
    case kEqualPosFlag:
      offset += dictionary::token_fields::WritePosEqual(token->lid, buf + offset);
      break;
    default: break;
  }
  buf[offset++] = static_cast<uint8_t>(id & 0xFF);
  buf[offset++] = static_cast<uint8_t>((id >> 8) & 0xFF);
  if (!(flags & kShortIdFlag)) buf[offset++] = static_cast<uint8_t>(id >> 16);
  out->append(reinterpret_cast<const char*>(buf), offset);
}

bool ReverseDictionaryCodec::DecodeToken(const uint8_t* ptr, TokenInfo* info,
                                         int* read_bytes) const {
  const uint8_t flags = ptr[0];
  Token* token = info->token;
  if (!(flags & kNoAccent)) {
    info->has_accent = true;
    info->accent_type = flags & 0x07;
  } else {
    info->has_accent = false;
  }
  int offset = 1;
  int cost;
  offset += dictionary::token_fields::ReadCost(ptr + offset, &cost);
  token->cost = cost;
  switch (flags & kPosTypeFlagMask) {
    case 0:
      info->pos_index = ptr[offset++];
      info->pos_type = TokenInfo::POS_FREQUENT;
      break;
    case kExplicitPosFlag:
      offset += dictionary::token_fields::ReadPosPair(ptr + offset, &token->lid, &token->rid);
      break;
    case kEqualPosFlag:
      offset += dictionary::token_fields::ReadPosEqual(ptr + offset, &token->lid, &token->rid);
      break;
    default: info->pos_type = TokenInfo::POS_AS_PREVIOUS; break;
  }
  info->value_type = TokenInfo::VALUE_BY_ID;
  int id = ptr[offset] | (ptr[offset + 1] << 8);
  offset += 2;
  if (!(flags & kShortIdFlag)) id |= ptr[offset++] << 16;
  info->value_id = id;
  *read_bytes = offset;
  return !(flags & kLastTokenFlag);
}

void ReverseDictionaryCodec::DecodeTokens(const uint8_t* ptr,
                                          std::vector<TokenInfo>* tokens) const {
  dictionary::DecodeTokenList(*this, ptr, tokens);
}

bool ReverseDictionaryCodec::ReadTokenForReverseLookup(const uint8_t*, int*, int*) const {
  LOG(FATAL) << "ReadTokenForReverseLookup() is not supported.";
}

}  // namespace tokenizer
}  // namespace i18n_kenro
