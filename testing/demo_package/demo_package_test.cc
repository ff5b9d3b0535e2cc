/*
 * Runs the package program as a child process, checks its bytes and exit codes, then unpacks its
 * zip and translates with the result. The translation tests share one unpacked package and one
 * translator, made before the first of them and destroyed after the last. They compare whole
 * output strings, so tokenizer models, graphs and specs have to fit together for them to pass.
 */
#include "testing/demo_package/demo_package.h"

#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/zip/zip_extractor.h"
#include "testing/read_file.h"
#include "testing/scratch_dir.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "translating/offline/translator/api/translator.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

// POSIX leaves it to the program to declare this. It is passed on so that the child gets the
// test's own environment.
extern char** environ;

namespace tolva_testing {
namespace {

using translating::offline::translator::Translator;

// Runs make_demo_package with `args`; its exit code, or -1 when it did not
// exit normally.
int RunMakeDemoPackage(const std::vector<std::string>& args) {
  std::vector<std::string> argv_strings = {MAKE_DEMO_PACKAGE_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into argv_strings, so that vector must not change or go away before the
  // spawn. The null pushed afterwards ends the list, as the exec convention demands.
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawn returns an error number instead of setting errno, and takes argv[0] as a path
  // without searching PATH.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // Waiting also reaps the child, and the zip is complete on disk by the time the caller reads it.
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Parses both specs out of the unpacked directory and passes that directory on, since the model
// spec names its files without one.
absl::StatusOr<std::unique_ptr<Translator>> CreateDemoTranslator(const std::string& model_dir) {
  vantor::device::mt::embedded::TranslationModelSpec spec;
  translating::offline::prepostprocessor::PrePostProcessorSpec processor_spec;
  if (!spec.ParseFromString(ReadFileBytes(model_dir + "/translation_model.pb")) ||
      !processor_spec.ParseFromString(ReadFileBytes(model_dir + "/processor_spec.pb"))) {
    return absl::DataLossError("the package's specs do not parse");
  }
  return Translator::Create(std::move(spec), std::move(processor_spec), model_dir, "", 1);
}

TEST(DemoPackageTest, ProgramWritesTheSameBytesOnEveryRun) {
  ScratchDir dir;
  ASSERT_EQ(RunMakeDemoPackage({dir.Path("first")}), 0);
  // Neither "second" nor "nested" exists yet, so this also covers the making of missing parents.
  ASSERT_EQ(RunMakeDemoPackage({dir.Path("second/nested")}), 0);
  const std::string first = ReadFileBytes(dir.Path("first/de_en.zip"));
  // Rules out two missing or empty files passing as equal below.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, ReadFileBytes(dir.Path("second/nested/de_en.zip")));
  // The program writes what the library gives.
  absl::StatusOr<ZipEntries> entries = DemoPackageEntries();
  ASSERT_TRUE(entries.ok()) << entries.status();
  absl::StatusOr<std::string> zip = ZipBytes(*entries);
  ASSERT_TRUE(zip.ok()) << zip.status();
  EXPECT_EQ(first, *zip);

  // Exit code 2 stands for a wrong number of arguments, here none and then two; 1 stands for a
  // package that could not be written.
  EXPECT_EQ(RunMakeDemoPackage({}), 2);
  EXPECT_EQ(RunMakeDemoPackage({dir.Path("a"), dir.Path("b")}), 2);
  // A file where the directory should be.
  dir.Write("taken", "x");
  EXPECT_EQ(RunMakeDemoPackage({dir.Path("taken")}), 1);
}

class DemoTranslationTest : public ::testing::Test {
 protected:
  // A failed ASSERT only leaves this function, with translator_ still null. TranslateAll turns
  // that into a readable mismatch instead of a crash.
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    ASSERT_EQ(RunMakeDemoPackage({dir_->Path("out")}), 0);
    ASSERT_TRUE(platform::zip::ExtractZipArchive(dir_->Path("out/de_en.zip"),
                                                 dir_->Path("unpacked"))
                    .ok());
    absl::StatusOr<std::unique_ptr<Translator>> translator =
        CreateDemoTranslator(dir_->Path(std::string("unpacked/") + kDemoModelDir));
    ASSERT_TRUE(translator.ok()) << translator.status();
    // The static member takes over ownership from the unique_ptr; TearDownTestSuite deletes it.
    translator_ = translator->release();
  }
  static void TearDownTestSuite() {
    // The translator goes before the directory that holds the files it was created from.
    delete translator_;
    translator_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }

  // The full translations of `texts`, or the failure's text.
  static std::vector<std::string> TranslateAll(const std::vector<absl::string_view>& texts) {
    // Failures come back as a one-element list, so the caller's comparison prints the reason
    // beside the expected text.
    if (translator_ == nullptr) return {"no translator"};
    auto results = translator_->Translate("de", "en", texts);
    if (!results.ok()) return {results.status().ToString()};
    std::vector<std::string> out;
    for (const auto& result : *results) out.push_back(result.full_translation);
    return out;
  }

  static ScratchDir* dir_;
  static Translator* translator_;
};

ScratchDir* DemoTranslationTest::dir_ = nullptr;
Translator* DemoTranslationTest::translator_ = nullptr;

TEST_F(DemoTranslationTest, TranslatesTheDemoSentences) {
  struct Case {
    absl::string_view german;
    std::string english;
  };
  const Case cases[] = {
      {"Das Haus ist klein.", "The house is small."},
      {"Hallo", "Hello"},
      {"Guten Morgen", "Good morning"},
      // Order follows the source, word for word, and repeated words repeat.
      {"Die Katze ist klein, der Hund ist gro\xC3\x9F!", "The cat is small, the dog is big!"},
      {"ja ja nein", "yes yes no"},
  };
  std::vector<absl::string_view> texts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.german);
    // Each sentence is first translated alone, so a failure in the joint call below points at
    // batching and not at the sentence.
    EXPECT_THAT(TranslateAll({c.german}), ::testing::ElementsAre(c.english));
    texts.push_back(c.german);
  }
  // One call, batched together: rows of other lengths do not disturb a row.
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.english);
  EXPECT_EQ(TranslateAll(texts), expected);
}

TEST_F(DemoTranslationTest, SentencesLongerThanTheGraphsTakeAreCutAndStillTranslate) {
  // 50 words: more source positions than the graphs have, so the
  // translator's splitter must cut the sentence first.
  std::vector<std::string> german(25, "ja nein");
  std::vector<std::string> english(25, "yes no");
  const std::string text = absl::StrJoin(german, " ");
  // The pieces of the cut sentence must come back as one string of 50 words, with none lost,
  // repeated or joined without a space at a cut.
  EXPECT_THAT(TranslateAll({text}), ::testing::ElementsAre(absl::StrJoin(english, " ")));
}

}  // namespace
}  // namespace tolva_testing
