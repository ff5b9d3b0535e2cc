/*
 * Scores n-grams by routing them between one main language model and ancillary models that each
 * own a word-id range and a class word in the main model. LoadFromMemoryChunk parses the records,
 * builds the sub-models in local variables and moves them into the members once everything has
 * loaded. An index from GetAncillaryModelId selects from both definitions_ and ancillary_models_,
 * so the two vectors must stay in step. Lookup unpacks a history into words, scores them through
 * LookupNGram and packs the words to carry on. Load before querying, since an empty reader answers
 * with zeros, empty strings and unset ids.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/composed_ngram_model_reader.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/nested_model_load.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr char kComposedPrefix[] = "[ComposedNGramModelReader] ";
// Words of the header before the ancillary records, and per record.
constexpr uint64_t kComposedHeaderWords = 3;
// A record is offset, size, first id, last id and class id, so record i starts at word 3 + 5 * i:
// record 1 starts at word 8.
constexpr uint64_t kComposedRecordWords = 5;

absl::Status ComposedLoadError(absl::string_view what) {
  return absl::InternalError(absl::StrCat(kComposedPrefix, what));
}

// The language model of one sub-chunk: the class its name header names,
// else a bare bigram model. Null with the bigram load's status on failure.
absl::StatusOr<std::unique_ptr<LanguageModelReaderBase>> LoadComposedSubModel(
    const MemoryChunk& sub_chunk) {
  std::unique_ptr<DataModelInterface> model(
      storage_utils::CreateModelWithNameHeader(sub_chunk, "", nullptr));
  if (LanguageModelReaderBase::AsLanguageModel(model.get()) != nullptr) {
    // Ownership leaves `model` only after the check has succeeded. A model of another kind stays
    // there and is destroyed when the function returns.
    return std::unique_ptr<LanguageModelReaderBase>(
        LanguageModelReaderBase::AsLanguageModel(model.release()));
  }
  auto bigram = std::make_unique<BigramModelReader>();
  absl::StatusOr<uint64_t> read = bigram->LoadFromMemoryChunk(sub_chunk, "");
  if (!read.ok()) return read.status();
  return std::unique_ptr<LanguageModelReaderBase>(std::move(bigram));
}

// The largest packable id + 1: ids pack as id + 1 in `bits` bits, and the
// all-ones value stays unused. 0 (nothing packs) for a width below 1.
uint64_t ComposedPackLimit(int bits) {
  if (bits < 1) return 0;
  if (bits >= 64) return ~uint64_t{0};
  // Lookup uses the result both as field mask and as the first refused id. Ten bits give 1023: id
  // 1022 is stored as 1023, while id 1023 would need an eleventh bit.
  return (uint64_t{1} << bits) - 1;
}

// Shifting by the type's full width is undefined in C++. A 64-bit field fills the whole history
// anyway, so older words simply drop out.
uint64_t ComposedShiftLeft(uint64_t value, int bits) { return bits >= 64 ? 0 : value << bits; }

}  // namespace

ComposedNGramModelReader::ComposedNGramModelReader() = default;

ComposedNGramModelReader::ComposedNGramModelReader(const proto::ComposedNGramModelParams& params)
    : params_(params) {}

ComposedNGramModelReader::~ComposedNGramModelReader() = default;

std::string ComposedNGramModelReader::LMType() const {
  return "i18n_input.engine.hmm.ComposedNGramModelReader";
}

// This getter and the ones after it ask the main model alone, so MaxTermID can be lower than ids
// that StringPiece2WordID returns from an ancillary model.
uint32_t ComposedNGramModelReader::VocSize() const {
  return main_model_ ? main_model_->VocSize() : 0;
}

uint32_t ComposedNGramModelReader::MaxTermID() const {
  return main_model_ ? main_model_->MaxTermID() : WordIDTable::kUnsetId;
}

uint32_t ComposedNGramModelReader::SentenceStartID() const {
  return main_model_ ? main_model_->SentenceStartID() : WordIDTable::kUnsetId;
}

uint32_t ComposedNGramModelReader::SentenceEndID() const {
  return main_model_ ? main_model_->SentenceEndID() : WordIDTable::kUnsetId;
}

uint32_t ComposedNGramModelReader::UnkID() const {
  return main_model_ ? main_model_->UnkID() : WordIDTable::kUnsetId;
}

uint32_t ComposedNGramModelReader::NoneID() const {
  return main_model_ ? main_model_->NoneID() : WordIDTable::kUnsetId;
}

uint32_t ComposedNGramModelReader::UnkNotInTestvocID() const {
  return main_model_ ? main_model_->UnkNotInTestvocID() : WordIDTable::kUnsetId;
}

int ComposedNGramModelReader::StoredMaxOrder() const {
  return main_model_ ? main_model_->StoredMaxOrder() : 0;
}

bool ComposedNGramModelReader::IsValidWordId(uint32_t id) const {
  return main_model_ != nullptr && main_model_->IsValidWordId(id);
}

std::string ComposedNGramModelReader::WordID2String(uint32_t id) const {
  if (main_model_ == nullptr) return "";
  std::string word = main_model_->WordID2String(id);
  if (!word.empty()) return word;
  for (const auto& model : ancillary_models_) {
    word = model->WordID2String(id);
    if (!word.empty()) return word;
  }
  return "";
}

uint32_t ComposedNGramModelReader::StringPiece2WordID(absl::string_view word) const {
  if (main_model_ == nullptr) return WordIDTable::kUnsetId;
  const uint32_t unk = main_model_->UnkID();
  const uint32_t id = main_model_->StringPiece2WordID(word);
  if (id != unk) return id;
  // An ancillary model's own unknown id says it does not know the word
  // either, whatever id it has.
  for (const auto& model : ancillary_models_) {
    const uint32_t ancillary_id = model->StringPiece2WordID(word);
    if (ancillary_id != unk && ancillary_id != model->UnkID()) return ancillary_id;
  }
  return unk;
}

bool ComposedNGramModelReader::IsHistorySupported() const {
  if (!params_.has_common_params() || !params_.common_params().has_word_id_bits()) return false;
  // The context words must fit 64 bits together: order 3 with 32 bits needs 64 and passes, with 33
  // bits it needs 66 and fails. The cast keeps a huge width from overflowing the product.
  return (static_cast<int64_t>(StoredMaxOrder()) - 1) * WordIdBits() <= 64;
}

int ComposedNGramModelReader::GetAncillaryModelId(uint32_t word_id) const {
  for (size_t i = 0; i < definitions_.size(); ++i) {
    // Loading does not compare the ranges with each other, so where two overlap the earlier record
    // wins.
    if (word_id >= definitions_[i].first_word_id && word_id <= definitions_[i].last_word_id) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int ComposedNGramModelReader::GetAncillaryModelId(const uint32_t* words, int n) const {
  for (int i = 0; i < n; ++i) {
    if (const int id = GetAncillaryModelId(words[i]); id >= 0) return id;
  }
  return -1;
}

float ComposedNGramModelReader::LookupNGram(const uint32_t* words, int n, uint64_t* history,
                                            int* order) const {
  if (main_model_ == nullptr || n < 1) {
    if (order != nullptr) *order = 0;
    return 0.0f;
  }
  // The context is examined before the last word, and its first ancillary word decides even if the
  // last word lies in another range. With n = 1 the context is empty and the search gives -1.
  if (const int context = GetAncillaryModelId(words, n - 1); context >= 0) {
    return ancillary_models_[context]->LookupNGram(words, n, history, order);
  }
  const int last = GetAncillaryModelId(words[n - 1]);
  if (last < 0) return main_model_->LookupNGram(words, n, history, order);
  absl::InlinedVector<uint32_t, 8> with_class(words, words + n);
  with_class.back() = definitions_[last].class_word_id;
  // This call must come before the ancillary one, which writes the same history and order and
  // whose values are to remain. Class score -1.5 and ancillary score -2.0 give -3.5.
  const float class_score = main_model_->LookupNGram(with_class.data(), n, history, order);
  return class_score + ancillary_models_[last]->LookupNGram(words, n, history, order);
}

float ComposedNGramModelReader::Lookup(const uint64_t& history, uint32_t word,
                                       uint64_t* next_history, int* /*order*/) const {
  const int bits = WordIdBits();
  // At most 64 words fit a history (one bit each), plus the new word.
  std::array<uint32_t, 65> words;
  int count = 0;
  if (bits >= 1) {
    const uint64_t mask = ComposedPackLimit(bits);
    // Fields come off the low end, newest word first, hence the reversal below. Zero ends the
    // history, which is why ids are stored plus one: a plain id 0 would look like no word.
    for (uint64_t h = history; h != 0 && count < 64; h = bits >= 64 ? 0 : h >> bits) {
      words[count++] = static_cast<uint32_t>((h & mask) - 1);
    }
  }
  std::reverse(words.begin(), words.begin() + count);
  words[count++] = word;
  const float score = LookupNGram(words.data(), count, nullptr, nullptr);
  if (next_history == nullptr) return score;

  // A model of order N needs N - 1 words of context. The outer max covers an empty reader, whose
  // order of 0 would give -1.
  const int kept = std::max(0, std::min(count, StoredMaxOrder() - 1));
  const uint64_t limit = ComposedPackLimit(bits);
  // A caller may pass one variable as both history and next_history: the old value is already
  // unpacked here, and the new one is stored last. With 16 bits, words 1 and 2 pack to (2 << 16) |
  // 3.
  uint64_t next = 0;
  for (int i = count - kept; i < count; ++i) {
    // An id without room in the packing has no history to carry.
    if (words[i] >= limit) {
      // The score is already computed and still returned. The history alone is reset, so the next
      // lookup starts without context.
      LOG(ERROR) << "Word ID is not less than " << limit;
      next = 0;
      break;
    }
    next = ComposedShiftLeft(next, bits) | (uint64_t{words[i]} + 1);
  }
  *next_history = next;
  return score;
}

void ComposedNGramModelReader::LookupNGramNextWordsContinuedBackoff(
    const uint32_t* words, int n, int k, int* found, std::vector<uint32_t>* ids,
    std::vector<float>* scores, std::vector<int>* orders) const {
  if (found != nullptr) *found = 0;
  // Sub-models may append rather than replace.
  if (ids != nullptr) ids->clear();
  if (scores != nullptr) scores->clear();
  if (orders != nullptr) orders->clear();
  if (n < 1 || ids == nullptr || main_model_ == nullptr) return;
  // For order 2 and words {1500, 7}, c is 1 and the context is {7}, so the older word cannot pick
  // the model.
  const int c = std::max(0, std::min(StoredMaxOrder() - 1, n));
  const uint32_t* context = words + (n - c);
  if (const int id = GetAncillaryModelId(context, c); id >= 0) {
    const LanguageModelReaderBase& model = *ancillary_models_[id];
    if (model.has_lookup_nextwords()) {
      model.LookupNGramNextWordsContinuedBackoff(context, c, k, found, ids, scores, orders);
    }
    // The context's model answers alone: an empty result does not fall back to the main model, and
    // class words are not filtered from it.
    return;
  }
  if (!main_model_->has_lookup_nextwords()) return;
  int main_found = 0;
  main_model_->LookupNGramNextWordsContinuedBackoff(context, c, k, &main_found, ids, scores,
                                                    orders);
  // A parallel vector is compacted only when it has one entry per id, otherwise index i could run
  // past its end.
  const bool with_scores = scores != nullptr && scores->size() == ids->size();
  const bool with_orders = orders != nullptr && orders->size() == ids->size();
  size_t kept = 0;
  for (size_t i = 0; i < ids->size(); ++i) {
    // A class word stands for a whole range and is no next word itself. With classes 50 and 51,
    // ids {8, 50, 51} shrink to {8}. Compacting in place works because kept never exceeds i.
    if (class_words_.count((*ids)[i]) != 0) continue;
    (*ids)[kept] = (*ids)[i];
    if (with_scores) (*scores)[kept] = (*scores)[i];
    if (with_orders) (*orders)[kept] = (*orders)[i];
    ++kept;
  }
  ids->resize(kept);
  if (scores != nullptr) scores->resize(std::min(scores->size(), kept));
  if (orders != nullptr) orders->resize(std::min(orders->size(), kept));
  if (found != nullptr) *found = static_cast<int>(kept);
}

absl::StatusOr<uint64_t> ComposedNGramModelReader::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  // The old contents go first and the members are filled again only after the last possible error,
  // so each error return leaves the reader empty.
  main_model_.reset();
  ancillary_models_.clear();
  definitions_.clear();
  class_words_.clear();
  const uint64_t size = chunk.GetSize();
  if (size == 0) return ComposedLoadError("Empty chunk.");
  if (size % 8 != 0) return ComposedLoadError("Chunk size is not aligned by 8 bytes.");
  // A sub-model may itself be composed.
  NestedModelLoad nesting;
  // A composed sub-model re-enters this function through LoadComposedSubModel, so the depth is
  // checked before any sub-model is read. The object stays in scope during those loads.
  if (!nesting.within_limit()) return ComposedLoadError("Models nest too deeply.");

  const uint8_t* base = chunk.GetConstBasePointer();
  // Callers check that the word lies inside the chunk.
  const auto word_at = [base](uint64_t index) {
    uint32_t value;
    std::memcpy(&value, base + 4 * index, sizeof(value));
    return value;
  };
  if (kComposedHeaderWords * 4 > size) return ComposedLoadError("Chunk too short for its header.");
  const uint64_t ancillary_count = word_at(0);
  // The sum is taken in 64 bits, so a count of 4294967295 gives 85899345912 bytes and is refused
  // instead of wrapping to a small size. After this check the record words below can be read.
  if ((kComposedHeaderWords + kComposedRecordWords * ancillary_count) * 4 > size) {
    return ComposedLoadError(
        absl::StrCat("Records of ", ancillary_count, " ancillary models exceed the chunk."));
  }
  const auto sub_chunk = [&](uint64_t index, MemoryChunk* out) {
    const uint64_t offset = word_at(index), length = word_at(index + 1);
    if (offset + length > size) return false;
    *out = chunk.GetSubChunk(offset, length);
    return true;
  };

  MemoryChunk bytes;
  if (!sub_chunk(1, &bytes)) return ComposedLoadError("Main model lies outside the chunk.");
  absl::StatusOr<std::unique_ptr<LanguageModelReaderBase>> main = LoadComposedSubModel(bytes);
  if (!main.ok()) return main.status();

  std::vector<std::unique_ptr<LanguageModelReaderBase>> models;
  std::vector<AncillaryModelDefinition> definitions;
  std::set<uint32_t> class_words;
  for (uint64_t i = 0; i < ancillary_count; ++i) {
    const uint64_t record = kComposedHeaderWords + kComposedRecordWords * i;
    if (!sub_chunk(record, &bytes)) {
      return ComposedLoadError(absl::StrCat("Ancillary model ", i, " lies outside the chunk."));
    }
    // The definition and its model are added in the same pass, which keeps one index valid for
    // both vectors.
    definitions.push_back({word_at(record + 2), word_at(record + 3), word_at(record + 4)});
    class_words.insert(definitions.back().class_word_id);
    absl::StatusOr<std::unique_ptr<LanguageModelReaderBase>> model = LoadComposedSubModel(bytes);
    if (!model.ok()) return model.status();
    models.push_back(*std::move(model));
  }
  main_model_ = *std::move(main);
  ancillary_models_ = std::move(models);
  definitions_ = std::move(definitions);
  class_words_ = std::move(class_words);
  return size;
}

absl::Status ComposedNGramModelReader::LoadFromFile(const std::string& /*path*/,
                                                    const std::string& /*load_options*/) {
  LOG(INFO) << "[ComposedNGramModelReader::LoadModelFromFile] "
            << "Starting loading composed ngram model.";
  return absl::UnimplementedError("[ComposedNGramModelReader] LoadFromFile not implemented.");
}

// Registration lets the factory build this class by name, so a sub-chunk whose header carries the
// name loads as a nested composed model.
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, ComposedNGramModelReader,
                     "ComposedNGramModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "ComposedNGramModelReader",
                     "ComposedNGramModelReader");

}  // namespace i18n_input::engine::hmm
