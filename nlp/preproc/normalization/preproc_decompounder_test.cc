/*
 * Checks compound splitting with a small German model that is serialised and embedded in the
 * component's option string. Most tests build a component through the factory, run Annotate over a
 * text split at spaces, and compare one surface per token, so a split shows up as a space inside
 * an entry. Others check which specs are rejected and how the component behaves in a preprocessor
 * chain.
 */
#include "nlp/preproc/normalization/preproc_decompounder.h"

#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/morphology/compound_splitting/compound_splitting.pb.h"
#include "nlp/preproc/pipeline/extended_preprocessor.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "testing/translator_data/compound_vocabulary_writer.h"

namespace nlp {
namespace decompounder_test {

using ::testing::HasSubstr;

// The byte count in front of the data lets the model contain separators such as ':' without ending
// the option early. For the five bytes "ab:cd" the result is "model_spec=#BINDATA#5:ab:cd".
std::string ModelSpec(const std::string& bytes) {
  return absl::StrCat("model_spec=#BINDATA#", bytes.size(), ":", bytes);
}

// Shares the model bytes, German call options and the factory among the tests.
class DecompounderTest : public ::testing::Test {
 protected:
  absl::StatusOr<PreprocComponent*> Create(const std::string& options) {
    // The options follow the short name "decomp" directly, so an empty string gives a spec with no
    // options at all.
    return factory_.CreateComponentWithStatus(absl::StrCat("PreprocDecompounder/decomp:", options));
  }
  // The token surfaces after one Annotate call.
  static std::vector<std::string> Surfaces(const PreprocComponent& component,
                                           const ExtendedPreprocOptions& options,
                                           const std::string& text, absl::Status* status) {
    // Annotate changes this local segment through the view, so the surfaces must be read from the
    // segment afterwards.
    Segment segment = PreprocUtilities::ConvertTextToSegment(text, false, true, " ");
    AnnotatableSegment view(&segment);
    *status = component.Annotate(options, {&view});
    std::vector<std::string> out;
    for (const Token& token : segment.token()) {
      // One entry is added per token, even if its surface now has several words; the length of the
      // result therefore shows that no token was added or removed.
      out.push_back(PreprocUtilities::GetRearrangedSurface(token));
    }
    return out;
  }

  const std::string model_ = tolva_testing::GermanCompoundVocabulariesBytes();
  const ExtendedPreprocOptions german_{i18n::languages::GERMAN};
  PreprocComponentFactory factory_;
};

TEST_F(DecompounderTest, SplitsTokenSurfacesInPlace) {
  absl::StatusOr<PreprocComponent*> decomp = Create(ModelSpec(model_));
  ASSERT_TRUE(decomp.ok()) << decomp.status();
  EXPECT_EQ((*decomp)->GetMode(), PREPROC_ANNOTATE);
  absl::Status status;
  // Without suffix annotations the linking "s" of "Arbeitsplatz" is dropped, and "Die" is not a
  // compound and stays.
  EXPECT_EQ(Surfaces(**decomp, german_, "Die Haustür Arbeitsplatz", &status),
            (std::vector<std::string>{"Die", "Haus Tür", "Arbeit Platz"}));
  EXPECT_TRUE(status.ok()) << status;

  // No segments, or a segment without tokens.
  EXPECT_TRUE((*decomp)->Annotate(german_, {}).ok());
  Segment empty;
  AnnotatableSegment view(&empty);
  EXPECT_TRUE((*decomp)->Annotate(german_, {&view}).ok());
}

TEST_F(DecompounderTest, SuffixAnnotationsMarkThePartsOfSplitTokens) {
  absl::StatusOr<PreprocComponent*> decomp =
      Create(ModelSpec(model_) + ":use_suffix_annotations=true");
  ASSERT_TRUE(decomp.ok()) << decomp.status();
  absl::Status status;
  // Covers two parts, a kept linking "s", a word that is not split and so has no marks, and three
  // parts of which only the last is HEADCOMP.
  EXPECT_EQ(Surfaces(**decomp, german_, "Haustür Arbeitsplatz Haus Hausarbeitsplatz", &status),
            (std::vector<std::string>{"Haus~~POS=TRUNC Tür~~POS=HEADCOMP",
                                      "Arbeits~~POS=TRUNC Platz~~POS=HEADCOMP", "Haus",
                                      "Haus~~POS=TRUNC Arbeits~~POS=TRUNC Platz~~POS=HEADCOMP"}));
  EXPECT_TRUE(status.ok()) << status;
}

TEST_F(DecompounderTest, UseMorphologyAndActivatedLanguages) {
  absl::StatusOr<PreprocComponent*> decomp = Create(ModelSpec(model_));
  ASSERT_TRUE(decomp.ok()) << decomp.status();
  absl::Status status;
  // Works on a copy, because german_ is const and shared by the calls below.
  ExtendedPreprocOptions off = german_;
  ASSERT_TRUE(off.AddOptions("use_morphology=false").ok());
  EXPECT_EQ(Surfaces(**decomp, off, "Haustür", &status), std::vector<std::string>{"Haustür"});
  EXPECT_TRUE(status.ok());
  ExtendedPreprocOptions maybe = german_;
  ASSERT_TRUE(maybe.AddOptions("use_morphology=maybe").ok());
  // Only the status matters here, so the returned surfaces are ignored.
  Surfaces(**decomp, maybe, "Haustür", &status);
  EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(status.message(), "Could not parse 'maybe'");

  // German only: an English sentence stays; "all" in any case is every
  // language (the English vocabulary-less split then finds nothing).
  absl::StatusOr<PreprocComponent*> german_only =
      factory_.CreateComponentWithStatus("PreprocDecompounder/de_only:activate_languages=de:" +
                                         ModelSpec(model_));
  ASSERT_TRUE(german_only.ok()) << german_only.status();
  // The same German word is used for both languages, so the difference in result comes from the
  // language check and not from the text.
  EXPECT_EQ(Surfaces(**german_only, ExtendedPreprocOptions(i18n::languages::ENGLISH), "Haustür",
                     &status),
            std::vector<std::string>{"Haustür"});
  EXPECT_EQ(Surfaces(**german_only, german_, "Haustür", &status),
            std::vector<std::string>{"Haus Tür"});
  // Two activate_languages options in one spec: the later "all" must win over "en", or the German
  // call below would leave "Haustür" whole.
  absl::StatusOr<PreprocComponent*> all = factory_.CreateComponentWithStatus(
      "PreprocDecompounder/all:activate_languages=en:activate_languages=all:" + ModelSpec(model_));
  ASSERT_TRUE(all.ok()) << all.status();
  EXPECT_EQ(Surfaces(**all, german_, "Haustür", &status), std::vector<std::string>{"Haus Tür"});
}

TEST_F(DecompounderTest, BadSpecsAreInvalidArgument) {
  // A model that parses but lists its first vocabulary twice, so the error comes from building the
  // splitter and not from reading the bytes.
  CompoundVocabularies duplicated;
  ASSERT_TRUE(duplicated.ParseFromString(model_));
  *duplicated.add_vocabularies() = duplicated.vocabularies(0);
  CompoundVocabularies repeated_prefix;
  ASSERT_TRUE(repeated_prefix.ParseFromString(model_));
  // Both entries count as the key "un", although the second has "/x" after it, and must be
  // reported as duplicates.
  repeated_prefix.mutable_vocabularies(0)->mutable_morphemes()->add_separable_prefixes("un");
  repeated_prefix.mutable_vocabularies(0)->mutable_morphemes()->add_separable_prefixes("un/x");
  // The first three rows fail on the model itself, the next two have no model, and the last two
  // pair a good model with another bad option.
  const struct {
    std::string options;
    const char* message;
  } kCases[] = {
      {ModelSpec("\x0a\x05garbage"), "Could not parse compound vocabulary protobuf"},
      {ModelSpec(duplicated.SerializeAsString()), "duplicate compound vocabulary"},
      {ModelSpec(repeated_prefix.SerializeAsString()), "duplicate key: un"},
      {"use_suffix_annotations=true", "No model_spec"},
      {"", "No model_spec"},
      {ModelSpec(model_) + ":activate_languages=klingon", "Unknown language"},
      // Unknown keys fail although the splitter was built.
      {ModelSpec(model_) + ":foo=1", "Unknown option \"foo\""},
  };
  for (const auto& c : kCases) {
    absl::StatusOr<PreprocComponent*> decomp = Create(c.options);
    ASSERT_FALSE(decomp.ok()) << c.options;
    EXPECT_EQ(decomp.status().code(), absl::StatusCode::kInvalidArgument) << c.options;
    // The table holds only the telling part of each message, so a substring match is used.
    EXPECT_THAT(decomp.status().message(), HasSubstr(c.message)) << c.options;
  }
}

// The front end's spec, picked by its short name in a todo.
TEST_F(DecompounderTest, RunsInTheFrontEndChain) {
  // The model bytes sit inside a list of specs here, so their count must also keep a comma in the
  // data from ending the spec.
  const ExtendedPreprocessor epp(
      absl::StrCat("PreprocDecompounder/decomp_src:model_spec=#BINDATA#", model_.size(), ":",
                   model_, ","),
      "", "", "", false, false);
  ASSERT_TRUE(epp.status().ok()) << epp.status();
  ExtendedPreprocOptions options(i18n::languages::GERMAN, "de");
  options.inference_mode = true;
  std::vector<Segment> segments;
  // Selects the component by its short name, "decomp_src", and not by its class name.
  ASSERT_TRUE(epp.PreprocessUsingText(options, "decomp_src", "Die Haustür", &segments).ok());
  ASSERT_EQ(segments.size(), 1u);
  // Reads the whole sentence, where the split parts appear as ordinary words separated by spaces.
  EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments[0]), "Die Haus Tür");
}

}  // namespace decompounder_test
}  // namespace nlp
