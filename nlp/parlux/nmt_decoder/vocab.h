// kestrin_nmt::Vocab: the plain-text vocabulary of the neural translation
// models, mapping word pieces to model ids and back. One word per non-empty
// line, its id the number of non-empty lines before it, optionally followed
// by a TAB and a prior; "<unk>", "<s>" and "</s>" must each be there once.
// Words outside the vocabulary map to an unknown-word entry chosen by their
// first and last byte ("h_<unk>_o" for hello) when the vocabulary has one,
// else to "<unk>".
//
//   ASSIGN_OR_RETURN(std::unique_ptr<kestrin_nmt::Vocab> vocab,
//                    kestrin_nmt::Vocab::Create(bytes.data(), bytes.size()));
//   std::vector<int32_t> ids = vocab->WordsToIds({"\u2581he", "llo"});
//   std::string piece = vocab->IdToWord(ids[0]);
//
// Vocabularies come from packages: a malformed one is refused with an
// INVALID_ARGUMENT status. A vocabulary is immutable and may be read from
// many threads.
#ifndef NLP_PARLUX_NMT_DECODER_VOCAB_H_
#define NLP_PARLUX_NMT_DECODER_VOCAB_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"

namespace kestrin_nmt {

class Vocab {
 public:
  // Parses `size` bytes at `data` (copied; `data` may be null when `size`
  // is 0). INVALID_ARGUMENT naming the failed condition ("-1 != unk_id_",
  // "-1 == bos_id_", "strings::safe_strtof(item.second, &prior)", ...) for
  // a missing or repeated special word or a prior that is no number.
  static absl::StatusOr<std::unique_ptr<Vocab>> Create(const void* data, uint64_t size);
  // The words Create would read from the same bytes (its non-empty lines),
  // counted without building anything: how big a vocabulary is, judged
  // before it is made.
  static int64_t CountWords(absl::string_view text);

  Vocab(const Vocab&) = delete;
  Vocab& operator=(const Vocab&) = delete;

  // One id per word: its own, else that of its unknown-word key, else
  // unk_id(). An empty word is unk_id().
  std::vector<int32_t> WordsToIds(absl::Span<const std::string> words) const;
  // The word of `id`; "" for an id outside the vocabulary.
  std::string IdToWord(int32_t id) const;
  // The first byte of `w`, "_<unk>_" and the last byte; `w` must not be
  // empty.
  static std::string ConvertToUnk(absl::string_view w);

  // Whether `id` is "<unk>" or an unknown-word key.
  bool IsUnkId(int32_t id) const { return unk_ids_.contains(id); }
  // The prior of `id` (0 when its line gives none or the id is outside).
  float Prior(int32_t id) const;
  int32_t size() const { return static_cast<int32_t>(words_.size()); }
  int32_t unk_id() const { return unk_id_; }
  int32_t bos_id() const { return bos_id_; }
  int32_t eos_id() const { return eos_id_; }

 private:
  Vocab() = default;

  std::vector<std::string> words_;
  std::vector<float> priors_;
  absl::flat_hash_map<std::string, int32_t> word_to_id_;
  absl::flat_hash_set<int32_t> unk_ids_;
  int32_t unk_id_ = -1;
  int32_t bos_id_ = -1;
  int32_t eos_id_ = -1;
};

}  // namespace kestrin_nmt

#endif  // NLP_PARLUX_NMT_DECODER_VOCAB_H_
