/*
 * Pins the wire behaviour of the two metadata messages: required fields, defaults, repeated
 * encoding and unknown enum numbers. Several tests compare raw bytes, so a changed field number,
 * type or packing option shows up here. Strings with zero bytes are given an explicit length, or
 * they would end at the first zero.
 */
#include <string>

#include "gtest/gtest.h"
#include "nlp/common/fingerprint_vocab_info.pb.h"
#include "nlp/prodlm/prodlm_metadata.pb.h"

namespace {

TEST(ProdLMMetaDataTest, RequiredFieldsAndDefaults) {
  ProdLMMetaData m;
  EXPECT_EQ(m.smoothing_name(), "StupidBackoffSmoothing");
  EXPECT_EQ(m.datatype(), ProdLMMetaData::prodlm);
  EXPECT_EQ(m.int32_8(), 2);
  EXPECT_FALSE(m.has_smoothing_name());
  m.set_maxorder(3);
  m.set_valuetype(4);
  ProdLMMetaData parsed;
  // Two required fields are still unset, so the parse fails; the partial form lets the sender
  // write such a message at all.
  EXPECT_FALSE(parsed.ParseFromString(m.SerializePartialAsString()));
  m.set_fixed32_5(0);
  m.set_uint64_6(0);
  EXPECT_TRUE(parsed.ParseFromString(m.SerializeAsString()));
  // A default is supplied by the getter and is not written to the bytes.
  EXPECT_EQ(m.SerializeAsString().find("Stupid"), std::string::npos);
}

TEST(ProdLMMetaDataTest, RepeatedScalarsAreUnpackedAndPackedIsRead) {
  ProdLMMetaData m;
  m.set_maxorder(1);
  m.set_valuetype(4);
  m.set_fixed32_5(0);
  m.set_uint64_6(0);
  m.add_maxvalue(1.5f);
  m.add_nbits(8);
  m.add_nbits(9);
  const std::string bytes = m.SerializeAsString();
  // Tag 0x18 comes before each value, so the field is not packed. Below, tag 0x25 precedes 1.5f,
  // which is 0x3FC00000 in little-endian order.
  EXPECT_NE(bytes.find(std::string("\x18\x08\x18\x09", 4)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("\x25\x00\x00\xC0\x3F", 5)), std::string::npos);
  // The same field packed: tag 0x1A, two one-byte varints.
  ProdLMMetaData packed;
  ASSERT_TRUE(packed.ParseFromString(std::string("\x08\x01\x10\x04\x2D\0\0\0\0\x30\x00\x1A\x02\x08\x09",
                                                 15)));
  ASSERT_EQ(packed.nbits_size(), 2);
  EXPECT_EQ(packed.nbits(1), 9);
}

TEST(ProdLMMetaDataTest, ClosedDataTypeKeepsUnknownNumbers) {
  // Required fields, then field 15 holding 0.
  const std::string bytes("\x08\x01\x10\x04\x2D\0\0\0\0\x30\x00\x78\x00", 13);
  ProdLMMetaData m;
  ASSERT_TRUE(m.ParseFromString(bytes));
  // 0 is no member of the enum: the field reads as unset with its default, yet the bytes are kept
  // and written out again.
  EXPECT_EQ(m.datatype(), ProdLMMetaData::prodlm);
  EXPECT_FALSE(m.has_datatype());
  EXPECT_NE(m.SerializeAsString().find(std::string("\x78\x00", 2)), std::string::npos);
  EXPECT_FALSE(ProdLMMetaData_DataType_IsValid(0));
  EXPECT_EQ(ProdLMMetaData_ValueType_Name(ProdLMMetaData::Quantized), "Quantized");
}

TEST(FingerprintVocabInfoProtocolTest, DefaultsAndClear) {
  nlp::FingerprintVocabInfoProtocol info;
  EXPECT_EQ(info.num_fingerprint_bits(), 31);
  EXPECT_TRUE(info.map_digits());
  info.set_num_fingerprint_bits(20);
  info.set_fingerprinting_function("Thumbprint");
  nlp::FingerprintVocabInfoProtocol parsed;
  ASSERT_TRUE(parsed.ParseFromString(info.SerializeAsString()));
  EXPECT_EQ(parsed.fingerprinting_function(), "Thumbprint");
  parsed.Clear();
  // Clear brings back the declared default 31, not 0 and not the 20 that was parsed.
  EXPECT_EQ(parsed.num_fingerprint_bits(), 31);
  EXPECT_FALSE(parsed.has_fingerprinting_function());
}

}  // namespace
