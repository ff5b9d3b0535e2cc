// LexiconInterface: the keyboard decoder's node-by-node walk over a
// dictionary's keys, with the probabilities of whole terms and of prefixes.
//
//   std::unique_ptr<LexiconInterface> lexicon(dict.GetTraversableLexiconInterface(nullptr));
//   std::vector<LexiconNode> children;
//   lexicon->GetChildren(lexicon->GetRootNode(), &children);
//   for (const LexiconNode& child : children) lexicon->IsEndOfTerm(child);
//
// What a node id packs belongs to the dictionary that made the node.
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_LEXICON_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_LEXICON_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace keyboard::decoder {

struct LexiconNode {
  // The character on the edge into the node: a code point when the lexicon
  // encodes code points, else a byte value.
  int32_t code = 0;
  uint64_t id = 0;
};

class LexiconInterface {
 public:
  virtual ~LexiconInterface() = default;

  virtual LexiconNode GetRootNode() const = 0;
  virtual std::string GetKey(const LexiconNode& node) const = 0;
  virtual void GetChildren(const LexiconNode& node, std::vector<LexiconNode>* children) const = 0;
  virtual bool TermLogProb(const LexiconNode& node, float* log_prob) const = 0;
  virtual bool PrefixLogProb(const LexiconNode& node, float* log_prob) const = 0;
  virtual bool IsEndOfTerm(const LexiconNode& node) const {
    float log_prob;
    return TermLogProb(node, &log_prob);
  }
  virtual bool HasPrefixProbabilities() const = 0;
  virtual bool EncodesCodepoints() const = 0;
};

}  // namespace keyboard::decoder

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_LEXICON_INTERFACE_H_
