#include "compat/sentencepiece/internal/normalizer.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "compat/darts_clone/darts_test_builder.h"
#include "compat/sentencepiece/sentencepiece_model.pb.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "darts.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/inputs/utf8_encode.h"

namespace sentencepiece {
namespace internal {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Lines that exercise the character map and the whitespace rules.
const std::vector<std::string>& NormalizerTestLines() {
  static const auto* lines = new std::vector<std::string>{
      "hello world",
      "  hello   world  ",
      "\xE3\x80\x80ideographic\xE3\x80\x80space\xE3\x80\x80",
      "tab\tand\t\tmore\t",
      "caf\x65\xCC\x81 cr\xC3\xA8me na\xC3\xAFve",  // decomposed e-acute
      "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\x91\xEF\xBC\x92 "
      "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85",  // full/half-width
      "\xEF\xAC\x81 \xC7\x85 \xE2\x84\x96 \xE2\x85\xA2",   // fi, Dz, No, III
      "\xE6\x9D\xB1\xE4\xBA\xAC \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
      "a\xED\xA0\x80"
      "b\xC0\x80"
      "c\xF4\x90\x80\x80"
      "d\xE2\x82",  // bad UTF-8
      "\x01\x02 control \x7F chars \xC2\xA0 nbsp",
      "   ",
      "x",
  };
  return *lines;
}

std::string NormalizeAll(const Normalizer& normalizer,
                         const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    std::string normalized;
    std::vector<size_t> norm_to_orig;
    const absl::Status s =
        normalizer.Normalize(line, &normalized, &norm_to_orig);
    EXPECT_TRUE(s.ok()) << s;
    // Offsets: one per byte and the end, never backwards, inside the input.
    EXPECT_EQ(norm_to_orig.size(), normalized.size() + 1) << line;
    for (size_t i = 0; i < norm_to_orig.size(); ++i) {
      EXPECT_LE(norm_to_orig[i], line.size()) << line;
      if (i > 0) {
        EXPECT_LE(norm_to_orig[i - 1], norm_to_orig[i]) << line;
      }
    }
    absl::StrAppend(&out, normalized, "\n");
  }
  return out;
}

ModelProto LoadModelProtoForNormalizerTest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  ModelProto proto;
  EXPECT_TRUE(proto.ParseFromString(bytes)) << path;
  return proto;
}

TEST(NormalizerTest, MatchesSpmNormalize) {
  for (const char* rule : {"nmt_nfkc", "identity"}) {
    for (const char* spaces : {"true", "false"}) {
      std::string error;
      const std::string model = CachedSpmModelForTest(
          {"--vocab_size=200", "--hard_vocab_limit=false",
           absl::StrCat("--normalization_rule_name=", rule),
           absl::StrCat("--remove_extra_whitespaces=", spaces)},
          &error);
      ASSERT_FALSE(model.empty()) << error;
      const ModelProto proto = LoadModelProtoForNormalizerTest(model);
      Normalizer normalizer(proto.normalizer_spec(), TrainerSpec());
      ASSERT_TRUE(normalizer.status().ok()) << normalizer.status();
      const absl::StatusOr<std::string> want = RunSpmToolForTest(
          {"spm_normalize", "--model=" + model, "--use_internal_normalization"},
          absl::StrJoin(NormalizerTestLines(), "\n") + "\n");
      ASSERT_TRUE(want.ok()) << want.status();
      EXPECT_EQ(NormalizeAll(normalizer, NormalizerTestLines()), *want)
          << rule << " remove_extra_whitespaces=" << spaces;
    }
  }
}

TEST(NormalizerTest, ReadsEveryRuleOfTheNfkcMap) {
  // The map spm_train wrote, read through our darts-clone reader, against
  // spm_normalize's own listing of it (source and target code points).
  std::string error;
  const std::string model = CachedSpmModelForTest(
      {"--vocab_size=200", "--hard_vocab_limit=false"}, &error);
  ASSERT_FALSE(model.empty()) << error;
  const ModelProto proto = LoadModelProtoForNormalizerTest(model);
  const std::string& charsmap = proto.normalizer_spec().precompiled_charsmap();
  ASSERT_GT(charsmap.size(), 4u);
  uint32_t trie_bytes;
  std::memcpy(&trie_bytes, charsmap.data(), 4);
  Darts::DoubleArray trie;
  trie.set_array(charsmap.data() + 4, trie_bytes / 4);
  const char* replacements = charsmap.data() + 4 + trie_bytes;

  const absl::StatusOr<std::string> tsv = RunSpmToolForTest(
      {"spm_normalize", "--model=" + model, "--decompile"}, "");
  ASSERT_TRUE(tsv.ok()) << tsv.status();
  auto utf8 = [](absl::string_view hex_list) {
    std::string out;
    for (absl::string_view hex :
         absl::StrSplit(hex_list, ' ', absl::SkipEmpty())) {
      uint32_t c = 0;
      EXPECT_TRUE(absl::SimpleHexAtoi(hex, &c)) << hex;
      out += EncodeUtf8(c);
    }
    return out;
  };
  int rules = 0;
  for (absl::string_view line : absl::StrSplit(*tsv, '\n', absl::SkipEmpty())) {
    const std::vector<absl::string_view> fields = absl::StrSplit(line, '\t');
    ASSERT_GE(fields.size(), 2u) << line;
    const std::string source = utf8(fields[0]);
    const int value = trie.exactMatchSearch<int>(source.data(), source.size());
    ASSERT_GE(value, 0) << line;
    ASSERT_EQ(std::string(replacements + value), utf8(fields[1])) << line;
    ++rules;
  }
  EXPECT_GT(rules, 10000);
}

TEST(NormalizerTest, OffsetsPointAtTheInputEachByteCameFrom) {
  // Identity map, default whitespace rules. The first space of a run stands
  // for the run; the end points at where trailing spaces begin.
  NormalizerSpec spec;
  Normalizer normalizer(spec, TrainerSpec());
  std::string normalized;
  std::vector<size_t> norm_to_orig;
  ASSERT_TRUE(
      normalizer.Normalize("  a  b  ", &normalized, &norm_to_orig).ok());
  EXPECT_EQ(normalized,
            "\xE2\x96\x81"
            "a"
            "\xE2\x96\x81"
            "b");
  EXPECT_THAT(norm_to_orig, ElementsAreArray({2, 2, 2, 2, 3, 3, 3, 5, 6}));

  // Only spaces, or nothing: no text, the end after the spaces.
  ASSERT_TRUE(normalizer.Normalize("   ", &normalized, &norm_to_orig).ok());
  EXPECT_EQ(normalized, "");
  EXPECT_THAT(norm_to_orig, ElementsAreArray({3}));
  ASSERT_TRUE(normalizer.Normalize("", &normalized, &norm_to_orig).ok());
  EXPECT_THAT(norm_to_orig, ElementsAreArray({0}));

  // Whitespace as a suffix: the dummy space goes at the end.
  TrainerSpec suffix;
  suffix.set_treat_whitespace_as_suffix(true);
  Normalizer suffix_normalizer(spec, suffix);
  ASSERT_TRUE(
      suffix_normalizer.Normalize(" a b ", &normalized, &norm_to_orig).ok());
  EXPECT_EQ(normalized,
            "a"
            "\xE2\x96\x81"
            "b"
            "\xE2\x96\x81");

  // Everything kept: no dummy space, runs stay, spaces not escaped.
  NormalizerSpec raw;
  raw.set_add_dummy_prefix(false);
  raw.set_remove_extra_whitespaces(false);
  raw.set_escape_whitespaces(false);
  Normalizer raw_normalizer(raw, TrainerSpec());
  ASSERT_TRUE(
      raw_normalizer.Normalize(" a  b ", &normalized, &norm_to_orig).ok());
  EXPECT_EQ(normalized, " a  b ");
  EXPECT_THAT(norm_to_orig, ElementsAreArray({0, 1, 2, 3, 4, 5, 6}));
}

TEST(NormalizerTest, UserDefinedSymbolsAreKeptAsTheyAre) {
  // A map that lower-cases A and B, and symbols that contain them.
  const std::vector<uint32_t> units =
      BuildDoubleArrayForTest({{"A", 0}, {"B", 2}});
  std::string charsmap(4, '\0');
  const uint32_t trie_bytes = static_cast<uint32_t>(units.size() * 4);
  std::memcpy(charsmap.data(), &trie_bytes, 4);
  charsmap.append(reinterpret_cast<const char*>(units.data()), trie_bytes);
  charsmap.append("a\0b\0", 4);
  NormalizerSpec spec;
  spec.set_precompiled_charsmap(charsmap);
  Normalizer normalizer(spec, TrainerSpec());
  ASSERT_TRUE(normalizer.status().ok()) << normalizer.status();
  PrefixMatcher matcher({"AB", "ABBA", "<B>"});
  normalizer.SetPrefixMatcher(&matcher);
  std::string normalized;
  std::vector<size_t> norm_to_orig;
  ASSERT_TRUE(
      normalizer.Normalize("ABBAB <B>AB BA", &normalized, &norm_to_orig).ok());
  EXPECT_EQ(normalized,
            "\xE2\x96\x81"
            "ABBA"
            "b"
            "\xE2\x96\x81"
            "<B>"
            "AB"
            "\xE2\x96\x81"
            "ba");

  bool found;
  EXPECT_EQ(matcher.PrefixMatch("ABBAX", &found), 4);
  EXPECT_TRUE(found);
  EXPECT_EQ(matcher.PrefixMatch("\xC3\xA9x", &found), 2);
  EXPECT_FALSE(found);
  EXPECT_EQ(matcher.PrefixMatch("\xE6\x9D", &found), 2);  // cut-off character
  EXPECT_FALSE(found);
}

TEST(NormalizerTest, BrokenCharacterMapsAreErrorsNotCrashes) {
  const std::vector<uint32_t> units =
      BuildDoubleArrayForTest({{"a", 0}, {"b", 40}});
  auto charsmap_of = [&units](uint32_t trie_bytes, absl::string_view blob) {
    std::string charsmap(4, '\0');
    std::memcpy(charsmap.data(), &trie_bytes, 4);
    charsmap.append(reinterpret_cast<const char*>(units.data()),
                    units.size() * 4);
    charsmap.append(blob.data(), blob.size());
    return charsmap;
  };
  const uint32_t size = static_cast<uint32_t>(units.size() * 4);
  struct Case {
    std::string charsmap;
    const char* input;
    const char* error;
  };
  const Case cases[] = {
      {"ab", "a", "does not fit"},
      {charsmap_of(size + 4, std::string("x\0", 2)), "a", "does not fit"},
      {charsmap_of(size - 2, std::string("x\0", 2)), "a", "does not fit"},
      {charsmap_of(size, "xy"), "a", "not terminated"},
      // "b" points past the replacements.
      {charsmap_of(size, std::string("x\0", 2)), "ab",
       "outside its replacements"},
  };
  for (const Case& c : cases) {
    NormalizerSpec spec;
    spec.set_precompiled_charsmap(c.charsmap);
    Normalizer normalizer(spec, TrainerSpec());
    GuardedBuffer input(c.input);
    std::string normalized;
    std::vector<size_t> norm_to_orig;
    const absl::Status s =
        normalizer.Normalize(input.view(), &normalized, &norm_to_orig);
    EXPECT_EQ(s.code(), absl::StatusCode::kInvalidArgument) << c.error;
    EXPECT_THAT(s.message(), HasSubstr(c.error));
  }
}

TEST(NormalizerTest, ReadsNoFurtherThanItsInput) {
  std::string error;
  const std::string model = CachedSpmModelForTest(
      {"--vocab_size=200", "--hard_vocab_limit=false"}, &error);
  ASSERT_FALSE(model.empty()) << error;
  const ModelProto proto = LoadModelProtoForNormalizerTest(model);
  Normalizer normalizer(proto.normalizer_spec(), TrainerSpec());
  PrefixMatcher matcher({"\xEF\xBC\xA1\xEF\xBC\xA2", "<tag>"});
  normalizer.SetPrefixMatcher(&matcher);
  for (const std::string& line : NormalizerTestLines()) {
    for (size_t cut = 0; cut <= line.size(); ++cut) {
      GuardedBuffer input(absl::string_view(line).substr(0, cut));
      std::string normalized;
      std::vector<size_t> norm_to_orig;
      EXPECT_TRUE(
          normalizer.Normalize(input.view(), &normalized, &norm_to_orig).ok());
    }
  }
}

}  // namespace
}  // namespace internal
}  // namespace sentencepiece
