/*
 * Writes small streams in memory, runs them through the container's loaders and validators, and
 * compares the answers with the bytes consumed and the messages logged. The reader's loaded-byte
 * count shows where a step stopped, which proves that filler is skipped and that nothing of the
 * next item is touched. Where messages are compared, a log capture is set up before the call under
 * test and the expected texts are listed in the order they are reported.
 */
#include "nlp/approx_map/approx_container.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/approx_map/public/input_reader.h"
#include "testing/translator_data/approx_stream_writer.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A parameter block whose serialization is exactly 10 bytes.
ApproxParams TenByteApproxParams() {
  // A varint carries 7 bits per byte, so 300 and 200 need two bytes after their tag and 0 needs
  // one. The zero is still written because the field was set explicitly.
  ApproxParams params;
  params.set_implementation(ApproxParams::TestTable);  // 2 bytes
  params.set_false_positive_rate(300);                 // 3 bytes
  params.set_false_negative_rate(0);                   // 2 bytes
  params.set_misassignment_rate(200);                  // 3 bytes
  return params;
}

TEST(ApproxContainerTest, HeaderWithPaddingFactor8ConsumesTheFillerOfEachItem) {
  const std::string param_bytes = TenByteApproxParams().SerializeAsString();
  ASSERT_EQ(param_bytes.size(), 10u);
  ApproxStreamWriter w(8);
  // The trailing text stands in for a map body and shows that loading stops exactly at its first
  // byte.
  w.ContainerHeader(param_bytes).Bytes("after");
  // 8 for the code, 4 + 10 for the block and 2 filler bytes.
  ASSERT_EQ(w.size(), 24u + 5);
  approx_map::MemReader reader(w.bytes().data(), w.size());

  // The 8-byte code already fills a multiple of 8, so no filler follows it.
  ASSERT_TRUE(ApproxContainer::IsApproxContainerFile(&reader, 8));
  EXPECT_EQ(reader.GetNumLoadedBytes(), 8u);
  ApproxParams params;
  ASSERT_TRUE(ApproxContainer::LoadApproxParams(&reader, 8, &params));
  EXPECT_EQ(reader.GetNumLoadedBytes(), 24u);
  EXPECT_EQ(params.implementation(), ApproxParams::TestTable);
  EXPECT_EQ(params.false_positive_rate(), 300);
  EXPECT_EQ(params.misassignment_rate(), 200);
  std::string rest;
  ASSERT_TRUE(reader.ReadToString(&rest, 5));
  EXPECT_EQ(rest, "after");
}

TEST(ApproxContainerTest, PaddingFactorsOneAndThree) {
  const std::string param_bytes = TenByteApproxParams().SerializeAsString();
  struct Case {
    int pf;
    uint64_t after_code;
    // Counted from the start of the stream: 8 + 14 = 22 with pf 1, and 9 + 15 = 24 with pf 3.
    uint64_t after_block;
  };
  // pf 1: never filler. pf 3: 8 -> 9, 4 + 10 = 14 -> 15.
  for (const Case& c : {Case{1, 8, 22}, Case{3, 9, 24}}) {
    SCOPED_TRACE(c.pf);
    ApproxStreamWriter w(c.pf);
    w.ContainerHeader(param_bytes);
    approx_map::MemReader reader(w.bytes().data(), w.size());
    ASSERT_TRUE(ApproxContainer::IsApproxContainerFile(&reader, c.pf));
    EXPECT_EQ(reader.GetNumLoadedBytes(), c.after_code);
    ApproxParams params;
    ASSERT_TRUE(ApproxContainer::LoadApproxParams(&reader, c.pf, &params));
    EXPECT_EQ(reader.GetNumLoadedBytes(), c.after_block);
    // Nothing may be left over, so the filler after the last item is consumed as well.
    EXPECT_EQ(reader.GetNumAvailableBytes(), 0u);
  }
}

TEST(ApproxContainerTest, WrongFileCodeIsConsumedAndRefused) {
  ApproxStreamWriter w(8);
  // Differs from the real code in the last character only. The four bytes behind it must stay
  // unread, so 8 of 12 are loaded.
  w.Bytes("APPROX01").UInt32(0);
  approx_map::MemReader reader(w.bytes().data(), w.size());
  EXPECT_FALSE(ApproxContainer::IsApproxContainerFile(&reader, 8));
  EXPECT_EQ(reader.GetNumLoadedBytes(), 8u);

  // With pf 3 the filler of the code is consumed too.
  ApproxStreamWriter w3(3);
  // Here the first character is wrong, and the 8 bytes are followed by one of filler, which makes
  // 9.
  w3.Bytes("XPPROX00").Filler(8);
  approx_map::MemReader reader3(w3.bytes().data(), w3.size());
  EXPECT_FALSE(ApproxContainer::IsApproxContainerFile(&reader3, 3));
  EXPECT_EQ(reader3.GetNumLoadedBytes(), 9u);
}

TEST(ApproxContainerTest, ShortStreamHasNoFileCode) {
  LogCapture log;
  // One byte short of a file code. The failed read consumes nothing, hence the count of 0 below.
  approx_map::MemReader reader("APPROX0", 7);
  EXPECT_FALSE(ApproxContainer::IsApproxContainerFile(&reader, 1));
  EXPECT_EQ(reader.GetNumLoadedBytes(), 0u);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Can't read file code."));
}

TEST(ApproxContainerTest, EmptyBlockIsDefaultApproxParamsButNoStructuredParams) {
  ApproxStreamWriter w(1);
  // An empty message is just a length prefix of 0. It parses for both types, but StructuredParams
  // then fails the check for required fields, while ApproxParams falls back to its defaults.
  w.ParamBlock("");
  {
    approx_map::MemReader reader(w.bytes().data(), w.size());
    ApproxParams params;
    ASSERT_TRUE(ApproxContainer::LoadApproxParams(&reader, 1, &params));
    EXPECT_EQ(params.false_positive_rate(), 8);
    EXPECT_EQ(params.max_approximation_factor(), 1.0);
    EXPECT_EQ(params.implementation(), ApproxParams::BloomierFilter);
    EXPECT_EQ(reader.GetNumLoadedBytes(), 4u);
  }
  LogCapture log;
  // A fresh reader over the same bytes, since the first one has already moved past the block.
  approx_map::MemReader reader(w.bytes().data(), w.size());
  StructuredParams params;
  EXPECT_FALSE(ApproxContainer::LoadStructuredParams(&reader, 1, &params));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Unable to parse proto from string"));
}

TEST(ApproxContainerTest, TruncatedOrMalformedBlocksAreRefused) {
  struct Case {
    std::string bytes;
    std::vector<std::string> messages;
  };
  // The cases stop at successive steps: inside the length prefix, inside a message announced as 5
  // bytes with 2 present, and in the parse of a complete but malformed 2-byte message. The
  // explicit string lengths keep the embedded zero bytes. Where the reader reports a shortage, its
  // message comes before the container's.
  const std::vector<Case> cases = {
      {std::string("\x05\x00", 2),
       {"Not enough bytes: available 2 < required 4", "Unable to read string size"}},
      {std::string("\x05\x00\x00\x00\x08\x01", 6),
       {"Not enough bytes: 2 available < 5 required ", "Unable to read the parameter string"}},
      // Field 2 as a length-delimited field of 9 bytes that are not there.
      {std::string("\x02\x00\x00\x00\x12\x09", 6), {"Unable to parse proto from string"}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    approx_map::MemReader reader(c.bytes.data(), c.bytes.size());
    ApproxParams params;
    EXPECT_FALSE(ApproxContainer::LoadApproxParams(&reader, 1, &params));
    EXPECT_EQ(log.Messages(absl::LogSeverity::kWarning), c.messages);
  }
  // A block whose filler is missing fails without a report of its own.
  ApproxStreamWriter w(8);
  // 4 + 2 = 6 bytes need 2 of filler with a factor of 8, and just one is there. The message bytes
  // are never parsed, so no parse warning appears either.
  w.UInt32(2).Bytes(std::string("\x08\x01", 2)).FillerBytes(1);
  LogCapture log;
  approx_map::MemReader reader(w.bytes().data(), w.size());
  ApproxParams params;
  EXPECT_FALSE(ApproxContainer::LoadApproxParams(&reader, 8, &params));
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST(ApproxContainerTest, SerializedFieldsHaveTheirStoredNumbersAndTypes) {
  ApproxParams params;
  params.set_implementation(ApproxParams::TestTable);
  params.set_false_positive_rate(-1);
  params.set_max_approximation_factor(2.0);
  // A negative int32 is sign-extended to 64 bits and takes ten varint bytes. Tag 0x29 is field 5
  // as a fixed 64-bit value, and 2.0 is stored low byte first. The total is 2 + 11 + 9 = 22 bytes.
  EXPECT_EQ(params.SerializeAsString(), std::string("\x08\x04"
                                                    "\x10\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"
                                                    "\x29\x00\x00\x00\x00\x00\x00\x00\x40",
                                                    22));
  StructuredParams structured;
  structured.set_max_key_len(3);
  structured.set_direction(StructuredParams::Reverse);
  structured.set_constraint(StructuredParams::Bounded);
  structured.add_approx_params()->set_misassignment_rate(5);
  // Tag 0x22 opens field 4 as a nested message of 2 bytes, in which 0x20 is field 4 again, this
  // time the misassignment rate of the inner message.
  EXPECT_EQ(structured.SerializeAsString(),
            std::string("\x08\x03\x10\x01\x18\x02\x22\x02\x20\x05", 10));

  EXPECT_EQ(ApproxParams_Implementation_Name(ApproxParams::UnaryBloomFilter), "UnaryBloomFilter");
  // A number outside the enum has an empty name; 4 is the highest valid implementation, as the
  // next two checks show.
  EXPECT_EQ(ApproxParams_Implementation_Name(static_cast<ApproxParams_Implementation>(5)), "");
  EXPECT_TRUE(ApproxParams_Implementation_IsValid(4));
  EXPECT_FALSE(ApproxParams_Implementation_IsValid(5));
  EXPECT_FALSE(StructuredParams_Constraint_IsValid(3));
  StructuredParams_Direction direction;
  EXPECT_TRUE(StructuredParams_Direction_Parse("Reverse", &direction));
  EXPECT_EQ(direction, StructuredParams::Reverse);
}

TEST(ApproxContainerTest, ValidateApproxParams) {
  struct Case {
    int fpr, fnr, mis;
    double factor;
    const char* message;  // nullptr: valid
  };
  // The accepted cases include the lowest allowed values, rates of 0 and a factor of exactly 1.0.
  // Each refused case breaks a single rule, so its one message names the cause.
  const Case cases[] = {
      {8, 0, 0, 1.0, nullptr},
      {0, 0, 0, 3.5, nullptr},
      {-1, 0, 0, 1.0, "Invalid error rate (must be non-negative)."},
      {8, -1, 0, 1.0, "Invalid error rate (must be non-negative)."},
      {8, 0, -1, 1.0, "Invalid error rate (must be non-negative)."},
      {8, 0, 0, 0.99, "Invalid maximum approximation factor (must be >= 1.0)."},
  };
  for (const Case& c : cases) {
    ApproxParams params;
    params.set_false_positive_rate(c.fpr);
    params.set_false_negative_rate(c.fnr);
    params.set_misassignment_rate(c.mis);
    params.set_max_approximation_factor(c.factor);
    LogCapture log;
    EXPECT_EQ(ApproxContainer::ValidateApproxParams(params), c.message == nullptr);
    if (c.message == nullptr) {
      EXPECT_THAT(log.Messages(), IsEmpty());
    } else {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), ElementsAre(c.message));
    }
  }
}

TEST(ApproxContainerTest, ValidateStructuredParamsReportsEveryFault) {
  // Adds one entry per given false positive rate and leaves the other fields at their defaults, so
  // a fault can come only from the two arguments.
  auto make = [](int max_key_len, std::vector<int> fprs) {
    StructuredParams params;
    params.set_max_key_len(max_key_len);
    for (int fpr : fprs) params.add_approx_params()->set_false_positive_rate(fpr);
    return params;
  };
  struct Case {
    StructuredParams params;
    bool valid;
    std::vector<std::string> messages;
  };
  // A wrong length or count does not end the check: with a max of 2 and three entries, the count
  // is reported and entries 2 and 3 are still examined. Only an empty list stops early. Entry
  // warnings come in pairs, first the cause and then the 1-based length.
  const std::vector<Case> cases = {
      {make(3, {8, 8, 8}), true, {}},
      {make(32, {8}), true, {}},
      {make(33, {8, 8, 8}), false, {"Invalid max key length: 33"}},
      {make(0, {8}),
       false,
       {"Invalid max key length: 0", "Invalid number of ApproxParams specified."}},
      {make(2, {8, -1, -2}),
       false,
       {"Invalid number of ApproxParams specified.", "Invalid error rate (must be non-negative).",
        "Invalid ApproxParams for length: 2", "Invalid error rate (must be non-negative).",
        "Invalid ApproxParams for length: 3"}},
      {make(4, {}), false, {"Invalid number of ApproxParams specified."}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(ApproxContainer::ValidateStructuredParams(c.params), c.valid);
    EXPECT_EQ(log.Messages(absl::LogSeverity::kWarning), c.messages);
  }
}

TEST(ApproxContainerTest, ParseToIntsAppendsAndSkipsEmptyPieces) {
  // Starts with a value already present to show that results are appended and not replaced.
  std::vector<int> values = {1};
  EXPECT_TRUE(ApproxContainer::ParseToInts("3,,5,", &values));
  EXPECT_THAT(values, ElementsAre(1, 3, 5));
  EXPECT_TRUE(ApproxContainer::ParseToInts("", &values));
  EXPECT_THAT(values, ElementsAre(1, 3, 5));
  // A piece without digits becomes 0, and one too large for 32 bits is held at the maximum.
  EXPECT_TRUE(ApproxContainer::ParseToInts("-2,x,99999999999", &values));
  EXPECT_THAT(values, ElementsAre(1, 3, 5, -2, 0, 2147483647));
}

}  // namespace
}  // namespace nlp
