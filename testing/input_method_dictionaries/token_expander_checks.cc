/*
 * Runs one iterator over a single value from Reset to Done and records what each step gives,
 * reporting trouble as a test failure instead of aborting.
 */
#include "testing/input_method_dictionaries/token_expander_checks.h"

#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"

namespace tolva_testing {

using i18n_input::engine::hmm::scoped_destroyable_ptr;
using i18n_input::engine::hmm::TokenExpanderInterface;
using i18n_input::engine::hmm::TokenValue;

std::vector<Expansion> ExpandValue(const TokenExpanderInterface& expander, const TokenValue& value,
                                   bool* handled) {
  scoped_destroyable_ptr<TokenExpanderInterface::Iterator> it(expander.GetIterator());
  std::vector<Expansion> out;
  if (it == nullptr) {
    ADD_FAILURE() << "no iterator";
    return out;
  }
  const bool reset = it->Reset(value);
  if (handled != nullptr) *handled = reset;
  // The loop does not depend on what Reset answered, so expansions given for an unhandled value
  // are recorded too.
  for (; !it->Done(); it->Next()) {
    // A fresh copy each round keeps one expansion's changes out of the next.
    TokenValue v = value;
    float score = 1;
    EXPECT_TRUE(it->Get(&v, &score));
    out.push_back({v.token_id(), v.language(), v.string(), v.prefix_matched(), score});
  }
  TokenValue v;
  EXPECT_FALSE(it->Get(&v, nullptr)) << "a done iterator gives nothing";
  return out;
}

}  // namespace tolva_testing
