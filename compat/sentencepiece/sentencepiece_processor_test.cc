/*
 * Checks the processor against the spm_* command line tools: both get the same trained model and
 * the same lines, and their pieces, ids and decoded text are compared as strings. Models come from
 * spm_train runs at test time; those made through CachedSpmModelForTest are shared by tests that
 * ask for the same flags. The parameterized test goes through the whole model table, while later
 * tests pick entries from it by index. What the tools do not print is checked as a property
 * instead: byte offsets, sampling, use from several threads and the errors given before a model is
 * loaded.
 */
#include "sentencepiece_processor.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "compat/sentencepiece/spm_tools_for_test.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "sentencepiece.pb.h"
#include "sentencepiece_model.pb.h"

namespace sentencepiece {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Lines with space runs, unknown characters, full-width forms, CJK, accents
// (composed and decomposed), tabs, bad UTF-8 and the test models' symbols.
const std::vector<std::string>& SpmTestLines() {
  static const auto* lines = new std::vector<std::string>{
      "hello world",
      "  the   quick brown  fox  ",
      "The Quick Brown FOX Jumps",
      "caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 \xC3\xBC"
      "ber stra\xC3\x9F"
      "e",
      "cafe\xCC\x81 creme\xCC\x80",
      "\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93"
      " "
      "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85 "
      "\xEF\xBC\xA1\xEF\xBC\xA2",
      "\xE6\x9D\xB1\xE4\xBA\xAC "
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE4\xB8\xAD"
      "\xE6\x96\x87\xE7\xBF\xBB\xE8\xAF\x91 "
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",
      "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 "
      "\xCE\xB3\xCE\xBB\xCF\x8E\xCF\x83\xCF\x83\xCE\xB1",
      "unknown \xE2\x98\x83 \xE2\x98\x83\xE2\x98\x83 \xF0\x9F\x98\x80\xD0\x96 "
      "q",
      "tab\tseparated\t\twords\t",
      "\xEF\xAC\x81 \xC7\x85 \xE2\x84\x96 \xE3\x80\x80wide\xE3\x80\x80space",
      "3.14 42 2024 e-mail don't (note) \"quoted\"",
      "<tag>hello<tag> <ctl> quick qu",
      "bad \xFF utf8 \xC3 here \xED\xA0\x80",
      "",
      "   ",
      "x",
  };
  return *lines;
}

// Splits tool output into one string per line. The final newline leaves one empty string at the
// end, and just that one is removed, so results of blank inputs survive: "a\n\n" splits into "a",
// "", "" and returns "a", "".
std::vector<std::string> SpmOutputLines(const std::string& out) {
  std::vector<std::string> lines = absl::StrSplit(out, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// One row of the model table. The name becomes part of the test name, so it may hold only letters,
// digits and underscores; the flags go to spm_train and are also the key of the model cache.
struct SpmTestModel {
  const char* name;
  std::vector<std::string> flags;
};

class SpmToolsAgreementTest : public ::testing::TestWithParam<SpmTestModel> {};

// Runs the tools once on all lines together, then encodes and decodes line by line in process and
// compares by index. The ids of spm_encode are the input of spm_decode, so the expected text comes
// from the tools alone.
TEST_P(SpmToolsAgreementTest, PiecesIdsAndTextEqualTheTools) {
  std::string error;
  const std::string model = CachedSpmModelForTest(GetParam().flags, &error);
  ASSERT_FALSE(model.empty()) << error;
  SentencePieceProcessor sp;
  ASSERT_TRUE(sp.Load(model).ok()) << sp.Load(model);
  // Read from the loaded model rather than from the flags; it decides whether the n-best part at
  // the end runs.
  const bool unigram =
      sp.model_proto().trainer_spec().model_type() == TrainerSpec::UNIGRAM;

  const std::string input = absl::StrJoin(SpmTestLines(), "\n") + "\n";
  const absl::StatusOr<std::string> pieces_out =
      RunSpmToolForTest({"spm_encode", "--model=" + model}, input);
  ASSERT_TRUE(pieces_out.ok()) << pieces_out.status();
  const absl::StatusOr<std::string> ids_out = RunSpmToolForTest(
      {"spm_encode", "--model=" + model, "--output_format=id"}, input);
  ASSERT_TRUE(ids_out.ok()) << ids_out.status();
  const absl::StatusOr<std::string> text_out = RunSpmToolForTest(
      {"spm_decode", "--model=" + model, "--input_format=id"}, *ids_out);
  ASSERT_TRUE(text_out.ok()) << text_out.status();
  const std::vector<std::string> want_pieces = SpmOutputLines(*pieces_out);
  const std::vector<std::string> want_ids = SpmOutputLines(*ids_out);
  const std::vector<std::string> want_text = SpmOutputLines(*text_out);
  // These must be fatal: the loop below indexes the three lists by input line, and a missing
  // output line would shift or overrun them.
  ASSERT_EQ(want_pieces.size(), SpmTestLines().size());
  ASSERT_EQ(want_ids.size(), SpmTestLines().size());
  ASSERT_EQ(want_text.size(), SpmTestLines().size());

  for (size_t i = 0; i < SpmTestLines().size(); ++i) {
    const std::string& line = SpmTestLines()[i];
    SentencePieceText spt;
    ASSERT_TRUE(sp.Encode(line, &spt).ok()) << line;
    std::vector<std::string> pieces;
    std::vector<int> ids;
    // End of the previous piece's surface, in bytes of the input line.
    size_t last_end = 0;
    for (const auto& piece : spt.pieces()) {
      pieces.push_back(piece.piece());
      ids.push_back(static_cast<int>(piece.id()));
      // Surfaces lie in the input, in order, and cover what the piece spells.
      ASSERT_LE(piece.begin(), piece.end()) << line;
      ASSERT_LE(piece.end(), line.size()) << line;
      // Greater is allowed as well as equal: input that no piece stands for, such as dropped
      // spaces, may leave a gap. An overlap or a step backwards fails.
      EXPECT_GE(piece.begin(), last_end) << line;
      EXPECT_EQ(piece.surface(),
                line.substr(piece.begin(), piece.end() - piece.begin()));
      last_end = piece.end();
    }
    EXPECT_EQ(absl::StrJoin(pieces, " "), want_pieces[i]) << line;
    EXPECT_EQ(absl::StrJoin(ids, " "), want_ids[i]) << line;
    // The overload that returns ids alone must agree with the ids taken from the full result.
    std::vector<int> plain_ids;
    ASSERT_TRUE(sp.Encode(line, &plain_ids).ok());
    EXPECT_EQ(plain_ids, ids);

    std::string text;
    ASSERT_TRUE(sp.Decode(ids, &text).ok());
    EXPECT_EQ(text, want_text[i]) << line;
    SentencePieceText decoded;
    ASSERT_TRUE(sp.Decode(ids, &decoded).ok());
    // Both Decode overloads must give the same text. Offsets in a decoded result count bytes of
    // that output text, not of the line that was encoded.
    EXPECT_EQ(decoded.text(), text);
    for (const auto& piece : decoded.pieces()) {
      EXPECT_EQ(piece.surface(),
                text.substr(piece.begin(), piece.end() - piece.begin()));
    }
  }

  // NBestEncode answers kUnimplemented for BPE models, as the sampling test below checks, so the
  // rest is for unigram models.
  if (!unigram) return;
  // The n best, for a few lines: the tool takes one line per run here, as
  // its output does not mark where one line's list ends.
  for (const int i : {0, 1, 3, 8}) {
    // The four lines are plain words, space runs, accented letters and unknown characters.
    const std::string& line = SpmTestLines()[i];
    const absl::StatusOr<std::string> nbest_out =
        RunSpmToolForTest({"spm_encode", "--model=" + model,
                           "--output_format=nbest_piece", "--nbest_size=8"},
                          line + "\n");
    ASSERT_TRUE(nbest_out.ok()) << nbest_out.status();
    std::vector<std::vector<std::string>> nbest;
    ASSERT_TRUE(sp.NBestEncode(line, 8, &nbest).ok());
    // Each candidate becomes one line as the tool prints it, so the comparison covers the number
    // of candidates and their order as well as their pieces.
    std::vector<std::string> got;
    for (const auto& pieces : nbest) got.push_back(absl::StrJoin(pieces, " "));
    EXPECT_EQ(got, SpmOutputLines(*nbest_out)) << line;
  }
}

// Tests below load entries 0, 2 and 4 by position, so new rows go at the end. Without the hard
// limit a unigram model may end up with fewer pieces than asked for instead of failing to train.
// The byte fallback rows ask for 600 pieces because 256 of them are taken by single bytes, which
// leaves 344 for the rest.
const SpmTestModel kSpmTestModels[] = {
    {"UnigramNfkc",
     {"--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false"}},
    {"UnigramIdentity",
     {"--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false",
      "--normalization_rule_name=identity"}},
    {"BpeNfkc", {"--model_type=bpe", "--vocab_size=300"}},
    {"BpeIdentity",
     {"--model_type=bpe", "--vocab_size=300",
      "--normalization_rule_name=identity"}},
    {"UnigramBytesAndSymbols",
     {"--model_type=unigram", "--vocab_size=600", "--hard_vocab_limit=false",
      "--byte_fallback",
      "--user_defined_symbols=<tag>,\xEF\xBC\xA1\xEF\xBC\xA2,qu",
      "--control_symbols=<ctl>", "--add_dummy_prefix=false"}},
    {"BpeBytesAndSymbols",
     {"--model_type=bpe", "--vocab_size=600", "--byte_fallback",
      "--user_defined_symbols=<tag>,\xEF\xBC\xA1\xEF\xBC\xA2,qu",
      "--control_symbols=<ctl>", "--normalization_rule_name=identity"}},
    {"UnigramSuffixKeepSpaces",
     {"--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false",
      "--treat_whitespace_as_suffix", "--remove_extra_whitespaces=false"}},
    {"BpeSuffix",
     {"--model_type=bpe", "--vocab_size=300", "--treat_whitespace_as_suffix"}},
    {"UnigramKeepSpaces",
     {"--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false",
      "--remove_extra_whitespaces=false"}},
    // Loading checks the stored samples against our own segmentation.
    {"UnigramSelfTest",
     {"--model_type=unigram", "--vocab_size=300", "--hard_vocab_limit=false",
      "--self_test_sample_size=100"}},
    {"BpeSelfTest",
     {"--model_type=bpe", "--vocab_size=300", "--self_test_sample_size=100"}},
};

// Names each instance after its row, so a failure shows the kind of model rather than an index.
INSTANTIATE_TEST_SUITE_P(Models, SpmToolsAgreementTest,
                         ::testing::ValuesIn(kSpmTestModels),
                         [](const auto& info) { return info.param.name; });

// Loads the model of kSpmTestModels[index] into *sp.
void LoadSpmTestModel(int index, SentencePieceProcessor* sp,
                      std::string* path) {
  // The ASSERT macros return from the function they stand in and so need a void one; the results
  // leave through the pointers. The path is handed back because callers pass the same model to the
  // tools.
  std::string error;
  *path = CachedSpmModelForTest(kSpmTestModels[index].flags, &error);
  ASSERT_FALSE(path->empty()) << error;
  ASSERT_TRUE(sp->Load(*path).ok());
}

// Sets each option string on one processor and gives the same string to spm_encode, then compares
// whole outputs. The options stay on the processor between Encode calls until the next
// SetEncodeExtraOptions.
TEST(SentencePieceProcessorTest, ExtraOptionsEqualTheTools) {
  SentencePieceProcessor sp;
  std::string model;
  LoadSpmTestModel(0, &sp, &model);
  // One line with a run of unknown characters between known words, and an empty line, where only
  // added pieces can appear.
  const std::vector<std::string> lines = {
      "hello \xE2\x98\x83\xE2\x98\x83 world", ""};
  const std::string input = absl::StrJoin(lines, "\n") + "\n";
  // reverse:eos and eos:reverse differ only in their order, so the list holds both.
  for (const char* options : {"eos", "bos:eos", "reverse", "reverse:eos",
                              "eos:reverse", "unk", "bos:unk:reverse"}) {
    ASSERT_TRUE(sp.SetEncodeExtraOptions(options).ok()) << options;
    const absl::StatusOr<std::string> want_pieces =
        RunSpmToolForTest({"spm_encode", "--model=" + model,
                           absl::StrCat("--extra_options=", options)},
                          input);
    const absl::StatusOr<std::string> want_ids = RunSpmToolForTest(
        {"spm_encode", "--model=" + model, "--output_format=id",
         absl::StrCat("--extra_options=", options)},
        input);
    ASSERT_TRUE(want_pieces.ok() && want_ids.ok());
    std::string got_pieces, got_ids;
    for (const std::string& line : lines) {
      SentencePieceText spt;
      ASSERT_TRUE(sp.Encode(line, &spt).ok());
      std::vector<std::string> pieces;
      std::vector<int> ids;
      for (const auto& piece : spt.pieces()) {
        pieces.push_back(piece.piece());
        ids.push_back(static_cast<int>(piece.id()));
        // Only control pieces are held to this; pieces that spell input text have a surface of
        // their own.
        if (sp.IsControl(static_cast<int>(piece.id()))) {
          // Added pieces stand for no input: at its start or its end.
          EXPECT_EQ(piece.begin(), piece.end());
          EXPECT_TRUE(piece.begin() == 0 || piece.begin() == line.size());
          EXPECT_EQ(piece.surface(), "");
        }
      }
      // A newline follows each line, the empty one too, so the result can be compared with the
      // tool's raw output without splitting it.
      absl::StrAppend(&got_pieces, absl::StrJoin(pieces, " "), "\n");
      absl::StrAppend(&got_ids, absl::StrJoin(ids, " "), "\n");
    }
    EXPECT_EQ(got_pieces, *want_pieces) << options;
    EXPECT_EQ(got_ids, *want_ids) << options;
  }

  // Text with no pieces ends in the end-of-sentence id alone.
  ASSERT_TRUE(sp.SetEncodeExtraOptions("eos").ok());
  std::vector<int> ids;
  ASSERT_TRUE(sp.Encode("   ", &ids).ok());
  EXPECT_THAT(ids, ElementsAre(sp.eos_id()));
  // These are the ids spm_train assigns when no flag changes them; -1 means the model has no such
  // piece.
  EXPECT_EQ(sp.eos_id(), 2);
  EXPECT_EQ(sp.bos_id(), 1);
  EXPECT_EQ(sp.unk_id(), 0);
  EXPECT_EQ(sp.pad_id(), -1);

  // The first name is valid and the second is not: the whole string is refused, and the message
  // names the part that was not understood.
  const absl::Status bogus = sp.SetEncodeExtraOptions("eos:bogus");
  EXPECT_EQ(bogus.code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(bogus.message(), HasSubstr("bogus"));
  ASSERT_TRUE(sp.SetEncodeExtraOptions("").ok());
  // ids still holds the end-of-sentence id from the call above, so an empty result shows both that
  // the options were cleared and that Encode replaces what the vector held.
  ASSERT_TRUE(sp.Encode("   ", &ids).ok());
  EXPECT_TRUE(ids.empty());

  // A model without an end-of-sentence piece cannot add one.
  std::string error;
  // An id of -1 tells spm_train to leave the piece out.
  const std::string no_eos = CachedSpmModelForTest(
      {"--vocab_size=300", "--hard_vocab_limit=false", "--eos_id=-1"}, &error);
  ASSERT_FALSE(no_eos.empty()) << error;
  SentencePieceProcessor sp2;
  ASSERT_TRUE(sp2.Load(no_eos).ok());
  EXPECT_EQ(sp2.eos_id(), -1);
  EXPECT_EQ(sp2.SetEncodeExtraOptions("eos").code(),
            absl::StatusCode::kInvalidArgument);
}

// Decodes hand-made id lists, which an encoder need not produce, and compares the joined text with
// spm_decode. The same is then done from pieces, and last come ids outside the vocabulary.
TEST(SentencePieceProcessorTest, DecodesSpecialPiecesAsTheToolsDo) {
  for (int index : {0, 4}) {  // plain, and bytes with user-defined symbols
    SentencePieceProcessor sp;
    std::string model;
    LoadSpmTestModel(index, &sp, &model);
    // U+2581, the mark that stands for a space inside pieces.
    const int space = sp.PieceToId("\xE2\x96\x81");
    const int hello = sp.PieceToId("\xE2\x96\x81hello");
    const int byte_c3 = sp.PieceToId("<0xC3>");
    // Puts the unknown id 0 and the control ids 1 and 2 at the start, in the middle and at the
    // end, doubles the leading space mark, and includes an empty list, which must decode to an
    // empty line.
    std::vector<std::vector<int>> id_lists = {
        {0, hello, space, 1, 2, hello, 0},
        {1, space, hello},
        {space, space, hello, 0, 0},
        {2, 1},
        {},
    };
    // Holds only for the model trained with byte fallback; the plain model skips these lists.
    if (sp.IsByte(byte_c3)) {
      const int a9 = sp.PieceToId("<0xA9>");
      const int ff = sp.PieceToId("<0xFF>");
      // C3 A9 is the UTF-8 form of é, so the first two bytes join into one character, while the
      // later FF and the single C3 bytes form none. In the next list only the middle pair makes a
      // character, with a stray byte on each side.
      id_lists.push_back({byte_c3, a9, hello, ff, byte_c3, space, byte_c3});
      id_lists.push_back({byte_c3, byte_c3, a9, a9});
    }
    std::string input;
    for (const auto& ids : id_lists)
      absl::StrAppend(&input, absl::StrJoin(ids, " "), "\n");
    const absl::StatusOr<std::string> want = RunSpmToolForTest(
        {"spm_decode", "--model=" + model, "--input_format=id"}, input);
    ASSERT_TRUE(want.ok()) << want.status();
    std::string got;
    for (const auto& ids : id_lists) {
      SentencePieceText spt;
      ASSERT_TRUE(sp.Decode(ids, &spt).ok());
      for (const auto& piece : spt.pieces()) {
        // Surfaces must be slices of the decoded text, also where special or byte pieces took
        // part.
        EXPECT_EQ(
            piece.surface(),
            spt.text().substr(piece.begin(), piece.end() - piece.begin()));
      }
      absl::StrAppend(&got, spt.text(), "\n");
    }
    EXPECT_EQ(got, *want) << index;

    // From pieces: a text that is no piece stays as it is.
    const std::vector<std::string> pieces = {
        "\xE2\x96\x81hello", "\xE2\x96\x81\xE2\x96\x81x", "<s>",
        "\xC3\x86\xC3\x86", "\xE2\x96\x81"};
    // The tool splits its input at spaces, so no piece in the list may contain a plain one.
    const absl::StatusOr<std::string> want_text = RunSpmToolForTest(
        {"spm_decode", "--model=" + model}, absl::StrJoin(pieces, " ") + "\n");
    ASSERT_TRUE(want_text.ok()) << want_text.status();
    std::string text;
    ASSERT_TRUE(sp.Decode(pieces, &text).ok());
    EXPECT_EQ(text + "\n", *want_text);

    // Valid ids run from 0 to GetPieceSize() - 1, so this is the first one past the end. The valid
    // id before it does not save the call.
    EXPECT_EQ(
        sp.Decode(std::vector<int>{hello, sp.GetPieceSize()}, &text).code(),
        absl::StatusCode::kOutOfRange);
    EXPECT_EQ(sp.Decode(std::vector<int>{-1}, &text).code(),
              absl::StatusCode::kOutOfRange);
  }
}

TEST(SentencePieceProcessorTest, SamplesAreSegmentationsOfTheInput) {
  // A fixed seed: with a peaked model a random one can draw the best
  // segmentation 200 times running.
  SetRandomGeneratorSeed(20241214);
  // Seven ASCII words; the piece count checked further down depends on that number.
  const std::string line = "the quick brown fox translation models downloaded";
  for (int index : {0, 2}) {  // unigram, BPE
    SentencePieceProcessor sp;
    std::string model;
    LoadSpmTestModel(index, &sp, &model);
    const bool unigram = index == 0;
    std::vector<std::string> best;
    ASSERT_TRUE(sp.Encode(line, &best).ok());
    // The pieces joined give the normalized text with its space marks. A sample may cut it
    // elsewhere but must join to the same string.
    const std::string spelled = absl::StrJoin(best, "");
    std::vector<std::vector<std::string>> nbest;
    if (unigram) {
      ASSERT_TRUE(sp.NBestEncode(line, 4, &nbest).ok());
      ASSERT_EQ(nbest.size(), 4u);
      // The first candidate must be what plain Encode returns, and scores must not rise after it;
      // ties are allowed.
      EXPECT_EQ(nbest[0], best);
      NBestSentencePieceText scored;
      ASSERT_TRUE(sp.NBestEncode(line, 4, &scored).ok());
      for (int i = 1; i < scored.nbests_size(); ++i) {
        EXPECT_LE(scored.nbests(i).score(), scored.nbests(i - 1).score());
      }
    } else {
      EXPECT_EQ(sp.NBestEncode(line, 4, &nbest).code(),
                absl::StatusCode::kUnimplemented);
    }

    struct Setting {
      int nbest_size;
      float alpha;
    };
    // For unigram, -1 samples without a candidate list and 4 draws from the four best. For BPE,
    // alpha acts as the chance of dropping a merge, as the checks for 0 and 1 below show, and an
    // nbest_size of 1 still samples.
    const std::vector<Setting> settings =
        unigram ? std::vector<Setting>{{-1, 0.1f}, {-1, 1.0f}, {4, 0.5f}}
                : std::vector<Setting>{{1, 0.1f}, {-1, 0.5f}};
    for (const Setting& setting : settings) {
      std::set<std::vector<std::string>> seen;
      for (int round = 0; round < 200; ++round) {
        std::vector<std::string> pieces;
        ASSERT_TRUE(
            sp.SampleEncode(line, setting.nbest_size, setting.alpha, &pieces)
                .ok());
        EXPECT_EQ(absl::StrJoin(pieces, ""), spelled);
        // Only the unigram setting of 4 gets here. The list searched was made with the same size,
        // so the two numbers must change together.
        if (setting.nbest_size > 1) {
          EXPECT_NE(std::find(nbest.begin(), nbest.end(), pieces), nbest.end());
        }
        seen.insert(pieces);
      }
      // At least two different segmentations in 200 draws, which shows that sampling takes place
      // at all. The draws depend on the seed set at the top.
      EXPECT_GT(seen.size(), 1u) << setting.nbest_size << " " << setting.alpha;
    }

    // Alphas far out of range still give segmentations; a non-number is
    // refused.
    for (const int nbest_size : {-1, 4}) {
      std::vector<std::string> extreme;
      // As a drop chance for BPE 1e30 is far above 1; the result must still spell the text.
      ASSERT_TRUE(sp.SampleEncode(line, nbest_size, 1e30f, &extreme).ok());
      EXPECT_EQ(absl::StrJoin(extreme, ""), spelled);
      EXPECT_EQ(
          sp.SampleEncode(line, nbest_size, std::nanf(""), &extreme).code(),
          absl::StatusCode::kInvalidArgument);
    }

    // No sampling: nbest_size 1 for unigram, alpha 0 for BPE.
    std::vector<std::string> pieces;
    ASSERT_TRUE(
        sp.SampleEncode(line, unigram ? 1 : 5, unigram ? 0.5f : 0.0f, &pieces)
            .ok());
    EXPECT_EQ(pieces, best);
    if (!unigram) {
      // Every merge dropped: characters only.
      ASSERT_TRUE(sp.SampleEncode(line, 1, 1.0f, &pieces).ok());
      // Words of 3, 5, 5, 3, 11, 6 and 10 letters give 43 bytes, and seven marks add 21, so
      // spelled has 64 bytes. Each mark is one character in 3 bytes, hence 2 too many per mark: 64
      // - 14 = 50 pieces, which is 43 letters and 7 marks.
      EXPECT_EQ(pieces.size(), spelled.size() - 2 * 7);  // seven 3-byte U+2581
    }

    // The same seed gives the same samples.
    std::vector<std::vector<std::string>> first, second;
    // Seeding again before each run is what makes them comparable; without it the second run would
    // go on from where the first left the generator.
    for (auto* run : {&first, &second}) {
      SetRandomGeneratorSeed(77);
      for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(sp.SampleEncode(line, -1, 0.3f, &pieces).ok());
        run->push_back(pieces);
      }
    }
    EXPECT_EQ(first, second);
  }
}

// Made-up lines full of digit runs ("2999", "1000000") and runs of dashes,
// dots and equals signs: such text has many segmentations whose pieces are
// the same but in another order, so their summed scores tie or differ only
// in the last bit.
std::string DigitAndDashLines(uint32_t seed, int count) {
  static const char* const kWords[] = {"page", "total", "from", "to", "year",
                                       "call", "ref",   "no.",  "the", "and"};
  // The text follows from the order of the draws, so an added or removed rng() call changes
  // everything after it.
  std::mt19937 rng(seed);
  std::string text;
  for (int line = 0; line < count; ++line) {
    // From 2 to 8 words. Each case below adds at least one character, so no line is empty.
    const int n = 2 + static_cast<int>(rng() % 7);
    for (int w = 0; w < n; ++w) {
      // One separator in eight is a dash, which joins neighbouring words and lets dash runs grow
      // into each other.
      if (w > 0) text.push_back(rng() % 8 == 0 ? '-' : ' ');
      switch (rng() % 5) {
        case 0:
          text += kWords[rng() % std::size(kWords)];
          break;
        // With one leading digit 2 and three times 9 this gives "2999".
        case 1:  // a few digits, then one digit repeated
          for (int k = static_cast<int>(rng() % 3); k > 0; --k)
            text.push_back(static_cast<char>('0' + rng() % 10));
          text.append(1 + rng() % 9, static_cast<char>('0' + rng() % 10));
          break;
        case 2:  // any digits
          for (int k = 1 + static_cast<int>(rng() % 8); k > 0; --k)
            text.push_back(static_cast<char>('0' + rng() % 10));
          break;
        case 3:
          // From 1 to 40 copies of one of the three characters.
          text.append(1 + rng() % 40, "-.="[rng() % 3]);
          break;
        default:
          // A number up to 2999 with up to five zeros after it: 10 and five zeros give "1000000".
          text += std::to_string(rng() % 3000);
          text.append(rng() % 6, '0');
          break;
      }
    }
    text.push_back('\n');
  }
  return text;
}

// Trains on text from seed 7 and compares on 4000 lines from seed 8, so the test lines are not the
// training lines. The model has its own corpus and therefore bypasses the cache, which always
// trains on SpmTestCorpus.
TEST(SentencePieceProcessorTest, DigitAndDashRunsSegmentAsTheTools) {
  const std::string dir = SpmTestDir();
  const absl::StatusOr<std::string> model = TrainSpmModelForTest(
      dir, "runs", DigitAndDashLines(7, 3000),
      {"--model_type=unigram", "--vocab_size=400", "--hard_vocab_limit=false"});
  ASSERT_TRUE(model.ok()) << model.status();
  SentencePieceProcessor sp;
  ASSERT_TRUE(sp.Load(*model).ok());
  const std::string input = DigitAndDashLines(8, 4000);
  const absl::StatusOr<std::string> want_pieces =
      RunSpmToolForTest({"spm_encode", "--model=" + *model}, input);
  ASSERT_TRUE(want_pieces.ok()) << want_pieces.status();
  const absl::StatusOr<std::string> want_ids = RunSpmToolForTest(
      {"spm_encode", "--model=" + *model, "--output_format=id"}, input);
  ASSERT_TRUE(want_ids.ok()) << want_ids.status();
  const std::vector<std::string> lines = SpmOutputLines(input);
  const std::vector<std::string> pieces_lines = SpmOutputLines(*want_pieces);
  const std::vector<std::string> ids_lines = SpmOutputLines(*want_ids);
  ASSERT_EQ(pieces_lines.size(), lines.size());
  ASSERT_EQ(ids_lines.size(), lines.size());
  int differing = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> pieces;
    std::vector<int> ids;
    ASSERT_TRUE(sp.Encode(lines[i], &pieces).ok());
    ASSERT_TRUE(sp.Encode(lines[i], &ids).ok());
    const std::string got_pieces = absl::StrJoin(pieces, " ");
    // A line counts once even if both pieces and ids differ. Only the first five are printed, and
    // ADD_FAILURE does not stop the test, so the loop goes on and the final check reports the full
    // number.
    if (got_pieces != pieces_lines[i] || absl::StrJoin(ids, " ") != ids_lines[i]) {
      if (++differing <= 5) {
        ADD_FAILURE() << lines[i] << "\n  tools: " << pieces_lines[i]
                      << "\n  ours:  " << got_pieces;
      }
    }
  }
  EXPECT_EQ(differing, 0) << "of " << lines.size() << " lines";
}

TEST(SentencePieceProcessorTest, EncodesFromManyThreadsAtOnce) {
  SentencePieceProcessor sp;
  std::string model;
  LoadSpmTestModel(4, &sp, &model);
  std::vector<std::vector<int>> want;
  for (const std::string& line : SpmTestLines()) {
    ASSERT_TRUE(sp.Encode(line, &want.emplace_back()).ok());
  }
  std::vector<std::thread> threads;
  // One counter per thread, so the threads need no lock: each writes its own element and the
  // vector is not resized.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and must outlive the threads, which the joins below ensure.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (size_t i = 0; i < SpmTestLines().size(); ++i) {
          std::vector<int> ids;
          // Counts instead of asserting, so that results are judged on the main thread after the
          // joins.
          if (!sp.Encode(SpmTestLines()[i], &ids).ok() || ids != want[i])
            ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_THAT(mismatches, ElementsAre(0, 0, 0, 0));
}

// Without a model, calls that return a status give kFailedPrecondition, while plain queries have
// no way to fail and give neutral answers: -1, false or an empty proto.
TEST(SentencePieceProcessorTest, CallsBeforeLoadingFail) {
  SentencePieceProcessor sp;
  std::vector<int> ids;
  EXPECT_EQ(sp.Encode("a", &ids).code(), absl::StatusCode::kFailedPrecondition);
  std::string text;
  EXPECT_EQ(sp.Decode(std::vector<int>{0}, &text).code(),
            absl::StatusCode::kFailedPrecondition);
  // The name is a valid option, so the missing model is the reason for the refusal, not the
  // argument.
  EXPECT_EQ(sp.SetEncodeExtraOptions("eos").code(),
            absl::StatusCode::kFailedPrecondition);
  EXPECT_EQ(sp.eos_id(), -1);
  EXPECT_FALSE(sp.IsUnknown(0));
  EXPECT_EQ(sp.model_proto().pieces_size(), 0);
}

}  // namespace
}  // namespace sentencepiece
