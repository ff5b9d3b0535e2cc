/*
 * Exercises the phrase tablet and its helpers on small hand-built inputs. Tablet tests share one
 * path: construct with feature functions, insert a source phrase, insert target options into the
 * map that call hands back, then read the tablet as text, as a message or through its maps.
 * Segment tests build tokens with optional reordering positions and check the words or annotations
 * that come out. Alignment tests treat a 64-bit word as an 8 by 8 bit matrix in which row r,
 * column c is bit 8 * r + c, and the expected constants follow from that rule.
 */
#include "nlp/kestrin/mt/phrase_tablet.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace kestrin_mt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Built on the first call and never deleted, so the returned reference stays valid until the
// process ends.
const kestrin_nlp::Config& EnFr() {
  static const kestrin_nlp::Config* config =
      new kestrin_nlp::Config(i18n::languages::ENGLISH, i18n::languages::FRENCH);
  return *config;
}

FF MakeFF(const std::string& name, double weight) {
  FF ff;
  ff.set_name(name);
  ff.add_weights(weight);
  return ff;
}

// Leaves source words, sparse features, alignments and filter reason at their defaults. Two
// targets with the same words are therefore equal in the map order, whatever `dense` holds.
TrgPhrase Target(std::vector<std::string> words, std::vector<double> dense) {
  TrgPhrase t;
  t.words = std::move(words);
  *t.ffs.mutable_dense() = std::move(dense);
  return t;
}

// A token with its surface and one REORDERING annotation per position.
nlp::Token* AddToken(nlp::Segment* segment, const std::string& surface,
                     std::vector<int> positions = {}) {
  nlp::Token* token = segment->add_token();
  token->set_raw(surface);
  token->set_surface(surface);
  // Each position gets an annotation of its own, so {1, 0} yields two REORDERING annotations and
  // not one with two labels. An empty list yields none.
  for (int p : positions) {
    nlp::TokenAnnotation* a = token->add_annotation();
    a->set_type(nlp::TokenAnnotation::REORDERING);
    a->add_label()->set_value(p);
  }
  // The segment owns the token. Protobuf keeps element pointers valid while further tokens are
  // added, so a caller may hold several of them at once.
  return token;
}

TEST(PhraseTabletTest, ToStringNamesFeaturesAfterTheFeatureFunctions) {
  PhraseTablet tablet(EnFr(), "a b", nlp::Segment(), {MakeFF("OFFLINE_PHRASE", 1)});
  // Without options there are no lines, although the tablet already has a sentence and a feature
  // function.
  EXPECT_THAT(tablet.ToString(), IsEmpty());
  PhraseTablet::InsertTrgPhrase(&tablet.InsertSrcPhrase(SrcPhrase{{"a", "b"}}),
                                Target({"x"}, {0.5}), 0.5f);
  EXPECT_THAT(tablet.ToString(), ElementsAre("a b\tx OFFLINE_PHRASE=0.5"));
}

TEST(PhraseTabletTest, ToStringValues) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.33333333333333331"},  // 15 digits do not read back
      {-2, "-2"},
      {1e300, "1e+300"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const Case& c : cases) {
    PhraseTablet tablet(EnFr(), "a", nlp::Segment(), {MakeFF("F", 1)});
    // The score passed here is 0, yet the expected text shows c.value: the printed number comes
    // from the dense features, not from the score.
    PhraseTablet::InsertTrgPhrase(&tablet.InsertSrcPhrase(SrcPhrase{{"a"}}),
                                  Target({"x"}, {c.value}), 0);
    EXPECT_THAT(tablet.ToString(), ElementsAre("a\tx F=" + c.text)) << c.text;
  }
  // Surplus features print under their index; no features, no items.
  PhraseTablet tablet(EnFr(), "a", nlp::Segment(), {MakeFF("F", 1)});
  auto& options = tablet.InsertSrcPhrase(SrcPhrase{{"a"}});
  PhraseTablet::InsertTrgPhrase(&options, Target({"x"}, {1, 2, 0.25}), 0);
  PhraseTablet::InsertTrgPhrase(&options, Target({"y", "z"}, {}), 0);
  EXPECT_THAT(tablet.ToString(), ElementsAre("a\tx F=1 1=2 2=0.25", "a\ty z"));
}

// The order decides which options share a map key. Features stay outside it, so options that
// differ in features alone collide, and inserting the second one has no effect.
TEST(PhraseTabletTest, OrderIgnoresFeatures) {
  TrgPhrase a = Target({"x"}, {1});
  TrgPhrase b = Target({"x"}, {2});
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  struct Case {
    const char* name;
    void (*change)(TrgPhrase*);
  };
  // Each change raises one field above its default, which shows that the field takes part in the
  // order. Bit 63 also shows that the alignment compares as unsigned: as a signed number it would
  // be negative and sort before 0.
  const Case cases[] = {
      {"words", [](TrgPhrase* t) { t->words.push_back("y"); }},
      {"source words", [](TrgPhrase* t) { t->source_words.push_back("s"); }},
      {"s2t", [](TrgPhrase* t) { t->alignment_s2t = uint64_t{1} << 63; }},
      {"t2s", [](TrgPhrase* t) { t->alignment_t2s = 1; }},
      {"filter reason", [](TrgPhrase* t) { t->filter_reason = TrgPhrasePB::DOMINATED; }},
  };
  for (const Case& c : cases) {
    TrgPhrase changed = a;
    c.change(&changed);
    // Both directions are checked because a map needs a strict order; a comparison that held both
    // ways would corrupt lookups.
    EXPECT_TRUE(a < changed) << c.name;
    EXPECT_FALSE(changed < a) << c.name;
  }
}

// Serializes, reads back and serializes again. Comparing the two byte strings catches a field lost
// in reading even where no single expectation names it.
TEST(PhraseTabletTest, SerializeRoundTrip) {
  nlp::Segment segment;
  AddToken(&segment, "a");
  PhraseTablet tablet(EnFr(), "a b", segment, {MakeFF("OFFLINE_PHRASE", 1), MakeFF("LM", 2)});
  TrgPhrase t = Target({"x", "y"}, {0.5, -1});
  t.source_words = {"a", "b"};
  // Index 9 goes in before index 3, so the sparse list is unsorted. Reading must keep that order
  // and must not mark the list as sorted.
  t.ffs.PushBackSparse({9, 2});
  t.ffs.PushBackSparse({3, 1});
  // Bits 0 and 9 are row 0, column 0 and row 1, column 1, so a pairs with x and b with y. A
  // diagonal matrix is its own transpose, so both directions hold 0x0201.
  t.alignment_s2t = 0x0201;
  t.alignment_t2s = TransposeAlignment(0x0201);
  t.filter_reason = TrgPhrasePB::REACTIVATED;
  PhraseTablet::InsertTrgPhrase(&tablet.InsertSrcPhrase(SrcPhrase{{"a", "b"}}), t, 0.25f);
  // Inserted second, but the shorter phrase sorts first and becomes item 0 of the message.
  PhraseTablet::InsertTrgPhrase(&tablet.InsertSrcPhrase(SrcPhrase{{"a"}}), Target({}, {}), -1.5f);

  PhraseTabletPB pb;
  tablet.Serialize(&pb);
  ASSERT_EQ(pb.item_size(), 2);
  EXPECT_THAT(pb.item(0).src_phrase().words(), ElementsAre("a"));  // map order
  // This option has no words, no features and an untouched filter reason, yet both fields are
  // present: writing them does not depend on their content.
  EXPECT_TRUE(pb.item(0).trg_phrases(0).has_ffs());
  EXPECT_TRUE(pb.item(0).trg_phrases(0).has_filter_reason());
  EXPECT_EQ(pb.config(), EnFr().label());
  EXPECT_EQ(pb.ffs_size(), 2);

  absl::StatusOr<PhraseTablet> back = PhraseTablet::Deserialize(pb);
  ASSERT_TRUE(back.ok()) << back.status();
  PhraseTabletPB again;
  back->Serialize(&again);
  EXPECT_EQ(again.SerializeAsString(), pb.SerializeAsString());
  EXPECT_EQ(back->config(), EnFr());
  EXPECT_EQ(back->sentence(), "a b");
  const TrgPhrase& read = back->phrases().at(SrcPhrase{{"a", "b"}}).begin()->first;
  EXPECT_EQ(read.ffs.sparse(), t.ffs.sparse());
  EXPECT_FALSE(read.ffs.sorted());
  EXPECT_EQ(back->phrases().at(SrcPhrase{{"a", "b"}}).begin()->second, 0.25f);

  // The constructor reads the same message as Deserialize but has no status to return, so it suits
  // messages known to be valid; a bad configuration stops the process.
  const PhraseTablet constructed(pb);
  EXPECT_EQ(constructed.phrases().size(), 2u);
}

// Two items name the same source phrase, the first with x and y, the second with x and z. They
// merge into one entry holding x, y and z, and the earlier x is kept.
TEST(PhraseTabletTest, DeserializeKeepsTheFirstOfEqualOptionsAndMergesItems) {
  PhraseTabletPB pb;
  pb.set_config(EnFr().label());
  for (double score : {1.0, 2.0}) {
    PhraseTabletPB::Item* item = pb.add_item();
    item->mutable_src_phrase()->add_words("a");
    TrgPhrasePB* t = item->add_trg_phrases();
    t->add_words("x");
    // Feature and score carry the same number, so the checks below can tell that both belong to
    // the first x.
    t->mutable_ffs()->add_dense(score);
    t->set_score(score);
    item->add_trg_phrases()->add_words(score == 1 ? "y" : "z");
  }
  absl::StatusOr<PhraseTablet> tablet = PhraseTablet::Deserialize(pb);
  ASSERT_TRUE(tablet.ok()) << tablet.status();
  ASSERT_EQ(tablet->phrases().size(), 1u);
  const PhraseTablet::TrgPhrases& options = tablet->phrases().begin()->second;
  ASSERT_EQ(options.size(), 3u);
  // x sorts before y and z, so begin() is the option that occurred twice.
  EXPECT_EQ(options.begin()->second, 1.0f);
  EXPECT_THAT(options.begin()->first.ffs.dense(), ElementsAre(1.0));
}

TEST(PhraseTabletTest, DeserializeRefusesAConfigurationThatDoesNotParse) {
  // The second text lacks a target language and the third names one that is not accepted. The
  // caller gets a status for these, not a stopped process.
  for (const char* config : {"", "mttrain_srclang=en", "mttrain_srclang=en,mttrain_trglang=xx"}) {
    PhraseTabletPB pb;
    pb.set_config(config);
    pb.add_item()->mutable_src_phrase()->add_words("a");
    absl::StatusOr<PhraseTablet> tablet = PhraseTablet::Deserialize(pb);
    EXPECT_EQ(tablet.status().code(), absl::StatusCode::kInvalidArgument) << config;
  }
}

TEST(PhraseTabletDeathTest, ConstructorFromAMessageStopsOnABadConfiguration) {
  // The braces matter: with parentheses this statement would declare a function and construct
  // nothing. The death test runs it in a child process and matches the text against its error
  // output.
  EXPECT_DEATH(PhraseTablet{PhraseTabletPB()}, "mttrain_");
}

TEST(PhraseTabletTest, MoveTakesTheOptionsAndCopyKeepsThem) {
  PhraseTablet tablet(EnFr(), "a", nlp::Segment(), {MakeFF("F", 1)});
  PhraseTablet::InsertTrgPhrase(&tablet.InsertSrcPhrase(SrcPhrase{{"a"}}), Target({"x"}, {}), 1);
  PhraseTablet copy(tablet);
  EXPECT_EQ(copy.phrases().size(), 1u);
  PhraseTablet moved(std::move(tablet));
  EXPECT_EQ(moved.phrases().size(), 1u);
  // The options leave the source tablet while its sentence stays behind, so a moved-from tablet is
  // not blank throughout.
  EXPECT_TRUE(tablet.phrases().empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(tablet.sentence(), "a");
  EXPECT_EQ(moved.ffs().size(), 1u);
  // A target phrase is inserted once; the first score stays.
  auto& options = moved.InsertSrcPhrase(SrcPhrase{{"a"}});
  // The new x differs from the stored one in features and score alone, which the order ignores.
  // The key is taken, so the call returns false and score 9 is dropped.
  EXPECT_FALSE(PhraseTablet::InsertTrgPhrase(&options, Target({"x"}, {3}), 9));
  EXPECT_EQ(options.begin()->second, 1.0f);
}

// Surfaces are split at blanks and empty pieces dropped. With `reordered`, tokens are first placed
// in the slots their annotations name, so positions count tokens and not words: a in slot 1 and "b
// c" in slot 0 give b, c, a.
TEST(SegmentHelpersTest, SurfaceWords) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<int>>> tokens;
    bool reordered;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"one space", {{"a b", {}}}, false, {"a", "b"}},
      {"two spaces", {{"a  b", {}}}, false, {"a", "b"}},
      {"empty surface", {{"", {}}, {"c", {}}}, false, {"c"}},
      {"no reordering, reordered", {{"a", {}}, {"b", {}}}, true, {"a", "b"}},
      {"reordered", {{"a", {1}}, {"b c", {0}}}, true, {"b", "c", "a"}},
      {"reordering ignored", {{"a", {1}}, {"b c", {0}}}, false, {"a", "b", "c"}},
      {"first annotation counts", {{"a", {1, 0}}, {"b", {0, 1}}}, true, {"b", "a"}},
      // The second token takes slot 0; slot 1 stays empty.
      {"repeated position", {{"a", {0}}, {"b", {0}}}, true, {"b"}},
  };
  for (const Case& c : cases) {
    nlp::Segment segment;
    for (const auto& [surface, positions] : c.tokens) AddToken(&segment, surface, positions);
    absl::StatusOr<std::vector<std::string>> words = GetSurfaceTokens(segment, c.reordered);
    ASSERT_TRUE(words.ok()) << c.name << ": " << words.status();
    EXPECT_EQ(*words, c.words) << c.name;
  }
  nlp::Segment segment;
  AddToken(&segment, "a b");
  // Raw text comes back whole, one entry per token, without the split at blanks that surfaces go
  // through.
  EXPECT_THAT(GetRawTokens(segment), ElementsAre("a b"));
}

// Two tokens give slots 0 and 1, so 2 is the first position past the end. Both helpers have to
// report it as a status before using it as an index.
TEST(SegmentHelpersTest, PositionOutsideTheTokensIsAnError) {
  for (int p : {-1, 2, 1 << 30}) {
    nlp::Segment segment;
    AddToken(&segment, "a", {p});
    AddToken(&segment, "b");
    EXPECT_EQ(GetSurfaceTokens(segment, true).status().code(), absl::StatusCode::kOutOfRange) << p;
    EXPECT_EQ(GetTokenAnnotations(segment, nlp::TokenAnnotation::RIFT_GROUPS, true, true)
                  .status()
                  .code(),
              absl::StatusCode::kOutOfRange)
        << p;
    // Without reordering the positions play no part, so the same segment is accepted.
    EXPECT_TRUE(GetSurfaceTokens(segment, false).ok()) << p;
  }
  // A REORDERING annotation without a value keeps the token where it is.
  nlp::Segment segment;
  AddToken(&segment, "a")->add_annotation()->set_type(nlp::TokenAnnotation::REORDERING);
  // The first token falls back to its own index 0 and b asks for slot 0 as well. The later token
  // wins, and slot 1 contributes no words.
  AddToken(&segment, "b", {0});
  EXPECT_THAT(*GetSurfaceTokens(segment, true), ElementsAre("b"));
}

// The slots order the tokens as second, third, first. Each word receives the annotation of its
// token, or null when the token has none of the requested type.
TEST(SegmentHelpersTest, TokenAnnotationsOnePerWord) {
  nlp::Segment segment;
  nlp::Token* first = AddToken(&segment, "a b", {2});
  nlp::Token* second = AddToken(&segment, "c", {0});
  AddToken(&segment, "d\te", {1});  // no RIFT_GROUPS annotation
  first->add_annotation()->set_type(nlp::TokenAnnotation::RIFT_GROUPS);
  first->add_annotation()->set_type(nlp::TokenAnnotation::RIFT_GROUPS);
  second->add_annotation()->set_type(nlp::TokenAnnotation::RIFT_GROUPS);
  // Index 0 is the REORDERING annotation from AddToken, so index 1 is the first RIFT_GROUPS one;
  // the second such annotation of the first token is not used. The expectations compare pointers,
  // so results must refer into the segment and not to copies.
  const nlp::TokenAnnotation* a1 = &first->annotation(1);
  const nlp::TokenAnnotation* a2 = &second->annotation(1);

  auto spaces = GetTokenAnnotations(segment, nlp::TokenAnnotation::RIFT_GROUPS, true, true);
  ASSERT_TRUE(spaces.ok());
  EXPECT_THAT(*spaces, ElementsAre(a2, nullptr, a1, a1));
  // The last argument picks the separator: true splits at blanks, false at tabs. Here d and e
  // become two words and "a b" stays one, so null appears twice and a1 once.
  auto tabs = GetTokenAnnotations(segment, nlp::TokenAnnotation::RIFT_GROUPS, true, false);
  ASSERT_TRUE(tabs.ok());
  EXPECT_THAT(*tabs, ElementsAre(a2, nullptr, nullptr, a1));
  auto in_order = GetTokenAnnotations(segment, nlp::TokenAnnotation::RIFT_GROUPS, false, true);
  ASSERT_TRUE(in_order.ok());
  EXPECT_THAT(*in_order, ElementsAre(a1, a1, a2, nullptr));

  // A repeated position: the overwritten token's words are left out, so the
  // list stays in step with GetSurfaceTokens.
  nlp::Segment repeated;
  AddToken(&repeated, "a b", {0})->add_annotation()->set_type(nlp::TokenAnnotation::RIFT_GROUPS);
  // This token takes slot 0 from "a b" and has no RIFT_GROUPS annotation, so a single null
  // remains. Keeping the overwritten words would give three entries.
  AddToken(&repeated, "c", {0});
  auto annotations = GetTokenAnnotations(repeated, nlp::TokenAnnotation::RIFT_GROUPS, true, true);
  ASSERT_TRUE(annotations.ok());
  EXPECT_EQ(annotations->size(), GetSurfaceTokens(repeated, true)->size());
  EXPECT_THAT(*annotations, ElementsAre(nullptr));
}

// 65536 is bit 16, hence row 2, column 0; transposed it is row 0, column 2, which is bit 2, or 4.
// Rows without a set bit are left out of the map form, so 0 gives an empty map.
TEST(AlignmentTest, WordToMapAndTranspose) {
  EXPECT_EQ(PhraseAlignment(uint64_t{65536}), (std::map<int, std::set<int>>{{2, {0}}}));
  EXPECT_THAT(PhraseAlignment(uint64_t{0}), IsEmpty());
  EXPECT_EQ(PhraseAlignment(~uint64_t{0}).size(), 8u);
  EXPECT_EQ(TransposeAlignment(65536), 4u);
  // Transposing twice, and converting to a map and back, must each return the same word.
  // 0x8000000000000001 sets the opposite corners (0, 0) and (7, 7).
  for (uint64_t w : {uint64_t{0}, uint64_t{65536}, uint64_t{0x8000000000000001},
                     uint64_t{0x0123456789abcdef}}) {
    EXPECT_EQ(TransposeAlignment(TransposeAlignment(w)), w) << w;
    EXPECT_EQ(PhraseAlignment(PhraseAlignment(w)), w) << w;
  }
  // Row 0, column 7 moves to row 7, column 0, and 8 * 7 + 0 = 56.
  EXPECT_EQ(TransposeAlignment(uint64_t{1} << 7), uint64_t{1} << 56);
}

// The outer index is the row. More than eight rows, or more than eight values in a row, make the
// whole word 0, while a column above 7 is just skipped. For {0, 3}, {}, {7}, row 0 gives 1 + 8 = 9
// and row 2 gives bit 23, together 0x800009.
TEST(AlignmentTest, ListsToWord) {
  using Lists = std::vector<std::vector<uint16_t>>;
  struct Case {
    const char* name;
    Lists lists;
    uint64_t word;
  };
  const Case cases[] = {
      {"three rows", {{0, 3}, {}, {7}}, 0x800009},
      {"empty", {}, 0},
      {"nine rows", Lists(9, {0}), 0},
      {"eight rows", Lists(8, {0}), 0x0101010101010101},
      {"column 9 ignored", {{1, 9}}, 2},
      {"nine values", {{0, 1, 2, 3, 4, 5, 6, 7, 7}}, 0},
      {"duplicates", {{1, 1}}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(PhraseAlignment(c.lists), c.word) << c.name;
}

// A row outside 0-7 voids the whole word, even when another row is valid, as "row -1" shows.
// Columns need their own check: column 8 of row 0 would otherwise land on bit 8, which is row 1,
// column 0.
TEST(AlignmentTest, MapToWord) {
  using Map = std::map<int, std::set<int>>;
  struct Case {
    const char* name;
    Map map;
    uint64_t word;
  };
  const Case cases[] = {
      {"two rows", {{0, {1}}, {2, {0}}}, 0x10002},
      {"empty", {}, 0},
      {"row 8", {{8, {0}}}, 0},
      {"row -1", {{-1, {0}}, {0, {1}}}, 0},
      {"row 7", {{7, {7}}}, uint64_t{1} << 63},
      // Columns outside 0-7 are ignored, as in the list form.
      {"column 8", {{0, {1, 8}}}, 2},
      {"column -1", {{1, {-1, 0}}}, 0x100},
  };
  for (const Case& c : cases) EXPECT_EQ(PhraseAlignment(c.map), c.word) << c.name;
}

TEST(AlignmentTest, PhraseAlignmentLists) {
  TrgPhrase t;
  t.source_words = {"a", "b"};
  t.words = {"x", "y", "z"};
  // Row 0 sets bits 0 and 2, row 1 sets bit 9, so the word is 0x205. The order 2, 0 is lost in the
  // bits, and the lists come back ascending.
  t.alignment_s2t = PhraseAlignment(std::vector<std::vector<uint16_t>>{{2, 0}, {1}});
  t.alignment_t2s = TransposeAlignment(t.alignment_s2t);
  // One list per word of the side being read: two for the source, three for the target.
  EXPECT_THAT(PhraseAlignmentS2T(t), ElementsAre(ElementsAre(0, 2), ElementsAre(1)));
  EXPECT_THAT(PhraseAlignmentT2S(t),
              ElementsAre(ElementsAre(0), ElementsAre(1), ElementsAre(0)));
  // Nine words do not fit the eight rows or columns, so both directions give no lists at all, even
  // though the alignment bits are unchanged.
  t.words.resize(9, "w");
  EXPECT_THAT(PhraseAlignmentS2T(t), IsEmpty());
  EXPECT_THAT(PhraseAlignmentT2S(t), IsEmpty());
  // Shortens the target again, so that the source length alone causes the empty results below.
  t.words.resize(1);
  t.source_words.resize(9, "s");
  EXPECT_THAT(PhraseAlignmentS2T(t), IsEmpty());
  EXPECT_THAT(PhraseAlignmentT2S(t), IsEmpty());
}

}  // namespace
}  // namespace kestrin_mt
