/*
 * Renders token lists as text, fills a rule's slots with the yields of its tails, and converts
 * rules to and from their message. The arity is set together with the tokens wherever a rule is
 * built or read, and the two must stay in step.
 */
#include "nlp/kestrin/nlp/rule.h"

#include <algorithm>

#include "absl/log/check.h"

namespace kestrin_nlp {

int Rule::Yield::Arity() const {
  return static_cast<int>(std::count_if(
      begin(), end(), [](const Token& t) { return t.type == RulePB::NONTERMINAL; }));
}

std::string Rule::Yield::AsString(absl::string_view separator) const {
  std::string out;
  for (const Token& token : *this) {
    if (!out.empty() && !token.text.empty()) out.append(separator.data(), separator.size());
    out += token.type == RulePB::TERMINAL ? token.text : kNonterminalSymbol;
  }
  return out;
}

Rule::Rule(absl::string_view text, RulePB_Type type)
    : yield_{Token(text, type)}, arity_(type == RulePB::TERMINAL ? 0 : 1) {}

Rule::Rule(const Yield& yield) : yield_(yield), arity_(yield.Arity()) {}

Rule::Yield Rule::Apply(absl::Span<const Yield* const> ants) const {
  Yield out;
  auto it = ants.begin();
  for (const Token& token : yield_) {
    if (token.type == RulePB::TERMINAL) {
      out.push_back(token);
      continue;
    }
    // Rules come from code: fewer yields than slots is a program error.
    CHECK(it != ants.end()) << " a rule of arity " << arity_ << " given " << ants.size()
                            << " yields";
    // Copies the tokens, so the caller's yield is unchanged and the same yield may fill several
    // slots.
    out.insert(out.end(), (*it)->begin(), (*it)->end());
    ++it;
  }
  // Catches a surplus; the check inside the loop catches a shortfall before the iterator is read.
  CHECK(it == ants.end()) << " a rule of arity " << arity_ << " given " << ants.size()
                          << " yields";
  return out;
}

void Rule::Serialize(RulePB* out) const {
  // Without this, tokens would be appended to those of a reused message.
  out->Clear();
  for (const Token& token : yield_) {
    RulePB::Token* pb = out->add_token();
    pb->set_text(token.text);
    pb->set_type(token.type);
  }
  out->set_arity(arity_);
}

void Rule::Deserialize(const RulePB& in) {
  yield_.clear();
  arity_ = 0;
  for (const RulePB::Token& pb : in.token()) {
    yield_.emplace_back(pb.text(), pb.type());
    if (pb.type() == RulePB::NONTERMINAL) ++arity_;
  }
}

}  // namespace kestrin_nlp
