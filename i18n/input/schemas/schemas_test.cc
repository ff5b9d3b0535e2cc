// What each schema file must hold beyond what its descriptors show: the
// defaults that are not zero and the numbers and names of its enumerations.
// Every message and enumeration of each file then passes the same checks.
#include <memory>
#include <string>
#include <vector>

#include "google/protobuf/descriptor.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/message.h"
#include "google/protobuf/util/message_differencer.h"
#include "google/protobuf/wire_format_lite.h"
#include "gtest/gtest.h"
#include "i18n/input/schemas/engine_gesture.pb.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"
#include "i18n/input/schemas/engine_hmm_internal.pb.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"
#include "i18n/input/schemas/engine_hmm_lexicon.pb.h"
#include "i18n/input/schemas/engine_hmm_polyphone.pb.h"
#include "i18n/input/schemas/engine_hmm_runtime_status.pb.h"
#include "i18n/input/schemas/engine_lib_viterbi.pb.h"
#include "i18n/input/schemas/jspb.pb.h"
#include "i18n/input/schemas/keyboard_decoder.pb.h"
#include "i18n/input/schemas/keyboard_touch.pb.h"
#include "i18n/input/schemas/tf_runtime.pb.h"
#include "i18n/input/schemas/transliteration.pb.h"
#include "testing/protos/proto_schema_checks.h"

namespace i18n_input::engine::hmm::proto {
namespace {

using ::google::protobuf::FileDescriptor;
using ::tolva_testing::EnumCase;
using ::tolva_testing::FieldDefault;

// One row of the table that the parameterized tests below run over. A row ties a file descriptor,
// which reaches every message and enumeration of that file, to two lists of facts stated here by
// hand. Where a file has nothing to state, as with tf_runtime, both lists are empty and the row
// still puts the file through every test.
struct SchemaFile {
  // Becomes the last part of a test's name, as in Files/SchemaFileTest.EnumHelpers/engine_hmm.
  // googletest accepts only letters, digits and underscores there and needs the names to be
  // unique, so a new row can't reuse a name or carry a dot or a slash.
  const char* name;
  // Not owned: it points into the generated descriptor pool, which lives as long as the process.
  // Any one type of the file leads to it, so jspb goes through JsType_descriptor() and the other
  // rows through a message.
  const FileDescriptor* file;
  // Message name without its package, field number, and the default as text. String defaults keep
  // their quotes and escapes: the one for MutableDictionaryAccessorSetting field 2 stands for two
  // characters, a space and an apostrophe. A default of enumeration type is given by name, as
  // UNKNOWN_LANGUAGE for InputEdge field 8, but a language held in a plain integer field by
  // number, as 26 for Config.SubDecoderConfig field 5.
  std::vector<FieldDefault> defaults;
  // Inclusive ranges of defined numbers, then pairs of number and name, then second names where a
  // number has more than one. An empty name marks a number with no enumerator. In Language, {0, 7}
  // and {9, 16} leave a gap, hence {8, ""}; 300 is named DIGIT, so LANGUAGE_EXTENSION_START, which
  // shares that number, is listed apart.
  std::vector<EnumCase> enums;
};

// Builds the whole table afresh on each call and returns it by value. To cover another schema,
// include its header and add a row: the tests take their range from the size of this table. The
// position of a row sets only the index its tests get, not their names.
std::vector<SchemaFile> SchemaFiles() {
  namespace gesture = ::i18n_input::engine::gesture::proto;
  namespace keyboard = ::keyboard::decoder;
  namespace transliteration = ::i18n_input::transliteration::proto;
  // The macro takes C++ names, in which a nested enumeration is joined to its message by an
  // underscore (TokenDictionaryMetaData_TokenDictionaryType), while the strings are names from the
  // schema, in which nested messages are joined by a dot. Enumerator names may recur between
  // enumerations: GENERAL is 0 both there and in KoreanInputMode.
  return {
      {"engine_hmm",
       DecoderSetting::descriptor()->file(),
       {{"DataInfo", 9, "\"GenericDataModelCreator\""},
        {"SubStateDecoderSetting", 4, "65536"},
        {"SubStateDecoderSetting", 7, "true"},
        {"SubStateDecoderSetting", 11, "true"},
        {"SubStateDecoderSetting", 14, "true"},
        {"SubStateDecoderSetting", 15, "true"},
        {"SubStateDecoderSetting", 17, "4.6"},
        {"SubStateDecoderSetting", 24, "255"},
        {"GenerationModelSetting.DictionarySetting", 3, "1"},
        {"GenerationModelSetting.DictionarySetting", 4, "0.0002"},
        {"GenerationModelSetting.DictionarySetting", 6, "true"},
        {"MutableDictionaryAccessorSetting", 1, "true"},
        {"MutableDictionaryAccessorSetting", 2, "\" \\'\""},
        {"MutableDictionaryAccessorSetting", 3, "\"DoubleTrieUserDictionary\""},
        {"CorrectionModelSetting", 3, "true"},
        {"CorrectionModelSetting", 9, "10"},
        {"CorrectionModelSetting", 10, "3"},
        {"TokenDecoderSetting", 1, "\"TokenDecoder\""},
        {"SuggestionSetting", 1, "5"},
        {"SuggestionSetting", 2, "5"},
        {"SuggestionSetting", 3, "10"},
        {"DecoderSetting", 24, "1024"},
        {"DecoderSetting", 27, "10000"},
        {"DecoderSetting", 31, "-1"},
        {"DecoderSetting", 32, "true"},
        {"DecoderSetting", 34, "true"},
        {"DecoderSetting", 39, "77"},
        {"DecoderSetting", 42, "26"},
        {"DecoderSetting", 46, "true"},
        {"DecoderSetting", 50, "true"},
        {"DecoderSetting", 56, "true"},
        {"DecoderSetting", 61, "-1"},
        {"DecoderSetting", 62, "0.1"},
        {"DecoderSetting", 68, "true"},
        {"ContextModelSetting", 4, "0.3"}},
       {{TOLVA_ENUM_HELPERS(Language),
         {{0, 7}, {9, 16}, {18, 18}, {25, 27}, {33, 35}, {37, 37}, {41, 41}, {43, 44},
          {46, 46}, {50, 50}, {52, 54}, {59, 60}, {64, 64}, {66, 66}, {69, 69}, {73, 73},
          {104, 104}, {110, 111}, {150, 150}, {300, 301}},
         {{0, "ENGLISH"}, {8, ""}, {9, "KOREAN"}, {26, "UNKNOWN_LANGUAGE"}, {69, "CHINESE_T"},
          {150, "SANSKRIT"}, {300, "DIGIT"}, {301, "LANGUAGE_EXTENSION_END"}},
         {{"LANGUAGE_EXTENSION_START", 300}}},
        {TOLVA_ENUM_HELPERS(DataType),
         {{0, 43}},
         {{4, "TOKEN_DICTIONARY_DATA"}, {34, "AUTOMATIC_DATA_TYPE"}, {35, "SPECIFIED_TYPE_NAME"},
          {41, "POLYPHONE_DICTIONARY_DATA"}, {43, "CHAR_ID_TABLE_DATA"}, {44, ""}}},
        {TOLVA_ENUM_HELPERS(DataLocationType),
         {{0, 7}},
         {{3, "SHARED_DATA_HMM_ENGINE_RELATIVE_PATH_LOCATION"}, {5, "RELATIVE_PATH_LOCATION"},
          {7, "RUNFILES_RELATIVE_PATH_LOCATION"}}},
        {TOLVA_ENUM_HELPERS(SettingType),
         {{0, 0}, {20, 46}},
         {{0, "UNKNOWN_SETTING_TYPE"}, {1, ""}, {19, ""}, {20, "TOKEN_DICTIONARY_DATA_SETTING"},
          {28, "DECODER_SETTING"}, {33, "GESTURE_DECODER_SETTING"},
          {46, "PREDICTION_NGRAM_MODEL_DATA_SETTING"}, {47, ""}}},
        {TOLVA_ENUM_HELPERS(DataSourceType), {{0, 4}}, {{4, "PERSONAL_DICTIONARY"}}},
        {TOLVA_ENUM_HELPERS(SubStateDecoderSetting_SubStateDecoderType),
         {{0, 8}},
         {{6, "T13N_DICTIONARY_STATE_DECODER"}, {8, "UNKNOWN_STATE_DECODER"}, {9, ""}}},
        {TOLVA_ENUM_HELPERS(SubStateDecoderSetting_LookupType), {{0, 1}}, {{1, "PREFIX"}}},
        {TOLVA_ENUM_HELPERS(SubStateDecoderSetting_GenerationModelIteratorType),
         {{0, 1}},
         {{1, "WORD_ITERATOR"}}},
        {TOLVA_ENUM_HELPERS(SubStateDecoderSetting_PrefixLengthType),
         {{0, 2}},
         {{2, "ENCODING_STRING_LENGTH"}}},
        {TOLVA_ENUM_HELPERS(DecoderSetting_CompositionUpdateStrategy),
         {{0, 1}},
         {{1, "COMPOSITION_UPDATE_FIRST_CANDIDATE"}}},
        {TOLVA_ENUM_HELPERS(DecoderSetting_CandidateHighlightStrategy),
         {{0, 1}},
         {{1, "DEFAULT_HIGHLIGHT_HIGHEST_NORMALIZED_SCORE"}}},
        {TOLVA_ENUM_HELPERS(DecoderSetting_LMScoreCombiningMode), {{0, 1}}, {{1, "FALLBACK"}}},
        {TOLVA_ENUM_HELPERS(DecoderSetting_CandidateCompareStrategy),
         {{0, 1}},
         {{0, "DEFAULT_CANDIDATE_COMPARE_STRATEGY"}, {1, "CANGJIE_COMPARE_STRATEGY"}},
         {{"CONFIDENT_FULL_RANGE_FIRST_COMPARE_STRATEGY", 1}}},
        {TOLVA_ENUM_HELPERS(DecoderSetting_PinyinInitialOptimizationLevel),
         {{0, 3}},
         {{0, "NONE"}, {3, "HIGH_OPTIMIZATION"}}},
        {TOLVA_ENUM_HELPERS(DictionaryDataSetting_DictionaryType),
         {{0, 3}},
         {{3, "OPTIONAL_DICTIONARY"}}}}},
      {"engine_hmm_lexicon",
       DictionaryBasedLexiconConfig::descriptor()->file(),
       {{"DictionaryBasedLexiconConfig", 1, "true"}},
       {}},
      {"engine_gesture",
       gesture::Config::descriptor()->file(),
       {{"Config.SubDecoderConfig", 3, "18"}, {"Config.SubDecoderConfig", 5, "26"}},
       {{TOLVA_ENUM_HELPERS(gesture::Config_DataType), {{0, 1}}, {{1, "NGRAM_MODEL"}}},
        {TOLVA_ENUM_HELPERS(gesture::Config_StorageType),
         {{0, 3}},
         {{3, "HMM_MUTABLE_DICT"}, {4, ""}}},
        {TOLVA_ENUM_HELPERS(gesture::Config_ResultSegmenterType),
         {{0, 1}},
         {{1, "KOREAN_SEGMENTER"}}}}},
      {"keyboard_decoder",
       keyboard::DecoderParams::descriptor()->file(),
       {{"KeyboardLayout", 15, "DM_VIRTUAL_KEYBOARD"},
        {"GestureAdaptiveScaleParams", 2, "1"},
        {"GestureAdaptiveScaleParams", 3, "0.5"},
        {"GestureSpatialParams", 1, "0.9"},
        {"GestureSpatialParams", 2, "0.7"},
        {"GestureSpatialParams", 3, "-2"},
        {"GestureSpatialParams", 4, "-4"},
        {"GestureSpatialParams", 6, "-2"},
        {"GestureSpatialParams", 7, "-4"},
        {"GestureSpatialParams", 10, "0.392699"},
        {"GestureSpatialParams", 11, "200"},
        {"GestureSpatialParams", 12, "2"},
        {"GestureSpatialParams", 13, "-8"},
        {"GestureSpatialParams", 14, "-4"},
        {"GestureSpatialParams", 15, "2"},
        {"GestureSpatialParams", 18, "-1"},
        {"GestureSpatialParams", 25, "0.8"},
        {"GestureSpatialParams", 27, "-9"},
        {"TapSpatialParams", 1, "0.7"},
        {"TapSpatialParams", 2, "-4"},
        {"TapSpatialParams", 3, "-5"},
        {"TapSpatialParams", 4, "-0.5"},
        {"TapSpatialParams", 5, "-8"},
        {"TapSpatialParams", 6, "-8"},
        {"TapSpatialParams", 7, "-8"},
        {"TapSpatialParams", 8, "-2"},
        {"TapSpatialParams", 9, "true"},
        {"TapSpatialParams", 11, "-8"},
        {"BaseSpatialParams", 1, "0.25"},
        {"BaseSpatialParams", 16, "0.4"},
        {"BaseSpatialParams", 18, "10000"},
        {"DecoderParams", 1, "0.025"},
        {"DecoderParams", 2, "100"},
        {"DecoderParams", 3, "3"},
        {"DecoderParams", 4, "1000"},
        {"DecoderParams", 5, "20"},
        {"DecoderParams", 6, "-12"},
        {"DecoderParams", 7, "-6"},
        {"DecoderParams", 8, "0.5"},
        {"DecoderParams", 9, "-5"},
        {"DecoderParams", 12, "10"},
        {"DecoderParams", 13, "-inf"},
        {"DecoderParams", 16, "0.4"},
        {"DecoderParams", 18, "10000"},
        {"TapSpatialRescoreParams", 1, "0.5"},
        {"TapSpatialRescoreParams", 2, "8"},
        {"TapSpatialRescoreParams", 3, "6"},
        {"TapSpatialRescoreParams", 4, "12"},
        {"TapSpatialRescoreParams", 5, "7"},
        {"TapSpatialRescoreParams", 6, "8"},
        {"TapSpatialRescoreParams", 7, "3"},
        {"TapSpatialRescoreParams", 8, "3"},
        {"TapSpatialRescoreParams", 9, "3"},
        {"GestureSpatialRescoreParams", 1, "3"},
        {"GestureSpatialRescoreParams", 2, "6"},
        {"GestureSpatialRescoreParams", 3, "0.2"},
        {"GestureSpatialRescoreParams", 4, "0.1"},
        {"GestureSpatialRescoreParams", 5, "0.5"}},
       {{TOLVA_ENUM_HELPERS(keyboard::DecodeMode),
         {{0, 2}},
         {{1, "DM_VIRTUAL_KEYBOARD"}, {2, "DM_PHYSICAL_KEYBOARD"}}},
        {TOLVA_ENUM_HELPERS(keyboard::GestureAdaptiveScaleParams_AdaptMode),
         {{0, 9}},
         {{9, "DECAY_BY_LENGTH_LINEAR"}}},
        {TOLVA_ENUM_HELPERS(keyboard::BaseSpatialParams_KeyCenterOffsetMode),
         {{0, 4}},
         {{3, "PER_CLUSTER"}, {5, ""}}}}},
      {"jspb",
       ::jspb::JsType_descriptor()->file(),
       {},
       {{TOLVA_ENUM_HELPERS(::jspb::JsType), {{0, 2}}, {{0, "INT52"}, {2, "STRING"}, {3, ""}}}}},
      {"tf_runtime", ::i18n_input::tf::runtime::proto::SequencePath::descriptor()->file(), {}, {}},
      {"transliteration",
       transliteration::HmmDecoderOptions::descriptor()->file(),
       {{"HmmDecoderOptions", 3, "\"binary\""},
        {"HmmDecoderOptions", 5, "\"binary\""},
        {"HmmDecoderOptions", 6, "4"}},
       {{TOLVA_ENUM_HELPERS(transliteration::TransliteratorType),
         {{0, 3}},
         {{0, "UNKNOWN"}, {1, "HMM_DECODER"}, {3, "DUAL_DECODER"}, {4, ""}}}}},
      {"engine_hmm_dictionary",
       ForwardTokenDictionaryMetaData::descriptor()->file(),
       {{"TokenDictionaryMetaData", 4, "26"},
        {"ForwardTokenDictionaryMetaData", 7, "true"},
        {"ForwardTokenDictionaryMetaData", 12, "-1"}},
       {{TOLVA_ENUM_HELPERS(TokenDictionaryMetaData_TokenDictionaryType),
         {{0, 1}},
         {{0, "GENERAL"}, {1, "KOREAN_SM_TOKEN_DICTIONARY"}, {2, ""}}},
        {TOLVA_ENUM_HELPERS(KoreanSMTokenDictionaryMetaData_KoreanInputMode),
         {{0, 1}},
         {{0, "GENERAL"}, {1, "ROMAJA"}}},
        {TOLVA_ENUM_HELPERS(ForwardTokenDictionaryMetaData_EncodingType),
         {{0, 2}},
         {{0, "VARINT"}, {1, "UTF8"}, {2, "CUSTOM"}, {3, ""}}},
        {TOLVA_ENUM_HELPERS(TokenExpansionType),
         {{0, 4}},
         {{0, "UNDEFINED"}, {1, "INITIAL"}, {2, "FUZZY"}, {3, "RECONVERSION"},
          {4, "REVERSE_INITIAL"}, {5, ""}}}}},
      {"engine_hmm_internal",
       internal::proto::DictionaryPropertyProto::descriptor()->file(),
       {{"DictionaryPropertyProto", 1, "true"}},
       {}},
      {"engine_hmm_language_model",
       DoubleLevelLanguageModelParams::descriptor()->file(),
       {{"DoubleLevelLanguageModelParams", 4, "32"},
        {"DoubleLevelLanguageModelParams", 5, "32"},
        {"LoudsNGramModelMetadata", 4, "-14"}},
       {}},
      {"engine_hmm_polyphone",
       ::i18n::input::engine::hmm::proto::PolyphoneWordDictionaryMetaData::descriptor()->file(),
       {},
       {}},
      {"engine_lib_viterbi",
       ::i18n_input::engine::lib::viterbi::proto::Node::descriptor()->file(),
       {},
       {}},
      {"engine_hmm_runtime_status",
       RuntimeStatus::descriptor()->file(),
       {{"InputEdge", 8, "UNKNOWN_LANGUAGE"}, {"TokenValue", 2, "UNKNOWN_LANGUAGE"}},
       {{TOLVA_ENUM_HELPERS(CandidateStatus_Type),
         {{0, 10}},
         {{0, "INVALID"}, {8, "EMODJI_CANDIDATE"}, {10, "UNKNOWN_STATE_CANDIDATE"}, {11, ""}}}}},
      {"keyboard_touch",
       keyboard::TouchPoint::descriptor()->file(),
       {{"TouchPoint", 6, "-1"}, {"TouchPoint", 14, "-1"}},
       {{TOLVA_ENUM_HELPERS(keyboard::TouchPoint_Action),
         {{0, 2}, {4, 5}},
         {{2, "ACTION_MOVE"}, {3, ""}, {5, "ACTION_POINTER_UP"}}},
        {TOLVA_ENUM_HELPERS(keyboard::TouchPoint_CodePoint),
         {{-1, 0}},
         {{-1, "INVALID_CODEPOINT"}, {0, "DEFAULT"}}},
        {TOLVA_ENUM_HELPERS(keyboard::TouchPoint_MetaKeyStateMaskBit),
         {{0, 2}, {4, 4}, {8, 8}},
         {{0, "STATE_NONE"}, {3, ""}, {4, "STATE_SHIFT_COMBO"}, {8, "STATE_MANUAL_SHIFT"}}}}},
  };
}

// Fixture whose parameter is the index of a row, not the row itself. Each TEST_P below runs once
// for each index, and file() turns the index back into the row, so the test bodies name no schema.
class SchemaFileTest : public testing::TestWithParam<int> {
 public:
  // The index must lie in [0, Count()), as operator[] doesn't check it. The reference stays valid
  // for the life of the process, because the vector is neither changed nor freed after it is
  // built.
  static const SchemaFile& File(int index) {
    // Built on the first call, then shared by the tests and the name generator. Holding it by a
    // pointer that is never deleted means no destructor runs at exit while something may still
    // refer to a row.
    static const std::vector<SchemaFile>* files = new std::vector<SchemaFile>(SchemaFiles());
    return (*files)[index];
  }
  // Builds a table of its own and keeps only the size, 14 with the present rows. It agrees with
  // the table in File() because SchemaFiles() depends on no input.
  static int Count() { return static_cast<int>(SchemaFiles().size()); }

 protected:
  const SchemaFile& file() const { return File(GetParam()); }
};

// The list holds only defaults that differ from the zero of their type, so an empty one, as for
// engine_hmm_polyphone, states that the file has none.
TEST_P(SchemaFileTest, DefaultsWhileAbsentAndNothingWritten) {
  tolva_testing::ExpectDefaultsWhileAbsent(file().file, file().defaults);
}

TEST_P(SchemaFileTest, FullySetMessagesRoundTrip) {
  tolva_testing::ExpectFilledMessagesRoundTrip(file().file);
}

// OddInputIsReadAndWrittenBack in wire_test.cc shows this rule on single bytes: optimization level
// 4, where the enumeration ends at 3, leaves its field absent but comes out again when written.
TEST_P(SchemaFileTest, UnknownEnumNumbersAreKeptAndWrittenBack) {
  tolva_testing::ExpectUnknownEnumNumbersKept(file().file);
}

// Every map field of every message, read from two entries that carry only
// their keys, is written back to bytes that read as the same message and are
// written again unchanged: the entries' values are not lost into the
// enclosing message.
void ExpectValuelessMapEntriesRoundTrip(const google::protobuf::Descriptor* type) {
  namespace pb = ::google::protobuf;
  // Nested types first, to any depth. The entry types that protobuf makes for map fields are
  // nested types too, so they are visited as well; they pass through the loop below without
  // effect, since neither a key nor a value can itself be a map.
  for (int i = 0; i < type->nested_type_count(); ++i) {
    ExpectValuelessMapEntriesRoundTrip(type->nested_type(i));
  }
  // The factory owns the prototype, which serves only to make new messages. It returns null for a
  // type that isn't compiled into the program.
  const pb::Message* prototype = pb::MessageFactory::generated_factory()->GetPrototype(type);
  // A fatal failure leaves only this call, not the callers above it in the recursion, so the
  // remaining types are still checked.
  ASSERT_NE(prototype, nullptr) << type->full_name();
  for (int f = 0; f < type->field_count(); ++f) {
    const pb::FieldDescriptor* field = type->field(f);
    if (!field->is_map()) continue;
    SCOPED_TRACE(field->full_name());
    // Filled inside the block below and read only after it. The string stream grows the string
    // ahead of what is written, and the coded stream gives the unused tail back when it is
    // destroyed; read earlier, the string could end in stray bytes.
    std::string bytes;
    {
      pb::io::StringOutputStream stream(&bytes);
      pb::io::CodedOutputStream out(&stream);
      const pb::FieldDescriptor* key = field->message_type()->map_key();
      // Two different keys, so that two entries must survive. Equal keys would fall together into
      // one entry and the count at the end would be 1.
      for (int k = 1; k <= 2; ++k) {
        // The key alone: a string key "1"/"2", a number key 1/2.
        std::string entry;
        // Declared outside the inner block so that entry_out is destroyed first and trims the
        // entry. Only then is entry.size() the true length that goes in front of it.
        pb::io::StringOutputStream entry_stream(&entry);
        {
          pb::io::CodedOutputStream entry_out(&entry_stream);
          // The key of a map entry is field 1. For k = 1 a string key gives the entry 0a 01 31 and
          // a number key gives 08 01. With a map field numbered 5, the string form becomes 2a 03
          // 0a 01 31 in the enclosing message.
          if (key->type() == pb::FieldDescriptor::TYPE_STRING) {
            entry_out.WriteTag(pb::internal::WireFormatLite::MakeTag(
                1, pb::internal::WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
            // The length is fixed at 1 because k is 1 or 2, one digit each. A loop that reached 10
            // would need the real length here.
            entry_out.WriteVarint32(1);
            entry_out.WriteString(std::to_string(k));
          } else {
            // Fits key types that are read as varints, such as int32 and uint64. A fixed-width key
            // has another wire type, and a parser wouldn't take this entry's field 1 as its key.
            entry_out.WriteTag(pb::internal::WireFormatLite::MakeTag(
                1, pb::internal::WireFormatLite::WIRETYPE_VARINT));
            entry_out.WriteVarint32(k);
          }
        }
        out.WriteTag(pb::internal::WireFormatLite::MakeTag(
            field->number(), pb::internal::WireFormatLite::WIRETYPE_LENGTH_DELIMITED));
        out.WriteVarint32(static_cast<uint32_t>(entry.size()));
        out.WriteString(entry);
      }
    }
    // Map entries are written in no set order unless asked for one.
    auto serialized = [](const pb::Message& message) {
      std::string out;
      {
        pb::io::StringOutputStream stream(&out);
        pb::io::CodedOutputStream coded(&stream);
        // Sorts map entries by key. Without it two equal messages could give different strings,
        // and the comparison of bytes below would depend on hash order.
        coded.SetSerializationDeterministic(true);
        // The partial form, here and in the parsing below, because a message that holds nothing
        // but map entries may lack required fields, on which the plain calls would fail.
        message.SerializePartialToCodedStream(&coded);
      }
      return out;
    };
    std::unique_ptr<pb::Message> read(prototype->New());
    ASSERT_TRUE(read->ParsePartialFromString(bytes));
    // Not compared with the input, as the two differ by design: a map entry is written with both
    // key and value. With string values, 2a 03 0a 01 31 comes back as 2a 05 0a 01 31 12 00, the
    // value now present and empty.
    const std::string written = serialized(*read);
    std::unique_ptr<pb::Message> again(prototype->New());
    ASSERT_TRUE(again->ParsePartialFromString(written));
    EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*read, *again))
        << read->DebugString() << "\nthen\n" << again->DebugString();
    // From the second writing on, the bytes must be stable: what was filled in on the first read
    // is already in them.
    EXPECT_EQ(serialized(*again), written);
    // Closes a gap in the checks above, which would also hold if both reads had put the entries
    // among the unknown fields. A count of 2 shows that they reached the map.
    EXPECT_EQ(read->GetReflection()->FieldSize(*read, field), 2);
  }
}

TEST_P(SchemaFileTest, MapEntriesReadWithoutTheirValuesAreWrittenWhole) {
  // message_type_count() covers top-level messages only; the helper descends to the nested ones. A
  // file without map fields passes with nothing compared.
  for (int i = 0; i < file().file->message_type_count(); ++i) {
    ExpectValuelessMapEntriesRoundTrip(file().file->message_type(i));
  }
}

TEST_P(SchemaFileTest, EnumHelpers) { tolva_testing::ExpectEnumHelpers(file().file, file().enums); }

// Range leaves out its upper bound, so the parameters are 0 to Count() - 1, one for each row.
INSTANTIATE_TEST_SUITE_P(Files, SchemaFileTest, testing::Range(0, SchemaFileTest::Count()),
                         [](const testing::TestParamInfo<int>& info) {
                           // Names a test after its schema in place of its index, so a failure or
                           // a test filter reads keyboard_touch and not 13.
                           return std::string(SchemaFileTest::File(info.param).name);
                         });

}  // namespace
}  // namespace i18n_input::engine::hmm::proto
