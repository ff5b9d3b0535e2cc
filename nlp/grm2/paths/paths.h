// Every path of an acyclic FST, one after the other, with its labels and
// weights; StringPathIterator adds the output labels as text.
//
//   nlp_fst::StringPathIterator<fst::StdArc> paths(
//       lattice, fst::TokenType::UTF8, fst::TokenType::UTF8);
//   for (; !paths.Done(); paths.Next()) {
//     Use(paths.OString(), paths.Weights());
//   }
//   if (paths.Error()) ...
//
// The walk is depth first from the start state, arcs in the FST's order; a
// path is reported when the walk reaches a final state, before that state's
// own arcs are explored. States from which no final state is reached are
// walked and left without a path. A cyclic FST has infinitely many paths:
// with the check asked for, the iterator is in error and done at once.
//
// OpenFst headers define their own logging macros: include this only from
// sources that include no other logging.
#ifndef TOLVA_NLP_GRM2_PATHS_PATHS_H_
#define TOLVA_NLP_GRM2_PATHS_PATHS_H_

#include <fst/fst.h>
#include <fst/properties.h>
#include <fst/string.h>
#include <fst/symbol-table.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nlp_fst {

// Whether a label is a Unicode scalar value, the only labels with UTF-8
// text (OpenFst's own conversion also encodes larger values and surrogates).
inline bool IsCodePointLabel(int64_t label) {
  return label > 0 && label <= 0x10FFFF && !(label >= 0xD800 && label <= 0xDFFF);
}

template <class Arc>
class PathIterator {
 public:
  using Label = typename Arc::Label;
  using StateId = typename Arc::StateId;
  using Weight = typename Arc::Weight;

  explicit PathIterator(const fst::Fst<Arc>& fst, bool check_acyclic = true) : fst_(fst) {
    if (check_acyclic && fst.Properties(fst::kAcyclic, /*test=*/true) != fst::kAcyclic) {
      FSTERROR() << "PathIterator: Cyclic FSTs have an infinite number of paths";
      error_ = true;
      return;
    }
    const StateId start = fst.Start();
    if (start == fst::kNoStateId) return;
    Push(start);
    if (fst.Final(start) == Weight::Zero()) Advance();
  }

  bool Done() const { return stack_.empty(); }
  bool Error() const { return error_; }
  void Next() {
    if (!Done()) Advance();
  }

  // The current path: its arcs' labels, and one weight per arc followed by
  // the final weight of its last state.
  const std::vector<Label>& ILabels() const { return ilabels_; }
  const std::vector<Label>& OLabels() const { return olabels_; }
  std::vector<Weight> Weights() const {
    std::vector<Weight> weights = weights_;
    weights.push_back(fst_.Final(stack_.back().state));
    return weights;
  }

 protected:
  void SetError() { error_ = true; }

 private:
  struct Frame {
    StateId state;
    std::vector<Arc> arcs;
    size_t next = 0;
  };

  void Push(StateId state) {
    Frame frame{state, {}};
    for (fst::ArcIterator<fst::Fst<Arc>> it(fst_, state); !it.Done(); it.Next()) {
      frame.arcs.push_back(it.Value());
    }
    stack_.push_back(std::move(frame));
  }

  // Walks on to the next final state, or empties the stack.
  void Advance() {
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      if (top.next < top.arcs.size()) {
        const Arc arc = top.arcs[top.next++];
        ilabels_.push_back(arc.ilabel);
        olabels_.push_back(arc.olabel);
        weights_.push_back(arc.weight);
        Push(arc.nextstate);
        if (fst_.Final(arc.nextstate) != Weight::Zero()) return;
        continue;
      }
      stack_.pop_back();
      if (!stack_.empty()) {
        ilabels_.pop_back();
        olabels_.pop_back();
        weights_.pop_back();
      }
    }
  }

  const fst::Fst<Arc>& fst_;
  std::vector<Frame> stack_;
  std::vector<Label> ilabels_, olabels_;
  std::vector<Weight> weights_;
  bool error_ = false;
};

template <class Arc>
class StringPathIterator : public PathIterator<Arc> {
 public:
  StringPathIterator(const fst::Fst<Arc>& fst, fst::TokenType input_token_type,
                     fst::TokenType output_token_type,
                     const fst::SymbolTable* input_symbols = nullptr,
                     const fst::SymbolTable* output_symbols = nullptr,
                     bool check_acyclic = true)
      : PathIterator<Arc>(fst, check_acyclic),
        input_token_type_(input_token_type),
        output_token_type_(output_token_type),
        input_symbols_(input_symbols),
        output_symbols_(output_symbols) {}

  // The labels of the current path as text, epsilons left out; "" and the
  // iterator in error when a label has no text.
  std::string IString() { return Text(this->ILabels(), input_token_type_, input_symbols_); }
  std::string OString() { return Text(this->OLabels(), output_token_type_, output_symbols_); }

 private:
  std::string Text(const std::vector<typename Arc::Label>& labels, fst::TokenType type,
                   const fst::SymbolTable* symbols) {
    std::vector<typename Arc::Label> kept;
    for (const auto label : labels) {
      if (label == 0) continue;
      if (type == fst::TokenType::UTF8 && !IsCodePointLabel(label)) {
        this->SetError();
        return "";
      }
      kept.push_back(label);
    }
    std::string text;
    if (!fst::LabelsToString(kept, &text, type, symbols, FLAGS_fst_field_separator,
                                       /*omit_epsilon=*/true)) {
      this->SetError();
      return "";
    }
    return text;
  }

  const fst::TokenType input_token_type_, output_token_type_;
  const fst::SymbolTable* const input_symbols_;
  const fst::SymbolTable* const output_symbols_;
};

}  // namespace nlp_fst

#endif  // TOLVA_NLP_GRM2_PATHS_PATHS_H_
