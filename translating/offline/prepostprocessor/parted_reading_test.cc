#include "translating/offline/prepostprocessor/parted_reading.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_segment.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "sentencepiece_processor.h"
#include "testing/fixtures/read_file.h"
#include "testing/packages/demo_package/demo_package.h"
#include "translating/offline/prepostprocessor/sign_parting.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

// A SentencePiece processor over a model's bytes; null on failure.
std::shared_ptr<const SpmProcessor> SpmOf(const std::string& bytes) {
  auto model = std::make_shared<sentencepiece::SentencePieceProcessor>();
  if (!model->LoadFromSerializedProto(bytes).ok()) return nullptr;
  absl::StatusOr<std::unique_ptr<SpmProcessor>> spm =
      SpmProcessor::Create(SentencePieceModelParams(), std::move(model));
  return spm.ok() ? std::shared_ptr<const SpmProcessor>(std::move(*spm)) : nullptr;
}

// The model `name` of a demo package's entries.
std::shared_ptr<const SpmProcessor> DemoSpm(
    absl::StatusOr<tolva_testing::ZipEntries> (*entries)(), absl::string_view name) {
  absl::StatusOr<tolva_testing::ZipEntries> files = entries();
  if (!files.ok()) return nullptr;
  for (const tolva_testing::ZipEntry& entry : *files) {
    if (absl::EndsWith(entry.name, name)) return SpmOf(entry.data);
  }
  return nullptr;
}

// A model spm_train made, with every letter of its corpus and the word-start
// mark a piece of their own.
std::shared_ptr<const SpmProcessor> TrainedSpm(const std::string& type) {
  std::string error;
  const std::string path = CachedSpmModelForTest(
      {"--model_type=" + type, "--vocab_size=300", "--hard_vocab_limit=false"}, &error);
  if (path.empty()) return nullptr;
  return SpmOf(ReadFileBytes(path));
}

struct Model {
  std::string name;
  std::shared_ptr<const SpmProcessor> spm;
  // Words the model reads whole after a space, and words it does not.
  std::vector<std::string> known;
};

const std::vector<Model>& Models() {
  static const auto* models = new std::vector<Model>{
      {"de", DemoSpm(tolva_testing::DemoPackageEntries, "translate_deen/spm_de.model"),
       {"Das", "Haus", "ist", "klein", "Katze", "Hallo"}},
      {"ja", DemoSpm(tolva_testing::JaEnPackageEntries, "translate_jaen/spm_ja.model"),
       {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"}},  // 東京, 日本
      {"zh", DemoSpm(tolva_testing::ZhEnPackageEntries, "translate_zhen/spm_zh.model"),
       {"\xE4\xBA\xBA", "\xE5\xA5\xBD"}},  // 人, 好
      {"unigram", TrainedSpm("unigram"), {"the", "and", "of", "caf\xC3\xA9"}},
      {"bpe", TrainedSpm("bpe"), {"the", "and", "of", "caf\xC3\xA9"}},
  };
  return *models;
}

// The definition, step by step: each word read alone, then each part of
// the text between two cuts encoded alone, the end piece kept by the last.
EncodeOutput PartByPart(const SpmProcessor& spm, absl::string_view text, std::vector<int>* parted) {
  parted->clear();
  absl::StatusOr<EncodeOutput> whole = spm.Encode(text);
  EXPECT_TRUE(whole.ok()) << whole.status();
  const std::vector<size_t> cuts =
      SignPartings(text, SpmReading(spm, *whole), [&spm](absl::string_view word) {
        return SpmReading(spm, *spm.Encode(word));
      });
  EncodeOutput out;
  size_t from = 0;
  for (size_t k = 0; k <= cuts.size(); ++k) {
    const size_t to = k < cuts.size() ? cuts[k] : text.size();
    EncodeOutput part = *spm.Encode(text.substr(from, to - from));
    if (k < cuts.size()) {
      part.pieces.pop_back();
      part.ids.pop_back();
      part.spans.pop_back();
    }
    if (k > 0) parted->push_back(static_cast<int>(out.ids.size()));
    for (size_t i = 0; i < part.ids.size(); ++i) {
      out.pieces.push_back(part.pieces[i]);
      out.ids.push_back(part.ids[i]);
      out.spans.emplace_back(part.spans[i].first + from, part.spans[i].second + from);
    }
    from = to;
  }
  return out;
}

// Texts of known and unknown words, signs, CJK punctuation and spaces in
// every order.
std::vector<std::string> Texts(const Model& model, int count) {
  std::vector<std::string> items = model.known;
  for (const char* item :
       {"Qwzx", "xyzzy", "Hausboot", "q", "\xE9\xA3\x9F\xE3\x81\xB9",  // 食べ
        "(", ")", "\"", "\xC2\xAB", "\xC2\xBB", "#", "-", "/", ".", ",", "!", "'", "$", "1",
        "\xE3\x80\x81", "\xE3\x80\x82", "\xEF\xBC\x8C", "\xE3\x80\x8C", "\xE3\x80\x8D",  // 、。，「」
        "\xF0\x9F\x91\x8D", " ", " ", " "}) {  // 👍
    items.push_back(item);
  }
  std::mt19937 random(7);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) text += items[random() % items.size()];
    texts.push_back(text);
  }
  return texts;
}

// One encoding with a space at each cut reads as the parts read one by one,
// on models that know words only after a space and on models that spell.
TEST(PartedReadingTest, OneEncodingReadsAsThePartsOneByOne) {
  for (const Model& model : Models()) {
    SCOPED_TRACE(model.name);
    ASSERT_NE(model.spm, nullptr);
    int parted_texts = 0;
    for (const std::string& text : Texts(model, 400)) {
      SCOPED_TRACE(text);
      std::vector<int> expected_parted;
      const EncodeOutput expected = PartByPart(*model.spm, text, &expected_parted);
      std::vector<int> parted;
      absl::StatusOr<EncodeOutput> encoded = EncodeWithSignsParted(*model.spm, text, &parted);
      ASSERT_TRUE(encoded.ok()) << encoded.status();
      EXPECT_EQ(encoded->ids, expected.ids);
      EXPECT_EQ(encoded->spans, expected.spans);
      EXPECT_EQ(encoded->pieces, expected.pieces);
      EXPECT_EQ(parted, expected_parted);
      parted_texts += parted.empty() ? 0 : 1;
    }
    // The case shows something.
    EXPECT_GT(parted_texts, 20);
  }
}

// The annotating component gives each token the pieces of the reading that
// end in it; a run of tokens holds the pieces the encoder reads of it.
class PreprocPartedPiecesTest : public ::testing::Test {
 protected:
  absl::StatusOr<nlp::PreprocComponent*> Create(absl::string_view options) {
    // Each component of a factory has a name of its own.
    return factory_.CreateComponentWithStatus(
        absl::StrCat("PreprocPartedPieces/parted", ++created_, ":", options));
  }

  int created_ = 0;

  nlp::PreprocComponentFactory factory_;
  nlp::ExtendedPreprocOptions options_;
};

TEST_F(PreprocPartedPiecesTest, TokensHoldThePiecesOfTheReading) {
  for (const Model& model : Models()) {
    SCOPED_TRACE(model.name);
    ASSERT_NE(model.spm, nullptr);
    const nlp_pomar::mobile::LiveSharedModel shared(model.spm);
    absl::StatusOr<nlp::PreprocComponent*> component = Create(
        absl::StrCat("mode=annotate:spm_processor=", nlp_pomar::mobile::SimplePtoa(shared.handle())));
    ASSERT_TRUE(component.ok()) << component.status();
    for (const std::string& text : Texts(model, 100)) {
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      SCOPED_TRACE(text);
      nlp::Segment segment =
          nlp::PreprocUtilities::ConvertTextToSegment(text, false, false, " ");
      nlp::AnnotatableSegment annotations(&segment);
      ASSERT_TRUE((*component)->Annotate(options_, {&annotations}).ok());
      std::vector<int> parted;
      const std::vector<std::string> words = absl::StrSplit(text, ' ', absl::SkipEmpty());
      absl::StatusOr<EncodeOutput> encoded =
          EncodeWithSignsParted(*model.spm, absl::StrJoin(words, " "), &parted);
      ASSERT_TRUE(encoded.ok());
      std::vector<std::string> ids;
      for (size_t k = 0; k + 1 < encoded->ids.size(); ++k) {
        ids.push_back(absl::StrCat(encoded->ids[k]));
      }
      std::vector<std::string> surfaces;
      for (const nlp::Token& token : segment.token()) {
        const std::string surface = nlp::PreprocUtilities::GetRearrangedSurface(token);
        if (!surface.empty()) surfaces.push_back(surface);
      }
      EXPECT_EQ(absl::StrJoin(surfaces, " "), absl::StrJoin(ids, " "));
    }
  }
}

TEST_F(PreprocPartedPiecesTest, OptionsNameOneLiveProcessor) {
  const std::shared_ptr<const SpmProcessor> spm = Models()[0].spm;
  ASSERT_NE(spm, nullptr);
  const nlp_pomar::mobile::LiveSharedModel shared(spm);
  const std::string handle = nlp_pomar::mobile::SimplePtoa(shared.handle());
  const struct {
    std::string options;
    std::string message;
  } cases[] = {
      {"mode=annotate", "One of spm_processor and wpm_processor must name the processor"},
      {"spm_processor=" + handle + ":wpm_processor=" + handle,
       "No loaded word-piece processor is shared as"},
      {"spm_processor=zz", "No loaded SentencePiece processor is shared as \"zz\""},
      {"spm_processor=7fffffff", "No loaded SentencePiece processor is shared as"},
      {"mode=tokenize:spm_processor=" + handle, "Unsupported mode: tokenize"},
      {"color=red", "Unknown option 'color'"},
  };
  for (const auto& c : cases) {
    const absl::StatusOr<nlp::PreprocComponent*> component = Create(c.options);
    ASSERT_FALSE(component.ok()) << c.options;
    EXPECT_EQ(component.status().code(), absl::StatusCode::kInvalidArgument) << c.options;
    EXPECT_THAT(std::string(component.status().message()), ::testing::StartsWith(c.message))
        << c.options;
  }
  EXPECT_TRUE(Create("mode=annotate:spm_processor=" + handle).ok());
}

}  // namespace
}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
