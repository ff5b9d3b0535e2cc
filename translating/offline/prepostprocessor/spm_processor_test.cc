/*
 * Holds the processor to what the SentencePiece command-line tools print for the same model, so
 * the expected encodings are computed and not written out. The fixture copies a small cached model
 * into a package directory of its own and loads the processor under test from there. Tests of the
 * other ways to create a processor compare their ids with those of the fixture's. The remaining
 * ones check the vocabulary bounds, the marker for unknown ids and the statuses of failed
 * creations.
 */
#include "translating/offline/prepostprocessor/spm_processor.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sentencepiece_processor.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/scratch_dir.h"
#include "translating/offline/mobstore/file_handle.h"
#include "unicode/utf8.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// With the hard limit off, training may end with fewer than 300 pieces where the corpus yields no
// more, instead of failing. The vector is made once and never freed, so no destructor runs at
// exit.
const std::vector<std::string>& SpmProcessorModelFlags() {
  static const auto* flags = new std::vector<std::string>{
      "--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false"};
  return *flags;
}

// The ids spm_encode gives each line of `text`, with the end id appended.
std::vector<std::vector<int32_t>> ToolIds(const std::string& model, const std::string& text) {
  absl::StatusOr<std::string> out = RunSpmToolForTest(
      {"spm_encode", "--model=" + model, "--output_format=id", "--extra_options=eos"}, text);
  EXPECT_TRUE(out.ok()) << out.status();
  std::vector<std::vector<int32_t>> lines;
  // A failed run returns no lines, and the size checks of the callers then stop them before they
  // index into the result.
  if (!out.ok()) return lines;
  // Each line of output holds at least the end id, even for a blank line of input. Skipping empty
  // parts therefore drops only what follows the last line break, and the results stay matched to
  // the input by index.
  for (absl::string_view line : absl::StrSplit(*out, '\n', absl::SkipEmpty())) {
    std::vector<int32_t>& ids = lines.emplace_back();
    for (absl::string_view id : absl::StrSplit(line, ' ', absl::SkipEmpty())) {
      EXPECT_TRUE(absl::SimpleAtoi(id, &ids.emplace_back())) << line;
    }
  }
  return lines;
}

class SpmProcessorTest : public ::testing::Test {
 protected:
  // The cached model is copied, so tests can put further files in or beside the package without
  // touching the cache. A failed assertion here keeps the test body from running with a null
  // `spm_`.
  void SetUp() override {
    std::string error;
    tool_model_ = CachedSpmModelForTest(SpmProcessorModelFlags(), &error);
    ASSERT_FALSE(tool_model_.empty()) << error;
    dir_.Write("pair/source.model", ReadFileBytes(tool_model_));
    params_.set_model_file("source.model");
    absl::StatusOr<std::unique_ptr<SpmProcessor>> spm = SpmProcessor::Create(params_, package());
    ASSERT_TRUE(spm.ok()) << spm.status();
    spm_ = std::move(*spm);
  }

  // The package is a directory below the scratch directory, not the scratch directory itself,
  // which leaves room for a real file outside it that "../" can name.
  std::string package() const { return dir_.Path("pair"); }

  tolva_testing::ScratchDir dir_;
  std::string tool_model_;
  SentencePieceModelParams params_;
  std::unique_ptr<SpmProcessor> spm_;
};

TEST_F(SpmProcessorTest, EncodesAsTheToolsDoWithTheEndIdLast) {
  std::vector<std::string> lines;
  // Blank lines are skipped, so every entry is one line with text, and at most 40 are taken to
  // keep the run short.
  for (absl::string_view line : absl::StrSplit(SpmTestCorpus(), '\n', absl::SkipEmpty())) {
    lines.emplace_back(line);
    if (lines.size() == 40) break;
  }
  lines.push_back("unknown \xE2\x98\x83 snowman");
  // One run of the tool encodes all the lines; want[i] belongs to lines[i], which the size check
  // below makes sure of before the loop indexes.
  const std::vector<std::vector<int32_t>> want =
      ToolIds(tool_model_, absl::StrJoin(lines, "\n") + "\n");
  ASSERT_EQ(want.size(), lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    absl::StatusOr<EncodeOutput> encoded = spm_->Encode(lines[i]);
    ASSERT_TRUE(encoded.ok()) << encoded.status();
    EXPECT_EQ(encoded->ids, want[i]);
    ASSERT_EQ(encoded->pieces.size(), encoded->ids.size());
    EXPECT_EQ(encoded->ids.back(), spm_->EosId());
    EXPECT_EQ(encoded->pieces.back(), "");
    // The surfaces are the text's own bytes, spaces left out.
    std::string spaceless(lines[i]);
    // Spaces are dropped from both sides, so it does not matter which piece carries them: "hello
    // world" is compared as "helloworld".
    spaceless.erase(std::remove(spaceless.begin(), spaceless.end(), ' '), spaceless.end());
    std::string joined = absl::StrJoin(encoded->pieces, "");
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, spaceless);
    // Each span holds its piece's surface, the end's is empty at the end.
    ASSERT_EQ(encoded->spans.size(), encoded->ids.size());
    for (size_t k = 0; k < encoded->spans.size(); ++k) {
      const auto [begin, end] = encoded->spans[k];
      // Both bounds are asserted before the substr below: `end - begin` is unsigned and would wrap
      // if reversed, and substr throws when it begins past the end.
      ASSERT_LE(begin, end);
      ASSERT_LE(end, lines[i].size());
      EXPECT_EQ(lines[i].substr(begin, end - begin), encoded->pieces[k]);
    }
    EXPECT_EQ(encoded->spans.back().first, lines[i].size());
  }
}

TEST_F(SpmProcessorTest, TextWithoutPiecesIsTheEndIdAlone) {
  // The input is two lines, an empty one and one of three spaces, so want[0] belongs to "" and
  // want[1] to the spaces.
  const std::vector<std::vector<int32_t>> want = ToolIds(tool_model_, "\n   \n");
  ASSERT_EQ(want.size(), 2u);
  for (const std::string text : {"", "   "}) {
    absl::StatusOr<EncodeOutput> encoded = spm_->Encode(text);
    ASSERT_TRUE(encoded.ok()) << encoded.status();
    EXPECT_THAT(encoded->ids, ElementsAre(spm_->EosId()));
    EXPECT_EQ(encoded->ids, want[text.empty() ? 0 : 1]);
  }
}

// No piece reads more bytes than the longest, and a word whose first
// character starts no piece starts with the unknown piece.
TEST_F(SpmProcessorTest, KnowsItsLongestPieceAndTheCharactersPiecesStartWith) {
  // The words mix scripts, digits and a combining mark so that some begin with a character the
  // small vocabulary has at a piece's start and some do not.
  const std::vector<std::string> words = {
      "hello", "world", "the", "Haus", "zzzz", "qxj", "\u6771\u4EAC", "\u00FFber",
      "\u03A9mega", "12345", "\u0416\u0443\u043A", "\uAC00\uB098", "e\u0301t\u00E9"};
  int starts_none = 0;
  int starts_some = 0;
  for (const std::string& word : words) {
    absl::StatusOr<EncodeOutput> encoded = spm_->Encode(word);
    ASSERT_TRUE(encoded.ok()) << encoded.status();
    bool first = true;
    // The bound leaves out the last entry, the end piece, which reads no text.
    for (size_t k = 0; k + 1 < encoded->ids.size(); ++k) {
      const auto [begin, end] = encoded->spans[k];
      EXPECT_LE(end - begin, spm_->LongestPieceBytes()) << word;
      // SentencePiece can set "▁" before a word as a piece of its own, which reads no byte of it.
      // `first` therefore stays true until a piece with a span that isn't empty, the one that
      // reads the word's first character.
      if (!first || end == begin) continue;
      first = false;
      int32_t at = 0;
      UChar32 c;
      U8_NEXT(word.data(), at, static_cast<int32_t>(word.size()), c);
      // Only a false answer promises anything, namely an unknown first piece. A true one means
      // that some piece starts with `c`, not that it fits this word, so that branch is just
      // counted.
      if (spm_->MayStartKnownPiece(c)) {
        ++starts_some;
      } else {
        ++starts_none;
        EXPECT_TRUE(spm_->IsUnknown(encoded->ids[k])) << word;
      }
    }
  }
  // Both counts must be above zero, or the loop could pass without having tried one of the two
  // answers.
  EXPECT_GT(starts_none, 0);
  EXPECT_GT(starts_some, 0);
  EXPECT_GT(spm_->LongestPieceBytes(), 0u);
}

TEST_F(SpmProcessorTest, DecodesToSurfacesWithUnknownIdsSpelledUnk) {
  absl::StatusOr<EncodeOutput> encoded = spm_->Encode("hello world");
  ASSERT_TRUE(encoded.ok()) << encoded.status();
  std::vector<int32_t> ids = encoded->ids;
  ids.pop_back();  // the tool decodes the end id to nothing as well
  absl::StatusOr<std::string> text = RunSpmToolForTest(
      {"spm_decode", "--model=" + tool_model_, "--input_format=id"},
      absl::StrJoin(ids, " ") + "\n");
  ASSERT_TRUE(text.ok()) << text.status();
  absl::StatusOr<std::vector<std::string>> decoded = spm_->Decode(ids);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  // The tool ends its line with a line break, which the joined surfaces lack.
  EXPECT_EQ(absl::StrJoin(*decoded, "") + "\n", *text);

  // The unknown id (0 in these models) reads as "<unk>", not as the
  // model's unknown surface.
  ids.insert(ids.begin() + 1, 0);
  decoded = spm_->Decode(ids);
  ASSERT_TRUE(decoded.ok()) << decoded.status();
  // Decoding gives one surface per id, so the id inserted at index 1 is read back at index 1.
  ASSERT_EQ(decoded->size(), ids.size());
  EXPECT_EQ((*decoded)[1], "<unk>");
  // An id outside the model fails with SentencePiece's error.
  EXPECT_FALSE(spm_->Decode({100000}).ok());
}

TEST_F(SpmProcessorTest, CreatesFromAHandleAsFromTheDirectory) {
  absl::StatusOr<std::shared_ptr<const vantor::device::mt::embedded::FileHandle>> handle =
      mobstore::FileHandle::Create(dir_.Path("pair/source.model"));
  ASSERT_TRUE(handle.ok()) << handle.status();
  SentencePieceModelParams params = params_;
  // With a handle the parameters are stored and name the file in errors, while the model comes
  // from the bytes alone; a further value set here must leave the ids as they are.
  params.set_extra_value("anything");
  absl::StatusOr<std::unique_ptr<SpmProcessor>> from_handle = SpmProcessor::Create(params, *handle);
  ASSERT_TRUE(from_handle.ok()) << from_handle.status();
  handle->reset();  // the loaded model needs the file no longer
  for (const std::string text : {"hello world", "the quick brown fox"}) {
    EXPECT_EQ((*from_handle)->Encode(text)->ids, spm_->Encode(text)->ids);
  }
  EXPECT_EQ((*from_handle)->EosId(), spm_->EosId());
}

// Processors over one loaded model share it, and encode as one loaded of
// its own does.
TEST_F(SpmProcessorTest, ProcessorsShareOneLoadedModel) {
  SentencePieceModelParams params = params_;
  // No file of this name is written to the package: creation over a loaded model opens nothing,
  // and the name is only kept in params().
  params.set_model_file("target.model");
  absl::StatusOr<std::unique_ptr<SpmProcessor>> sharing =
      SpmProcessor::Create(params, spm_->model());
  ASSERT_TRUE(sharing.ok()) << sharing.status();
  // Compares the pointers, so a copy of the model with equal contents would fail.
  EXPECT_EQ((*sharing)->model(), spm_->model());
  EXPECT_EQ((*sharing)->params().model_file(), "target.model");
  for (const std::string text : {"hello world", "the quick brown fox", ""}) {
    EXPECT_EQ((*sharing)->Encode(text)->ids, spm_->Encode(text)->ids) << text;
  }
  // The null pointer needs its type: a bare nullptr would fit more than one overload of Create.
  const std::shared_ptr<const sentencepiece::SentencePieceProcessor> none;
  EXPECT_EQ(SpmProcessor::Create(params, none).status().code(), absl::StatusCode::kInvalidArgument);
}

TEST_F(SpmProcessorTest, CreationFailuresAreStatuses) {
  // This file exists and holds a loadable model, so the two cases that name it can fail only by
  // the form of the name, not for want of a file.
  dir_.Write("outside.model", ReadFileBytes(tool_model_));
  dir_.Write("pair/bad.model", "not a model");
  struct Case {
    std::string model_file;
    absl::StatusCode code;
    std::string message;
  };
  // Each case gives the status code and a part of the message, which has to name the file: by its
  // full path where it is absent, as it was given where it is refused.
  const Case cases[] = {
      {"absent.model", absl::StatusCode::kNotFound, dir_.Path("pair/absent.model")},
      {"../outside.model", absl::StatusCode::kInvalidArgument,
       "Refused package file name \"../outside.model\": it has a \"..\" component"},
      {dir_.Path("outside.model"), absl::StatusCode::kInvalidArgument,
       "Refused package file name \"" + dir_.Path("outside.model") + "\": it is absolute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model_file);
    SentencePieceModelParams params;
    params.set_model_file(c.model_file);
    absl::StatusOr<std::unique_ptr<SpmProcessor>> spm = SpmProcessor::Create(params, package());
    EXPECT_EQ(spm.status().code(), c.code) << spm.status();
    EXPECT_THAT(spm.status().message(), HasSubstr(c.message));
  }
  SentencePieceModelParams bad;
  bad.set_model_file("bad.model");
  // The name is accepted and the file is there, but its bytes are no model. Only the failure is
  // checked, as its code comes from the SentencePiece library.
  EXPECT_FALSE(SpmProcessor::Create(bad, package()).ok());
  // A null handle is refused before a byte is read, so what "bad.model" holds plays no part here.
  EXPECT_EQ(SpmProcessor::Create(bad, std::shared_ptr<const vantor::device::mt::embedded::FileHandle>())
                .status()
                .code(),
            absl::StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
