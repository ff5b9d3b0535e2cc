#include "i18n/input/engine/hmm/internal/storage/base/quantizer.h"

#include <algorithm>

namespace i18n_input::engine::hmm {

void Quantizer::Init(float range, unsigned bits) {
  // Guards a shift past the word and a table of billions of entries.
  bits = std::clamp(bits, 1u, 16u);
  if (multiplier_ < 1) multiplier_ = 1;
  range_ = range;
  bits_ = bits;
  levels_ = 1u << bits;
  last_index_ = static_cast<int>(levels_ - 1) * multiplier_;
  const float step = range / static_cast<float>(levels_ - 1);
  table_.resize(static_cast<size_t>(last_index_) + 1);
  for (int i = 0; i <= last_index_; ++i) table_[i] = step * static_cast<float>(i);
}

int Quantizer::Encode(float cost) const {
  const int top = static_cast<int>(levels_) - 1;
  if (cost >= table_[top]) return top;
  // The smallest j >= 1 with cost <= table[j].
  const int j = static_cast<int>(
      std::lower_bound(table_.begin() + 1, table_.begin() + top, cost) - table_.begin());
  return cost - table_[j - 1] > table_[j] - cost ? j : j - 1;
}

}  // namespace i18n_input::engine::hmm
