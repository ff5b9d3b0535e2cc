/*
 * Runs the pipeline component and its base functions against the graphs embedded in the program
 * and against small hand-made models, comparing exact texts and scores. Params builds the init
 * params, Loaded creates and loads one function by its graph name, and Items and Pairs turn (text,
 * score) lists into messages and back. Some tests go through PipelineBuilder instead, to see how a
 * graph node copes with a function that cannot load. Where a function needs model files, the test
 * first loads it without them to fix the error it gives, then mounts the files through Mounted and
 * loads it again, so the order of these steps matters.
 */
#include "nlp/quend/translit/api/pipeline/components.h"

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "file/memfile/memfile.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/pipeline/pipeline.h"
#include "nlp/quend/translit/api/locale_tag_info.h"
#include "nlp/quend/translit/api/uniform_model.h"
#include "sentencepiece_model.pb.h"
#include "compat/sentencepiece/fuzz/hand_made_spm_model.h"
#include "testing/translator_data/fst_writer.h"

namespace translit {
namespace api {
namespace {

using ::nlp_quend::pipeline::Function;
using ::nlp_quend::pipeline::FunctionDef;
using ::nlp_quend::pipeline::FunctionRegisterer;
using ::nlp_quend::pipeline::PipelineBuilder;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Pair;

FunctionInitParams Params(const std::string& language, const std::string& src_script,
                          const std::string& tgt_script, int top_k = 1,
                          const std::string& service = "translate_ondevice") {
  FunctionInitParams params;
  params.set_service(service);
  params.set_language(language);
  params.set_src_script(src_script);
  params.set_tgt_script(tgt_script);
  params.set_top_k(top_k);
  return params;
}

// Fields other than text and score keep their proto defaults, so a test that needs another one,
// such as bool_value, sets it on the result.
IOMessage Items(const std::vector<std::pair<std::string, float>>& items) {
  IOMessage message;
  for (const auto& [text, score] : items) {
    IOMessage::Item* item = message.add_items();
    item->set_str(text);
    item->set_score(score);
  }
  return message;
}

// Only text and score survive the conversion, in item order; any other field has to be checked on
// the message itself.
std::vector<std::pair<std::string, float>> Pairs(const IOMessage& message) {
  std::vector<std::pair<std::string, float>> pairs;
  for (const IOMessage::Item& item : message.items()) pairs.emplace_back(item.str(), item.score());
  return pairs;
}

// Creates and loads the base function `name`.
absl::StatusOr<std::unique_ptr<Function>> Loaded(absl::string_view name,
                                                 const FunctionInitParams& params) {
  // The factory is a temporary that is gone before Load runs, so a created function must not refer
  // back to it.
  absl::StatusOr<std::unique_ptr<Function>> function =
      PipelineComponent().CreateBaseFunction(name, params);
  // A failure to create and a failure to load come back the same way, and callers tell them apart
  // by code or message.
  if (!function.ok()) return function.status();
  if (absl::Status load = (*function)->Load(); !load.ok()) return load;
  return function;
}

// Embedded files for one test, unmounted with it.
class Mounted {
 public:
  void Add(const std::string& path, std::string bytes) {
    contents_.push_back(std::move(bytes));  // the file borrows its bytes
    files_.push_back(std::make_unique<RegisteredMemFile>(path, contents_.back(), DISALLOW_MMAP));
  }

 private:
  // A list never moves its elements, so the bytes an earlier file borrows stay put when another
  // file is added; a vector could reallocate and leave that file pointing at freed memory. The
  // list is also declared before the files, because members are destroyed in reverse order and the
  // files must be unmounted while their bytes still exist.
  std::list<std::string> contents_;
  std::vector<std::unique_ptr<RegisteredMemFile>> files_;
};

TEST(PipelineComponentTest, CreatesTheRegisteredFunctionOfAGraphName) {
  // A superset is enough, since other linked code may register functions of its own.
  EXPECT_THAT(FunctionRegisterer::GetNames(),
              IsSupersetOf({"TranslitModelFunction", "CacheFunction", "ServiceCacheFunction",
                            "RescoreFunction", "IcuRewriteFunction", "LowercaseFunction",
                            "SpelloutFunction", "IsDeromanizeFunction", "IsRomanizeFunction"}));
  const PipelineComponent component;
  // The first node of the "translate_server" graph lists "normalize", but no such function is
  // registered here. The error shows the class name the graph name was turned into.
  EXPECT_EQ(component.CreateBaseFunction("normalize", Params("hi", "", "")).status(),
            absl::NotFoundError("Failed to load registed function: 'NormalizeFunction'. Check if "
                                "corresponding dependency is added and has 'alwayslink = 1'."));
  // Stray underscores must not matter: "_lowercase_" becomes "Lowercase" and "service__cache"
  // becomes "ServiceCache" before "Function" is appended. The cast for "translit_model" would also
  // accept the subclasses CacheFunction and ServiceCacheFunction.
  const struct {
    const char* name;
    bool (*is)(const Function*);
  } cases[] = {
      {"_lowercase_", [](const Function* f) { return dynamic_cast<const LowercaseFunction*>(f) != nullptr; }},
      {"translit_model",
       [](const Function* f) { return dynamic_cast<const TranslitModelFunction*>(f) != nullptr; }},
      {"is_romanize",
       [](const Function* f) { return dynamic_cast<const IsRomanizeFunction*>(f) != nullptr; }},
      {"service__cache",
       [](const Function* f) { return dynamic_cast<const ServiceCacheFunction*>(f) != nullptr; }},
  };
  for (const auto& c : cases) {
    absl::StatusOr<std::unique_ptr<Function>> function =
        component.CreateBaseFunction(c.name, Params("hi", "", "", 3));
    ASSERT_TRUE(function.ok()) << c.name << ": " << function.status();
    EXPECT_TRUE(c.is(function->get())) << c.name;
    // The value 3 differs from the default of Params, which shows that the given params reach the
    // function, even before Load.
    EXPECT_EQ((*function)->init_params().top_k(), 3) << c.name;
  }
}

TEST(PipelineComponentTest, LocaleNamesSetLanguageAndScripts) {
  const PipelineComponent component;
  // Language and source script differ from those of "hi_latn", so a value left unchanged would
  // show up below.
  const FunctionInitParams params = Params("ru", "Cyrl", "Latn", 4, "svc");
  const FunctionInitParams same = component.UpdateInitParams("translit_model", params);
  // "translit_model" is no locale name, so the params must come back unchanged in every field,
  // which the serialized form compares at once.
  EXPECT_EQ(same.SerializeAsString(), params.SerializeAsString());
  const FunctionInitParams hi_latn = component.UpdateInitParams("hi_latn", params);
  EXPECT_EQ(hi_latn.language(), "hi");
  EXPECT_EQ(hi_latn.src_script(), "Latn");
  // The target script is checked by a round trip: the three values set for the node must lead back
  // to the tag they came from.
  EXPECT_EQ(LocaleTagInfo::TranslitTag(hi_latn.language(), hi_latn.src_script(),
                                       hi_latn.tgt_script()),
            "hi_latn");
  EXPECT_EQ(hi_latn.service(), "svc");
  EXPECT_EQ(hi_latn.top_k(), 4);
}

TEST(PipelineComponentTest, ServicesWithoutAGraphGetTheDefault) {
  const PipelineComponent component;
  absl::StatusOr<ExecGraphDef> fallback = component.GetExecGraphDef("translate_ondevice");
  absl::StatusOr<ExecGraphDef> by_name = component.GetExecGraphDef("default");
  absl::StatusOr<ExecGraphDef> server = component.GetExecGraphDef("translate_server");
  ASSERT_TRUE(fallback.ok()) << fallback.status();
  ASSERT_TRUE(by_name.ok()) << by_name.status();
  ASSERT_TRUE(server.ok()) << server.status();
  // "translate_ondevice" has no graph of its own, so it must get exactly the graph that "default"
  // names.
  EXPECT_EQ(fallback->SerializeAsString(), by_name->SerializeAsString());
  // The node counts, here and for the server graph, are those of the embedded files; adding or
  // removing a node there means changing them here.
  ASSERT_EQ(fallback->function_defs_size(), 19);
  EXPECT_THAT(fallback->function_defs(0).name(), ElementsAre("default"));
  EXPECT_EQ(fallback->function_defs(0).composer(), FunctionDef::SWITCH_AT_LOAD);
  ASSERT_EQ(server->function_defs_size(), 9);
  // One node can carry several names, so these three languages share a single definition.
  EXPECT_THAT(server->function_defs(4).name(), ElementsAre("awa", "mwr", "new"));
  EXPECT_THAT(server->function_defs(0).functions(),
              ElementsAre("normalize", "icu_rewrite", "translit_model", "und"));
}

TEST(PipelineComponentTest, PicturesAndMissingStepsOfTheShippedGraph) {
  auto component = std::make_shared<const PipelineComponent>();
  absl::StatusOr<ExecGraphDef> graph = component->GetExecGraphDef("translate_ondevice");
  ASSERT_TRUE(graph.ok()) << graph.status();
  PipelineBuilder builder;
  builder.SetGraphDef(*graph).SetFunctionFactory(component).SetExecRoot("und");
  // The picture is drawn before any init params are set and still lists "icu_rewrite", although
  // Build below leaves that step out.
  absl::StatusOr<std::string> picture = builder.ToString();
  ASSERT_TRUE(picture.ok()) << picture.status();
  EXPECT_EQ(*picture, "PIPE(icu_rewrite)");

  // No rules are shipped: "und" is a pipe over nothing and passes text on.
  builder.SetFunctionInitParams(Params("hi", "", "Latn"));
  absl::StatusOr<std::shared_ptr<Function>> und = builder.Build();
  ASSERT_TRUE(und.ok()) << und.status();
  EXPECT_THAT(Pairs(*(*und)->Apply(Items({{"x", 2}}))), ElementsAre(Pair("x", 2)));
}

TEST(PipelineComponentTest, ServiceCacheNeedsANamedService) {
  // The literal name "default" counts as unnamed just like the empty string.
  for (const char* service : {"default", ""}) {
    EXPECT_EQ(Loaded("service_cache", Params("hi", "", "Latn", 1, service)).status(),
              absl::InvalidArgumentError("Service not specified for service-specific cache."));
  }
  // The node that lists it is built without it.
  ExecGraphDef graph;
  // The node has one function that fails to load and one that needs no files, so a visible result
  // proves that the second still runs.
  FunctionDef* node = graph.add_function_defs();
  node->add_name("x");
  node->add_functions("service_cache");
  node->add_functions("lowercase");
  PipelineBuilder builder;
  builder.SetGraphDef(graph)
      .SetFunctionFactory(std::make_shared<const PipelineComponent>())
      .SetExecRoot("x")
      .SetFunctionInitParams(Params("hi", "Latn", "", 1, "default"));
  absl::StatusOr<std::shared_ptr<Function>> x = builder.Build();
  ASSERT_TRUE(x.ok()) << x.status();
  // Accents go as well as capitals, and the item keeps its score of 1.
  EXPECT_THAT(Pairs(*(*x)->Apply(Items({{"Çà Va", 1}}))), ElementsAre(Pair("ca va", 1)));
}

TEST(PipelineComponentTest, TranslitModelGivesOneOrTopKItems) {
  // Nepali is served by ICU rules on the device: no model files.
  const std::string text = "नमस्ते";
  // A model built directly with the same language and service supplies the expected values, so the
  // test holds whatever the rules themselves produce.
  absl::StatusOr<std::unique_ptr<const UniformModel>> model =
      ModelBuilder().SetLanguage("ne").SetService("translate_ondevice").SetTopK(3).Build();
  ASSERT_TRUE(model.ok()) << model.status();

  absl::StatusOr<std::unique_ptr<Function>> one = Loaded("translit_model", Params("ne", "", "", 1));
  ASSERT_TRUE(one.ok()) << one.status();
  // The incoming score of 7 is not carried over: a single answer gets score 0.
  EXPECT_THAT(Pairs(*(*one)->Apply(Items({{text, 7}}))),
              ElementsAre(Pair((*model)->GetTransliteration(text), 0)));

  absl::StatusOr<std::unique_ptr<Function>> top = Loaded("translit_model", Params("ne", "", "", 3));
  ASSERT_TRUE(top.ok()) << top.status();
  std::vector<std::pair<std::string, float>> want;
  // With top_k above 1 each candidate becomes an item with the model's own score, in the model's
  // order.
  for (const auto& pair : (*model)->GetTopKTransliterations(text)) want.push_back(pair);
  EXPECT_EQ(Pairs(*(*top)->Apply(Items({{text, 7}}))), want);
}

TEST(PipelineComponentTest, ConditionsOfTheScripts) {
  // The script comparison is case-sensitive, so "latn" does not count as Latin. An empty source
  // script counts as a script other than Latin for "is_romanize".
  const struct {
    const char* name;
    FunctionInitParams params;
    bool value;
  } cases[] = {
      {"is_deromanize", Params("hi", "Latn", ""), true},
      {"is_deromanize", Params("hi", "latn", ""), false},
      {"is_romanize", Params("hi", "", "Latn"), true},
      {"is_romanize", Params("hi", "Latn", "Deva"), false},
  };
  for (const auto& c : cases) {
    absl::StatusOr<std::unique_ptr<Function>> f = Loaded(c.name, c.params);
    ASSERT_TRUE(f.ok()) << f.status();
    // The answer depends on the params alone: an empty message still yields one item holding the
    // bool.
    absl::StatusOr<IOMessage> out = (*f)->Apply(IOMessage());
    ASSERT_TRUE(out.ok() && out->items_size() == 1) << c.name;
    EXPECT_EQ(out->items(0).bool_value(), c.value) << c.name << " " << c.params.ShortDebugString();
  }
}

TEST(PipelineComponentTest, SpelloutSpellsAcronymsAndConsonantWords) {
  // A letter FST of our own: each Latin letter spelled as its capital.
  std::vector<std::pair<int, int>> letters;
  // For 'c' this gives 99 - 97 + 65 = 67, which is 'C'. Modify lower-cases the text, so capitals
  // in its output mark exactly the words that went through the FST.
  for (int c = 'a'; c <= 'z'; ++c) letters.emplace_back(c, c - 'a' + 'A');
  const FunctionInitParams params = Params("hi", "Latn", "");
  // Only the tag is upper-cased, not the extension. The target script is left empty in the params,
  // so its standard value, "Deva" for "hi", goes into the name.
  const std::string file = absl::StrCat(
      "/", absl::AsciiStrToUpper(absl::StrCat("hi_", LocaleTagInfo::StdTgtScript("hi", "Latn", ""))),
      ".fst");
  EXPECT_EQ(file, "/HI_DEVA.fst");
  // This must run before the file is mounted.
  EXPECT_EQ(Loaded("spellout", params).status().code(), absl::StatusCode::kNotFound);

  Mounted mounted;
  mounted.Add(std::string(kDeromanizationDir) + file, tolva_testing::MappingFstBytes(letters));
  absl::StatusOr<std::unique_ptr<Function>> spellout = Loaded("spellout", params);
  ASSERT_TRUE(spellout.ok()) << spellout.status();
  const auto* modify = dynamic_cast<const SpelloutFunction*>(spellout->get());
  ASSERT_NE(modify, nullptr);
  // In the third case "UN" is spelled because it has two capitals, while "NHS" in the second
  // qualifies by having only consonants. The fourth shows that punctuation next to an acronym
  // stays in place.
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"Visit NHS now", "visit NHS now"},     // lower case present: acronyms up to 6
      {"VISIT NHS", "visit NHS"},             // none: only 1-2 capitals or consonant words
      {"VISIT UN NHSABC", "visit UN nhsabc"}, // 6 capitals are no acronym without lower case
      {"go BBC, ok", "go BBC, ok"},
      {"", ""},
  };
  for (const auto& c : cases) {
    absl::StatusOr<std::string> spelled = modify->Modify(c.text);
    ASSERT_TRUE(spelled.ok()) << spelled.status();
    EXPECT_EQ(*spelled, c.want) << c.text;
  }
}

TEST(PipelineComponentTest, RescoreOrdersByTheTargetLanguageModel) {
  const FunctionInitParams params = Params("hi", "Deva", "Latn", 3);
  EXPECT_EQ(Loaded("rescore", params).status().code(), absl::StatusCode::kInternal);

  using Piece = sentencepiece::ModelProto::SentencePiece;
  // The directory is tagged with Latin as the source script because the rescorer judges the output
  // text, whose script is the target script "Latn" of the params.
  const std::string dir = absl::StrCat(kFullModelStoreDir, "/",
                                       LocaleTagInfo::TranslitTag("hi", "Latn", ""));
  Mounted mounted;
  mounted.Add(dir + "/sentence_piece_model.fst",
              tolva_fuzz::HandMadeSpmModel(sentencepiece::TrainerSpec::UNIGRAM,
                                           {{"na", -1, Piece::NORMAL},
                                            {"ma", -1, Piece::NORMAL},
                                            {"ste", -1, Piece::NORMAL},
                                            {"y", -1, Piece::NORMAL}})
                  .SerializeAsString());
  // The costs of the pieces add up: "namaste" is na + ma + ste = 1 + 1 + 1 = 3, and "namastey"
  // adds 5 for y, giving 8. No piece covers "q", so it stays at 1.5. Lower totals sort first.
  mounted.Add(dir + "/lm.fst",
              tolva_testing::WordLoopFstBytes({{"na", 1}, {"ma", 1}, {"ste", 1}, {"y", 5}}));
  absl::StatusOr<std::unique_ptr<Function>> rescore = Loaded("rescore", params);
  ASSERT_TRUE(rescore.ok()) << rescore.status();
  IOMessage input = Items({{"namastey", 0.5f}, {"namaste", 2.0f}, {"q", 1.5f}});
  // The flag is set on "namastey", which sorts last. It reads false there afterwards, so the
  // output carries text and score but not this field.
  input.mutable_items(0)->set_bool_value(true);
  // The incoming score is ignored where the model can score; "q" keeps its own.
  EXPECT_THAT(Pairs(*(*rescore)->Apply(input)),
              ElementsAre(Pair("q", 1.5f), Pair("namaste", 3), Pair("namastey", 8)));
  EXPECT_FALSE((*rescore)->Apply(input)->items(2).bool_value());
}

}  // namespace
}  // namespace api
}  // namespace translit
