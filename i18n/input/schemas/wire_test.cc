// Byte-level cases of the schemas: what a message is written as, how odd
// input (packed lists, unknown enum numbers, unknown fields) is read and
// written back, and the defaults that readers rely on by name.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"
#include "i18n/input/schemas/engine_gesture.pb.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"
#include "i18n/input/schemas/engine_hmm_internal.pb.h"
#include "i18n/input/schemas/engine_hmm_language_model.pb.h"
#include "i18n/input/schemas/engine_hmm_runtime_status.pb.h"
#include "i18n/input/schemas/engine_lib_viterbi.pb.h"
#include "i18n/input/schemas/jspb.pb.h"
#include "i18n/input/schemas/keyboard_decoder.pb.h"
#include "i18n/input/schemas/keyboard_touch.pb.h"
#include "i18n/input/schemas/tf_runtime.pb.h"
#include "i18n/input/schemas/transliteration.pb.h"
#include "testing/protos/proto_round_trip.h"

namespace i18n_input::engine::hmm::proto {
namespace {

using ::google::protobuf::Message;
using ::i18n_input::tf::runtime::proto::SequenceModelResult;
using ::i18n_input::tf::runtime::proto::SequencePath;
using ::i18n_input::transliteration::proto::HmmDecoderOptions;
using ::i18n_input::transliteration::proto::TransliteratorOptions;
using ::keyboard::decoder::KeyboardLayout;
using ::keyboard::decoder::KeyCorrectionData;
using ::keyboard::decoder::TouchPoint;
using ::tolva_testing::As;
using ::tolva_testing::ExpectReadCases;
using ::tolva_testing::ExpectWrittenCases;

// Each case has a description, a function that builds the message, its bytes in hex, and a check
// on the message. A tag in the hex is the field number times 8 plus the wire type: 0 for a varint,
// 2 for a length and its bytes, 5 for four fixed bytes. So 12 opens field 2 with a length, and 1d
// opens field 3 as a fixed float.
TEST(SchemaWireTest, MessagesAreWrittenAsExpectedAndReadBack) {
  ExpectWrittenCases({
      {"a data entry leaves out the creator it names by default",
       [] {
         // 12 01 64 is field 2, length 1, "d". The creator's name is a default that the reader
         // supplies from its own schema, so a changed default would change the meaning of data
         // already written.
         auto info = std::make_unique<DataInfo>();
         info->set_data_id("d");
         return info;
       },
       "120164",
       [](const Message& m) {
         EXPECT_FALSE(As<DataInfo>(m).has_creator_type_name());
         EXPECT_EQ(As<DataInfo>(m).creator_type_name(), "GenericDataModelCreator");
       }},
      {"n-gram word ids are written one tag each",
       [] {
         auto ngram = std::make_unique<NGram>();
         ngram->add_word_ids(1);
         // 300 needs two varint bytes: its low seven bits are 2c, which become ac with the
         // continuation bit, and the rest is 02. The tag 08 comes before each element, so a packed
         // list would fail this case.
         ngram->add_word_ids(300);
         return ngram;
       },
       "080108ac02",
       [](const Message& m) {
         EXPECT_EQ(As<NGram>(m).word_ids_size(), 2);
         EXPECT_EQ(As<NGram>(m).word_ids(1), 300u);
       }},
      {"an n-gram value set to zero is written",
       [] {
         auto ngram = std::make_unique<NGram>();
         // The field tracks presence, so a set zero differs from an absent one and costs five
         // bytes.
         ngram->set_field_3(0.0f);
         return ngram;
       },
       "1d00000000",
       [](const Message& m) { EXPECT_TRUE(As<NGram>(m).has_field_3()); }},
      {"a decode mode set to its zero value is written",
       [] {
         auto layout = std::make_unique<KeyboardLayout>();
         // Zero isn't the default of this field, which is DM_VIRTUAL_KEYBOARD. If the zero were
         // left out when writing, a reader would get the default instead.
         layout->set_decode_mode(keyboard::decoder::DM_UNSPECIFIED);
         return layout;
       },
       "7800",
       [](const Message& m) {
         EXPECT_TRUE(As<KeyboardLayout>(m).has_decode_mode());
         EXPECT_EQ(As<KeyboardLayout>(m).decode_mode(), keyboard::decoder::DM_UNSPECIFIED);
       }},
      {"a negative code point takes a ten-byte varint",
       [] {
         auto key = std::make_unique<keyboard::decoder::Key>();
         // A negative int32 is sign-extended to 64 bits before it is written, and 64 bits at seven
         // to a byte take ten bytes.
         key->set_code_point(-1);
         return key;
       },
       "08ffffffffffffffffff01",
       [](const Message& m) { EXPECT_EQ(As<keyboard::decoder::Key>(m).code_point(), -1); }},
      {"a true flag whose default is true is still written",
       [] {
         auto tap = std::make_unique<keyboard::decoder::TapSpatialParams>();
         // What is written depends on whether the field was set, not on whether its value differs
         // from the default.
         tap->set_field_9(true);
         return tap;
       },
       "4801",
       [](const Message& m) {
         EXPECT_TRUE(As<keyboard::decoder::TapSpatialParams>(m).has_field_9());
       }},
      {"LOUDS metadata is written in field order, the penalty as a fixed float",
       [] {
         auto metadata = std::make_unique<LoudsNGramModelMetadata>();
         // The setters run from field 4 down to field 1 so that the case shows the order comes
         // from the field numbers and not from the calls. The float -14 is c1600000, written low
         // byte first as 00 00 60 c1. It equals the default, and is written because it was set.
         metadata->set_unk_penalty(-14.0f);
         metadata->set_apply_unk_penalty(true);
         metadata->set_last_backoff_node(300);
         metadata->set_max_order(3);
         return metadata;
       },
       "080310ac02180125000060c1",
       [](const Message& m) {
         EXPECT_TRUE(As<LoudsNGramModelMetadata>(m).has_unk_penalty());
         EXPECT_EQ(As<LoudsNGramModelMetadata>(m).last_backoff_node(), 300);
       }},
      {"repeated floats are written unpacked",
       [] {
         auto path = std::make_unique<SequencePath>();
         path->add_field_3(1.0f);
         path->add_field_3(2.0f);
         return path;
       },
       "1d0000803f1d00000040",
       [](const Message& m) { EXPECT_EQ(As<SequencePath>(m).field_3_size(), 2); }},
      {"repeated language ids are written unpacked",
       [] {
         auto setting = std::make_unique<DecoderSetting>();
         // KOREAN is 9 and DIGIT is 300, so the bytes are 08 09 and 08 ac 02. DIGIT is also the
         // reason to test a number above 127, which takes two bytes.
         setting->add_no_token_candidate_language(KOREAN);
         setting->add_no_token_candidate_language(DIGIT);
         return setting;
       },
       "080908ac02",
       [](const Message& m) {
         EXPECT_EQ(As<DecoderSetting>(m).no_token_candidate_language(1), 300);
       }},
      {"the layout annotation is a registered extension of field options",
       [] {
         auto options = std::make_unique<google::protobuf::FieldOptions>();
         // The tag b8 d2 08 decodes to 141624, which is field 17703 as a varint, and STRING is 2.
         options->SetExtension(jspb::jstype, jspb::STRING);
         return options;
       },
       "b8d20802",
       [](const Message& m) {
         const auto& options = As<google::protobuf::FieldOptions>(m);
         EXPECT_TRUE(options.HasExtension(jspb::jstype));
         EXPECT_EQ(options.GetExtension(jspb::jstype), jspb::STRING);
         // If the extension weren't registered, its bytes would be kept as an unknown field and
         // could still round-trip; a count of zero rules that out.
         EXPECT_EQ(options.unknown_fields().field_count(), 0);
       }},
      {"a snapshot holding only an empty Viterbi status",
       [] {
         auto status = std::make_unique<RuntimeStatus>();
         // Calling the mutable accessor is enough to make the sub-message present. It is written
         // as tag 4a, field 9, with length 0.
         status->mutable_viterbi_status();
         return status;
       },
       "4a00",
       [](const Message& m) {
         EXPECT_TRUE(As<RuntimeStatus>(m).has_viterbi_status());
         EXPECT_FALSE(As<RuntimeStatus>(m).has_data_scheme());
       }},
      {"pointer lists are written unpacked",
       [] {
         auto list = std::make_unique<PtrList>();
         list->add_ptrs(1);
         list->add_ptrs(300);
         return list;
       },
       "080108ac02",
       [](const Message& m) { EXPECT_EQ(As<PtrList>(m).ptrs(1), 300u); }},
      {"an explicit invalid code point is present and takes ten bytes",
       [] {
         auto touch = std::make_unique<TouchPoint>();
         // -1 is also the default here, so the value alone can't tell a set code point from a
         // missing one; only has_code_point() can.
         touch->set_code_point(-1);
         return touch;
       },
       "30ffffffffffffffffff01",
       [](const Message& m) {
         EXPECT_TRUE(As<TouchPoint>(m).has_code_point());
         EXPECT_EQ(As<TouchPoint>(m).code_point(), -1);
       }},
      {"key-correction floats are written packed",
       [] {
         auto data = std::make_unique<KeyCorrectionData>();
         data->add_field_8(1.0f);
         data->add_field_8(2.0f);
         // Field 8 is written as 42, a length of 8 bytes and two floats; field 10 as 52, a length
         // of 4 and one float. Field 9, left empty between them, writes nothing at all, not even a
         // zero length.
         data->add_field_10(1.0f);
         return data;
       },
       "42080000803f00000040" "52040000803f",
       [](const Message& m) {
         EXPECT_EQ(As<KeyCorrectionData>(m).field_8_size(), 2);
         EXPECT_EQ(As<KeyCorrectionData>(m).field_9_size(), 0);
       }},
      {"a transliterator chosen by type",
       [] {
         auto options = std::make_unique<TransliteratorOptions>();
         options->set_source_language("hi");
         options->set_transliterator_type(
             ::i18n_input::transliteration::proto::HMM_DECODER);
         return options;
       },
       "0a0268691801",
       [](const Message& m) {
         EXPECT_EQ(As<TransliteratorOptions>(m).transliterator_type(),
                   ::i18n_input::transliteration::proto::HMM_DECODER);
       }},
      {"a user dictionary with keys in reading order",
       [] {
         auto property = std::make_unique<internal::proto::DictionaryPropertyProto>();
         // The default is true, so false has to be written explicitly, as 08 00, to reach a
         // reader.
         property->set_use_reversed_token_key(false);
         return property;
       },
       "0800",
       [](const Message& m) {
         EXPECT_FALSE(As<internal::proto::DictionaryPropertyProto>(m).use_reversed_token_key());
       }},
  });
}

TEST(SchemaWireTest, OddInputIsReadAndWrittenBack) {
  // Each case gives a description, a default instance that fixes the message type, the input in
  // hex, a check on what was read, and the bytes expected when it is written again. Input and
  // output differ where reading puts data into the schema's own form: defined fields first, lists
  // packed or unpacked as declared.
  ExpectReadCases({
      {"an optimization level the enumeration lacks",
       &DecoderSetting::default_instance(), "d00404",
       [](const Message& m) {
         // d0 04 is the tag of field 74 and 04 the value, one past HIGH_OPTIMIZATION. These
         // enumerations are closed: a number they lack goes to the unknown fields, the field stays
         // absent and its getter gives the default.
         EXPECT_FALSE(As<DecoderSetting>(m).has_pinyin_initial_optimization_level());
         EXPECT_EQ(As<DecoderSetting>(m).pinyin_initial_optimization_level(),
                   DecoderSetting::NONE);
       },
       "d00404"},
      {"a decode mode the enumeration lacks goes after the defined fields",
       &KeyboardLayout::default_instance(), "78030d0000803f",
       [](const Message& m) {
         // The input has field 15 with value 3 before field 1. The 3 becomes an unknown field, so
         // it moves behind the float. The getter falls back to DM_VIRTUAL_KEYBOARD, which isn't
         // the zero value.
         EXPECT_FALSE(As<KeyboardLayout>(m).has_decode_mode());
         EXPECT_EQ(As<KeyboardLayout>(m).decode_mode(), keyboard::decoder::DM_VIRTUAL_KEYBOARD);
         EXPECT_EQ(As<KeyboardLayout>(m).default_key_width(), 1.0f);
       },
       "0d0000803f7803"},
      {"a storage type the enumeration lacks",
       &gesture::proto::Config_DataInfo::default_instance(), "1004",
       [](const Message& m) {
         EXPECT_FALSE(As<gesture::proto::Config_DataInfo>(m).has_storage_type());
         EXPECT_EQ(As<gesture::proto::Config_DataInfo>(m).storage_type(),
                   gesture::proto::Config::HMM_TOKEN_DICT);
       },
       "1004"},
      {"packed n-gram word ids read like unpacked ones", &NGram::default_instance(),
       "0a03" "01ac02",
       [](const Message& m) {
         // A fatal check, since the element reads that follow need two elements. A parser must
         // take both list forms for numeric fields; writing goes back to the form the schema
         // declares, here one tag for each element.
         ASSERT_EQ(As<NGram>(m).word_ids_size(), 2);
         EXPECT_EQ(As<NGram>(m).word_ids(0), 1u);
         EXPECT_EQ(As<NGram>(m).word_ids(1), 300u);
       },
       "080108ac02"},
      {"packed floats read like unpacked ones", &SequencePath::default_instance(),
       "1a080000803f00000040",
       [](const Message& m) {
         ASSERT_EQ(As<SequencePath>(m).field_3_size(), 2);
         EXPECT_EQ(As<SequencePath>(m).field_3(0), 1.0f);
         EXPECT_EQ(As<SequencePath>(m).field_3(1), 2.0f);
       },
       "1d0000803f1d00000040"},
      {"packed cluster members read like unpacked ones",
       &keyboard::decoder::KeyPersonalizationParams_PerClusterParams::default_instance(),
       "0801120305ac02",
       [](const Message& m) {
         // The packed list 12 03 05 ac 02 becomes 10 05 10 ac 02. The input also sets field 1,
         // which is required: without it an ordinary parse would fail.
         const auto& cluster = As<keyboard::decoder::KeyPersonalizationParams_PerClusterParams>(m);
         ASSERT_EQ(cluster.field_2_size(), 2);
         EXPECT_EQ(cluster.field_2(1), 300);
       },
       "0801100510ac02"},
      {"packed pointer lists read like unpacked ones", &PtrList::default_instance(), "0a0301ac02",
       [](const Message& m) {
         ASSERT_EQ(As<PtrList>(m).ptrs_size(), 2);
         EXPECT_EQ(As<PtrList>(m).ptrs(0), 1u);
         EXPECT_EQ(As<PtrList>(m).ptrs(1), 300u);
       },
       "080108ac02"},
      {"a candidate type the enumeration lacks", &CandidateStatus::default_instance(), "480b",
       [](const Message& m) {
         // 0b is 11, one past the last candidate type. The getter gives INVALID, so a caller must
         // ask has_type() to tell an absent or unknown type from a stored INVALID.
         EXPECT_FALSE(As<CandidateStatus>(m).has_type());
         EXPECT_EQ(As<CandidateStatus>(m).type(), CandidateStatus::INVALID);
       },
       "480b"},
      {"a touch action the enumeration lacks goes after the defined fields",
       &TouchPoint::default_instance(), "08031d0000803f",
       [](const Message& m) {
         // Action 3 lies in the gap between 2 and 4, so it is unknown although larger numbers are
         // defined. action() then reads as ACTION_DOWN, the default.
         EXPECT_FALSE(As<TouchPoint>(m).has_action());
         EXPECT_EQ(As<TouchPoint>(m).action(), TouchPoint::ACTION_DOWN);
         EXPECT_EQ(As<TouchPoint>(m).x(), 1.0f);
       },
       "1d0000803f0803"},
      {"a touch field in the extension range goes after field 25",
       &TouchPoint::default_instance(), "80d4dbd20f07c80101",
       [](const Message& m) { EXPECT_EQ(As<TouchPoint>(m).field_25(), 1); },
       "c8010180d4dbd20f07"},
      {"the same number in a motion sample is an unknown field",
       &keyboard::decoder::RawMotionEvent::default_instance(), "80d4dbd20f070d0000803f",
       [](const Message& m) {
         EXPECT_EQ(As<keyboard::decoder::RawMotionEvent>(m).field_1(), 1.0f);
         // Counting the unknown fields shows where the value is held; field 1 is still read and is
         // written before it.
         EXPECT_EQ(As<keyboard::decoder::RawMotionEvent>(m).unknown_fields().field_count(), 1);
       },
       "0d0000803f80d4dbd20f07"},
      {"unpacked key-correction floats read like packed ones",
       &KeyCorrectionData::default_instance(), "450000803f4500000040",
       [](const Message& m) { EXPECT_EQ(As<KeyCorrectionData>(m).field_8(1), 2.0f); },
       "42080000803f00000040"},
      {"an encoding type the enumeration lacks", &ForwardTokenDictionaryMetaData::default_instance(),
       "3003",
       [](const Message& m) {
         EXPECT_FALSE(As<ForwardTokenDictionaryMetaData>(m).has_encoding_type());
         EXPECT_EQ(As<ForwardTokenDictionaryMetaData>(m).encoding_type(),
                   ForwardTokenDictionaryMetaData::VARINT);
       },
       "3003"},
      {"an unknown field of a dictionary record goes after the defined ones",
       &MutableDictionaryMetaData::default_instance(), "f801010801",
       [](const Message& m) {
         // f8 01 is the tag of field 31, which this message doesn't define. Its value 1 is kept,
         // and moves behind field 1.
         EXPECT_EQ(As<MutableDictionaryMetaData>(m).bytes_per_key_value_payload(), 1);
       },
       "0801f80101"},
      {"an unknown field of language-model parameters goes after the defined ones",
       &DoubleLevelLanguageModelParams::default_instance(), "f801012010",
       [](const Message& m) {
         EXPECT_EQ(As<DoubleLevelLanguageModelParams>(m).high_level_history_bits(), 16);
       },
       "2010f80101"},
      {"the unused field 1 of a result is kept after its path lists",
       &SequenceModelResult::default_instance(), "08051200",
       [](const Message& m) { EXPECT_EQ(As<SequenceModelResult>(m).path_list_size(), 1); },
       "12000805"},
  });
}

TEST(SchemaWireTest, AClusterWithoutItsRequiredFieldParsesOnlyPartially) {
  keyboard::decoder::KeyPersonalizationParams params;
  // Leaves out field_1, which is required in each cluster. The parent counts as uninitialized as
  // soon as one of its clusters is.
  params.add_per_cluster_params()->add_field_2(4);
  EXPECT_FALSE(params.IsInitialized());
  // The partial call is needed because the ordinary one treats a missing required field as an
  // error.
  const std::string bytes = params.SerializePartialAsString();
  keyboard::decoder::KeyPersonalizationParams parsed;
  EXPECT_FALSE(parsed.ParseFromString(bytes));
  // Parsing clears the message first, so nothing left over from the failed attempt can satisfy the
  // checks below.
  ASSERT_TRUE(parsed.ParsePartialFromString(bytes));
  EXPECT_EQ(parsed.per_cluster_params(0).field_2(0), 4);
  // Zero is enough: a required field has to be set, not to differ from its default.
  parsed.mutable_per_cluster_params(0)->set_field_1(0);
  EXPECT_TRUE(parsed.IsInitialized());
}

TEST(SchemaWireTest, ClearingOneSnapshotPartKeepsTheOthers) {
  RuntimeStatus status;
  status.mutable_viterbi_status()->set_field_3(2);
  status.mutable_input_lattice()->add_tables()->set_end_vertex(1);
  status.set_field_1("s");
  status.clear_viterbi_status();
  EXPECT_FALSE(status.has_viterbi_status());
  // Reading an absent sub-message gives the default instance of its type, so the 2 set above is
  // gone and no null check is needed.
  EXPECT_EQ(status.viterbi_status().field_3(), 0);
  // 0a 01 73 is field 1, "s". 32 04 opens the lattice, field 6, which holds one table, 0a 02, with
  // end vertex 1, 08 01. No tag 4a, that of the Viterbi status, remains.
  EXPECT_EQ(absl::BytesToHexString(status.SerializeAsString()), "0a0173" "3204" "0a020801");
}

// The setting of type t is field t - 18 of the scheme, named as the type.
TEST(SchemaWireTest, EverySettingTypeHasItsSchemeField) {
  const auto* scheme = SettingScheme::descriptor();
  const auto* types = SettingType_descriptor();
  for (int i = 0; i < types->value_count(); ++i) {
    const int type = types->value(i)->number();
    // The unknown type is 0 and would ask for field -18. The others run from 20 to 46 and so map
    // to fields 2 to 28; DECODER_SETTING, 28, is field 10, decoder_setting.
    if (type == UNKNOWN_SETTING_TYPE) continue;
    const auto* field = scheme->FindFieldByNumber(type - 18);
    // Fatal, because the checks after it dereference the field.
    ASSERT_NE(field, nullptr) << type;
    EXPECT_EQ(field->name(), absl::AsciiStrToLower(types->value(i)->name()));
    EXPECT_EQ(field->type(), google::protobuf::FieldDescriptor::TYPE_MESSAGE);
    EXPECT_FALSE(field->is_repeated());
  }
  // The loop goes from types to fields only. This count closes the other direction: 27 setting
  // fields and engine_id make 28, so no field is left without a type.
  EXPECT_EQ(scheme->field_count(), 28);
  EXPECT_EQ(scheme->FindFieldByNumber(1)->name(), "engine_id");
}

TEST(SchemaWireTest, ReadersFindTheDefaultsTheyNameWhileNothingIsPresent) {
  DecoderSetting decoder;
  // Empty input is a valid message as long as the type has no required field, and it leaves each
  // field absent.
  ASSERT_TRUE(decoder.ParseFromString(""));
  EXPECT_EQ(decoder.max_candidate_count(), 1024);
  EXPECT_EQ(decoder.max_non_viterbi_word_candidates(), 10000);
  EXPECT_EQ(decoder.max_completion_candidates(), -1);
  EXPECT_EQ(decoder.ngram_beam_width(), 77);
  EXPECT_EQ(decoder.least_initial_filter_language(), UNKNOWN_LANGUAGE);
  EXPECT_EQ(decoder.max_oov_candidates(), -1);
  // The f suffix matters: the field is a float, and the double 0.1 is a different number, so the
  // exact comparison would fail.
  EXPECT_EQ(decoder.prediction_interpolation_weight(), 0.1f);
  EXPECT_TRUE(decoder.boost_non_completion_candidates());
  EXPECT_TRUE(decoder.disable_value_id_separator_rule());
  EXPECT_TRUE(decoder.boost_confident_candidates());
  EXPECT_FALSE(decoder.has_max_candidate_count());
  EXPECT_FALSE(decoder.has_prediction_interpolation_weight());
  // Reading defaults through the getters must not make the fields present; otherwise these bytes
  // wouldn't be empty.
  EXPECT_EQ(decoder.SerializeAsString(), "");

  SubStateDecoderSetting sub;
  ASSERT_TRUE(sub.ParseFromString(""));
  EXPECT_EQ(sub.max_prefix_count(), 65536);
  EXPECT_EQ(sub.completion_length_weight(), 4.6f);
  EXPECT_EQ(sub.max_wildcard_match_length(), 255);
  EXPECT_FALSE(sub.has_max_wildcard_match_length());

  MutableDictionaryAccessorSetting accessor;
  ASSERT_TRUE(accessor.ParseFromString(""));
  EXPECT_EQ(accessor.negligible_target_chars(), " '");
  EXPECT_EQ(accessor.user_dictionary_class_name(), "DoubleTrieUserDictionary");

  keyboard::decoder::DecoderParams params;
  EXPECT_EQ(params.field_2(), 100);
  EXPECT_EQ(params.field_18(), 10000);
  // Infinity has two signs and isinf accepts both, so the sign is tested as well.
  EXPECT_TRUE(std::isinf(params.field_13()) && params.field_13() < 0);
  // Read through an absent sub-message: that type's defaults.
  EXPECT_EQ(params.spatial_params().field_1(), 0.25f);
  // Goes through two absent levels. Each getter returns the default instance of its type, so the
  // defaults declared in the inner message are found even here.
  EXPECT_EQ(params.spatial_params().gesture_params().field_11(), 200.0f);
  const float angle = params.spatial_params().gesture_params().field_10();
  uint32_t angle_bits = 0;
  // Copies the bits out, as reading a float through an integer pointer is undefined. The value
  // expected is the float nearest to 0.392699, which pins the default to the last bit.
  std::memcpy(&angle_bits, &angle, sizeof(angle_bits));
  EXPECT_EQ(angle_bits, 0x3EC90FD8u);

  keyboard::decoder::KeyboardLayoutRequest request;
  EXPECT_EQ(request.keyboard_layout().decode_mode(), keyboard::decoder::DM_VIRTUAL_KEYBOARD);
  EXPECT_EQ(request.keyboard_layout().keys_size(), 0);

  gesture::proto::Config::SubDecoderConfig sub_decoder;
  sub_decoder.set_field_3(1);
  sub_decoder.set_field_5(2);
  // Clear() must bring back the declared defaults, 18 and 26, and not zeros, and must drop
  // presence too. Values are set first so that the call has something to undo.
  sub_decoder.Clear();
  EXPECT_EQ(sub_decoder.field_3(), 18);
  EXPECT_EQ(sub_decoder.field_5(), UNKNOWN_LANGUAGE);
  EXPECT_FALSE(sub_decoder.has_field_3() || sub_decoder.has_field_5());

  TouchPoint touch;
  EXPECT_EQ(touch.code_point(), -1);
  EXPECT_EQ(touch.field_14(), -1);
  EXPECT_EQ(touch.action(), TouchPoint::ACTION_DOWN);
  EXPECT_EQ(touch.SerializeAsString(), "");

  ForwardTokenDictionaryMetaData forward;
  ASSERT_TRUE(forward.ParseFromString(""));
  EXPECT_TRUE(forward.case_sensitive());
  EXPECT_EQ(forward.encoding_type(), ForwardTokenDictionaryMetaData::VARINT);
  EXPECT_EQ(forward.replaced_byte(), -1);
  // Differs from TokenDictionaryMetaData below, whose absent language reads as UNKNOWN_LANGUAGE,
  // 26, and not 0.
  EXPECT_EQ(forward.language(), 0);

  TokenDictionaryMetaData token_dictionary;
  ASSERT_TRUE(token_dictionary.ParseFromString(""));
  EXPECT_EQ(token_dictionary.type(), TokenDictionaryMetaData::GENERAL);
  EXPECT_EQ(token_dictionary.category(), 0);
  EXPECT_EQ(token_dictionary.language(), UNKNOWN_LANGUAGE);
  EXPECT_FALSE(token_dictionary.has_korean_sm_metadata());
  // Read through the absent sub-message. This GENERAL belongs to another enumeration than the one
  // checked above; both are 0.
  EXPECT_EQ(token_dictionary.korean_sm_metadata().input_mode(),
            KoreanSMTokenDictionaryMetaData::GENERAL);

  internal::proto::DictionaryPropertyProto property;
  ASSERT_TRUE(property.ParseFromString(""));
  EXPECT_TRUE(property.use_reversed_token_key());

  DoubleLevelLanguageModelParams double_level;
  ASSERT_TRUE(double_level.ParseFromString(""));
  EXPECT_EQ(double_level.high_level_history_bits(), 32);
  EXPECT_EQ(double_level.low_level_history_bits(), 32);
  EXPECT_EQ(double_level.high_level_model_type(), "");
  EXPECT_FALSE(double_level.has_common_params());
  EXPECT_FALSE(double_level.common_params().use_sentence_start_history());

  LoudsNGramModelMetadata louds;
  ASSERT_TRUE(louds.ParseFromString(""));
  EXPECT_EQ(louds.unk_penalty(), -14.0f);
  EXPECT_FALSE(louds.apply_unk_penalty());

  HmmDecoderOptions hmm;
  // String defaults need their own check after Clear(): the field must read "binary" again and not
  // an empty string.
  hmm.set_data_scheme_file_format("text");
  hmm.set_field_6(1);
  hmm.Clear();
  EXPECT_EQ(hmm.data_scheme_file_format(), "binary");
  EXPECT_EQ(hmm.setting_scheme_file_format(), "binary");
  EXPECT_EQ(hmm.field_6(), 4);
  EXPECT_EQ(hmm.SerializeAsString(), "");

  InputEdge edge;
  // The bytes set field 1 to "a", so this default is read from a message that does hold other
  // data.
  ASSERT_TRUE(edge.ParseFromString(absl::HexStringToBytes("0a0161")));
  EXPECT_EQ(edge.language(), UNKNOWN_LANGUAGE);

  DictionaryBasedLexiconConfig lexicon;
  ASSERT_TRUE(lexicon.ParseFromString(""));
  EXPECT_TRUE(lexicon.encode_codepoints());
  EXPECT_FALSE(lexicon.has_ignored_key_char());
}

TEST(SchemaWireTest, MergingAnNGramIntoItselfDoublesTheListsAndKeepsTheValues) {
  LanguageModelData data;
  // The list owns the element. The pointer is used to the end of the test, so nothing may remove
  // the element meanwhile.
  NGram* ngram = data.add_ngram();
  ngram->add_word_ids(7);
  ngram->add_words("w");
  ngram->set_field_3(-1.5f);
  ngram->set_field_4(0.25f);
  // MergeFrom() must not be given the message itself, so the source is a separate copy.
  const NGram copy = *ngram;
  // Lists are appended and single values overwritten: the word ids become 7, 7, while -1.5 is
  // replaced by -1.5 and not added up.
  ngram->MergeFrom(copy);
  EXPECT_EQ(ngram->word_ids_size(), 2);
  EXPECT_EQ(ngram->words_size(), 2);
  EXPECT_EQ(ngram->field_3(), -1.5f);
  EXPECT_EQ(ngram->field_4(), 0.25f);
  LanguageModelData read;
  ASSERT_TRUE(read.ParseFromString(data.SerializeAsString()));
  // Compares the element's bytes after a trip through the enclosing message, which covers list
  // order and float values at once.
  EXPECT_EQ(read.ngram(0).SerializeAsString(), ngram->SerializeAsString());
}

}  // namespace
}  // namespace i18n_input::engine::hmm::proto
