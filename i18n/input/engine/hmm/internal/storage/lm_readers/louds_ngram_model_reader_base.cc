/*
 * Holds the parts of a LOUDS n-gram reader that do not depend on the trie's layout or label width.
 * Loading helpers each read one part and move a shared offset past it, so a derived reader must
 * call them in the order of its file. Look-ups prepare their arguments and outputs here, then hand
 * the trie walk to the derived ScoreAfter or OfferNextWords. Vocabulary questions go to the word
 * table or to the ids cached from it by AdoptWords.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_ngram_model_reader_base.h"

#include <memory>
#include <string>
#include <utility>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {

// Layout "" with 16 label bits gives type "Louds16NgramModel"; "Reverse" with 0 gives
// "CompactLoudsReverseNgramModel". The error tag leaves out the label width, so readers of one
// layout share it.
LoudsNgramModelReaderBase::LoudsNgramModelReaderBase(const Kind& kind)
    : type_(kind.label_bits == 0
                ? absl::StrCat("CompactLouds", kind.layout, "NgramModel")
                : absl::StrCat("Louds", kind.layout, kind.label_bits, "NgramModel")),
      tag_(absl::StrCat("[Louds", kind.layout, "NgramModelReader] ")),
      reports_orders_(kind.reports_orders) {}

LoudsNgramModelReaderBase::~LoudsNgramModelReaderBase() = default;

absl::Status LoudsNgramModelReaderBase::Error(absl::string_view what) const {
  return absl::InternalError(absl::StrCat(tag_, what));
}

float LoudsNgramModelReaderBase::LookupNGram(const uint32_t* words, int n, uint64_t* history,
                                             int* order) const {
  // This must come before words[n - 1] is read.
  if (n < 1) {
    if (history != nullptr) *history = 0;
    if (order != nullptr && reports_orders_) *order = 0;
    return kUnknownWordScore;
  }
  // The last word is scored and those before it are its context: n = 3 scores words[2] after
  // words[0] and words[1]. With n = 1 the context is empty but `words` is not null, so scoring
  // starts at the root.
  return ScoreAfter({0, words, n - 1}, words[n - 1], history, order);
}

void LoudsNgramModelReaderBase::LookupNGramNextWordsContinuedBackoff(
    const uint32_t* words, int n, int k, int* count, std::vector<uint32_t>* ids,
    std::vector<float>* scores, std::vector<int>* orders) const {
  *count = 0;
  ids->clear();
  scores->clear();
  // Clearing the local pointer makes every later step skip the orders, which leaves the caller's
  // vector untouched.
  if (!reports_orders_) orders = nullptr;
  if (orders != nullptr) orders->clear();
  if (k < 1) return;
  // Reused by every look-up of one thread, so that a loaded reader needs
  // neither locks nor allocations once warm.
  thread_local NextWords next;
  next.limit_ = static_cast<size_t>(k);
  // The collector outlives the call, so words of the thread's previous look-up must go, or they
  // would count as already seen.
  next.seen_.clear();
  next.kept_.clear();
  // Offer adds a new word before it removes the worst one, so k = 5 briefly holds 6 entries.
  next.kept_.reserve(next.limit_ + 1);
  // An override must not call this method again on the same thread, since that would clear the
  // collector being filled.
  OfferNextWords(words, n, &next);
  *count = static_cast<int>(next.kept_.size());
  for (const NextWords::Word& word : next.kept_) {
    ids->push_back(word.id);
    scores->push_back(word.score);
    if (orders != nullptr) orders->push_back(word.order);
  }
}

std::string LoudsNgramModelReaderBase::WordID2String(uint32_t id) const {
  return WordStringOf(word_id_table_.get(), id);
}

uint32_t LoudsNgramModelReaderBase::SentenceStartID() const {
  return SpecialWordIdOf(word_id_table_.get(), WordIDTable::SENTENCE_START_ID);
}

uint32_t LoudsNgramModelReaderBase::SentenceEndID() const {
  return SpecialWordIdOf(word_id_table_.get(), WordIDTable::SENTENCE_END_ID);
}

uint32_t LoudsNgramModelReaderBase::UnkNotInTestvocID() const {
  return SpecialWordIdOf(word_id_table_.get(), WordIDTable::UNK_NOT_IN_TESTVOC_ID);
}

bool LoudsNgramModelReaderBase::FindHistory(const uint64_t&, uint32_t*, int*) const {
  LOG(ERROR) << "FindHistory is not implemented.";
  return false;
}

uint64_t LoudsNgramModelReaderBase::GetHistoryFromNGram(const uint32_t*, int) const {
  LOG(ERROR) << "GetHistoryFromNGram is not implemented.";
  return 0;
}

// The order stays the one in metadata_, so UsedMaxOrder() is the same after this call.
void LoudsNgramModelReaderBase::SetMaxOrder(int) {
  LOG(ERROR) << "SetMaxOrder is not implemented.";
}

// Only the none id is refused, and nothing is when the vocabulary has none. Ids beyond the
// vocabulary pass too; scoring treats them as unknown words.
bool LoudsNgramModelReaderBase::IsValidWordId(uint32_t id) const {
  return none_id_ == WordIDTable::kUnsetId || id != none_id_;
}

uint32_t LoudsNgramModelReaderBase::StringPiece2WordID(absl::string_view word) const {
  return WordIdOf(word_id_table_.get(), word);
}

absl::Status LoudsNgramModelReaderBase::ReadMetadata(const MemoryChunk& chunk,
                                                        size_t* offset) {
  std::string metadata;
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
          chunk.GetConstBasePointer(), chunk.GetSize(), 8, offset, &metadata)) {
    return Error("Can't read meta data string.");
  }
  if (!metadata_.ParseFromString(metadata)) return Error("Parse meta data failed.");
  return absl::OkStatus();
}

absl::Status LoudsNgramModelReaderBase::ReadCosts(const MemoryChunk& chunk, size_t* offset,
                                                     absl::string_view name, MemoryChunk* costs,
                                                     const uint8_t** data) const {
  // The end offset is tested as well as the result, so costs that would end past the chunk are
  // refused.
  if (!buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, offset, costs) ||
      *offset > chunk.GetSize()) {
    return Error(absl::StrCat("Failed to read ", name, " score chunk."));
  }
  *data = costs->GetConstBasePointer();
  return absl::OkStatus();
}

absl::StatusOr<std::unique_ptr<WordIDTable>> LoudsNgramModelReaderBase::ReadWordIdTable(
    const MemoryChunk& chunk, size_t* offset) const {
  size_t consumed = 0;
  // The table is read from a sub-chunk that begins at *offset, so `consumed` counts from there and
  // is added to *offset rather than replacing it.
  std::unique_ptr<DataModelInterface> model(storage_utils::CreateModelFromMemoryChunkByName(
      chunk.GetSubChunk(*offset, chunk.GetSize() - *offset), "WordIDTable", "", &consumed));
  std::unique_ptr<WordIDTable> words(dynamic_cast<WordIDTable*>(model.get()));
  if (words == nullptr) return Error("Failed to read word id table.");
  // After a successful cast both pointers own the same table; without this release it would be
  // deleted twice. When the cast fails, `model` still owns the object and deletes it.
  model.release();
  *offset += consumed;
  return words;
}

// `words` must not be null. The three ids are copied into fields because look-ups compare against
// them for each word; they have to change together with the table.
void LoudsNgramModelReaderBase::AdoptWords(std::unique_ptr<WordIDTable> words) {
  word_id_table_ = std::move(words);
  max_term_id_ = word_id_table_->GetSpecialWordID(WordIDTable::MAX_TERM_ID);
  unk_id_ = word_id_table_->GetSpecialWordID(WordIDTable::UNK_ID);
  none_id_ = word_id_table_->GetSpecialWordID(WordIDTable::NONE_ID);
}

absl::Status LoudsNgramModelReaderBase::LoadFromFile(const std::string& path,
                                                        const std::string& load_options) {
  MemoryChunk chunk;
  if (!storage_utils::CreateMemoryChunkFromReadonlyFileMMap(path, &chunk)) {
    return Error("Create memory chunk failed.");
  }
  // The byte count of a successful load is dropped; callers get only the status.
  return LoadFromMemoryChunk(chunk, load_options).status();
}

}  // namespace i18n_input::engine::hmm
