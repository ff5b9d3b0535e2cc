/*
 * Builds small dictionary files in memory, points a MergedDictState at them and checks what
 * loading derives, accepts, refuses and logs. Data goes from StateDictFile through InitWith, which
 * fixes the direction and attaches the bytes, to either ExtractAndAssign, which stops once
 * segments have their roles, or InitAndCrosscheckLoadedDict, the full load. The state keeps raw
 * pointers into the file bytes, so the fixture owns both and the bytes must outlive the state. The
 * EngineSetUpTest cases run single set-up steps, or the loader that finds files by prefix, against
 * a scratch directory. In the de/en files LangA segments are de's and LangB segments en's,
 * whichever is the source.
 */
#include "translating/native_app/dictionary/mergeddictstate.h"

#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/common/fingerprint_vocab_info.pb.h"
#include "nlp/parlux/decoder/parlux_decoder.h"
#include "nlp/parlux/decoder_options.pb.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/prodlm/offline_lm_approx_map.h"
#include "nlp/prodlm/prodlm_metadata.pb.h"
#include "nlp/quend/translit/api/translit_model.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "testing/translator_data/compound_vocabulary_writer.h"
#include "testing/translator_data/lm_segment_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/translator_data/merged_dict_writer.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/translator_data/sort_reordering_model.h"
#include "testing/packages/tiny_translator_package.h"
#include "translating/native_app/dictionary/mergeddictsanity.h"
#include "translating/offline/translator/api/translator.h"
#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"

namespace translating::native_app::mergeddict {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::tolva_testing::LongHeader;
using ::tolva_testing::MakeBlobSegment;
using ::tolva_testing::MakeCompoundSplitterSegment;
using ::tolva_testing::MakeDataSegment;
using ::tolva_testing::MakeEncodingSegment;
using ::tolva_testing::MakeMergedDictFile;
using ::tolva_testing::MakeTranslateSegment;
using ::tolva_testing::MakeUpdateSegment;
using ::tolva_testing::MakeWordSegment;
using ::tolva_testing::PackTarget;

// The decoder-options text of a package: byte count, ":", message.
std::string StateDecoderOptionsText(i18n::languages::Language src,
                                    i18n::languages::Language trg,
                                    const std::string& todo) {
  // One TEXT mode is enough for a pair to count as phrase-based. The languages must match the
  // direction being loaded: DecoderOptionsSanityCheck compares the source with the one it is asked
  // for.
  parlux::DecoderOptions message;
  message.set_src_lang(src);
  message.set_trg_lang(trg);
  parlux::DecoderModeOptions* mode = message.add_mode_options();
  mode->set_mode(parlux::TEXT);
  mode->set_preproc_todo(todo);
  const std::string bytes = message.SerializeAsString();
  // The count covers the message alone, not its own digits or the colon. A count larger than what
  // follows, such as "99:abc", is refused by DecoderOptionsSanityCheck.
  return absl::StrCat(bytes.size(), ":", bytes);
}

// The segments of a small de/en dictionary; `extra` goes before the End.
struct StateDictSpec {
  // With 1, both languages share the segment; with 2, the first is de's and the second en's; with
  // 0 the full load is refused.
  int encodings = 1;
  // Leaving one list out lets a test drop a language's words, or put a damaged word segment of its
  // own in that place through `extra`.
  bool de_words = true;
  bool en_words = true;
  // Decoder options for en -> de (type 31) of this version, when set.
  uint16_t en_decoder_options_version = 0;
  // Right after the Encoding segments (8-byte aligned with one of them).
  std::vector<std::string> front;
  // Kept in the order given, which matters for an update: it has to follow the translate segment
  // it patches.
  std::vector<std::string> extra;
};

// Lays the segments out in a fixed order: encodings, `front`, de words, en words, en decoder
// options, `extra`. Tests that index the extracted segments rely on the encodings being first. The
// file is de/en for both directions; the direction comes from InitMergedDict, not from the file.
std::string StateDictFile(const StateDictSpec& spec) {
  const tolva_testing::EncodingTables latin = tolva_testing::Latin1EncodingTables();
  std::vector<std::string> segments;
  for (int i = 0; i < spec.encodings; ++i) segments.push_back(MakeEncodingSegment(latin));
  for (const std::string& s : spec.front) segments.push_back(s);
  if (spec.de_words) {
    segments.push_back(MakeWordSegment({.type = kSegSharedWordsLangA, .firstnum = 2}, latin,
                                       {"haus"}, nullptr));
  }
  if (spec.en_words) {
    segments.push_back(MakeWordSegment({.type = kSegSharedWordsLangB, .firstnum = 2}, latin,
                                       {"house"}, nullptr));
  }
  // Zero means no options segment, and without one the pair has no phrase-based engine. Otherwise
  // the high byte is the major and the low byte the minor version: 257 >> 8 = 1 and 257 & 0xFF = 1
  // give 1.1, while 256 gives 1.0.
  if (spec.en_decoder_options_version != 0) {
    LongHeader header{.type = kSegDecoderOptionsLangB};
    header.version_major = spec.en_decoder_options_version >> 8;
    header.version_minor = spec.en_decoder_options_version & 0xFF;
    segments.push_back(MakeDataSegment(
        header, StateDecoderOptionsText(i18n::languages::ENGLISH, i18n::languages::GERMAN,
                                        "upp:lc")));
  }
  for (const std::string& s : spec.extra) segments.push_back(s);
  return MakeMergedDictFile("de", "en", segments);
}

// Owns the file bytes a state points into.
class StateTestBase : public ::testing::Test {
 protected:
  // Moves the string into the list before taking its address. A short string keeps its characters
  // inside the object, so a pointer taken before the move could be left dangling.
  void Attach(std::string file) {
    files_.push_back(std::move(file));
    const std::string& f = files_.back();
    state_.memory_areas.push_back(
        {reinterpret_cast<const uint8_t*>(f.data()), static_cast<uint32_t>(f.size())});
  }
  // Initialises for src -> trg in the scratch directory with one file.
  void InitWith(absl::string_view src, absl::string_view trg, std::string file) {
    // The package directory "pkg" does not exist unless the test writes into it, so by default the
    // load finds no neural package and no rule files there.
    InitMergedDict(src, trg, "", "", "", "", "", dir_.Path("pkg"), &state_);
    Attach(std::move(file));
  }
  // Runs the first stages of a load without the sanity checks, so a test can look at segment roles
  // in a dictionary that the full load might refuse. Segments and derived members are emptied
  // before assignment, because several tests reuse the same state for one file after another and
  // must not see pointers into the previous one.
  bool ExtractAndAssign() {
    state_.segments.clear();
    if (!ExtractSegments(state_.memory_areas, &state_.segments)) return false;
    ClearDerivedMembers(&state_);
    return AssignSegments(&state_);
  }

  // A list, because adding a file must not move the earlier strings that memory areas point into.
  // Declared before state_, so it is destroyed after it and the state's pointers stay valid during
  // its teardown.
  std::list<std::string> files_;
  tolva_testing::ScratchDir dir_;
  MergedDictState state_;
};

class MergedDictStateTest : public StateTestBase {};

TEST_F(MergedDictStateTest, PreprocComponentSpecs) {
  // The fixed part of the specification ends with a comma at index 658, so further components can
  // be appended directly. With no models in the state, the built text is exactly this part.
  EXPECT_EQ(std::strlen(kPreprocComponentSpecs), 659u);
  EXPECT_EQ(kPreprocComponentSpecs[658], ',');
  EXPECT_EQ(BuildPreprocComponentSpecs(&state_).value(), kPreprocComponentSpecs);

  const std::string model = "twelve bytes";
  // The members are set by hand, without a dictionary, to feed the builder alone. The model's
  // bytes go into the text raw, which is why a count precedes them: "twelve bytes" has 12
  // characters, giving "#BINDATA#12:twelve bytes,".
  state_.compound_splitter_data = reinterpret_cast<const uint8_t*>(model.data());
  state_.compound_splitter_size = 12;
  const std::string reorder(64, 'r');
  state_.reorder_model_data = reinterpret_cast<const uint8_t*>(reorder.data());
  state_.reorder_model_size = reorder.size();
  // The languages name the reordering component: English to German gives the suffix "ende".
  state_.src_language = i18n::languages::ENGLISH;
  state_.trg_language = i18n::languages::GERMAN;
  const std::string specs = BuildPreprocComponentSpecs(&state_).value();
  const std::string decomp =
      "PreprocDecompounder/decomp_src:model_spec=#BINDATA#12:twelve bytes,";
  ASSERT_EQ(specs.substr(0, 659 + decomp.size()), kPreprocComponentSpecs + decomp);
  // The reordering spec names a registered block, which resolves to the
  // model's bytes.
  const std::string rest = specs.substr(659 + decomp.size());
  // The text between this head and the tail further down is the model's address, which changes
  // from run to run. The test therefore compares both ends exactly and parses the middle on its
  // own.
  const std::string head =
      "PreprocWordReorderer/reorder_mobile_sort_ende:spec=\"MobileSortReordering/"
      "reorder_mobile_sort_ende:model_data_address=";
  ASSERT_EQ(rest.substr(0, head.size()), head);
  const std::string tail = ":model_data_size=64\":use_singleton_factory=false,";
  ASSERT_EQ(rest.substr(rest.size() - tail.size()), tail);
  void* handle = nullptr;
  // Turns the address text back into a pointer: its length is the remainder less head and tail.
  ASSERT_TRUE(nlp_pomar::mobile::SimpleAtop(
      rest.substr(head.size(), rest.size() - head.size() - tail.size()), &handle));
  absl::string_view bytes;
  ASSERT_TRUE(nlp_pomar::mobile::FindLiveModelBlock(handle, &bytes));
  // Pointer equality, not just equal contents: the registered block refers to the caller's memory,
  // so the reordering model's bytes must stay alive as long as the specification is in use.
  EXPECT_EQ(bytes.data(), reorder.data());
  EXPECT_EQ(bytes.size(), 64u);

  // A graph without its WordPiece model is refused with the check's text.
  state_.nmt_graph_data = reinterpret_cast<const uint8_t*>(model.data());
  EXPECT_THAT(BuildPreprocComponentSpecs(&state_).status().message(),
              HasSubstr("mergeddictstate->src_wpm_model_data"));
  state_.src_wpm_model_data = reinterpret_cast<const uint8_t*>(model.data());
  state_.src_wpm_model_size = 5;
  // The model is written as base32 here, and the count is that of the encoded text: 5 bytes are 40
  // bits, which makes 8 characters of 5 bits each.
  EXPECT_THAT(BuildPreprocComponentSpecs(&state_).value(),
              HasSubstr("PreprocWordPieceModelMobile/wpm:model_pb_base32_str=#BINDATA#8:"
                        "OR3WK3DW,"));
}

TEST_F(MergedDictStateTest, InitMergedDictForms) {
  // Given one package directory, the neural and transliteration directories are derived from it:
  // source and target codes joined after "translate_", and a single code after "translit_".
  InitMergedDict("en", "de", "/r/fb", "/r/nmt", "/r/stt", "/r/se", "/r/te", "/d", &state_);
  EXPECT_EQ(state_.merged_dict_package.package_dir, "/d");
  EXPECT_EQ(state_.nmt_package.package_dir, "/d/translate_ende");
  EXPECT_EQ(state_.src_translit_package.package_dir, "/d/translit_en");
  EXPECT_EQ(state_.trg_translit_package.package_dir, "/d/translit_de");
  // The flag is 1 when the source code sorts after the target, as en does after de and zh after en
  // in the next call, and 0 for de to en. It matches the file order, where de is the first
  // language.
  EXPECT_EQ(state_.reverse_direction, 1);
  EXPECT_EQ(state_.fallback_to_pb_path, "/r/fb");
  EXPECT_EQ(state_.trg_translit_rapid_response_path, "/r/te");

  // The script part of the code is dropped for the directory name, so "zh-Hant" gives "zhen".
  InitMergedDict("zh-Hant", "en", "", "", "", "", "", "/d", &state_);
  EXPECT_EQ(state_.nmt_package.package_dir, "/d/translate_zhen");
  EXPECT_EQ(state_.reverse_direction, 1);

  PackageFileInfo dictionary{"", {{"dictionary.bin", "/x/dictionary.bin"}}};
  // In the package form the caller names each package itself, so the neural directory is "/n" as
  // given, with nothing appended. The form takes no fallback path; the empty value checked below
  // was left by the call before it.
  InitMergedDict("de", "en", {"/m", {}}, {"/n", {}}, {}, {}, dictionary, "", "/s", "", "",
                 &state_);
  EXPECT_EQ(state_.reverse_direction, 0);
  EXPECT_EQ(state_.nmt_package.package_dir, "/n");
  EXPECT_EQ(state_.offline_dictionary_package.mobstore_file_uri_map.size(), 1u);
  // The package form leaves the fallback path as it was.
  EXPECT_EQ(state_.fallback_to_pb_path, "");
  EXPECT_EQ(state_.stt_rapid_response_path, "/s");
}

TEST_F(MergedDictStateTest, SegmentRolesFollowTheDirection) {
  for (const char* source : {"en", "de"}) {
    const bool en_to_de = std::string(source) == "en";
    // Two encodings, so that a mix-up of the languages shows as a wrong pointer. With a single
    // segment both members would point to the same place.
    InitWith(source, en_to_de ? "de" : "en", StateDictFile({.encodings = 2}));
    ASSERT_TRUE(ExtractAndAssign());
    // Indices 0 and 1 are the encodings because StateDictFile puts them first.
    const auto* first = reinterpret_cast<const EncodingSegment*>(state_.segments[0].segment);
    const auto* second = reinterpret_cast<const EncodingSegment*>(state_.segments[1].segment);
    // The second Encoding segment is langB's: en's.
    EXPECT_EQ(state_.src_encoding, en_to_de ? second : first) << source;
    EXPECT_EQ(state_.trg_encoding, en_to_de ? first : second) << source;
    // The same two word lists swap roles with the direction. The source's list is filed under the
    // source words and the target's under the target definitions; for en to de these are the LangB
    // and LangA lists.
    ASSERT_EQ(state_.src_word_segments.size(), 1u);
    ASSERT_EQ(state_.trg_definition_segments.size(), 1u);
    EXPECT_EQ(state_.src_word_segments[0]->header.segment,
              en_to_de ? kSegSharedWordsLangB : kSegSharedWordsLangA);
    EXPECT_EQ(state_.trg_definition_segments[0]->header.segment,
              en_to_de ? kSegSharedWordsLangA : kSegSharedWordsLangB);
  }
  // One Encoding segment serves both languages.
  InitWith("en", "de", StateDictFile({}));
  ASSERT_TRUE(ExtractAndAssign());
  EXPECT_NE(state_.src_encoding, nullptr);
  EXPECT_EQ(state_.src_encoding, state_.trg_encoding);
}

TEST_F(MergedDictStateTest, CompoundSplitterHeader) {
  std::string good = MakeCompoundSplitterSegment(kSegCompoundSplitterModelB, "twelve bytes");
  std::string bad = good;
  // Overwrites 8 bytes with 8 characters, so the segment keeps its length and the model after the
  // header stays in place. The segment is resealed afterwards because its contents changed;
  // extraction still takes it, so the header text is what the warning is about.
  bad.replace(16, 8, "size=12:");
  tolva_testing::ResealSegment(&bad);
  const struct {
    std::string segment;
    uint32_t size;
    const char* warning;
  } kCases[] = {{good, 12, nullptr}, {bad, 0, "Failed to load compound splitter model"}};
  for (const auto& c : kCases) {
    // Created afresh in each round and before the load, so that it sees this case's messages and
    // none from the previous one.
    LogCapture log;
    InitWith("en", "de", StateDictFile({.extra = {c.segment}}));
    // A header that cannot be read does not stop assignment. The model is dropped, leaving size 0,
    // and a warning is logged.
    ASSERT_TRUE(ExtractAndAssign());
    EXPECT_EQ(state_.compound_splitter_size, c.size);
    if (c.warning == nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(state_.compound_splitter_data), 12),
                "twelve bytes");
    } else {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), Contains(c.warning));
    }
  }
}

TEST_F(MergedDictStateTest, CompoundSplitterModelSanityCheck) {
  const std::string model = tolva_testing::GermanCompoundVocabulariesBytes();
  state_.compound_splitter_data = reinterpret_cast<const uint8_t*>(model.data());
  state_.compound_splitter_size = model.size();
  EXPECT_TRUE(CompoundSplitterModelSanityCheck(&state_));
  // Cut inside a vocabulary: its required fields are missing.
  state_.compound_splitter_size = 5;
  LogCapture log;
  // The pointer still refers to the whole model; the shortened size alone limits what is parsed.
  EXPECT_FALSE(CompoundSplitterModelSanityCheck(&state_));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Failed to parse compound vocabularies protocol buffer"));
}

// de -> en, phrase-based, with the German compound vocabulary and a
// reordering model that reverses.
std::string CompoundAndReorderingDict(const std::string& compound_model) {
  // LangA, because the source is de here. Version 1.1 leaves the preprocessing text as written,
  // whereas 1.0 would have its "upp" parts rewritten.
  LongHeader options{.type = kSegDecoderOptionsLangA};
  options.version_major = 1;
  options.version_minor = 1;
  // en_decoder_options_version stays 0, so the German options in `extra` are the one options
  // segment. The reordering model goes in `front`, where it is 8-byte aligned.
  return StateDictFile(
      {.front = {MakeBlobSegment({.type = kSegReorderModelLangA},
                                 tolva_testing::SortReorderingModelImage({0, 2, 1}))},
       .extra = {MakeCompoundSplitterSegment(kSegCompoundSplitterModelA, compound_model),
                 MakeDataSegment(options, StateDecoderOptionsText(i18n::languages::GERMAN,
                                                                  i18n::languages::ENGLISH,
                                                                  "upp_noseg:lc"))}});
}

TEST_F(MergedDictStateTest, APairWithCompoundAndReorderingModelsLoads) {
  LogCapture log;
  InitWith("de", "en", CompoundAndReorderingDict(tolva_testing::GermanCompoundVocabulariesBytes()));
  ASSERT_TRUE(InitAndCrosscheckLoadedDict(&state_))
      << absl::StrJoin(log.Messages(absl::LogSeverity::kError), "\n");
  EXPECT_TRUE(CompoundSplitterModelSanityCheck(&state_));
  ASSERT_NE(state_.extended_preprocessor, nullptr);
  nlp::ExtendedPreprocOptions options(i18n::languages::GERMAN, "de");
  options.inference_mode = true;
  std::vector<nlp::Segment> segments;
  // The components are called by the names under which the specification registered them; "deen"
  // follows from the pair being loaded.
  ASSERT_TRUE(state_.extended_preprocessor
                  ->PreprocessUsingText(options, "decomp_src:reorder_mobile_sort_deen",
                                        "Die Haustür", &segments)
                  .ok());
  ASSERT_EQ(segments.size(), 1u);
  // Shows both models at work. The compound is split into "Haus" and "Tür", and the article moves
  // from first to last, while the two halves keep their order.
  EXPECT_EQ(nlp::PreprocUtilities::GetSurfaceText(segments[0]), "Haus Tür Die");
}

TEST_F(MergedDictStateTest, ACompoundModelThatDoesNotParseFailsTheLoad) {
  LogCapture log;
  // The literal is split on purpose: b, a and d are hexadecimal digits, so in one piece they would
  // be read as part of the \x03 escape. Unlike an unreadable segment header, which costs a
  // warning, a model that does not parse refuses the whole dictionary.
  InitWith("de", "en", CompoundAndReorderingDict("\x0a\x03" "bad"));
  EXPECT_FALSE(InitAndCrosscheckLoadedDict(&state_));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains(HasSubstr("Could not parse compound vocabulary protobuf")));
}

TEST_F(MergedDictStateTest, UpdatePatchesTheOneTranslateSegment) {
  // Translate and update segments carry the same number range, 2 up to 6, and the same two sizes,
  // 12 and 9. The update is built against the translate segment it is meant for.
  const LongHeader header{.type = kSegTranslatesLangB, .firstnum = 2, .nextnum = 6};
  const std::string translate =
      MakeTranslateSegment(header, 12, 9, {{2, PackTarget(7, 3)}, {3, PackTarget(8, 1)}});
  const std::string update = MakeUpdateSegment(
      {.type = kSegUpdateLangB, .firstnum = 2, .nextnum = 6}, translate, 12, 9,
      {{2, PackTarget(9, 4)}, {5, PackTarget(10, 2)}});
  // What the patched segment should hold. The update replaces the targets rather than merging
  // them: word 2 changes from (7, 3) to (9, 4), word 3 loses its target, and word 5 gains one.
  const std::string expected =
      MakeTranslateSegment(header, 12, 9, {{2, PackTarget(9, 4)}, {5, PackTarget(10, 2)}});

  InitWith("en", "de", StateDictFile({.extra = {translate, update}}));
  ASSERT_TRUE(ExtractAndAssign());
  ASSERT_EQ(state_.translate_segments.size(), 1u);
  const auto* patched = state_.translate_segments[0];
  // Patching leaves the file's bytes alone. The result is a copy owned by the state, and the list
  // of translate segments points to that copy, so it must live as long as the list is used.
  EXPECT_EQ(static_cast<const void*>(patched), state_.patched_translate_segment.get());
  // The data area now holds the update's targets.
  const uint32_t data = patched->data_offset;
  // Compares from the data offset to the end, leaving out the header and whatever else lies before
  // the data.
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(patched) + data,
                        expected.data() + data, expected.size() - data),
            0);

  // After two translate segments the update is ignored.
  InitWith("en", "de", StateDictFile({.extra = {translate, translate, update}}));
  // An update that cannot be applied is no error: assignment succeeds and both translate segments
  // stay in use as they are in the file.
  ASSERT_TRUE(ExtractAndAssign());
  EXPECT_EQ(state_.patched_translate_segment, nullptr);
  EXPECT_EQ(state_.translate_segments.size(), 2u);

  // An update whose data area starts so late that the translate segment's
  // words would pass its end does not fit either.
  std::string late = update;
  // Four bytes before the end, so the data area has room for a single 32-bit value, too little for
  // the words of the translate segment.
  const uint32_t late_offset = static_cast<uint32_t>(late.size()) - 4;
  // Writes the new data offset into the header field at byte 36, then clears the one value left in
  // the data area. Resealing comes last, after both edits.
  tolva_testing::SetU32(&late, 36, late_offset);
  tolva_testing::SetU32(&late, late_offset, 0);
  tolva_testing::ResealSegment(&late);
  InitWith("en", "de", StateDictFile({.extra = {translate, late}}));
  ASSERT_TRUE(ExtractAndAssign());
  EXPECT_EQ(state_.patched_translate_segment, nullptr);
  // The unpatched segment from the file remains in the list, so translations are still available.
  EXPECT_EQ(state_.translate_segments[0]->header.segment, kSegTranslatesLangB);
}

TEST_F(MergedDictStateTest, SegmentPointingOutsideItselfFailsTheLoad) {
  std::string words = MakeWordSegment({.type = kSegSharedWordsLangA, .firstnum = 2},
                                      tolva_testing::Latin1EncodingTables(), {"haus"}, nullptr);
  // 0x10000 is 65,536, far past the end of a segment holding a single word.
  tolva_testing::SetU32(&words, 32, 0x10000);  // side table offset
  tolva_testing::ResealSegment(&words);
  LogCapture log;
  // The regular de list is left out, so the damaged segment is the one LangA word list in the
  // file.
  InitWith("en", "de", StateDictFile({.de_words = false, .extra = {words}}));
  EXPECT_FALSE(InitAndCrosscheckLoadedDict(&state_));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains("Segment check failed."));
}

TEST_F(MergedDictStateTest, BuildDate) {
  // No file is attached yet, and the answer is 0 rather than a read through a missing area.
  EXPECT_EQ(GetBuildDate(&state_), 0u);
  tolva_testing::EncodingTables latin = tolva_testing::Latin1EncodingTables();
  latin.builddate = 20201231;
  const std::string file = MakeMergedDictFile("de", "en", {MakeEncodingSegment(latin)});
  // Makes sure that the cut to 2,415 bytes below really shortens the file. 2,416 is the smallest
  // first file from which a date is read.
  ASSERT_GE(file.size(), 2416u);
  Attach(file);
  EXPECT_EQ(GetBuildDate(&state_), 20201231u);
  // A first file of 2,415 bytes has no room for the Encoding segment.
  state_.memory_areas[0].size = 2415;
  EXPECT_EQ(GetBuildDate(&state_), 0u);
}

TEST_F(MergedDictStateTest, LanguageModelVersions) {
  // The model bytes start at segment offset 32; the file keeps them 8-byte
  // aligned in memory.
  for (uint16_t version : {256, 257, 258}) {
    // The versions are 1.0, 1.1 and 1.2. The type is LangA because the target is de.
    LongHeader header{.type = kSegTargetLangModelLangA};
    header.version_major = version >> 8;
    header.version_minor = version & 0xFF;
    LogCapture log;
    // The options segment gives the pair phrase-based support, the engine that reads a language
    // model. The model goes in `front` for its alignment.
    InitWith("en", "de",
             StateDictFile({.en_decoder_options_version = 257,
                            .front = {MakeDataSegment(header, std::string(64, '\0'))}}));
    const bool loaded = InitAndCrosscheckLoadedDict(&state_);
    const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
    // 258 is refused for its number. 256 and 257 are known versions, so there the contents are
    // examined and fail instead.
    if (version == 258) {
      EXPECT_FALSE(loaded);
      EXPECT_THAT(errors,
                  Contains(HasSubstr("LM check failed: segment type 10 (TargetLangModelLangA)")));
      EXPECT_THAT(errors, Contains("Invalid trg lm version number."));
    } else {
      // Zero bytes are not a model.
      EXPECT_FALSE(loaded) << version;
      EXPECT_THAT(errors,
                  Contains(HasSubstr("LM check failed: segment type 10 (TargetLangModelLangA)")));
      EXPECT_THAT(errors, Contains("FAIL lm data not OK."));
      EXPECT_THAT(errors, Contains("FAIL lm fingerprinting function not OK."));
    }
  }
}

// A version-257 model of two orders whose vocabulary is fingerprinted as the
// front end expects.
std::string LanguageModelBytes() {
  // Two single words and one pair: {1} has value 3, {2} has 4 and {1, 2} has 9. The longest key
  // has two ids, in line with max_order and max_key_len; LookupWithBackoff finds the pair in a
  // later test.
  LmSegmentSpec spec;
  spec.metadata = QuantizedLmMetadata(2);
  spec.max_order = 2;
  spec.map.max_key_len = 2;
  spec.map.table_type = 0;
  spec.map.ngrams = {{{1}, 3}, {{2}, 4}, {{1, 2}, 9}};
  return MakeLmSegment(spec, 8);
}

TEST_F(MergedDictStateTest, LanguageModelLeavesTheNeuralEngineLoading) {
  // de -> en with its offline translator and a target (English) language
  // model, which only the phrase-based engine reads.
  const tolva_testing::TinyTranslatorPackage package =
      tolva_testing::WriteTinyTranslatorPackage(dir_.Path("pkg/translate_deen"), {});
  // The package writer returns these two messages, and the test stores them beside the other
  // files. The directory must be "translate_deen" under "pkg", the name InitMergedDict derives for
  // de to en.
  dir_.Write("pkg/translate_deen/translation_model.pb", package.model_spec.SerializeAsString());
  dir_.Write("pkg/translate_deen/processor_spec.pb", package.processor_spec.SerializeAsString());
  LongHeader header{.type = kSegTargetLangModelLangB};
  header.version_major = 1;
  header.version_minor = 1;
  LogCapture log;
  // There is no decoder options segment, so the offline translator is the one engine for this
  // pair.
  InitWith("de", "en", StateDictFile({.front = {MakeDataSegment(header, LanguageModelBytes())}}));
  ASSERT_TRUE(InitAndCrosscheckLoadedDict(&state_))
      << absl::StrJoin(log.Messages(absl::LogSeverity::kError), "\n");
  // The language model is opened all the same. It neither replaces the neural engine nor makes the
  // pair phrase-based.
  EXPECT_NE(state_.lm_approx_map, nullptr);
  EXPECT_NE(state_.offline_translator, nullptr);
  EXPECT_FALSE(state_.is_pbmt_supported);
}

TEST_F(MergedDictStateTest, LanguageModelPassesWithLessThan16BytesLeftOver) {
  const std::string model = LanguageModelBytes();
  LongHeader header{.type = kSegTargetLangModelLangA};
  header.version_major = 1;
  header.version_minor = 1;
  // Segments hold multiples of 4 bytes: the size is set within the 16 bytes
  // that follow the model.
  for (size_t trailing : {0, 12, 15, 16}) {
    // The file holds 16 spare bytes after the model in each round; the tested amount is set in
    // lm_size after assignment. Sizes such as model + 15 could not come from a file directly.
    InitWith("en", "de",
             StateDictFile({.en_decoder_options_version = 257,
                            .front = {MakeDataSegment(header, model + std::string(16, '\0'))}}));
    ASSERT_TRUE(ExtractAndAssign()) << trailing;
    ASSERT_NE(state_.lm_data, nullptr);
    ASSERT_EQ(state_.lm_version, 257);
    ASSERT_EQ(state_.lm_size, model.size() + 16);
    state_.lm_size = model.size() + trailing;
    LogCapture log;
    // 0, 12 and 15 bytes left over pass; 16 is the first amount refused.
    EXPECT_EQ(LangModelSanityCheck(&state_), trailing < 16) << trailing;
    const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
    if (trailing < 16) {
      EXPECT_THAT(errors, IsEmpty()) << trailing;
      // The check does more than judge: on success it leaves the opened model in the state, ready
      // for lookups.
      ASSERT_NE(state_.lm_approx_map, nullptr);
      const uint32_t ids[] = {1, 2};
      int order = 0;
      float score = 0;
      // Order 2 means the pair {1, 2} itself was found, without backing off to a single word.
      EXPECT_TRUE(state_.lm_approx_map->LookupWithBackoff(ids, 2, &order, &score));
      EXPECT_EQ(order, 2);
    } else {
      EXPECT_THAT(errors, Contains("FAIL lm size not OK."));
    }
  }
}

TEST_F(MergedDictStateTest, DecoderOptionsVersions) {
  // In version 1.0 options, each component named exactly "upp" becomes "upp_noseg". Names that
  // merely begin with it stay, so "upper" is untouched and "upp_noseg" is not extended twice, and
  // the empty part in "upp::upp_noseg" is kept. Later versions are left as written.
  const struct {
    uint16_t version;
    std::string todo;
    std::string expected;
  } kCases[] = {
      {256, "upp:lc", "upp_noseg:lc"},
      {256, "upper:upp", "upper:upp_noseg"},
      {256, "upp::upp_noseg", "upp_noseg::upp_noseg"},
      {257, "upp:lc", "upp:lc"},
      {300, "upp:lc", "upp:lc"},
  };
  for (const auto& c : kCases) {
    const std::string text =
        StateDecoderOptionsText(i18n::languages::ENGLISH, i18n::languages::GERMAN, c.todo);
    // The state points into the local text, which lives until the end of this round; the next
    // round sets all three members again.
    state_.decoder_options_data = reinterpret_cast<const uint8_t*>(text.data());
    state_.decoder_options_size = text.size();
    state_.decoder_options_version = c.version;
    LogCapture log;
    DecoderOptions options;
    ASSERT_TRUE(DecoderOptionsSanityCheck(&state_, i18n::languages::ENGLISH,
                                          i18n::languages::GERMAN, &options));
    EXPECT_EQ(options.mode_options.at(parlux::TEXT).preproc_todo, c.expected) << c.todo;
    // 300 is version 1.44, which is reported as an error yet still accepted, with the options read
    // as usual.
    EXPECT_EQ(log.Messages(absl::LogSeverity::kError).empty(), c.version != 300);
  }
  const std::string text =
      StateDecoderOptionsText(i18n::languages::ENGLISH, i18n::languages::GERMAN, "upp");
  state_.decoder_options_data = reinterpret_cast<const uint8_t*>(text.data());
  state_.decoder_options_size = text.size();
  LogCapture log;
  DecoderOptions options;
  // The message says English to German but German is asked for as the source, so the source check
  // fails. The version is still 300 from the last case and brings its own error, which is why the
  // messages are looked for with Contains below.
  EXPECT_FALSE(DecoderOptionsSanityCheck(&state_, i18n::languages::GERMAN,
                                         i18n::languages::GERMAN, &options));
  // Announces 99 bytes where 3 follow.
  const std::string broken = "99:abc";
  state_.decoder_options_data = reinterpret_cast<const uint8_t*>(broken.data());
  state_.decoder_options_size = broken.size();
  EXPECT_FALSE(DecoderOptionsSanityCheck(&state_, i18n::languages::ENGLISH,
                                         i18n::languages::GERMAN, &options));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("FAIL decoder options src lang not OK."));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("FAIL decoder options data not OK."));
}

// Options the phrase search would stop on fail the load with the check's
// message, and the process goes on to the next load.
TEST_F(MergedDictStateTest, OptionsTheSearchCannotServeFailTheCheck) {
  // Three weights and order 2 are what the two-order model can serve. The cases below start from
  // this and spoil one thing, and the load at the end of the test uses it unchanged.
  const auto with_weights = [](parlux::DecoderModeOptions* mode) {
    for (float w : {1.0f, -1.0f, -5.0f}) mode->add_lm_weight(w);
    mode->set_ngram_order(2);
  };
  // A model whose word ids would be made with 40 bits.
  LmSegmentSpec wide;
  {
    // The vocabulary information is a message serialized inside the metadata message. Changing one
    // of its fields means parsing both, then writing the inner one back before the outer one.
    ProdLMMetaData metadata;
    ASSERT_TRUE(metadata.ParseFromString(QuantizedLmMetadata(2)));
    nlp::FingerprintVocabInfoProtocol info;
    ASSERT_TRUE(info.ParseFromString(metadata.fingerprint_vocabinfo()));
    info.set_num_fingerprint_bits(40);
    metadata.set_fingerprint_vocabinfo(info.SerializeAsString());
    wide.metadata = metadata.SerializeAsString();
    wide.max_order = 2;
    wide.map.max_key_len = 2;
    wide.map.table_type = 0;
    wide.map.ngrams = {{{1}, 3}};
  }
  struct Case {
    const char* name;
    std::function<void(parlux::DecoderModeOptions*)> edit;
    std::string model;  // empty: none
    const char* reason;
  };
  // Each case spoils one property and names the text expected in the log. The successful load at
  // the end sets no mode, so an unset one counts as TEXT and just the first case lacks it.
  // 4,000,000,000 fits an unsigned 32-bit field but exceeds 2,147,483,647, the limit for a jump
  // width.
  const Case cases[] = {
      {"no TEXT mode", [](parlux::DecoderModeOptions* m) { m->set_mode(parlux::CAMERA); }, "",
       "no TEXT mode"},
      {"beam size 0", [](parlux::DecoderModeOptions* m) { m->set_beamsize_cardinality(0); }, "",
       "beam sizes"},
      // Refused by the options parser already.
      {"jump width above 2^31 - 1",
       [](parlux::DecoderModeOptions* m) { m->set_jump_width(4000000000u); }, "",
       "FAIL decoder options data not OK."},
      {"one model weight", [](parlux::DecoderModeOptions* m) { m->add_lm_weight(1); },
       LanguageModelBytes(), "1 language-model weights"},
      {"order above the model's",
       [&](parlux::DecoderModeOptions* m) {
         // Has to come before set_ngram_order, since it sets the order to 2 itself and would undo
         // the 3.
         with_weights(m);
         m->set_ngram_order(3);
       },
       LanguageModelBytes(), "n-gram order 3 is outside 1 to the model's 2"},
      {"order -1",
       [&](parlux::DecoderModeOptions* m) {
         with_weights(m);
         m->set_ngram_order(-1);
       },
       LanguageModelBytes(), "n-gram order -1"},
      {"refused word-id specification", with_weights, MakeLmSegment(wide, 8),
       "word-id specification is refused"},
  };
  for (const Case& c : cases) {
    parlux::DecoderOptions message;
    message.set_src_lang(i18n::languages::ENGLISH);
    message.set_trg_lang(i18n::languages::GERMAN);
    c.edit(message.add_mode_options());
    const std::string bytes = message.SerializeAsString();
    LongHeader options{.type = kSegDecoderOptionsLangB, .version_major = 1, .version_minor = 1};
    LongHeader lm{.type = kSegTargetLangModelLangA, .version_major = 1, .version_minor = 1};
    StateDictSpec spec;
    // Cases without a model show that the mode and beam checks do not depend on a language model
    // being there.
    if (!c.model.empty()) spec.front = {MakeDataSegment(lm, c.model)};
    spec.extra = {MakeDataSegment(options, absl::StrCat(bytes.size(), ":", bytes))};
    // Drops the previous case's area, so that this case's file alone is judged.
    state_.memory_areas.clear();
    InitWith("en", "de", StateDictFile(spec));
    LogCapture log;
    EXPECT_FALSE(InitAndCrosscheckLoadedDict(&state_)) << c.name;
    const std::vector<std::string> errors = log.Messages(absl::LogSeverity::kError);
    // Two messages are expected: the general one from the load and the specific reason from the
    // check that refused.
    EXPECT_THAT(errors, Contains("Decoder options check failed.")) << c.name;
    EXPECT_THAT(errors, Contains(HasSubstr(c.reason))) << c.name;
  }

  // The same model with three weights and its own order serves.
  parlux::DecoderOptions message;
  message.set_src_lang(i18n::languages::ENGLISH);
  message.set_trg_lang(i18n::languages::GERMAN);
  with_weights(message.add_mode_options());
  const std::string bytes = message.SerializeAsString();
  LongHeader options{.type = kSegDecoderOptionsLangB, .version_major = 1, .version_minor = 1};
  LongHeader lm{.type = kSegTargetLangModelLangA, .version_major = 1, .version_minor = 1};
  state_.memory_areas.clear();
  InitWith("en", "de",
           StateDictFile({.front = {MakeDataSegment(lm, LanguageModelBytes())},
                          .extra = {MakeDataSegment(
                              options, absl::StrCat(bytes.size(), ":", bytes))}}));
  ASSERT_TRUE(InitAndCrosscheckLoadedDict(&state_));
  // The decoders hold a plain pointer to the map owned by the state, so the map must not be
  // replaced or freed while they are in use.
  for (const auto& decoder : state_.pbmt_decoders) {
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->status().ok()) << decoder->status();
    EXPECT_EQ(decoder->GetOptions().offline_lm, state_.lm_approx_map.get());
  }
}

TEST_F(MergedDictStateTest, PhraseBasedPairLoads) {
  LogCapture log;
  InitWith("en", "de", StateDictFile({.en_decoder_options_version = 256}));
  // As if an earlier load had opened a language model: this one has none,
  // and its decoders must not be handed the old one.
  alignas(8) static const char kOldModel[8] = {};
  // The eight bytes are no map and must not be read through this pointer. It serves as a
  // recognizable leftover that the load has to reset.
  state_.decoder_options.offline_lm = reinterpret_cast<const OfflineLMApproxMap*>(kOldModel);
  // Options of version 1.0 are used, so besides loading, the rewrite of "upp:lc" to "upp_noseg:lc"
  // must reach every decoder.
  ASSERT_TRUE(InitAndCrosscheckLoadedDict(&state_));
  EXPECT_TRUE(state_.is_pbmt_supported);
  for (const auto& decoder : state_.pbmt_decoders) {
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetModeOptions().preproc_todo, "upp_noseg:lc");
    EXPECT_EQ(decoder->GetOptions().offline_lm, nullptr);
  }
  ASSERT_NE(state_.extended_preprocessor, nullptr);
  EXPECT_EQ(state_.offline_translator, nullptr);
  EXPECT_FALSE(state_.c2c_converter.has_value());
  // No rule file was written for the pair, which leaves the member null without failing the load.
  EXPECT_EQ(state_.fallback_to_pb, nullptr);
  EXPECT_TRUE(IsValidDictionary(state_));
  // No neural package: the load goes on without a neural engine.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("mobstore file uri map is empty."));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains(HasSubstr("translate_ende not found: ")));
}

TEST_F(MergedDictStateTest, LoadedDictChecks) {
  // The messages are listed in the order in which they are logged. Without an encoding the words
  // count as missing too, although both word segments are in the file, so the first case gives
  // four messages.
  const struct {
    StateDictSpec spec;
    std::vector<std::string> messages;
  } kCases[] = {
      {{.encodings = 0, .en_decoder_options_version = 257},
       {"FAIL LoadedDict no source encoding found.", "FAIL LoadedDict no target encoding found.",
        "FAIL LoadedDict no source words found.", "FAIL LoadedDict no target words found."}},
      {{.de_words = false, .en_decoder_options_version = 257},
       {"FAIL LoadedDict no target words found."}},
      // Neither a neural engine nor phrase-based support: refused here
      // rather than at the first translation.
      {{}, {"FAIL LoadedDict no translation engine found."}},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    InitWith("en", "de", StateDictFile(c.spec));
    EXPECT_FALSE(InitAndCrosscheckLoadedDict(&state_));
    std::vector<std::string> fails;
    for (const std::string& m : log.Messages(absl::LogSeverity::kError)) {
      // A match at position 0 means that the message starts with the prefix. Other errors, such as
      // those about the absent neural package, are left out of the comparison.
      if (m.rfind("FAIL LoadedDict", 0) == 0) fails.push_back(m);
    }
    // Compares whole lists, so an extra, missing or reordered message fails the test.
    EXPECT_EQ(fails, c.messages);
  }
}

TEST_F(MergedDictStateTest, ChineseGetsAConverterAndCodesMustResolve) {
  LogCapture log;
  InitMergedDict("qqq", "de", "", "", "", "", "", dir_.Path("pkg"), &state_);
  Attach(StateDictFile({}));
  // "qqq" is no known language. The dictionary itself is an ordinary de/en one, and the unresolved
  // source code is enough to refuse it.
  EXPECT_FALSE(InitAndCrosscheckLoadedDict(&state_));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains("FAIL LoadedDict wrong srccode."));

  // A zh/en dictionary for zh -> en (zh is langB, the source).
  const tolva_testing::EncodingTables latin = tolva_testing::Latin1EncodingTables();
  LongHeader options{.type = kSegDecoderOptionsLangB};
  options.version_minor = 1;  // 1.1
  // Assembled by hand because StateDictFile is fixed to de/en. The options say Chinese to English,
  // the direction loaded below, and are LangB because zh is the second language.
  const std::string file = MakeMergedDictFile(
      "en", "zh",
      {MakeEncodingSegment(latin),
       MakeWordSegment({.type = kSegSharedWordsLangA, .firstnum = 2}, latin, {"a"}, nullptr),
       MakeWordSegment({.type = kSegSharedWordsLangB, .firstnum = 2}, latin, {"b"}, nullptr),
       MakeDataSegment(options, StateDecoderOptionsText(i18n::languages::CHINESE,
                                                        i18n::languages::ENGLISH, "upp"))});
  InitWith("zh", "en", file);
  ASSERT_TRUE(InitAndCrosscheckLoadedDict(&state_));
  // For en to de the same member stays empty, as PhraseBasedPairLoads checks.
  EXPECT_TRUE(state_.c2c_converter.has_value());
}

TEST_F(MergedDictStateTest, LegacyNeuralBlobsMustComeTogether) {
  // The types are LangB because en is the source. A graph segment is what makes the loader ask for
  // the other blobs.
  const std::string graph = MakeBlobSegment({.type = kSegNMTGraphLangB}, "graph");
  const std::string wpm =
      MakeBlobSegment({.type = kSegSrcWPMModelLangB}, HelloWordPieceModel().Serialized());
  const std::string options = MakeBlobSegment({.type = kSegNMTDecOptionsLangB}, "");
  const std::string src_vocab = MakeBlobSegment({.type = kSegSrcWPMVocabLangB}, "a\nb\n");
  const std::string trg_vocab = MakeBlobSegment({.type = kSegTrgWPMVocabLangB}, "c\nd\n");
  // Each case adds one blob, and the message names the first one still missing. This fixes the
  // order of the checks: WordPiece model, decoder options, source vocabulary, target vocabulary.
  const struct {
    std::vector<std::string> extra;
    std::string message;
  } kCases[] = {
      {{graph}, "Check failed: mergeddictstate->src_wpm_model_data"},
      {{graph, wpm}, "Check failed: mergeddictstate->nmt_decoder_options_data"},
      {{graph, wpm, options}, "Check failed: mergeddictstate->src_wpm_vocab_data"},
      {{graph, wpm, options, src_vocab}, "Check failed: mergeddictstate->trg_wpm_vocab_data"},
      // Everything present, but the graph is no graph: the factory's error
      // refuses the pair.
      {{graph, wpm, options, src_vocab, trg_vocab}, "Failed to create the NMT batch decoder: "},
  };
  for (const auto& c : kCases) {
    LogCapture log;
    // The pair also has phrase-based options, so it could translate without these blobs. An
    // incomplete or unusable neural set still refuses the load instead of being passed over.
    InitWith("en", "de", StateDictFile({.en_decoder_options_version = 257, .extra = c.extra}));
    EXPECT_FALSE(InitAndCrosscheckLoadedDict(&state_));
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(HasSubstr(c.message)));
    EXPECT_EQ(state_.nmt_batch_decoder, nullptr);
  }
}

// Here the set-up steps are called directly, with no full load around them, so that their own
// status and effect on the state can be seen.
class EngineSetUpTest : public StateTestBase {
 protected:
  // Returns the path of the written file, which can be passed on as an explicit rule path or as a
  // package map entry.
  std::string WriteRule(const std::string& relative, const std::string& bytes) {
    return dir_.Write(relative, bytes);
  }
};

TEST_F(EngineSetUpTest, RuleFilesOfThePair) {
  InitMergedDict("en", "de", "", "", "", "", "", dir_.Path("pkg"), &state_);
  // The file name carries the source and then the target code. Fallback and speech rules are
  // looked for in the main package directory, neural rules in the "translate_ende" directory below
  // it.
  WriteRule("pkg/fallback_to_pb_en_de.pb.bin", "rules");
  WriteRule("pkg/stt_rapid_response_en_de.pb.bin", "rules");
  WriteRule("pkg/translate_ende/nmt_rapid_response_en_de.pb.bin", "rules");
  WriteRule("pkg/fallback_to_pb_de_en.pb.bin", "");
  EXPECT_TRUE(InitializeFallbacktoPb(&state_).ok());
  EXPECT_TRUE(InitializeSTTRapidResponse(&state_).ok());
  EXPECT_TRUE(InitializeNMTRapidResponse(&state_).ok());
  EXPECT_NE(state_.fallback_to_pb, nullptr);
  EXPECT_NE(state_.stt_rapid_response, nullptr);
  EXPECT_NE(state_.nmt_rapid_response, nullptr);

  // The other direction names its own files; a zero-byte one is no rules.
  MergedDictState reverse;
  InitMergedDict("de", "en", "", "", "", "", "", dir_.Path("pkg"), &reverse);
  EXPECT_TRUE(InitializeFallbacktoPb(&reverse).ok());
  // No speech rule file exists for de to en. A missing file is treated like the empty fallback
  // file: the status is OK and the member stays null.
  EXPECT_TRUE(InitializeSTTRapidResponse(&reverse).ok());
  EXPECT_EQ(reverse.fallback_to_pb, nullptr);
  EXPECT_EQ(reverse.stt_rapid_response, nullptr);
}

TEST_F(EngineSetUpTest, ReadRapidResponseData) {
  const std::string rule = WriteRule("p/r.pb.bin", "bytes");
  // A package can name its files in two ways: by a directory, or by a map from file name to path.
  // The checks below go through both.
  const PackageFileInfo by_dir{dir_.Path("p"), {}};
  const PackageFileInfo by_map{"", {{"r.pb.bin", rule}, {"empty", ""}}};
  EXPECT_EQ(ReadRapidResponseData("", by_dir, "r.pb.bin").value().size(), 5u);
  EXPECT_THAT(ReadRapidResponseData("", by_dir, "missing.pb.bin").value(), IsEmpty());
  EXPECT_EQ(ReadRapidResponseData("", by_map, "r.pb.bin").value().size(), 5u);
  // An entry whose path is empty gives no data and no error, just like a name that is not in the
  // map.
  EXPECT_THAT(ReadRapidResponseData("", by_map, "empty").value(), IsEmpty());
  EXPECT_THAT(ReadRapidResponseData("", by_map, "absent").value(), IsEmpty());
  EXPECT_THAT(ReadRapidResponseData("", {}, "r.pb.bin").value(), IsEmpty());
  // An explicit path wins and must be readable.
  EXPECT_EQ(ReadRapidResponseData(rule, {}, "x").value().size(), 5u);
  // The package does hold "r.pb.bin", but an explicit path that cannot be read is an error and
  // does not fall back to the package.
  EXPECT_FALSE(ReadRapidResponseData(dir_.Path("p/none.pb.bin"), by_dir, "r.pb.bin").ok());
  // An explicit file that exists but is empty is readable, so the result is OK with no bytes.
  EXPECT_THAT(ReadRapidResponseData(WriteRule("p/zero", ""), {}, "x").value(), IsEmpty());
}

TEST_F(EngineSetUpTest, OfflineTranslatorFromThePackage) {
  tolva_testing::TinyTranslatorPackage package =
      tolva_testing::WriteTinyTranslatorPackage(dir_.Path("pkg/translate_deen"), {});
  dir_.Write("pkg/translate_deen/translation_model.pb", package.model_spec.SerializeAsString());
  dir_.Write("pkg/translate_deen/processor_spec.pb", package.processor_spec.SerializeAsString());
  InitMergedDict("de", "en", "", "", "", "", "", dir_.Path("pkg"), &state_);
  // This step works without any dictionary file: the package directory and the language codes are
  // enough.
  ASSERT_TRUE(InitializeOfflineTranslator(&state_).ok());
  ASSERT_NE(state_.offline_translator, nullptr);
  EXPECT_TRUE(state_.offline_translator->IsLanguagePairSupported("de", "en"));
  // The set-up also registers a TensorFlow Lite driver, here with one thread.
  EXPECT_EQ(translating::offline::translator::vnmtv2::RegisteredTfliteDriverThreads(), 1);

  // An explicit neural rule path that cannot be read fails the set-up.
  MergedDictState missing_rules;
  InitMergedDict("de", "en", "", dir_.Path("nope.pb.bin"), "", "", "", dir_.Path("pkg"),
                 &missing_rules);
  // The package is complete, so the rule path alone causes the failure. The translator stays null
  // instead of being left without its rules.
  EXPECT_FALSE(InitializeOfflineTranslator(&missing_rules).ok());
  EXPECT_EQ(missing_rules.offline_translator, nullptr);

  // A model file that does not parse names its path.
  dir_.Write("bad/translate_deen/translation_model.pb", "\xff\xff\xff");
  dir_.Write("bad/translate_deen/processor_spec.pb", "x");
  MergedDictState bad;
  InitMergedDict("de", "en", "", "", "", "", "", dir_.Path("bad"), &bad);
  // In the model file's three bytes the continuation bit is set, so the first protobuf tag never
  // ends and parsing must fail. The error names the full path of the model file, not that of the
  // processor file beside it.
  const absl::Status status = InitializeOfflineTranslator(&bad);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(),
            "Failed to parse pb: " + dir_.Path("bad/translate_deen/translation_model.pb"));
}

TEST_F(EngineSetUpTest, OfflineDictionaryAndTransliteration) {
  // The state names no dictionary package at this point, which is an error for this step, in
  // contrast to the rule files, whose absence is accepted.
  const absl::Status nothing = InitializeOfflineDictionary(&state_);
  EXPECT_EQ(nothing.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(nothing.message(), "Nothing to load in STT and lexicon dictionary.");
  state_.offline_dictionary_package = {dir_.Path("dict"), {}};
  // Naming a directory is not enough: "dict" was never written, and the step still fails.
  EXPECT_FALSE(InitializeOfflineDictionary(&state_).ok());

  // Japanese reads model files, and the package has none: no model and no
  // error. English has no romanizer.
  InitMergedDict("ja", "en", "", "", "", "", "", dir_.Path("pkg"), &state_);
  {
    LogCapture log;
    // A missing model directory costs a warning and leaves the pair usable without romanization.
    EXPECT_TRUE(InitializeTranslitModels(&state_).ok());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
                Contains("Transliteration model directory does not exist."));
  }
  EXPECT_EQ(state_.src_translit_model, nullptr);
  EXPECT_EQ(state_.trg_translit_model, nullptr);

  // Russian romanizes with the rules compiled into the program.
  InitMergedDict("ru", "en", "", "", "", "", "", dir_.Path("pkg"), &state_);
  ASSERT_TRUE(InitializeTranslitModels(&state_).ok());
  ASSERT_NE(state_.src_translit_model, nullptr);
  EXPECT_EQ(state_.src_translit_model->GetTransliteration("юрий"), "yuriy");
  EXPECT_EQ(state_.trg_translit_model, nullptr);
}

TEST_F(EngineSetUpTest, PrefixLoader) {
  const std::string prefix = dir_.Path("md/merged_dict");
  // Nothing has been written under the prefix yet. LoadDictionaryAll reports success even so,
  // whereas LoadDictionary refuses, and no memory area is left behind.
  EXPECT_TRUE(LoadDictionaryAll(prefix, "en", "de", "25", &state_));
  EXPECT_FALSE(LoadDictionary(prefix, "en", "de", "25", &state_));
  EXPECT_THAT(state_.memory_areas, IsEmpty());

  dir_.Write("md/merged_dict_de_en_25_both.bin",
             StateDictFile({.en_decoder_options_version = 257}));
  // Names are built from the prefix, the pair in file order, the version and a suffix. The pair is
  // de_en although the load goes from en to de. This file and the update hold no segments of their
  // own, so the dictionary comes from the "both" file.
  dir_.Write("md/merged_dict_de_en_25_from_en.bin", MakeMergedDictFile("de", "en", {}));
  dir_.Write("md/merged_dict_de_en_25_update.bin", MakeMergedDictFile("de", "en", {}));
  ::testing::internal::CaptureStderr();
  // The result of the check is printed to standard error and does not go through the log, so the
  // capture has to be running before the call.
  EXPECT_TRUE(LoadDictionary(prefix, "en", "de", "25", &state_));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("PASS SanityCheckFiles/Segments. 0\n"));
  // One area for each of the three files, including the two without segments.
  EXPECT_EQ(state_.memory_areas.size(), 3u);
  EXPECT_TRUE(state_.is_pbmt_supported);
  // Unloading lets go of the files, and the state no longer counts as a valid dictionary
  // afterwards.
  UnloadDictionary(&state_);
  EXPECT_THAT(state_.memory_areas, IsEmpty());
  EXPECT_FALSE(IsValidDictionary(state_));
}

}  // namespace
}  // namespace translating::native_app::mergeddict
