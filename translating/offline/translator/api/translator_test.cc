#include "translating/offline/translator/api/translator.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "testing/packages/demo_package/demo_package.h"
#include "testing/packages/demo_package/demo_translator.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "testing/packages/tiny_translator_package.h"
#include "translating/offline/mobstore/file_handle.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"
#include "translating/offline/translator/api/answer_audit.h"
#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"
#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace translator {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using base::TranslateInstance;
using base::TranslationResult;
using TranslatorPtr = std::unique_ptr<Translator>;

class TranslatorTest : public ::testing::Test {
 protected:
  TranslatorTest() : package_(WritePackage("de_en", {})) {}

  tolva_testing::TinyTranslatorPackage WritePackage(
      const std::string& name, const tolva_testing::TinyTranslatorOptions& options) {
    return tolva_testing::WriteTinyTranslatorPackage(dir_.Path(name), options);
  }

  absl::StatusOr<TranslatorPtr> CreateFrom(const tolva_testing::TinyTranslatorPackage& package,
                                           const std::string& name = "de_en",
                                           absl::string_view rules = "", int replicas = 1) {
    return Translator::Create(package.model_spec, package.processor_spec, dir_.Path(name), rules,
                              replicas);
  }

  TranslatorPtr CreateOrDie(const tolva_testing::TinyTranslatorPackage& package,
                            const std::string& name = "de_en", absl::string_view rules = "",
                            int replicas = 1) {
    absl::StatusOr<TranslatorPtr> translator = CreateFrom(package, name, rules, replicas);
    EXPECT_TRUE(translator.ok()) << translator.status();
    return translator.ok() ? std::move(*translator) : nullptr;
  }

  tolva_testing::ScratchDir dir_;
  const tolva_testing::TinyTranslatorPackage package_;
};

// What the tiny model makes of a unit whose raw text ends in no
// punctuation: lower-cased, with the period pre-processing appends.
std::string TinyUnitTranslation(const TranslateInstance& instance) {
  return tolva_testing::TinyTranslation(absl::AsciiStrToLower(instance.raw_query) + " .");
}

TEST_F(TranslatorTest, CreationNeedsARunnerThisBinaryHas) {
  tolva_testing::TinyTranslatorPackage none = package_;
  none.model_spec.clear_hybrid_model_params();
  absl::StatusOr<TranslatorPtr> translator = CreateFrom(none);
  EXPECT_EQ(translator.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(translator.status().message(),
            "One of model_params or hybrid_model_params should be set.");

  // Tested before the transformer flag.
  tolva_testing::TinyTranslatorPackage single = package_;
  single.model_spec.mutable_hybrid_model_params()->set_is_single_graph_model(true);
  translator = CreateFrom(single);
  EXPECT_EQ(translator.status().code(), absl::StatusCode::kUnavailable);
  EXPECT_EQ(translator.status().message(), "Binary built without support for single graph model.");

  // Embedded pipeline models: every file is mapped and the splitter built
  // before the runner loads its pipelines.
  tolva_testing::TinyTranslatorPackage embedded = package_;
  Translator::TranslationModelSpec& spec = embedded.model_spec;
  spec.clear_hybrid_model_params();
  auto* params = spec.mutable_model_params();
  params->mutable_source_wpm_params()->set_model_file("source.wpm");
  params->mutable_source_wpm_params()->set_vocab_file("source.vocab");
  params->mutable_target_wpm_params()->set_model_file("target.wpm");
  params->mutable_target_wpm_params()->set_vocab_file("target.vocab");
  params->set_max_sequence_length(32);
  params->mutable_decoder_params()->set_target_seq_len_ratio(2);
  params->mutable_beam_search_params()->set_eos_margin(1.0f);
  vantor::device::inference::PipelineRef* ref = spec.add_pipeline_refs();
  ref->set_name("encoder_embed_ids_0");
  ref->set_path("encoder.vipe");
  translator = CreateFrom(embedded);
  EXPECT_EQ(translator.status().code(), absl::StatusCode::kNotFound) << translator.status();
  for (const char* file : {"source.wpm", "source.vocab", "target.wpm", "target.vocab"}) {
    dir_.Write(absl::StrCat("de_en/", file), "bytes");
  }
  translator = CreateFrom(embedded);
  EXPECT_EQ(translator.status().code(), absl::StatusCode::kNotFound) << translator.status();
  // Not a pipeline file.
  dir_.Write("de_en/encoder.vipe", "VIPE");
  translator = CreateFrom(embedded);
  EXPECT_EQ(translator.status().code(), absl::StatusCode::kInvalidArgument)
      << translator.status();
  EXPECT_THAT(translator.status().message(), HasSubstr("too small to be legit"));

  // A sound embedded package loads.
  vnmtv2::RegisterTfliteDriver(1);
  absl::StatusOr<tolva_testing::ZipEntries> entries = tolva_testing::EnFrPackageEntries();
  ASSERT_TRUE(entries.ok()) << entries.status();
  for (const tolva_testing::ZipEntry& entry : *entries) {
    if (!absl::EndsWith(entry.name, "/")) dir_.Write("fr_en/" + entry.name, entry.data);
  }
  const std::string model_dir = dir_.Path(absl::StrCat("fr_en/", tolva_testing::kDemoFrEnModelDir));
  Translator::TranslationModelSpec fr_en;
  prepostprocessor::PrePostProcessorSpec fr_en_processing;
  ASSERT_TRUE(fr_en.ParseFromString(ReadFileBytes(model_dir + "/translation_model.pb")));
  ASSERT_TRUE(fr_en_processing.ParseFromString(
      ReadFileBytes(model_dir + "/processor_spec.pb")));
  translator = Translator::Create(fr_en, fr_en_processing, model_dir, "", 2);
  ASSERT_TRUE(translator.ok()) << translator.status();
  EXPECT_TRUE((*translator)->IsLanguagePairSupported("fr", "en"));

  // A target vocabulary that cannot spell every piece the output layer
  // scores fails the load, and so does one with pieces the layer never
  // scores, which is another model's; one of as many pieces loads.
  const std::string vocab_path =
      model_dir + "/" + fr_en.model_params().target_wpm_params().vocab_file();
  const std::string vocab = ReadFileBytes(vocab_path);
  const std::vector<std::string> lines = absl::StrSplit(vocab, '\n', absl::SkipEmpty());
  ASSERT_GT(lines.size(), 8u);
  const struct {
    std::string vocab;
    bool loads;
  } vocabularies[] = {
      {absl::StrJoin(std::vector<std::string>(lines.begin(), lines.end() - 1), "\n") + "\n",
       false},
      {absl::StrJoin(std::vector<std::string>(lines.begin(), lines.begin() + 8), "\n") + "\n",
       false},
      {vocab + "extra1\nextra2\n", false},
      {vocab, true},
  };
  for (const auto& v : vocabularies) {
    std::ofstream(vocab_path, std::ios::binary | std::ios::trunc) << v.vocab;
    translator = Translator::Create(fr_en, fr_en_processing, model_dir, "", 1);
    if (v.loads) {
      EXPECT_TRUE(translator.ok()) << translator.status();
    } else {
      EXPECT_EQ(translator.status().code(), absl::StatusCode::kInvalidArgument)
          << translator.status();
      EXPECT_THAT(translator.status().message(),
                  HasSubstr("that the model's output layer scores"));
    }
  }
}

TEST_F(TranslatorTest, FileNamesMustStayInsideTheModelDirectory) {
  dir_.Write("outside.tflite", "bytes");
  const std::string absolute = dir_.Path("de_en/encode.tflite");
  struct Case {
    std::string name;
    std::function<void(Translator::TranslationModelSpec*, const std::string&)> set;
  };
  const auto set_encoder = [](Translator::TranslationModelSpec* spec, const std::string& name) {
    (*spec->mutable_hybrid_model_params()->mutable_model_files())["encode"] = name;
  };
  const auto set_spm = [](Translator::TranslationModelSpec* spec, const std::string& name) {
    spec->mutable_hybrid_model_params()->mutable_target_spm_params()->set_model_file(name);
  };
  const auto set_pipeline = [](Translator::TranslationModelSpec* spec, const std::string& name) {
    spec->clear_hybrid_model_params();
    spec->mutable_model_params()->mutable_source_wpm_params()->set_model_file("spm.model");
    spec->add_pipeline_refs()->set_path(name);
  };
  const auto set_vocab = [](Translator::TranslationModelSpec* spec, const std::string& name) {
    auto* params = spec->mutable_hybrid_model_params();
    params->clear_source_spm_params();
    params->clear_target_spm_params();
    // Every other name of the word-piece files is one of the package's.
    for (auto* wpm : {params->mutable_source_wpm_params(), params->mutable_target_wpm_params()}) {
      wpm->set_model_file("spm.model");
      wpm->set_vocab_file("spm.model");
    }
    params->mutable_target_wpm_params()->set_vocab_file(name);
  };
  const Case cases[] = {
      {absolute, set_encoder},          {"../outside.tflite", set_encoder},
      {"a/../../outside.tflite", set_encoder}, {"fd:0", set_encoder},
      {"file:" + absolute, set_encoder}, {"/etc/hosts", set_spm},
      {"../de_en/spm.model", set_spm},   {"../outside.tflite", set_pipeline},
      {"file:/etc/hosts", set_pipeline}, {"/etc/hosts", set_vocab},
  };
  for (const Case& c : cases) {
    tolva_testing::TinyTranslatorPackage package = package_;
    c.set(&package.model_spec, c.name);
    const absl::Status status = CreateFrom(package).status();
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.name << ": " << status;
    EXPECT_THAT(std::string(status.message()), HasSubstr(c.name));
  }
}

TEST_F(TranslatorTest, FileMapMustHoldTheSplitterTokenizer) {
  Translator::FileHandleMap files;
  for (const char* name : {"encode.tflite", "step.tflite"}) {
    absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>> handle =
        mobstore::FileHandle::Create(dir_.Path(absl::StrCat("de_en/", name)));
    ASSERT_TRUE(handle.ok()) << handle.status();
    files[name] = *handle;
  }
  absl::StatusOr<TranslatorPtr> translator =
      Translator::Create(package_.model_spec, package_.processor_spec, files, "", 1);
  EXPECT_EQ(translator.status().code(), absl::StatusCode::kNotFound);
  EXPECT_EQ(translator.status().message(), "Failed to find file handle for the file.spm.model");

  absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>> spm =
      mobstore::FileHandle::Create(dir_.Path("de_en/spm.model"));
  ASSERT_TRUE(spm.ok()) << spm.status();
  files["spm.model"] = *spm;
  translator = Translator::Create(package_.model_spec, package_.processor_spec, files, "", 1);
  ASSERT_TRUE(translator.ok()) << translator.status();
  absl::StatusOr<std::vector<TranslationResult>> results =
      (*translator)->Translate("de", "en", {"Hallo Welt"});
  ASSERT_TRUE(results.ok()) << results.status();
  EXPECT_EQ((*results)[0].full_translation, "hello world");
}

// A vocabulary file is judged by its size before anything is read,
// encoded or built from it; within the bound, its reader judges its bytes.
TEST_F(TranslatorTest, AVocabularyLargerThanAnyModelTakesIsRefusedFirst) {
  const struct {
    size_t bytes;
    const char* message;
  } kCases[] = {
      {(size_t{4} << 20) + 1,
       "The vocabulary is 4194305 bytes, more than the 4194304 bytes of any vocabulary a model "
       "takes; in package file \"spm.model\""},
      {size_t{12'000} * 1'000, "The vocabulary is 12000000 bytes"},
      {size_t{4} << 20, "the model does not parse"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    const std::string name = absl::StrCat("large_", c.bytes);
    const tolva_testing::TinyTranslatorPackage package = WritePackage(name, {});
    std::ofstream(dir_.Path(name + "/spm.model"), std::ios::binary | std::ios::trunc)
        << std::string(c.bytes, '\xFF');
    const absl::StatusOr<TranslatorPtr> translator = CreateFrom(package, name);
    EXPECT_EQ(translator.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(translator.status().message(), HasSubstr(c.message));
  }
}

// A package check's deadline reaches into the load, which stops at it.
TEST_F(TranslatorTest, ALoadStopsAtItsCheckDeadline) {
  {
    const AnswerAudit audit(absl::ZeroDuration());
    const absl::StatusOr<TranslatorPtr> translator = CreateFrom(package_);
    EXPECT_EQ(translator.status().code(), absl::StatusCode::kDeadlineExceeded);
    EXPECT_THAT(translator.status().message(),
                HasSubstr("The package check ran past its budget of 0"));
  }
  const AnswerAudit audit(absl::Minutes(10));
  EXPECT_NE(CreateOrDie(package_), nullptr);
}

TEST_F(TranslatorTest, LanguagesOfBothSpecsMustAgree) {
  struct Case {
    std::vector<std::string> model_sources, model_targets, processor_sources, processor_targets;
    std::string message;  // empty: created
  };
  const Case cases[] = {
      {{"de"}, {"en"}, {"pt", "pt-BR"}, {"en"},
       "Duplicate source language code in prepostprocessor spec: pt-BR"},
      {{"de"}, {"en"}, {"de"}, {"en", "en"},
       "Duplicate target language code in prepostprocessor spec: en"},
      {{"de", "fr"}, {"en"}, {"de"}, {"en"},
       "Source languages in model spec do not match prepostprocessor spec."},
      {{"de"}, {}, {"de"}, {"en"},
       "Target languages in model spec do not match prepostprocessor spec."},
      {{"fr"}, {"en"}, {"de"}, {"en"}, "Unsupported source locale: fr"},
      {{"de"}, {"fr"}, {"de"}, {"en"}, "Unsupported target locale: fr"},
      {{"de-DE"}, {"en-US"}, {"de"}, {"en"}, ""},
  };
  for (const Case& c : cases) {
    tolva_testing::TinyTranslatorPackage package = package_;
    auto set = [](const std::vector<std::string>& codes, auto* field) {
      field->Clear();
      for (const std::string& code : codes) field->Add()->assign(code);
    };
    set(c.model_sources, package.model_spec.mutable_source_languages());
    set(c.model_targets, package.model_spec.mutable_target_languages());
    set(c.processor_sources, package.processor_spec.mutable_source_languages());
    set(c.processor_targets, package.processor_spec.mutable_target_languages());
    const absl::Status status = CreateFrom(package).status();
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.message;
      EXPECT_EQ(status.message(), c.message + "; in package file \"processor_spec.pb\"");
    }
  }
}

TEST_F(TranslatorTest, EveryConfigGetsASplitterOfItsOwn) {
  tolva_testing::TinyTranslatorPackage package = package_;
  Translator::PrePostProcessorSpec& spec = package.processor_spec;
  spec.set_preproc_components(0, "PreprocLowercaser/lc:activate_languages=\"de,en\"");
  spec.mutable_configs(0)->clear_preproc_source_todos();
  auto* fallback = spec.add_configs();
  fallback->add_preproc_source_todos("lc");
  fallback->add_preproc_source_todos("add_period");
  TranslatorPtr translator = CreateOrDie(package);
  ASSERT_NE(translator, nullptr);

  const Translator::PrePostProcessorSpec& extended = translator->processor_spec();
  EXPECT_THAT(extended.configs(0).preproc_source_todos(), ElementsAre("subsplit_de_en"));
  EXPECT_THAT(extended.configs(1).preproc_source_todos(),
              ElementsAre("subsplit__", "lc", "add_period"));
  ASSERT_EQ(extended.preproc_components_size(), 4);

  // Both splitters measure with the one source processor the translator
  // loaded, named by the handle it shared it under, not a copy each.
  const std::string& first = extended.preproc_components(2);
  const size_t at = first.find("spm_processor=");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string handle =
      first.substr(at + 14, first.find_first_not_of("0123456789abcdef", at + 14) - at - 14);
  ASSERT_FALSE(handle.empty()) << first;
  const std::string epp = absl::StrCat(
      "PreprocPartedPieces/subsentence_splitter_tokenizer:mode=annotate:"
      "spm_processor=",
      handle,
      ",PreprocLowercaser/lc:activate_languages=\"\"de,en\"\","
      "PreprocAddPeriod/add_period:max_sent_len=30:mode=tokenize");
  EXPECT_EQ(extended.preproc_components(2),
            absl::StrCat("PreprocSubSentenceSplitter/subsplit_de_en:epp_components=\"", epp,
                         "\":max_length=15:split_hierarchically=true:todo=\""
                         ":subsentence_splitter_tokenizer\""));
  EXPECT_EQ(extended.preproc_components(3),
            absl::StrCat("PreprocSubSentenceSplitter/subsplit__:epp_components=\"", epp,
                         "\":max_length=15:split_hierarchically=true:todo=\""
                         "lc:add_period:subsentence_splitter_tokenizer\""));
}

TEST_F(TranslatorTest, TranslatesTextsUnitByUnit) {
  TranslatorPtr translator = CreateOrDie(package_);
  ASSERT_NE(translator, nullptr);
  EXPECT_TRUE(translator->IsLanguagePairSupported("de-DE", "en-US"));
  EXPECT_FALSE(translator->IsLanguagePairSupported("en", "de"));

  // Seventeen words do not fit the 15 pieces of the largest graph.
  const std::string long_text =
      "Hallo Welt wie geht es dir das Haus ist klein der Hund ist gross die Katze ist "
      "gut danke";
  const std::vector<absl::string_view> texts = {"Guten Morgen", "Wie geht es dir?", "",
                                                long_text, "Danke, ja."};
  absl::StatusOr<std::vector<TranslationResult>> results =
      translator->Translate("de-DE", "en", texts);
  ASSERT_TRUE(results.ok()) << results.status();
  ASSERT_THAT(*results, SizeIs(texts.size()));

  const TranslationResult& morning = (*results)[0];
  EXPECT_EQ(morning.source_language, "de");
  EXPECT_EQ(morning.target_language, "en");
  EXPECT_TRUE(morning.has_period_trick);
  ASSERT_THAT(morning.instances, SizeIs(1));
  EXPECT_EQ(morning.instances[0].translation, "good morning.");
  EXPECT_EQ(morning.full_translation, "good morning");

  // "?" and "," are characters the model has no piece for: the "<unk>" the
  // model gives for each is copied back from the source where it stands.
  EXPECT_FALSE((*results)[1].has_period_trick);
  EXPECT_EQ((*results)[1].full_translation, "how goes it you?");
  EXPECT_EQ((*results)[2].full_translation, "");

  const TranslationResult& split = (*results)[3];
  ASSERT_THAT(split.instances, SizeIs(2));
  std::vector<std::string> raw, translations;
  for (size_t i = 0; i < split.instances.size(); ++i) {
    const TranslateInstance& instance = split.instances[i];
    raw.push_back(instance.raw_query);
    // "gross" is no word of the model's: it comes back, copied, before the
    // period.
    std::string expected = TinyUnitTranslation(instance);
    if (absl::StrContains(instance.raw_query, "gross")) expected.insert(expected.size() - 1, " gross");
    EXPECT_EQ(instance.translation, expected) << instance.DebugString();
    EXPECT_LE(instance.tokenizer_output_ids.size(), 16u);
    translations.push_back(instance.translation);
  }
  EXPECT_EQ(absl::StrJoin(raw, ""), long_text);
  // Only the period at the very end goes.
  const std::string all = absl::StrJoin(translations, " ");
  absl::string_view joined = all;
  ASSERT_TRUE(absl::ConsumeSuffix(&joined, "."));
  EXPECT_EQ(split.full_translation, joined);
  EXPECT_EQ((*results)[4].full_translation, "thanks yes,.");
}

// Without configs text passes whole; blanks tokenise to the end id alone,
// which is not worth a model run and keeps the text.
TEST_F(TranslatorTest, UnitsOfNothingButTheEndKeepTheirText) {
  tolva_testing::TinyTranslatorPackage package = package_;
  package.processor_spec.clear_configs();
  TranslatorPtr translator = CreateOrDie(package);
  ASSERT_NE(translator, nullptr);
  absl::StatusOr<std::vector<TranslationResult>> results =
      translator->Translate("de", "en", {"   ", "hallo welt"});
  ASSERT_TRUE(results.ok()) << results.status();
  ASSERT_THAT((*results)[0].instances, SizeIs(1));
  const TranslateInstance& blank = (*results)[0].instances[0];
  EXPECT_EQ(blank.tokenizer_output_ids, std::vector<int32_t>({2}));
  EXPECT_THAT(blank.model_output_ids, IsEmpty());
  EXPECT_EQ(blank.translation, "   ");
  EXPECT_EQ((*results)[1].full_translation, "hello world");
}

// An audit on the calling thread learns what the answers do not show (a
// part whose search ended no hypothesis answers with its source, as it
// does without an audit), and a translation past the audit's budget fails.
TEST_F(TranslatorTest, AnAuditCountsPartsTheModelLeftUntranslated) {
  const struct {
    const char* name;
    float eos_margin;
    absl::Duration budget;
    int replicas;
    // -1: the translation fails, past its budget.
    int64_t unended;
  } kCases[] = {
      {"sound", 1.0f, absl::InfiniteDuration(), 1, 0},
      {"sound, two replicas", 1.0f, absl::InfiniteDuration(), 2, 0},
      {"nothing ends", 1e-30f, absl::InfiniteDuration(), 1, 2},
      {"nothing ends, two replicas", 1e-30f, absl::InfiniteDuration(), 2, 2},
      {"past the budget", 1.0f, absl::ZeroDuration(), 1, -1},
  };
  const std::vector<absl::string_view> texts = {"Guten Morgen", "Danke, ja."};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    tolva_testing::TinyTranslatorPackage package = package_;
    package.model_spec.mutable_hybrid_model_params()
        ->mutable_decoder_params()
        ->mutable_beam_search_params()
        ->set_eos_margin(c.eos_margin);
    TranslatorPtr translator = CreateOrDie(package, "de_en", "", c.replicas);
    ASSERT_NE(translator, nullptr);
    // Ordinary translation, with no audit, answers the same.
    absl::StatusOr<std::vector<TranslationResult>> plain =
        translator->Translate("de", "en", texts);
    ASSERT_TRUE(plain.ok()) << plain.status();

    const AnswerAudit audit(c.budget);
    absl::StatusOr<std::vector<TranslationResult>> results =
        translator->Translate("de", "en", texts);
    if (c.unended < 0) {
      EXPECT_EQ(results.status().code(), absl::StatusCode::kDeadlineExceeded);
      EXPECT_THAT(results.status().message(),
                  HasSubstr("The package check ran past its budget of 0"));
      continue;
    }
    ASSERT_TRUE(results.ok()) << results.status();
    EXPECT_EQ(audit.unended_searches(), c.unended);
    EXPECT_EQ(audit.empty_answers(), 0);
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ((*results)[i].full_translation, (*plain)[i].full_translation);
      if (c.unended > 0) EXPECT_EQ((*results)[i].full_translation, texts[i]);
    }
  }
  // Audits nest, and only the innermost notes.
  tolva_testing::TinyTranslatorPackage endless = package_;
  endless.model_spec.mutable_hybrid_model_params()
      ->mutable_decoder_params()
      ->mutable_beam_search_params()
      ->set_eos_margin(1e-30f);
  TranslatorPtr translator = CreateOrDie(endless);
  ASSERT_NE(translator, nullptr);
  const AnswerAudit outer;
  {
    const AnswerAudit inner;
    EXPECT_EQ(AnswerAudit::Current(), &inner);
    ASSERT_TRUE(translator->Translate("de", "en", texts).ok());
    EXPECT_EQ(inner.unended_searches(), 2);
  }
  EXPECT_EQ(AnswerAudit::Current(), &outer);
  EXPECT_EQ(outer.unended_searches(), 0);
}

TEST_F(TranslatorTest, ReplicasShareTheBatchesAndAgree) {
  std::vector<std::string> owned;
  std::string last = "ja";
  for (const auto& [german, english] : tolva_testing::TinyTranslatorLexicon()) {
    owned.push_back(absl::StrCat(german, " ", last));
    last = german;
  }
  const std::vector<absl::string_view> texts(owned.begin(), owned.end());

  TranslatorPtr one = CreateOrDie(package_);
  TranslatorPtr three = CreateOrDie(package_, "de_en", "", 3);
  TranslatorPtr none = CreateOrDie(package_, "de_en", "", 0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(three, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(three->num_replicas(), 3);
  EXPECT_EQ(none->num_replicas(), 1);
  absl::StatusOr<std::vector<TranslationResult>> single = one->Translate("de", "en", texts);
  ASSERT_TRUE(single.ok()) << single.status();
  for (const TranslationResult& result : *single) {
    ASSERT_THAT(result.instances, SizeIs(1));
    EXPECT_EQ(result.instances[0].translation, TinyUnitTranslation(result.instances[0]));
  }
  for (Translator* translator : {three.get(), none.get()}) {
    absl::StatusOr<std::vector<TranslationResult>> results =
        translator->Translate("de", "en", texts);
    ASSERT_TRUE(results.ok()) << results.status();
    ASSERT_EQ(results->size(), single->size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ((*results)[i].full_translation, (*single)[i].full_translation) << texts[i];
    }
  }
  absl::StatusOr<std::vector<TranslationResult>> empty =
      three->Translate("de", "en", std::vector<absl::string_view>());
  ASSERT_TRUE(empty.ok()) << empty.status();
  EXPECT_THAT(*empty, IsEmpty());
}

TEST_F(TranslatorTest, AFailedBatchFailsTheCallWithAnyNumberOfReplicas) {
  tolva_testing::TinyTranslatorOptions options;
  options.words_beyond_model = {"zzz"};
  const tolva_testing::TinyTranslatorPackage package = WritePackage("beyond", options);
  const std::vector<absl::string_view> texts = {"guten tag", "ja", "zzz nein", "hallo",
                                                "danke", "hund", "katze"};
  for (int replicas : {1, 2, 3}) {
    TranslatorPtr translator = CreateOrDie(package, "beyond", "", replicas);
    ASSERT_NE(translator, nullptr);
    absl::StatusOr<std::vector<TranslationResult>> results =
        translator->Translate("de", "en", texts);
    EXPECT_FALSE(results.ok()) << replicas << " replicas";
    absl::StatusOr<std::vector<TranslationResult>> fine =
        translator->Translate("de", "en", {"guten tag", "ja"});
    ASSERT_TRUE(fine.ok()) << fine.status();
    EXPECT_EQ((*fine)[0].full_translation, "good day");
  }
}

TEST_F(TranslatorTest, RefusesLanguagesThePackageDoesNotServe) {
  TranslatorPtr translator = CreateOrDie(package_);
  ASSERT_NE(translator, nullptr);
  absl::StatusOr<std::vector<TranslationResult>> results =
      translator->Translate("xx", "en", {"Hallo"});
  EXPECT_EQ(results.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(results.status().message(), "Unsupported source language: xx Supported languages: de");
  results = translator->Translate("xx", "yy", {"Hallo"});
  EXPECT_THAT(std::string(results.status().message()), StartsWith("Unsupported source language: xx"));
  results = translator->Translate("de", "fr", {"Hallo"});
  EXPECT_EQ(results.status().message(), "Unsupported target language: fr Supported languages: en");
}

// A word is known when the pair's pre-processing gives one token that is
// one piece of the source vocabulary of its own; every lexicon word is.
TEST_F(TranslatorTest, KnowsTheWordsItsVocabularyHoldsWhole) {
  TranslatorPtr translator = CreateOrDie(package_);
  ASSERT_NE(translator, nullptr);
  for (const auto& [german, english] : tolva_testing::TinyTranslatorLexicon()) {
    EXPECT_TRUE(translator->KnowsSourceWord("de", "en", german)) << german;
  }
  const struct {
    const char* source;
    const char* target;
    const char* word;
    bool known;
  } cases[] = {
      {"de", "en", "guten", true},
      {"de", "en", "Guten", true},    // pre-processing lower-cases
      {"de", "en", "GUTEN", true},
      {"de", "en", "Guten.", false},  // a word and a mark
      {"de", "en", "gu", false},      // spelled out letter by letter
      {"de", "en", "gutenmorgen", false},
      {"de", "en", "guten morgen", false},
      {"de", "en", "qwzx", false},
      {"de", "en", "1000", false},
      {"de", "en", "", false},
      {"de", "en", ".", true},  // a mark the vocabulary holds
      {"xx", "en", "guten", false},  // a pair the package does not serve
      {"de", "fr", "guten", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translator->KnowsSourceWord(c.source, c.target, c.word), c.known)
        << c.source << "->" << c.target << " " << c.word;
  }
}

TEST_F(TranslatorTest, ModelBoundsBelowOneFailCreation) {
  tolva_testing::TinyTranslatorOptions options;
  options.dynamic_size = true;
  const tolva_testing::TinyTranslatorPackage dynamic = WritePackage("dynamic", options);
  TranslatorPtr translator = CreateOrDie(dynamic, "dynamic");
  ASSERT_NE(translator, nullptr);
  EXPECT_EQ(translator->batch_spec().length_ub, 16);
  EXPECT_EQ(translator->batch_spec().batch_size_ub, 4);
  absl::StatusOr<std::vector<TranslationResult>> results =
      translator->Translate("de", "en", {"Guten Abend", "Hallo", "nein"});
  ASSERT_TRUE(results.ok()) << results.status();
  EXPECT_EQ((*results)[0].full_translation, "good evening");
  EXPECT_EQ((*results)[2].full_translation, "no");

  tolva_testing::TinyTranslatorPackage no_length = dynamic;
  no_length.model_spec.mutable_hybrid_model_params()
      ->mutable_inference_params()
      ->clear_max_sequence_length();
  absl::Status status = CreateFrom(no_length, "dynamic").status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << status;
  EXPECT_THAT(std::string(status.message()), HasSubstr("sequence length"));

  tolva_testing::TinyTranslatorPackage no_batch = dynamic;
  no_batch.model_spec.mutable_hybrid_model_params()->mutable_inference_params()->set_max_batch_size(
      0);
  status = CreateFrom(no_batch, "dynamic").status();
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << status;
  EXPECT_THAT(std::string(status.message()), HasSubstr("batch size"));
}

TEST_F(TranslatorTest, RapidResponseRulesCorrectTheDetokenizedUnit) {
  NMTRapidResponseRules rules;
  NMTRapidResponseRule* rule = rules.add_rules();
  rule->set_source("guten morgen");
  rule->set_bad_target("good morning");
  rule->set_good_target("Good morning to you");
  rule->set_attention_threshold(0.0f);
  TranslatorPtr translator = CreateOrDie(package_, "de_en", rules.SerializeAsString());
  ASSERT_NE(translator, nullptr);
  absl::StatusOr<std::vector<TranslationResult>> results =
      translator->Translate("de", "en", {"Guten Morgen", "Guten Tag"});
  ASSERT_TRUE(results.ok()) << results.status();
  EXPECT_EQ((*results)[0].full_translation, "Good morning to you");
  EXPECT_THAT((*results)[0].instances[0].rapid_response_output_tokens, Not(IsEmpty()));
  EXPECT_EQ((*results)[1].full_translation, "good day");
}

TEST_F(TranslatorTest, MetadataIsLoggedAtLoad) {
  tolva_testing::TinyTranslatorPackage package = package_;
  auto* metadata = package.model_spec.mutable_metadata();
  metadata->set_name("tiny");
  metadata->mutable_build_date()->set_year(2024);
  metadata->mutable_build_date()->set_month(3);
  metadata->mutable_build_date()->set_day(5);
  LogCapture log;
  ASSERT_NE(CreateOrDie(package), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              Contains("Loading NMT model: \"tiny\" (4 bytes), built on 20240305"));
  log.Clear();
  ASSERT_NE(CreateOrDie(package_), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              Not(Contains(HasSubstr("Loading NMT model"))));

  // A name from the package cannot forge a log line of its own, nor fill one.
  log.Clear();
  metadata->set_name("tiny\nE1216 00:00:00.000000 1 forged.cc:1] forged" + std::string(500, 'x'));
  ASSERT_NE(CreateOrDie(package), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
              Contains(AllOf(StartsWith("Loading NMT model: \"tiny\\nE1216 00:00:00"),
                             HasSubstr("xxx\"... (548 bytes), built on 20240305"),
                             Not(HasSubstr("\n")))));
}

TEST_F(TranslatorTest, UnitStepsOnTheirOwn) {
  TranslatorPtr translator = CreateOrDie(package_);
  ASSERT_NE(translator, nullptr);

  TranslateInstance untranslated;
  untranslated.raw_query = "Hallo";
  ASSERT_TRUE(translator->DetokenizeAndRapidResponse(&untranslated).ok());
  EXPECT_EQ(untranslated.translation, "Hallo");
  TranslateInstance no_attention;
  no_attention.model_output_ids = {5, 2};
  const absl::Status status = translator->DetokenizeAndRapidResponse(&no_attention);
  EXPECT_EQ(status.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(std::string(status.message()), HasSubstr("!instance->model_output_attention_prob.empty()"));
  TranslateInstance ragged = no_attention;
  ragged.model_output_attention_prob = {{0.5f, 0.5f}, {1.0f}};
  EXPECT_EQ(translator->DetokenizeAndRapidResponse(&ragged).code(), absl::StatusCode::kInternal);

  // Five units do not fit the largest batch size, 4; four do.
  absl::StatusOr<TranslationResult> ja = translator->PreprocessAndTokenize("de", "en", "ja");
  ASSERT_TRUE(ja.ok()) << ja.status();
  ASSERT_THAT(ja->instances, SizeIs(1));
  std::vector<TranslateInstance> five(5, ja->instances[0]);
  std::vector<TranslateInstance*> batch;
  for (TranslateInstance& instance : five) batch.push_back(&instance);
  const absl::Status too_many = translator->TranslateOneBatch(0, batch);
  EXPECT_EQ(too_many.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(too_many.message(),
            "The number of instances is greater than the maximum batch size.\n"
            "instances size: 5maximum_batch_size: 4");
  batch.pop_back();
  ASSERT_TRUE(translator->TranslateOneBatch(0, batch).ok());
  for (TranslateInstance* instance : batch) {
    ASSERT_TRUE(translator->DetokenizeAndRapidResponse(instance).ok());
    EXPECT_EQ(instance->translation, "yes.");
  }
  EXPECT_TRUE(translator->TranslateOneBatch(0, {}).ok());

  // A space joins units once the text is not empty.
  TranslationResult joined;
  joined.source_language = "de";
  joined.target_language = "en";
  joined.instances.resize(2);
  joined.instances[0].translation = "a";
  translator->PostProcess("x", joined);
  EXPECT_EQ(joined.full_translation, "a ");
  joined.instances[0].translation = "";
  joined.instances[1].translation = "a";
  translator->PostProcess("x", joined);
  EXPECT_EQ(joined.full_translation, "a");
}

// The word-piece road on the recurrent runner: ids from the source
// vocabulary, output ids back to tokens, with the attention turned into an
// alignment between the tokens; a config's splitter measures with the
// word-piece model.
TEST_F(TranslatorTest, WordPieceModelsRunOnTheRecurrentRunner) {
  const std::string bow = "\xE2\x96\x81";
  dir_.Write("wpm/hello.wpm", HelloWordPieceModel().Serialized());
  // A piece for each of the output layer's eight.
  dir_.Write("wpm/hello.vocab",
             "<unk>\n<s>\n</s>\n" + bow + "he\nllo\n" + bow + "world\nHELLO\nhallo\n");
  // Random encoder and attention; a cell that holds the fed token and an
  // output that spells "\u2581he llo \u2581world" whatever the source.
  tolva_testing::HybridWeights weights = tolva_testing::HybridWeights::Random({8, 8, 8}, 7);
  std::fill(weights.target_embedding.begin(), weights.target_embedding.end(), 0.0f);
  std::fill(weights.rnn_weights.begin(), weights.rnn_weights.end(), 0.0f);
  std::fill(weights.rnn_bias.begin(), weights.rnn_bias.end(), 0.0f);
  std::fill(weights.output_weights.begin(), weights.output_weights.end(), 0.0f);
  std::fill(weights.output_bias.begin(), weights.output_bias.end(), 0.0f);
  for (int t = 0; t < 8; ++t) {
    weights.target_embedding[t * 8 + t] = 1.0f;
    weights.rnn_weights[t * 24 + t] = 1.0f;
  }
  for (const auto& [fed, next] : {std::pair(1, 3), std::pair(3, 4), std::pair(4, 5), std::pair(5, 2)}) {
    weights.output_weights[next * 16 + fed] = 10.0f;
  }
  const tolva_testing::HybridLayout layout{/*batch_major=*/true, /*with_source_vecs=*/true};
  dir_.Write("wpm/encoder.tflite", tolva_testing::HybridEncoderModel(weights, layout));
  dir_.Write("wpm/init.tflite", tolva_testing::HybridDecoderInitModel(weights, layout));
  dir_.Write("wpm/step.tflite", tolva_testing::HybridDecoderStepModel(weights, layout));

  Translator::TranslationModelSpec spec;
  spec.add_source_languages("de");
  spec.add_target_languages("en");
  hybrid::HybridModelParams& params = *spec.mutable_hybrid_model_params();
  for (auto* wpm : {params.mutable_source_wpm_params(), params.mutable_target_wpm_params()}) {
    wpm->set_model_file("hello.wpm");
    wpm->set_vocab_file("hello.vocab");
  }
  (*params.mutable_model_files())["encoder_0"] = "encoder.tflite";
  (*params.mutable_model_files())["decoder_init_0"] = "init.tflite";
  (*params.mutable_model_files())["decoder_step_0"] = "step.tflite";
  params.mutable_inference_params()->set_batch_major(true);
  params.mutable_inference_params()->set_max_sequence_length(8);
  params.mutable_inference_params()->set_max_batch_size(2);
  hybrid::DecoderParams& decoder = *params.mutable_decoder_params();
  decoder.set_target_seq_len(8);
  vantor::device::ops::BeamSearchParams& beam = *decoder.mutable_beam_search_params();
  beam.set_num_hyps_per_beam(2);
  beam.set_start_id(1);
  beam.set_eos_id(2);
  beam.set_secondary_eos_id(-1);
  beam.set_eos_margin(1.0f);
  Translator::PrePostProcessorSpec processor;
  processor.add_source_languages("de");
  processor.add_target_languages("en");

  absl::StatusOr<TranslatorPtr> translator =
      Translator::Create(spec, processor, dir_.Path("wpm"), "", 1);
  ASSERT_TRUE(translator.ok()) << translator.status();
  // Seven pieces a unit: "hello" is two, "world" one.
  Translator::PrePostProcessorSpec split = processor;
  split.add_configs()->set_source_language("de");
  split.mutable_configs(0)->set_target_language("en");
  absl::StatusOr<TranslatorPtr> splitting =
      Translator::Create(spec, split, dir_.Path("wpm"), "", 1);
  ASSERT_TRUE(splitting.ok()) << splitting.status();
  EXPECT_THAT((*splitting)->processor_spec().preproc_components(0),
              StartsWith("PreprocSubSentenceSplitter/subsplit_de_en:epp_components=\""
                         "PreprocPartedPieces/subsentence_splitter_tokenizer:mode=annotate:"
                         "wpm_processor="));
  const std::string long_text = "hello world hello world hello world";
  absl::StatusOr<std::vector<TranslationResult>> split_results =
      (*splitting)->Translate("de", "en", {long_text});
  ASSERT_TRUE(split_results.ok()) << split_results.status();
  const TranslationResult& pieces = (*split_results)[0];
  ASSERT_THAT(pieces.instances, SizeIs(2));
  EXPECT_EQ(pieces.instances[0].raw_query + pieces.instances[1].raw_query, long_text);
  EXPECT_EQ(pieces.full_translation, "hello world hello world");

  ASSERT_TRUE(translator.ok()) << translator.status();
  absl::StatusOr<std::vector<TranslationResult>> results =
      (*translator)->Translate("de", "en", {"hello world", "world", "hello"});
  ASSERT_TRUE(results.ok()) << results.status();
  for (const TranslationResult& result : *results) {
    ASSERT_THAT(result.instances, SizeIs(1));
    const TranslateInstance& instance = result.instances[0];
    EXPECT_EQ(instance.source_token_starts.size(), instance.preprocessor_output_tokens.size());
    ASSERT_THAT(instance.model_output_ids, Not(IsEmpty()));
    EXPECT_THAT(instance.model_output_ids, ElementsAre(3, 4, 5, 2));
    EXPECT_THAT(instance.target_token_starts, ElementsAre(0, 2));
    // One row per source token the attention reaches, one entry per target
    // token; no "<unk>" is left.
    EXPECT_LE(instance.detokenizer_output_alignment_prob.size(),
              instance.preprocessor_output_tokens.size());
    for (const std::vector<float>& row : instance.detokenizer_output_alignment_prob) {
      EXPECT_EQ(row.size(), instance.detokenizer_output_tokens.size());
    }
    EXPECT_EQ(instance.translation, "hello world");
    EXPECT_EQ(result.full_translation, "hello world");
  }
  EXPECT_EQ((*results)[0].instances[0].tokenizer_output_ids, std::vector<int32_t>({3, 4, 5, 2}));
  EXPECT_EQ((*results)[0].instances[0].source_token_starts, std::vector<int32_t>({0, 2}));
  // Each source token's row sums its ids' attention over the steps of each
  // target token, averaged over those steps: two steps per word here, each
  // step's attention a distribution over the source's three ids and end.
  const std::vector<std::vector<float>>& alignment =
      (*results)[0].instances[0].detokenizer_output_alignment_prob;
  ASSERT_THAT(alignment, SizeIs(2));
  float total = 0;
  for (const std::vector<float>& row : alignment) {
    for (float entry : row) {
      EXPECT_GT(entry, 0.0f);
      total += entry;
    }
  }
  // Steps 0-1 and 2 (the end step is left out), without the end position.
  EXPECT_LT(total, 2.0f);
}

TEST(TranslatorAlignmentTest, InducesTokenAlignmentFromIdAttention) {
  // Three output steps (the last the end) over four source positions (the
  // last the end).
  const std::vector<std::vector<float>> attention = {
      {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.1f, 0.2f, 0.2f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  std::vector<std::vector<float>> alignment = {{9.0f}};
  Translator::InduceTokenAlignment({0, 2}, {0, 1}, attention, &alignment);
  ASSERT_THAT(alignment, SizeIs(2));
  EXPECT_THAT(alignment[0], ElementsAre(testing::FloatEq(0.3f), testing::FloatEq(0.6f)));
  EXPECT_THAT(alignment[1], ElementsAre(testing::FloatEq(0.3f), testing::FloatEq(0.2f)));

  // One target token over both steps is their mean; a source token from
  // the end position on ends the rows.
  Translator::InduceTokenAlignment({0, 3, 5}, {0}, attention, &alignment);
  ASSERT_THAT(alignment, SizeIs(1));
  EXPECT_THAT(alignment[0], ElementsAre(testing::FloatEq(0.7f)));

  // Starts past the attention read only the steps there are: the first
  // token spans steps 0 to 6 of which 3 exist, the second none.
  Translator::InduceTokenAlignment({0}, {0, 7}, attention, &alignment);
  ASSERT_THAT(alignment, SizeIs(1));
  EXPECT_THAT(alignment[0], ElementsAre(testing::FloatEq((0.6f + 0.8f + 0.0f) / 7), 0.0f));

  std::vector<std::vector<float>> untouched = {{1.0f}};
  Translator::InduceTokenAlignment({}, {0}, attention, &untouched);
  Translator::InduceTokenAlignment({0}, {}, attention, &untouched);
  EXPECT_THAT(untouched, ElementsAre(ElementsAre(1.0f)));
}

TEST(TranslatorAlignmentTest, ReplacesUnknownTokensByTheMostAttendedSource) {
  const std::vector<std::string> source = {"Z\xC3\xBCrich", "ist", "sch\xC3\xB6n"};
  const std::vector<bool> none;
  std::vector<std::string> out;
  EXPECT_TRUE(Translator::ReplaceUnkTokens(
      source, none, {"x<unk>y", "is", "<unk>"},
      {{0.7f, 0.0f, 0.0f}, {0.2f, 1.0f, 0.0f}, {0.1f, 0.0f, 0.0f}}, &out));
  EXPECT_THAT(out, ElementsAre("Z\xC3\xBCrich", "is", ""));
  // Ties go to the first row; a row too short has no say.
  EXPECT_TRUE(Translator::ReplaceUnkTokens(source, none, {"a", "<unk>"},
                                           {{0.0f, 0.5f}, {0.0f, 0.5f}, {0.9f}}, &out));
  EXPECT_THAT(out, ElementsAre("a", "Z\xC3\xBCrich"));
  EXPECT_TRUE(Translator::ReplaceUnkTokens(source, none, {"<unk>"}, {}, &out));
  EXPECT_THAT(out, ElementsAre(""));
  EXPECT_FALSE(Translator::ReplaceUnkTokens(source, none, {"a", "b"}, {{1.0f, 1.0f}}, &out));
  EXPECT_THAT(out, ElementsAre("a", "b"));
}

// Without attention to go by, the unknown target tokens take the unknown
// source tokens in order: a sentence's words the model does not know come
// out where they stood, none lost and none twice.
TEST(TranslatorAlignmentTest, UnknownTokensWithoutAttentionTakeTheUnknownSourceTokensInOrder) {
  const std::vector<std::string> source = {"Das", " \xF0\x9F\xA7\x91\xE2\x80\x8D",
                                           " Haus", " #\xEF\xB8\x8F\xE2\x83\xA3", "."};
  const std::vector<bool> unknown = {false, true, false, true, false};
  const std::vector<std::vector<float>> no_attention(5, std::vector<float>(5, 0.0f));
  const struct {
    std::vector<std::string> target;
    std::vector<std::vector<float>> alignment;
    std::vector<std::string> expected;
  } cases[] = {
      {{"The", "<unk>", " house", "<unk>", "."}, {}, {"The", source[1], " house", source[3], "."}},
      {{"The", "<unk>", " house", "<unk>", "."}, no_attention,
       {"The", source[1], " house", source[3], "."}},
      // Attention decides where there is any, and the order goes on after it.
      {{"<unk>", "<unk>"}, {{0.0f, 0.0f}, {0.9f, 0.0f}}, {source[1], source[3]}},
      // More unknown target tokens than unknown source tokens: nothing twice.
      {{"<unk>", "<unk>", "<unk>"}, {}, {source[1], source[3], ""}},
      // Two target tokens attending one source token: it comes out once.
      {{"<unk>", "<unk>"}, {{0.0f, 0.0f}, {0.9f, 0.8f}}, {source[1], ""}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out;
    EXPECT_TRUE(Translator::ReplaceUnkTokens(source, unknown, c.target, c.alignment, &out));
    EXPECT_EQ(out, c.expected);
  }
}

using tolva_testing::DemoEntries;

// The translator of one neural direction of a demo package's `entries`,
// its files written below `dir`.
absl::StatusOr<TranslatorPtr> DemoTranslatorOf(tolva_testing::ScratchDir& dir,
                                               const tolva_testing::ZipEntries& entries,
                                               const std::string& source,
                                               const std::string& target) {
  absl::StatusOr<tolva_testing::DemoDirection> direction =
      tolva_testing::MakeDemoTranslator(dir, entries, source, target);
  if (!direction.ok()) return direction.status();
  return std::move(direction->translator);
}

absl::StatusOr<TranslatorPtr> DemoTranslator(tolva_testing::ScratchDir& dir, DemoEntries make,
                                             const std::string& source,
                                             const std::string& target) {
  absl::StatusOr<tolva_testing::ZipEntries> entries = make();
  if (!entries.ok()) return entries.status();
  return DemoTranslatorOf(dir, *entries, source, target);
}

struct DemoDirectionAnswers {
  DemoEntries entries;
  std::string source;
  std::string target;
  std::vector<std::pair<std::string, std::string>> answers;
};

void ExpectDemoAnswers(const DemoDirectionAnswers& d) {
  SCOPED_TRACE(d.source + "->" + d.target);
  tolva_testing::ScratchDir dir;
  absl::StatusOr<TranslatorPtr> translator = DemoTranslator(dir, d.entries, d.source, d.target);
  ASSERT_TRUE(translator.ok()) << translator.status();
  for (const auto& [text, answer] : d.answers) {
    absl::StatusOr<std::vector<TranslationResult>> results =
        (*translator)->Translate(d.source, d.target, {text});
    ASSERT_TRUE(results.ok()) << results.status();
    EXPECT_EQ((*results)[0].full_translation, answer) << text << "\n"
                                                      << (*results)[0].DebugString();
  }
}

// The demo packages' neural directions, end to end: what a model cannot
// translate comes back once, where its word stands, and never glued to a
// translated word; known words beside it translate as before.
TEST(TranslatorDemoTest, WhatTheModelCannotTranslateComesBackOnceWhereItsWordStands) {
  const DemoDirectionAnswers directions[] = {
      {tolva_testing::DemoPackageEntries, "de", "en",
       {{"Das Haus ist klein.", "The house is small."},
        {"Das Qwzx ist klein.", "The Qwzx is small."},
        {"Das\u200DHaus ist klein.", "The Haus is small."},
        {"Haus123", "house123"},
        {"Haus\u2764\uFE0F", "house\u2764\uFE0F"},
        // The unknown rest of a word and the unknown words after it are
        // one piece: the words after the space come back.
        {"Die Katzen schlafen im Haus.", "The cat schlafen im house."},
        {"Das Haus123 steht seit 1990 hier.", "The house123 steht seit 1990 hier."}}},
      {tolva_testing::DemoPackageEntries, "en", "de",
       {{"ist", "ist"},
        {"non", "nein"},
        {"The red houses.", "Das red Haus."},
        {"The house is small. 1\uFE0F\u20E3", "Das Haus ist klein. 1\uFE0F\u20E3"},
        {"They wanted one more ticket for the concert.",
         "Das wanted one more ticket for das concert."},
        {"The houses are small.", "Das Haus are klein."},
        {"Hello, nobody came.", "Hallo, nobody came."}}},
      // "маленький" (small); "кошкам нравится молоко и рыба." (cats like
      // milk and fish).
      {tolva_testing::RuEnPackageEntries, "en", "ru",
       {{"It is smaller than the old tool Wget.",
         "It is \u043C\u0430\u043B\u0435\u043D\u044C\u043A\u0438\u0439 than the old tool "
         "Wget."}}},
      {tolva_testing::RuEnPackageEntries, "ru", "en",
       {{"\u043A\u043E\u0448\u043A\u0430\u043C \u043D\u0440\u0430\u0432\u0438\u0442"
         "\u0441\u044F \u043C\u043E\u043B\u043E\u043A\u043E \u0438 \u0440\u044B\u0431"
         "\u0430.",
         "cat \u043D\u0440\u0430\u0432\u0438\u0442\u0441\u044F \u043C\u043E\u043B\u043E"
         "\u043A\u043E and \u0440\u044B\u0431\u0430."}}},
      {tolva_testing::KoEnPackageEntries, "en", "ko",
       {{"Koreans like Seoul.", "\uD55C\uAD6D like \uC11C\uC6B8."}}},
      {tolva_testing::EnFrPackageEntries, "fr", "en",
       {{"La maison est petite.", "The house is small."},
        {"(pomme)", "(pomme)"},
        {"le chat (Qwzx) dort", "the cat (Qwzx) sleeps"},
        {"+7", "+7"},
        {"C++", "C++"},
        {"$5", "$5"},
        {"50%", "50%"},
        // English sets the percent sign beside its number.
        {"100 %", "100%"},
        {"@user", "@user"},
        {"#tag", "#tag"},
        {"http://a.fr/b", "http://a.fr/b"},
        {"la maison (pomme) dort", "the house (pomme) sleeps"},
        {"\"pomme\"", "\"pomme\""},
        {"$5 Merci", "$5 Thanks"},
        {"1/2", "1/2"}}},
      {tolva_testing::JaEnPackageEntries, "ja", "en",
       {{"\u6771\u4EAC \u65E5\u672C", "Tokyo Japan"},
        {"\u6771\u4EAC\u65E5\u672C", "Tokyo \u65E5\u672C"}}},
      {tolva_testing::ZhEnPackageEntries, "zh", "en", {{"\u4E2D\u56FD", "middle \u56FD"}}},
      {tolva_testing::KoEnPackageEntries, "ko", "en", {{"\uD55C\uAD6D\uC5B4", "Korea"}}},
  };
  for (const DemoDirectionAnswers& d : directions) ExpectDemoAnswers(d);
}

// A known word written against a bracket, a quote, a sign or CJK
// punctuation translates as it does beside a space, on the SentencePiece
// paths and the word-piece one, and the marks stay where the source has
// them; an unknown word there is copied whole, and an address is a name.
TEST(TranslatorDemoTest, AKnownWordBesideASignTranslatesAsBesideASpace) {
  const DemoDirectionAnswers directions[] = {
      {tolva_testing::DemoPackageEntries, "de", "en",
       {{"Das \"Haus\" ist klein.", "The \"house\" is small."},
        {"Das (Haus) ist klein.", "The (house) is small."},
        {"(Haus", "(house"},
        {"&Haus #Katze /Welt", "&house #cat /world"},
        {"Hallo\u3002Welt", "Hello\u3002world"},
        {"Haus-Katze", "house-cat"},
        {"Das \u00ABQwzx\u00BB ist klein.", "The \u00ABQwzx\u00BB is small."},
        {"Siehe http://a.de/Haus", "Siehe http://a.de/Haus"}}},
      {tolva_testing::DemoPackageEntries, "en", "de",
       {{"The \u201Chouse\u201D is small.", "Das \u201CHaus\u201D ist klein."},
        {"@house", "@Haus"}}},
      {tolva_testing::EnFrPackageEntries, "fr", "en",
       {{"La (maison) est petite.", "The (house) is small."},
        {"La 'maison' est petite.", "The 'house' is small."},
        {"(maison", "(house"},
        {"maison\u20AC", "house\u20AC"}}},
      {tolva_testing::RuEnPackageEntries, "ru", "en", {{"(\u0434\u043E\u043C)", "(house)"}}},
      {tolva_testing::JaEnPackageEntries, "ja", "en",
       {{"\u6771\u4EAC\u3001\u65E5\u672C", "Tokyo\u3001Japan"},
        // A clause longer than a word is read by its start: と述べ、東京や
        // 日本各地からの観光客の呼び込みにも期待を示した。
        {"\u3068\u8FF0\u3079\u3001\u6771\u4EAC\u3084\u65E5\u672C\u5404\u5730\u304B\u3089"
         "\u306E\u89B3\u5149\u5BA2\u306E\u547C\u3073\u8FBC\u307F\u306B\u3082\u671F\u5F85"
         "\u3092\u793A\u3057\u305F\u3002",
         "\u3068\u8FF0\u3079\u3001Tokyo \u3084\u65E5\u672C\u5404\u5730\u304B\u3089\u306E"
         "\u89B3\u5149\u5BA2\u306E\u547C\u3073\u8FBC\u307F\u306B\u3082\u671F\u5F85\u3092"
         "\u793A\u3057\u305F\u3002"},
        {"\u300C\u6771\u4EAC\u300D", "\u300CTokyo\u300D"}}},
      {tolva_testing::JaEnPackageEntries, "en", "ja", {{"(Japan)", "(\u65E5\u672C)"}}},
      {tolva_testing::ZhEnPackageEntries, "zh", "en", {{"\u4EBA\uFF0C\u597D", "person\uFF0Cgood"}}},
      {tolva_testing::ZhEnPackageEntries, "en", "zh", {{"\"person\"", "\"\u4EBA\""}}},
      {tolva_testing::KoEnPackageEntries, "ko", "en",
       {{"#\uC11C\uC6B8", "#Seoul"}, {"/\uC11C\uC6B8", "/Seoul"}}},
      {tolva_testing::KoEnPackageEntries, "en", "ko", {{"[Korea]", "[\uD55C\uAD6D]"}}},
  };
  for (const DemoDirectionAnswers& d : directions) ExpectDemoAnswers(d);
}

// A word that only starts like a word the vocabulary knows is not that
// word: it comes back whole, as written, where it stands, on the
// SentencePiece paths and the word-piece one; a known word with an ending
// translates as before, and a word beside a hyphen or slash is judged on
// its own.
TEST(TranslatorDemoTest, AWordThatOnlyStartsLikeAKnownWordComesBackWhole) {
  const DemoDirectionAnswers directions[] = {
      {tolva_testing::DemoPackageEntries, "de", "en",
       {{"Das Haus ist derzeit klein.", "The house is derzeit small."},
        {"Das Hausboot ist klein.", "The Hausboot is small."},
        {"Die Hausboot-Fahrt ist klein.", "The Hausboot-Fahrt is small."},
        {"Der Foo-Dienst ist klein.", "The Foo-Dienst is small."},
        {"Haus1Katze", "Haus1Katze"},
        {"Die Katzen schlafen im Haus.", "The cat schlafen im house."}}},
      {tolva_testing::DemoPackageEntries, "en", "de",
       {{"Hello, nobody came.", "Hallo, nobody came."},
        {"It works with non-standard houses.", "It works with nein-standard Haus."},
        {"The houses are small.", "Das Haus are klein."}}},
      // "интерфейс", "игра и дом" (game and house), "C-интерфейс и дом",
      // "дом и/или кошка" (house and/or cat).
      {tolva_testing::RuEnPackageEntries, "ru", "en",
       {{"интерфейс",
         "интерфейс"},
        {"игра и дом",
         "игра and house"},
        {"C-интерфейс и дом",
         "C-интерфейс and house"},
        {"дом и/или кошка",
         "house and/или cat"}}},
      {tolva_testing::EnFrPackageEntries, "fr", "en",
       {{"Le langage est petit.", "The langage is small."},
        {"des lettres (lettres) petit", "des lettres (lettres) small"},
        {"Le WIFI dans la maison", "The WIFI dans the house"}}},
      // "서울에서" (in Seoul) keeps its particle's reading; "서울특별시" is
      // no form of "서울".
      {tolva_testing::KoEnPackageEntries, "ko", "en",
       {{"서울에서", "Seoul"},
        {"서울특별시", "서울특별시"}}},
  };
  for (const DemoDirectionAnswers& d : directions) ExpectDemoAnswers(d);
}

// White space other than a plain space (a no-break or thin space) parts
// words as a space does, and stays in the answer where the source has it,
// between words in the source's order and beside a sign.
TEST(TranslatorDemoTest, ANoBreakOrThinSpacePartsWordsAndStays) {
  const DemoDirectionAnswers directions[] = {
      {tolva_testing::DemoPackageEntries, "de", "en",
       {{"Das Haus ist\u202Fklein.", "The house is\u202Fsmall."},
        {"Das\u00A0Haus ist klein.", "The\u00A0house is small."},
        {"Das Haus ist\u2009Qwzx.", "The house is\u2009Qwzx."},
        // Copied words keep it between them.
        {"Die Katze wiegt 3\u00A0kg.", "The cat wiegt 3\u00A0kg."}}},
      {tolva_testing::EnFrPackageEntries, "fr", "en",
       {{"La maison est petite\u00A0!", "The house is small\u00A0!"},
        {"le chat\u202Fdort", "the cat\u202Fsleeps"},
        {"«\u00A0maison\u00A0»", "«\u00A0house\u00A0»"}}},
  };
  for (const DemoDirectionAnswers& d : directions) ExpectDemoAnswers(d);
}

// A sentence of any length is answered as its clauses are alone: a known
// word beside a bracket, a quote or CJK punctuation is translated however
// many clauses come before it, on the SentencePiece paths and the
// word-piece one, units sized on the reading the encoder gets and the
// answers of clauses of a script without spaces joined as they are within
// a unit.
TEST(TranslatorDemoTest, ASentenceOfAnyLengthAnswersAsItsClausesAlone) {
  const struct {
    DemoEntries entries;
    std::string source;
    std::string target;
    std::string clause;  // repeated before the last
    std::string last;
    std::string space;  // between two clauses
  } cases[] = {
      {tolva_testing::DemoPackageEntries, "de", "en", "Das Haus ist klein,",
       "das \"Haus\" ist klein.", " "},
      {tolva_testing::DemoPackageEntries, "de", "en", "Die Katze (Hund) ist gro\u00DF,",
       "der Hund \u00ABHaus\u00BB ist klein.", " "},
      {tolva_testing::DemoPackageEntries, "en", "de", "the house is small,",
       "the \"house\" is small.", " "},
      {tolva_testing::KoEnPackageEntries, "ko", "en", "\uC11C\uC6B8 \uC0AC\uB78C,",
       "\uC11C\uC6B8 (\uC0AC\uB78C).", " "},                          // 서울 사람, 서울 (사람).
      {tolva_testing::ZhEnPackageEntries, "zh", "en", "\u4EBA\u597D\uFF0C",
       "\u4EBA\uFF0C\u597D\u3002", ""},                                // 人好， 人，好。
      {tolva_testing::JaEnPackageEntries, "ja", "en", "\u6771\u4EAC\u65E5\u672C\u3001",
       "\u6771\u4EAC\u3001\u65E5\u672C\u3002", ""},                    // 東京日本、 東京、日本。
      {tolva_testing::RuEnPackageEntries, "ru", "en", "\u0434\u043E\u043C \u0438 \u043A\u043E\u0448\u043A\u0430,",
       "(\u0434\u043E\u043C) \u043C\u0430\u043B\u0435\u043D\u044C\u043A\u0438\u0439.", " "},
      {tolva_testing::EnFrPackageEntries, "fr", "en", "la maison est petite,",
       "la (maison) est petite.", " "},
  };
  tolva_testing::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + "->" + c.target + " " + c.last);
    absl::StatusOr<TranslatorPtr> translator = DemoTranslator(dir, c.entries, c.source, c.target);
    ASSERT_TRUE(translator.ok()) << translator.status();
    const auto answer = [&](const std::string& text) {
      absl::StatusOr<std::vector<TranslationResult>> results =
          (*translator)->Translate(c.source, c.target, {text});
      EXPECT_TRUE(results.ok()) << results.status();
      return results.ok() ? (*results)[0] : TranslationResult();
    };
    const std::string clause = answer(c.clause).full_translation;
    const std::string last = answer(c.last).full_translation;
    // The case shows something: alone, the last clause's word is translated.
    ASSERT_EQ(answer(c.last).instances.size(), 1u);
    for (const int before : {1, 4, 8, 12, 30}) {
      std::vector<std::string> texts(before, c.clause);
      std::vector<std::string> answers(before, clause);
      texts.push_back(c.last);
      answers.push_back(last);
      const TranslationResult result = answer(absl::StrJoin(texts, c.space));
      EXPECT_EQ(result.full_translation, absl::StrJoin(answers, c.space)) << before;
      if (before == 30) EXPECT_GT(result.instances.size(), 1u) << "longer than a unit";
    }
  }
}

// A sentence longer than a model takes is cut into units between words; a
// word longer than a unit is cut inside, and its parts' translations are
// joined without a space, so the word comes back whole, on the word-piece
// path (fr->en, 16 pieces) and the SentencePiece one (de->en, 32).
TEST(TranslatorDemoTest, AWordLongerThanAUnitComesBackWhole) {
  tolva_testing::ScratchDir dir;
  const DemoDirectionAnswers directions[] = {
      {tolva_testing::EnFrPackageEntries, "fr", "en",
       {{"Le chat dort et la synchronisation bidirectionnelle est petite.",
         "The cat sleeps and the synchronisation bidirectionnelle is small."},
        {"La maison https://example.org/un/chemin/assez/long est petite.",
         "The house https://example.org/un/chemin/assez/long is small."},
        // A part is no word: "le.org/..." does not start with "the".
        {"Voir https://example.org/un/chemin/assez/long/pour/la/page",
         "Voir https://example.org/un/chemin/assez/long/pour/la/page"},
        {"anticonstitutionnellement", "anticonstitutionnellement"}}},
      {tolva_testing::DemoPackageEntries, "de", "en",
       {{"Das Haus ist https://a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.org klein.",
         "The house is https://a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.org small."}}},
  };
  for (const DemoDirectionAnswers& d : directions) {
    SCOPED_TRACE(d.source + "->" + d.target);
    absl::StatusOr<TranslatorPtr> translator = DemoTranslator(dir, d.entries, d.source, d.target);
    ASSERT_TRUE(translator.ok()) << translator.status();
    for (const auto& [text, answer] : d.answers) {
      absl::StatusOr<std::vector<TranslationResult>> results =
          (*translator)->Translate(d.source, d.target, {text});
      ASSERT_TRUE(results.ok()) << results.status();
      const TranslationResult& result = (*results)[0];
      // A cut inside a word, or the case shows nothing.
      EXPECT_TRUE(std::any_of(result.instances.begin(), result.instances.end(),
                              [](const TranslateInstance& unit) { return unit.continues_word; }))
          << text;
      EXPECT_EQ(result.full_translation, answer) << text;
    }
  }
}

// The embedded model's source embedding bounds a word-piece source
// vocabulary as a graph's bounds a SentencePiece one: a vocabulary of more
// pieces than the embedding has rows (the demo's has one row per piece of
// its fr.vocab) is refused before anything is built from it, naming the
// file; as many pieces, or fewer, load.
TEST(TranslatorDemoTest, TheEmbeddedModelsRowsBoundTheWordPieceSourceVocabulary) {
  const absl::StatusOr<tolva_testing::ZipEntries> package = tolva_testing::EnFrPackageEntries();
  ASSERT_TRUE(package.ok()) << package.status();
  const std::string vocab_name = absl::StrCat(tolva_testing::kDemoFrEnModelDir, "/fr.vocab");
  const auto vocab = std::find_if(package->begin(), package->end(),
                                  [&](const auto& entry) { return entry.name == vocab_name; });
  ASSERT_NE(vocab, package->end());
  const int64_t rows = std::count(vocab->data.begin(), vocab->data.end(), '\n');
  ASSERT_GT(rows, 3);
  for (const int added : {0, -1, 1, 2'000}) {
    SCOPED_TRACE(added);
    tolva_testing::ZipEntries entries = *package;
    for (tolva_testing::ZipEntry& entry : entries) {
      if (entry.name != vocab_name) continue;
      if (added < 0) entry.data.erase(entry.data.rfind('\n', entry.data.size() - 2) + 1);
      for (int i = 0; i < added; ++i) absl::StrAppend(&entry.data, "\xE2\x96\x81" "added", i, "\n");
    }
    tolva_testing::ScratchDir dir;
    const absl::StatusOr<TranslatorPtr> translator = DemoTranslatorOf(dir, entries, "fr", "en");
    if (added <= 0) {
      EXPECT_TRUE(translator.ok()) << translator.status();
      continue;
    }
    EXPECT_EQ(translator.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(translator.status().message(),
              absl::StrCat("The source vocabulary has ", rows + added, " pieces, more than the ",
                           rows, " rows of the model's input embedding; in package file "
                           "\"fr.vocab\""));
  }
}

}  // namespace
}  // namespace translator
}  // namespace offline
}  // namespace translating
