/*
 * Routes each query to one of two inner models by the lowest bit of the word id and carries both
 * models' histories in one 64-bit value. A load reads the parameters, derives the shifts and the
 * mask from their widths, builds the high and then the low part from one running offset, and
 * installs the pair only when both succeeded. Queries go through two borrowed views that Install
 * sets together with the owning holders. While the views are null, queries answer with neutral
 * values such as 0, an empty string or the unset id.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/double_level_language_model_reader.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr char kDoubleLevelPrefix[] = "[DoubleLevelLanguageModelReader] ";

absl::Status DoubleLevelError(absl::string_view text) {
  return absl::InternalError(absl::StrCat(kDoubleLevelPrefix, text));
}

// Gives a borrowed view that stays valid only as long as the holder keeps its model. An empty
// holder gives null, which the query methods take as not loaded.
LanguageModelReaderBase* LanguageModelOf(
    const refcount::reffed_ptr<DoubleLevelLanguageModelReader::ModelHolder>& holder) {
  return holder ? LanguageModelReaderBase::AsLanguageModel(holder->get()) : nullptr;
}

// One inner model: the next 8-byte-length item of `chunk`, created by
// `type` and loaded. `level` is "high" or "low".
absl::StatusOr<refcount::reffed_ptr<DoubleLevelLanguageModelReader::ModelHolder>>
LoadDoubleLevelPart(const MemoryChunk& chunk, size_t* offset, const std::string& type,
                    absl::string_view level, absl::string_view missing_chunk) {
  MemoryChunk part;
  // The read moves the offset past the item, so the next call starts at the following one. The
  // offset is tested again afterwards, so an item that ends beyond the chunk is refused as well.
  if (!buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, offset, &part) ||
      *offset > chunk.GetSize()) {
    return DoubleLevelError(missing_chunk);
  }
  std::unique_ptr<DataModelInterface> model(DataModelFactory::CreateByTypeName(type));
  if (model == nullptr) {
    return DoubleLevelError(absl::StrCat("Failed to create ", level, " level model ", type));
  }
  // Tested before the load because a registered type need not be a language model. Installed
  // anyway, it would leave a null view beside a non-null holder.
  if (LanguageModelReaderBase::AsLanguageModel(model.get()) == nullptr) {
    return DoubleLevelError(
        absl::StrCat("Failed to create ", level, " level model ", type, " (not a language model)"));
  }
  // Only the status matters here: the offset already stands behind the whole item, however much of
  // it the inner model reports as read.
  absl::StatusOr<uint64_t> loaded = model->LoadFromMemoryChunk(part, "");
  if (!loaded.ok()) {
    return DoubleLevelError(
        absl::StrCat("Failed to load ", level, " level model:\n", loaded.status().message()));
  }
  // Ownership of the model passes to the new holder, and the holder's first reference to the
  // returned pointer. On the error returns above, the unique_ptr still owns the model and frees
  // it.
  return refcount::reffed_ptr<DoubleLevelLanguageModelReader::ModelHolder>(
      new DoubleLevelLanguageModelReader::ModelHolder(model.release()));
}

}  // namespace

DoubleLevelLanguageModelReader::DoubleLevelLanguageModelReader() { SetWidths(); }

DoubleLevelLanguageModelReader::DoubleLevelLanguageModelReader(
    const proto::DoubleLevelLanguageModelParams& params, ModelHolder* high_level_model,
    ModelHolder* low_level_model)
    : params_(params) {
  // A constructor has no status to return, so unfit widths are logged and construction goes on.
  // The masking in SetWidths keeps the shifts defined even then.
  if (absl::Status widths = CheckHistoryWidths(params_); !widths.ok()) {
    LOG(ERROR) << widths.message();
  }
  SetWidths();
  Install(refcount::reffed_ptr<ModelHolder>(high_level_model),
          refcount::reffed_ptr<ModelHolder>(low_level_model));
}

DoubleLevelLanguageModelReader::~DoubleLevelLanguageModelReader() = default;

DoubleLevelLanguageModelReader* DoubleLevelLanguageModelReader::CreateModelWithParams(
    const std::string& /*params*/, ModelHolder* /*high_level_model*/,
    ModelHolder* /*low_level_model*/) {
  LOG(ERROR) << "[DoubleLevelLanguageModelReader::CreateModelWithParams] " << "Not implemented.";
  return nullptr;
}

absl::Status DoubleLevelLanguageModelReader::CheckHistoryWidths(
    const proto::DoubleLevelLanguageModelParams& params) {
  const int64_t high = params.high_level_history_bits();
  const int64_t low = params.low_level_history_bits();
  // The ranges are tested as well as the sum, because the sum alone would accept 96 and -32, or 64
  // and 0.
  if (high >= 1 && high <= 63 && low >= 1 && low <= 63 && high + low == 64) {
    return absl::OkStatus();
  }
  return DoubleLevelError(absl::StrCat("History widths high ", high, " and low ", low,
                                       " do not split 64 bits (each 1 to 63, summing to 64)."));
}

// Must run after every change of params_, since packing and unpacking use only these derived
// values. Widths 40 and 24 give a high shift of 24, 24 low bits and the mask 0xFFFFFF. The load
// calls this before checking the widths, so a high width of 0 can arrive here; its shift of 64
// becomes 0.
void DoubleLevelLanguageModelReader::SetWidths() {
  high_shift_ = static_cast<unsigned>(64 - params_.high_level_history_bits()) & 63u;
  low_bits_ = static_cast<unsigned>(params_.low_level_history_bits()) & 63u;
  low_mask_ = (uint64_t{1} << low_bits_) - 1;
}

void DoubleLevelLanguageModelReader::Install(refcount::reffed_ptr<ModelHolder> high,
                                             refcount::reffed_ptr<ModelHolder> low) {
  // The views below are taken from the members, since the parameters are empty after the moves.
  // Assigning also drops the references to models from an earlier load.
  high_level_model_ = std::move(high);
  low_level_model_ = std::move(low);
  high_lm_ = LanguageModelOf(high_level_model_);
  low_lm_ = LanguageModelOf(low_level_model_);
}

uint64_t DoubleLevelLanguageModelReader::HighPart(uint64_t history) const {
  return history >> high_shift_;
}

uint64_t DoubleLevelLanguageModelReader::LowPart(uint64_t history) const {
  return history & low_mask_;
}

// Inverse of HighPart and LowPart: with widths 32 and 32, high 3 and low 4 give 0x300000004. The
// low value must already fit its width, since it is not masked here and extra bits would be merged
// into the high part.
uint64_t DoubleLevelLanguageModelReader::Compose(uint64_t high, uint64_t low) const {
  return (high << low_bits_) | low;
}

std::string DoubleLevelLanguageModelReader::LMType() const {
  return "i18n_input.engine.hmm.DoubleLevelLanguageModelReader";
}

std::string DoubleLevelLanguageModelReader::WordID2String(uint32_t id) const {
  // Id 9 is the high model's id 4, and id 8 is the low model's id 4.
  const LanguageModelReaderBase* model = (id & 1) != 0 ? high_lm_ : low_lm_;
  return model != nullptr ? model->WordID2String(id >> 1) : "";
}

// Before a load the special ids read as unset, as a reader without a
// vocabulary answers.
uint32_t DoubleLevelLanguageModelReader::SentenceStartID() const {
  // The special ids come from the high model alone and are therefore odd: inner ids 0, 1 and 2
  // become 1, 3 and 5.
  return high_lm_ != nullptr ? 2 * high_lm_->SentenceStartID() + 1 : WordIDTable::kUnsetId;
}

uint32_t DoubleLevelLanguageModelReader::SentenceEndID() const {
  return high_lm_ != nullptr ? 2 * high_lm_->SentenceEndID() + 1 : WordIDTable::kUnsetId;
}

uint32_t DoubleLevelLanguageModelReader::UnkID() const {
  return high_lm_ != nullptr ? 2 * high_lm_->UnkID() + 1 : WordIDTable::kUnsetId;
}

uint64_t DoubleLevelLanguageModelReader::NullHistory() const {
  if (high_lm_ == nullptr || low_lm_ == nullptr) return 0;
  return Compose(high_lm_->NullHistory(), low_lm_->NullHistory());
}

uint64_t DoubleLevelLanguageModelReader::SentenceStartHistory() const {
  if (high_lm_ == nullptr || low_lm_ == nullptr) return 0;
  if (!params_.common_params().use_sentence_start_history()) return NullHistory();
  // The low part stays null even at the sentence start, because its own start history would mean
  // that a word is already being spelled.
  return Compose(high_lm_->SentenceStartHistory(), low_lm_->NullHistory());
}

int DoubleLevelLanguageModelReader::StoredMaxOrder() const {
  if (high_lm_ == nullptr || low_lm_ == nullptr) return 0;
  return std::max(high_lm_->StoredMaxOrder(), low_lm_->StoredMaxOrder());
}

bool DoubleLevelLanguageModelReader::has_lookup_nextwords() const {
  return high_lm_ != nullptr && high_lm_->has_lookup_nextwords();
}

uint32_t DoubleLevelLanguageModelReader::StringPiece2WordID(absl::string_view word) const {
  if (high_lm_ == nullptr || low_lm_ == nullptr) return WordIDTable::kUnsetId;
  // The high model is asked first, so a word known to both gets the odd id: with inner id 5 in
  // both models the result is 11, not 10. Each answer is compared with that model's own unknown
  // id, as the two may differ.
  if (const uint32_t h = high_lm_->StringPiece2WordID(word); h != high_lm_->UnkID()) {
    return 2 * h + 1;
  }
  if (const uint32_t s = low_lm_->StringPiece2WordID(word); s != low_lm_->UnkID()) return 2 * s;
  return UnkID();
}

float DoubleLevelLanguageModelReader::Lookup(const uint64_t& history, uint32_t word,
                                             uint64_t* next_history, int* order) const {
  if (high_lm_ == nullptr || low_lm_ == nullptr) {
    if (order != nullptr) *order = 0;
    return 0.0f;
  }
  const uint32_t own = word >> 1;
  // Both parts are copied out before anything is written, because callers may pass the same
  // variable as history and next_history.
  const uint64_t low = LowPart(history);
  const uint64_t high = HighPart(history);
  const uint64_t low_null = low_lm_->NullHistory();
  uint64_t next = 0;
  float score = 0.0f;
  if ((word & 1) != 0) {
    if (low != low_null) {
      LOG_FIRST_N(INFO, 5) << "Next state is word but low level history is not null.";
    }
    score = high_lm_->Lookup(high, own, &next, order);
    // The low part is reset to null whatever it held, so a spelling that was still open is dropped
    // here.
    if (next_history != nullptr) *next_history = Compose(next, low_null);
  } else if (own == low_lm_->SentenceStartID()) {
    if (low != low_null) {
      LOG_FIRST_N(INFO, 5) << "Next state is BOW but low level history is not null.";
    }
    // The high model gets its unknown id instead of `own`, and its next history then stands for an
    // unknown word. The syllables that follow leave that part alone, so the next whole word is
    // scored after an unknown one.
    score = high_lm_->Lookup(high, high_lm_->UnkID(), &next, order);
    if (next_history != nullptr) *next_history = Compose(next, low_lm_->SentenceStartHistory());
  } else {
    if (low == low_null) {
      LOG_FIRST_N(INFO, 5) << "Next state is syllable but low level history is null.";
    }
    score = low_lm_->Lookup(low, own, &next, order);
    // Replaces the history the low model returned for its end marker; otherwise the next whole
    // word would find a non-null low part and be logged as a mismatch.
    if (own == low_lm_->SentenceEndID()) next = low_null;
    // The high part passes through unchanged, which keeps the word context across the whole
    // spelling.
    if (next_history != nullptr) *next_history = Compose(high, next);
  }
  return score;
}

float DoubleLevelLanguageModelReader::LookupNGram(const uint32_t* words, int n, uint64_t* history,
                                                  int* order) const {
  if (n < 1 || high_lm_ == nullptr) return 0.0f;
  absl::InlinedVector<uint32_t, 8> own(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    if ((words[i] & 1) == 0) {
      LOG_FIRST_N(WARNING, 10) << "DoubleLevelLanguageModelReader::LookupNGram only supports "
                               << "lookup for a sequence high level words: "
                               << absl::StrJoin(words, words + n, ",");
      return 0.0f;
    }
    // The ids are converted into a separate array because the caller's is const; up to 8 of them
    // fit without a heap allocation.
    own[i] = words[i] >> 1;
  }
  return high_lm_->LookupNGram(own.data(), n, history, order);
}

void DoubleLevelLanguageModelReader::LookupNGramNextWordsContinuedBackoff(
    const uint32_t* words, int n, int k, int* count, std::vector<uint32_t>* ids,
    std::vector<float>* scores, std::vector<int>* orders) const {
  // Set first, so that each early return below reports 0 found. Those returns leave the three
  // vectors as they were.
  if (count != nullptr) *count = 0;
  if (!has_lookup_nextwords()) return;
  // A negative n gives an empty array and skips the loop, but is still handed to the high model as
  // it is.
  absl::InlinedVector<uint32_t, 8> own(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    if ((words[i] & 1) == 0) return;
    own[i] = words[i] >> 1;
  }
  int found = 0;
  // The count goes into a local because the id mapping below needs it even when the caller passed
  // no `count`.
  high_lm_->LookupNGramNextWordsContinuedBackoff(own.data(), n, k, &found, ids, scores, orders);
  if (count != nullptr) *count = found;
  if (ids == nullptr) return;
  // The found ids are the last `found` entries, whether the inner model
  // cleared the vector first or appended to it.
  const size_t mapped = std::min(ids->size(), static_cast<size_t>(std::max(found, 0)));
  // With 5 ids in the vector and 2 found, only indexes 3 and 4 are mapped; mapping older entries
  // would corrupt ids that are already odd. `mapped` is capped at the vector's size, so the
  // subtraction can't wrap.
  for (size_t i = ids->size() - mapped; i < ids->size(); ++i) (*ids)[i] = 2 * (*ids)[i] + 1;
}

absl::StatusOr<uint64_t> DoubleLevelLanguageModelReader::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  // Lives until this function returns, so the inner loads below run while it exists. The depth is
  // tested before any byte is read.
  NestedModelLoad nesting;
  if (!nesting.within_limit()) {
    return DoubleLevelError(absl::StrCat("Models nested deeper than ", kMaxNesting, "."));
  }
  size_t offset = 0;
  std::string serialized;
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
          chunk.GetConstBasePointer(), chunk.GetSize(), 8, &offset, &serialized)) {
    return DoubleLevelError("Can't read meta data string.");
  }
  if (!params_.ParseFromString(serialized)) return DoubleLevelError("Can't parse meta data.");
  // Comes before the check so that the shifts match the parameters just parsed, even when the next
  // line refuses them.
  SetWidths();
  if (absl::Status widths = CheckHistoryWidths(params_); !widths.ok()) return widths;
  auto high = LoadDoubleLevelPart(chunk, &offset, params_.high_level_model_type(), "high",
                                  "Failed to load high level model chunk.");
  if (!high.ok()) return high.status();
  auto low = LoadDoubleLevelPart(chunk, &offset, params_.low_level_model_type(), "low",
                                 "Failed to load low level model.");
  if (!low.ok()) return low.status();
  // Reached only when both parts have loaded, so a failing low part can't leave a new high model
  // beside an old low one.
  Install(*std::move(high), *std::move(low));
  return offset;
}

absl::Status DoubleLevelLanguageModelReader::LoadFromFile(const std::string& /*path*/,
                                                          const std::string& /*load_options*/) {
  return absl::UnimplementedError("[DoubleLevelLanguageModelReader] LoadFromFile not implemented.");
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, DoubleLevelLanguageModelReader,
                     "DoubleLevelLanguageModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "DoubleLevelLanguageModel",
                     "DoubleLevelLanguageModelReader");

}  // namespace i18n_input::engine::hmm
