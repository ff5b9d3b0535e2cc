// The right-hand side that a hyperedge of the NLP hypergraph attaches to its
// head: terminal words and non-terminal slots, each slot standing for the
// yield of one tail. Applying a rule to its tails' yields gives the head's
// yield.
//
//   kestrin_nlp::Rule rule(kestrin_nlp::Rule::Yield{
//       {kestrin_nlp::Rule::kNonterminalSymbol, kestrin_nlp::RulePB::NONTERMINAL},
//       {"house", kestrin_nlp::RulePB::TERMINAL}});
//   kestrin_nlp::Rule::Yield big{{"the", kestrin_nlp::RulePB::TERMINAL},
//                                {"big", kestrin_nlp::RulePB::TERMINAL}};
//   rule.Apply({&big}).AsString(" ");   // "the big house"
//
// A yield is a list, so the position of a token stays valid while other
// tokens are inserted or removed around it.
#ifndef TOLVA_NLP_KESTRIN_NLP_RULE_H_
#define TOLVA_NLP_KESTRIN_NLP_RULE_H_

#include <cstdint>
#include <list>
#include <string>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "nlp/kestrin/nlp/rule.pb.h"

namespace kestrin_nlp {

class Rule {
 public:
  // The text of the non-terminal tokens the system creates.
  static constexpr char kNonterminalSymbol[] = "<X>";

  struct Token {
    Token(absl::string_view text, RulePB_Type type) : text(text), type(type) {}

    std::string text;
    RulePB_Type type;
  };

  class Yield : public std::list<Token> {
   public:
    using std::list<Token>::list;

    // The number of non-terminal tokens.
    int Arity() const;
    // The terminals' texts, each non-terminal as "<X>". The separator goes
    // before a piece when the text so far is not empty and the token's own
    // text is not empty: a terminal with an empty text adds nothing, a
    // non-terminal with an empty text joins its "<X>" to what precedes it.
    std::string AsString(absl::string_view separator) const;
  };

  // No tokens, arity 0.
  Rule() = default;
  // One token; arity 0 for a terminal, else 1.
  Rule(absl::string_view text, RulePB_Type type);
  // A copy of the tokens; the arity counts the non-terminals.
  explicit Rule(const Yield& yield);

  int Arity() const { return arity_; }
  const Yield& yield() const { return yield_; }

  // Terminals copied, each non-terminal replaced by the next antecedent
  // yield, in order. The count of yields must equal the arity: a surplus or
  // a shortfall stops the process.
  Yield Apply(absl::Span<const Yield* const> ants) const;

  void Serialize(RulePB* out) const;
  // The arity comes from the tokens; the message's `arity` is not read.
  void Deserialize(const RulePB& in);

 private:
  Yield yield_;
  int32_t arity_ = 0;
};

}  // namespace kestrin_nlp

#endif  // TOLVA_NLP_KESTRIN_NLP_RULE_H_
