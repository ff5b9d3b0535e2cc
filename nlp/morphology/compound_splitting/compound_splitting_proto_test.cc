// The wire form of the compound-splitting messages: packages are built
// elsewhere and must be read byte for byte.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"
#include "testing/translator_data/compound_vocabulary_writer.h"
#include "testing/protos/proto_round_trip.h"

namespace nlp {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A varint field of `number`.
std::string Varint(uint64_t value) {
  // Seven bits go out per byte, lowest first, with the top bit set on each byte that has a
  // successor: 300 gives AC 02. The test comes after the write, so 0 still yields one byte. No
  // field tag is written; callers add it.
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out.push_back(static_cast<char>(byte));
  } while (value != 0);
  return out;
}

// Language 8, lengths 3 and 20: the required fields.
const std::string kRequired = std::string("\x08\x08\x18\x03\x20\x14", 6);

// An unset submessage is read through its default instance, so has_weights() stays false while
// word_cost() gives 20 and substitution_cost() gives 1.
TEST(CompoundSplittingProtoTest, AbsentWeightsAndMorphemesReadTheirDefaults) {
  CompoundVocabulary vocabulary;
  ASSERT_TRUE(vocabulary.ParseFromString(kRequired));
  EXPECT_FALSE(vocabulary.has_weights());
  const CompoundWeights& w = vocabulary.weights();
  EXPECT_EQ(w.word_cost(), 20.0f);
  EXPECT_EQ(w.spare_weight(), 0.0f);
  EXPECT_EQ(w.joint_morpheme_cost(), 0.0f);
  EXPECT_EQ(w.substitution_cost(), 1.0f);
  EXPECT_EQ(w.end_morpheme_cost(), 0.0f);
  EXPECT_THAT(vocabulary.morphemes().joint_morphemes(), IsEmpty());
  EXPECT_THAT(vocabulary.morphemes().separable_suffixes(), IsEmpty());
  // Each required field missing fails the parse.
  for (const std::string& missing :
       {std::string("\x18\x03\x20\x14", 4), std::string("\x08\x08\x20\x14", 4),
        std::string("\x08\x08\x18\x03", 4)}) {
    // ParseFromString clears the message first, so values from the earlier parse cannot stand in
    // for the field each string omits.
    EXPECT_FALSE(vocabulary.ParseFromString(missing));
  }
}

TEST(CompoundSplittingProtoTest, HashedWordsArePackedAndReadEitherWay) {
  CompoundVocabulary vocabulary;
  ASSERT_TRUE(vocabulary.ParseFromString(kRequired));
  const uint64_t a = tolva_testing::PackedCompoundWord("haus", 100);
  const uint64_t b = 300;
  vocabulary.add_hashed_words(a);
  vocabulary.add_hashed_words(b);
  vocabulary.add_exception_hashes(7);
  // A 64-bit varint takes at most ten bytes and 300 takes two, so the length stays under 128 and
  // fits the single length byte written below.
  const std::string packed_words = Varint(a) + Varint(b);
  const std::string expected = std::string("\x08\x08\x12", 3) +
                               static_cast<char>(packed_words.size()) + packed_words +
                               std::string("\x18\x03\x20\x14\x52\x01\x07", 7);
  EXPECT_EQ(vocabulary.SerializeAsString(), expected);

  CompoundVocabulary unpacked;
  // Tags 10 and 50 are fields 2 and 10 as plain varints, one tag per element, where the packed
  // form above has tags 12 and 52. Parsers accept both forms, and fields in any order, so field 2
  // may follow field 4.
  ASSERT_TRUE(unpacked.ParseFromString(kRequired + "\x10" + Varint(a) + "\x10" + Varint(b) +
                                       "\x50\x07"));
  EXPECT_THAT(unpacked.hashed_words(), ElementsAre(a, b));
  EXPECT_THAT(unpacked.exception_hashes(), ElementsAre(7));
  tolva_testing::ExpectRoundTrips(vocabulary);
}

TEST(CompoundSplittingProtoTest, WeightsAndMorphemesInFieldOrder) {
  CompoundWeights weights;
  weights.set_word_cost(1.0f);
  weights.set_spare_weight(1.0f);
  weights.set_joint_morpheme_cost(1.0f);
  // 1.0 is already this field's default, yet it is still written: presence decides, not the value.
  weights.set_substitution_cost(1.0f);
  weights.set_end_morpheme_cost(1.0f);
  // 1.0f is 3F800000, stored low byte first. The explicit length is needed because the literal
  // starts with zero bytes.
  const std::string one("\x00\x00\x80\x3f", 4);
  EXPECT_EQ(weights.SerializeAsString(),
            "\x0d" + one + "\x15" + one + "\x1d" + one + "\x25" + one + "\x2d" + one);

  CompoundMorphemes morphemes;
  // Added first but expected last: output follows field numbers, and tag 3A is field 7.
  morphemes.add_separable_suffixes("g");
  morphemes.add_joint_morphemes("a");
  morphemes.add_joint_morphemes("b");
  morphemes.add_substitutions("c/d");
  // The literals are split because a hex escape would otherwise take a following a, b or c as
  // another digit.
  EXPECT_EQ(morphemes.SerializeAsString(), "\x0a\x01" "a" "\x0a\x01" "b" "\x1a\x03" "c/d"
                                           "\x3a\x01" "g");
}

TEST(CompoundSplittingProtoTest, APhaseOutsideTheEnumIsKeptAsUnknown) {
  CompoundPhaseSpec phase;
  // The partial calls are needed because phase is required and the value 3 does not set it. The
  // value stays in the unknown fields and is written back unchanged.
  ASSERT_TRUE(phase.ParsePartialFromString(std::string("\x08\x03", 2)));
  EXPECT_FALSE(phase.has_phase());
  EXPECT_EQ(phase.phase(), CompoundPhaseSpec::CS_VOCAB);
  EXPECT_FALSE(phase.IsInitialized());
  EXPECT_EQ(phase.SerializePartialAsString(), std::string("\x08\x03", 2));
  // Closed-enum values parse as usual.
  ASSERT_TRUE(phase.ParseFromString(std::string("\x08\x02", 2)));
  EXPECT_EQ(phase.phase(), CompoundPhaseSpec::CS_MERGE);

  EXPECT_TRUE(CompoundPhaseSpec_CSPhaseTypes_IsValid(2));
  EXPECT_FALSE(CompoundPhaseSpec_CSPhaseTypes_IsValid(3));
  EXPECT_EQ(CompoundPhaseSpec_CSPhaseTypes_Name(CompoundPhaseSpec::CS_PARTS), "CS_PARTS");
  CompoundPhaseSpec_CSPhaseTypes parsed;
  EXPECT_TRUE(CompoundPhaseSpec_CSPhaseTypes_Parse("CS_MERGE", &parsed));
  EXPECT_EQ(parsed, CompoundPhaseSpec::CS_MERGE);
  EXPECT_FALSE(CompoundPhaseSpec_CSPhaseTypes_Parse("CS_SPLIT", &parsed));
}

TEST(CompoundSplittingProtoTest, ParameterSpecsWriteOnlyWhatIsSetAndGroupsAsGroups) {
  CompoundParameterSpec spec;
  spec.set_text1("x");
  EXPECT_EQ(spec.SerializeAsString(), "\x0a\x01x");
  EXPECT_EQ(spec.int3(), 4);
  EXPECT_EQ(spec.int4(), 30);
  EXPECT_EQ(spec.int5(), 4);
  EXPECT_EQ(spec.int6(), 500);
  EXPECT_TRUE(spec.flag8());
  EXPECT_FALSE(spec.flag9());
  EXPECT_TRUE(spec.flag10());
  EXPECT_FALSE(spec.flag11() || spec.flag12() || spec.flag13());

  CompoundParameterSpec_Dictionaries* dictionaries = spec.add_dictionaries();
  dictionaries->set_text21("p");
  EXPECT_FALSE(spec.IsInitialized());
  dictionaries->set_text22("q");
  ASSERT_TRUE(spec.IsInitialized());
  // A group has start and end tags and no length: A3 01 is 163, field 20 with wire type 3, and A4
  // 01 closes it with wire type 4.
  EXPECT_EQ(spec.SerializeAsString(),
            "\x0a\x01x" "\xa3\x01" "\xaa\x01\x01p" "\xb2\x01\x01q" "\xa4\x01");

  CompoundFinalizeParameterSpec finalize;
  CompoundFinalizeParameterSpec_Filters* filters = finalize.add_filters();
  EXPECT_FALSE(finalize.IsInitialized());
  filters->set_text2("f");
  EXPECT_EQ(filters->int3(), 2);
  // The default int3 is readable but not written. Tags 0B and 0C open and close group field 1.
  EXPECT_EQ(finalize.SerializeAsString(), "\x0b" "\x12\x01" "f" "\x0c");
  tolva_testing::ExpectRoundTrips(spec);
  tolva_testing::ExpectRoundTrips(finalize);
}

}  // namespace
}  // namespace nlp
