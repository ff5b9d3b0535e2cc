/*
 * Scores word pairs with a bigram model that also holds class tokens, plus a map that gives a word
 * its class and its cost within that class. Loading reads metadata, map and internal model from
 * one chunk into locals and moves them into the reader only after its checks pass. LookupNGram
 * asks the internal model for pair scores and swaps a word for its class token through
 * DecodeClassID or GetWordClassId. Vocabulary and history queries go straight to the internal
 * model. Real scores need a successful load first, and a new load drops the old model before it
 * reads anything.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/class_ngram_model_reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {
namespace {

// Shared by three refusals: a cut-off map header, a map longer than the chunk, and a map whose
// length does not fit the internal model.
constexpr char kClassNGramMapFailed[] = "[ClassNGramModelReader] Load word to class map failed.";

}  // namespace

ClassNGramModelReader::ClassNGramModelReader() = default;

ClassNGramModelReader::~ClassNGramModelReader() = default;

std::string ClassNGramModelReader::LMType() const {
  // Spelled "Ngram", unlike the registered type name, so the two strings are not interchangeable.
  return "i18n_input.engine.hmm.ClassNgramModelReader";
}

// Without an internal model (before a successful load) the forwarded
// operations answer as a model without a vocabulary.
std::string ClassNGramModelReader::WordID2String(uint32_t id) const {
  return internal_model_ ? internal_model_->WordID2String(id) : "";
}

uint32_t ClassNGramModelReader::VocSize() const {
  return internal_model_ ? internal_model_->VocSize() : 0;
}

uint32_t ClassNGramModelReader::SentenceStartID() const {
  return internal_model_ ? internal_model_->SentenceStartID() : WordIDTable::kUnsetId;
}

uint32_t ClassNGramModelReader::SentenceEndID() const {
  return internal_model_ ? internal_model_->SentenceEndID() : WordIDTable::kUnsetId;
}

uint32_t ClassNGramModelReader::UnkID() const {
  return internal_model_ ? internal_model_->UnkID() : WordIDTable::kUnsetId;
}

uint32_t ClassNGramModelReader::NoneID() const {
  // IsValidWordId compares against this value, so before a load kUnsetId is the one id it rejects.
  return internal_model_ ? internal_model_->NoneID() : WordIDTable::kUnsetId;
}

uint32_t ClassNGramModelReader::UnkNotInTestvocID() const {
  return internal_model_ ? internal_model_->UnkNotInTestvocID() : WordIDTable::kUnsetId;
}

uint64_t ClassNGramModelReader::NullHistory() const {
  return internal_model_ ? internal_model_->NullHistory() : WordIDTable::kUnsetId;
}

uint64_t ClassNGramModelReader::SentenceStartHistory() const {
  return internal_model_ ? internal_model_->SentenceStartHistory() : WordIDTable::kUnsetId;
}

bool ClassNGramModelReader::FindHistory(const uint64_t& history, uint32_t* words,
                                        int* count) const {
  // Without an internal model the outputs stay unwritten, so callers must check the result before
  // they read them.
  return internal_model_ && internal_model_->FindHistory(history, words, count);
}

uint64_t ClassNGramModelReader::GetHistoryFromNGram(const uint32_t* words, int count) const {
  return internal_model_ ? internal_model_->GetHistoryFromNGram(words, count)
                         : WordIDTable::kUnsetId;
}

int ClassNGramModelReader::StoredMaxOrder() const {
  return internal_model_ ? internal_model_->StoredMaxOrder() : 0;
}

int ClassNGramModelReader::UsedMaxOrder() const {
  return internal_model_ ? internal_model_->UsedMaxOrder() : -1;
}

void ClassNGramModelReader::SetMaxOrder(int order) {
  // The limit lives in the internal model. A call before loading has no effect, and a reload
  // builds a new internal model, so the order has to be set again after each load.
  if (internal_model_) internal_model_->SetMaxOrder(order);
}

bool ClassNGramModelReader::has_lookup_nextwords() const {
  return internal_model_ && internal_model_->has_lookup_nextwords();
}

uint32_t ClassNGramModelReader::StringPiece2WordID(absl::string_view word) const {
  return internal_model_ ? internal_model_->StringPiece2WordID(word) : WordIDTable::kUnsetId;
}

// Splits a coded id by its bit fields. With first_class_id_ 7, the id (1 << 23) | (3 << 8) | 5
// gives class token 10 and the negated cost of code 5. Both outputs are written unconditionally,
// so neither pointer may be null.
void ClassNGramModelReader::DecodeClassID(uint32_t coded_id, uint32_t* class_id,
                                          float* score) const {
  uint32_t index = 0;
  uint32_t code = 0;
  if ((coded_id & kClassCodedBit) != 0) {
    index = (coded_id >> kClassIndexShift) & kClassIndexMask;
    code = coded_id & kEmissionCodeMask;
  }
  *class_id = first_class_id_ + index;
  *score = -quantizer_.Decode(static_cast<int>(code));
}

uint32_t ClassNGramModelReader::GetWordClassId(uint32_t word_id) const {
  // Before a load map_entries_ is 0, so this test also keeps the null class_offsets_ from being
  // read.
  if (word_id >= map_entries_) return WordIDTable::kUnsetId;
  // The offset is sign-extended before the unsigned subtraction, so negative offsets reach classes
  // above the first: 7 - (-1) wraps around to 8.
  return first_class_id_ - static_cast<uint32_t>(static_cast<int32_t>(ClassOffset(word_id)));
}

float ClassNGramModelReader::LookupNGram(const uint32_t* words, int count, uint64_t* /*history*/,
                                         int* order) const {
  // Set first, so the early return below reports order 0 instead of leaving the caller's old
  // value.
  if (order != nullptr) *order = 0;
  if (count <= 0 || internal_model_ == nullptr) return 0.0f;
  // A single word is scored by its own unigram. No class step takes part, and the id is passed on
  // undecoded.
  if (count == 1) return internal_model_->GetScaledUnigramScore(words[0], order);
  // A bigram model: the context is the first word, whatever the count. Every
  // step scores a pair of it, so a longer sequence never scores a word in the
  // middle in place of the last one.
  const uint32_t w = words[count - 1];
  // The lambda captures this array by reference: each step rewrites pair[1] and calls connect()
  // again to score the new pair.
  uint32_t pair[2] = {words[0], w};
  const auto connect = [&] {
    return internal_model_->GetScaledConnectScoreNoBackoff(pair, 2, nullptr, order);
  };
  // A found bigram of score 0 counts as missing, in every step.
  if (w > internal_max_term_id_) {
    // DecodeClassID returns the emission already negated, so it is added here, while the branch
    // for plain words subtracts the decoded cost.
    float emission = 0.0f;
    DecodeClassID(w, &pair[1], &emission);
    if (const float a = connect(); a != 0.0f) return a + emission;
  } else {
    if (const float a = connect(); a != 0.0f) return a;
    // Here w is at most the internal model's largest id and the map has one entry more than that
    // number, so both this lookup and emission_codes_[w] stay in range.
    pair[1] = GetWordClassId(w);
    if (const float a = connect(); a != 0.0f) {
      // The unknown word pays a fixed cost in place of its code in the map.
      if (w == internal_unk_id_) return a - kUnknownWordEmissionCost;
      return a - quantizer_.Decode(emission_codes_[w]);
    }
  }
  // The class steps may have left a class token in pair[1]. Backoff has to score the id the caller
  // passed, so it is put back first.
  pair[1] = w;
  return internal_model_->GetScaledBackoffScore(pair, 2, nullptr, order);
}

void ClassNGramModelReader::LookupNGramNextWordsContinuedBackoff(
    const uint32_t* words, int count, int k, int* found, std::vector<uint32_t>* ids,
    std::vector<float>* scores, std::vector<int>* orders) const {
  if (found != nullptr) *found = 0;
  if (ids == nullptr || internal_model_ == nullptr) return;
  // Results go into local vectors first, because class tokens must be filtered out before anything
  // reaches the caller's vectors.
  int next_count = 0;
  std::vector<uint32_t> next_ids;
  std::vector<float> next_scores;
  std::vector<int> next_orders;
  internal_model_->LookupNGramNextWordsContinuedBackoff(words, count, k, &next_count, &next_ids,
                                                       &next_scores, &next_orders);
  int appended = 0;
  for (size_t i = 0; i < next_ids.size(); ++i) {
    // A dropped class token is not expanded into its words, so words reachable only through a
    // class bigram do not appear.
    if (IsClassToken(next_ids[i])) continue;
    ids->push_back(next_ids[i]);
    // A missing score or order is filled with 0, so each appended id still gets a matching entry
    // in the other vectors.
    if (scores != nullptr) scores->push_back(i < next_scores.size() ? next_scores[i] : 0.0f);
    if (orders != nullptr) orders->push_back(i < next_orders.size() ? next_orders[i] : 0);
    ++appended;
  }
  if (found != nullptr) *found = appended;
}

void ClassNGramModelReader::Clear() {
  metadata_.Clear();
  first_class_id_ = class_num_ = 0;
  // The two raw pointers refer to this chunk's memory, so the chunk, the entry count and the
  // pointers have to be reset together.
  word_to_class_map_ = MemoryChunk();
  map_entries_ = 0;
  class_offsets_ = emission_codes_ = nullptr;
  internal_max_term_id_ = internal_unk_id_ = 0;
  internal_model_.reset();
}

absl::StatusOr<uint64_t> ClassNGramModelReader::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  // A failed load leaves nothing of an earlier model behind.
  Clear();
  const uint8_t* base = chunk.GetConstBasePointer();
  const size_t size = chunk.GetSize();
  size_t offset = 0;
  std::string serialized;
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(base, size, 8, &offset,
                                                              &serialized)) {
    return absl::InternalError("[ClassNGramModelReader] Can't read meta data string.");
  }
  proto::ClassNGramModelMetadata metadata;
  if (!metadata.ParseFromString(serialized)) {
    return absl::InternalError("[ClassNGramModelReader] Can't parse meta data.");
  }

  uint32_t header[3];
  // A second cursor reads the map while offset stays at its start, since the padding is computed
  // from the whole map length.
  size_t at = offset;
  if (!buffer_utils::ReadFromPtr(base, size, sizeof(header), &at, header)) {
    return absl::InternalError(kClassNGramMapFailed);
  }
  const uint32_t max_term_id = header[0];
  VLOG(1) << "max_term_id = " << max_term_id << ", first_class_id_ = " << header[1]
          << ", class_num_ = " << header[2];
  // Widened before adding 1: in 32 bits the largest M would wrap to 0 entries and pass the size
  // check below.
  const uint64_t entries = static_cast<uint64_t>(max_term_id) + 1;
  MemoryChunk map;
  if (!buffer_utils::GetSubMemoryChunk(chunk, 3 * entries, &at, &map)) {
    return absl::InternalError(kClassNGramMapFailed);
  }
  // For M = 10 this is 12 + 3 * 11 = 45 bytes, which the padding below rounds up to 48.
  const uint64_t map_length = sizeof(header) + 3 * entries;
  VLOG(1) << "bytes read = " << map_length;
  offset += buffer_utils::PaddedSize(map_length, 8);
  VLOG(2) << "word to class map takes" << buffer_utils::PaddedSize(map_length, 8);

  if (metadata.internal_model_type() != kInternalModelType) {
    return absl::InternalError("[ClassNGramModelReader] Incorrect internal model type.");
  }
  auto internal = std::make_unique<ClassBigramModelReader>();
  // Padding can move offset past the end of a short chunk, where size - offset would wrap. An
  // empty chunk is passed instead, and the internal loader decides on the error.
  const MemoryChunk rest = offset < size ? chunk.GetSubChunk(offset, size - offset) : MemoryChunk();
  absl::StatusOr<uint64_t> internal_size = internal->LoadFromMemoryChunk(rest, "");
  if (!internal_size.ok()) return internal_size.status();
  VLOG(2) << "internal lm takes " << *internal_size << " bytes.";
  // Every id the internal model knows is looked up in the map: a map of
  // another length would be read past its end or leave words classless.
  if (internal->MaxTermID() != max_term_id) return absl::InternalError(kClassNGramMapFailed);

  // No step after this point can fail, so the members change together or not at all.
  metadata_ = std::move(metadata);
  first_class_id_ = header[1];
  class_num_ = header[2];
  word_to_class_map_ = std::move(map);
  map_entries_ = entries;
  // Taken from the member, not from the local map that was just moved from.
  class_offsets_ = word_to_class_map_.GetConstBasePointer();
  // Codes follow the two-byte offsets: with 11 entries they begin at byte 22 of the map.
  emission_codes_ = class_offsets_ + 2 * entries;
  // Both ids are read before internal is moved away below, and are cached for use in LookupNGram.
  internal_max_term_id_ = internal->MaxTermID();
  internal_unk_id_ = internal->UnkID();
  internal_model_ = std::move(internal);
  return buffer_utils::PaddedSize(offset + *internal_size, 8);
}

absl::Status ClassNGramModelReader::LoadFromFile(const std::string& /*path*/,
                                                 const std::string& /*load_options*/) {
  // Clear is not called here, so a model loaded earlier stays usable.
  return absl::UnimplementedError("[ClassNGramModelReader] LoadFromFile not implemented.");
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, ClassNGramModelReader,
                     "ClassNGramModelReader");
// The alias resolves to the registered name, so creating a model by either name gives this class.
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "ClassNGramModel", "ClassNGramModelReader");

}  // namespace i18n_input::engine::hmm
