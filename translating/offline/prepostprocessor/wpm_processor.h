// WpmProcessor: turns the tokens of a pre-processed segment into the word-
// piece ids a model reads, ended by the vocabulary's end-of-sentence id,
// and model output ids back into tokens. Word pieces come from a WordPiece
// model, ids from a plain-text vocabulary (kestrin_nmt::Vocab).
//
//   WpmProcessor wpm;
//   RETURN_IF_ERROR(wpm.Load(params.source_wpm_params(), file_handles));
//   std::vector<int32_t> ids, starts;
//   RETURN_IF_ERROR(wpm.ConvertTokensToSequence({"Hello", "world"}, &ids, &starts));
//   std::vector<std::string> tokens;
//   RETURN_IF_ERROR(wpm.ConvertSequenceToTokens(output_ids, &tokens, nullptr));
//
// After a successful Load the processor only reads and may be used from
// many threads, and its WordPiece model is immutable and may be shared
// (word_pieces()); Load must not overlap any other call.
#ifndef TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_WPM_PROCESSOR_H_
#define TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_WPM_PROCESSOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "translating/offline/prepostprocessor/sign_parting.h"
#include "translating/offline/prepostprocessor/unknown_copies.h"
#include "vantor/device/mt/embedded/file_handle.h"
#include "vantor/device/ops/wpm_processor_params.pb.h"

namespace kestrin_nmt {
class Vocab;
}  // namespace kestrin_nmt

namespace nlp {
class WordPiecePreprocessor;
}  // namespace nlp

namespace translating {
namespace offline {
namespace prepostprocessor {

class WpmProcessor {
 public:
  WpmProcessor();
  ~WpmProcessor();
  WpmProcessor(const WpmProcessor&) = delete;
  WpmProcessor& operator=(const WpmProcessor&) = delete;

  // Reads the WordPiece model and the vocabulary that `params` name below
  // the package directory `dir`. Names are package data: an absolute one or
  // one with a ".." component is refused (INVALID_ARGUMENT). A failure
  // leaves the processor unloaded.
  absl::Status Load(const vantor::device::ops::WpmProcessorParams& params, absl::string_view dir);
  // The same from files the caller mapped, keyed by the names in `params`.
  absl::Status Load(const vantor::device::ops::WpmProcessorParams& params,
                    const vantor::device::mt::embedded::FileHandleMap& handles);

  // The ids of every token's pieces and the end-of-sentence id; a token's
  // "<s>" and "</s>" marks are dropped, its white space collapsed and, when
  // the parameters say so, its letters lower-cased. A token with a
  // character the model lacks is one piece, whole. `token_starts` (may be
  // null) gets the index of each token's first id.
  // `texts` (may be null) gets the text of each id before the end id, a
  // token's first with U+2581 before it; a token that is one piece keeps
  // its letters as written.
  absl::Status ConvertTokensToSequence(absl::Span<const std::string> tokens,
                                       std::vector<int32_t>* ids,
                                       std::vector<int32_t>* token_starts,
                                       std::vector<std::string>* texts = nullptr) const;
  // Pieces back to tokens: a piece starting with U+2581 starts a token, any
  // other continues the last one (or starts the first), except that an
  // unknown piece is a token of its own; "</s>" is skipped and an id outside
  // the vocabulary reads as an empty piece. `token_starts`
  // (may be null) gets the position of each token's first id.
  // With `copies`, one per id, an unknown piece spells its copy in place
  // instead, starting a token where the copy starts a word and continuing
  // the last one otherwise, as the source's piece did. A piece that
  // `starts` (one per id, or empty) marks starts a token whatever it holds.
  absl::Status ConvertSequenceToTokens(absl::Span<const int32_t> ids,
                                       std::vector<std::string>* tokens,
                                       std::vector<int32_t>* token_starts,
                                       absl::Span<const PieceCopy> copies = {},
                                       const std::vector<bool>& starts = {}) const;

  // The pieces ConvertTokensToSequence gave `texts` and `ids` for (the
  // end id after them has none), as the copying of unknown pieces reads
  // them: without U+2581, starting a word where it stood or where
  // `token_starts` starts a token, unknown where the vocabulary lacks the id.
  std::vector<SourcePiece> SourcePieces(absl::Span<const std::string> texts,
                                        absl::Span<const int32_t> ids,
                                        absl::Span<const int32_t> token_starts) const;

  // ConvertTokensToSequence's pieces of the one token `token` with the byte
  // offsets in it of what each reads; one unknown piece of the whole token
  // when the pieces do not spell it byte for byte (lower-casing that
  // changed its length) or it cannot be encoded.
  std::vector<ReadPiece> ReadToken(absl::string_view token) const;

  // Whether `id` stands for a word or piece the vocabulary lacks; false
  // until a Load succeeded.
  bool IsUnknownId(int32_t id) const;
  // The id of `piece` (a word's first with U+2581 before it) read as one
  // piece the vocabulary lacks, as ConvertTokensToSequence reads a word
  // with a character the model lacks: its unknown-word key's id, else
  // "<unk>"'s; -1 until a Load succeeded.
  int32_t UnknownId(absl::string_view piece) const;
  // The pieces of the vocabulary; 0 until a Load succeeded.
  int32_t vocabulary_size() const;
  // The vocabulary's end-of-sentence id; -1 until a Load succeeded.
  int32_t end_id() const;
  // The vocabulary's piece of `id` as written; "" outside the vocabulary.
  std::string Piece(int32_t id) const;
  // The parameters of the last Load.
  const vantor::device::ops::WpmProcessorParams& params() const { return params_; }
  // The loaded WordPiece model, for other readers to share; null until a
  // Load succeeded.
  const std::shared_ptr<const nlp::WordPiecePreprocessor>& word_pieces() const { return wpm_; }

 private:
  // FAILED_PRECONDITION until a Load succeeded.
  absl::Status CheckLoaded() const;

  vantor::device::ops::WpmProcessorParams params_;
  std::shared_ptr<const nlp::WordPiecePreprocessor> wpm_;
  std::unique_ptr<kestrin_nmt::Vocab> vocab_;
};

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_PREPOSTPROCESSOR_WPM_PROCESSOR_H_
