/*
 * Supplies the loading steps and vocabulary queries that the LOUDS n-gram readers share. A load
 * walks one memory chunk by a running offset: each Read helper takes the section at that offset
 * and moves the offset past it, so the helpers must be called in the order the sections are
 * stored. Adopt then installs the trie and the word table together and caches three special ids
 * from the table. Word lookups go through that table and so depend on Adopt having run. Load
 * failures come back as internal errors that start with the reader's tag.
 */
#include "i18n/input/engine/hmm/internal/storage/louds_ngram_model_reader_base.h"

#include <memory>
#include <string>
#include <utility>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "i18n/input/engine/hmm/internal/storage/storage_utils.h"
#include "i18n/input/engine/lib/buffer_utils.h"

namespace i18n_input::engine::hmm {

template <typename E>
LoudsNgramModelReaderBase<E>::~LoudsNgramModelReaderBase() = default;

template <typename E>
absl::Status LoudsNgramModelReaderBase<E>::Error(absl::string_view what) const {
  return absl::InternalError(absl::StrCat(tag_, what));
}

template <typename E>
std::string LoudsNgramModelReaderBase<E>::WordID2String(uint32_t id) const {
  return WordStringOf(word_id_table_.get(), id);
}

template <typename E>
uint32_t LoudsNgramModelReaderBase<E>::SentenceStartID() const {
  return SpecialWordIdOf(word_id_table_.get(), WordIDTable::SENTENCE_START_ID);
}

template <typename E>
uint32_t LoudsNgramModelReaderBase<E>::SentenceEndID() const {
  return SpecialWordIdOf(word_id_table_.get(), WordIDTable::SENTENCE_END_ID);
}

template <typename E>
uint32_t LoudsNgramModelReaderBase<E>::UnkNotInTestvocID() const {
  return SpecialWordIdOf(word_id_table_.get(), WordIDTable::UNK_NOT_IN_TESTVOC_ID);
}

// This default logs and returns false without writing through its pointers, so a caller must not
// read the outputs after a false result.
template <typename E>
bool LoudsNgramModelReaderBase<E>::FindHistory(const uint64_t&, uint32_t*, int*) const {
  LOG(ERROR) << "FindHistory is not implemented.";
  return false;
}

template <typename E>
uint64_t LoudsNgramModelReaderBase<E>::GetHistoryFromNGram(const uint32_t*, int) const {
  LOG(ERROR) << "GetHistoryFromNGram is not implemented.";
  return 0;
}

template <typename E>
void LoudsNgramModelReaderBase<E>::SetMaxOrder(int) {
  LOG(ERROR) << "SetMaxOrder is not implemented.";
}

// When none_id_ is kUnsetId there is no id to exclude and every id passes. Otherwise only none_id_
// itself fails: with none_id_ at 5, id 5 is refused and 6 is accepted. The id is not compared with
// max_term_id_.
template <typename E>
bool LoudsNgramModelReaderBase<E>::IsValidWordId(uint32_t id) const {
  return none_id_ == WordIDTable::kUnsetId || id != none_id_;
}

template <typename E>
uint32_t LoudsNgramModelReaderBase<E>::StringPiece2WordID(absl::string_view word) const {
  return WordIdOf(word_id_table_.get(), word);
}

template <typename E>
absl::Status LoudsNgramModelReaderBase<E>::ReadMetadata(const MemoryChunk& chunk,
                                                        size_t* offset) {
  // The string is copied out of the chunk first, and the parse works on that copy.
  std::string metadata;
  if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
          chunk.GetConstBasePointer(), chunk.GetSize(), 8, offset, &metadata)) {
    return Error("Can't read meta data string.");
  }
  if (!metadata_.ParseFromString(metadata)) return Error("Parse meta data failed.");
  return absl::OkStatus();
}

template <typename E>
absl::Status LoudsNgramModelReaderBase<E>::ReadCosts(const MemoryChunk& chunk, size_t* offset,
                                                     absl::string_view name, MemoryChunk* costs,
                                                     const uint8_t** data) const {
  // An offset beyond the chunk counts as a failure too, because later steps compute the remaining
  // size as an unsigned difference that would wrap. On success *data points into the memory of
  // *costs, so it is usable only while that memory stays mapped.
  if (!buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, offset, costs) ||
      *offset > chunk.GetSize()) {
    return Error(absl::StrCat("Failed to read ", name, " score chunk."));
  }
  *data = costs->GetConstBasePointer();
  return absl::OkStatus();
}

template <typename E>
absl::StatusOr<std::unique_ptr<typename LoudsNgramModelReaderBase<E>::Trie>>
LoudsNgramModelReaderBase<E>::ReadTrie(const MemoryChunk& chunk, size_t* offset) const {
  auto trie = std::make_unique<Trie>();
  // The loader reports the failure as a result of zero; the unique_ptr then frees the half-built
  // trie on return.
  if (storage_utils::LoadModelFromMemoryChunkAligned(chunk, 8, offset, trie.get()) == 0) {
    return Error("Failed to read louds trie.");
  }
  return trie;
}

template <typename E>
absl::StatusOr<std::unique_ptr<WordIDTable>> LoudsNgramModelReaderBase<E>::ReadWordIdTable(
    const MemoryChunk& chunk, size_t* offset) const {
  size_t consumed = 0;
  std::unique_ptr<DataModelInterface> model(storage_utils::CreateModelFromMemoryChunkByName(
      chunk.GetSubChunk(*offset, chunk.GetSize() - *offset), "WordIDTable", "", &consumed));
  // For a moment both pointers own the same object. If the cast fails, words is null and model
  // still frees the object; if it succeeds, model must release it before returning or it would be
  // deleted twice. The offset moves only on success.
  std::unique_ptr<WordIDTable> words(dynamic_cast<WordIDTable*>(model.get()));
  if (words == nullptr) return Error("Failed to read word id table.");
  model.release();
  *offset += consumed;
  return words;
}

// The table must not be null, as the special ids are read from it straight after the move. They
// are cached copies, so replacing the table elsewhere would leave them stale.
template <typename E>
void LoudsNgramModelReaderBase<E>::Adopt(std::unique_ptr<Trie> trie,
                                         std::unique_ptr<WordIDTable> words) {
  trie_ = std::move(trie);
  word_id_table_ = std::move(words);
  max_term_id_ = word_id_table_->GetSpecialWordID(WordIDTable::MAX_TERM_ID);
  unk_id_ = word_id_table_->GetSpecialWordID(WordIDTable::UNK_ID);
  none_id_ = word_id_table_->GetSpecialWordID(WordIDTable::NONE_ID);
}

template <typename E>
absl::Status LoudsNgramModelReaderBase<E>::LoadFromFile(const std::string& path,
                                                        const std::string& load_options) {
  MemoryChunk chunk;
  if (!storage_utils::CreateMemoryChunkFromReadonlyFileMMap(path, &chunk)) {
    return Error("Create memory chunk failed.");
  }
  return LoadFromMemoryChunk(chunk, load_options).status();
}

// The member definitions live in this source file, so a reader over another label array type links
// only once it is instantiated here.
template class LoudsNgramModelReaderBase<SimpleArray<unsigned char>>;
template class LoudsNgramModelReaderBase<SimpleArray<unsigned short>>;
template class LoudsNgramModelReaderBase<FlatVector<32>>;

}  // namespace i18n_input::engine::hmm
