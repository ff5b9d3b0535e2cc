// KoreanTokenData: the syllable-building state of Korean input. Fed the
// letters of the input one at a time, it keeps the syllable being built
// (row 0), a possible lead of the next syllable (row 1) and the lattice
// inputs behind each, and spells them as 64-bit token ids, dictionary keys
// ("encoded strings") and display strings.
//
//   KoreanTokenData data(&leads, &vowels, &tails, /*category=*/0,
//                        proto::KoreanSMTokenDictionaryMetaData::GENERAL);
//   data.PushInput(input);         // one TokenDictBFSIteratorInput per letter
//   data.GetTokenID(0);            // the syllable
//   data.GetEncodedString(1);      // " " and the next syllable's lead
//
// Token id bits: 0 a stand-alone old letter (then bits 1-16 hold its index),
// 1-5 tail, 6-10 vowel, 11-15 lead, 21 partial token, 23 complete syllable,
// 29-31 category. Combiners are not owned and must outlive the state.
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_TOKEN_DATA_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_TOKEN_DATA_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_data_utils.h"
#include "i18n/input/engine/hmm/internal/storage/korean/korean_jamo_combiner.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice.h"
#include "i18n/input/engine/hmm/public/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/public/token_value.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"

namespace i18n_input::engine::hmm {

struct TokenEdge;

class KoreanTokenData {
 public:
  using Input = TokenDictionaryBFSIterator::TokenDictBFSIteratorInput;
  using InputMode = proto::KoreanSMTokenDictionaryMetaData_KoreanInputMode;
  using JamoType = KoreanDataUtils::JamoType;

  static constexpr int kSingleBits = 1;
  static constexpr int kTailIndexBits = 5;
  static constexpr int kVowelIndexBits = 5;
  static constexpr int kLeadIndexBits = 5;
  static constexpr int kTailIndexOffset = 1;
  static constexpr int kVowelIndexOffset = 6;
  static constexpr int kLeadIndexOffset = 11;
  static constexpr uint64_t kTailIndexMast = 31;
  static constexpr uint64_t kVowelIndexMast = 31;
  static constexpr uint64_t kLeadIndexMast = 31;
  static constexpr char kTokenSeparator[] = " ";
  static constexpr int kTokenSeparatorSize = 1;
  static constexpr uint16_t kSpecialLeadJamo = 12;
  static constexpr uint16_t kSpecialVowelIndex = 19;
  static constexpr uint16_t kEmptyJamoIndex = 0;

  explicit KoreanTokenData(int category);
  KoreanTokenData(const KoreanJamoCombiner* lead_combiner, const KoreanJamoCombiner* vowel_combiner,
                  const KoreanJamoCombiner* tail_combiner, int category, InputMode input_mode);
  // A bare state, used to spell token ids.
  KoreanTokenData(int category, uint16_t lead, uint16_t vowel, uint16_t tail,
                  uint16_t second_lead, uint16_t single_jamo);

  // Takes the input's text, then records the input on the rows it built.
  // False when the text is no usable letter (the state is then as the failed
  // step left it).
  bool PushInput(const Input& input);

  // Row 0 is the syllable, row 1 the next syllable's lead.
  uint64_t GetTokenID(int row) const;
  // kTokenSeparator and the row's key; empty for a row above 1.
  std::string GetEncodedString(int row) const;
  std::string GetInternalEncodedString(int row) const;
  // Only row 0 holding a lead and a vowel.
  bool GetHangulString(int row, std::string* hangul) const;

  // The row's inputs, last first, as (end vertex, edge index).
  bool GetReversedLatticeEdgePath(int row, std::vector<lib::lattice::EdgeStub>* path) const;
  bool GetPathRange(int row, lib::lattice::Range* range) const;
  // Adds the row's input weights to `*weight`.
  bool GetPathWeight(int row, float* weight) const;

  // The key of a syllable's parts (no separator).
  static std::string GetEncodedString(uint16_t lead, uint16_t vowel, uint16_t tail);
  static KoreanTokenData GetTokenDataFromTokenID(uint64_t token_id);
  static std::string GetEncodedStringFromTokenID(uint64_t token_id);
  // The display string.
  static std::string GetTokenStringFromTokenID(uint64_t token_id);
  static bool IsLeadJamo(uint64_t token_id);
  static bool IsHangul(uint64_t token_id);
  // Romanised input: the token gains the vowel U+1173.
  static void AddSpecialVowel(TokenValue* value);
  static bool HasSpecialVowel(const TokenEdge& edge);
  // Takes the added vowel away again; whether the edge changed.
  static bool DeleteSpecialVowel(TokenEdge* edge);

  void Reset();
  void ResetState();
  void Reset2ndToken();

  uint16_t lead() const { return lead_; }
  uint16_t vowel() const { return vowel_; }
  uint16_t tail() const { return tail_; }
  uint16_t second_lead() const { return second_lead_; }
  uint16_t single_jamo() const { return single_jamo_; }
  bool single_from_tail() const { return single_from_tail_; }
  int category() const { return category_; }
  JamoType last_jamo_type() const { return last_jamo_type_; }
  const std::vector<Input>& first_inputs() const { return first_inputs_; }
  const std::vector<Input>& second_inputs() const { return second_inputs_; }

 private:
  bool PushInputString(absl::string_view text);
  bool PushInputJamo(absl::string_view text);
  bool PushJamoString(absl::string_view text, JamoType type);
  bool PushJamo(uint16_t index, JamoType type);
  bool PushInputLeadJamo(absl::string_view text);
  bool PushInputTailJamo(absl::string_view text);
  bool PushInputVowelJamo(absl::string_view text);
  bool PushInputCompatConsonantJamo(absl::string_view text, bool* second_registered);
  bool CombineTailJamoWithPreviousSingleJamo(absl::string_view text);
  void MoveToken2ToToken1();
  bool SetSingleJamo(absl::string_view text, bool keep);
  // The inputs a row's path is made of; null for a row above 1.
  bool CountedInputs(int row, const Input** begin, const Input** end) const;

  uint16_t lead_ = 0;
  uint16_t vowel_ = 0;
  uint16_t tail_ = 0;
  uint16_t second_lead_ = 0;
  uint16_t single_jamo_ = 0;
  bool single_from_tail_ = false;
  std::vector<Input> first_inputs_;
  std::vector<Input> second_inputs_;
  const KoreanJamoCombiner* lead_combiner_ = nullptr;
  const KoreanJamoCombiner* vowel_combiner_ = nullptr;
  const KoreanJamoCombiner* tail_combiner_ = nullptr;
  int32_t category_ = 0;
  InputMode input_mode_ = proto::KoreanSMTokenDictionaryMetaData::GENERAL;
  JamoType last_jamo_type_ = KoreanDataUtils::INVALID_JAMO;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_KOREAN_TOKEN_DATA_H_
