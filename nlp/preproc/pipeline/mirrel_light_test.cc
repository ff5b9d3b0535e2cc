#include "nlp/preproc/pipeline/mirrel_light.h"

#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace nlp {
namespace mirrel_light_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

TEST(MirrelLightUtilitiesTest, LabelsNormaliseNamesAndCodesAlike) {
  struct Case {
    std::string label;
    std::string normalized;
  };
  // The rows cover names against codes, field names that are ignored ("a", "x"), both cases of
  // "ga", a field with no '=' at all, and the empty label. The last row shows that regions are not
  // simply cut off: pt-BR becomes pt, but zh-TW becomes zh-Hant.
  const std::vector<Case> cases = {
      {"mttrain_srclang=ENGLISH,mttrain_trglang=Japanese", "mttrain_srclang=en,mttrain_trglang=ja"},
      {"mttrain_srclang=en,mttrain_trglang=ja", "mttrain_srclang=en,mttrain_trglang=ja"},
      {"a=GA,b=ga", "mttrain_srclang=ga,mttrain_trglang=ga"},
      {"mttrain_srclang=,mttrain_trglang", "mttrain_srclang=und,mttrain_trglang=und"},
      {"", "mttrain_srclang=und,mttrain_trglang=und"},
      {"x=pt-BR,y=zh-TW", "mttrain_srclang=pt,mttrain_trglang=zh-Hant"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MirrelLightUtilities::GetNormalizedConfig(c.label), c.normalized) << c.label;
  }
  EXPECT_EQ(MirrelLightUtilities::GetNormalizedConfig("", ""),
            "mttrain_srclang=und,mttrain_trglang=und");
  EXPECT_EQ(MirrelLightUtilities::GetNormalizedConfig("ENGLISH", "ja"),
            "mttrain_srclang=en,mttrain_trglang=ja");
  // The enum overload goes through language names and must still give the same label as the codes
  // do.
  EXPECT_EQ(MirrelLightUtilities::GetNormalizedConfig(
                std::make_pair(i18n::languages::ENGLISH, i18n::languages::JAPANESE)),
            "mttrain_srclang=en,mttrain_trglang=ja");
  EXPECT_EQ(MirrelLightUtilities::MakeLabel("de:GA"), "mttrain_srclang=de,mttrain_trglang=ga");
  EXPECT_EQ(MirrelLightUtilities::MakeLabel("de"), "mttrain_srclang=de,mttrain_trglang=und");
  EXPECT_THAT(MirrelLightUtilities::GetLanguageCodePair("mttrain_srclang=en,mttrain_trglang=ja"),
              Pair("en", "ja"));
}

kestrin_nn::MirrelPB TwoPairConfig() {
  kestrin_nn::MirrelPB config;
  kestrin_nn::MirrelPB::Config* en_ja = config.add_configs();
  en_ja->add_labels("mttrain_srclang=ENGLISH,mttrain_trglang=Japanese");
  en_ja->add_labels("s=de,t=ja");
  en_ja->add_preproc_source_todos("upp");
  en_ja->add_preproc_source_todos("spm");
  en_ja->add_preproc_target_todos("spm");
  kestrin_nn::MirrelPB::Config::Multisource* multi = en_ja->add_multisources();
  multi->set_input_label("in");
  multi->set_output_label("out");
  multi->add_preproc_source_todos("a");
  kestrin_nn::MirrelPB::Config::Multisource* shadowed = en_ja->add_multisources();
  shadowed->set_input_label("in");
  shadowed->set_output_label("out");
  shadowed->add_preproc_source_todos("b");
  shadowed->add_preproc_target_todos("c");
  return config;
}

TEST(MirrelLightTest, TodosAreFoundUnderEverySpellingOfTheirPair) {
  const MirrelLight mirrel(TwoPairConfig(), {}, false, nullptr, {});
  const MirrelLight::ToDo& by_code = mirrel.GetToDo("en", "ja");
  EXPECT_EQ(by_code.source_todo, "upp:spm");
  EXPECT_EQ(by_code.target_todo, "spm");
  EXPECT_THAT(by_code.multisource_source_todos, ElementsAre(Pair("in:out", "a")));
  EXPECT_THAT(by_code.multisource_target_todos, ElementsAre(Pair("in:out", "c")));
  // Comparing addresses is stronger than comparing text: the enum lookup has to reach the very
  // entry that the code lookup returned, not an equal copy.
  EXPECT_EQ(&mirrel.GetToDo(i18n::languages::ENGLISH, i18n::languages::JAPANESE), &by_code);
  EXPECT_EQ(&mirrel.GetToDo(std::make_pair(std::string("de"), std::string("ja"))).source_todo,
            &mirrel.GetToDo("GERMAN", "Japanese").source_todo);
  EXPECT_EQ(mirrel.GetToDo("de", "ja").source_todo, "upp:spm");
  // No default label: unknown pairs get an empty todo.
  EXPECT_EQ(mirrel.GetToDo("fr", "en").source_todo, "");
  EXPECT_EQ(mirrel.GetVersion(), "0.0");

  kestrin_nn::MirrelPB with_default = TwoPairConfig();
  kestrin_nn::MirrelPB::Config* fallback = with_default.add_configs();
  fallback->add_labels("mttrain_srclang=und,mttrain_trglang=und");
  fallback->add_preproc_source_todos("lc");
  // Sets the field to an empty value, which counts as present; the "0.0" fallback must then not
  // apply.
  with_default.set_version("");
  const MirrelLight defaulted(with_default, {}, false, nullptr, {});
  EXPECT_EQ(defaulted.GetToDo("fr", "en").source_todo, "lc");
  // Two empty codes normalise to the default label itself, so this finds the entry in the table,
  // whereas fr-en above gets there by falling back.
  EXPECT_EQ(defaulted.GetToDo("", "").source_todo, "lc");
  EXPECT_EQ(defaulted.GetVersion(), "");
}

class MirrelLightDeathTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(MirrelLightDeathTest, BadLabelsStopConstruction) {
  kestrin_nn::MirrelPB duplicate = TwoPairConfig();
  // The clash is with the ENGLISH/Japanese label in another config, so uniqueness has to hold
  // across the whole message and for normalised labels. The expected message quotes the label as
  // it was written, not its normalised form.
  duplicate.add_configs()->add_labels("a=en,b=JAPANESE");
  EXPECT_DEATH(MirrelLight(duplicate, {}, false, nullptr, {}),
               "Failed to add todo for config: a=en,b=JAPANESELikely that your config contains");
  kestrin_nn::MirrelPB three_fields;
  // Three fields stop at the constructor's own field count, before the label reaches the
  // normaliser.
  three_fields.add_configs()->add_labels("a=en,b=ja,c=fr");
  EXPECT_DEATH(MirrelLight(three_fields, {}, false, nullptr, {}), "Two fields are required.");
  EXPECT_DEATH(MirrelLight("/m/mirrel.pbtxt", {}, false, nullptr),
               "Reading from files is not supported");
}

TEST(MirrelLightTest, VariablesAreBoundBeforeTheComponentsAreBuilt) {
  std::string error;
  // Supplies the path of a real model file; an empty path means failure, with the reason in
  // `error`.
  const std::string model = CachedSpmModelForTest(
      {"--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false"}, &error);
  ASSERT_FALSE(model.empty()) << error;
  // Splits the model path at its last slash, so the directory can be supplied as a variable while
  // the file name stays in the spec. The slash remains with the file name, so substitution gives
  // back the exact path.
  const size_t slash = model.rfind('/');
  const std::string dir = model.substr(0, slash);

  kestrin_nn::MirrelPB config;
  config.add_extended_preproc_components("PreprocSentencePieceModel/spm:mode=annotate:model=${dir}" +
                                         model.substr(slash));
  // This entry is present only for the GetVariables checks. It is cleared before construction
  // because the src list is joined into the component pool, where "X" would be taken as a
  // component.
  config.add_extended_preproc_components_src("X/${dir}");
  // The placeholder in this label is there to be left alone: it does not count as a variable use
  // and must survive the rewrite.
  config.add_configs()->add_labels("a=${dir},b=en");
  EXPECT_THAT(MirrelLightUtilities::GetVariables(config), ElementsAre("dir"));
  EXPECT_TRUE(MirrelLightUtilities::HasVariables(config));
  config.clear_extended_preproc_components_src();

  kestrin_nn::MirrelPB rewritten;
  // A variable that no spec mentions is accepted without error.
  const MirrelLight mirrel(config, {{"dir", dir}, {"unused", "x"}}, false, &rewritten, {});
  EXPECT_EQ(rewritten.extended_preproc_components(0),
            "PreprocSentencePieceModel/spm:mode=annotate:model=" + model);
  EXPECT_EQ(rewritten.configs(0).labels(0), "a=${dir},b=en");
  EXPECT_FALSE(MirrelLightUtilities::HasVariables(rewritten));

  ExtendedPreprocOptions options;
  const absl::StatusOr<std::string> pieces = mirrel.Preprocess(options, "spm", "hello world");
  ASSERT_TRUE(pieces.ok()) << pieces.status();
  // The command-line encoder on the same model gives the expected pieces, so the test holds no
  // fixed segmentation that would depend on how the model was trained.
  absl::StatusOr<std::string> expected =
      RunSpmToolForTest({"spm_encode", "--model=" + model}, "hello world\n");
  ASSERT_TRUE(expected.ok()) << expected.status();
  // The encoder ends its output line with a newline that the preprocessor's surface text does not
  // have.
  EXPECT_EQ(*pieces, absl::StripSuffix(*expected, "\n"));
}

TEST(MirrelLightTest, RewriteIsOnePassOverTheComponentSpecs) {
  kestrin_nn::MirrelPB config;
  // Trace of the pool spec: "${a}" becomes the literal "${b}", the original "${b}" beside it
  // becomes "2", and "${ab}" becomes "3", giving "x=${b}2:y=3". Rescanning would give "x=22", and
  // matching "a" as a mere prefix would spoil y.
  config.add_extended_preproc_components("A/a:x=${a}${b}:y=${ab}");
  config.add_extended_preproc_components_trg("B/b:z=${a}");
  config.set_version("${a}");
  // One pass: a value that itself holds a placeholder is not expanded again.
  const kestrin_nn::MirrelPB rewritten = MirrelLightUtilities::RewriteMirrelProto(
      config, {{"a", "${b}"}, {"b", "2"}, {"ab", "3"}});
  EXPECT_EQ(rewritten.extended_preproc_components(0), "A/a:x=${b}2:y=3");
  EXPECT_EQ(rewritten.extended_preproc_components_trg(0), "B/b:z=${b}");
  // The version holds a placeholder as well, to show that fields outside the component lists are
  // not touched.
  EXPECT_EQ(rewritten.version(), "${a}");
  EXPECT_THAT(MirrelLightUtilities::GetVariables(config), ElementsAre("a", "ab", "b"));
}

TEST(MirrelLightTest, PreprocessChecksItsOutputAndReportsBrokenPools) {
  const MirrelLight empty(kestrin_nn::MirrelPB(), {}, false, nullptr, {});
  ExtendedPreprocOptions options;
  // One default segment is enough to trip the non-empty check.
  std::vector<Segment> segments(1);
  EXPECT_EQ(empty.Preprocess(options, "", "a b", &segments).message(),
            "segments cannot be null and must be empty");
  EXPECT_EQ(empty.Preprocess(options, "", "a b", nullptr).code(),
            absl::StatusCode::kInvalidArgument);
  // With three arguments, nullptr selects the segments overload, since a pointer conversion is
  // preferred to building a string_view. This reaches the in-place null check and not the text
  // form.
  EXPECT_EQ(empty.Preprocess(options, "", nullptr).message(), "segments cannot be null");
  segments.clear();
  ASSERT_TRUE(empty.Preprocess(options, "", "a b", &segments).ok());
  EXPECT_EQ(PreprocUtilities::GetSurfaceText(segments), "a b");
  // The segments filled by the previous call are now the input, which the in-place form accepts
  // although the text form would refuse them.
  ASSERT_TRUE(empty.Preprocess(options, "", &segments).ok());
  EXPECT_THAT(empty.Preprocess(options, "missing", "a b").status().message(),
              ::testing::HasSubstr("Could not find preproc operator 'missing'"));

  kestrin_nn::MirrelPB unknown;
  unknown.add_extended_preproc_components("PreprocNoSuchThing/x");
  // Construction must succeed even though the component is unknown. The failure is held back and
  // returned by the first run as FailedPrecondition, in contrast to bad labels, which are fatal at
  // once.
  const MirrelLight broken(unknown, {}, false, nullptr, {});
  EXPECT_EQ(broken.Preprocess(options, "x", "a").status().code(),
            absl::StatusCode::kFailedPrecondition);
}

}  // namespace mirrel_light_test
}  // namespace nlp
