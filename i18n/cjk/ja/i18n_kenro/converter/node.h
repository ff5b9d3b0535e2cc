// A node of the tokenizer's lattice: one candidate word over a byte range
// of the input, linked into the lists of the nodes that begin and end
// where it does.
#ifndef I18N_CJK_JA_I18N_KENRO_CONVERTER_NODE_H_
#define I18N_CJK_JA_I18N_KENRO_CONVERTER_NODE_H_

#include <cstdint>
#include <string>

namespace i18n_kenro {

struct Node {
  enum NodeType {
    NOR_NODE = 0,
    BOS_NODE = 1,  // sentence start
    EOS_NODE = 2,  // sentence end
  };
  enum Attribute : uint32_t {
    // Kept, with its word cost restored, by Lattice::ResetNodeCost.
    KEEP_ON_RESET = 0x40,
  };

  // Back to a fresh node; the strings keep their buffers for reuse.
  void Init() {
    prev = next = bnext = enext = forced_prev = nullptr;
    rid = lid = begin_pos = end_pos = 0;
    wcost = cost = base_wcost = 0;
    node_type = NOR_NODE;
    flags = 0;
    key.clear();
    alt_key.clear();
    value.clear();
  }

  // Predecessor on a best path (read by the debug printer).
  Node* prev = nullptr;
  // Successor inside a forced chain.
  Node* next = nullptr;
  // Next node beginning (ending) at the same position.
  Node* bnext = nullptr;
  Node* enext = nullptr;
  // When set, the only node that may precede this one.
  Node* forced_prev = nullptr;
  uint16_t rid = 0;
  uint16_t lid = 0;
  uint16_t begin_pos = 0;
  uint16_t end_pos = 0;
  int32_t wcost = 0;
  // Best cost of a path from the sentence start through this node.
  int32_t cost = 0;
  int32_t base_wcost = 0;
  int32_t node_type = NOR_NODE;
  uint32_t flags = 0;
  // The covered input bytes.
  std::string key;
  std::string alt_key;
  // For the tokenizer, the reading.
  std::string value;
};

}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_CONVERTER_NODE_H_
