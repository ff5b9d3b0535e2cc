// OpenFst defines logging macros of its own: this file includes none of ours.
#include "nlp/quend/translit/api/piece_language_model.h"

#include <fst/arcsort.h>
#include <fst/compose.h>
#include <fst/properties.h>
#include <fst/shortest-distance.h>
#include <fst/string.h>
#include <fst/symbol-table.h>
#include <fst/vector-fst.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "nlp/quend/translit/api/checked_fst_reader.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using fst::StdVectorFst;

constexpr float kShortestDistanceDelta = 1e-6f;

// Whether every weight is a number or infinity (a NaN would keep the
// shortest distance from settling), and whether any is below zero.
bool CheckWeights(const StdVectorFst& f, bool* negative) {
  *negative = false;
  auto usable = [negative](const StdArc::Weight& w) {
    if (std::isnan(w.Value()) || w.Value() == -std::numeric_limits<float>::infinity()) {
      return false;
    }
    if (w.Value() < 0) *negative = true;
    return true;
  };
  for (fst::StateIterator<StdVectorFst> s(f); !s.Done(); s.Next()) {
    if (!usable(f.Final(s.Value()))) return false;
    for (fst::ArcIterator<StdVectorFst> a(f, s.Value()); !a.Done(); a.Next()) {
      if (!usable(a.Value().weight)) return false;
    }
  }
  return true;
}

}  // namespace

struct PieceLanguageModel::Fst {
  StdVectorFst lm;
  std::unique_ptr<fst::StringCompiler<StdArc>> compiler;
  StdArc::Label unknown = fst::kNoLabel;
  bool weights_usable = true;
  bool negative_costs = false;
};

PieceLanguageModel::PieceLanguageModel(std::unique_ptr<Fst> fst) : fst_(std::move(fst)) {}
PieceLanguageModel::~PieceLanguageModel() = default;

std::unique_ptr<PieceLanguageModel> PieceLanguageModel::Read(const std::string& bytes,
                                                             const std::string& source,
                                                             std::string* problem) {
  std::istringstream in(bytes);
  std::unique_ptr<fst::StdFst> checked = ReadCheckedFst(in, source, problem);
  if (checked == nullptr) return nullptr;
  if (checked->Type() != "vector") {
    *problem = absl::StrCat("its type is ", checked->Type(), ", not vector");
    return nullptr;
  }
  auto f = std::make_unique<Fst>();
  f->lm = StdVectorFst(*checked);
  // OpenFst trusts the properties a file claims, and composition its sort
  // order: forget them and sort the arcs for the matcher.
  f->lm.SetProperties(0, fst::kTrinaryProperties);
  fst::ArcSort(&f->lm, fst::ILabelCompare<StdArc>());
  f->weights_usable = CheckWeights(f->lm, &f->negative_costs);
  if (const fst::SymbolTable* symbols = f->lm.InputSymbols(); symbols != nullptr) {
    f->unknown = static_cast<StdArc::Label>(symbols->Find("<UNK>"));
    f->compiler = std::make_unique<fst::StringCompiler<StdArc>>(fst::TokenType::SYMBOL, symbols,
                                                                f->unknown);
  }
  return std::unique_ptr<PieceLanguageModel>(new PieceLanguageModel(std::move(f)));
}

int64_t PieceLanguageModel::NumStates() const { return fst_->lm.NumStates(); }
bool PieceLanguageModel::HasInputSymbols() const { return fst_->compiler != nullptr; }
bool PieceLanguageModel::WeightsUsable() const { return fst_->weights_usable; }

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
  if (!(*fst_->compiler)(absl::StrJoin(pieces, " "), &linear, " ")) {
    return absl::InternalError("Could not compile the pieces.");
  }
  StdVectorFst composed;
  fst::Compose(linear, fst_->lm, &composed);
  if (composed.NumStates() == 0) return absl::InternalError("LM FST composition failed.");
  if (fst_->negative_costs && !composed.Properties(fst::kAcyclic, true)) {
    return absl::InternalError("LM FST composition has cycles and the LM negative costs.");
  }
  const StdArc::Weight cost = fst::ShortestDistance(composed, kShortestDistanceDelta);
  if (!cost.Member()) return absl::InternalError("LM FST shortest distance failed.");
  return cost.Value();
}

}  // namespace api
}  // namespace translit
