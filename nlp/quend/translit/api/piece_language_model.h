// The OpenFst half of LMRescorer: a language-model FST over named subword
// pieces and the cost of a piece sequence through it. This header names no
// OpenFst type; piece_language_model.cc is built as C++17.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_PIECE_LANGUAGE_MODEL_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_PIECE_LANGUAGE_MODEL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"

namespace translit {
namespace api {

class PieceLanguageModel {
 public:
  ~PieceLanguageModel();
  PieceLanguageModel(const PieceLanguageModel&) = delete;
  PieceLanguageModel& operator=(const PieceLanguageModel&) = delete;

  // The "vector" FST file held in `bytes`, read by ReadCheckedFst; null,
  // with *problem saying why, when it refuses the file or the file is of
  // another type. An FST without states or without input symbols is
  // returned for the caller to refuse.
  static std::unique_ptr<PieceLanguageModel> Read(const std::string& bytes,
                                                  const std::string& source,
                                                  std::string* problem);

  int64_t NumStates() const;
  bool HasInputSymbols() const;

  // The cost of the cheapest accepting path of the pieces; a piece without a
  // symbol takes "<UNK>"'s. Fails when a piece has neither or no path
  // accepts them ("LM FST composition failed.").
  absl::StatusOr<float> Cost(const std::vector<std::string>& pieces) const;

 private:
  struct Fst;  // the FST, its compiler and whether a weight is negative

  explicit PieceLanguageModel(std::unique_ptr<Fst> fst);

  std::unique_ptr<Fst> fst_;
};

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_PIECE_LANGUAGE_MODEL_H_
