/*
 * Checks percent-encoding with four URI encoders against a plain reference encoder, then decoding,
 * both alone and as the inverse of encoding. The reference uses character ranges and snprintf and
 * shares no code with the encoder's bit table, so agreement over all 256 byte values checks the
 * table and the hex output together. The buffer-form test compares data() pointers as well as
 * text, because where the returned view points is part of the contract.
 */
#include "search/common/ostrand_uri/percent_encoder.h"

#include <cstdio>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "search/common/ostrand_uri/uri_builder.h"

namespace search_common {
namespace {

using ostrand_uri::kAuthorityEncoder;
using ostrand_uri::kFragmentEncoder;
using ostrand_uri::kPathSegmentEncoder;
using ostrand_uri::kQueryEncoder;

// Straightforward reference: snprintf for every escaped byte.
std::string ReferencePercentEncode(const std::string& text, const std::string& kept) {
  std::string out;
  // Reading the bytes as unsigned char keeps those from 0x80 up positive; a negative char would be
  // widened to a negative int, and %02X would print more than two digits.
  for (unsigned char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       kept.find(static_cast<char>(c)) != std::string::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string AllBytes() {
  std::string all;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never reach the
  // bound.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  return all;
}

TEST(PercentEncoderTest, EachUriSetEscapesExactlyTheBytesOutsideIt) {
  struct Case {
    const PercentEncoder* encoder;
    std::string kept;
  };
  const Case cases[] = {
      {&kAuthorityEncoder, "."},
      {&kPathSegmentEncoder, "-._~:@"},
      {&kQueryEncoder, ""},
      {&kFragmentEncoder, "-._~!$&'()*+,;=:@/?"},
  };
  const std::string all = AllBytes();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    EXPECT_EQ(c.encoder->Encode(all), ReferencePercentEncode(all, c.kept));
  }
}

TEST(PercentEncoderTest, EncodesDocumentedExamples) {
  EXPECT_EQ(kPathSegmentEncoder.Encode("a b/c"), "a%20b%2Fc");
  EXPECT_EQ(kQueryEncoder.Encode("a-b"), "a%2Db");
  EXPECT_EQ(kAuthorityEncoder.Encode("my-host:80"), "my%2Dhost%3A80");
  // Escaping works byte by byte: one two-byte UTF-8 character gives two escapes, and a literal "%"
  // becomes "%25" so that decoding restores it.
  EXPECT_EQ(kPathSegmentEncoder.Encode("\xC3\xA9%"), "%C3%A9%25");
  EXPECT_EQ(kPathSegmentEncoder.Encode(""), "");
  EXPECT_TRUE(kQueryEncoder.NeedsEncoding("ab-"));
  EXPECT_FALSE(kQueryEncoder.NeedsEncoding("ab9"));
}

TEST(PercentEncoderTest, BufferFormsReturnTheInputWhenNothingIsToDo) {
  std::string buffer = "stale";
  const std::string plain = "plain";
  absl::string_view view = kPathSegmentEncoder.EncodeWithBuffer(plain, &buffer);
  // Equal pointers prove that the view refers to the input and not to a copy with the same text.
  EXPECT_EQ(view.data(), plain.data());
  EXPECT_EQ(buffer, "stale");

  view = kPathSegmentEncoder.EncodeWithBuffer("a b", &buffer);
  EXPECT_EQ(view, "a%20b");
  EXPECT_EQ(view.data(), buffer.data());
  // The buffer still holds "a%20b" from the call before, so this also checks that old contents are
  // replaced, not appended to.
  EXPECT_EQ(kPathSegmentEncoder.ForceEncodeWithBuffer("xy", &buffer), "xy");

  absl::StatusOr<absl::string_view> decoded = PercentEncoder::DecodeWithBuffer(plain, &buffer);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->data(), plain.data());
  decoded = PercentEncoder::DecodeWithBuffer("a%2fb", &buffer);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, "a/b");
  decoded = PercentEncoder::ForceDecodeWithBuffer("abc", &buffer);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, "abc");
}

TEST(PercentEncoderTest, DecodesBothHexCasesAndLeavesPlusAlone) {
  struct Case {
    std::string in, out;
  };
  // Decoding makes a single pass, so "%2525" gives "%25" and not "%". The expected NUL is built
  // with a count because a "\0" literal would convert to an empty string.
  const Case cases[] = {
      {"", ""},          {"a+b", "a+b"},       {"%41%4a%4A", "AJJ"},
      {"%00", std::string(1, '\0')},           {"%C3%A9", "\xC3\xA9"},
      {"100%25", "100%"}, {"%2525", "%25"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<std::string> decoded = PercentEncoder::Decode(c.in);
    ASSERT_TRUE(decoded.ok()) << c.in;
    EXPECT_EQ(*decoded, c.out) << c.in;
  }
  EXPECT_TRUE(PercentEncoder::NeedsDecoding("a%"));
  EXPECT_FALSE(PercentEncoder::NeedsDecoding("a+b"));
}

TEST(PercentEncoderTest, RefusesBrokenEscapesNamingTheWholeInput) {
  struct Case {
    std::string in, message;
  };
  // Too few characters after "%" and characters that are not hex digits have separate messages.
  // The newline of the third input is expected back as a backslash and an "n".
  const Case cases[] = {
      {"a%2", "Expected two hexadecimal characters after percent sign: a%2"},
      {"%", "Expected two hexadecimal characters after percent sign: %"},
      {"x\n%zz", "Invalid hexadecimal digits after percent sign: x\\n%zz"},
      {"%4g", "Invalid hexadecimal digits after percent sign: %4g"},
  };
  for (const Case& c : cases) {
    absl::StatusOr<std::string> decoded = PercentEncoder::Decode(c.in);
    EXPECT_EQ(decoded.status().code(), absl::StatusCode::kInvalidArgument) << c.in;
    EXPECT_EQ(decoded.status().message(), c.message);
    std::string buffer;
    EXPECT_EQ(PercentEncoder::DecodeWithBuffer(c.in, &buffer).status(), decoded.status());
  }
}

TEST(PercentEncoderTest, RandomBytesRoundTripThroughEverySet) {
  // The fixed seed repeats the same inputs from run to run with a given standard library. Lengths
  // cycle through 0 to 36, so empty text is covered too.
  std::mt19937 rng(29);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 200; ++round) {
    std::string text(round % 37, '\0');
    for (char& c : text) c = static_cast<char>(byte(rng));
    for (const PercentEncoder* encoder :
         {&kAuthorityEncoder, &kPathSegmentEncoder, &kQueryEncoder, &kFragmentEncoder}) {
      absl::StatusOr<std::string> back = PercentEncoder::Decode(encoder->Encode(text));
      ASSERT_TRUE(back.ok());
      EXPECT_EQ(*back, text);
    }
  }
}

}  // namespace
}  // namespace search_common
