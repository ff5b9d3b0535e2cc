#include "nlp/preproc/tokenization/preproc_sentencepiece_model.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_segment.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "sentencepiece_processor.h"
#include "strings/encoding/encodings.h"
#include "testing/fixtures/log_capture.h"

namespace nlp {
namespace spm_component_test {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

const std::vector<std::string>& UnigramFlags() {
  static const auto* flags = new std::vector<std::string>{
      "--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false"};
  return *flags;
}

const std::vector<std::string>& BpeFlags() {
  static const auto* flags = new std::vector<std::string>{"--model_type=bpe", "--vocab_size=300"};
  return *flags;
}

// A model trained by spm_train, or a failed assertion.
std::string SpmComponentTestModel(const std::vector<std::string>& flags) {
  std::string error;
  const std::string path = CachedSpmModelForTest(flags, &error);
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

// spm_encode's pieces of one line.
std::vector<std::string> SpmEncodePieces(const std::string& model, const std::string& line) {
  absl::StatusOr<std::string> out =
      RunSpmToolForTest({"spm_encode", "--model=" + model}, line + "\n");
  EXPECT_TRUE(out.ok()) << out.status();
  if (!out.ok()) return {};
  return absl::StrSplit(absl::StripSuffix(*out, "\n"), ' ', absl::SkipEmpty());
}

// The component of `spec`, created and initialised as a preprocessor's
// factory does it.
class SpmComponentTest : public ::testing::Test {
 protected:
  absl::StatusOr<PreprocComponent*> Create(absl::string_view spec) {
    return factory_.CreateComponentWithStatus(spec);
  }

  PreprocComponentFactory factory_;
  ExtendedPreprocOptions options_;
};

TEST_F(SpmComponentTest, OptionErrors) {
  const std::string model = SpmComponentTestModel(UnigramFlags());
  struct Case {
    std::string options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"model=" + model + ":serialized_model=AAAA",
       "Model path and serialized model need to be defined exclusively."},
      {"model=" + model + ":regularization_l=0",
       "regularization_alpha must be in range [0, 1]. regularization_l must be >= 1, or negative "
       "to indicate infinity."},
      {"model=" + model + ":regularization_alpha=1.5",
       "regularization_alpha must be in range [0, 1]. regularization_l must be >= 1, or negative "
       "to indicate infinity."},
      {"model=" + model + ":bpe_dropout=-0.1", "BPE Dropout rate must be in range [0, 1]."},
      {"bpe_dropout=x", "Could not parse float value 'x'"},
      {"regularization_alpha=", "Could not parse float value ''"},
      {"regularization_l=1.5", "Could not parse int value '1.5'"},
      {"strict=maybe", "Could not parse boolean 'maybe'"},
      {"color=red", "Unknown option 'color'"},
      {"mode=split", "Unsupported mode: split"},
      {"mode=sideways", "Unknown mode 'sideways'"},
      {"serialized_model=not*base32", "Could not decode serialized_model from base32: not*base32"},
      {"strict=true", "This component requires a loadable sentence piecemodel."},
      {"strict=true:model=${SPM_MODEL}",
       "This component requires a loadable SPM but SPM file has an unsatisfied variable: "
       "'${SPM_MODEL}'. "},
      {"strict=true:model=/nonexistent/m.model", "Could not load `/nonexistent/m.model', status: "},
      {"strict=1:serialized_model=MFRGG===", "Could not load `<serialized model of 3 bytes>', "},
      // A handle names a loaded model only while it is shared, whatever
      // the strictness.
      {"shared_model=zz", "No loaded SentencePiece model is shared as \"zz\""},
      {"strict=false:shared_model=7fffffff",
       "No loaded SentencePiece model is shared as \"7fffffff\""},
      {"model=" + model + ":shared_model=1",
       "A shared model and a model path or serialized model need to be defined exclusively."},
  };
  for (const Case& c : cases) {
    const absl::StatusOr<PreprocComponent*> component =
        Create("PreprocSentencePieceModel/spm:" + c.options);
    ASSERT_FALSE(component.ok()) << c.options;
    EXPECT_EQ(component.status().code(), absl::StatusCode::kInvalidArgument) << c.options;
    EXPECT_TRUE(absl::StartsWith(component.status().message(), c.message))
        << c.options << ": " << component.status();
  }
  // A long value is shown by its start.
  const absl::StatusOr<PreprocComponent*> long_value =
      Create("PreprocSentencePieceModel/spm:serialized_model=" + std::string(5000, '*'));
  EXPECT_THAT(std::string(long_value.status().message()), HasSubstr("... (5000 characters)"));
}

TEST_F(SpmComponentTest, WithoutAModelSegmentsPassThrough) {
  struct Case {
    std::string options;
    absl::LogSeverity severity;
    std::string log_start;
  };
  const std::vector<Case> cases = {
      {"mode=tokenize", absl::LogSeverity::kInfo,
       "No piecemodel has been specified. Making this a pass-through component."},
      {"model=${SPM_MODEL}", absl::LogSeverity::kWarning,
       "Unsatisfied variable in SPM file: '${SPM_MODEL}'. This component has no SPM. Making this a "
       "pass-through component."},
      {"model=/nonexistent/m.model:strict=false", absl::LogSeverity::kError,
       "Could not load `/nonexistent/m.model', status: "},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const absl::StatusOr<PreprocComponent*> component =
        Create("PreprocSentencePieceModel/" + std::to_string(&c - cases.data()) + ":" + c.options);
    ASSERT_TRUE(component.ok()) << c.options << ": " << component.status();
    EXPECT_FALSE(static_cast<PreprocSentencePieceModel*>(*component)->has_model());
    EXPECT_THAT(log.Messages(c.severity), Contains(StartsWith(c.log_start)));

    Segment segment = PreprocUtilities::ConvertTextToSegment("hello world", false, false, " ");
    const std::string before = segment.SerializeAsString();
    TokenizableSegment tokens(&segment);
    AnnotatableSegment annotations(&segment);
    EXPECT_TRUE((*component)->Tokenize(options_, {&tokens}).ok());
    EXPECT_TRUE((*component)->Annotate(options_, {&annotations}).ok());
    EXPECT_EQ(segment.SerializeAsString(), before);

    ExtendedPreprocOptions strict = options_;
    strict.strict_mode = true;
    const absl::Status status = (*component)->Tokenize(strict, {&tokens});
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(std::string(status.message()),
                StartsWith("This component operates in strict mode but has no model. "
                           "Check the model file '"));
    EXPECT_EQ((*component)->Annotate(strict, {&annotations}).code(),
              absl::StatusCode::kInvalidArgument);
  }
}

TEST_F(SpmComponentTest, TokenizeReplacesTokensByAlignedPieces) {
  const std::string model = SpmComponentTestModel(UnigramFlags());
  absl::StatusOr<PreprocComponent*> component =
      Create("PreprocSentencePieceModel/spm:mode=tokenize:model=" + model);
  ASSERT_TRUE(component.ok()) << component.status();
  ASSERT_EQ((*component)->GetMode(), PREPROC_TOKENIZE);

  const std::vector<std::string> first = SpmEncodePieces(model, "quokkas");
  const std::vector<std::string> second = SpmEncodePieces(model, "zebrafish");
  ASSERT_GE(first.size() + second.size(), 3);
  std::vector<std::string> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(SpmEncodePieces(model, "quokkas zebrafish"), expected);

  Segment segment = PreprocUtilities::ConvertTextToSegment("quokkas zebrafish", false, false, " ");
  TokenizableSegment tokens(&segment);
  // A meta token has no raw text, gets no piece and goes.
  tokens.InsertMetaToken(1, "<m>");
  ASSERT_TRUE((*component)->Tokenize(options_, {&tokens}).ok());
  EXPECT_THAT(PreprocUtilities::GetTokenVector(segment), ElementsAreArray(expected));

  // Byte ranges in the tokens joined by spaces ("quokkas  zebrafish", the
  // meta token's empty text between two spaces): the first word's pieces
  // end by its end, the second's begin after it.
  int32_t previous_end = 0;
  for (int j = 0; j < segment.token_size(); ++j) {
    const auto [begin, end] = PreprocUtilities::GetByteOffsets(segment.token(j));
    EXPECT_LE(previous_end, begin) << j;
    // The dummy-prefix piece that starts the text covers no byte.
    EXPECT_LE(begin, end) << j;
    if (j < static_cast<int>(first.size())) {
      EXPECT_LE(end, 7) << j;
    } else {
      EXPECT_GE(begin, 7) << j;
      EXPECT_LE(end, 18) << j;
    }
    previous_end = end;
  }
  EXPECT_EQ(PreprocUtilities::GetByteOffsets(segment.token(segment.token_size() - 1)).second, 18);
}

TEST_F(SpmComponentTest, AnnotateReplacesSurfacesAroundMetaTokens) {
  const std::string model = SpmComponentTestModel(UnigramFlags());
  absl::StatusOr<PreprocComponent*> component =
      Create("PreprocSentencePieceModel/spm:model=" + model);
  ASSERT_TRUE(component.ok()) << component.status();
  EXPECT_EQ((*component)->GetMode(), PREPROC_ANNOTATE);

  Segment segment = PreprocUtilities::ConvertTextToSegment("quokkas zebrafish", false, false, " ");
  TokenizableSegment(&segment).InsertMetaToken(1, "<m>");
  AnnotatableSegment annotations(&segment);
  ASSERT_TRUE((*component)->Annotate(options_, {&annotations}).ok());
  ASSERT_EQ(segment.token_size(), 3);
  EXPECT_EQ(PreprocUtilities::GetRearrangedSurface(segment.token(0)),
            absl::StrJoin(SpmEncodePieces(model, "quokkas"), " "));
  EXPECT_EQ(PreprocUtilities::GetRearrangedSurface(segment.token(1)), "<m>");
  EXPECT_EQ(PreprocUtilities::GetRearrangedSurface(segment.token(2)),
            absl::StrJoin(SpmEncodePieces(model, "zebrafish"), " "));
  EXPECT_EQ(segment.token(0).raw(), "quokkas");
}

TEST_F(SpmComponentTest, SerializedModelInASpecList) {
  const std::string model = SpmComponentTestModel(BpeFlags());
  std::ifstream in(model, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  std::string base32;
  TOLVAx_strings::Base32Escape(bytes, &base32);

  auto loaded = std::make_shared<sentencepiece::SentencePieceProcessor>();
  ASSERT_TRUE(loaded->LoadFromSerializedProto(bytes).ok());
  const std::shared_ptr<const sentencepiece::SentencePieceProcessor> shared = loaded;
  auto registration = std::make_unique<nlp_pomar::mobile::LiveSharedModel>(shared);

  // As the translator writes the sub-sentence splitter's tokenizer spec:
  // the model's bytes, or the model it loaded and shares.
  const std::string prefix =
      "PreprocSentencePieceModel/subsentence_splitter_tokenizer:mode=annotate:";
  for (const std::string& spec :
       {absl::StrCat(prefix, "serialized_model=#BINDATA#", base32.size(), ":", base32),
        absl::StrCat(prefix, "shared_model=",
                     nlp_pomar::mobile::SimplePtoa(registration->handle()))}) {
    SCOPED_TRACE(spec.substr(0, prefix.size() + 20));
    const long shares = shared.use_count();
    ExtendedPreprocessor epp(spec, "", "", "", false, false);
    ASSERT_TRUE(epp.status().ok()) << epp.status();
    // A shared model is held, not copied, and outlives its registration.
    const bool by_handle = absl::StrContains(spec, "shared_model=");
    EXPECT_EQ(shared.use_count() > shares, by_handle);
    if (by_handle) registration.reset();
    std::vector<Segment> segments;
    const std::string text = "the quick brown fox\thello world";
    ASSERT_TRUE(
        epp.PreprocessUsingText(options_, "subsentence_splitter_tokenizer", text, &segments).ok());
    ASSERT_THAT(segments, SizeIs(2));
    EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments[0]),
              absl::StrJoin(SpmEncodePieces(model, "the quick brown fox"), " "));
    EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments[1]),
              absl::StrJoin(SpmEncodePieces(model, "hello world"), " "));
    EXPECT_EQ(PreprocUtilities::GetRawText(segments[1]), "hello world");
  }
}

TEST_F(SpmComponentTest, RegularizationOnlyForUnigramModels) {
  const std::string unigram = SpmComponentTestModel(UnigramFlags());
  const std::string bpe = SpmComponentTestModel(BpeFlags());
  const std::string kReset =
      "Regularization was configured for a non-unigram model which does not support "
      "regularization. These parameters are being ignored.";
  const std::string kNotBpe =
      "BPE Dropout rate was specified for a non-BPE model. This parameter is being ignored.";
  {
    LogCapture log;
    EXPECT_TRUE(Create("PreprocSentencePieceModel/u:regularization_l=-1:model=" + unigram).ok());
    EXPECT_TRUE(Create("PreprocSentencePieceModel/b:regularization_l=-1:model=" + bpe).ok());
    EXPECT_TRUE(Create("PreprocSentencePieceModel/d:bpe_dropout=0.1:model=" + unigram).ok());
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), ElementsAre(kReset, kNotBpe));
  }
}

// Distinct segmentations of `text` in `runs` runs; each must spell the
// text.
std::set<std::string> SpmComponentTestSegmentations(const PreprocComponent& component,
                                                    const ExtendedPreprocOptions& options,
                                                    const std::string& text, int runs) {
  std::set<std::string> seen;
  for (int k = 0; k < runs; ++k) {
    Segment segment = PreprocUtilities::ConvertTextToSegment(text, false, false, " ");
    AnnotatableSegment annotations(&segment);
    const absl::Status status = component.Annotate(options, {&annotations});
    EXPECT_TRUE(status.ok()) << status;
    std::vector<std::string> surfaces;
    for (const Token& token : segment.token()) {
      surfaces.push_back(PreprocUtilities::GetRearrangedSurface(token));
    }
    const std::string surface = absl::StrJoin(surfaces, " ");
    std::string spelled = absl::StrReplaceAll(surface, {{" ", ""}, {"\u2581", " "}});
    EXPECT_EQ(absl::StripLeadingAsciiWhitespace(spelled), text) << surface;
    seen.insert(surface);
  }
  return seen;
}

TEST_F(SpmComponentTest, SamplingOnlyOutsideInference) {
  sentencepiece::SetRandomGeneratorSeed(20240611);
  const std::string text = "translations downloaded offline";
  struct Case {
    std::string options;
    std::vector<std::string> flags;
  };
  const std::vector<Case> cases = {
      {"regularization_alpha=0.1:regularization_l=-1", UnigramFlags()},
      {"regularization_alpha=0.5:regularization_l=8", UnigramFlags()},
      // BPE: the dropout rate samples even though the regularisation
      // parameters given with it are reset.
      {"bpe_dropout=0.5:regularization_alpha=0.5:regularization_l=-1", BpeFlags()},
  };
  for (const Case& c : cases) {
    const std::string model = SpmComponentTestModel(c.flags);
    const absl::StatusOr<PreprocComponent*> component = Create(absl::StrCat(
        "PreprocSentencePieceModel/s", &c - cases.data(), ":", c.options, ":model=", model));
    ASSERT_TRUE(component.ok()) << component.status();

    const std::string best = absl::StrJoin(SpmEncodePieces(model, text), " ");
    EXPECT_GT(SpmComponentTestSegmentations(**component, options_, text, 100).size(), 1)
        << c.options;
    ExtendedPreprocOptions inference = options_;
    inference.inference_mode = true;
    EXPECT_THAT(SpmComponentTestSegmentations(**component, inference, text, 20), ElementsAre(best))
        << c.options;
    ExtendedPreprocOptions applying = options_;
    applying.apply_operation = true;
    EXPECT_THAT(SpmComponentTestSegmentations(**component, applying, text, 5), ElementsAre(best));
  }
}

}  // namespace spm_component_test
}  // namespace nlp
