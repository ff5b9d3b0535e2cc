/*
 * Checks the behaviour that transliteration models inherit from their base, using probe kinds that
 * wrap each piece in angle brackets and record it. Most probes are made by name through the
 * registry and loaded, and the recorded pieces show which text a rapid-response rule answered and
 * which reached the model. The remaining tests cover rule data that must fail Load, a name that is
 * not registered, and the lookup of model files in memory and on disk.
 */
#include "nlp/quend/translit/api/translit_model.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "file/memfile/memfile.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/translator_data/rapid_response_rules.h"
#include "testing/fixtures/scratch_dir.h"
#include "util/path.h"

namespace translit {
namespace api {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing_translit::RapidResponseRules;

// Answers "<" + text + ">" and records every piece it is given.
class ProbeModel : public TranslitModelInterface {
 public:
  // accepts_whole_text is the one setting in which the two derived probes differ.
  ProbeModel(absl::string_view language, const TranslitModelConfig& config,
             absl::string_view rules, int32_t top_k, absl::string_view service,
             bool accepts_whole_text)
      : TranslitModelInterface(language, config, rules, top_k, service,
                               accepts_whole_text) {}
  std::string ApplyModel(absl::string_view text) const override {
    calls_.emplace_back(text);
    return "<" + std::string(text) + ">";
  }
  // Pieces in call order, empty ones included. Mutable because ApplyModel is const.
  mutable std::vector<std::string> calls_;
};

// Without rules it gets the text in one piece, line breaks included. With rules the text is still
// split at spaces and line breaks, but not at tabs, so "a\tb" stays whole and matches no rule for
// "a".
class WholeTextProbe : public ProbeModel {
 public:
  // The registry creates a model from these five arguments, so the sixth one of ProbeModel has to
  // be fixed here.
  WholeTextProbe(absl::string_view language, const TranslitModelConfig& config,
                 absl::string_view rules, int32_t top_k, absl::string_view service)
      : ProbeModel(language, config, rules, top_k, service, true) {}
};
// Gets single words even when there are no rules: "a b\nc" arrives as "a", "b" and "c".
class WordProbe : public ProbeModel {
 public:
  WordProbe(absl::string_view language, const TranslitModelConfig& config,
            absl::string_view rules, int32_t top_k, absl::string_view service)
      : ProbeModel(language, config, rules, top_k, service, false) {}
};
TOLVA_REGISTER_CLASS(TranslitModelRegisterer, WholeTextProbe, "WholeTextProbe");
TOLVA_REGISTER_CLASS(TranslitModelRegisterer, WordProbe, "WordProbe");

// Returns the probe type so that tests can read calls_. The static_cast holds only for kinds
// derived from ProbeModel, so kind has to be one of the two names registered above. release()
// hands the ownership over to the returned pointer.
std::unique_ptr<ProbeModel> Loaded(absl::string_view kind, absl::string_view rules) {
  TranslitModelConfig config;
  auto created = TranslitModelRegisterer::CreateByName(kind, "xx", config, rules,
                                                       3, "translate_ondevice");
  EXPECT_TRUE(created.ok()) << created.status();
  std::unique_ptr<ProbeModel> model(static_cast<ProbeModel*>(created->release()));
  EXPECT_TRUE(model->Load().ok());
  return model;
}

// In the expected output a bare A comes from the rule and angle brackets come from the model. "a
// b" splits into "a", an empty piece and "b": the rule answers the first, the model is called for
// the other two, and both spaces are kept. A rule matches a whole piece with its exact case, so "A
// ab a" sends "A" and "ab" to the model.
TEST(TranslitModelTest, PiecesGoThroughRulesThenTheModel) {
  struct {
    const char* kind;
    bool with_rules;
    const char* text;
    const char* out;
    std::vector<std::string> calls;
  } cases[] = {
      {"WholeTextProbe", true, "a  b", "A <> <b>", {"", "b"}},
      {"WholeTextProbe", true, "a\tb", "<a\tb>", {"a\tb"}},
      {"WholeTextProbe", true, "\na ", "<>\nA <>", {"", ""}},
      {"WholeTextProbe", true, "A ab a", "<A> <ab> A", {"A", "ab"}},
      {"WholeTextProbe", true, "", "<>", {""}},
      {"WholeTextProbe", false, "a b\nc", "<a b\nc>", {"a b\nc"}},
      {"WordProbe", false, "a b\nc", "<a> <b>\n<c>", {"a", "b", "c"}},
      {"WordProbe", true, "b a", "<b> A", {"b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " '" + c.text + "'");
    // A new model for each case, so calls_ holds the pieces of this case alone.
    auto model = Loaded(c.kind, c.with_rules ? RapidResponseRules({{"a", "A"}}) : "");
    EXPECT_EQ(model->GetTransliteration(c.text), c.out);
    EXPECT_EQ(model->calls_, c.calls);
  }
}

TEST(TranslitModelTest, BaseTopKAndInfo) {
  auto model = Loaded("WholeTextProbe", RapidResponseRules({{"a", "A"}}));
  // The base class gives one pair with score 0, even though top_k is 3 here.
  EXPECT_THAT(model->GetTopKTransliterations("a b"), ElementsAre(Pair("A <b>", 0.0f)));
  EXPECT_EQ(model->Info(), "Model with top_k=3");
}

TEST(TranslitModelTest, BadRulesFailLoad) {
  struct {
    std::string data;
    const char* message_part;
    bool at_end;
  } cases[] = {
      {std::string("\x0a\x05" "ab", 4), "Failed to parse rapid response rules proto", false},
      {RapidResponseRules({{"a", "A"}, {"b", "B"}, {"a", "A"}}), "Duplication of source: a", true},
      {RapidResponseRules({{"", "x"}, {"", "y"}}), "Duplication of source: ", true},
  };
  for (const auto& c : cases) {
    TranslitModelConfig config;
    // Constructed directly because Loaded expects Load to succeed.
    WholeTextProbe model("xx", config, c.data, 1, "");
    absl::Status status = model.Load();
    EXPECT_EQ(status.code(), absl::StatusCode::kInternal) << c.message_part;
    // The message for a repeated empty source stops right after "source: ". A substring match
    // would also accept a message that names some other source, so the duplicate cases compare the
    // end.
    if (c.at_end) {
      EXPECT_THAT(std::string(status.message()), EndsWith(c.message_part));
    } else {
      EXPECT_THAT(status.message(), HasSubstr(c.message_part));
    }
  }
}

// CreateByName reports an unregistered name as a status. UniformModel::Load uses CreateByNameOrDie
// instead, after checking that the name is registered.
TEST(TranslitModelTest, UnknownKindIsNotFound) {
  TranslitModelConfig config;
  EXPECT_EQ(TranslitModelRegisterer::CreateByName("NoSuchModel", "hi", config, "", 1, "")
                .status()
                .code(),
            absl::StatusCode::kNotFound);
}

TEST(TranslitModelTest, GetFilePathTakesAFileOrAFileInADirectory) {
  const std::string dir = "/memfile/translit_model_test";
  const std::string model = file::JoinPath(dir, "model.fst");
  RegisteredMemFile registered(model, "fst", DISALLOW_MMAP);
  TranslitModelConfig config;
  WholeTextProbe probe("xx", config, "", 1, "");

  // A path that is itself a file is returned as it is, and the file name is ignored: no other.fst
  // exists here.
  EXPECT_EQ(*probe.GetFilePath(model, "other.fst"), model);
  EXPECT_EQ(*probe.GetFilePath(dir, "model.fst"), model);
  // A directory that lacks the file and a path that does not exist give the same message.
  for (const std::string& path : {dir, std::string("/memfile/translit_model_none")}) {
    absl::StatusOr<std::string> missing = probe.GetFilePath(path, "other.fst");
    ASSERT_FALSE(missing.ok()) << path;
    EXPECT_THAT(missing.status().message(),
                HasSubstr("Couldn't access model file from: '" + path +
                          "'. This path should either be a model file or a "
                          "directory containing the file 'other.fst'."));
  }
}

// A package directory on disk, as the translation front end passes it.
TEST(TranslitModelTest, GetFilePathFindsFilesOnDisk) {
  tolva_testing::ScratchDir dir;
  // Write returns the full path of the new file, which the lookups below have to give back.
  const std::string model = dir.Write("translit_ja/model.data", "bytes");
  TranslitModelConfig config;
  WholeTextProbe probe("xx", config, "", 1, "");

  EXPECT_EQ(*probe.GetFilePath(model, "other.data"), model);
  EXPECT_EQ(*probe.GetFilePath(dir.Path("translit_ja"), "model.data"), model);
  absl::StatusOr<std::string> missing = probe.GetFilePath(dir.Path("translit_ja"), "other.data");
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.status().message(),
              HasSubstr("Couldn't access model file from: '" + dir.Path("translit_ja") + "'."));
}

}  // namespace
}  // namespace api
}  // namespace translit
