/*
 * Checks the offline translation messages from three sides: round trips through wire and text,
 * exact bytes for the field numbers, and the behaviour of the generated accessors. One builder
 * supplies a richly filled DictSpec for the round trips, while the byte tests use one-letter
 * values so that lengths can be counted by eye. Further tests cover presence and defaults, the
 * oneof of a package location, enumeration tables, numbers without a name and strings that are not
 * UTF-8. The expected literals are written out independently of the schema, so renumbering a field
 * or an enumeration value makes them fail.
 */
#include "schemas/offline_service.pb.h"

#include <memory>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "testing/protos/proto_round_trip.h"

namespace translating::offline::service {
namespace {

using ::google::protobuf::Message;

using ::tolva_testing::ExpectRoundTrips;

// Besides the plain strings, this covers both map fields and the states of a package location: a
// directory, a URI map, and neither. The result is returned by value, and the pointers used inside
// stay owned by the spec.
DictSpec FullDictSpec() {
  DictSpec spec;
  spec.set_source_language("de");
  spec.set_target_language("en");
  spec.set_variant("25");
  spec.set_dictionary_dir("/data/dict/de");
  spec.set_text_5("five");
  spec.set_text_6("six");
  spec.set_fallback_to_pb_path("/data/dict/de/fallback_to_pb_de_en.pb.bin");
  spec.set_nmt_rapid_response_path(
      "/data/dict/de/nmt_rapid_response_de_en.pb.bin");
  spec.set_stt_rapid_response_path(
      "/data/dict/de/stt_rapid_response_de_en.pb.bin");
  (*spec.mutable_package_file_checksums())["dict_de_en_25.bin"] =
      std::string(64, 'a');
  (*spec.mutable_package_file_checksums())["nmt_de_en_25.bin"] =
      std::string(64, '0');
  spec.set_source_translit_rapid_response_path("/t/src.pb.bin");
  spec.set_target_translit_rapid_response_path("/t/trg.pb.bin");
  DictSpec::Packages* packages = spec.mutable_packages();
  packages->mutable_merged_dict_package()->set_package_dir("/p/merged");
  (*packages->mutable_nmt_package()
        ->mutable_mobstore_file_uri_map()
        ->mutable_file_name_to_uri())["model.bin"] = "mobstore://nmt/model.bin";
  packages->mutable_source_translit_package()->set_package_dir("/p/src");
  packages->mutable_target_translit_package()->set_package_dir("/p/trg");
  // Asking for the mutable message is enough to make it present. It has no location set, so the
  // round trip must keep a package that is there but empty.
  packages->mutable_offline_dictionary_package();
  return spec;
}

TEST(OfflineServiceTest, EveryMessageRoundTripsThroughWireAndText) {
  ExpectRoundTrips(FullDictSpec());

  TranslateRequest request;
  request.set_text("Guten Morgen. Wie geht's?");
  request.set_flag_2(true);
  // The flag is set to false on purpose: a round trip that confused false with absent would lose
  // it.
  request.set_produce_transliteration(false);
  request.set_produce_lexicon(true);
  request.set_split_into_sentences(true);
  ExpectRoundTrips(request);

  TranslateResponse response;
  response.set_translation("Good morning.");
  response.set_target_transliteration("gud morning");
  response.set_source_transliteration("guten morgen");
  response.set_result(RESULT_ERROR_NOT_READY);
  response.mutable_execution_info()->set_source(SOURCE_SARVIK);
  // The item belongs to the response; the pointer just saves repeating the path to it.
  TranslateResponse::LexiconItem* noun =
      response.mutable_lexicon_items()->add_items();
  noun->set_category("noun");
  noun->add_translations("morning");
  noun->add_translations("tomorrow");
  // A second item with an empty category and no translations must come back as an item of its own
  // and not vanish.
  response.mutable_lexicon_items()->add_items()->set_category("");
  ExpectRoundTrips(response);

  // Messages with nothing set are the lower limit: no bytes on the wire and no text.
  ExpectRoundTrips(DictSpec());
  ExpectRoundTrips(TranslateResponse());
}

TEST(OfflineServiceTest, DictSpecFieldNumbersOnTheWire) {
  DictSpec spec;
  spec.set_source_language("a");
  spec.set_target_language("b");
  spec.set_variant("c");
  spec.set_dictionary_dir("d");
  spec.set_fallback_to_pb_path("e");
  spec.set_nmt_rapid_response_path("f");
  spec.set_stt_rapid_response_path("g");
  // The tags are the field number times 8 plus 2 for a length-delimited value: 0x0A to 0x22 are
  // fields 1 to 4, and 0x42, 0x4A and 0x52 are fields 8, 9 and 10. There is no zero byte in the
  // literal, so its length need not be given.
  EXPECT_EQ(spec.SerializeAsString(),
            std::string("\x0A\x01" "a" "\x12\x01" "b" "\x1A\x01" "c"
                        "\x22\x01" "d" "\x42\x01" "e" "\x4A\x01" "f"
                        "\x52\x01" "g"));

  // The remaining fields are tested apart to keep the literals short: 5, 6, 11 and 13 to 15. The
  // map gets a single entry because the order in which several entries are written is not fixed.
  DictSpec rest;
  rest.set_text_5("x");
  rest.set_text_6("y");
  rest.set_source_translit_rapid_response_path("s");
  rest.set_target_translit_rapid_response_path("t");
  (*rest.mutable_package_file_checksums())["k"] = "v";
  rest.mutable_packages()->mutable_offline_dictionary_package()
      ->set_package_dir("p");
  // A map entry is a message of key 1 and value 2; slot 5 of the packages
  // holds the package directory as field 1.
  EXPECT_EQ(rest.SerializeAsString(),
            std::string("\x2A\x01" "x" "\x32\x01" "y"
                        "\x5A\x06\x0A\x01" "k" "\x12\x01" "v"
                        "\x6A\x01" "s" "\x72\x01" "t"
                        "\x7A\x05\x2A\x03\x0A\x01" "p",
                        27));
}

TEST(OfflineServiceTest, MessageFieldNumbersOnTheWire) {
  TranslateRequest request;
  // All flags are true, which keeps zero bytes out of the literal. The four tags 0x10, 0x18, 0x20
  // and 0x28 are fields 2 to 5 as varints.
  request.set_text("t");
  request.set_flag_2(true);
  request.set_produce_transliteration(true);
  request.set_produce_lexicon(true);
  request.set_split_into_sentences(true);
  EXPECT_EQ(request.SerializeAsString(),
            std::string("\x0A\x01" "t" "\x10\x01\x18\x01\x20\x01\x28\x01"));

  TranslateResponse response;
  response.set_translation("a");
  response.set_target_transliteration("b");
  // The list is a message of its own around the items, so two lengths are nested: the item takes 6
  // bytes, and with its tag and length the list takes 8.
  TranslateResponse::LexiconItem* item =
      response.mutable_lexicon_items()->add_items();
  item->set_category("c");
  item->add_translations("d");
  response.set_result(RESULT_SUCCESS);
  // The execution info is field 5 and holds the source as its field 1, hence 2A 02 08 01.
  response.mutable_execution_info()->set_source(SOURCE_STT);
  response.set_source_transliteration("e");
  EXPECT_EQ(response.SerializeAsString(),
            std::string("\x0A\x01" "a" "\x12\x01" "b"
                        "\x1A\x08\x0A\x06\x0A\x01" "c" "\x12\x01" "d"
                        "\x20\x01" "\x2A\x02\x08\x01" "\x32\x01" "e"));

  // The map sits inside a message too: an entry of 6 bytes, wrapped as field 1 of the URI map,
  // which is field 2 of the package info with length 8.
  DictSpec::PackageInfo info;
  (*info.mutable_mobstore_file_uri_map()->mutable_file_name_to_uri())["f"] =
      "u";
  EXPECT_EQ(info.SerializeAsString(),
            std::string("\x12\x08\x0A\x06\x0A\x01" "f" "\x12\x01" "u"));
}

TEST(OfflineServiceTest, SettingAFieldMarksItPresentAndOthersStayAbsent) {
  DictSpec spec;
  EXPECT_FALSE(spec.has_variant());
  // The schema declares "25" as the default of the variant, so the getter returns it although
  // nothing was set and nothing is written. A reader gets the same value from its own copy of the
  // default.
  EXPECT_EQ(spec.variant(), "25");
  EXPECT_EQ(spec.SerializeAsString(), "");

  spec.set_source_language("");
  // Setting the default value explicitly still marks the field present.
  spec.set_variant("25");
  EXPECT_TRUE(spec.has_source_language());
  EXPECT_TRUE(spec.has_variant());
  EXPECT_FALSE(spec.has_target_language());
  EXPECT_FALSE(spec.has_dictionary_dir());
  EXPECT_FALSE(spec.has_nmt_rapid_response_path());
  EXPECT_FALSE(spec.has_packages());
  // Present fields are written even at their default value.
  EXPECT_EQ(spec.SerializeAsString(), std::string("\x0A\x00\x1A\x02" "25", 6));

  DictSpec parsed;
  // Presence itself travels over the wire: the empty language and the default variant arrive as
  // set, the target language as absent.
  ASSERT_TRUE(parsed.ParseFromString(spec.SerializeAsString()));
  EXPECT_TRUE(parsed.has_source_language());
  EXPECT_TRUE(parsed.has_variant());
  EXPECT_FALSE(parsed.has_target_language());

  // Clearing brings back the declared default, not an empty string.
  spec.clear_variant();
  EXPECT_FALSE(spec.has_variant());
  EXPECT_EQ(spec.variant(), "25");
}

TEST(OfflineServiceTest, RequestWritesOnlyPresentOptions) {
  TranslateRequest request;
  request.set_text("hi");
  // False is set here and not left out, so a reader can tell a declined option from one that was
  // not mentioned. The flag of field 2 stays unset for contrast.
  request.set_produce_transliteration(false);
  request.set_produce_lexicon(false);
  request.set_split_into_sentences(true);
  EXPECT_FALSE(request.has_flag_2());
  EXPECT_TRUE(request.has_produce_lexicon());
  // The ten bytes are 4 for the text and 2 for each of the fields 3, 4 and 5. The size is needed
  // because of the zero bytes.
  EXPECT_EQ(request.SerializeAsString(),
            std::string("\x0A\x02" "hi" "\x18\x00\x20\x00\x28\x01", 10));

  // Clearing takes the pair 20 00 out and leaves the other fields as they were.
  request.clear_produce_lexicon();
  EXPECT_EQ(request.SerializeAsString(),
            std::string("\x0A\x02" "hi" "\x18\x00\x28\x01", 8));
}

TEST(OfflineServiceTest, PackageLocationHoldsOneCase) {
  DictSpec::PackageInfo info;
  EXPECT_EQ(info.file_info_case(), DictSpec::PackageInfo::FILE_INFO_NOT_SET);
  info.set_package_dir("/p");
  EXPECT_EQ(info.file_info_case(), DictSpec::PackageInfo::kPackageDir);
  // Merely asking for the mutable map switches the oneof and discards the directory, even though
  // nothing is put into the map. Code that just wants to look must use the const getter.
  info.mutable_mobstore_file_uri_map();
  EXPECT_EQ(info.file_info_case(),
            DictSpec::PackageInfo::kMobstoreFileUriMap);
  EXPECT_FALSE(info.has_package_dir());

  // The last case on the wire wins.
  DictSpec::PackageInfo parsed;
  // An empty URI map (12 00) is followed by the directory as field 1. The order of arrival
  // decides, not the order of field numbers.
  ASSERT_TRUE(parsed.ParseFromString(
      std::string("\x12\x00\x0A\x02" "/q", 6)));
  EXPECT_EQ(parsed.file_info_case(), DictSpec::PackageInfo::kPackageDir);
  EXPECT_EQ(parsed.package_dir(), "/q");
}

TEST(OfflineServiceTest, EnumNumbersAndNames) {
  // The number is written out beside the constant, so that the table does not simply follow a
  // renumbered schema.
  struct Case {
    Result value;
    int number;
    const char* name;
  };
  const Case kResults[] = {
      {RESULT_DEFAULT, 0, "RESULT_DEFAULT"},
      {RESULT_SUCCESS, 1, "RESULT_SUCCESS"},
      {RESULT_ERROR_CORRUPTED, 2, "RESULT_ERROR_CORRUPTED"},
      {RESULT_ERROR_INVALID_ARGUMENT, 3, "RESULT_ERROR_INVALID_ARGUMENT"},
      {RESULT_ERROR_WRITE_FILE_FAILED, 4, "RESULT_ERROR_WRITE_FILE_FAILED"},
      {RESULT_ERROR_NOT_READY, 5, "RESULT_ERROR_NOT_READY"},
      {RESULT_ERROR_RECONSTRUCTION_FAILED, 6,
       "RESULT_ERROR_RECONSTRUCTION_FAILED"},
      {RESULT_ERROR_DELETE_FILE_FAILED, 7, "RESULT_ERROR_DELETE_FILE_FAILED"},
      {RESULT_ERROR_OFFLINE_FILE_NOT_FOUND, 8,
       "RESULT_ERROR_OFFLINE_FILE_NOT_FOUND"},
      {RESULT_ERROR_UNSUPPORTED_DECODER_PROCESS_MODE, 9,
       "RESULT_ERROR_UNSUPPORTED_DECODER_PROCESS_MODE"},
  };
  for (const Case& c : kResults) {
    // The name is attached to failures, since the loop runs the same lines for all rows.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<int>(c.value), c.number);
    EXPECT_TRUE(Result_IsValid(c.number));
    EXPECT_EQ(Result_Name(c.value), c.name);
    Result parsed;
    // The parse is asserted because on failure the variable would be compared without having been
    // given a value.
    ASSERT_TRUE(Result_Parse(c.name, &parsed));
    EXPECT_EQ(parsed, c.value);
  }
  // These are the neighbours on both sides of the valid range 0 to 9.
  EXPECT_FALSE(Result_IsValid(-1));
  EXPECT_FALSE(Result_IsValid(10));
  Result unused;
  EXPECT_FALSE(Result_Parse("RESULT_OK", &unused));

  // In this table the position of a row is the expected number, so rows must stay in numeric
  // order. The loop bound 7 and the check that 7 is invalid go with its length.
  const std::pair<Source, const char*> kSources[] = {
      {SOURCE_DEFAULT, "SOURCE_DEFAULT"},
      {SOURCE_STT, "SOURCE_STT"},
      {SOURCE_PBMT_PRIMARY, "SOURCE_PBMT_PRIMARY"},
      {SOURCE_PBMT_FALLBACK, "SOURCE_PBMT_FALLBACK"},
      {SOURCE_JORRA, "SOURCE_JORRA"},
      {SOURCE_MULTIPLE_SENTENCES, "SOURCE_MULTIPLE_SENTENCES"},
      {SOURCE_SARVIK, "SOURCE_SARVIK"},
  };
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(static_cast<int>(kSources[i].first), i);
    EXPECT_TRUE(Source_IsValid(i));
    EXPECT_EQ(Source_Name(kSources[i].first), kSources[i].second);
  }
  EXPECT_FALSE(Source_IsValid(7));
}

TEST(OfflineServiceTest, UnknownResultGoesToUnknownFieldsAndIsWrittenBack) {
  // The pair 20 0C is field 4, the result, with number 12, which is beyond the last named one, 9.
  const std::string wire("\x0A\x02" "ok" "\x20\x0C", 6);
  TranslateResponse response;
  ASSERT_TRUE(response.ParseFromString(wire));
  EXPECT_FALSE(response.has_result());
  // The default is returned for the absent field, so the presence check above is what tells this
  // apart from a result of 0 that was received.
  EXPECT_EQ(response.result(), RESULT_DEFAULT);
  EXPECT_EQ(response.translation(), "ok");
  EXPECT_EQ(response.GetReflection()->GetUnknownFields(response).field_count(),
            1);
  // The unknown field was last on the wire and is written last, so the bytes match exactly.
  EXPECT_EQ(response.SerializeAsString(), wire);

  // A known value later on the wire sets the field; the unknown one is kept.
  ASSERT_TRUE(response.MergeFromString(std::string("\x20\x01", 2)));
  // Merging from a string adds to the message instead of clearing it first, as parsing does.
  EXPECT_EQ(response.result(), RESULT_SUCCESS);
}

TEST(OfflineServiceTest, StringsAreNotCheckedForUtf8) {
  DictSpec spec;
  // The bytes FF and FE do not occur in UTF-8. The length is 6 + 2 + 5 = 13.
  const std::string bytes("/data/\xFF\xFE/dict", 13);
  spec.set_dictionary_dir(bytes);
  DictSpec parsed;
  ASSERT_TRUE(parsed.ParseFromString(spec.SerializeAsString()));
  EXPECT_EQ(parsed.dictionary_dir(), bytes);
}

TEST(OfflineServiceTest, FullNamesOfTheMessages) {
  EXPECT_EQ(DictSpec::descriptor()->full_name(),
            "translating.offline.service.DictSpec");
  // Nested types carry the name of the enclosing message, whereas MobStoreFileURIMap and
  // ExecutionInfo below stand directly in the package.
  EXPECT_EQ(DictSpec::PackageInfo::descriptor()->full_name(),
            "translating.offline.service.DictSpec.PackageInfo");
  EXPECT_EQ(TranslateResponse::LexiconItems::descriptor()->full_name(),
            "translating.offline.service.TranslateResponse.LexiconItems");
  EXPECT_EQ(MobStoreFileURIMap::descriptor()->full_name(),
            "translating.offline.service.MobStoreFileURIMap");
  EXPECT_EQ(ExecutionInfo::descriptor()->full_name(),
            "translating.offline.service.ExecutionInfo");
}

}  // namespace
}  // namespace translating::offline::service
