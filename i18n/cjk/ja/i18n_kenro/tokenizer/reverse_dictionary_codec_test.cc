/*
 * Pins the codec's stored bytes for keys, readings and tokens, then checks that decoding restores
 * them. One helper writes expected bytes, another builds a single-token list, and the death test
 * covers input that the encoder refuses. A change to an expected byte string here means that
 * dictionaries already written would no longer be read correctly.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_token.h"

namespace i18n_kenro {
namespace tokenizer {
namespace {

using dictionary::Token;
using dictionary::TokenInfo;

// Built byte by byte because a plain string literal converted to std::string would end at the
// first 0x00, which the token records contain.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(ReverseDictionaryCodecTest, KeysUseTheInternalValueBytes) {
  ReverseDictionaryCodec codec;
  std::string out;
  codec.EncodeKey("\u65E5\u672C", &out);  // 日本
  EXPECT_EQ(out, Bytes({0xC8, 0xE5, 0xCA, 0x2C}));
  std::string back;
  codec.DecodeKey(out, &back);
  EXPECT_EQ(back, "\u65E5\u672C");
  // The computed length matches what EncodeKey writes, row by row.
  for (const char* key : {"\u3042", "\u30A2", "A", "\u0100", "\u4E9C", "\uFF21", "\U0001F600",
                          "\U00020000", "\U00020101", "\u65E5\u672C\u3042x"}) {
    // The keys cover every branch of the length computation, including code points with zero
    // bytes. The last mixes them: 2 + 2 for the two kanji, 1 for the hiragana and 2 for "x" make
    // 7.
    std::string encoded;
    codec.EncodeKey(key, &encoded);
    EXPECT_EQ(codec.GetEncodedKeyLength(key), encoded.size()) << key;
    EXPECT_EQ(codec.GetDecodedKeyLength(encoded), std::string(key).size()) << key;
  }
}

TEST(ReverseDictionaryCodecTest, ValueMappingIsItsOwnInverse) {
  ReverseDictionaryCodec codec;
  // One row for each mapped range, plus a katakana letter that maps to itself.
  struct Case {
    const char* value;
    const char* mapped;
  } cases[] = {
      {"\u3042", "\x02"}, {"\u30FC", "$"}, {"\u3060", "@"},   {"\u3070", "`"},
      {"\u3090", "P"},    {"\uFF5E", "%"}, {"\u30A2", "\u30A2"},
  };
  for (const Case& c : cases) {
    std::string out;
    codec.EncodeValue(c.value, &out);
    EXPECT_EQ(out, c.mapped) << c.value;
    std::string back;
    codec.DecodeValue(out, &back);
    EXPECT_EQ(back, c.value);
  }
  // A low character decodes by the same swap even if EncodeValue did not produce it.
  std::string out;
  codec.DecodeValue("%", &out);
  EXPECT_EQ(out, "\uFF5E");
}

// A negative `accent` means none: has_accent becomes false and the encoder then ignores
// accent_type. Clear() runs before the fields are filled, so it cannot undo them.
std::vector<TokenInfo> One(Token* token, int value_id, TokenInfo::PosType pos_type, int pos_index,
                           int accent, TokenInfo::CostType cost_type) {
  TokenInfo info(token);
  info.Clear();
  info.value_id = value_id;
  info.pos_type = pos_type;
  info.pos_index = pos_index;
  info.has_accent = accent >= 0;
  info.accent_type = accent;
  info.cost_type = cost_type;
  return {info};
}

TEST(ReverseDictionaryCodecTest, TokenBytes) {
  ReverseDictionaryCodec codec;
  Token token;
  token.lid = 10;
  token.rid = 20;
  token.cost = 500;
  std::string out;
  codec.EncodeTokens(One(&token, 7, TokenInfo::POS_EXPLICIT, -1, -1, TokenInfo::COST_TWO_BYTES),
                     &out);
  // 0xD8 is last token 0x80, short id 0x40, explicit part of speech 0x10 and no accent 0x08. Then
  // come cost 500 as 01 F4, high byte first, the ids 10 and 20 packed as 12 bits each into 0A 40
  // 01, and value id 7 as 07 00, low byte first.
  EXPECT_EQ(out, Bytes({0xD8, 0x01, 0xF4, 0x0A, 0x40, 0x01, 0x07, 0x00}));
  // A cost below 256 stays two bytes even when one byte is asked for.
  token.cost = 200;
  codec.EncodeTokens(One(&token, 7, TokenInfo::POS_EXPLICIT, -1, -1, TokenInfo::COST_ONE_BYTE),
                     &out);
  // Skips the flags byte to look at the cost. `out` still held the first record before this call,
  // so the check also relies on EncodeTokens replacing the contents.
  EXPECT_EQ(out.substr(1, 2), Bytes({0x00, 0xC8}));
}

TEST(ReverseDictionaryCodecTest, TokensRoundTrip) {
  ReverseDictionaryCodec codec;
  Token a, b, c;
  a.cost = 32767;
  a.lid = a.rid = 4095;
  b.cost = 1000;
  c.cost = 3;
  c.lid = 1;
  c.rid = 2;
  TokenInfo ia(&a), ib(&b), ic(&c);
  for (TokenInfo* i : {&ia, &ib, &ic}) i->Clear();
  // The three ids are the largest allowed and the two on either side of the short-id limit. Accent
  // 7, no accent and accent 0 show that zero is kept apart from none.
  ia.value_id = 0xFFFFFF;
  ia.has_accent = true;
  ia.accent_type = 7;
  ib.value_id = 0xFFFF;
  ib.pos_type = TokenInfo::POS_FREQUENT;
  ib.pos_index = 9;
  ib.cost_type = TokenInfo::COST_ONE_BYTE;
  ic.value_id = 0x10000;
  ic.has_accent = true;
  ic.accent_type = 0;
  std::string out;
  codec.EncodeTokens({ia, ib, ic}, &out);
  std::vector<TokenInfo> decoded;
  codec.DecodeTokens(reinterpret_cast<const uint8_t*>(out.data()), &decoded);
  ASSERT_EQ(decoded.size(), 3u);
  EXPECT_EQ(decoded[0].value_id, 0xFFFFFF);
  EXPECT_TRUE(decoded[0].has_accent);
  EXPECT_EQ(decoded[0].accent_type, 7);
  EXPECT_EQ(decoded[0].token->lid, 4095);
  EXPECT_EQ(decoded[0].token->cost, 32767);
  EXPECT_EQ(decoded[1].value_id, 0xFFFF);
  EXPECT_FALSE(decoded[1].has_accent);
  EXPECT_EQ(decoded[1].pos_type, TokenInfo::POS_FREQUENT);
  EXPECT_EQ(decoded[1].pos_index, 9);
  // The one-byte cost loses its low byte: 1000 is 0x3E8, of which 3 is kept, giving 3 * 256 = 768.
  EXPECT_EQ(decoded[1].token->cost, 768);
  EXPECT_EQ(decoded[2].value_id, 0x10000);
  EXPECT_EQ(decoded[2].accent_type, 0);
  EXPECT_EQ(decoded[2].token->lid, 1);
  EXPECT_EQ(decoded[2].token->rid, 2);
  for (TokenInfo& i : decoded) {
    EXPECT_EQ(i.value_type, TokenInfo::VALUE_BY_ID);
    // DecodeTokens allocated these tokens, unlike a, b and c, which live on the stack.
    delete i.token;
  }
}

// Each value lies just past a limit: accent 8 needs a fourth bit, 0x1000000 a twenty-fifth, and a
// first token has no previous one to share a part of speech with. EXPECT_DEATH runs its statement
// in a child process, so the test carries on after each one.
TEST(ReverseDictionaryCodecDeathTest, EncodingLimitsAreFatal) {
  ReverseDictionaryCodec codec;
  Token token;
  std::string out;
  EXPECT_DEATH(codec.EncodeTokens(One(&token, 1, TokenInfo::POS_EXPLICIT, -1, 8,
                                      TokenInfo::COST_TWO_BYTES),
                                  &out),
               "accent_type <= kCrammedAccentMax");
  EXPECT_DEATH(codec.EncodeTokens(One(&token, 0x1000000, TokenInfo::POS_EXPLICIT, -1, -1,
                                      TokenInfo::COST_TWO_BYTES),
                                  &out),
               "Too large word trie: ID = 16777216, limit = 16777215");
  EXPECT_DEATH(codec.EncodeTokens(One(&token, 1, TokenInfo::POS_AS_PREVIOUS, -1, -1,
                                      TokenInfo::COST_TWO_BYTES),
                                  &out),
               "First token cannot become the SameAsPrevPos.");
  int id, read;
  // The expected message is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(codec.ReadTokenForReverseLookup(nullptr, &id, &read),
               "ReadTokenForReverseLookup\\(\\) is not supported.");
}

}  // namespace
}  // namespace tokenizer
}  // namespace i18n_kenro
