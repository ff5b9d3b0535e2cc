// Errors, engines and backends; the health check; sentence mappings with
// their alignments and the engines' debug information.
#include "schemas/translation_engine.pb.h"

#include "gtest/gtest.h"
#include "schemas/sentence_alignment.pb.h"
#include "schemas/supported_features.pb.h"
#include "schemas/translation_engine_debug_info.pb.h"
#include "testing/protos/proto_round_trip.h"
#include "testing/protos/proto_schema_checks.h"

namespace {

using ::google::protobuf::Message;
using ::tolva_testing::As;
using ::tolva_testing::Made;
using ::tolva_testing::Parses;
using ::translate::aligner::AlignRequestExtensionSet;
using ::translate::aligner::AlignResponseExtensionSet;
using ::translate::aligner::return_sentence_alignment;
using ::translate::aligner::sentence_alignment;
using ::translating::SentenceAlignmentDebugInfo;
using ::translating::TranslationEngineDebugInfo;

// Both the written and the read cases depend on presence and on closed enumerations. Repeated
// fields here are unpacked, so an element carries its own tag.
TEST(TranslationEngineSchemaTest, BytesOfErrorsEnginesAndBackends) {
  tolva_testing::ExpectWrittenCases({
      {"a new engine", Made<TranslationEngine>([](auto&) {}), "",
       [](const Message& m) {
         // The type is absent, yet the getter gives ENGINE_HALVERN. The field declares a default
         // of 1, so reading the value alone cannot tell an unset type from one set to that engine.
         EXPECT_FALSE(As<TranslationEngine>(m).has_type());
         EXPECT_EQ(As<TranslationEngine>(m).type(), TranslationEngine::ENGINE_HALVERN);
       }},
      {"an engine type of zero is written", Made<TranslationEngine>([](auto& e) { e.set_type(0); }),
       "0800"},
      {"a false error flag is written", Made<TranslationError>([](auto& e) { e.set_flag_4(false); }),
       "2000",
       [](const Message& m) {
         // The flag defaults to true, so an explicit false has to be written, as 20 00. If it were
         // dropped, a reader would get true back.
         EXPECT_TRUE(As<TranslationError>(m).has_flag_4());
         EXPECT_FALSE(As<TranslationError>(m).flag_4());
       }},
      {"error texts one record each", Made<TranslationError>([](auto& e) {
         // Fields are written by number and elements in the order they were added. So "a" and the
         // empty text of field 5 come first (2a 01 61, 2a 00), then "b" of field 6 (32 01 62),
         // though "b" was added first.
         e.add_texts_6("b");
         e.add_texts_5("a");
         e.add_texts_5("");
       }),
       "2a01612a00320162"},
      {"a content type in four bytes",
       Made<TranslationContentType>([](auto& t) { t.set_type(TranslationContentType::CONTENT_TEXT); }),
       "0d01000000"},
      {"features not packed", Made<BackendInfoInternal>([](auto& b) {
         // RETRANSLATION is 1 and GENDER is 5, which gives 10 01 10 05. The debug information
         // further down writes the same enumeration packed, so the two messages differ on the
         // wire.
         b.add_supported_features(nlp::nmt::server::RETRANSLATION);
         b.add_supported_features(nlp::nmt::server::GENDER);
       }),
       "10011005"},
  });
  // The parser takes a repeated number in packed and in unpacked form, whichever the schema
  // declares. Packed input 12 02 01 05 therefore yields two features, and writing it again gives
  // the declared unpacked form 10 01 10 05.
  tolva_testing::ExpectReadCases({
      {"a backend type without a name stays unknown", &BackendInfoInternal::default_instance(),
       "0809", [](const Message& m) { EXPECT_FALSE(As<BackendInfoInternal>(m).has_backend_type()); },
       "0809"},
      {"backend type 10 is read", &BackendInfoInternal::default_instance(), "080a",
       [](const Message& m) {
         // 0a is 10, a valid number that stands alone between two gaps: 9 and 11 have no names.
         EXPECT_EQ(As<BackendInfoInternal>(m).backend_type(),
                   BACKEND_SHORT_TEXT_TRANSLATION_FIXED_BAD_TRANSLATION);
       },
       "080a"},
      {"a feature without a name is not added", &BackendInfoInternal::default_instance(),
       "1001" "1009" "1005",
       [](const Message& m) {
         // Of the inputs 1, 9 and 5, the 9 has no name. It is left out of the list and kept as one
         // unknown field, so it is written last and its place between 1 and 5 is lost.
         EXPECT_EQ(As<BackendInfoInternal>(m).supported_features_size(), 2);
         EXPECT_EQ(As<BackendInfoInternal>(m).unknown_fields().field_count(), 1);
       },
       "10011005" "1009"},
      {"features given packed", &BackendInfoInternal::default_instance(), "12020105",
       [](const Message& m) { EXPECT_EQ(As<BackendInfoInternal>(m).supported_features_size(), 2); },
       "10011005"},
  });
  // The variable starts at 0, so the 21 checked below can come only from the parse.
  BackendTypeInternal backend = BACKEND_HALVERN;
  ASSERT_TRUE(BackendTypeInternal_Parse("BACKEND_CROSS_BRIDGED", &backend));
  EXPECT_EQ(backend, 21);
}

TEST(TranslationEngineSchemaTest, ClearRestoresTheNonZeroDefaults) {
  TranslationEngine engine;
  // ENGINE_DUMMY is 0 and so differs from the default of 1. Clear must bring back 1 and not simply
  // zero the field; the flag below is set to false for the same reason, as its default is true.
  engine.set_type(TranslationEngine::ENGINE_DUMMY);
  engine.Clear();
  EXPECT_FALSE(engine.has_type());
  EXPECT_EQ(engine.type(), TranslationEngine::ENGINE_HALVERN);
  TranslationError error;
  error.set_flag_4(false);
  error.Clear();
  EXPECT_TRUE(error.flag_4());
}

// The language pair is a group, so it has no length. A start tag and an end tag enclose its
// fields, and the reader needs the matching end tag to know where the pair stops.
TEST(TranslationEngineSchemaTest, BytesOfTheHealthCheck) {
  // 0b is field 1 with wire type 3, the start of the group, and 0c is field 1 with wire type 4,
  // its end. Between them stand fields 2 and 3 as fixed32, with the tags 15 and 1d and the values
  // 1 and 2.
  constexpr char kOnePair[] = "0b" "1501000000" "1d02000000" "0c";
  tolva_testing::ExpectWrittenCases({
      {"one pair as a group", Made<TranslationHealthRequest>([](auto& r) {
         auto* pair = r.add_language_pair();
         pair->set_source_language(1);
         pair->set_target_language(2);
       }),
       kOnePair, [](const Message& m) { EXPECT_TRUE(m.IsInitialized()); }},
      {"an empty request", Made<TranslationHealthRequest>([](auto&) {}), "",
       [](const Message& m) { EXPECT_TRUE(m.IsInitialized()); }},
      {"healthy", Made<TranslationHealthCheck>([](auto& c) { c.set_healthy(true); }), "0801"},
  });
  // kNot marks input that is malformed, so there is no message to check and no bytes to compare.
  // One case ends inside the group; the other closes it with 14, the end tag of field 2, which
  // does not match the open field 1. An empty pair or a missing answer is well formed and lacks
  // just a required field, hence kPartially.
  tolva_testing::ExpectReadCases({
      {"one pair read back", &TranslationHealthRequest::default_instance(), kOnePair,
       [](const Message& m) {
         const auto& r = As<TranslationHealthRequest>(m);
         // The size is asserted first because the next lines index element 0.
         ASSERT_EQ(r.language_pair_size(), 1);
         EXPECT_TRUE(r.language_pair(0).has_source_language());
         EXPECT_EQ(r.language_pair(0).target_language(), 2u);
       },
       kOnePair},
      {"an empty pair", &TranslationHealthRequest::default_instance(), "0b0c",
       [](const Message& m) { EXPECT_EQ(As<TranslationHealthRequest>(m).language_pair_size(), 1); },
       "0b0c", Parses::kPartially},
      {"a pair without its end", &TranslationHealthRequest::default_instance(), "0b1501000000",
       nullptr, "", Parses::kNot},
      {"a pair ended by another group's end", &TranslationHealthRequest::default_instance(),
       "0b15010000001d02000000" "14", nullptr, "", Parses::kNot},
      {"a detail without the answer", &TranslationHealthCheck::default_instance(), "1200",
       [](const Message& m) { EXPECT_FALSE(As<TranslationHealthCheck>(m).has_healthy()); }, "1200",
       Parses::kPartially},
  });
}

TEST(TranslationEngineSchemaTest, BytesOfDebugInformation) {
  tolva_testing::ExpectWrittenCases({
      {"features packed", Made<TranslationEngineDebugInfo>([](auto& d) {
         // Here the features are packed: one tag 1a, the length 02, then the values 01 and 06.
         d.add_features(nlp::nmt::server::RETRANSLATION);
         d.add_features(nlp::nmt::server::REWRITING);
       }),
       "1a020106"},
      {"a true flag", Made<TranslationEngineDebugInfo>([](auto& d) { d.set_flag_2(true); }), "1001"},
      {"a rewriting step with its settings and status",
       Made<TranslationEngineDebugInfo>([](auto& d) {
         // The lengths nest. The settings take four bytes (0a 02 0a 00) and the status four (1a 02
         // 08 03), so the detail has length 8 and the enclosing details 10, which is 0a. The
         // status is set first but written second, because its field number is higher.
         auto* detail = d.mutable_rewriter_details()->add_details();
         detail->mutable_status()->set_code(3);
         detail->mutable_rewriter_settings()->mutable_formality_settings();
       }),
       "220a" "0a08" "0a020a00" "1a020803"},
  });
  // Unpacked input 18 01 18 06 is written again as the packed 1a 02 01 06. In packed input a
  // number without a name is taken out of the run: 1a 03 01 09 06 keeps 1 and 6, and the 9 follows
  // as a separate unknown varint, 18 09.
  tolva_testing::ExpectReadCases({
      {"features given unpacked", &TranslationEngineDebugInfo::default_instance(), "18011806",
       [](const Message& m) { EXPECT_EQ(As<TranslationEngineDebugInfo>(m).features_size(), 2); },
       "1a020106"},
      {"a feature without a name, packed", &TranslationEngineDebugInfo::default_instance(),
       "1a03010906",
       [](const Message& m) { EXPECT_EQ(As<TranslationEngineDebugInfo>(m).features_size(), 2); },
       "1a020106" "1809"},
      {"a feature without a name, unpacked", &TranslationEngineDebugInfo::default_instance(),
       "1809", [](const Message& m) { EXPECT_EQ(As<TranslationEngineDebugInfo>(m).features_size(), 0); },
       "1809"},
      {"an aligner type without a name", &SentenceAlignmentDebugInfo::default_instance(), "0803",
       [](const Message& m) { EXPECT_FALSE(As<SentenceAlignmentDebugInfo>(m).has_aligner_type()); },
       "0803"},
  });
}

TEST(TranslationEngineSchemaTest, BytesOfSentenceMappingsAndAlignments) {
  tolva_testing::ExpectWrittenCases({
      {"a request for a sentence alignment", Made<AlignRequestExtensionSet>([](auto& s) {
         s.SetExtension(return_sentence_alignment, true);
       }),
       "c83e01",
       [](const Message& m) {
         // Presence and value are checked separately, since the extension is a bool and a present
         // false would pass the first check. The tag c8 3e is 1001 * 8 = 8008, with wire type 0.
         EXPECT_TRUE(As<AlignRequestExtensionSet>(m).HasExtension(return_sentence_alignment));
         EXPECT_TRUE(As<AlignRequestExtensionSet>(m).GetExtension(return_sentence_alignment));
       }},
      {"an empty sentence alignment in the response", Made<AlignResponseExtensionSet>([](auto& s) {
         s.MutableExtension(sentence_alignment);
       }),
       "ca3e00",
       [](const Message& m) {
         // The response uses the same number 1001 for a message, so the wire type is 2 and the tag
         // becomes ca 3e, followed by length 0.
         EXPECT_TRUE(As<AlignResponseExtensionSet>(m).HasExtension(sentence_alignment));
       }},
      {"an empty mapping", Made<SentenceMapping>([](auto&) {}), ""},
      {"a backend", Made<SentenceMapping>([](auto& s) { s.set_backend_type(BACKEND_NMT); }), "1803"},
      {"a word alignment link with its direction", Made<SentenceMapping>([](auto& s) {
         // The direction sits two levels down: word alignment (2a 04), link (1a 02), then 18 03,
         // where 3 is ALIGNMENT_DIRECTION_BOTH.
         s.mutable_word_alignment()->add_links()->set_direction(
             WordAlignmentInternal::ALIGNMENT_DIRECTION_BOTH);
       }),
       "2a041a021803"},
  });
  tolva_testing::ExpectReadCases({
      {"a backend without a name stays unknown", &SentenceMapping::default_instance(), "1809",
       [](const Message& m) {
         EXPECT_FALSE(As<SentenceMapping>(m).has_backend_type());
         // 9 falls in the gap between the backends 8 and 10, so it is kept as an unknown field and
         // the backend stays absent.
         EXPECT_EQ(As<SentenceMapping>(m).unknown_fields().field_count(), 1);
       },
       "1809"},
      {"a field outside the carrier's range", &AlignRequestExtensionSet::default_instance(), "2801",
       [](const Message& m) {
         // 28 01 is field 5, which the carrier neither declares nor reserves for extensions. It is
         // still kept and written again.
         EXPECT_EQ(As<AlignRequestExtensionSet>(m).unknown_fields().field_count(), 1);
       },
       "2801"},
      {"a number of the range that no extension has", &AlignResponseExtensionSet::default_instance(),
       "d03e01",
       [](const Message& m) {
         EXPECT_FALSE(As<AlignResponseExtensionSet>(m).HasExtension(sentence_alignment));
         // d0 3e is 8016, or field 1002, one past the sentence alignment, so the value stays
         // unknown and the extension absent.
         EXPECT_EQ(As<AlignResponseExtensionSet>(m).unknown_fields().field_count(), 1);
       },
       "d03e01"},
  });
}

TEST(TranslationEngineSchemaTest, EveryMessageAndEnumeration) {
  const auto* engine_file = TranslationEngine::descriptor()->file();
  const auto* debug_file = TranslationEngineDebugInfo::descriptor()->file();
  for (const auto* file : {engine_file, debug_file, translating::ModelTrackingInfo::descriptor()->file(),
                           translating::RewriterTranslationDetails::descriptor()->file(),
                           AlignRequestExtensionSet::descriptor()->file()}) {
    SCOPED_TRACE(file->name());
    // An entry names a message, a field number and the default as text, with an enumeration given
    // by its number. The engine file alone has such entries, the two defaults the Clear test
    // relies on. The vector type is spelled out in both branches because a conditional expression
    // cannot choose between bare braced lists.
    tolva_testing::ExpectDefaultsWhileAbsent(
        file, file == engine_file ? std::vector<tolva_testing::FieldDefault>{{"TranslationError", 4, "true"},
                                                                            {"TranslationEngine", 1, "1"}}
                                  : std::vector<tolva_testing::FieldDefault>{});
    tolva_testing::ExpectFilledMessagesRoundTrip(file);
    tolva_testing::ExpectUnknownEnumNumbersKept(file);
  }
  // BackendTypeInternal has gaps, so its valid numbers take three ranges: 0 to 8, 10 alone, and 20
  // to 21. The empty names at 9, 11 and 19 probe the edges of those gaps. For longer enumerations
  // such as the error codes just some names are listed, with 20 as the first number past the end.
  tolva_testing::ExpectEnumHelpers(
      engine_file,
      {{TOLVA_ENUM_HELPERS(TranslationError_ERROR_CODE),
        {{0, 19}},
        {{0, "ERROR_NONE"},
         {5, "ERROR_SYSTRAN_INTERNAL"},
         {18, "ERROR_WRONG_LANGUAGE_HALLUCINATION"},
         {19, "ERROR_HUGE_HTML_CHUNK_SIZE"},
         {20, ""}}},
       {TOLVA_ENUM_HELPERS(TranslationContentType_CONTENT_TYPE),
        {{0, 3}},
        {{0, "CONTENT_HTML"}, {1, "CONTENT_TEXT"}, {2, "CONTENT_MTXML"}, {3, "CONTENT_XML"}}},
       {TOLVA_ENUM_HELPERS(SourceAnnotation_ANNOTATION_TYPE),
        {{0, 4}},
        {{0, "ANNOTATION_NONE"},
         {1, "ANNOTATION_HTML_SPAN"},
         {2, "ANNOTATION_HTML_SPAN_REVERSE"},
         {3, "ANNOTATION_HTML_SIMPLE"},
         {4, "ANNOTATION_HTML_UNNESTED_SPANS"}}},
       {TOLVA_ENUM_HELPERS(TranslationEngine_ENGINE_TYPE),
        {{0, 2}},
        {{0, "ENGINE_DUMMY"}, {1, "ENGINE_HALVERN"}, {2, "ENGINE_SYSTRAN"}}},
       {TOLVA_ENUM_HELPERS(BackendTypeInternal),
        {{0, 8}, {10, 10}, {20, 21}},
        {{0, "BACKEND_HALVERN"},
         {3, "BACKEND_NMT"},
         {8, "BACKEND_NMT_NBEST_RESCORING"},
         {9, ""},
         {10, "BACKEND_SHORT_TEXT_TRANSLATION_FIXED_BAD_TRANSLATION"},
         {11, ""},
         {19, ""},
         {20, "BACKEND_SHORT_TEXT_TRANSLATION_OTHER"},
         {21, "BACKEND_CROSS_BRIDGED"}}},
       {TOLVA_ENUM_HELPERS(NMTLevel),
        {{0, 4}},
        {{0, "NMT_NOT_ENABLED"}, {1, "NMT_FORCEABLE"}, {2, "NMT_DOGFOOD"}, {3, "NMT_EXPERIMENTAL"},
         {4, "NMT_LAUNCHED"}}},
       {TOLVA_ENUM_HELPERS(NMTHtmlLevel),
        {{0, 6}},
        {{0, "NMT_HTML_UNSPECIFIED"},
         {1, "NMT_HTML_FALLBACK"},
         {2, "NMT_HTML_NO_REORDER"},
         {3, "NMT_HTML_REORDER"},
         {4, "NMT_HTML_BEST_EFFORT"},
         {5, "NMT_HTML_REORDER_NO_SPLIT"},
         {6, "NMT_HTML_FORCE_ALIGNMENT"}}},
       {TOLVA_ENUM_HELPERS(NMTAlignmentSource),
        {{0, 2}},
        {{0, "NMT_ALIGNMENT_UNSPECIFIED"}, {1, "NMT_ALIGNMENT_ALIGNER"}, {2, "NMT_ALIGNMENT_ATTENTION"}}},
       {TOLVA_ENUM_HELPERS(DocumentTranslationContextMode),
        {{0, 2}},
        {{0, "CONTEXT_MODE_UNSPECIFIED"}, {1, "CONTEXT_MODE_MPA"}, {2, "CONTEXT_MODE_PREEDITING"}}},
       {TOLVA_ENUM_HELPERS(WordAlignmentInternal_AlignmentDirection),
        {{0, 3}},
        {{0, "ALIGNMENT_DIRECTION_UNDEFINED"},
         {1, "ALIGNMENT_DIRECTION_SOURCE_TO_TARGET"},
         {2, "ALIGNMENT_DIRECTION_TARGET_TO_SOURCE"},
         {3, "ALIGNMENT_DIRECTION_BOTH"}}}});
  tolva_testing::ExpectEnumHelpers(
      debug_file, {{TOLVA_ENUM_HELPERS(translating::AlignerType),
                    {{0, 2}},
                    {{0, "ALIGNER_TYPE_UNSPECIFIED"}, {1, "WORD_ALIGNER"}, {2, "LENGTH_ALIGNER"}}}});
  // The features live in a file of their own that the loop above does not visit, and it is reached
  // here through the descriptor of the enumeration.
  tolva_testing::ExpectEnumHelpers(
      nlp::nmt::server::SupportedFeatures_descriptor()->file(),
      {{TOLVA_ENUM_HELPERS(nlp::nmt::server::SupportedFeatures),
        {{0, 8}},
        {{0, "UNSPECIFIED"}, {1, "RETRANSLATION"}, {5, "GENDER"}, {6, "REWRITING"},
         {8, "LLM_TRANSLATION"}, {9, ""}}}});
}

}  // namespace
