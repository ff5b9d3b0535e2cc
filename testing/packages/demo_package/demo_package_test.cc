/*
 * Runs the package generator as a child process and checks the archives it writes, then loads the
 * packages through the neural translator and the merged dictionary and compares real translations.
 * Control goes from the program's exit code to the archive bytes, from there to an unpacked
 * directory, and from that to the specs and models read out of it. The de_en tests share one
 * unpacked package and one translator per direction, built once for the suite, so a test that
 * damages model files works on its own copy. The en_es and paired-language tests skip the program
 * and take their entries straight from the library.
 */
#include "testing/packages/demo_package/demo_package.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_join.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "file/zip/zip_extractor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "platform/crypto/sha256.h"
#include "sentencepiece_model.pb.h"
#include "testing/cjk_data/kenro_demo_model.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_models/small_engine_data_writer.h"
#include "testing/packages/demo_package/translit_demo_engines.h"
#include "translating/native_app/dictionary/mergeddictlookup.h"
#include "translating/native_app/dictionary/mergeddictstate.h"
#include "translating/native_app/dictionary/mergeddicttrans.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "translating/offline/translator/api/translator.h"
#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the child runs with the test's own environment.
extern char** environ;

namespace tolva_testing {
namespace {

using translating::offline::translator::Translator;

// Runs make_demo_package with `args`; its exit code, or -1 when it did not
// exit normally.
int RunMakeDemoPackage(const std::vector<std::string>& args) {
  // The first element is both the path to run and the child's argv[0]. posix_spawn does not search
  // PATH, so the macro has to give a usable path. These strings own the bytes that `argv` points
  // into and must outlive the spawn.
  std::vector<std::string> argv_strings = {MAKE_DEMO_PACKAGE_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Each pointer goes into a string's own buffer, so `argv_strings` must be complete before this
  // loop: a later insertion could move the strings and leave the pointers dangling.
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  // The argument array has to end in a null pointer; without it the child's arguments would run on
  // past the vector.
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn returns an error number instead of setting errno, so any value but zero means that
  // there is no child to wait for.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // Blocks until the child ends, so its output files are complete when the caller reads them, and
  // reaps it so that no zombie stays behind.
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A child killed by a signal has no exit code and gives -1, which keeps a crash apart from the
  // codes 1 and 2 that the tests expect for refused arguments and failed writes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads both specs from `model_dir` and passes the same directory on for the models and
// vocabularies. A spec that does not parse gives a DataLoss error before the translator is asked
// for, so the tests can tell that from a refusal by Translator::Create, whose message names the
// file at fault.
absl::StatusOr<std::unique_ptr<Translator>> CreateDemoTranslator(const std::string& model_dir) {
  vantor::device::mt::embedded::TranslationModelSpec spec;
  translating::offline::prepostprocessor::PrePostProcessorSpec processor_spec;
  if (!spec.ParseFromString(ReadFileBytes(model_dir + "/translation_model.pb")) ||
      !processor_spec.ParseFromString(ReadFileBytes(model_dir + "/processor_spec.pb"))) {
    return absl::DataLossError("the package's specs do not parse");
  }
  return Translator::Create(std::move(spec), std::move(processor_spec), model_dir, "", 1);
}

// Two runs into different directories must agree byte for byte, so neither the clock nor the
// output path may leak into an archive. "second/nested" also shows that missing parent directories
// are made.
TEST(DemoPackageTest, ProgramWritesTheSameBytesOnEveryRun) {
  ScratchDir dir;
  ASSERT_EQ(RunMakeDemoPackage({dir.Path("first")}), 0);
  ASSERT_EQ(RunMakeDemoPackage({dir.Path("second/nested")}), 0);
  const std::string first = ReadFileBytes(dir.Path("first/de_en.zip"));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, ReadFileBytes(dir.Path("second/nested/de_en.zip")));
  // The emptiness check comes first because two unreadable files could otherwise compare equal.
  for (const char* package : {kDemoEnEsPackageFile, kDemoEnFrPackageFile, kDemoEnRuPackageFile,
                              kDemoEnJaPackageFile, kDemoEnKoPackageFile, kDemoEnZhPackageFile}) {
    const std::string bytes = ReadFileBytes(dir.Path("first/") + package);
    ASSERT_FALSE(bytes.empty()) << package;
    EXPECT_EQ(bytes, ReadFileBytes(dir.Path("second/nested/") + package)) << package;
  }
  // The program writes what the library gives.
  absl::StatusOr<ZipEntries> entries = DemoPackageEntries();
  ASSERT_TRUE(entries.ok()) << entries.status();
  // The entries are stored uncompressed here because the program's archive has to match byte for
  // byte; compressed entries would give other bytes for the same contents.
  absl::StatusOr<std::string> zip = ZipBytes(*entries, /*compress=*/false);
  ASSERT_TRUE(zip.ok()) << zip.status();
  EXPECT_EQ(first, *zip);

  // The program takes exactly one argument: none or two give exit code 2, while a directory that
  // cannot be made gives 1.
  EXPECT_EQ(RunMakeDemoPackage({}), 2);
  EXPECT_EQ(RunMakeDemoPackage({dir.Path("a"), dir.Path("b")}), 2);
  // A file where the directory should be.
  dir.Write("taken", "x");
  EXPECT_EQ(RunMakeDemoPackage({dir.Path("taken")}), 1);
}

// The shipped profile table names each pair's package by digest and size, and
// a download that differs is refused: the program must write those bytes
// whichever compiler built it.
TEST(DemoPackageTest, ProgramWritesThePackagesOfTheProfileTable) {
  ScratchDir dir;
  ASSERT_EQ(RunMakeDemoPackage({dir.Path("out")}), 0);
  // The last argument turns exceptions off: text that is not JSON gives a discarded value, for
  // which contains() is false, so the next assertion fails with the table's path instead of an
  // uncaught exception.
  const nlohmann::json table =
      nlohmann::json::parse(ReadFileBytes(TOLVA_PROFILE_TABLE), nullptr, false);
  ASSERT_TRUE(table.contains("PKG_HIGH") && table["PKG_HIGH"].is_object()) << TOLVA_PROFILE_TABLE;
  // With no entries the loop below would check nothing and the test would pass.
  ASSERT_FALSE(table["PKG_HIGH"].empty());
  for (const auto& [pair, entry] : table["PKG_HIGH"].items()) {
    const std::string bytes = ReadFileBytes(dir.Path("out/" + pair + ".zip"));
    ASSERT_FALSE(bytes.empty()) << pair;
    // A missing "SZ" reads as 0 and a missing "HASH" as an empty string. Neither can match, since
    // the bytes were just found not to be empty, so an incomplete table entry fails here.
    EXPECT_EQ(bytes.size(), entry.value("SZ", uint64_t{0})) << pair;
    EXPECT_EQ(platform::crypto::Sha256Hex(bytes), entry.value("HASH", std::string())) << pair;
  }
}

// Generating, unpacking and loading happen once for the suite, and the results live in static
// members. Tests may read "unpacked/" but must not write to it, since later tests and the shared
// translators use the same files.
class DemoTranslationTest : public ::testing::Test {
 protected:
  // The order matters: the program writes "out/", the archive is unpacked from there, and the
  // translators load from "unpacked/". A failed assertion leaves this function at once, with the
  // translators not yet created still null.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    ASSERT_EQ(RunMakeDemoPackage({dir_->Path("out")}), 0);
    ASSERT_TRUE(file::zip::ExtractZipArchive(dir_->Path("out/de_en.zip"),
                                                 dir_->Path("unpacked"))
                    .ok());
    // Ties each model directory to the static pointer it fills, "translate_deen" to
    // `german_english_` and "translate_ende" to `english_german_`. The pointer takes over
    // ownership from the unique_ptr, so the tear-down has to delete it.
    for (auto [model_dir, translator] : {std::pair(kDemoModelDir, &german_english_),
                                         std::pair(kDemoReverseModelDir, &english_german_)}) {
      absl::StatusOr<std::unique_ptr<Translator>> created =
          CreateDemoTranslator(dir_->Path(std::string("unpacked/") + model_dir));
      ASSERT_TRUE(created.ok()) << model_dir << ": " << created.status();
      *translator = created->release();
    }
  }
  // The translators go before the scratch directory that holds the files they were loaded from.
  // Deleting a null pointer does nothing, so this also works after a set-up that stopped half way.
  static void TearDownTestSuite() {
    delete german_english_;
    german_english_ = nullptr;
    delete english_german_;
    english_german_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }

  // The full translations of `texts` from `source`, or the failure's text.
  static std::vector<std::string> TranslateAll(absl::string_view source,
                                               const std::vector<absl::string_view>& texts) {
    // Any source other than "de" picks the English-to-German translator, so callers must pass "de"
    // or "en".
    Translator* translator = source == "de" ? german_english_ : english_german_;
    // The null check covers a set-up that did not finish. It and the failure below come back as a
    // one-element list, so a caller's comparison fails and prints the reason.
    if (translator == nullptr) return {"no translator"};
    auto results = translator->Translate(source, source == "de" ? "en" : "de", texts);
    if (!results.ok()) return {results.status().ToString()};
    std::vector<std::string> out;
    for (const auto& result : *results) out.push_back(result.full_translation);
    return out;
  }

  static ScratchDir* dir_;
  static Translator* german_english_;
  static Translator* english_german_;
};

ScratchDir* DemoTranslationTest::dir_ = nullptr;
Translator* DemoTranslationTest::german_english_ = nullptr;
Translator* DemoTranslationTest::english_german_ = nullptr;

TEST_F(DemoTranslationTest, TranslatesTheDemoSentences) {
  struct Case {
    absl::string_view source;
    absl::string_view text;
    std::string translation;
  };
  const Case cases[] = {
      {"de", "Das Haus ist klein.", "The house is small."},
      {"de", "Hallo", "Hello"},
      {"de", "Guten Morgen", "Good morning"},
      // Order follows the source, word for word, and repeated words repeat.
      {"de", "Die Katze ist klein, der Hund ist gro\xC3\x9F!", "The cat is small, the dog is big!"},
      {"de", "ja ja nein", "yes yes no"},
      {"en", "The house is small.", "Das Haus ist klein."},
      {"en", "Hello", "Hallo"},
      {"en", "Good morning", "Guten Morgen"},
      // An English word goes back to the first German word that gives it.
      {"en", "the dog is big!", "das Hund ist gro\xC3\x9F!"},
  };
  // One call takes one source language, so the cases are sorted by direction: five from German,
  // four from English. Each text is translated alone first, then all of a direction's texts go
  // through in a single call.
  for (absl::string_view source : {"de", "en"}) {
    std::vector<absl::string_view> texts;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
      if (c.source != source) continue;
      SCOPED_TRACE(c.text);
      EXPECT_THAT(TranslateAll(source, {c.text}), ::testing::ElementsAre(c.translation));
      texts.push_back(c.text);
      expected.push_back(c.translation);
    }
    // One call, batched together: rows of other lengths do not disturb a row.
    EXPECT_EQ(TranslateAll(source, texts), expected);
  }
}

// Each direction loads "both", "from_<source>" and "update" as the
// dictionary manager does; the cross-check passes and sets up the
// direction's neural engine, and every lexicon word looks up and translates
// through the dictionary.
TEST_F(DemoTranslationTest, DictionaryFilesLoadInEachDirection) {
  namespace md = translating::native_app::mergeddict;
  const std::string dir = dir_->Path(std::string("unpacked/") + kDemoDictionaryDir);
  for (const auto& [source, target] : {std::pair("de", "en"), std::pair("en", "de")}) {
    SCOPED_TRACE(source);
    // Owns the file contents. It is declared before `state`, and so destroyed after it, because
    // the state keeps raw pointers into these strings.
    std::vector<std::string> bytes;
    for (const std::string& suffix : {std::string("both"), std::string("from_") + source,
                                      std::string("update")}) {
      bytes.push_back(ReadFileBytes(dir + "/merged_dict_de_en_25_" + suffix + ".bin"));
      ASSERT_FALSE(bytes.back().empty()) << suffix;
    }
    md::MergedDictState state;
    md::InitMergedDict(source, target, "", "", "", "", "", dir, &state);
    // Iterates by reference: a copy would die at the end of each round and leave its memory area
    // dangling. `bytes` must not grow from here on.
    for (const std::string& file : bytes) {
      state.memory_areas.push_back({reinterpret_cast<const uint8_t*>(file.data()),
                                    static_cast<uint32_t>(file.size())});
    }
    ASSERT_TRUE(md::InitAndCrosscheckLoadedDict(&state));
    // The expected build date is a constant, so the generator cannot take it from the clock;
    // otherwise the files would change from day to day.
    EXPECT_EQ(md::GetBuildDate(&state), 20261214u);
    EXPECT_NE(state.cost_map, nullptr) << "no target phrase segment";
    // One translate segment in all: a direction loads just its own "from_" file, and the segment
    // of the other direction stays out.
    EXPECT_EQ(state.translate_segments.size(), 1u);

    // Built in lexicon order with emplace, which keeps the first entry for a key. An English word
    // with several German sources, such as "the", therefore expects the earliest of them, "das".
    // Lowering is ASCII only and leaves the two UTF-8 bytes of ß alone.
    std::map<std::string, std::string> expected;
    for (const auto& [german, english] : DemoLexicon()) {
      const std::string de = absl::AsciiStrToLower(german);
      const std::string en = absl::AsciiStrToLower(english);
      if (std::string(source) == "de") {
        expected.emplace(de, en);
      } else {
        expected.emplace(en, de);  // the first German word of an English one
      }
    }
    for (const auto& [word, translation] : expected) {
      std::string latin1 = word;
      // The dictionary keeps Latin-1; the only other letter is ß.
      const size_t sharp_s = latin1.find("\xC3\x9F");
      // Turns the two-byte UTF-8 form into the single Latin-1 byte: "groß" goes from five bytes to
      // four. Looked up unchanged, the word would not match the dictionary's bytes.
      if (sharp_s != std::string::npos) latin1.replace(sharp_s, 2, "\xDF");
      // Zero is the answer for a word that is not found, so it must be ruled out before the number
      // is used to fetch a translation.
      const uint32_t number = md::LookupSrc(state, latin1);
      ASSERT_NE(number, 0u) << word;
      // Keeps the low 23 bits, which hold the target word's number; the bits above must be cleared
      // before the number is used as one.
      const uint32_t target_number = md::GetTransTarget(state, number) & 0x7FFFFF;
      // The target side comes back as UTF-8, so it is compared with the lexicon's own spelling,
      // without the Latin-1 conversion made for the source.
      EXPECT_EQ(md::TargNumToUTF8(state, target_number), translation) << word;
    }

    const bool german = std::string(source) == "de";
    // No whole-sentence answers: every sentence goes to the neural model,
    // which keeps its case ("Hello", not the dictionary's "hello").
    for (absl::string_view sentence :
         german ? std::vector<absl::string_view>{"Das Haus ist klein.", "Hallo", "Guten Morgen"}
                : std::vector<absl::string_view>{"The house is small.", "Hello", "Good morning"}) {
      std::string answer;
      EXPECT_FALSE(md::GetSTT(state, sentence, &answer)) << sentence << " -> " << answer;
    }

    // The loaded bytes are dictionary files alone; the neural model is found through `dir`, given
    // to InitMergedDict above.
    ASSERT_NE(state.offline_translator, nullptr);
    absl::StatusOr<std::vector<translating::offline::translator::base::TranslationResult>> results =
        state.offline_translator->Translate(source, target,
                                            {german ? "Das Haus ist klein." : "Hello"});
    ASSERT_TRUE(results.ok()) << results.status();
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0].full_translation, german ? "The house is small." : "Hallo");
  }
}

// Debian's own tools read both models: one piece per word.
TEST_F(DemoTranslationTest, SentencePieceToolsReadTheModels) {
  const std::string model_dir = dir_->Path(std::string("unpacked/") + kDemoModelDir);
  absl::StatusOr<std::string> german = RunSpmToolForTest(
      {"spm_encode", "--model=" + model_dir + "/spm_de.model"},
      "Das Haus ist klein.\nHallo\nGuten Morgen\n");
  ASSERT_TRUE(german.ok()) << german.status();
  // The literals are broken after \x81 because a hex escape takes in every hex digit that follows:
  // "\x81Das" would swallow the "Da". The full stop has no word-start mark, since no space comes
  // before it.
  EXPECT_EQ(*german,
            "\xE2\x96\x81" "Das \xE2\x96\x81" "Haus \xE2\x96\x81" "ist \xE2\x96\x81" "klein .\n"
            "\xE2\x96\x81" "Hallo\n"
            "\xE2\x96\x81" "Guten \xE2\x96\x81" "Morgen\n");
  const std::string english_model = "--model=" + model_dir + "/spm_en.model";
  absl::StatusOr<std::string> ids = RunSpmToolForTest(
      {"spm_encode", english_model, "--output_format=id"}, "The house is small.\n");
  ASSERT_TRUE(ids.ok()) << ids.status();
  // Four spaces mean five ids: four words and the full stop. Decoding these ids below must give
  // the sentence back, its spacing included.
  EXPECT_EQ(std::count(ids->begin(), ids->end(), ' '), 4) << *ids;
  absl::StatusOr<std::string> text =
      RunSpmToolForTest({"spm_decode", english_model, "--input_format=id"}, *ids);
  ASSERT_TRUE(text.ok()) << text.status();
  EXPECT_EQ(*text, "The house is small.\n");
}

TEST_F(DemoTranslationTest, SentencesLongerThanTheGraphsTakeAreCutAndStillTranslate) {
  // 50 words: more source positions than the graphs have, so the
  // translator's splitter must cut the sentence first.
  std::vector<std::string> german(25, "ja nein");
  // At one piece a word, the text has 50 pieces against the 32 that the package's settings allow a
  // source. The expected answer is joined with single spaces throughout, so a cut may neither lose
  // or repeat a word nor show in the spacing.
  std::vector<std::string> english(25, "yes no");
  const std::string text = absl::StrJoin(german, " ");
  EXPECT_THAT(TranslateAll("de", {text}), ::testing::ElementsAre(absl::StrJoin(english, " ")));
}

// A direction whose files the graphs cannot serve is refused at load, and
// the refusal names the file it read and the values; what the graphs can
// serve loads.
TEST_F(DemoTranslationTest, DamagedModelFilesAreRefusedNamingTheFile) {
  using Spec = vantor::device::mt::embedded::TranslationModelSpec;
  // Truncates, so the new bytes replace the old file whole. The stream is a temporary and is
  // flushed and closed at the end of the statement, before anything loads the file. Being static,
  // the lambda can be used in the ones below without a capture.
  static constexpr auto WriteFileBytes = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  // Takes the spec by reference and returns a pointer into it, so a setter called on the result
  // changes the caller's spec.
  const auto decoding = [](Spec& s) { return s.mutable_hybrid_model_params()->mutable_decoder_params(); };
  // Turns an edit of the spec into a damage step: parse, change, write back. `change` is captured
  // by value because the function object passed in is a temporary, gone by the time the step runs
  // in the loop below.
  const auto with_spec = [](const std::function<void(Spec&)>& change) {
    return [change](const std::string& dir) {
      Spec spec;
      ASSERT_TRUE(spec.ParseFromString(ReadFileBytes(dir + "/translation_model.pb")));
      change(spec);
      WriteFileBytes(dir + "/translation_model.pb", spec.SerializeAsString());
    };
  };
  // `count` more pieces after the model's own.
  const auto with_more_pieces = [](const char* file, int count) {
    return [file, count](const std::string& dir) {
      sentencepiece::ModelProto model;
      ASSERT_TRUE(model.ParseFromString(ReadFileBytes(dir + "/" + file)));
      // The pieces go after the existing ones, so the old ids keep their meaning and just the
      // count grows. Three added to the 29 German pieces give the 32 named in the refusal for the
      // reverse direction.
      for (int i = 0; i < count; ++i) {
        auto* piece = model.add_pieces();
        // The running number keeps the added pieces distinct, as a SentencePiece model may not
        // define a piece twice.
        piece->set_piece("\xE2\x96\x81Neu" + std::to_string(i));
        piece->set_score(-1.0f);
      }
      // Keeps the recorded vocabulary size equal to the number of pieces, so that the model
      // disagrees with the graphs and not with itself.
      model.mutable_trainer_spec()->set_vocab_size(model.pieces_size());
      WriteFileBytes(dir + "/" + file, model.SerializeAsString());
    };
  };
  const auto with_bytes = [](const char* file, std::string bytes) {
    return [file, bytes](const std::string& dir) { WriteFileBytes(dir + "/" + file, bytes); };
  };
  // Each row copies one direction's directory, damages it and lists fragments that the refusal
  // must contain. A message is split where it holds a number that the test leaves open, such as
  // the size of the output layer. The decoder's step limit is tried from both sides: 64 steps fill
  // the position table exactly and load, 512 are refused.
  const struct {
    const char* name;
    const char* model_dir;
    std::function<void(const std::string&)> damage;
    // Empty: the direction loads.
    std::vector<std::string> message;
  } kCases[] = {
      {"end id past the output layer", kDemoModelDir,
       with_spec([&](Spec& s) { decoding(s)->mutable_beam_search_params()->set_eos_id(100000); }),
       {"The beam search's eos_id 100000 is outside the output layer's ",
        "; in package file \"translation_model.pb\""}},
      {"start id past the output layer", kDemoReverseModelDir,
       with_spec([&](Spec& s) { decoding(s)->mutable_beam_search_params()->set_start_id(100000); }),
       {"The beam search's start_id 100000 is outside the output layer's ",
        "; in package file \"translation_model.pb\""}},
      {"second end id past the output layer", kDemoModelDir,
       with_spec([&](Spec& s) {
         decoding(s)->mutable_beam_search_params()->set_secondary_eos_id(100000);
       }),
       {"secondary_eos_id 100000 is outside", "translation_model.pb"}},
      {"sources past the position tables", kDemoModelDir,
       with_spec([](Spec& s) {
         // 1000 source pieces against the 64 positions of the encoder graph.
         s.mutable_hybrid_model_params()->mutable_inference_params()->set_max_sequence_length(1000);
       }),
       {"The model settings allow sources of 1000 pieces, more than the 64 positions of "
        "the graph \"encode.tflite\"; in package file \"translation_model.pb\""}},
      {"end id 28 with 16 steps a piece", kDemoModelDir,
       with_spec([&](Spec& s) {
         decoding(s)->mutable_beam_search_params()->set_eos_id(28);
         // The ratio multiplies the source limit: 32 pieces times 16 gives 512 decoder steps, past
         // the 64 positions of the step graph. 16 is itself still an allowed ratio, so this case
         // gets to the check on steps, while 17 further down stops at the ratio's own bound.
         decoding(s)->set_target_seq_len_ratio(16);
       }),
       {"The model settings allow 512 decoder steps for sources of 32 pieces, more than "
        "the 64 positions of the graph \"decode_step.tflite\"; in package file "
        "\"translation_model.pb\""}},
      {"steps as the position tables have", kDemoModelDir,
       with_spec([&](Spec& s) { decoding(s)->set_target_seq_len(64); }), {}},
      {"ratio past its bound of 16", kDemoModelDir,
       with_spec([&](Spec& s) { decoding(s)->set_target_seq_len_ratio(17); }),
       {"target_seq_len_ratio 17 is outside [1, 16]; in package file \"translation_model.pb\""}},
      {"source pieces past the embedding", kDemoModelDir, with_more_pieces("spm_de.model", 3),
       {"The source vocabulary has ", " rows of the model's input embedding; in package file "
        "\"spm_de.model\""}},
      // Pieces the output layer never scores are another model's.
      {"target pieces past the output layer", kDemoReverseModelDir,
       with_more_pieces("spm_de.model", 3),
       {"The target vocabulary has 32 pieces, more than the 29 that the model's output layer "
        "scores; in package file \"spm_de.model\""}},
      {"empty source model", kDemoModelDir, with_bytes("spm_de.model", ""),
       {"The file is empty", "spm_de.model"}},
      {"step graph of noise", kDemoModelDir, with_bytes("decode_step.tflite", std::string(64, 'x')),
       {"; in package file \"decode_step.tflite\""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = dir_->Path(std::string("damaged/") + c.name);
    // Copying a directory makes the last level of the target path but not its parents, so
    // "damaged" has to exist first.
    std::filesystem::create_directories(dir_->Path("damaged"));
    std::filesystem::copy(dir_->Path(std::string("unpacked/") + c.model_dir), dir,
                          std::filesystem::copy_options::recursive);
    // The damage goes to the fresh copy and must come before the load, since the checks under test
    // run while the translator is created.
    c.damage(dir);
    absl::StatusOr<std::unique_ptr<Translator>> translator = CreateDemoTranslator(dir);
    if (c.message.empty()) {
      EXPECT_TRUE(translator.ok()) << translator.status();
      continue;
    }
    EXPECT_FALSE(translator.ok());
    // A translator that loaded by mistake has an OK status with an empty message, so each fragment
    // is then reported as missing too.
    for (const std::string& part : c.message) {
      EXPECT_THAT(translator.status().message(), ::testing::HasSubstr(part));
    }
  }
}

// The en->es package loads for en->es as the dictionary manager loads it:
// phrase-based, with the language model, and no neural engine.
TEST(EnEsPackageTest, TranslatesPhraseByPhrase) {
  namespace md = translating::native_app::mergeddict;
  absl::StatusOr<ZipEntries> entries = EnEsPackageEntries();
  ASSERT_TRUE(entries.ok()) << entries.status();
  std::vector<std::string> files;
  // The suffixes are the outer loop, so the files come out as both, from_en, update, whatever
  // order the package lists them in. The count below catches a file that is missing.
  for (const char* suffix : {"_both.bin", "_from_en.bin", "_update.bin"}) {
    for (const ZipEntry& entry : *entries) {
      if (absl::EndsWith(entry.name, suffix)) files.push_back(entry.data);
    }
  }
  ASSERT_EQ(files.size(), 3u);
  md::MergedDictState state;
  md::InitMergedDict("en", "es", "", "", "", "", "", "", &state);
  // As in the de_en test, the state points into `files`, which is declared earlier and must stay
  // unchanged while the state is in use.
  for (const std::string& file : files) {
    state.memory_areas.push_back(
        {reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size())});
  }
  ASSERT_TRUE(md::InitAndCrosscheckLoadedDict(&state));
  EXPECT_TRUE(state.is_pbmt_supported);
  EXPECT_NE(state.lm_approx_map, nullptr);
  EXPECT_EQ(state.offline_translator, nullptr);
  // The "ñ" literal is split because the "a" after it would be read as another hex digit. The
  // adjectives show agreement as well as order: "casa roja" but "perro blanco".
  const struct {
    const char* english;
    const char* spanish;
  } cases[] = {
      {"The house is small.", "La casa es peque\xC3\xB1" "a."},
      // The language model puts the adjective after the noun.
      {"The red house.", "La casa roja."},
      // A word the lexicon lacks passes through.
      {"The house is xyzzy.", "La casa es xyzzy."},
      {"The white dog is big.", "El perro blanco es grande."},
  };
  for (const auto& c : cases) {
    std::string translation;
    md::ExecutionInfo info;
    ASSERT_TRUE(md::DoTranslate(state, "en", "es", c.english, true, nullptr, &translation,
                                nullptr, &info, nullptr)
                    .ok())
        << c.english;
    EXPECT_EQ(translation, c.spanish) << c.english;
  }
}

// ru<->en, ja<->en, ko<->en and zh<->en are laid out as the loader reads
// them: the dictionary directory and files named with the codes in byte
// order, a neural model per direction, and the romanizer's files: for
// Japanese its reading model, for Korean and Chinese their engine data.
std::map<std::string, std::string> DemoTranslitEngineFiles(const std::string& dir,
                                                           const EngineDataSpec& spec) {
  // Puts the directory in front of each name, so that the keys are full entry names and the map
  // can be compared directly with the package's entries.
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : MakeEngineDataFiles(spec)) files[dir + "/" + name] = bytes;
  return files;
}

TEST(NeuralPairPackageTest, PairedLanguageEntries) {
  const struct {
    // A function pointer, so each package is built inside the loop, where the trace names its
    // language.
    absl::StatusOr<ZipEntries> (*entries)();
    std::string language;
    std::string dictionary_dir;
    std::map<std::string, std::string> translit_files;
  } cases[] = {
      {RuEnPackageEntries, "ru", kDemoRuEnDictionaryDir, {}},
      {JaEnPackageEntries, "ja", kDemoJaEnDictionaryDir,
       {{std::string(kDemoJaTranslitDir) + "/model.data", KenroDemoModelData()}}},
      {KoEnPackageEntries, "ko", kDemoKoEnDictionaryDir,
       DemoTranslitEngineFiles(kDemoKoTranslitDir, KoTranslitDemoSpec())},
      {ZhEnPackageEntries, "zh", kDemoZhEnDictionaryDir,
       DemoTranslitEngineFiles(kDemoZhTranslitDir, ZhTranslitDemoSpec())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    absl::StatusOr<ZipEntries> entries = c.entries();
    ASSERT_TRUE(entries.ok()) << entries.status();
    std::map<std::string, std::string> files;
    for (const ZipEntry& entry : *entries) files[entry.name] = entry.data;
    const std::string prefix = c.dictionary_dir + "/merged_dict_en_" + c.language + "_25_";
    // The four dictionary files, then one model file from each direction. For "ru" that includes
    // "dict.en_ru_25/merged_dict_en_ru_25_from_ru.bin" and
    // "dict.en_ru_25/translate_ruen/spm_ru.model".
    for (const std::string& name :
         {prefix + "both.bin", prefix + "from_en.bin", prefix + "from_" + c.language + ".bin",
          prefix + "update.bin", c.dictionary_dir + "/translate_en" + c.language + "/encode.tflite",
          c.dictionary_dir + "/translate_" + c.language + "en/spm_" + c.language + ".model"}) {
      EXPECT_TRUE(files.count(name)) << name;
    }
    std::map<std::string, std::string> translit_files;
    for (const auto& [name, data] : files) {
      // Directory entries end in "/" and carry no file data, so they are left out of the
      // comparison.
      if (name.find("/translit_") != std::string::npos && !name.ends_with("/")) {
        translit_files[name] = data;
      }
    }
    // Compares names and bytes both ways: an extra romanizer file fails as a missing one does. For
    // Russian the expected map is empty, so the package may hold none.
    EXPECT_EQ(translit_files, c.translit_files);
  }
}

// The fr->en package runs through the translator's embedded-model runner:
// every sentence word for word, in order; en->fr is not there.
TEST(EnFrPackageTest, TranslatesFrenchThroughTheEmbeddedModel) {
  // Registered before the translator is created, so that the driver is in place when the embedded
  // model is loaded.
  translating::offline::translator::vnmtv2::RegisterTfliteDriver(1);
  ScratchDir dir;
  ASSERT_EQ(RunMakeDemoPackage({dir.Path("out")}), 0);
  ASSERT_TRUE(file::zip::ExtractZipArchive(dir.Path("out/en_fr.zip"), dir.Path("unpacked"))
                  .ok());
  // The package is one way: neither a directory for the reverse direction nor, below, support for
  // the reverse pair may appear.
  EXPECT_FALSE(std::filesystem::exists(dir.Path(std::string("unpacked/") + kDemoEnFrDictionaryDir +
                                                "/translate_enfr")));
  absl::StatusOr<std::unique_ptr<Translator>> translator =
      CreateDemoTranslator(dir.Path(std::string("unpacked/") + kDemoFrEnModelDir));
  ASSERT_TRUE(translator.ok()) << translator.status();
  EXPECT_FALSE((*translator)->IsLanguagePairSupported("en", "fr"));
  // "dort" is in the lexicon and becomes "sleeps", while "dorment" is not and comes out letter for
  // letter. "Oui" likewise stays as it is beside "non", which becomes "no".
  const std::vector<std::pair<absl::string_view, std::string>> cases = {
      {"La maison est petite.", "The house is small."},
      {"Bonjour", "Hello"},
      {"Le chat dort.", "The cat sleeps."},
      // Words the lexicon lacks are spelled through.
      {"Le chien et le chat dorment.", "The dog and the cat dorment."},
      {"Oui, non!", "Oui, no!"},
  };
  std::vector<absl::string_view> texts;
  std::vector<std::string> expected;
  for (const auto& [text, translation] : cases) {
    texts.push_back(text);
    expected.push_back(translation);
  }
  // All the texts go through in one call, and the results are compared by position, so an answer
  // out of order fails as a wrong one does.
  auto results = (*translator)->Translate("fr", "en", texts);
  ASSERT_TRUE(results.ok()) << results.status();
  std::vector<std::string> translations;
  for (const auto& result : *results) translations.push_back(result.full_translation);
  EXPECT_EQ(translations, expected);
}

}  // namespace
}  // namespace tolva_testing
