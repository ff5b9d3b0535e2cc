// Segmentation rules on small hand-made models, each checked against
// spm_encode running the same model file.
#include "compat/sentencepiece/internal/model.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "compat/sentencepiece/sentencepiece.pb.h"
#include "compat/sentencepiece/sentencepiece_model.pb.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sentencepiece_processor.h"

namespace sentencepiece {
namespace {

using ::testing::HasSubstr;
using PieceType = ModelProto::SentencePiece;

struct HandPiece {
  const char* text;
  float score;
  PieceType::Type type = PieceType::NORMAL;
};

// <unk>, <s>, </s>, then `pieces`; identity normalization, no dummy space.
ModelProto HandMadeModel(TrainerSpec::ModelType type,
                         const std::vector<HandPiece>& pieces) {
  ModelProto proto;
  auto add = [&proto](const char* text, float score, PieceType::Type t) {
    PieceType* p = proto.add_pieces();
    p->set_piece(text);
    p->set_score(score);
    p->set_type(t);
  };
  // These three take ids 0 to 2, so the first hand-made piece has id 3; MalformedModelsAreRefused
  // relies on that when it edits entry 3.
  add("<unk>", 0, PieceType::UNKNOWN);
  add("<s>", 0, PieceType::CONTROL);
  add("</s>", 0, PieceType::CONTROL);
  for (const HandPiece& p : pieces) add(p.text, p.score, p.type);
  proto.mutable_trainer_spec()->set_model_type(type);
  proto.mutable_trainer_spec()->set_vocab_size(proto.pieces_size());
  proto.mutable_normalizer_spec()->set_name("identity");
  proto.mutable_normalizer_spec()->set_add_dummy_prefix(false);
  return proto;
}

// Our pieces for each line against spm_encode's on the same model.
void ExpectSameAsSpmEncode(const ModelProto& proto,
                           const std::vector<std::string>& lines) {
  static const std::string dir = SpmTestDir();
  static int count = 0;
  const std::string path = absl::StrCat(dir, "/hand", count++, ".model");
  // The stream is a temporary, so it is closed and flushed at the end of this statement, before
  // spm_encode opens the file.
  std::ofstream(path, std::ios::binary) << proto.SerializeAsString();
  const absl::StatusOr<std::string> want = RunSpmToolForTest(
      {"spm_encode", "--model=" + path}, absl::StrJoin(lines, "\n") + "\n");
  ASSERT_TRUE(want.ok()) << want.status();
  SentencePieceProcessor sp;
  ASSERT_TRUE(sp.LoadFromSerializedProto(proto.SerializeAsString()).ok());
  std::string got;
  for (const std::string& line : lines) {
    std::vector<std::string> pieces;
    ASSERT_TRUE(sp.Encode(line, &pieces).ok());
    absl::StrAppend(&got, absl::StrJoin(pieces, " "), "\n");
  }
  EXPECT_EQ(got, *want) << proto.ShortDebugString();
}

// Every piece that starts a text, shortest first, against a search of
// every piece: nested pieces, shared starts, pieces that branch in the
// middle of a multi-byte character, and pieces of a thousand bytes that
// differ only at their end.
TEST(PieceTrieTest, FindsEveryPieceThatStartsATextShortestFirst) {
  std::mt19937 random(7);
  // The third and fourth units share their first byte, \xC3, so pieces built from them can make
  // the trie branch inside a character.
  const std::vector<std::string> units = {"a", "b", "\xC3\xA9", "\xC3\xA8", "\xE2\x96\x81"};
  const auto random_text = [&](int units_long) {
    std::string text;
    for (int i = 0; i < units_long; ++i) text += units[random() % units.size()];
    return text;
  };
  std::vector<std::string> texts = {"a", "ab", "abb", "b", "\xC3\xA9", "\xC3\xA8\x61"};
  const std::string long_start = random_text(300);
  // Two pieces that agree for at least 300 bytes and differ only in the last one, where the trie
  // has to branch.
  for (char end : {'a', 'b'}) texts.push_back(long_start + std::string(1, end));
  while (texts.size() < 400) texts.push_back(random_text(1 + random() % 8));
  // PieceTrie needs distinct texts, and unique drops only neighbours, hence the sort. The pieces
  // below view these strings, so texts must stay unchanged while the trie is in use.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  std::vector<std::pair<absl::string_view, int>> pieces;
  for (size_t id = 0; id < texts.size(); ++id) pieces.emplace_back(texts[id], static_cast<int>(id));
  std::shuffle(pieces.begin(), pieces.end(), random);
  const internal::PieceTrie trie(pieces);

  // The input ending in c leaves the trie just where the two long pieces branch, and the cut one
  // may end in the middle of an edge; in both cases only pieces completed before that point count.
  std::vector<std::string> inputs = {"", "abbb", long_start + "a", long_start + "c",
                                     long_start.substr(0, 500)};
  for (int i = 0; i < 300; ++i) inputs.push_back(random_text(random() % 12));
  for (const std::string& input : inputs) {
    // Pairs are (length, id), so sorting puts the shortest first. Two pieces that start the same
    // input cannot have equal lengths, as they would be the same text, so the order is unique.
    std::vector<std::pair<size_t, int>> want;
    for (size_t id = 0; id < texts.size(); ++id) {
      if (!absl::StartsWith(input, texts[id])) continue;
      want.emplace_back(texts[id].size(), static_cast<int>(id));
    }
    std::sort(want.begin(), want.end());
    std::vector<std::pair<size_t, int>> found;
    // Left unsorted, so that the comparison checks the order of the calls as well as the set.
    trie.ForEachPrefix(input, [&found](int id, size_t length) { found.emplace_back(length, id); });
    EXPECT_EQ(found, want) << input.size() << " bytes: " << input.substr(0, 40);
  }
  // Without pieces nothing is found.
  int calls = 0;
  // Two different paths: a default trie has no nodes at all, while one built from an empty list
  // has a root whose edges are all absent.
  internal::PieceTrie().ForEachPrefix("ab", [&calls](int, size_t) { ++calls; });
  internal::PieceTrie(std::vector<std::pair<absl::string_view, int>>())
      .ForEachPrefix("ab", [&calls](int, size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(SpmModelTest, UserDefinedPiecesOutscoreTheirSplits) {
  // A user-defined piece scores its length times the best normal score
  // (at least 0), less 0.1.
  for (const auto& [a, b] :
       {std::pair{-10.0f, -10.0f}, {3.0f, -1.0f}, {6.0f, 6.0f}}) {
    // By that formula "ab" scores 2 * 0 - 0.1 = -0.1 against -20 for its split, then 2 * 3 - 0.1 =
    // 5.9 against 2, then 2 * 6 - 0.1 = 11.9 against 12. The last piece stands for the space in "a
    // b".
    ExpectSameAsSpmEncode(
        HandMadeModel(TrainerSpec::UNIGRAM, {{"ab", 0, PieceType::USER_DEFINED},
                                             {"a", a},
                                             {"b", b},
                                             {"aba", -10},
                                             {"\xE2\x96\x81", -10}}),
        {"abab", "ab", "abb", "ba", "a b"});
  }
}

TEST(SpmModelTest, BpeMergesTheBestPairLeftmostFirst) {
  const ModelProto bpe = HandMadeModel(TrainerSpec::BPE, {{"a", -10},
                                                          {"b", -10},
                                                          {"c", -10},
                                                          {"ab", -1},
                                                          {"bc", -1},
                                                          {"abc", -2},
                                                          {"ca", -0.5},
                                                          {"aa", -3}});
  // In "abcabc" the middle "ca" merges first at -0.5, which takes a letter from each "abc" and
  // leaves ab, ca, bc. In "aaaa" the leftmost pair merges first, the middle one is then stale, and
  // the result is aa, aa. The x in "xabx" is in no piece, so nothing merges with it.
  ExpectSameAsSpmEncode(
      bpe, {"abc", "abcabc", "bcab", "aabbcc", "aaaa", "cab", "xabx", "a"});
  // Without "abc" the tie between "ab" and "bc" decides.
  const ModelProto tie = HandMadeModel(
      TrainerSpec::BPE,
      {{"a", -10}, {"b", -10}, {"c", -10}, {"ab", -1}, {"bc", -1}});
  // The left pair wins the tie: "abc" gives ab, c and "bcabc" gives bc, ab, c.
  ExpectSameAsSpmEncode(tie, {"abc", "abcbc", "bcabc", "ababc"});
}

TEST(SpmModelTest, UnusedPiecesAreSplitBackOrSkipped) {
  // BPE merges through an unused piece and splits what stays of it; the
  // unigram model never uses one.
  const std::vector<HandPiece> pieces = {
      {"a", -10},  {"b", -10}, {"c", -10}, {"ab", -1, PieceType::UNUSED},
      {"abc", -2}, {"bc", -5}};
  // "abc" goes through the unused "ab" at -1, ahead of "bc" at -5, and ends as the whole piece. In
  // "abcab" the trailing "ab" can merge no further and is split back into a, b.
  ExpectSameAsSpmEncode(HandMadeModel(TrainerSpec::BPE, pieces),
                        {"abc", "ab", "abab", "abcab", "cabc"});
  ExpectSameAsSpmEncode(HandMadeModel(TrainerSpec::UNIGRAM, pieces),
                        {"abc", "ab", "abab", "abcab", "cabc"});
}

TEST(SpmModelTest, SplitBackPiecesKeepTheirOwnOffsets) {
  // Each "ab" of the text is merged and split back; the halves of the first
  // once carried the offsets of the last.
  const ModelProto bpe = HandMadeModel(
      TrainerSpec::BPE, {{"a", -10}, {"b", -10}, {"ab", -1, PieceType::UNUSED}});
  SentencePieceProcessor sp;
  ASSERT_TRUE(sp.LoadFromSerializedProto(bpe.SerializeAsString()).ok());
  SentencePieceText spt;
  // Both copies of "ab" share one key in the BPE model's unmerge map, whose value comes from the
  // later copy; only the cut length, 1, may be taken from it.
  ASSERT_TRUE(sp.Encode("abab", &spt).ok());
  ASSERT_EQ(spt.pieces_size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(spt.pieces(i).piece(), i % 2 == 0 ? "a" : "b");
    // Offsets tell the two copies apart where the texts cannot: halves taken from the later copy
    // would put the first "a" at 2.
    EXPECT_EQ(spt.pieces(i).begin(), static_cast<uint32_t>(i)) << i;
    EXPECT_EQ(spt.pieces(i).end(), static_cast<uint32_t>(i + 1)) << i;
  }
}

TEST(SpmModelTest, MalformedModelsAreRefused) {
  const ModelProto good = HandMadeModel(TrainerSpec::UNIGRAM, {{"a", -1}});
  struct Case {
    const char* name;
    ModelProto proto;
    absl::StatusCode code;
    const char* message;
  };
  std::vector<Case> cases;
  // Copies the good model before editing it, so that no case sees another's edit.
  auto with = [&](const char* name, absl::StatusCode code, const char* message,
                  auto edit) {
    ModelProto p = good;
    edit(&p);
    cases.push_back({name, p, code, message});
  };
  using enum absl::StatusCode;
  with("no pieces", kInvalidArgument, "no pieces",
       [](ModelProto* p) { p->clear_pieces(); });
  with("empty piece", kInvalidArgument, "empty",
       [](ModelProto* p) { p->add_pieces()->set_piece(""); });
  with("repeated piece", kInvalidArgument, "twice",
       [](ModelProto* p) { p->add_pieces()->set_piece("a"); });
  with("two unknown", kInvalidArgument, "two unknown", [](ModelProto* p) {
    auto* x = p->add_pieces();
    x->set_piece("<unk2>");
    x->set_type(PieceType::UNKNOWN);
  });
  with("no unknown", kInvalidArgument, "no unknown", [](ModelProto* p) {
    p->mutable_pieces(0)->set_type(PieceType::CONTROL);
  });
  with("byte without fallback", kInvalidArgument, "byte_fallback",
       [](ModelProto* p) {
         auto* x = p->add_pieces();
         x->set_piece("<0x41>");
         x->set_type(PieceType::BYTE);
       });
  with("fallback without bytes", kInvalidArgument, "no piece for byte",
       [](ModelProto* p) {
         p->mutable_trainer_spec()->set_byte_fallback(true);
       });
  with("bad byte piece", kInvalidArgument, "names no byte", [](ModelProto* p) {
    p->mutable_trainer_spec()->set_byte_fallback(true);
    auto* x = p->add_pieces();
    // Six bytes in the right frame, but Z is no hex digit. The loop over the pieces refuses it
    // before the check that all 256 bytes are present.
    x->set_piece("<0xZZ>");
    x->set_type(PieceType::BYTE);
  });
  // Pieces longer than any sentence a model takes.
  with("piece of 1025 bytes", kInvalidArgument,
       "Entry 4 of the vocabulary is 1025 bytes long", [](ModelProto* p) {
         // Appended after the four entries of the good model, hence entry 4 in the message; the
         // next case replaces entry 3 instead.
         p->add_pieces()->set_piece(std::string(1025, 'b'));
       });
  with("piece of 1 MiB", kInvalidArgument, "1048576 bytes long",
       [](ModelProto* p) {
         p->mutable_pieces(3)->set_piece(std::string(1 << 20, 'b'));
       });
  // A model larger than any vocabulary is refused before its pieces are
  // read, however short each of them is.
  with("piece of 4 MiB", kInvalidArgument,
       "more than the 4194304 bytes of any vocabulary", [](ModelProto* p) {
         // 4 << 20 is 4194304, so this text alone fills the limit and the rest of the model takes
         // it over.
         p->mutable_pieces(3)->set_piece(std::string(4 << 20, 'b'));
       });
  with("5,000 pieces of 1,000 bytes", kInvalidArgument,
       "more than the 4194304 bytes of any vocabulary", [](ModelProto* p) {
         for (int i = 0; i < 5000; ++i) {
           // The number in front keeps the pieces distinct. Each is 997 to 1000 bytes, shorter
           // than the 1025 refused above, but together they hold over 4.98 million.
           p->add_pieces()->set_piece(absl::StrCat(i, std::string(996, 'p')));
         }
       });
  // Pieces that are not text.
  with("piece of invalid UTF-8", kInvalidArgument,
       "Entry 3 of the vocabulary is not valid UTF-8 at byte 2",
       [](ModelProto* p) { p->mutable_pieces(3)->set_piece("He\xECllo"); });
  with("piece holding a NUL", kInvalidArgument,
       "Entry 3 of the vocabulary holds a NUL at byte 0", [](ModelProto* p) {
         // The length is given because the text starts with a NUL, where a plain C string would
         // end: 1 + 3 + 5 = 9 bytes.
         p->mutable_pieces(3)->set_piece(std::string("\0\xE2\x96\x81Korea", 9));
       });
  with("score not a number", kInvalidArgument, "finite",
       [](ModelProto* p) { p->mutable_pieces(3)->set_score(std::nanf("")); });
  with("word model", kUnimplemented, "WORD", [](ModelProto* p) {
    p->mutable_trainer_spec()->set_model_type(TrainerSpec::WORD);
  });
  with("denormalizer", kUnimplemented, "denormalization", [](ModelProto* p) {
    p->mutable_denormalizer_spec()->set_precompiled_charsmap("xxxx");
  });
  with("broken charsmap", kInvalidArgument, "precompiled_charsmap",
       [](ModelProto* p) {
         p->mutable_normalizer_spec()->set_precompiled_charsmap(
             "\xFF\xFF\x00\x00", 4);
       });
  // The count comes from the samples of the model being refused (read after
  // it was dropped, which tools/sanitize reports).
  with("failing self-test", kInternal, "fails 1 of its 1 self-test samples",
       [](ModelProto* p) {
    auto* sample = p->mutable_self_test_data()->add_samples();
    // The model's only normal piece is "a", so "aa" comes out as two pieces and cannot match this
    // expected text.
    sample->set_input("aa");
    sample->set_expected("aa");
  });

  for (const Case& c : cases) {
    SentencePieceProcessor sp;
    const absl::Status s =
        sp.LoadFromSerializedProto(c.proto.SerializeAsString());
    EXPECT_EQ(s.code(), c.code) << c.name << ": " << s;
    EXPECT_THAT(s.message(), HasSubstr(c.message)) << c.name;
    // After a failed load the processor's own status says that it is not ready, whatever error the
    // load returned, and encoding must fail too.
    EXPECT_EQ(sp.status().code(), absl::StatusCode::kFailedPrecondition)
        << c.name;
    std::vector<int> ids;
    EXPECT_FALSE(sp.Encode("a", &ids).ok()) << c.name;
  }
  SentencePieceProcessor sp;
  // A good model goes in first, so that the next checks show what a failed load does to a model
  // already in place.
  EXPECT_TRUE(sp.LoadFromSerializedProto(good.SerializeAsString()).ok());
  EXPECT_EQ(sp.LoadFromSerializedProto("\xFF\xFF garbage").code(),
            absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(sp.GetPieceSize(), 0);  // the failed load left no model
  EXPECT_EQ(sp.Load("/nonexistent/m.model").code(),
            absl::StatusCode::kNotFound);
}

TEST(SpmModelTest, DamagedModelFilesNeverCrash) {
  std::string error;
  // With the hard limit off, training may settle for fewer than 300 pieces instead of failing on a
  // small corpus.
  const std::string path = CachedSpmModelForTest(
      {"--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false"},
      &error);
  ASSERT_FALSE(path.empty()) << error;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  std::mt19937 rng(5);
  int loaded = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bad = bytes;
    if (round % 3 == 0) bad.resize(rng() % bad.size());
    for (int k = 0; k < 1 + round % 5; ++k) {
      bad[rng() % bad.size()] = static_cast<char>(rng());
    }
    SentencePieceProcessor sp;
    if (!sp.LoadFromSerializedProto(bad).ok()) continue;
    ++loaded;
    // A damaged model that still loads may encode badly or fail, so the statuses are ignored and
    // the test asks only that the calls return. The ids go back through Decode so that the damaged
    // table is read in both directions.
    std::vector<int> ids;
    SentencePieceText spt;
    (void)sp.Encode("hello w\xC3\xB6rld \xE6\x9D\xB1\xE4\xBA\xAC", &spt);
    for (const auto& piece : spt.pieces())
      ids.push_back(static_cast<int>(piece.id()));
    std::string text;
    (void)sp.Decode(ids, &text);
  }
  EXPECT_GT(loaded, 0);  // flips inside scores and texts still load
}

}  // namespace
}  // namespace sentencepiece
