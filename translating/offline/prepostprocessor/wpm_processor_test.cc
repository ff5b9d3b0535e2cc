#include "translating/offline/prepostprocessor/wpm_processor.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "testing/fixtures/scratch_dir.h"
#include "translating/offline/mobstore/file_handle.h"

namespace translating {
namespace offline {
namespace prepostprocessor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using vantor::device::mt::embedded::FileHandleMap;
using vantor::device::ops::WpmProcessorParams;

const std::string kWpmBow = "\xE2\x96\x81";  // U+2581

// Ids of the pieces of HelloWordPieceModel: "\u2581he" 3, "llo" 4,
// "\u2581world" 5, the exception HELLO 6, and the unknown-word key of "o".
std::string HelloVocabulary() {
  return "<unk>\n<s>\n</s>\n" + kWpmBow + "he\nllo\n" + kWpmBow + "world\nHELLO\no_<unk>_o\n";
}

WpmProcessorParams HelloWpmParams() {
  WpmProcessorParams params;
  params.set_model_file("hello.wpm");
  params.set_vocab_file("hello.vocab");
  return params;
}

class WpmProcessorTest : public ::testing::Test {
 protected:
  WpmProcessorTest() {
    dir_.Write("pair/hello.wpm", HelloWordPieceModel().Serialized());
    dir_.Write("pair/hello.vocab", HelloVocabulary());
  }

  // A processor loaded from the package directory with `params`.
  std::unique_ptr<WpmProcessor> Loaded(const WpmProcessorParams& params) {
    auto wpm = std::make_unique<WpmProcessor>();
    const absl::Status status = wpm->Load(params, dir_.Path("pair"));
    EXPECT_TRUE(status.ok()) << status;
    return wpm;
  }

  // A processor of the vocabulary "<unk>", "<s>", "</s>", \u2581a, b, \u2581c.
  std::unique_ptr<WpmProcessor> LoadedAbc() {
    dir_.Write("pair/abc.vocab", "<unk>\n<s>\n</s>\n" + kWpmBow + "a\nb\n" + kWpmBow + "c\n");
    WpmProcessorParams params = HelloWpmParams();
    params.set_vocab_file("abc.vocab");
    return Loaded(params);
  }

  // Maps the package's files under their names.
  FileHandleMap Handles(const std::vector<std::string>& names) {
    FileHandleMap handles;
    for (const std::string& name : names) {
      auto handle = mobstore::FileHandle::Create(dir_.Path("pair/" + name));
      EXPECT_TRUE(handle.ok()) << handle.status();
      if (handle.ok()) handles[name] = *handle;
    }
    return handles;
  }

  tolva_testing::ScratchDir dir_;
};

TEST_F(WpmProcessorTest, TokensBecomePieceIdsEndedByTheEndId) {
  std::unique_ptr<WpmProcessor> wpm = Loaded(HelloWpmParams());
  std::vector<int32_t> ids, starts;
  ASSERT_TRUE(wpm->ConvertTokensToSequence({"hello", "world"}, &ids, &starts).ok());
  EXPECT_THAT(ids, ElementsAre(3, 4, 5, 2));
  EXPECT_THAT(starts, ElementsAre(0, 2));

  // Sentence marks and extra white space make no difference.
  ASSERT_TRUE(wpm->ConvertTokensToSequence({"<s>hello</s>", " world\t"}, &ids, &starts).ok());
  EXPECT_THAT(ids, ElementsAre(3, 4, 5, 2));
  EXPECT_THAT(starts, ElementsAre(0, 2));

  // Pieces outside the vocabulary: "how" is "\u2581h", "o", "w"; only "o"
  // has an unknown-word key.
  ASSERT_TRUE(wpm->ConvertTokensToSequence({"how"}, &ids, nullptr).ok());
  EXPECT_THAT(ids, ElementsAre(0, 7, 0, 2));

  ASSERT_TRUE(wpm->ConvertTokensToSequence({}, &ids, &starts).ok());
  EXPECT_THAT(ids, ElementsAre(2));
  EXPECT_THAT(starts, IsEmpty());
}

TEST_F(WpmProcessorTest, LowerCasingIsAParameter) {
  std::vector<int32_t> ids;
  // HELLO is an exception of the model, kept whole.
  ASSERT_TRUE(Loaded(HelloWpmParams())->ConvertTokensToSequence({"HELLO"}, &ids, nullptr).ok());
  EXPECT_THAT(ids, ElementsAre(6, 2));
  WpmProcessorParams lower = HelloWpmParams();
  lower.add_normalization_steps(WpmProcessorParams::NONE);
  lower.add_normalization_steps(WpmProcessorParams::LOWERCASE);
  ASSERT_TRUE(Loaded(lower)->ConvertTokensToSequence({"HELLO", "World"}, &ids, nullptr).ok());
  EXPECT_THAT(ids, ElementsAre(3, 4, 5, 2));
}

TEST_F(WpmProcessorTest, IdsBecomeTokensAtMarkedPieces) {
  std::unique_ptr<WpmProcessor> wpm = LoadedAbc();
  std::vector<std::string> tokens;
  std::vector<int32_t> starts;
  ASSERT_TRUE(wpm->ConvertSequenceToTokens({3, 4, 2, 5}, &tokens, &starts).ok());
  EXPECT_THAT(tokens, ElementsAre("ab", "c"));
  EXPECT_THAT(starts, ElementsAre(0, 3));
  // An unmarked first piece starts a token; an id outside the vocabulary is
  // an empty piece.
  ASSERT_TRUE(wpm->ConvertSequenceToTokens({4, 3, -1, 4, 99}, &tokens, &starts).ok());
  EXPECT_THAT(tokens, ElementsAre("b", "ab"));
  EXPECT_THAT(starts, ElementsAre(0, 1));
  ASSERT_TRUE(wpm->ConvertSequenceToTokens({99, 5}, &tokens, nullptr).ok());
  EXPECT_THAT(tokens, ElementsAre("", "c"));
  ASSERT_TRUE(wpm->ConvertSequenceToTokens({}, &tokens, &starts).ok());
  EXPECT_THAT(tokens, IsEmpty());
  EXPECT_THAT(starts, IsEmpty());
}

// A word with a character the model lacks -- a keycap, a word of another
// script with its joiner, emoji joined into one -- goes in as one unknown
// piece, wherever it stands; an unknown piece coming out is a token of its
// own, so that the copy of the word replaces it and nothing beside it.
TEST_F(WpmProcessorTest, WordsWithUnknownCharactersAreOnePieceEachWay) {
  std::unique_ptr<WpmProcessor> wpm = Loaded(HelloWpmParams());
  const std::string words[] = {"1\uFE0F\u20E3", "\u0DC1\u0DCA\u200D\u0DBB\u0DD3",
                               "\U0001F468\u200D\U0001F469", "h\u00E9llo", "hello\u0301"};
  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    std::vector<int32_t> ids, starts;
    ASSERT_TRUE(wpm->ConvertTokensToSequence({"hello", word, "world", word}, &ids, &starts).ok());
    EXPECT_THAT(starts, ElementsAre(0, 2, 3, 4));
    ASSERT_EQ(ids.size(), 6u);
    EXPECT_TRUE(wpm->IsUnknownId(ids[2]));
    EXPECT_TRUE(wpm->IsUnknownId(ids[4]));
    EXPECT_THAT(ids, ElementsAre(3, 4, ids[2], 5, ids[4], 2));
  }

  // Back: "<unk>" stands alone, also between pieces that continue a word.
  std::unique_ptr<WpmProcessor> abc = LoadedAbc();
  const struct {
    std::vector<int32_t> ids;
    std::vector<std::string> tokens;
  } cases[] = {
      {{3, 0, 4, 5}, {"a", "<unk>", "b", "c"}},
      {{0, 0, 5}, {"<unk>", "<unk>", "c"}},
      {{4, 0}, {"b", "<unk>"}},
      {{3, 4, 5}, {"ab", "c"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> tokens;
    ASSERT_TRUE(abc->ConvertSequenceToTokens(c.ids, &tokens, nullptr).ok());
    EXPECT_EQ(tokens, c.tokens);
  }
}

// What a token reads as, piece by piece, in bytes of the token as written.
TEST_F(WpmProcessorTest, ReadTokenGivesEachPieceItsBytes) {
  WpmProcessorParams lower = HelloWpmParams();
  lower.add_normalization_steps(WpmProcessorParams::LOWERCASE);
  const auto spans = [](const std::vector<ReadPiece>& pieces) {
    std::vector<std::string> out;
    for (const ReadPiece& piece : pieces) {
      out.push_back(std::to_string(piece.begin) + "-" + std::to_string(piece.end) +
                    (piece.known ? "" : "?"));
    }
    return out;
  };
  EXPECT_THAT(spans(Loaded(HelloWpmParams())->ReadToken("hello")), ElementsAre("0-2", "2-5"));
  EXPECT_THAT(spans(Loaded(lower)->ReadToken("HELLO")), ElementsAre("0-2", "2-5"));
  // None of "\u2581h", "o" and "w" is a piece of the vocabulary ("o" only
  // has an unknown-word key).
  EXPECT_THAT(spans(Loaded(HelloWpmParams())->ReadToken("how")),
              ElementsAre("0-1?", "1-2?", "2-3?"));
  // A character the model lacks makes the token one unknown piece.
  EXPECT_THAT(spans(Loaded(HelloWpmParams())->ReadToken("h\u00E9llo")), ElementsAre("0-6?"));
}

// The pieces a copy of what the model does not know reads: their text as
// the source wrote it, where a word starts and which the vocabulary lacks.
TEST_F(WpmProcessorTest, SourcePiecesTellWordStartsAndUnknownPieces) {
  WpmProcessorParams lower = HelloWpmParams();
  lower.add_normalization_steps(WpmProcessorParams::LOWERCASE);
  const struct {
    WpmProcessorParams params;
    std::vector<std::string> tokens;
    std::vector<SourcePiece> pieces;
  } cases[] = {
      // "how": "\u2581h" and "w" lack even a key, "o" has one.
      {HelloWpmParams(), {"hello", "how"},
       {{"he", true, false}, {"llo", false, false}, {"h", true, true}, {"o", false, true},
        {"w", false, true}}},
      // A word with a character the model lacks is one piece, as written.
      {HelloWpmParams(), {"hello", "h\u00E9llo"},
       {{"he", true, false}, {"llo", false, false}, {"h\u00E9llo", true, true}}},
      {lower, {"H\u00C9LLO", "World"}, {{"H\u00C9LLO", true, true}, {"World", true, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tokens));
    std::unique_ptr<WpmProcessor> wpm = Loaded(c.params);
    std::vector<int32_t> ids, starts;
    std::vector<std::string> texts;
    ASSERT_TRUE(wpm->ConvertTokensToSequence(c.tokens, &ids, &starts, &texts).ok());
    ASSERT_EQ(texts.size() + 1, ids.size());
    const std::vector<SourcePiece> pieces = wpm->SourcePieces(texts, ids, starts);
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k) {
      EXPECT_EQ(pieces[k].text, c.pieces[k].text) << k;
      EXPECT_EQ(pieces[k].starts_word, c.pieces[k].starts_word) << k;
      EXPECT_EQ(pieces[k].unknown, c.pieces[k].unknown) << k;
    }
  }
}

// With copies an unknown piece spells its copy where the source had it:
// glued to the piece before, or starting a token of its own.
TEST_F(WpmProcessorTest, UnknownPiecesSpellTheirCopies) {
  std::unique_ptr<WpmProcessor> wpm = LoadedAbc();
  const struct {
    std::vector<int32_t> ids;
    std::vector<PieceCopy> copies;
    std::vector<std::string> tokens;
    std::vector<int32_t> starts;
  } cases[] = {
      {{3, 0, 4, 0, 5, 2}, {{}, {"(", false}, {}, {"x", true}, {}, {}}, {"a(b", "x", "c"},
       {0, 3, 4}},
      {{0, 0, 4, 0, 2}, {{"", true}, {"(", false}, {}, {")", false}, {}}, {"(b)"}, {0}},
      // A copy of nothing leaves the pieces around as they were.
      {{3, 0, 5}, {{}, {"", false}, {}}, {"a", "c"}, {0, 2}},
      // Copies that do not match the ids are not read.
      {{3, 0, 5}, {{"x", true}}, {"a", "<unk>", "c"}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    std::vector<std::string> tokens;
    std::vector<int32_t> starts;
    ASSERT_TRUE(wpm->ConvertSequenceToTokens(c.ids, &tokens, &starts, c.copies).ok());
    EXPECT_EQ(tokens, c.tokens);
    EXPECT_EQ(starts, c.starts);
  }
}

TEST_F(WpmProcessorTest, LoadsFromHandlesAsFromTheDirectory) {
  WpmProcessor wpm;
  ASSERT_TRUE(wpm.Load(HelloWpmParams(), Handles({"hello.wpm", "hello.vocab"})).ok());
  std::vector<int32_t> ids;
  ASSERT_TRUE(wpm.ConvertTokensToSequence({"world"}, &ids, nullptr).ok());
  EXPECT_THAT(ids, ElementsAre(5, 2));
}

TEST_F(WpmProcessorTest, LoadFailuresLeaveTheProcessorUnloaded) {
  dir_.Write("outside.vocab", HelloVocabulary());
  dir_.Write("pair/bad.wpm", "not a model");
  dir_.Write("pair/bad.vocab", "<s>\n</s>\n");
  struct Case {
    std::string name;
    std::string model_file;
    std::string vocab_file;
    absl::StatusCode code;
    std::string message;
  };
  const Case cases[] = {
      {"missing model", "absent.wpm", "hello.vocab", absl::StatusCode::kNotFound, "absent.wpm"},
      {"bad model", "bad.wpm", "hello.vocab", absl::StatusCode::kInvalidArgument,
       "Failed to initialize WPM from file: " + dir_.Path("pair/bad.wpm")},
      {"missing vocabulary", "hello.wpm", "absent.vocab", absl::StatusCode::kNotFound,
       "absent.vocab"},
      {"bad vocabulary", "hello.wpm", "bad.vocab", absl::StatusCode::kInvalidArgument,
       "Invalid vocabulary: -1 != unk_id_"},
      {"parent directory", "hello.wpm", "../outside.vocab", absl::StatusCode::kInvalidArgument,
       "Refused package file name \"../outside.vocab\": it has a \"..\" component"},
      {"absolute name", "hello.wpm", dir_.Path("outside.vocab"),
       absl::StatusCode::kInvalidArgument,
       "Refused package file name \"" + dir_.Path("outside.vocab") + "\": it is absolute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WpmProcessor wpm;
    ASSERT_TRUE(wpm.Load(HelloWpmParams(), dir_.Path("pair")).ok());
    WpmProcessorParams params;
    params.set_model_file(c.model_file);
    params.set_vocab_file(c.vocab_file);
    const absl::Status status = wpm.Load(params, dir_.Path("pair"));
    EXPECT_EQ(status.code(), c.code) << status;
    EXPECT_THAT(status.message(), HasSubstr(c.message));
    std::vector<int32_t> ids;
    EXPECT_EQ(wpm.ConvertTokensToSequence({"hello"}, &ids, nullptr).code(),
              absl::StatusCode::kFailedPrecondition);
  }

  // The same through handles.
  const Case handle_cases[] = {
      {"missing model", "absent.wpm", "hello.vocab", absl::StatusCode::kNotFound,
       "Failed to find file handle for the file: absent.wpm"},
      {"bad model", "bad.wpm", "hello.vocab", absl::StatusCode::kInvalidArgument,
       "Failed to initialize WPM from memory region.; in package file \"bad.wpm\""},
      {"missing vocabulary", "hello.wpm", "absent.vocab", absl::StatusCode::kNotFound,
       "Failed to find file handle for the file: absent.vocab"},
      {"bad vocabulary", "hello.wpm", "bad.vocab", absl::StatusCode::kInvalidArgument,
       "Invalid vocabulary: -1 != unk_id_; in package file \"bad.vocab\""},
  };
  const FileHandleMap handles = Handles({"hello.wpm", "hello.vocab", "bad.wpm", "bad.vocab"});
  for (const Case& c : handle_cases) {
    SCOPED_TRACE(c.name);
    WpmProcessor wpm;
    WpmProcessorParams params;
    params.set_model_file(c.model_file);
    params.set_vocab_file(c.vocab_file);
    const absl::Status status = wpm.Load(params, handles);
    EXPECT_EQ(status.code(), c.code) << status;
    EXPECT_EQ(status.message(), c.message);
    std::vector<std::string> tokens;
    EXPECT_EQ(wpm.ConvertSequenceToTokens({3}, &tokens, nullptr).code(),
              absl::StatusCode::kFailedPrecondition);
  }
}

}  // namespace
}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
