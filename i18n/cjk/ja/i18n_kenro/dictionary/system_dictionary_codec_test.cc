/*
 * Pins down the byte formats of both system dictionary codecs: keys, values, single tokens and
 * whole token lists, plus the limits at which encoding aborts. Expected bytes are written out by
 * hand, so a change of format shows up here even when encoder and decoder still agree with each
 * other. The token tests start from a table of TokenCase rows, which Infos turns into encoder
 * input backed by tokens the test owns. The factory test changes the process-wide codec and puts
 * the old one back before it ends.
 */
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"

namespace i18n_kenro {
namespace dictionary {
namespace {

// Takes ints so that values above 0x7F need no cast at the call, and appends byte by byte so that
// a zero byte stays in the string.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// EncodeKey and DecodeKey append, so `out` is cleared before each new key.
TEST(SystemDictionaryCodecTest, KeysMapKanaToSingleBytes) {
  SystemDictionaryCodec codec;
  std::string out;
  codec.EncodeKey("\u3042\u3044", &out);  // あい
  EXPECT_EQ(out, Bytes({0x02, 0x04}));
  out.clear();
  // The mapping can also lengthen a key: the single byte 0x40 becomes the three UTF-8 bytes of
  // another character.
  codec.EncodeKey("@", &out);
  EXPECT_EQ(out, "\u3060");  // だ
  out.clear();
  codec.EncodeKey("\u30FC\u3095x", &out);
  EXPECT_EQ(out, Bytes({0x77, 0x75, 'x'}));
  std::string back;
  codec.DecodeKey(out, &back);
  EXPECT_EQ(back, "\u30FC\u3095x");
  // The two length functions count bytes, not characters: two kana take 2 bytes encoded and 2 * 3
  // = 6 bytes decoded.
  EXPECT_EQ(codec.GetEncodedKeyLength("\u304B\u306A"), 2u);  // かな
  out.clear();
  codec.EncodeKey("\u304B\u306A", &out);
  EXPECT_EQ(codec.GetDecodedKeyLength(out), 6u);
  // Bytes that do not decode keep their place, one for one.
  out.clear();
  codec.EncodeKey("\u3042\xFF", &out);
  EXPECT_EQ(out, Bytes({0x02, 0xFF}));
  // Three bytes for the kana plus one for the byte that was kept as it is.
  EXPECT_EQ(codec.GetDecodedKeyLength(out), 4u);
  EXPECT_EQ(InternalSystemDictionaryCodec().GetEncodedKeyLength("\u3042\u3044"), 2u);
}

// The codecs order their one-byte ranges differently. In the system codec U+4Exx has lead byte 1,
// U+3041 is 75 and U+30A1 is 159; in the internal one U+3041 is 1, U+30A1 is 85 and U+4Exx has
// lead byte 177. So U+30FC, 91 places after U+30A1, is 159 + 91 = 250 or 85 + 91 = 176. From 252
// up the two agree. No expected string holds a zero byte: U+4E00 gets its own form, and U+1F600
// and U+20000 mark their dropped zero bytes in the byte after 255.
TEST(SystemDictionaryCodecTest, ValueBytesOfBothCodecs) {
  struct Case {
    const char* value;
    std::string system, internal;
  } cases[] = {
      {"\u30A1", Bytes({159}), Bytes({85})},                   // ァ
      {"\u4E9C", Bytes({1, 0x9C}), Bytes({177, 0x9C})},        // 亜
      {"\u3041", Bytes({75}), Bytes({1})},
      {"\u3094", Bytes({158}), Bytes({84})},
      {"\u30FC", Bytes({250}), Bytes({176})},
      {"\u91FF", Bytes({68, 0xFF}), Bytes({244, 0xFF})},
      {"\u4E00", Bytes({253, 0x4E}), Bytes({253, 0x4E})},     // low byte 0 first
      {"A", Bytes({252, 0x41}), Bytes({252, 0x41})},
      {"\u00E9", Bytes({252, 0xE9}), Bytes({252, 0xE9})},
      {"\u3000", Bytes({253, 0x30}), Bytes({253, 0x30})},
      {"\uFF21", Bytes({254, 0xFF, 0x21}), Bytes({254, 0xFF, 0x21})},
      {"\U0001F600", Bytes({255, 0x41, 0xF6}), Bytes({255, 0x41, 0xF6})},
      {"\U00020000", Bytes({255, 0xC2}), Bytes({255, 0xC2})},
      {"\U00020101", Bytes({255, 0x02, 0x01, 0x01}), Bytes({255, 0x02, 0x01, 0x01})},
  };
  SystemDictionaryCodec system;
  InternalSystemDictionaryCodec internal;
  for (const Case& c : cases) {
    std::string out;
    system.EncodeValue(c.value, &out);
    EXPECT_EQ(out, c.system) << c.value;
    std::string back;
    system.DecodeValue(out, &back);
    EXPECT_EQ(back, c.value);
    out.clear();
    internal.EncodeValue(c.value, &out);
    EXPECT_EQ(out, c.internal) << c.value;
    back.clear();
    internal.DecodeValue(out, &back);
    EXPECT_EQ(back, c.value);
  }
}

// The same byte can be a whole character in one codec and a lead byte in the other. 200 is U+30A1
// + (200 - 159) = U+30CA for the system codec but lacks its second byte for the internal one; 0x41
// is the reverse, U+3041 + 64 = U+3081 for the internal codec. For {0, 1} only the internal codec
// skips the 0; the system codec takes it as the lead byte of U+4D01.
TEST(SystemDictionaryCodecTest, ValueDecodingStopsWhereTheBytesEnd) {
  // A character whose lead byte announces more bytes than are left ends the
  // value; nothing is read past it.
  struct Case {
    // A std::string and not a C string, because one case begins with a zero byte.
    std::string bytes;
    const char* system;
    const char* internal;
  } cases[] = {
      {Bytes({254, 0x30}), "", ""},       {Bytes({255}), "", ""},
      {Bytes({255, 0x01, 0x02}), "", ""}, {Bytes({252}), "", ""},
      {Bytes({0x41}), "", "\u3081"},      {Bytes({200}), "\u30CA", ""},
      {Bytes({0, 1}), "\u4D01", "\u3041"},  // the never-written 0 is skipped
  };
  for (const Case& c : cases) {
    std::string out;
    SystemDictionaryCodec().DecodeValue(c.bytes, &out);
    EXPECT_EQ(out, c.system) << Util::Escape(c.bytes);
    out.clear();
    InternalSystemDictionaryCodec().DecodeValue(c.bytes, &out);
    EXPECT_EQ(out, c.internal) << Util::Escape(c.bytes);
  }
}

// One token as a table row. -1 marks an id or index that the chosen type does not use, and `name`
// only labels failures.
struct TokenCase {
  const char* name;
  int cost;
  int lid, rid;
  int value_id;
  TokenInfo::PosType pos_type;
  int pos_index;
  TokenInfo::ValueType value_type;
  TokenInfo::CostType cost_type;
  uint8_t extra;
};

// Builds encoder input from the rows. The infos hold raw pointers into `owned`, which must
// therefore outlive them; each Token has its own heap block, so its address holds when the vector
// grows. Repeated calls add to `owned` and keep the earlier tokens.
std::vector<TokenInfo> Infos(const std::vector<TokenCase>& cases,
                             std::vector<std::unique_ptr<Token>>* owned) {
  std::vector<TokenInfo> infos;
  for (const TokenCase& c : cases) {
    owned->push_back(std::make_unique<Token>());
    Token* t = owned->back().get();
    t->cost = c.cost;
    t->lid = c.lid;
    t->rid = c.rid;
    t->extra_flag = c.extra;
    TokenInfo info(t);
    info.Clear();
    info.value_id = c.value_id;
    info.pos_type = c.pos_type;
    info.pos_index = c.pos_index;
    info.value_type = c.value_type;
    info.cost_type = c.cost_type;
    infos.push_back(info);
  }
  return infos;
}

// The cost 4660 is 0x1234, so its two bytes are easy to spot: flags, POS index 3, cost high byte
// first, then value id 7 low byte first. EncodeTokens replaces `out`, so no clear is needed
// between the calls.
TEST(SystemDictionaryCodecTest, TokenBytes) {
  SystemDictionaryCodec codec;
  std::vector<std::unique_ptr<Token>> owned;
  std::string out;
  codec.EncodeTokens(Infos({{"one", 4660, 0, 0, 7, TokenInfo::POS_FREQUENT, 3,
                             TokenInfo::VALUE_BY_ID, TokenInfo::COST_TWO_BYTES, 0}},
                           &owned),
                     &out);
  EXPECT_EQ(out, Bytes({0xC0, 0x03, 0x12, 0x34, 0x07, 0x00}));
  codec.EncodeTokens(Infos({{"high id", 4660, 0, 0, 5 * 65536 + 7, TokenInfo::POS_FREQUENT, 3,
                             TokenInfo::VALUE_BY_ID, TokenInfo::COST_TWO_BYTES, 0}},
                           &owned),
                     &out);
  // The id's bits above the low 16, here 5, are carried in the low bits of the flag byte: 0xC0 |
  // 5.
  EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xC5);
  // The internal codec writes the cost before the POS.
  InternalSystemDictionaryCodec().EncodeTokens(
      Infos({{"internal", 4660, 0, 0, 7, TokenInfo::POS_FREQUENT, 3, TokenInfo::VALUE_BY_ID,
              TokenInfo::COST_TWO_BYTES, 0}},
            &owned),
      &out);
  EXPECT_EQ(out, Bytes({0xC0, 0x12, 0x34, 0x03, 0x07, 0x00}));
}

// Every flag combination round-trips through both codecs.
TEST(SystemDictionaryCodecTest, TokenListsRoundTrip) {
  // The rows sit on the limits: 0x3FFFFF is the largest value id, 255 the largest one-byte POS
  // index, 32767 the largest cost, 4095 the largest POS id, and 65536 the first value id that does
  // not fit 16 bits. Equal lid and rid under POS_EXPLICIT select the shorter equal form. The rows
  // that refer to the previous token cannot come first.
  const std::vector<TokenCase> cases = {
      {"by id, frequent", 4660, 0, 0, 0x3FFFFF, TokenInfo::POS_FREQUENT, 255,
       TokenInfo::VALUE_BY_ID, TokenInfo::COST_TWO_BYTES, 0},
      {"explicit, extra", 32767, 4095, 17, 65536, TokenInfo::POS_EXPLICIT, -1,
       TokenInfo::VALUE_BY_ID, TokenInfo::COST_TWO_BYTES, 1},
      {"equal, is key", 1000, 300, 300, -1, TokenInfo::POS_EXPLICIT, -1,
       TokenInfo::VALUE_IS_KEY, TokenInfo::COST_ONE_BYTE, 0},
      {"previous pos, katakana", 0, 300, 300, -1, TokenInfo::POS_AS_PREVIOUS, -1,
       TokenInfo::VALUE_IS_KEY_KATAKANA, TokenInfo::COST_TWO_BYTES, 0},
      {"previous value", 5, 1, 2, -1, TokenInfo::POS_EXPLICIT, -1,
       TokenInfo::VALUE_AS_PREVIOUS, TokenInfo::COST_TWO_BYTES, 1},
  };
  // The list holds SystemDictionaryCodec by value, so the internal codec is copied down to its
  // base class. It still behaves as the internal one because `internal_`, which the copy keeps, is
  // all that sets the two apart.
  for (const SystemDictionaryCodec& codec :
       {SystemDictionaryCodec(), static_cast<const SystemDictionaryCodec&>(
                                     InternalSystemDictionaryCodec())}) {
    std::vector<std::unique_ptr<Token>> owned;
    std::string out;
    codec.EncodeTokens(Infos(cases, &owned), &out);
    std::vector<TokenInfo> decoded;
    codec.DecodeTokens(reinterpret_cast<const uint8_t*>(out.data()), &decoded);
    ASSERT_EQ(decoded.size(), cases.size());
    // Start of token i within `out`, moved on by the byte count that each decode reports.
    size_t offset = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
      const TokenCase& c = cases[i];
      const TokenInfo& d = decoded[i];
      SCOPED_TRACE(c.name);
      EXPECT_EQ(d.value_type, c.value_type);
      // Ids and POS fields are compared only where the token's type stores them; the other types
      // leave them for the caller to fill in.
      if (c.value_type == TokenInfo::VALUE_BY_ID) EXPECT_EQ(d.value_id, c.value_id);
      EXPECT_EQ(d.pos_type, c.pos_type);
      if (c.pos_type == TokenInfo::POS_FREQUENT) EXPECT_EQ(d.pos_index, c.pos_index);
      if (c.pos_type == TokenInfo::POS_EXPLICIT) {
        EXPECT_EQ(d.token->lid, c.lid);
        EXPECT_EQ(d.token->rid, c.rid);
      }
      // The one-byte form drops the low eight bits, so 1000 (0x3E8) comes back as 0x300 = 768.
      EXPECT_EQ(d.token->cost, c.cost_type == TokenInfo::COST_ONE_BYTE ? c.cost & 0x7F00 : c.cost);
      EXPECT_EQ(d.token->extra_flag, c.extra);
      // Reverse lookup must step over exactly the bytes DecodeToken reads, or a scan would lose
      // its place in the list. It reports -1 for a token without an id of its own, hence the start
      // value 0, which would expose an output left unset.
      int value_id = 0, read = 0, skipped = 0;
      const bool more = codec.ReadTokenForReverseLookup(
          reinterpret_cast<const uint8_t*>(out.data()) + offset, &value_id, &skipped);
      // Decodes into the same Token again, so this has to come after the comparisons above.
      TokenInfo again(d.token);
      again.Clear();
      EXPECT_EQ(codec.DecodeToken(reinterpret_cast<const uint8_t*>(out.data()) + offset, &again,
                                  &read),
                more);
      EXPECT_EQ(skipped, read);
      EXPECT_EQ(value_id, c.value_type == TokenInfo::VALUE_BY_ID ? c.value_id : -1);
      EXPECT_EQ(more, i + 1 < cases.size());
      offset += read;
      // DecodeTokens gave this token to the caller.
      delete d.token;
    }
    // The tokens fill the output exactly: the encoder appends no terminator, and the last token
    // itself says that none follows.
    EXPECT_EQ(offset, out.size());
  }
}

// The stored byte is 3 | 0x80, which reads back as 3 << 8 = 768.
TEST(SystemDictionaryCodecTest, OneByteCostKeepsTheHighByte) {
  std::vector<std::unique_ptr<Token>> owned;
  std::string out;
  SystemDictionaryCodec().EncodeTokens(
      Infos({{"one byte", 1000, 5, 5, 3, TokenInfo::POS_EXPLICIT, -1, TokenInfo::VALUE_BY_ID,
              TokenInfo::COST_ONE_BYTE, 0}},
            &owned),
      &out);
  // Points at the token that was just encoded, so decoding overwrites its cost of 1000.
  TokenInfo info(owned.back().get());
  info.Clear();
  int read = 0;
  SystemDictionaryCodec().DecodeToken(reinterpret_cast<const uint8_t*>(out.data()), &info, &read);
  EXPECT_EQ(info.token->cost, 768);
}

// The encoder's first-token checks test the masked type against the flag;
// bound the written way they never fired.
TEST(SystemDictionaryCodecDeathTest, EncodingLimitsAreFatal) {
  // Encodes a list of one token, which makes that token the first in its list. EXPECT_DEATH runs
  // the statement in a child process, so the abort does not end the test.
  const auto encode = [](TokenCase c) {
    std::vector<std::unique_ptr<Token>> owned;
    std::string out;
    SystemDictionaryCodec().EncodeTokens(Infos({c}, &owned), &out);
  };
  const TokenCase base = {"", 10, 1, 2, 3, TokenInfo::POS_EXPLICIT, -1, TokenInfo::VALUE_BY_ID,
                          TokenInfo::COST_TWO_BYTES, 0};
  // Each case starts from the valid `base` and changes one field, so that only the check under
  // test can fire.
  TokenCase c = base;
  c.value_type = TokenInfo::VALUE_AS_PREVIOUS;
  EXPECT_DEATH(encode(c), "First token cannot become the SameAsPrevValue.");
  c = base;
  c.pos_type = TokenInfo::POS_AS_PREVIOUS;
  EXPECT_DEATH(encode(c), "First token cannot become the SameAsPrevPos.");
  c = base;
  // One above the 12-bit limit 0x0FFF; the cost 32768 below is likewise one above 0x7FFF.
  c.lid = 4096;
  EXPECT_DEATH(encode(c), "Too large pos id: lid 4096, rid 2");
  c = base;
  c.cost = 32768;
  EXPECT_DEATH(encode(c), "Assuming cost is within 15bits.");
  c = base;
  // 2^22, the first id whose part above 16 bits needs more than six bits.
  c.value_id = 0x400000;
  EXPECT_DEATH(encode(c), "Too large word trie \\(should be less than 2\\^22\\)");
  c = base;
  // The index is still the -1 of `base`, which a frequent POS does not allow.
  c.pos_type = TokenInfo::POS_FREQUENT;
  EXPECT_DEATH(encode(c), "id >= 0");
}

// The section name tells which codec is the default. This holds only if nothing in the process has
// called SetCodec before.
TEST(SystemDictionaryCodecFactoryTest, DefaultIsInternalUntilSet) {
  const SystemDictionaryCodecInterface* codec = SystemDictionaryCodecFactory::GetCodec();
  EXPECT_EQ(codec->GetSectionNameForKey(), "key");
  EXPECT_EQ(codec, SystemDictionaryCodecFactory::GetCodec());
  SystemDictionaryCodec system;
  SystemDictionaryCodecFactory::SetCodec(&system);
  EXPECT_EQ(SystemDictionaryCodecFactory::GetCodec(), &system);
  // `system` is a local and the factory does not own it, so the default must be back in place
  // before the test returns.
  SystemDictionaryCodecFactory::SetCodec(codec);
}

}  // namespace
}  // namespace dictionary
}  // namespace i18n_kenro
