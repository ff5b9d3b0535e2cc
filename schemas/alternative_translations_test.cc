// Alternative translations with their groups.
#include "schemas/alternative_translations.pb.h"

#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace {

using ::google::protobuf::Message;
using ::tolva_testing::As;
using ::tolva_testing::Made;
using ::tolva_testing::Parses;

TEST(AlternativeTranslationsSchemaTest, Bytes) {
  // The expected bytes are hex, split at field borders where that helps. An alternative is a
  // group, so it has no length: 1b opens field 3 and 1c closes it. The first case is uninitialized
  // because the outer text_1 is required as well.
  tolva_testing::ExpectWrittenCases({
      {"an alternative with only its required text",
       Made<AlternativeTranslations>([](auto& a) { a.add_alternative()->set_text_5("a"); }),
       "1b2a01611c", [](const Message& m) { EXPECT_FALSE(m.IsInitialized()); }},
      {"the required text, an alternative and offsets", Made<AlternativeTranslations>([](auto& a) {
         // The offsets are group 14, opened by 73 and closed by 74. Field 16 is the first whose
         // tag takes two bytes: 16 << 3 = 128, written 8001.
         auto* offsets = a.add_srcunicodeoffsets();
         offsets->set_value_15(1);
         offsets->set_value_16(2);
         a.add_alternative()->set_text_5("");
         a.set_text_1("t");
       }),
       "0a0174" "1b2a001c" "737801800102" "74",
       [](const Message& m) { EXPECT_TRUE(m.IsInitialized()); }},
      {"field numbers of the groups in the enclosing range",
       Made<AlternativeTranslations>([](auto& a) {
         // Output follows field numbers, not the order of the calls: values_26 is set last, yet
         // its tag d001 comes right after the text, before fields 29, 30 and 31.
         auto* alternative = a.add_alternative();
         alternative->set_text_5("a");
         alternative->add_backend_types(BACKEND_NMT);
         alternative->add_backend_infos()->set_backend_type(BACKEND_C2C);
         alternative->set_enum_31(translating::CONTEXT_GENDER_UNDEFINED);
         alternative->add_values_26(1);
         alternative->add_values_26(2);
       }),
       "1b" "2a0161" "d00101" "d00102" "e80103" "f2010208" "07" "f80105" "1c"},
      {"offsets with only the first value",
       Made<AlternativeTranslations>([](auto& a) {
         // value_16 is required too, so one incomplete group leaves the whole message
         // uninitialized although text_1 is set.
         a.set_text_1("t");
         a.add_srcunicodeoffsets()->set_value_15(1);
       }),
       "0a0174" "73780174", [](const Message& m) { EXPECT_FALSE(m.IsInitialized()); }},
  });
  tolva_testing::ExpectReadCases({
      {"a backend type without a name stays with the alternative",
       &AlternativeTranslations::default_instance(), "0a0174" "1b2a0161e801091c",
       [](const Message& m) {
         // e80109 is field 29 with the number 9. Proto2 enums are closed, so an unnamed number
         // moves to the unknown fields of the message being read, here the group, and is written
         // back from there.
         const auto& alternative = As<AlternativeTranslations>(m).alternative(0);
         EXPECT_EQ(alternative.backend_types_size(), 0);
         EXPECT_EQ(alternative.unknown_fields().field_count(), 1);
         EXPECT_EQ(As<AlternativeTranslations>(m).unknown_fields().field_count(), 0);
       },
       "0a0174" "1b2a0161e801091c"},
      {"a gender beyond 5 stays unknown", &AlternativeTranslations::default_instance(),
       "0a0174" "1b2a0161f801061c",
       [](const Message& m) {
         EXPECT_FALSE(As<AlternativeTranslations>(m).alternative(0).has_enum_31());
       },
       "0a0174" "1b2a0161f801061c"},
      {"an alternative without its text", &AlternativeTranslations::default_instance(),
       "0a0174" "1b1c",
       [](const Message& m) { EXPECT_FALSE(As<AlternativeTranslations>(m).alternative(0).has_text_5()); },
       "0a0174" "1b1c", Parses::kPartially},
  });
}

TEST(AlternativeTranslationsSchemaTest, ClearRestoresTheTrueDefault) {
  AlternativeTranslations translations;
  EXPECT_TRUE(translations.flag_18());
  EXPECT_FALSE(translations.has_flag_18());
  // False is the opposite of the default, so a Clear that merely zeroed the field would fail
  // below.
  translations.set_flag_18(false);
  translations.Clear();
  EXPECT_TRUE(translations.flag_18());
  EXPECT_FALSE(translations.has_flag_18());
}

TEST(AlternativeTranslationsSchemaTest, EveryMessage) {
  // Passing the file descriptor instead of one type gives the helpers the whole schema file.
  const auto* file = AlternativeTranslations::descriptor()->file();
  tolva_testing::ExpectDefaultsWhileAbsent(file, {{"AlternativeTranslations", 18, "true"}});
  tolva_testing::ExpectFilledMessagesRoundTrip(file);
  tolva_testing::ExpectUnknownEnumNumbersKept(file);
}

}  // namespace
