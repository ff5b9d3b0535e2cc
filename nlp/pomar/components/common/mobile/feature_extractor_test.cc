/*
 * Exercises feature extraction on a toy document, a list of ints with a focus index. Small feature
 * classes are registered by name in two registries, one for functions of a document and an index,
 * one for functions of the document alone. The tests build extractors from short FEL texts, taking
 * them through Parse, Setup, RequestWorkspaces and Init in that order, then compare type names,
 * values and stderr text. Extraction needs a WorkspaceSet reset from the same registry and filled
 * by Preprocess if a function caches. The registries and one static counter are shared between
 * tests.
 */
#include "nlp/pomar/components/common/mobile/feature_extractor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/feature_types.h"

// A test object, its two signatures and their registries.
namespace nlp_pomar {
namespace mobile {
namespace feature_test {

struct Doc {
  std::vector<int> values;
  // The cast keeps comparisons with an int focus signed, and makes size() - 1 on an empty document
  // -1 instead of a huge unsigned number.
  int size() const { return static_cast<int>(values.size()); }
};

using DocFeature = FeatureFunction<Doc, int>;
using DocLocator = FeatureFunction<Doc>;

}  // namespace feature_test
}  // namespace mobile
}  // namespace nlp_pomar

POMAR_DECLARE_CLASS_REGISTRY(nlp_pomar::mobile::feature_test::DocFeature);
POMAR_DECLARE_CLASS_REGISTRY(nlp_pomar::mobile::feature_test::DocLocator);
// The text is what kind() returns and also appears in the "Unknown ... component" log lines, so
// rewording it breaks the tests that match those messages.
POMAR_DEFINE_CLASS_REGISTRY("doc+index test feature function",
                            nlp_pomar::mobile::feature_test::DocFeature)
POMAR_DEFINE_CLASS_REGISTRY("doc test feature function",
                            nlp_pomar::mobile::feature_test::DocLocator)

namespace nlp_pomar {
namespace mobile {
namespace feature_test {

// The value at the focus (domain 100); -1 outside.
class ValueFeature : public DocFeature {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override {
    // The type takes the function's name(), which includes the enclosing locators, so the same
    // class appears as "value" or as "shift(1).value".
    set_feature_type(new NumericFeatureType(name(), 100));
    return true;
  }
  FeatureValue Compute(const WorkspaceSet& workspaces, const Doc& doc, int focus) const override {
    // A result of -1 makes extraction add no feature. With values {10, 11, 12}, focus 2 gives 12
    // and focus 3 gives -1.
    return focus >= 0 && focus < doc.size() ? doc.values[focus] : -1;
  }
};
POMAR_REGISTER_CLASS_COMPONENT(DocFeature, "value", ValueFeature);

// Moves the focus by the argument.
class ShiftLocator : public FeatureLocator<ShiftLocator, Doc, int> {
 public:
  static bool RegisterClass();
  // Not virtual: the class passes itself to its base template, which can call this directly. The
  // position is not checked here; a shift past either end is left to the nested function, which
  // sees an outside focus. Nested shifts add up, so shift(-1).shift(-1) turns focus 2 into 0.
  void UpdateArgs(const WorkspaceSet& workspaces, const Doc& doc, int* focus) const {
    *focus += descriptor()->argument();
  }
};
POMAR_REGISTER_CLASS_COMPONENT(DocFeature, "shift", ShiftLocator);

// Nested functions at the last position of the document.
class LastLocator : public FeatureAddFocusLocator<LastLocator, Doc, int> {
 public:
  static bool RegisterClass();
  // Its own signature has no focus, hence the other registry, while its nested functions do take
  // one. An empty document gives -1, which "value" treats as outside.
  int GetFocus(const WorkspaceSet& workspaces, const Doc& doc) const { return doc.size() - 1; }
};
POMAR_REGISTER_CLASS_COMPONENT(DocLocator, "last", LastLocator);

// A nesting function that is not a locator: its nested functions at the
// same focus.
class GroupFeature : public MetaFeatureFunction<Doc, int> {
 public:
  static bool RegisterClass();
  void Evaluate(const WorkspaceSet& workspaces, const Doc& doc, int focus,
                FeatureVector* result) const override {
    // Evaluate rather than Compute, so that each nested function appends to the shared result
    // itself. The features come out in the order the functions are written, and repeats are kept.
    for (const DocFeature* f : nested()) f->Evaluate(workspaces, doc, focus, result);
  }
};
POMAR_REGISTER_CLASS_COMPONENT(DocFeature, "group", GroupFeature);

// A locator that declares a type of its own: refused at Init.
class TypedLocator : public FeatureLocator<TypedLocator, Doc, int> {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override {
    set_feature_type(new NumericFeatureType(name(), 2));
    // The type is set before the base Init runs, because that is where the check that
    // feature_type() is still null sits. With the two steps swapped, the check would find nothing
    // to refuse.
    return FeatureLocator<TypedLocator, Doc, int>::Init(context);
  }
  void UpdateArgs(const WorkspaceSet& workspaces, const Doc& doc, int* focus) const {}
};
POMAR_REGISTER_CLASS_COMPONENT(DocFeature, "typed-locator", TypedLocator);

// Declares its type twice: refused at Init.
class TwoTypesFeature : public DocFeature {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override {
    set_feature_type(new NumericFeatureType(name(), 2));
    // This second call trips the check that feature_type_ is null. The refusal comes from there
    // and not from the return value below, which says true.
    set_feature_type(new NumericFeatureType(name(), 3));
    return true;
  }
};
POMAR_REGISTER_CLASS_COMPONENT(DocFeature, "two-types", TwoTypesFeature);

// Domain from the "size" parameter, which may be negative.
class SizedFeature : public DocFeature {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override {
    // The default 3 applies when "size" is absent. A text of "-1" parses as an int and goes on to
    // the type, so it is the domain size that is refused, not the parameter.
    set_feature_type(new NumericFeatureType(name(), GetIntParameter("size", 3)));
    return true;
  }
};
POMAR_REGISTER_CLASS_COMPONENT(DocFeature, "sized", SizedFeature);

// Caches value * 10 per position in a workspace named after the function.
class CachedFeature : public DocFeature {
 public:
  static bool RegisterClass();
  bool Init(TaskContext* context) override {
    set_feature_type(new NumericFeatureType(name(), 1000));
    return true;
  }
  void RequestWorkspaces(WorkspaceRegistry* registry) override {
    // The handle is looked up by name(), so functions whose full names differ, such as "cached"
    // and "shift(1).cached", get separate workspaces. This has to run before Preprocess and
    // Compute, since both use the handle.
    workspace_ = registry->Request<VectorIntWorkspace>(name());
  }
  void Preprocess(WorkspaceSet* workspaces, const Doc* doc) const override {
    // Whichever function comes first for a workspace fills it; later calls on the same set return
    // here and leave the counter alone, so it counts real fills.
    if (workspaces->Has<VectorIntWorkspace>(workspace_)) return;
    ++preprocessed;
    auto* cache = new VectorIntWorkspace(doc->size());
    // The whole document is cached because the focus is not known yet, and a locator may move it
    // to any position.
    for (int i = 0; i < doc->size(); ++i) cache->set_element(i, doc->values[i] * 10);
    workspaces->Set(workspace_, cache);
  }
  FeatureValue Compute(const WorkspaceSet& workspaces, const Doc& doc, int focus) const override {
    // The range test comes before the read because the cache holds exactly doc.size() elements,
    // numbered from 0.
    if (focus < 0 || focus >= doc.size()) return -1;
    return workspaces.Get<VectorIntWorkspace>(workspace_).element(focus);
  }
  // Static, so all instances share one count and the const Preprocess can raise it. A test that
  // reads it must reset it first.
  static inline int preprocessed = 0;

 private:
  int workspace_ = -1;
};
POMAR_REGISTER_CLASS_COMPONENT(DocFeature, "cached", CachedFeature);

// Registered under a name that "value" already holds.
class DuplicateValueFeature : public DocFeature {
 public:
  static bool RegisterClass();
};
// This has to stay below the registration of ValueFeature: start-up initialisers within one source
// file run in order of definition, and the first to claim a name keeps it.
POMAR_REGISTER_CLASS_COMPONENT(DocFeature, "value", DuplicateValueFeature);

}  // namespace feature_test

namespace {

using feature_test::Doc;
using feature_test::DocFeature;
using feature_test::DocLocator;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

using DocExtractor = FeatureExtractor<Doc, int>;

// Runs the whole set-up of an extractor over one FEL text.
struct BuiltDocExtractor {
  DocExtractor extractor;
  WorkspaceRegistry registry;
  bool ok = false;
  // Everything written to stderr from Parse to Init, on success as well as on failure.
  std::string log;
};

// The result is never null; a failed set-up shows as ok == false with the reason in log. The
// context is local, so a function that kept the pointer after Init would be left with a dangling
// one.
std::unique_ptr<BuiltDocExtractor> BuildDocExtractor(const std::string& fel) {
  auto built = std::make_unique<BuiltDocExtractor>();
  TaskContext context;
  // googletest allows one stderr capture at a time, so callers must not be capturing already, and
  // every path from here must reach GetCapturedStderr.
  testing::internal::CaptureStderr();
  built->ok = built->extractor.Parse(fel) && built->extractor.Setup(&context);
  if (built->ok) {
    // Workspaces are requested only after Setup has succeeded, and before Init. The registry
    // filled here later shapes the WorkspaceSet in ExtractDoc.
    built->extractor.RequestWorkspaces(&built->registry);
    built->ok = built->extractor.Init(&context);
  }
  built->log = testing::internal::GetCapturedStderr();
  return built;
}

// Returns name and value pairs in extraction order. Functions that computed -1 are simply missing,
// so positions in the result need not match positions in the FEL text.
std::vector<std::pair<std::string, FeatureValue>> ExtractDoc(const BuiltDocExtractor& built,
                                                             const Doc& doc, int focus) {
  // A new set for each call, because a cache left from another document would make Preprocess skip
  // the refill. Reset has to come before Preprocess stores anything.
  WorkspaceSet workspaces;
  workspaces.Reset(built.registry);
  built.extractor.Preprocess(&workspaces, &doc);
  FeatureVector features;
  built.extractor.ExtractFeatures(workspaces, doc, focus, &features);
  std::vector<std::pair<std::string, FeatureValue>> out;
  for (int i = 0; i < features.size(); ++i) {
    out.emplace_back(features.type(i)->name(), features.value(i));
  }
  return out;
}

TEST(RegistryTest, ListsEachRegistrysNames) {
  // "value" is listed once although two classes ask for it, and "last" belongs to the other
  // registry. A new DocFeature component in this file must be added here too.
  EXPECT_THAT(DocFeature::registry()->Names(),
              UnorderedElementsAre("value", "shift", "group", "typed-locator", "two-types",
                                   "sized", "cached"));
  EXPECT_THAT(DocLocator::registry()->Names(), ElementsAre("last"));
  EXPECT_STREQ(DocFeature::registry()->kind(), "doc+index test feature function");
}

TEST(RegistryTest, ASecondRegistrationKeepsTheFirst) {
  // The start-up registration of the duplicate failed and is remembered.
  EXPECT_FALSE(feature_test::DuplicateValueFeature::RegisterClass());
  // Still true on a repeated call, although the name is taken by now: the call reports the first
  // outcome and does not register again.
  EXPECT_TRUE(feature_test::ValueFeature::RegisterClass());
  std::unique_ptr<DocFeature> made(DocFeature::Create("value"));
  EXPECT_NE(dynamic_cast<feature_test::ValueFeature*>(made.get()), nullptr);

  testing::internal::CaptureStderr();
  // Goes round the remembered result to make a fresh attempt whose messages can be captured. The
  // extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_FALSE((internal::AddComponentToRegistry<DocFeature, feature_test::DuplicateValueFeature>(
      "value")));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("[ERROR] pomarm : registry.h:"));
  EXPECT_THAT(log, HasSubstr("Duplicate component: value\n"));
  EXPECT_THAT(log, HasSubstr("Problem registering value\n"));
  const std::vector<std::string> names = DocFeature::registry()->Names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "value"), 1);
}

TEST(RegistryTest, UnknownNamesAreLoggedAndGiveNull) {
  testing::internal::CaptureStderr();
  // One failed lookup logs two messages: the first names the kind of registry, the second only the
  // class name.
  EXPECT_EQ(DocFeature::Create("nope"), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("Unknown doc+index test feature function component: nope\n"));
  EXPECT_THAT(log, HasSubstr("Unknown RegisterableClass nope\n"));
}

TEST(FeatureTypeTest, ContinuityDomainsAndValueNames) {
  // Continuity is read from the type's name: "continuous" inside it counts, while the capitalised
  // "Continuous" does not.
  EXPECT_TRUE(NumericFeatureType("word-continuous-x", 3).is_continuous());
  EXPECT_FALSE(NumericFeatureType("Continuous", 3).is_continuous());

  NumericFeatureType base("base", 10);
  // The root value is 10, one past the base's last value 9, so the domain grows to 11. Values
  // below it are named by the base type.
  RootFeatureType root("root", base, 10);
  EXPECT_EQ(root.GetDomainSize(), 11);
  EXPECT_EQ(root.GetFeatureValueName(10), "<ROOT>");
  EXPECT_EQ(root.GetFeatureValueName(3), "3");
  EXPECT_EQ(base.GetFeatureValueName(-1), "");

  BinaryFeatureType binary("b", "no", "yes");
  EXPECT_EQ(binary.GetDomainSize(), 2);
  EXPECT_EQ(binary.GetFeatureValueName(0), "no");
  EXPECT_EQ(binary.GetFeatureValueName(1), "yes");
  EXPECT_EQ(binary.GetFeatureValueName(2), "");

  ByteFeatureType byte("w");
  // 256 byte values plus one extra, 256, which stands for no byte.
  EXPECT_EQ(byte.GetDomainSize(), 257);
  EXPECT_EQ(byte.GetFeatureValueName(256), "<NULL>");
  EXPECT_EQ(byte.GetFeatureValueName(97), "a");
  // 353 wraps to 97, the same byte as "a". Only 256 itself is named "<NULL>" rather than wrapped
  // to 0.
  EXPECT_EQ(byte.GetFeatureValueName(97 + 256), "a");
}

// A function made from a hand-built descriptor, to read parameters.
struct DescribedDocFeature {
  // Declared before the function that points to it, so it is destroyed after it. A copy of this
  // struct would still point at the descriptor of the original.
  FeatureFunctionDescriptor descriptor;
  feature_test::ValueFeature function;
  DescribedDocFeature(std::initializer_list<std::pair<const char*, const char*>> parameters) {
    descriptor.set_type("value");
    for (const auto& [name, value] : parameters) {
      Parameter* p = descriptor.add_parameter();
      p->set_name(name);
      p->set_value(value);
    }
    function.set_descriptor(&descriptor);
  }
};

TEST(FeatureFunctionTest, IntAndBoolParameters) {
  // A parameter's text comes from the package: it is quoted escaped, so a
  // newline in it cannot start a log line of its own.
  struct IntCase {
    const char* text;
    int expected;
    const char* logged;  // null: nothing is logged
  };
  for (const IntCase& c :
       {IntCase{"007", 7, nullptr}, IntCase{"0x10", 16, nullptr},
        IntCase{"abc", 3, "Unable to parse \"abc\" (3 bytes) as int for parameter size\n"},
        IntCase{"9\nE0101 forged", 3,
                "Unable to parse \"9\\nE0101 forged\" (14 bytes) as int for parameter size\n"},
        IntCase{"", 3, nullptr}}) {
    // The name is given twice to show that the first entry wins: 99 is never the result, not even
    // when the first text is empty or cannot be parsed.
    DescribedDocFeature f({{"size", c.text}, {"size", "99"}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.function.GetIntParameter("size", 3), c.expected) << c.text;
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.logged != nullptr) {
      EXPECT_THAT(log, HasSubstr(std::string("[ERROR] pomarm : feature_extractor.cc:")));
      EXPECT_THAT(log, HasSubstr(c.logged));
      // Exactly one newline shows that the one inside the parameter was escaped and did not split
      // the message.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
  DescribedDocFeature absent({});
  EXPECT_EQ(absent.function.GetIntParameter("size", 3), 3);
  EXPECT_EQ(absent.function.GetParameter("size", "d"), "d");

  struct BoolCase {
    const char* text;
    bool expected;
    bool logged;
  };
  for (const BoolCase& c : {BoolCase{"true", true, false}, BoolCase{"false", false, false},
                            BoolCase{"True", true, true}, BoolCase{"1", true, true},
                            BoolCase{"", true, false}}) {
    DescribedDocFeature f({{"utf8", c.text}});
    testing::internal::CaptureStderr();
    // The default is true, so the texts "True" and "1" return true because they are refused, not
    // because they are understood. Only "false" gives a result other than the default.
    EXPECT_EQ(f.function.GetBoolParameter("utf8", true), c.expected) << c.text;
    const std::string log = testing::internal::GetCapturedStderr();
    // Checks both ways: the message must be there when logged is set and absent when it is not. An
    // empty text falls back to the default silently.
    EXPECT_EQ(log.find(std::string("Illegal value \"") + c.text + "\" (" +
                       std::to_string(strlen(c.text)) + " bytes) for bool parameter utf8") !=
                  std::string::npos,
              c.logged)
        << log;
  }
}

TEST(FeatureExtractorTest, NamesAndBaseIndicesOfTypes) {
  auto chain = BuildDocExtractor("shift(1).shift(2).value");
  ASSERT_TRUE(chain->ok) << chain->log;
  ASSERT_EQ(chain->extractor.feature_types().size(), 1u);
  EXPECT_EQ(chain->extractor.feature_types()[0]->name(), "shift(1).shift(2).value");
  EXPECT_EQ(chain->extractor.feature_types()[0]->base_index(), 0);

  // Nested types carry the locator as a prefix, parameters are printed with quotes, and ":mine"
  // replaces the name. Each type takes the next base index, so four types get 0 to 3.
  auto several = BuildDocExtractor("value shift(-1) { value sized(size=4) } value:mine");
  ASSERT_TRUE(several->ok) << several->log;
  std::vector<std::string> names;
  std::vector<int64_t> indices;
  for (const FeatureType* t : several->extractor.feature_types()) {
    names.push_back(t->name());
    indices.push_back(t->base_index());
  }
  EXPECT_THAT(names, ElementsAre("value", "shift(-1).value", "shift(-1).sized(size=\"4\")",
                                 "mine"));
  EXPECT_THAT(indices, ElementsAre(0, 1, 2, 3));
}

TEST(FeatureExtractorTest, LocatorsMoveTheFocus) {
  auto built = BuildDocExtractor("value shift(1).value shift(-1) { value shift(-1).value } "
                                 "group { value value }");
  ASSERT_TRUE(built->ok) << built->log;
  const Doc doc{{10, 11, 12}};
  using P = std::pair<std::string, FeatureValue>;
  // shift(-1).shift(-1) lands outside: -1 adds nothing.
  EXPECT_THAT(ExtractDoc(*built, doc, 1),
              ElementsAre(P{"value", 11}, P{"shift(1).value", 12}, P{"shift(-1).value", 10},
                          P{"group.value", 11}, P{"group.value", 11}));
  // At focus 2 it is shift(1) that drops out, since position 3 equals the size, while the double
  // shift now reaches position 0.
  EXPECT_THAT(ExtractDoc(*built, doc, 2),
              ElementsAre(P{"value", 12}, P{"shift(-1).value", 11},
                          P{"shift(-1).shift(-1).value", 10}, P{"group.value", 12},
                          P{"group.value", 12}));

  // Compute of a locator is that of its first nested function.
  const DocFeature* shift = built->extractor.functions()[2];
  WorkspaceSet workspaces;
  EXPECT_EQ(shift->Compute(workspaces, doc, 2), 11);
}

TEST(FeatureExtractorTest, AddFocusLocatorGivesItsNestedFunctionsAFocus) {
  // Without an index argument the names are looked up among the DocLocator components, and
  // ExtractFeatures takes no focus. No workspaces are requested because "value" and "shift" use
  // none.
  FeatureExtractor<Doc> extractor;
  TaskContext context;
  ASSERT_TRUE(extractor.Parse("last { value shift(-2).value }"));
  ASSERT_TRUE(extractor.Setup(&context));
  ASSERT_TRUE(extractor.Init(&context));
  const Doc doc{{5, 6, 7}};
  WorkspaceSet workspaces;
  FeatureVector features;
  extractor.ExtractFeatures(workspaces, doc, &features);
  ASSERT_EQ(features.size(), 2);
  // "last" sets the focus to 2, which holds 7; shift(-2) moves it from there to 0, which holds 5.
  EXPECT_EQ(features.value(0), 7);
  EXPECT_EQ(features.value(1), 5);
  EXPECT_EQ(features.type(1)->name(), "last.shift(-2).value");
  EXPECT_EQ(extractor.functions()[0]->Compute(workspaces, doc), 7);
}

TEST(FeatureExtractorTest, WorkspacesAreSharedByName) {
  auto built = BuildDocExtractor("cached shift(1).cached group { cached }");
  ASSERT_TRUE(built->ok) << built->log;
  EXPECT_EQ(built->registry.DebugString(),
            "\n  Vector :: cached\n  Vector :: shift(1).cached\n  Vector :: group.cached");
  feature_test::CachedFeature::preprocessed = 0;
  const Doc doc{{1, 2}};
  using P = std::pair<std::string, FeatureValue>;
  EXPECT_THAT(ExtractDoc(*built, doc, 0),
              ElementsAre(P{"cached", 10}, P{"shift(1).cached", 20}, P{"group.cached", 10}));
  // One fill for each of the three names. The group's copy is counted too, so requests and
  // preprocessing reach functions nested inside it.
  EXPECT_EQ(feature_test::CachedFeature::preprocessed, 3);
}

TEST(FeatureExtractorTest, ModelTextsThatBreakChecksFailSetUpAndTheProcessGoesOn) {
  struct Case {
    const char* fel;
    const char* logged;
  };
  // The texts fail at different stages, some while names are resolved and others in Init, but all
  // must end in ok == false. Only part of each message is matched.
  const Case cases[] = {
      {"shift(1)", "check failed: \"!this->nested().empty()\" "
                   "Nested features require nested features to be defined."},
      {"group", "check failed: \"!this->nested().empty()\""},
      {"typed-locator.value",
       "check failed: \"(this->feature_type()) == (nullptr)\" "
       "FeatureLocators should not have an intrinsic type."},
      {"two-types", "check failed: \"(feature_type_) == (nullptr)\""},
      {"value sized(size=-1)", "Illegal domain size for feature sized(size=\"-1\"): -1\n"},
      {"value nope", "Unknown doc+index test feature function component: nope"},
      {"shift(1).nope", "Unknown RegisterableClass nope"},
      {"value(", "Error parsing the FEL spec value("},
  };
  for (const Case& c : cases) {
    auto built = BuildDocExtractor(c.fel);
    EXPECT_FALSE(built->ok) << c.fel;
    EXPECT_THAT(built->log, HasSubstr(c.logged)) << c.fel;
  }
  // An unknown name is no syntax error.
  EXPECT_THAT(BuildDocExtractor("nope")->log, ::testing::Not(HasSubstr("Error in feature model")));
}

TEST(EmbeddingFeatureExtractorTest, OneExtractorPerSpace) {
  using DocEmbeddingExtractor = EmbeddingFeatureExtractor<DocExtractor, Doc, int>;
  TaskContext context;
  // Semicolons separate the embedding spaces and blanks the functions within one. The three lists
  // run in parallel: "next" has dimension 8 and holds shift(1).value and cached.
  context.SetParameter("test_features", "value;shift(1).value cached");
  context.SetParameter("test_embedding_names", "values;next");
  context.SetParameter("test_embedding_dims", "4;8");
  // "test" is the prefix of the parameter names, so the context must use "test_features" and the
  // like.
  DocEmbeddingExtractor extractor("test");
  EXPECT_EQ(extractor.GetParamName("features"), "test_features");
  ASSERT_TRUE(extractor.Setup(&context));
  WorkspaceRegistry registry;
  extractor.RequestWorkspaces(&registry);
  ASSERT_TRUE(extractor.Init(&context));
  EXPECT_EQ(extractor.NumEmbeddings(), 2);
  EXPECT_THAT(extractor.embedding_names(), ElementsAre("values", "next"));
  EXPECT_THAT(extractor.embedding_dims(), ElementsAre(4, 8));

  const Doc doc{{3, 4}};
  WorkspaceSet workspaces;
  workspaces.Reset(registry);
  // The cast only satisfies the parameter type. The document is a const object, so no Preprocess
  // may write through this pointer.
  extractor.Preprocess(&workspaces, const_cast<Doc*>(&doc));
  // The caller supplies one vector for each space, here two, matching NumEmbeddings().
  std::vector<FeatureVector> features(2);
  features[0].add(nullptr, 99);  // stale: cleared
  extractor.ExtractFeatures(workspaces, doc, 0, &features);
  ASSERT_EQ(features[0].size(), 1);
  EXPECT_EQ(features[0].value(0), 3);
  ASSERT_EQ(features[1].size(), 2);
  EXPECT_EQ(features[1].value(0), 4);
  EXPECT_EQ(features[1].value(1), 30);
  // Base indices start again at 0 in each space: cached is the third function overall but the
  // second in its own.
  EXPECT_EQ(features[1].type(1)->base_index(), 1);

  TaskContext empty;
  DocEmbeddingExtractor none("test");
  // With no parameters set, Setup succeeds and leaves no spaces, so an absent specification is not
  // an error.
  EXPECT_TRUE(none.Setup(&empty));
  EXPECT_EQ(none.NumEmbeddings(), 0);

  TaskContext bad;
  // The first dimension parses, but one bad entry is enough to make the whole Setup fail.
  bad.SetParameter("test_embedding_dims", "4;x");
  DocEmbeddingExtractor refused("test");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(refused.Setup(&bad));
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Unable to parse \"x\" (1 bytes)\n"));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
