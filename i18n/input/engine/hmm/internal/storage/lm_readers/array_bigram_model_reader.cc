/*
 * Scores a word, or a word after its predecessor, by indexing cost bytes that lie in a loaded
 * chunk behind a word id table. LoadFromMemoryChunk has to succeed first: it resets the state,
 * reads the table, checks the size and then sets the array pointers. LookupNGram maps ids to the
 * vocabulary, tries the pair's matrix cell and otherwise adds the previous word's backoff to the
 * unigram score. With vocab_size_ at 0, look-ups find no cost and read no array.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/array_bigram_model_reader.h"

#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/status.h"

namespace i18n_input::engine::hmm {
namespace {

// Codes up to 254 decode to code × 20 / 255.
std::unique_ptr<Quantizer> CreateQuantizer() { return std::make_unique<Quantizer>(2); }

}  // namespace

ArrayBigramModelReader::ArrayBigramModelReader() = default;

ArrayBigramModelReader::~ArrayBigramModelReader() = default;

std::string ArrayBigramModelReader::LMType() const {
  return "i18n_input.engine.hmm.ArrayBigramModelReader";
}

std::string ArrayBigramModelReader::WordID2String(uint32_t id) const {
  return WordStringOf(&word_id_table_, id);
}

uint32_t ArrayBigramModelReader::StringPiece2WordID(absl::string_view word) const {
  return word_id_table_.GetWordId(word);
}

float ArrayBigramModelReader::UnigramScore(uint32_t w) const {
  const uint8_t u = CostByte(unigram_costs_, w);
  return u == kMissingCost ? kMissingUnigramScore : -Decode(u);
}

float ArrayBigramModelReader::LookupNGram(const uint32_t* words, int n, uint64_t* /*history*/,
                                          int* order) const {
  if (n < 1) {
    if (order != nullptr) *order = 0;
    return kMissingUnigramScore;
  }
  const uint32_t w = Known(words[n - 1]);
  const auto unigram_order = [&] {
    // The unknown word reports order 0 even though its own unigram cost, if stored, still makes up
    // the score.
    return w != unk_id_ && CostByte(unigram_costs_, w) != kMissingCost ? 1 : 0;
  };
  if (n == 1) {
    if (order != nullptr) *order = unigram_order();
    return UnigramScore(w);
  }
  const uint32_t h = Known(words[n - 2]);
  // Both ids lie below V when the pair is inside the matrix.
  const uint8_t c = h < vocab_size_ && w < vocab_size_
                        ? bigram_costs_[static_cast<uint64_t>(h) * vocab_size_ + w]
                        : kMissingCost;
  // A cell that holds a cost is final, with no backoff added: code 25 gives -(25 × 20 / 255),
  // about -1.96.
  if (c != kMissingCost) {
    if (order != nullptr) *order = w == unk_id_ ? 0 : (h == unk_id_ ? 1 : 2);
    return -Decode(c);
  }
  if (order != nullptr) *order = unigram_order();
  const uint8_t b = CostByte(backoff_costs_, h);
  // A missing backoff cost adds nothing, so the score is then the plain unigram score.
  const float backoff = b == kMissingCost ? 0.0f : -Decode(b);
  return backoff + UnigramScore(w);
}

absl::StatusOr<uint64_t> ArrayBigramModelReader::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*load_options*/) {
  // A failed load leaves no arrays to read.
  vocab_size_ = 0;
  none_id_ = unk_id_ = WordIDTable::kUnsetId;
  bigram_costs_ = unigram_costs_ = backoff_costs_ = nullptr;
  model_chunk_ = MemoryChunk();
  quantizer_ = CreateQuantizer();
  absl::StatusOr<uint64_t> table_size = word_id_table_.LoadFromMemoryChunk(chunk, "");
  // The second test keeps the subtraction of the table size from the chunk size below from
  // wrapping.
  if (!table_size.ok() || *table_size > chunk.GetSize()) {
    return absl::InternalError("[ArrayBigramModelReader] Failed to load word id table.");
  }
  const uint64_t a = *table_size;
  // V × (V + 2) in 64 bits: the largest V (2^32 - 1) gives 2^64 - 1 exactly,
  // and an unset max term id gives V = 0, a model without arrays.
  const uint64_t v = static_cast<uint64_t>(VocSize());
  if (v == 0 || v * (v + 2) > chunk.GetSize() - a) {
    return absl::InternalError(
        "[ArrayBigramModelReader] Insufficient chunk to load language model. ");
  }
  model_chunk_ = chunk;
  const uint8_t* base = model_chunk_.GetConstBasePointer() + a;
  bigram_costs_ = base;
  unigram_costs_ = base + v * v;
  backoff_costs_ = base + v * v + v;
  // Set after the size check has passed, because this value is what lets CostByte and the matrix
  // look-up dereference the pointers.
  vocab_size_ = v;
  none_id_ = NoneID();
  unk_id_ = UnkID();
  // Counts the table and V × (V + 2) array bytes, 48 for V = 6; bytes behind them are left to the
  // caller.
  return a + v * v + 2 * v;
}

absl::Status ArrayBigramModelReader::LoadFromFile(const std::string& /*path*/,
                                                  const std::string& /*load_options*/) {
  return absl::UnimplementedError("[ArrayBigramModelReader] LoadFromFile is not supported.");
}

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, ArrayBigramModelReader,
                     "ArrayBigramModelReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "ArrayBigramModel", "ArrayBigramModelReader");

}  // namespace i18n_input::engine::hmm
