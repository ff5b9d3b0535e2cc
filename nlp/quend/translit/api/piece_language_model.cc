// OpenFst defines logging macros of its own: this file includes none of ours.
#include "nlp/quend/translit/api/piece_language_model.h"

#include <fst/arcsort.h>
#include <fst/expanded-fst.h>
#include <fst/properties.h>
#include <fst/string.h>
#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include <sstream>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "nlp/quend/translit/api/checked_fst_reader.h"
#include "nlp/quend/translit/api/fst_search.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using fst::StdVectorFst;

// Whether an arc weighs below zero: then a composition may have a cycle
// without a cheapest path.
bool HasNegativeWeight(const StdVectorFst& f) {
  // Final weights need no look: a path pays one only at its end, so it cannot make a cycle
  // negative.
  for (fst::StateIterator<StdVectorFst> s(f); !s.Done(); s.Next()) {
    for (fst::ArcIterator<StdVectorFst> a(f, s.Value()); !a.Done(); a.Next()) {
      if (a.Value().weight.Value() < 0) return true;
    }
  }
  return false;
}

}  // namespace

// The compiler is given a pointer to lm's input symbols, so lm must stay in place and outlive it;
// being declared first, lm is destroyed last. negative_costs is worked out once at load so that
// Cost() need not scan the FST again.
struct PieceLanguageModel::Fst {
  StdVectorFst lm;
  std::unique_ptr<fst::StringCompiler<StdArc>> compiler;
  StdArc::Label unknown = fst::kNoLabel;
  bool negative_costs = false;
};

PieceLanguageModel::PieceLanguageModel(std::unique_ptr<Fst> fst) : fst_(std::move(fst)) {}
// Defaulted here, where Fst is complete, because unique_ptr needs the full type to delete it.
PieceLanguageModel::~PieceLanguageModel() = default;

std::unique_ptr<PieceLanguageModel> PieceLanguageModel::Read(const std::string& bytes,
                                                             const std::string& source,
                                                             std::string* problem) {
  std::istringstream in(bytes);
  // Negative cycles are let through: Cost() searches only compositions it
  // has found acyclic when a weight is negative.
  FstReadChecks checks;
  checks.refuse_negative_cycles = false;
  std::unique_ptr<fst::StdFst> checked = ReadCheckedFst(in, source, problem, checks);
  if (checked == nullptr) return nullptr;
  if (checked->Type() != "vector") {
    *problem = absl::StrCat("its type is ", checked->Type(), ", not vector");
    return nullptr;
  }
  auto f = std::make_unique<Fst>();
  f->lm = StdVectorFst(*checked);
  // Composition's matcher needs the arcs sorted.
  fst::ArcSort(&f->lm, fst::ILabelCompare<StdArc>());
  f->negative_costs = HasNegativeWeight(f->lm);
  if (const fst::SymbolTable* symbols = f->lm.InputSymbols(); symbols != nullptr) {
    // Find returns kNoSymbol (-1) when there is no "<UNK>", which casts to the same -1 as
    // kNoLabel; Cost() tests for that value.
    f->unknown = static_cast<StdArc::Label>(symbols->Find("<UNK>"));
    f->compiler = std::make_unique<fst::StringCompiler<StdArc>>(fst::TokenType::SYMBOL, symbols,
                                                                f->unknown);
  }
  return std::unique_ptr<PieceLanguageModel>(new PieceLanguageModel(std::move(f)));
}

int64_t PieceLanguageModel::NumStates() const { return fst_->lm.NumStates(); }
bool PieceLanguageModel::HasInputSymbols() const { return fst_->compiler != nullptr; }

absl::StatusOr<float> PieceLanguageModel::Cost(const std::vector<std::string>& pieces) const {
  if (fst_->compiler == nullptr) return absl::FailedPreconditionError("The FST has no symbols.");
  if (fst_->unknown == fst::kNoLabel) {
    // OpenFst's compiler would refuse such a piece with a log line of its own.
    for (const std::string& piece : pieces) {
      if (fst_->lm.InputSymbols()->Find(piece) == fst::kNoSymbol) {
        return absl::NotFoundError(
            absl::StrCat("Piece '", piece, "' is not in the LM symbols and there is no <UNK>."));
      }
    }
  }
  StdVectorFst linear;
  // Joined and split on the same space, so a piece must not contain one; {"a", "b"} becomes "a b",
  // a chain of two arcs.
  if (!(*fst_->compiler)(absl::StrJoin(pieces, " "), &linear, " ")) {
    return absl::InternalError("Could not compile the pieces.");
  }
  // One budget object serves both the composition and the distance search.
  FstSearchBudget budget;
  ASSIGN_OR_RETURN(const StdVectorFst composed, BoundedCompose(linear, fst_->lm, &budget));
  if (composed.NumStates() == 0) return absl::InternalError("LM FST composition failed.");
  // The piece sequence is a chain, so a cycle can come only from input-epsilon arcs of the model.
  // Around one weighing -1 the cost falls by 1 each round and no minimum exists. The property
  // check may walk the whole FST, so it is skipped when no arc is negative.
  if (fst_->negative_costs && !composed.Properties(fst::kAcyclic, true)) {
    return absl::InternalError("LM FST composition has cycles and the LM negative costs.");
  }
  absl::StatusOr<StdArc::Weight> cost = BoundedShortestDistance(composed, &budget);
  // Running out of budget keeps its status code, so that a caller can tell it from a search that
  // failed.
  if (absl::IsResourceExhausted(cost.status())) return cost.status();
  if (!cost.ok()) return absl::InternalError("LM FST shortest distance failed.");
  return cost->Value();
}

}  // namespace api
}  // namespace translit
