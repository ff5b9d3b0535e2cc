#include "i18n/cjk/ja/i18n_kenro/tokenizer/japanese_tokenizer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/cjk/ja/i18n_kenro/converter/lattice.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/japanese_tokenizer_impl.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"
#include "testing/cjk_data/kenro_data_set_writer.h"
#include "testing/cjk_data/kenro_model_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_kenro {
namespace tokenizer {
namespace {

using tolva_testing::AlignedBytes;
using tolva_testing::KenroConnectionMatrix;
using tolva_testing::KenroDataSet;
using tolva_testing::KenroReadingWord;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using LatticeNode = ::i18n_kenro::Node;
using Impl = JapaneseTokenizer::Impl;

// POS ids: rule n names id n. 10 nouns, 12 suffixes.
constexpr uint16_t kNoun = 10;
constexpr uint16_t kSuffix = 12;

std::vector<KenroReadingWord> Words() {
  return {
      {"東京", "とうきょう", 3000, kNoun, kNoun}, {"東", "ひがし", 4000, kNoun, kNoun},
      {"京", "きょう", 4000, kNoun, kNoun},       {"日本", "にほん", 3000, kNoun, kNoun},
      {"語", "ご", 2000, kSuffix, kSuffix},       {"箸", "はし", 2500, kNoun, kNoun, 2},
      {"千", "せん", 5000, kNoun, kNoun},         {"ab", "えーびー", 100, kNoun, kNoun},
  };
}

// 28 POS strings, the kanji numbers 二 三 千 万 and the counter suffix 本;
// a word with the left id 0 (an unknown character) costs 10 more to reach.
KenroDataSet BaseDataSet() {
  KenroDataSet d;
  KenroConnectionMatrix matrix(28);
  for (int r = 0; r < 28; ++r) matrix.values[r][0] = 10;
  d.connection_data = tolva_testing::KenroConnectionMatrixImage(matrix);
  for (int i = 0; i < 28; ++i) d.pos_strings.push_back(absl::StrCat("pos", i));
  d.kanji_number_digits = {{"二", d.Reading("に")}, {"三", d.Reading("さん")}};
  d.kanji_number_small_units = {{"千", d.Reading("せん")}};
  d.kanji_number_big_units = {{"万", d.Reading("まん")}};
  d.kanji_number_counter_suffixes = {{"本", d.Reading("ほん")}};
  return d;
}

// A tokenizer engine over a model of `words` and `data_set`.
class Model {
 public:
  explicit Model(const std::vector<KenroReadingWord>& words = Words(),
                 const KenroDataSet& data_set = BaseDataSet())
      : image_(tolva_testing::KenroReadingModelImage(words, data_set)) {
    ok_ = impl_.InitFromBuffer(image_.view().data(), image_.view().size(),
                               std::make_unique<ReverseDictionaryCodec>());
  }
  bool ok() const { return ok_; }
  const Impl& impl() const { return impl_; }
  absl::string_view image() const { return image_.view(); }

  // "key/value/wcost" of every node beginning at `pos`, front to back.
  std::vector<std::string> BeginNodes(absl::string_view text, size_t pos,
                                      std::vector<SegmentationConstraint> constraints = {}) {
    impl_.MakeLattice(text, constraints, &lattice_);
    std::vector<std::string> out;
    for (const LatticeNode* n = lattice_.begin_nodes(pos); n != nullptr; n = n->bnext) {
      out.push_back(absl::StrCat(n->key, "/", n->value, "/", n->wcost));
    }
    return out;
  }
  Lattice& lattice() { return lattice_; }

  // "surface:reading" of the best path.
  std::string Parse(absl::string_view text, std::vector<SegmentationConstraint> constraints = {}) {
    std::vector<Node> nodes;
    if (!impl_.Parse(text, constraints, &nodes)) return "(false)";
    std::vector<std::string> parts;
    for (const Node& n : nodes) parts.push_back(absl::StrCat(n.surface, ":", n.reading));
    return absl::StrJoin(parts, " ");
  }

 private:
  AlignedBytes image_;
  Impl impl_;
  Lattice lattice_;
  bool ok_ = false;
};

SegmentationConstraint Constraint(int type, size_t begin, size_t length = 0,
                                  std::string reading = "") {
  SegmentationConstraint c;
  c.type = type;
  c.begin = begin;
  c.length = length;
  c.reading = std::move(reading);
  return c;
}

TEST(JapaneseTokenizerInitTest, BrokenDataFailsTheInitialisationAndEveryParse) {
  struct Case {
    const char* name;
    std::vector<KenroReadingWord> words;
    KenroDataSet data_set;
    const char* message;
  };
  std::vector<Case> cases;
  {
    KenroDataSet d = BaseDataSet();
    d.rule_ids.resize(27);
    cases.push_back({"27 rules", Words(), d, "holds 27 rule ids and 28 POS range tables"});
  }
  {
    KenroDataSet d = BaseDataSet();
    d.pos_range_tables.resize(27);
    cases.push_back({"27 tables", Words(), d, "holds 28 rule ids and 27 POS range tables"});
  }
  {
    KenroDataSet d = BaseDataSet();
    d.rule_ids[9] = 28;
    cases.push_back({"rule id", Words(), d, "The POS id 28 of rule 9 is not below"});
  }
  {
    KenroDataSet d = BaseDataSet();
    d.rule_ids[27] = 0xFFFE;
    cases.push_back({"rule 27", Words(), d, "of rule 27 is not below"});
  }
  {
    std::vector<KenroReadingWord> words = Words();
    words.push_back({"外", "そと", 100, kNoun, 28});
    cases.push_back({"token rid", words, BaseDataSet(), "has the POS id 28, not below"});
  }
  {
    KenroDataSet d = BaseDataSet();
    d.connection_data = "broken";
    cases.push_back({"connector", Words(), d, "Failed to allocate connector."});
  }
  for (const Case& c : cases) {
    LogCapture log;
    Model model(c.words, c.data_set);
    EXPECT_FALSE(model.ok()) << c.name;
    EXPECT_FALSE(model.impl().initialized()) << c.name;
    EXPECT_EQ(model.impl().init_status().code(), absl::StatusCode::kDataLoss) << c.name;
    EXPECT_THAT(model.impl().init_status().message(), HasSubstr(c.message)) << c.name;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ::testing::Contains(HasSubstr(c.message)))
        << c.name;
    EXPECT_EQ(model.Parse("東京"), "(false)") << c.name;
    EXPECT_EQ(model.impl().ParseNBest("東京", {}), nullptr) << c.name;
  }
}

TEST(JapaneseTokenizerInitTest, PublicFormsReportWhyTheyFailed) {
  const std::string good = tolva_testing::KenroReadingModelImage(Words(), BaseDataSet());
  const AlignedBytes cut(absl::string_view(good).substr(0, good.size() - 1));
  LogCapture log;
  JapaneseTokenizer broken(cut.view().data(), cut.view().size(),
                           std::make_unique<ReverseDictionaryCodec>());
  EXPECT_EQ(broken.init_status().code(), absl::StatusCode::kDataLoss);
  EXPECT_EQ(broken.init_status().message(), kBrokenModelDataMessage);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ::testing::IsSupersetOf(std::vector<std::string>{
                  std::string(kBrokenModelDataMessage),
                  "Failed to initialize tokenizer from binary image.",
                  absl::StrCat("Serialized binary image is broken: size = ", cut.view().size())}));
  std::vector<Node> nodes;
  EXPECT_FALSE(broken.Parse("東京", {}, &nodes));
  EXPECT_EQ(broken.ParseNBest("東京", {}), nullptr);

  // A misaligned copy of a good image is refused, not read.
  const AlignedBytes shifted(good, 2);
  EXPECT_FALSE(broken.Init(shifted.view().data(), shifted.view().size(),
                           std::make_unique<ReverseDictionaryCodec>()));

  EXPECT_FALSE(broken.Init(AlignedBytes(good).view().data(), good.size(), nullptr));
  EXPECT_EQ(broken.init_status().message(), "Failed to allocate codec.");

  JapaneseTokenizer none;
  EXPECT_FALSE(none.init_status().ok());
  EXPECT_FALSE(none.Parse("東京", {}, &nodes));

  tolva_testing::ScratchDir dir;
  JapaneseTokenizer missing(dir.Path("absent.data"), std::make_unique<ReverseDictionaryCodec>());
  EXPECT_THAT(missing.init_status().message(),
              HasSubstr("Failed to open the model file by mmap. Please ensure that your model "
                        "file is on local disk. Model path: "));

  // The same image from a file initialises and parses.
  JapaneseTokenizer from_file(dir.Write("model.data", good),
                              std::make_unique<ReverseDictionaryCodec>());
  ASSERT_TRUE(from_file.init_status().ok()) << from_file.init_status();
  ASSERT_TRUE(from_file.Parse("東京", {}, &nodes));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].reading, "とうきょう");
}

TEST(JapaneseTokenizerLatticeTest, KatakanaRuns) {
  Model model;
  ASSERT_TRUE(model.ok());
  // The run's node, and after it the unknown first character, whose node
  // comes first.
  EXPECT_THAT(model.BeginNodes("カー", 0), ElementsAre("カ/カ/100000", "カー/かー/100000"));
  // ー does not start a run: it becomes an unknown character of its own.
  EXPECT_THAT(model.BeginNodes("ーカ", 0), ElementsAre("ー/ー/100000"));
  // ・ ends a run.
  EXPECT_THAT(model.BeginNodes("カ・カ", 0), ElementsAre("カ/カ/100000", "カ/か/100000"));
  EXPECT_THAT(model.BeginNodes("カ・カ", 3), ElementsAre("・/・/100000"));
  // A dictionary word after a run: no unknown node.
  EXPECT_THAT(model.BeginNodes("カ東", 3), ElementsAre("東/ひがし/4000"));
}

TEST(JapaneseTokenizerLatticeTest, PositionsInsideACharacterGetNoNode) {
  Model model;
  ASSERT_TRUE(model.ok());
  model.BeginNodes("東京", 0);
  for (size_t pos : {1, 2, 4, 5}) EXPECT_EQ(model.lattice().begin_nodes(pos), nullptr) << pos;
  EXPECT_THAT(model.BeginNodes("東京", 0), ElementsAre("東京/とうきょう/3000", "東/ひがし/4000"));
}

TEST(JapaneseTokenizerLatticeTest, NoBoundaryConstraints) {
  Model model;
  ASSERT_TRUE(model.ok());
  // No node begins at 3; the unknown node at 0 reaches across it.
  const std::vector<SegmentationConstraint> inside = {Constraint(1, 3)};
  EXPECT_THAT(model.BeginNodes("ぬぬぬ", 0, inside), ElementsAre("ぬぬ/ぬぬ/100000"));
  EXPECT_EQ(model.lattice().begin_nodes(3), nullptr);
  // 東 would end at the no-boundary position: only 東京 remains.
  EXPECT_THAT(model.BeginNodes("東京", 0, inside), ElementsAre("東京/とうきょう/3000"));
}

TEST(JapaneseTokenizerLatticeTest, GeneratedKanjiNumbers) {
  Model model;
  ASSERT_TRUE(model.ok());
  // 千葉 is an exception: the dictionary's 千 only.
  EXPECT_THAT(model.BeginNodes("千葉", 0), ElementsAre("千/せん/5000"));
  // 千 before other text gets a generated piece with the unit's POS id.
  EXPECT_THAT(model.BeginNodes("千円", 0), ElementsAre("千/せん/550", "千/せん/5000"));
  EXPECT_EQ(model.lattice().begin_nodes(0)->lid, 9);

  // A counter suffix ends the chain with its POS id; the pieces after the
  // first follow only their predecessor.
  model.BeginNodes("三本", 0);
  const LatticeNode* san = model.lattice().begin_nodes(0);
  ASSERT_EQ(san->wcost, 550);
  EXPECT_EQ(san->lid, 11);
  const LatticeNode* hon = san->next;
  ASSERT_NE(hon, nullptr);
  EXPECT_EQ(hon->key, "本");
  EXPECT_EQ(hon->forced_prev, san);
  EXPECT_EQ(hon->wcost, 0);
  EXPECT_EQ(hon->lid, 27);
  EXPECT_EQ(hon->rid, 27);
  // The chain is cheaper than two unknown characters and read in order.
  EXPECT_EQ(model.Parse("三本"), "三:さん 本:ほん");
  std::unique_ptr<BestPathIterator> it = model.impl().ParseNBest("三本", {});
  ASSERT_NE(it, nullptr);
  // The first piece's 550, and 10 to reach EOS (left id 0).
  EXPECT_EQ(it->cost(), 560);
}

TEST(JapaneseTokenizerLatticeTest, SpaceAfterANumberInDigits) {
  std::vector<KenroReadingWord> words = Words();
  words.push_back({"1", "いち", 100, 4, 4});
  words.push_back({"12", "じゅうに", 100, 4, 4});
  Model model(words);
  ASSERT_TRUE(model.ok());
  model.BeginNodes("2 ", 1);
  ASSERT_NE(model.lattice().begin_nodes(1), nullptr);
  EXPECT_EQ(model.lattice().begin_nodes(1)->lid, 4);
  // The digit and the space read as one number.
  EXPECT_EQ(model.Parse("2 "), "2 :2 ");
  // After two competing numbers (12, and 2 after 1) the space stays unknown.
  model.BeginNodes("12 ", 2);
  EXPECT_EQ(model.lattice().begin_nodes(2)->lid, 0);
  model.BeginNodes("x ", 1);
  EXPECT_EQ(model.lattice().begin_nodes(1)->lid, 0);
}

TEST(JapaneseTokenizerLatticeTest, SentenceStartPenalty) {
  KenroDataSet d = BaseDataSet();
  KenroConnectionMatrix matrix(28);
  matrix.values[0][10] = 7;
  matrix.values[1][10] = 7;
  d.connection_data = tolva_testing::KenroConnectionMatrixImage(matrix);
  d.pos_range_tables[0] = {{10, 10}};
  Model model(Words(), d);
  ASSERT_TRUE(model.ok());
  EXPECT_EQ(model.impl().GetTransitionCost(0, 10), 7 + 1151);
  EXPECT_EQ(model.impl().GetTransitionCost(1, 10), 7);
  EXPECT_EQ(model.impl().GetTransitionCost(0, 11), 0);
}

TEST(JapaneseTokenizerLatticeTest, ReadingSpans) {
  Model model;
  ASSERT_TRUE(model.ok());
  EXPECT_EQ(model.Parse("東京"), "東京:とうきょう");
  // The reading picks the dearer dictionary path.
  EXPECT_EQ(model.Parse("東京", {Constraint(2, 0, 6, "ひがしきょう")}),
            "東:ひがし 京:きょう");
  // A reading no dictionary path spells ends with the whole-span node.
  EXPECT_EQ(model.Parse("東京", {Constraint(2, 0, 6, "とーきょー")}), "東京:とーきょー");
  // Text around the span is segmented as usual; the span keeps its reading.
  EXPECT_EQ(model.Parse("日本東京語", {Constraint(2, 6, 6, "ひがしきょう")}),
            "日本:にほん 東:ひがし 京:きょう 語:ご");
  // Accent marks are ignored when matching the reading, kept in the output.
  EXPECT_EQ(model.Parse("箸", {Constraint(2, 0, 3, "はし")}), "箸:はし_2");
}

TEST(JapaneseTokenizerParseTest, InputLimits) {
  Model model;
  ASSERT_TRUE(model.ok());
  LogCapture log;
  EXPECT_EQ(model.Parse(""), "(false)");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Input is empty"));
  std::string text;
  for (int i = 0; i < 682; ++i) text += "あ";
  text += "ab";
  ASSERT_EQ(text.size(), 2048u);
  EXPECT_NE(model.Parse(text), "(false)");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), IsEmpty());
  text += "c";
  EXPECT_EQ(model.Parse(text), "(false)");
  EXPECT_EQ(model.impl().ParseNBest(text, {}), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Input is too long", "Input is too long"));
  const int32_t saved = absl::GetFlag(FLAGS_japanese_tokenizer_max_input_byte_length);
  absl::SetFlag(&FLAGS_japanese_tokenizer_max_input_byte_length, 3);
  EXPECT_EQ(model.Parse("東"), "東:ひがし");
  EXPECT_EQ(model.Parse("東京"), "(false)");
  absl::SetFlag(&FLAGS_japanese_tokenizer_max_input_byte_length, saved);
}

TEST(JapaneseTokenizerParseTest, JoiningOfUnknownAndNumberPieces) {
  Model model;
  ASSERT_TRUE(model.ok());
  struct Case {
    const char* text;
    std::vector<SegmentationConstraint> constraints;
    const char* expected;
  } cases[] = {
      // Two unknown katakana pieces become one node.
      {"カ・カ", {}, "カ・カ:か・か"},
      {"ぬぬ", {}, "ぬぬ:ぬぬ"},
      // Lower case before upper case stays apart, either way round joins.
      {"xY", {}, "x:x Y:Y"},
      {"Xy", {}, "Xy:Xy"},
      // A boundary at the joint keeps the pieces apart.
      {"ぬぬ", {Constraint(0, 3)}, "ぬ:ぬ ぬ:ぬ"},
      // Digits join as a number, not with unknown text.
      {"12ぬ", {}, "12:12 ぬ:ぬ"},
      {"東ぬ", {}, "東:ひがし ぬ:ぬ"},
  };
  for (const Case& c : cases) EXPECT_EQ(model.Parse(c.text, c.constraints), c.expected) << c.text;
}

TEST(JapaneseTokenizerParseTest, PosStrings) {
  KenroDataSet d = BaseDataSet();
  d.pos_range_tables[27] = {{12, 12}};
  d.counter_suffix_pronunciation_types = {{"語\tご", "ゴ"}};
  std::vector<KenroReadingWord> words = Words();
  words.push_back({"零", "れい", 100, 0, kNoun});
  Model model(words, d);
  ASSERT_TRUE(model.ok());
  std::vector<Node> nodes;
  ASSERT_TRUE(model.impl().Parse("日本語ぬ零", {}, &nodes));
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0].left_pos, "pos10");
  EXPECT_EQ(nodes[1].left_pos, "名詞,接尾,助数詞,*,*,*,*,ゴ");
  EXPECT_EQ(nodes[1].right_pos, nodes[1].left_pos);
  EXPECT_EQ(nodes[2].left_pos, "UNKNOWN,*,*,*,*,*,*,*");
  EXPECT_EQ(nodes[3].left_pos, "不定,*,*,*,*,*,*,*");
  EXPECT_EQ(nodes[3].right_pos, "pos10");
  EXPECT_EQ(nodes[3].lid, 0);
  EXPECT_EQ(nodes[3].rid, kNoun);
}

TEST(JapaneseTokenizerParseTest, NBestCostsNeverDecrease) {
  Model model;
  ASSERT_TRUE(model.ok());
  std::unique_ptr<BestPathIterator> it = model.impl().ParseNBest("東京日本", {});
  ASSERT_NE(it, nullptr);
  std::vector<std::string> readings;
  std::vector<int> costs;
  std::vector<Node> nodes;
  for (; !it->Done(); it->Next()) {
    costs.push_back(it->cost());
    it->Get(&nodes);
    std::string reading;
    for (const Node& n : nodes) reading += n.reading;
    readings.push_back(reading);
  }
  EXPECT_THAT(readings, ElementsAre("とうきょうにほん", "ひがしきょうにほん"));
  // Word costs, and 10 to reach EOS (left id 0).
  EXPECT_THAT(costs, ElementsAre(6010, 11010));
}

TEST(SplitNodesTest, SplitsReadingsAtBars) {
  Node node;
  node.surface = "一昨日";
  node.reading = "a|b|c";
  node.left_pos = "left";
  node.right_pos = "right";
  node.lid = node.rid = 7;
  Node plain;
  plain.surface = "語";
  plain.reading = "ご";
  plain.lid = 3;
  std::vector<Node> out = {plain};
  SplitNodes({node, plain}, &out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].surface, "一昨日");
  EXPECT_EQ(out[1].surface, "*");
  EXPECT_EQ(out[2].surface, "*");
  EXPECT_EQ(out[0].reading + out[1].reading + out[2].reading, "abc");
  EXPECT_EQ(out[0].left_pos, "left");
  EXPECT_EQ(out[1].right_pos, "left");
  EXPECT_EQ(out[2].left_pos, "right");
  EXPECT_EQ(out[2].right_pos, "right");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i].lid + out[i].rid, 0);
  EXPECT_EQ(out[3].reading, "ご");
  EXPECT_EQ(out[3].lid, 3);
}

TEST(RemoveAccentInfoTest, Cases) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"はし", "はし"}, {"はし_2", "はし"}, {"a_1|b|c_x_3", "abc_x"}, {"_", ""}, {"", ""},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    RemoveAccentInfo(c.in, &out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

}  // namespace
}  // namespace tokenizer
}  // namespace i18n_kenro
