/*
 * Builds Korean syllables from letters pushed one at a time and converts them to and from 64-bit
 * ids, keys and display text. PushInput routes a text by letter type to a handler that fills a
 * slot or joins the letter already there through a combiner; when neither works, the handler
 * clears the state and starts again with that letter. A compat consonant taken as a tail can also
 * be kept as a second lead, which a following vowel moves into a new syllable. Index 0 means an
 * empty slot throughout. The static functions decode an id into a bare state and reuse the same
 * spelling code.
 */
#include "i18n/input/engine/hmm/internal/storage/korean/korean_token_data.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/edges/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

using KDU = KoreanDataUtils;

// Must be the letter that kSpecialVowelIndex spells, since AddSpecialVowel sets the index and
// HasSpecialVowel looks for this text.
constexpr char kSpecialVowelString[] = "\u1173";
// A stand-alone letter's index takes 16 bits of the id, where a lead, vowel or tail index takes
// five.
constexpr uint64_t kSingleIndexMask = 0xFFFF;

}  // namespace

// Leaves the combiners null, so a second letter of the same kind can't join the first and starts
// over instead.
KoreanTokenData::KoreanTokenData(int category) : category_(category) {}

KoreanTokenData::KoreanTokenData(const KoreanJamoCombiner* lead_combiner,
                                 const KoreanJamoCombiner* vowel_combiner,
                                 const KoreanJamoCombiner* tail_combiner, int category,
                                 InputMode input_mode)
    : lead_combiner_(lead_combiner),
      vowel_combiner_(vowel_combiner),
      tail_combiner_(tail_combiner),
      category_(category),
      input_mode_(input_mode) {}

KoreanTokenData::KoreanTokenData(int category, uint16_t lead, uint16_t vowel, uint16_t tail,
                                 uint16_t second_lead, uint16_t single_jamo)
    : lead_(lead),
      vowel_(vowel),
      tail_(tail),
      second_lead_(second_lead),
      single_jamo_(single_jamo),
      category_(category) {}

// The input is recorded after the push because a push may clear both lists; recorded first, a
// letter that starts a new syllable would lose its own input. A failed input is recorded as well.
// The input that sets a second lead goes on both lists, since it may end this syllable or open the
// next.
bool KoreanTokenData::PushInput(const Input& input) {
  const bool ok = PushInputString(input.text);
  first_inputs_.push_back(input);
  if (second_lead_ != kEmptyJamoIndex) second_inputs_.push_back(input);
  return ok;
}

bool KoreanTokenData::PushInputString(absl::string_view text) {
  // A whole syllable replaces everything built so far, including a pending second lead.
  if (KDU::IsHangul(text)) {
    Reset();
    return KDU::GetJamoIndexOfHangul(text, &lead_, &vowel_, &tail_);
  }
  if (!PushInputJamo(text)) return false;
  if (tail_ <= KDU::kMaxTailIndex) return true;
  // An old compound tail made by the tail combiner stands alone.
  uint16_t single = 0;
  // Tail and stand-alone indexes number the letters differently, so the index is translated
  // through the letter's text: U+11C3 becomes 0x11C3 - 0x10FF = 196. The lead and vowel stay set
  // behind it, but single_jamo_ takes priority in ids and keys.
  if (!KDU::GetJamoIndex(KDU::GetJamoString(tail_, KDU::OTHER_JAMO, true), KDU::SINGLE_JAMO,
                         &single)) {
    return false;
  }
  tail_ = kEmptyJamoIndex;
  single_jamo_ = single;
  single_from_tail_ = true;
  last_jamo_type_ = KDU::SINGLE_JAMO;
  return true;
}

bool KoreanTokenData::PushInputJamo(absl::string_view text) {
  bool ok = false;
  switch (KDU::GetHangulJamoType(text, false)) {
    case KDU::COMPAT_CONSONANT_JAMO: {
      bool second_registered = false;
      ok = PushInputCompatConsonantJamo(text, &second_registered);
      // A second lead lasts only while the newest usable letter is the consonant that set it. Left
      // in place longer, it would be taken up by a later vowel.
      if (!second_registered) Reset2ndToken();
      return ok;
    }
    case KDU::COMPAT_VOWEL_JAMO: {
      std::string vowel(text);
      ok = KDU::ConvertCompatVowelJamoToVowelJamo(&vowel) && PushInputVowelJamo(vowel);
      break;
    }
    case KDU::LEAD_JAMO:
      ok = PushInputLeadJamo(text);
      break;
    case KDU::TAIL_JAMO:
      ok = PushInputTailJamo(text);
      break;
    case KDU::VOWEL_JAMO:
      ok = PushInputVowelJamo(text);
      break;
    case KDU::SINGLE_JAMO:
      ok = SetSingleJamo(text, false);
      break;
    default:
      // Text of no handled letter type leaves the syllable and its second lead as they were.
      return false;
  }
  Reset2ndToken();
  return ok;
}

bool KoreanTokenData::PushJamoString(absl::string_view text, JamoType type) {
  // A filler marks a missing lead or vowel, so it succeeds without filling a slot.
  if ((type == KDU::LEAD_JAMO && text == KDU::kLeadJamoFiller) ||
      (type == KDU::VOWEL_JAMO && text == KDU::kVowelJamoFiller)) {
    return true;
  }
  uint16_t index = 0;
  return KDU::GetJamoIndex(text, type, &index) && PushJamo(index, type);
}

// An empty slot takes the index whatever came before. A filled one is joined only if the last
// letter was of a fitting kind, so a second lead typed after a vowel fails here and its caller
// starts a new syllable. A failure changes nothing, which lets callers reset and retry.
bool KoreanTokenData::PushJamo(uint16_t index, JamoType type) {
  if (single_jamo_ != kEmptyJamoIndex) return false;
  uint16_t* slot = nullptr;
  const KoreanJamoCombiner* combiner = nullptr;
  JamoType taken = type;
  bool may_combine = false;
  switch (type) {
    case KDU::COMPAT_LEAD_JAMO:
    case KDU::LEAD_JAMO:
      slot = &lead_;
      combiner = lead_combiner_;
      // Compat letters are recorded under the plain type. Otherwise the next letter would not
      // match last_jamo_type_, and a double lead such as 1 + 1 = 2 could not form.
      taken = KDU::LEAD_JAMO;
      may_combine = last_jamo_type_ == KDU::LEAD_JAMO;
      break;
    case KDU::COMPAT_TAIL_JAMO:
    case KDU::TAIL_JAMO:
      slot = &tail_;
      combiner = tail_combiner_;
      taken = KDU::TAIL_JAMO;
      // SINGLE_JAMO counts too, because CombineTailJamoWithPreviousSingleJamo puts a stand-alone
      // letter back in the tail slot without changing last_jamo_type_.
      may_combine = last_jamo_type_ == KDU::TAIL_JAMO || last_jamo_type_ == KDU::SINGLE_JAMO;
      break;
    case KDU::VOWEL_JAMO:
      slot = &vowel_;
      combiner = vowel_combiner_;
      may_combine = last_jamo_type_ == KDU::VOWEL_JAMO;
      break;
    default:
      return false;
  }
  if (*slot == kEmptyJamoIndex) {
    *slot = index;
    last_jamo_type_ = taken;
    return true;
  }
  uint16_t combined = 0;
  if (!may_combine || combiner == nullptr || !combiner->CombineTwoJamos(*slot, index, &combined)) {
    return false;
  }
  *slot = combined;
  last_jamo_type_ = taken;
  return true;
}

bool KoreanTokenData::PushInputLeadJamo(absl::string_view text) {
  if (PushJamoString(text, KDU::LEAD_JAMO)) return true;
  Reset();
  // The reset has emptied the slot, so this fails only for text that has no lead index.
  return PushJamoString(text, KDU::LEAD_JAMO);
}

bool KoreanTokenData::PushInputTailJamo(absl::string_view text) {
  if (single_jamo_ != kEmptyJamoIndex) {
    if (CombineTailJamoWithPreviousSingleJamo(text)) return true;
    Reset();
  }
  if (PushJamoString(text, KDU::TAIL_JAMO)) return true;
  Reset();
  return PushJamoString(text, KDU::TAIL_JAMO);
}

// Puts the stand-alone letter back as a tail so that the combiner can extend it by one more
// letter. If the join fails, the slots have already changed, and PushInputTailJamo clears them.
bool KoreanTokenData::CombineTailJamoWithPreviousSingleJamo(absl::string_view text) {
  uint16_t tail = 0;
  if (!KDU::GetJamoIndex(KDU::GetJamoString(single_jamo_, KDU::SINGLE_JAMO, true), KDU::OTHER_JAMO,
                         &tail)) {
    return false;
  }
  tail_ = tail;
  single_jamo_ = kEmptyJamoIndex;
  single_from_tail_ = false;
  return PushJamoString(text, KDU::TAIL_JAMO);
}

bool KoreanTokenData::PushInputVowelJamo(absl::string_view text) {
  if (second_lead_ != kEmptyJamoIndex) {
    // The consonant held as a tail turns out to open this vowel's syllable: from lead 1, vowel 1,
    // tail 4 and second lead 3, pushing vowel 1 yields lead 3, vowel 1 and no tail.
    MoveToken2ToToken1();
    return PushJamoString(text, KDU::VOWEL_JAMO);
  }
  if (!PushJamoString(text, KDU::VOWEL_JAMO)) {
    Reset();
    if (!PushJamoString(text, KDU::VOWEL_JAMO)) return false;
  }
  // Romanised input spells a syllable without a written lead.
  if (input_mode_ == proto::KoreanSMTokenDictionaryMetaData::ROMAJA && lead_ == kEmptyJamoIndex) {
    // Index 12 is the silent lead, so a lone vowel becomes a complete syllable with a Hangul form.
    lead_ = kSpecialLeadJamo;
  }
  return true;
}

// A compat consonant doesn't say whether it opens or closes a syllable, so the state decides.
// After a lead and a vowel it is tried as a tail; after a lead alone it is tried as a lead, which
// may double the first.
bool KoreanTokenData::PushInputCompatConsonantJamo(absl::string_view text,
                                                   bool* second_registered) {
  *second_registered = false;
  const bool has_lead = lead_ != kEmptyJamoIndex;
  const bool has_vowel = vowel_ != kEmptyJamoIndex;
  const bool had_tail = tail_ != kEmptyJamoIndex;
  if (has_lead && has_vowel) {
    if (PushJamoString(text, KDU::COMPAT_TAIL_JAMO)) {
      const std::string spelled = KDU::GetJamoString(tail_, KDU::TAIL_JAMO, false);
      // A joined tail that spells as one letter can't be split, so no second lead is kept. Tail 3
      // spells as U+11A8 U+11BA, two letters, so the newer one may still open the next syllable.
      if (had_tail && string_utils::UTF8StrLen(spelled) == 1) return true;
      Reset2ndToken();
      uint16_t lead = 0;
      if (KDU::GetJamoIndex(text, KDU::COMPAT_LEAD_JAMO, &lead)) {
        second_lead_ = lead;
        *second_registered = true;
      }
      return true;
    }
  } else if (!has_lead || (!has_vowel && !had_tail)) {
    if (PushJamoString(text, KDU::COMPAT_LEAD_JAMO)) return true;
  }
  Reset();
  // Some compound consonants, such as U+3133, exist only as tails, hence the second attempt.
  return PushJamoString(text, KDU::COMPAT_LEAD_JAMO) ||
         PushJamoString(text, KDU::COMPAT_TAIL_JAMO);
}

void KoreanTokenData::MoveToken2ToToken1() {
  // Saved first because ResetState wipes it.
  const uint16_t lead = second_lead_;
  std::vector<Input> inputs;
  // The front entry is the input that set the second lead; unusable text pushed later is appended
  // behind it.
  if (!second_inputs_.empty()) inputs.push_back(second_inputs_.front());
  ResetState();
  lead_ = lead;
  last_jamo_type_ = KDU::LEAD_JAMO;
  first_inputs_ = std::move(inputs);
  second_inputs_.clear();
}

bool KoreanTokenData::SetSingleJamo(absl::string_view text, bool keep) {
  uint16_t index = 0;
  // The lookup comes before any clearing so that a failure leaves the state as it was.
  if (!KDU::GetJamoIndex(text, KDU::SINGLE_JAMO, &index)) return false;
  if (!keep) {
    lead_ = vowel_ = tail_ = second_lead_ = kEmptyJamoIndex;
    first_inputs_.clear();
    second_inputs_.clear();
  }
  single_jamo_ = index;
  single_from_tail_ = keep;
  last_jamo_type_ = KDU::SINGLE_JAMO;
  return true;
}

uint64_t KoreanTokenData::GetTokenID(int row) const {
  const uint64_t category = token_utils::WithCategory(0, category_);
  // Bit 0 tells the decoder to read bits 1 to 16 as one index instead of separate fields: index
  // 0x41 gives 0x83 in the low bits. This check precedes the row checks, so the id doesn't depend
  // on the row.
  if (single_jamo_ != kEmptyJamoIndex) {
    return category | token_utils::kInitialBit |
           (static_cast<uint64_t>(single_jamo_) << kTailIndexOffset) | 1;
  }
  if (row == 1) {
    return category | token_utils::kInitialBit |
           ((second_lead_ & kLeadIndexMast) << kLeadIndexOffset);
  }
  if (row != 0) return 0;
  // A tail is not needed for a complete syllable. Lead 19, vowel 1 and tail 4 in category 0 give
  // 38912 + 64 + 8 + 8388608 = 8427592.
  const bool complete = lead_ != kEmptyJamoIndex && vowel_ != kEmptyJamoIndex;
  return category | ((lead_ & kLeadIndexMast) << kLeadIndexOffset) |
         ((vowel_ & kVowelIndexMast) << kVowelIndexOffset) |
         ((tail_ & kTailIndexMast) << kTailIndexOffset) |
         (complete ? token_utils::kCompleteSyllableBit : token_utils::kInitialBit);
}

// A tail with only a lead or only a vowel is spelled with a filler in the gap and compounds kept
// whole: 2, 0, 1 gives U+1101 U+1160 U+11A8. Other mixes are spelled letter by letter, so lead 2
// alone gives U+1100 twice.
std::string KoreanTokenData::GetEncodedString(uint16_t lead, uint16_t vowel, uint16_t tail) {
  if (lead != kEmptyJamoIndex && tail != kEmptyJamoIndex && vowel == kEmptyJamoIndex) {
    return KDU::GetJamoString(lead, KDU::LEAD_JAMO, true) + KDU::kVowelJamoFiller +
           KDU::GetJamoString(tail, KDU::TAIL_JAMO, true);
  }
  if (vowel != kEmptyJamoIndex && tail != kEmptyJamoIndex && lead == kEmptyJamoIndex) {
    return KDU::kLeadJamoFiller + KDU::GetJamoString(vowel, KDU::VOWEL_JAMO, true) +
           KDU::GetJamoString(tail, KDU::TAIL_JAMO, true);
  }
  return KDU::GetJamoString(lead, KDU::LEAD_JAMO, false) +
         KDU::GetJamoString(vowel, KDU::VOWEL_JAMO, false) +
         KDU::GetJamoString(tail, KDU::TAIL_JAMO, false);
}

std::string KoreanTokenData::GetInternalEncodedString(int row) const {
  if (row != 0 && row != 1) return "";
  if (single_jamo_ != kEmptyJamoIndex) {
    return KDU::GetJamoString(single_jamo_, KDU::SINGLE_JAMO, true);
  }
  return row == 1 ? GetEncodedString(second_lead_, 0, 0) : GetEncodedString(lead_, vowel_, tail_);
}

std::string KoreanTokenData::GetEncodedString(int row) const {
  if (row != 0 && row != 1) return "";
  return kTokenSeparator + GetInternalEncodedString(row);
}

bool KoreanTokenData::GetHangulString(int row, std::string* hangul) const {
  // A stand-alone letter made from a tail still has its lead and vowel set, so it has to be ruled
  // out explicitly.
  if (row != 0 || single_jamo_ != kEmptyJamoIndex || lead_ == kEmptyJamoIndex ||
      vowel_ == kEmptyJamoIndex) {
    return false;
  }
  *hangul = KDU::GetHangulString(lead_, vowel_, tail_);
  return !hangul->empty();
}

// An empty row succeeds with begin equal to end. The pointers refer to the row's own list, so they
// hold only until the next push or reset.
bool KoreanTokenData::CountedInputs(int row, const Input** begin, const Input** end) const {
  if (row != 0 && row != 1) return false;
  const std::vector<Input>& inputs = row == 0 ? first_inputs_ : second_inputs_;
  *begin = inputs.data();
  *end = inputs.data() + inputs.size();
  // A letter made from an old compound tail covers only the tail's two inputs.
  if (row == 0 && single_jamo_ != kEmptyJamoIndex && single_from_tail_ && inputs.size() > 2) {
    *begin = *end - 2;
  }
  return true;
}

bool KoreanTokenData::GetReversedLatticeEdgePath(int row,
                                                 std::vector<lib::lattice::EdgeStub>* path) const {
  const Input* begin;
  const Input* end;
  if (!CountedInputs(row, &begin, &end)) return false;
  path->clear();
  for (const Input* it = end; it != begin;) {
    --it;
    lib::lattice::EdgeStub stub;
    stub.vertex = it->to;
    stub.index = static_cast<uint32_t>(it->edge_id);
    path->push_back(stub);
  }
  return true;
}

bool KoreanTokenData::GetPathRange(int row, lib::lattice::Range* range) const {
  const Input* begin;
  const Input* end;
  // An empty row has no first or last input to read, so it fails here, while the path and weight
  // functions succeed on it.
  if (!CountedInputs(row, &begin, &end) || begin == end) return false;
  *range = lib::lattice::Range(static_cast<int32_t>(begin->from), (end - 1)->to);
  return true;
}

bool KoreanTokenData::GetPathWeight(int row, float* weight) const {
  const Input* begin;
  const Input* end;
  if (!CountedInputs(row, &begin, &end)) return false;
  for (const Input* it = begin; it != end; ++it) *weight += it->weight;
  return true;
}

// A row 1 id carries its second lead in the lead bits, so it decodes as an ordinary lead. Inputs,
// input mode and combiners are not in the id and take their defaults.
KoreanTokenData KoreanTokenData::GetTokenDataFromTokenID(uint64_t token_id) {
  const int category = token_utils::GetCategory(token_id);
  if (token_id & 1) {
    return KoreanTokenData(category, 0, 0, 0, 0,
                           static_cast<uint16_t>((token_id >> kTailIndexOffset) & kSingleIndexMask));
  }
  return KoreanTokenData(category,
                         static_cast<uint16_t>((token_id >> kLeadIndexOffset) & kLeadIndexMast),
                         static_cast<uint16_t>((token_id >> kVowelIndexOffset) & kVowelIndexMast),
                         static_cast<uint16_t>((token_id >> kTailIndexOffset) & kTailIndexMast), 0,
                         0);
}

std::string KoreanTokenData::GetEncodedStringFromTokenID(uint64_t token_id) {
  return GetTokenDataFromTokenID(token_id).GetEncodedString(0);
}

std::string KoreanTokenData::GetTokenStringFromTokenID(uint64_t token_id) {
  const KoreanTokenData d = GetTokenDataFromTokenID(token_id);
  if (d.single_jamo_ != kEmptyJamoIndex) {
    return KDU::GetCompatJamoString(d.single_jamo_, KDU::SINGLE_JAMO);
  }
  const bool lead = d.lead_ != kEmptyJamoIndex;
  const bool vowel = d.vowel_ != kEmptyJamoIndex;
  const bool tail = d.tail_ != kEmptyJamoIndex;
  if (lead && vowel) return KDU::GetHangulString(d.lead_, d.vowel_, d.tail_);
  if (tail && lead != vowel) return GetEncodedString(d.lead_, d.vowel_, d.tail_);
  // At most one of the three indexes is set by now, so this shows one compat letter or nothing.
  return KDU::GetCompatJamoString(d.lead_, KDU::LEAD_JAMO) +
         KDU::GetCompatJamoString(d.vowel_, KDU::VOWEL_JAMO) +
         KDU::GetCompatJamoString(d.tail_, KDU::TAIL_JAMO);
}

bool KoreanTokenData::IsLeadJamo(uint64_t token_id) {
  const KoreanTokenData d = GetTokenDataFromTokenID(token_id);
  return d.lead_ != kEmptyJamoIndex && d.vowel_ == kEmptyJamoIndex &&
         d.tail_ == kEmptyJamoIndex && d.single_jamo_ == kEmptyJamoIndex;
}

// Looks only at which indexes are set, so lead 31 with vowel 31 passes although it has no display
// text.
bool KoreanTokenData::IsHangul(uint64_t token_id) {
  const KoreanTokenData d = GetTokenDataFromTokenID(token_id);
  return d.lead_ != kEmptyJamoIndex && d.vowel_ != kEmptyJamoIndex &&
         d.single_jamo_ == kEmptyJamoIndex;
}

void KoreanTokenData::AddSpecialVowel(TokenValue* value) {
  KoreanTokenData d = GetTokenDataFromTokenID(value->token_id());
  if (d.single_jamo_ != kEmptyJamoIndex) {
    // The letter takes no vowel; it only turns partial.
    value->set_token_id(d.GetTokenID(0));
    return;
  }
  // An id with bit 0 set but index 0 decodes to an empty state. It becomes the vowel alone, and
  // its string is the bare vowel without a separator.
  const bool empty_single = value->token_id() & 1;
  d.vowel_ = kSpecialVowelIndex;
  value->set_token_id(d.GetTokenID(0));
  value->set_string(empty_single ? kSpecialVowelString : d.GetEncodedString(0));
}

// Recognises the vowel by text, not by index, so it matches only where the vowel ends the key.
bool KoreanTokenData::HasSpecialVowel(const TokenEdge& edge) {
  return edge.value.string() == edge.original_value.string() + kSpecialVowelString;
}

bool KoreanTokenData::DeleteSpecialVowel(TokenEdge* edge) {
  if (!HasSpecialVowel(*edge)) return false;
  KoreanTokenData d = GetTokenDataFromTokenID(edge->value.token_id());
  // The edge's original value is left alone, so a second call finds no added vowel.
  d.vowel_ = kEmptyJamoIndex;
  edge->value.set_token_id(d.GetTokenID(0));
  edge->value.set_string(d.GetEncodedString(0));
  return true;
}

void KoreanTokenData::Reset() {
  ResetState();
  first_inputs_.clear();
  second_inputs_.clear();
}

// Leaves the input lists to the caller. last_jamo_type_ also keeps its value until PushJamo fills
// the next empty slot.
void KoreanTokenData::ResetState() {
  lead_ = vowel_ = tail_ = second_lead_ = single_jamo_ = kEmptyJamoIndex;
  single_from_tail_ = false;
}

// The lead and its inputs go together; otherwise row 1 would report a path with no lead behind it.
void KoreanTokenData::Reset2ndToken() {
  second_lead_ = kEmptyJamoIndex;
  second_inputs_.clear();
}

}  // namespace i18n_input::engine::hmm
