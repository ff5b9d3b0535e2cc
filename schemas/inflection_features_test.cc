// The lexical inflection features.
#include "schemas/inflection_features.pb.h"

#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace nlp_lex {
namespace {

using ::google::protobuf::Message;
using ::tolva_testing::As;
using ::tolva_testing::Made;

TEST(InflectionFeaturesSchemaTest, Bytes) {
  // The hex is a tag followed by a value, where the tag is the field number times 8 plus the wire
  // type, 0 for these enumerations. Field 3 gives 0x18. Field 16 gives 128, which no longer fits
  // the seven bits of one varint byte and becomes 80 01; field 17 gives 136, or 88 01. Setting a
  // field marks it present, so it is written even when the value equals the default or is zero.
  tolva_testing::ExpectWrittenCases({
      {"a default value set is written",
       Made<InflectionFeatures>([](auto& f) { f.set_animacy(ANIMATE); }), "0801",
       [](const Message& m) { EXPECT_TRUE(As<InflectionFeatures>(m).has_animacy()); }},
      {"a zero default set is written",
       Made<InflectionFeatures>([](auto& f) { f.set_grammatical_case(NONE); }), "1800"},
      {"field 16 takes a two-byte tag",
       Made<InflectionFeatures>([](auto& f) { f.set_infinitive_number(INFINITIVE_V); }), "800105"},
      {"field 17 takes a two-byte tag",
       Made<InflectionFeatures>([](auto& f) { f.set_precedes(VOWEL); }), "880101"},
  });
  // These enumerations are closed: a number without a name does not reach the field but goes to
  // the unknown fields, so that writing the message again loses nothing. The last string of a case
  // is the expected output.
  tolva_testing::ExpectReadCases({
      {"an animacy without a name stays unknown", &InflectionFeatures::default_instance(), "0803",
       [](const Message& m) {
         // The number 3 is past INANIMATE, so the field stays absent and ANIMATE is the default
         // showing through, not a value that was read.
         EXPECT_FALSE(As<InflectionFeatures>(m).has_animacy());
         EXPECT_EQ(As<InflectionFeatures>(m).animacy(), ANIMATE);
       },
       "0803"},
      {"an unknown case is written after the known fields", &InflectionFeatures::default_instance(),
       "1822" "2802",
       [](const Message& m) {
         // 0x22 is 34, one past OBLIQUE. The gender behind it is still read, and since unknown
         // fields are written last, the two pairs change places in the output.
         EXPECT_FALSE(As<InflectionFeatures>(m).has_grammatical_case());
         EXPECT_EQ(As<InflectionFeatures>(m).gender(), FEMININE);
       },
       "2802" "1822"},
      {"a second value of precedes stays unknown", &InflectionFeatures::default_instance(),
       "880102", [](const Message& m) { EXPECT_FALSE(As<InflectionFeatures>(m).has_precedes()); },
       "880102"},
  });
}

TEST(InflectionFeaturesSchemaTest, MergeCopiesExactlyTheSetFields) {
  InflectionFeatures into;
  into.set_tense(PAST);
  into.set_person(THIRD);
  InflectionFeatures from;
  // NONE_PERSON is number 0. Merging goes by presence and not by value, so this zero still
  // replaces THIRD.
  from.set_person(NONE_PERSON);
  from.set_voice(ACTIVE);
  into.MergeFrom(from);
  // The source has no tense, so the target's own one stays.
  EXPECT_EQ(into.tense(), PAST);
  EXPECT_TRUE(into.has_person());
  EXPECT_EQ(into.person(), NONE_PERSON);
  EXPECT_TRUE(into.has_voice());
  // A field that neither side has set must not become present through merging.
  EXPECT_FALSE(into.has_mood());
}

TEST(InflectionFeaturesSchemaTest, ANameOfOneCategoryIsNotOneOfAnother) {
  Degree degree = SUPERLATIVE;
  // The Degree value is called POSITIVE_DEGREE, because enumeration values share the scope around
  // their type and POSITIVE is taken by Polarity. A failed parse leaves the output variable as it
  // was, which the next check relies on.
  EXPECT_FALSE(Degree_Parse("POSITIVE", &degree));
  EXPECT_EQ(degree, SUPERLATIVE);
  Polarity polarity = NEGATIVE;
  ASSERT_TRUE(Polarity_Parse("POSITIVE", &polarity));
  EXPECT_EQ(polarity, POSITIVE);
}

TEST(InflectionFeaturesSchemaTest, EveryMessageAndEnumeration) {
  // The checks below take the whole schema file's descriptor, so they can find its messages and
  // enumerations by reflection instead of from a list kept here.
  const auto* file = InflectionFeatures::descriptor()->file();
  tolva_testing::ExpectDefaultsWhileAbsent(file, {});
  tolva_testing::ExpectFilledMessagesRoundTrip(file);
  tolva_testing::ExpectUnknownEnumNumbersKept(file);
  // An entry holds the helpers of one enumeration, its ranges of valid numbers with both ends
  // included, and sample numbers with their names. An empty name stands for a number outside the
  // range, such as 34 after the cases 0 to 33. Only case, gender and person start at 0; the others
  // start at 1. A value added to the schema needs its range widened here too.
  tolva_testing::ExpectEnumHelpers(
      file,
      {{TOLVA_ENUM_HELPERS(Animacy), {{1, 2}}, {{1, "ANIMATE"}, {2, "INANIMATE"}, {3, ""}}},
       {TOLVA_ENUM_HELPERS(InflectionAspect),
        {{1, 4}},
        {{1, "AGENT"}, {2, "IMPERFECTIVE"}, {3, "PASSIVE_ASPECT"}, {4, "PERFECTIVE"}}},
       {TOLVA_ENUM_HELPERS(GrammaticalCase),
        {{0, 33}},
        {{0, "NONE"},
         {1, "ABESSIVE"},
         {10, "GENITIVE"},
         {16, "NOMINATIVE"},
         {17, "PARTITIVE"},
         {29, "TEMPORALLY_DISTRIBUTIVE"},
         {33, "OBLIQUE"},
         {34, ""}}},
       {TOLVA_ENUM_HELPERS(Degree),
        {{1, 3}},
        {{1, "COMPARATIVE"}, {2, "POSITIVE_DEGREE"}, {3, "SUPERLATIVE"}}},
       {TOLVA_ENUM_HELPERS(Gender),
        {{0, 5}},
        {{0, "GENDER_UNSPECIFIED"},
         {1, "MASCULINE"},
         {2, "FEMININE"},
         {3, "NEUTRAL"},
         {4, "MASCULINE_OR_FEMININE"},
         {5, "UNDEFINED_GENDER"}}},
       {TOLVA_ENUM_HELPERS(Mood),
        {{1, 5}},
        {{1, "CONDITIONAL"}, {2, "IMPERATIVE"}, {3, "INDICATIVE"}, {4, "POTENTIAL"},
         {5, "SUBJUNCTIVE"}}},
       {TOLVA_ENUM_HELPERS(NonfiniteForm),
        {{1, 3}},
        {{1, "GERUND"}, {2, "INFINITIVE"}, {3, "PARTICIPLE"}}},
       {TOLVA_ENUM_HELPERS(Number), {{1, 3}}, {{1, "PLURAL_NUMBER"}, {2, "SINGULAR"}, {3, "DUAL"}}},
       {TOLVA_ENUM_HELPERS(Person),
        {{0, 3}},
        {{0, "NONE_PERSON"}, {1, "FIRST"}, {2, "SECOND"}, {3, "THIRD"}, {4, ""}}},
       {TOLVA_ENUM_HELPERS(Polarity), {{1, 2}}, {{1, "POSITIVE"}, {2, "NEGATIVE"}}},
       {TOLVA_ENUM_HELPERS(Referent), {{1, 2}}, {{1, "PERSONAL"}, {2, "IMPERSONAL"}}},
       {TOLVA_ENUM_HELPERS(Strength),
        {{1, 4}},
        {{1, "MIXED"}, {2, "STRONG"}, {3, "WEAK"}, {4, "ZERO"}}},
       {TOLVA_ENUM_HELPERS(Tense),
        {{1, 6}},
        {{1, "FUTURE"}, {2, "IMPERFECT"}, {3, "PAST"}, {4, "PLUPERFECT"}, {5, "PRESENT"},
         {6, "PRETERITE"}}},
       {TOLVA_ENUM_HELPERS(ImperfectSuffix), {{1, 2}}, {{1, "IMPERFECT_RA"}, {2, "IMPERFECT_SE"}}},
       {TOLVA_ENUM_HELPERS(Voice), {{1, 2}}, {{1, "ACTIVE"}, {2, "PASSIVE_VOICE"}}},
       {TOLVA_ENUM_HELPERS(InfinitiveNumber),
        {{1, 5}},
        {{1, "INFINITIVE_I"}, {2, "INFINITIVE_II"}, {3, "INFINITIVE_III"}, {4, "INFINITIVE_IV"},
         {5, "INFINITIVE_V"}}},
       {TOLVA_ENUM_HELPERS(Precedes), {{1, 1}}, {{1, "VOWEL"}, {2, ""}}},
       {TOLVA_ENUM_HELPERS(Formality),
        {{1, 4}},
        {{1, "UNDEFINED_FORMALITY"}, {2, "FORMAL"}, {3, "INFORMAL"}, {4, "DOES_NOT_APPLY"}}}});
}

}  // namespace
}  // namespace nlp_lex
