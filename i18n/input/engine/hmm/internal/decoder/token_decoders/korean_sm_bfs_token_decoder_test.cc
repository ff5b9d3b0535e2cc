/*
 * Runs the registered Korean decoder over a generated dictionary, once it has been enrolled and
 * loaded through the token dictionary manager. A test picks the input mode, types one key per
 * vertex, creates the decoder and compares the token edges ending at each vertex. UseKorean has to
 * come before Decoder, because the decoder takes its iterator and input mode from the dictionary
 * as it is at that moment. The cases cover syllable building, the added vowel with its removal on
 * reset, and character tokens that must stay untouched.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/korean_sm_bfs_token_decoder.h"

#include <stdint.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/edges/input_edge.h"
#include "i18n/input/engine/hmm/internal/edges/separator_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_dictionaries/korean_sm_token_dictionary_writer.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_input::engine::hmm {
namespace korean_sm_bfs_token_decoder_test {

using InputMode = KoreanSMBFSTokenDecoder::InputMode;

constexpr auto kRomaja = proto::KoreanSMTokenDictionaryMetaData::ROMAJA;
constexpr auto kGeneralMode = proto::KoreanSMTokenDictionaryMetaData::GENERAL;
// One step of the lead field in a token id. The multiples used here count from 1 at U+1100: U+1109
// is 9 further on, so its lead is 10 * kLead, and U+1110 is 17 * kLead.
constexpr uint64_t kLead = uint64_t{1} << 11;
// One step of the vowel field, counted from 1 at U+1161: U+1165 is 5 * kVowel and U+1173 is 19 *
// kVowel.
constexpr uint64_t kVowel = uint64_t{1} << 6;

// The parts of a token edge that the tests compare; the stream operator makes a failed match
// readable.
struct KoreanToken {
  int start;
  uint64_t id;
  std::string text;

  bool operator==(const KoreanToken& other) const {
    return start == other.start && id == other.id && text == other.text;
  }
  friend std::ostream& operator<<(std::ostream& os, const KoreanToken& t) {
    return os << "(" << t.start << ", " << t.id << ", \"" << t.text << "\")";
  }
};

class KoreanSMBFSTokenDecoderTest : public testing::Test {
 protected:
  KoreanSMBFSTokenDecoderTest() {
    input_.set_max_in_edge_num(8);
    decoder_setting_.set_token_lattice_max_in_edge_num(8);
  }

  // The Korean dictionary behind the token dictionary manager.
  void UseKorean(InputMode mode) {
    // The mode is part of the data id, so a test that goes through both modes enrolls two separate
    // dictionaries and then points the setting at the newer one.
    const std::string id = "korean" + std::to_string(mode);
    ASSERT_TRUE(data_.EnrollData(
        id, DataInfo(proto::TOKEN_DICTIONARY_DATA,
                     dir_.Write(id, tolva_testing::KoreanSMTokenDictionaryImage(
                                        0, kUnknownLanguage, mode)))));
    proto::TokenDictionaryDataSetting setting;
    setting.add_data_id(id);
    ASSERT_TRUE(settings_.EnrollSetting("E", "default_user", proto::TOKEN_DICTIONARY_DATA_SETTING,
                                        setting.SerializeAsString()));
    // Loads the dictionary named by the new setting. A decoder made earlier would still hold an
    // iterator from before the reload.
    ASSERT_TRUE(tokens_.RefreshData());
  }
  // One key per vertex.
  void Type(const std::vector<std::string>& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
      // Key i spans vertices i to i + 1, so three keys give vertices 0 to 3.
      ASSERT_TRUE(input_.AddEdge(InputEdge(-1, -1, true, KEY_INPUT, keys[i], keys[i], -1,
                                           kUnknownLanguage, static_cast<int16_t>(i),
                                           static_cast<int16_t>(i + 1))));
    }
  }
  std::unique_ptr<KoreanSMBFSTokenDecoder> Decoder() {
    absl::StatusOr<std::unique_ptr<TokenDecoderBase>> decoder =
        TokenDecoderBaseRegisterer::CreateByName("KoreanSMBFSTokenDecoder", input_, separators_,
                                                 &path_recorder_, &score_recorder_,
                                                 token_setting_);
    EXPECT_TRUE(decoder.ok()) << decoder.status();
    if (!decoder.ok()) return nullptr;
    // The factory returns the base type; the cast gives access to input_mode().
    std::unique_ptr<KoreanSMBFSTokenDecoder> korean(
        dynamic_cast<KoreanSMBFSTokenDecoder*>(decoder->release()));
    korean->ResetDecoderSetting(decoder_setting_);
    korean->SetTokenDictionary(&tokens_);
    return korean;
  }
  static std::vector<KoreanToken> TokensAt(const TokenDecoderBase& decoder, int v) {
    std::vector<KoreanToken> out;
    for (size_t i = 0; i < decoder.token_lattice().in_edge_size(v); ++i) {
      const TokenEdge& edge = decoder.token_lattice().in_edge_at(v, i);
      out.push_back({edge.start_vertex, edge.value.token_id(), edge.value.string()});
    }
    return out;
  }

  tolva_testing::ScratchDir dir_;
  DataManager data_;
  SettingManager settings_;
  // Built from pointers to data_ and settings_, which therefore have to be declared first.
  TokenDictionaryManager tokens_{&data_, &settings_, "E", "u", /*is_forward_order=*/false};
  InputLattice input_;
  SeparatorManager separators_;
  lib::lattice::LatticeBestPathToEndRecorder path_recorder_{8};
  lib::lattice::LatticeBestPathToEndRecorder score_recorder_{8};
  proto::TokenDecoderSetting token_setting_;
  proto::DecoderSetting decoder_setting_;
};

TEST_F(KoreanSMBFSTokenDecoderTest, LetterThenVowelGiveALoneLeadThenASyllable) {
  UseKorean(kGeneralMode);
  Type({"\u3131", "\u314F"});
  std::unique_ptr<KoreanSMBFSTokenDecoder> decoder = Decoder();
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->input_mode(), kGeneralMode);
  EXPECT_EQ(decoder->DecodeFrom(0), 0);
  EXPECT_THAT(TokensAt(*decoder, 1),
              testing::ElementsAre(KoreanToken{0, kLead | token_utils::kInitialBit, " \u1100"}));
  const uint64_t ga = kLead | kVowel | token_utils::kCompleteSyllableBit;
  // The syllable is the one token ending at 2: the vowel key gives no token of its own starting at
  // 1.
  EXPECT_THAT(TokensAt(*decoder, 2), testing::ElementsAre(KoreanToken{0, ga, " \u1100\u1161"}));
  std::string display;
  // The token text holds separate jamo; the dictionary turns it into the composed syllable for
  // display.
  ASSERT_TRUE(tokens_.GetToken(TokenValue(" \u1100\u1161", ga), &display));
  EXPECT_EQ(display, "\uAC00");
}

// U+3145 U+314C U+3153: the first consonant is left without a vowel when
// the second starts a syllable.
TEST_F(KoreanSMBFSTokenDecoderTest, RomanisedInputGivesALoneConsonantTheVowelU1173) {
  const uint64_t s = 10 * kLead;  // U+1109
  const uint64_t t = 17 * kLead;  // U+1110
  const KoreanToken bare{0, s | token_utils::kInitialBit, " \u1109"};
  const KoreanToken voiced{0, s | 19 * kVowel | token_utils::kCompleteSyllableBit,
                           " \u1109\u1173"};
  const KoreanToken lone_t{1, t | token_utils::kInitialBit, " \u1110"};
  const KoreanToken teo{1, t | 5 * kVowel | token_utils::kCompleteSyllableBit, " \u1110\u1165"};
  for (InputMode mode : {kGeneralMode, kRomaja}) {
    SCOPED_TRACE(mode);
    UseKorean(mode);
    // Clears the keys of the previous mode, so both passes start from the same empty input.
    input_.ResetFrom(0);
    Type({"\u3145", "\u314C", "\u3153"});
    std::unique_ptr<KoreanSMBFSTokenDecoder> decoder = Decoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->input_mode(), mode);
    decoder->DecodeFrom(0);
    // The vowel arrives only once vertex 2 has been decoded, when the second consonant turns out
    // to stand alone. In general mode the same keys leave the first consonant bare.
    EXPECT_THAT(TokensAt(*decoder, 1), testing::ElementsAre(mode == kRomaja ? voiced : bare));
    // Followed by its vowel, the second consonant takes none.
    EXPECT_THAT(TokensAt(*decoder, 2), testing::ElementsAre(lone_t));
    EXPECT_THAT(TokensAt(*decoder, 3), testing::ElementsAre(teo));
    if (mode != kRomaja) continue;
    // The added vowel must not reach the original value.
    EXPECT_EQ(decoder->token_lattice().in_edge_at(1, 0).original_value.string(), " \u1109");

    // Resetting from 2 drops the second consonant that justified the vowel, so the token ending at
    // 1 goes back to its bare form, id included.
    decoder->ResetFrom(2);
    EXPECT_THAT(TokensAt(*decoder, 1), testing::ElementsAre(bare));
    // Decoding from 2 finds the lone second consonant again, and the vowel comes back.
    decoder->DecodeFrom(2);
    EXPECT_THAT(TokensAt(*decoder, 1), testing::ElementsAre(voiced));
    EXPECT_THAT(TokensAt(*decoder, 3), testing::ElementsAre(teo));
  }
}

// U+3800 as a character token has the bit pattern of a lone lead; it is no
// jamo and keeps its text.
TEST_F(KoreanSMBFSTokenDecoderTest, CharacterTokensTakeNoVowel) {
  UseKorean(kRomaja);
  Type({"\u3145", "\u314C"});
  // A second edge over 0-1, so a character token and a consonant both end at vertex 1.
  ASSERT_TRUE(input_.AddEdge(InputEdge(-1, -1, true, TARGET_TOKEN_INPUT, "\u3800", "\u3800", -1,
                                       kUnknownLanguage, 0, 1)));
  std::unique_ptr<KoreanSMBFSTokenDecoder> decoder = Decoder();
  ASSERT_NE(decoder, nullptr);
  decoder->DecodeFrom(0);
  // 0x3800 is 7 * 2048, which read as a jamo id would be a lead of 7 with no vowel.
  const uint64_t target = token_utils::MakeCharacterTokenId(0x3800, 0);
  EXPECT_THAT(TokensAt(*decoder, 1),
              testing::UnorderedElementsAre(
                  KoreanToken{0, target, "\u3800"},
                  KoreanToken{0, 10 * kLead | 19 * kVowel | token_utils::kCompleteSyllableBit,
                              " \u1109\u1173"}));
}

}  // namespace korean_sm_bfs_token_decoder_test
}  // namespace i18n_input::engine::hmm
