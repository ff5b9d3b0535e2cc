/*
 * Checks the WordPiece component through its public calls, using small models built in memory. The
 * helpers turn such a model into an option string, build segments from plain token texts, and read
 * back either raw texts, which show splits, or surfaces, which show annotations. The tests cover
 * refused options, the component without a model, both ways of applying pieces, a model shared by
 * handle, a word that cannot be encoded, and creation through the factory. Each test initializes
 * its component before running it on a segment.
 */
#include "nlp/preproc/tokenization/preproc_word_piece_model_mobile.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/preproc/pipeline/preproc_component_factory.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/word_piece/word_piece_model_testing.h"
#include "nlp/word_piece/word_piece_preprocessor.h"
#include "strings/encoding/encodings.h"

namespace nlp {
namespace word_piece_mobile_test {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// In the expected pieces this character marks the one that starts a word: "hello" gives kBow +
// "he", then "llo". A word kept whole as an exception carries no mark.
const char kBow[] = "\u2581";

// Base32 keeps the binary model free of ':' characters, which would otherwise end the option's
// value early.
std::string WpmModelOption(const WordPieceTestModel& model) {
  std::string base32;
  TOLVAx_strings::Base32Escape(model.Serialized(), &base32);
  return absl::StrCat("model_pb_base32_str=", base32);
}

// One token per `tokens` item (which may hold spaces), without user input.
Segment WpmSegment(const std::vector<std::string>& tokens) {
  Segment segment;
  TokenizableSegment view(&segment);
  for (const std::string& token : tokens) view.AddTokenText(token);
  return segment;
}

std::vector<std::string> WpmRaw(const Segment& segment) {
  std::vector<std::string> out;
  for (const Token& token : segment.token()) out.push_back(token.raw());
  return out;
}

// For a token that was never annotated this gives its raw text, as the blank token in
// AnnotateKeepsTheTokenCount shows.
std::vector<std::string> WpmSurfaces(const Segment& segment) {
  std::vector<std::string> out;
  for (const Token& token : segment.token()) {
    out.push_back(PreprocUtilities::GetRearrangedSurface(token));
  }
  return out;
}

// Calls Tokenize directly, whatever mode the component is in. The view writes through to
// `segment`, so the caller sees the result there.
absl::Status WpmTokenize(const PreprocWordPieceModelMobile& wpm, Segment* segment) {
  TokenizableSegment view(segment);
  return wpm.Tokenize(ExtendedPreprocOptions(), {&view});
}

absl::Status WpmAnnotate(const PreprocWordPieceModelMobile& wpm, Segment* segment) {
  AnnotatableSegment view(segment);
  return wpm.Annotate(ExtendedPreprocOptions(), {&view});
}

TEST(PreprocWordPieceModelMobileTest, InitializeErrors) {
  // Without its symbol set the message still serializes and passes Base32, so the refusal has to
  // come from loading the model.
  WordPieceTestModel not_a_model;
  not_a_model.pb().clear_symbolset();
  struct Case {
    std::string options;
    std::string message;
  };
  // The cases fail at successive stages: option values, Base32 decoding, model loading, handle
  // lookup. The last one needs no live handle, because giving both model options is refused before
  // the lookup.
  const Case cases[] = {
      {"mode=foo", "Unsupported mode: foo"},
      {"foo=1", "Unknown option: foo=1"},
      {"mode=split", "Unsupported mode: split"},
      {"model_pb_base32_str=!!!!", "Base32Unescape(value, &model_pb_str)"},
      {absl::StrCat("mode=annotate:model_pb_base32_str=", "MZXW6YTBOI======"),
       "wpm_->LoadFromPbStr(model_pb_str)"},
      {WpmModelOption(not_a_model), "wpm_->LoadFromPbStr(model_pb_str)"},
      // A handle names a loaded model only while it is shared.
      {"shared_model=zz", "No loaded WordPiece model is shared as \"zz\""},
      {"shared_model=7fffffff", "No loaded WordPiece model is shared as \"7fffffff\""},
      {absl::StrCat("shared_model=1:", WpmModelOption(HelloWordPieceModel())),
       "model_pb_base32_str and shared_model need to be defined exclusively"},
  };
  for (const Case& c : cases) {
    PreprocWordPieceModelMobile wpm;
    const absl::Status status = wpm.Initialize(c.options);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << c.options;
    // Only a part is compared, since some messages go on with sizes or further explanation.
    EXPECT_THAT(status.message(), HasSubstr(c.message)) << c.options;
    EXPECT_FALSE(wpm.has_model());
  }
}

TEST(PreprocWordPieceModelMobileTest, ModesAndTheModelessComponent) {
  PreprocWordPieceModelMobile wpm;
  ASSERT_TRUE(wpm.Initialize("").ok());
  EXPECT_EQ(wpm.GetMode(), PREPROC_ANNOTATE);
  EXPECT_FALSE(wpm.has_model());
  ASSERT_TRUE(wpm.Initialize("mode=tokenize").ok());
  EXPECT_EQ(wpm.GetMode(), PREPROC_TOKENIZE);
  ASSERT_TRUE(wpm.Initialize("mode=Annotate").ok());
  EXPECT_EQ(wpm.GetMode(), PREPROC_ANNOTATE);

  // Without a model the segments stay as they are.
  ASSERT_TRUE(wpm.Initialize("mode=tokenize").ok());
  // Both methods run although the mode is tokenize: the missing model alone makes them leave the
  // segment as it is.
  Segment segment = WpmSegment({"hello world", "world"});
  const Segment before = segment;
  ASSERT_TRUE(WpmTokenize(wpm, &segment).ok());
  ASSERT_TRUE(WpmAnnotate(wpm, &segment).ok());
  EXPECT_EQ(segment.SerializeAsString(), before.SerializeAsString());

  // A later Initialize without a model drops the earlier one.
  ASSERT_TRUE(wpm.Initialize(WpmModelOption(HelloWordPieceModel())).ok());
  EXPECT_TRUE(wpm.has_model());
  ASSERT_TRUE(wpm.Initialize("").ok());
  EXPECT_FALSE(wpm.has_model());
}

TEST(PreprocWordPieceModelMobileTest, AnnotateKeepsTheTokenCount) {
  PreprocWordPieceModelMobile wpm;
  ASSERT_TRUE(wpm.Initialize(WpmModelOption(HelloWordPieceModel())).ok());
  Segment segment = WpmSegment({"hello world", "world", "hello  world ", "   "});
  ASSERT_TRUE(WpmAnnotate(wpm, &segment).ok());
  EXPECT_THAT(WpmRaw(segment), ElementsAre("hello world", "world", "hello  world ", "   "));
  // Extra spaces give no pieces, so "hello  world " gets the same surface as "hello world".
  const std::string both = absl::StrCat(kBow, "he llo ", kBow, "world");
  EXPECT_THAT(WpmSurfaces(segment),
              ElementsAre(both, absl::StrCat(kBow, "world"), both, "   "));
}

// A model its writer loaded and shares cuts as the same model's bytes do,
// held rather than copied, past the end of its registration.
TEST(PreprocWordPieceModelMobileTest, ASharedModelCutsAsItsBytesDo) {
  auto loaded = std::make_shared<WordPiecePreprocessor>();
  ASSERT_TRUE(loaded->LoadFromPbStr(HelloWordPieceModel().Serialized()));
  const std::shared_ptr<const WordPiecePreprocessor> model = loaded;
  PreprocWordPieceModelMobile shared;
  {
    // The handle can be found only while this object lives, so Initialize has to run inside the
    // block. Leaving the block ends the registration, and from then on the component relies on its
    // own reference.
    nlp_pomar::mobile::LiveSharedModel registration(model);
    ASSERT_TRUE(shared
                    .Initialize(absl::StrCat("shared_model=",
                                             nlp_pomar::mobile::SimplePtoa(registration.handle())))
                    .ok());
  }
  EXPECT_EQ(model.use_count(), 3);  // `loaded`, `model` and the component's
  PreprocWordPieceModelMobile copied;
  ASSERT_TRUE(copied.Initialize(WpmModelOption(HelloWordPieceModel())).ok());
  // Besides known words, the lists cover characters that the model does not know ("hexxo") and a
  // token without words, so the two components are compared on those paths too.
  for (const std::vector<std::string>& tokens :
       {std::vector<std::string>{"hello world", "world"}, {"hexxo", "   "}}) {
    // Annotate changes its segment, so each component gets a fresh one.
    Segment by_share = WpmSegment(tokens);
    Segment by_bytes = WpmSegment(tokens);
    ASSERT_TRUE(WpmAnnotate(shared, &by_share).ok());
    ASSERT_TRUE(WpmAnnotate(copied, &by_bytes).ok());
    EXPECT_THAT(WpmSurfaces(by_share), ElementsAreArray(WpmSurfaces(by_bytes)));
  }
}

TEST(PreprocWordPieceModelMobileTest, TokenizeSplitsIntoPieces) {
  PreprocWordPieceModelMobile wpm;
  ASSERT_TRUE(wpm.Initialize(absl::StrCat("mode=TOKENIZE:", WpmModelOption(HelloWordPieceModel())))
                  .ok());
  Segment segment = WpmSegment({"hello  world", "   ", "HELLO", "hexxo"});
  TokenizableSegment view(&segment);
  // The meta token has an empty raw text, hence no words and no pieces. The five tokens become 3 +
  // 1 + 1 + 3 + 1 = 9, and it stays the last.
  view.AppendMetaToken("<meta>");
  ASSERT_TRUE(WpmTokenize(wpm, &segment).ok());
  // Unknown characters in a row are one piece; exceptions stay whole;
  // tokens without words and meta tokens stay as they are.
  EXPECT_THAT(WpmRaw(segment),
              ElementsAre(absl::StrCat(kBow, "he"), "llo", absl::StrCat(kBow, "world"), "   ",
                          "HELLO", absl::StrCat(kBow, "he"), "xx", "o", ""));
  EXPECT_TRUE(PreprocUtilities::IsMetaToken(segment.token(segment.token_size() - 1)));
  EXPECT_EQ(segment.token(segment.token_size() - 1).surface(), "<meta>");
}

TEST(PreprocWordPieceModelMobileTest, WordTheModelCannotEncodeFailsTheCall) {
  // A symbol without the units that spell it.
  WordPieceTestModel model = HelloWordPieceModel();
  // The model still loads with this symbol; only encoding a word that runs into it, here "zzz",
  // fails.
  model.Symbol(40, "zz");
  for (const char* mode : {"tokenize", "annotate"}) {
    PreprocWordPieceModelMobile wpm;
    ASSERT_TRUE(wpm.Initialize(absl::StrCat("mode=", mode, ":", WpmModelOption(model))).ok());
    // The failing word comes second in the second token, so one whole token and one word have
    // already been encoded when the call fails.
    Segment segment = WpmSegment({"hello", "hello zzz"});
    const Segment before = segment;
    const absl::Status status =
        wpm.GetMode() == PREPROC_TOKENIZE ? WpmTokenize(wpm, &segment) : WpmAnnotate(wpm, &segment);
    EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument) << mode;
    EXPECT_THAT(status.message(), HasSubstr("cannot encode a word of 3 bytes")) << mode;
    // Annotate is left out because it writes token by token: the first token already has its new
    // surface when the second fails. Tokenize gathers the pieces of the whole segment before
    // splitting anything.
    if (wpm.GetMode() == PREPROC_TOKENIZE) {
      // The segment is split whole or not at all.
      EXPECT_EQ(segment.SerializeAsString(), before.SerializeAsString());
    }
  }
}

TEST(PreprocWordPieceModelMobileTest, CreatedFromTheFrontEndSpec) {
  std::string base32;
  TOLVAx_strings::Base32Escape(HelloWordPieceModel().Serialized(), &base32);
  PreprocComponentFactory factory;
  // The number after #BINDATA# counts Base32 characters, not model bytes. The value contains a ':'
  // of its own, which must not be taken for the end of the option; the other tests pass the Base32
  // text bare.
  auto created = factory.CreateComponentWithStatus(absl::StrCat(
      "PreprocWordPieceModelMobile/wpm:model_pb_base32_str=#BINDATA#", base32.size(), ":", base32));
  ASSERT_TRUE(created.ok()) << created.status();
  // The spec names no mode, so the default applies. The short name is the part between '/' and the
  // first ':'.
  EXPECT_EQ((*created)->GetMode(), PREPROC_ANNOTATE);
  EXPECT_EQ((*created)->GetShortName(), "wpm");
}

}  // namespace word_piece_mobile_test
}  // namespace nlp
