/*
 * Rewrites text with a sorted table of byte-string keys, taking the longest matching key at each
 * position. ConvertByTable asks LongestPrefixEntry at the front of the remaining input, appends
 * the entry's value or copies one character, and moves on.
 */
#include "i18n/cjk/ja/i18n_kenro/base/conversion_tables.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"
#include "util/utf8/unicode/lead_byte.h"

namespace i18n_kenro {

const ConversionTableEntry* LongestPrefixEntry(const ConversionTable& table,
                                               absl::string_view input) {
  const ConversionTableEntry* begin = table.entries;
  const ConversionTableEntry* end = table.entries + table.size;
  // Tries the longest possible prefix first, so a short key cannot hide a longer one that begins
  // with it.
  for (size_t n = std::min(input.size(), table.max_key_length); n > 0; --n) {
    const absl::string_view prefix = input.substr(0, n);
    const ConversionTableEntry* it = std::lower_bound(
        begin, end, prefix, [](const ConversionTableEntry& e, absl::string_view key) {
          return absl::string_view(e.key) < key;
        });
    if (it != end && absl::string_view(it->key) == prefix) return it;
  }
  return nullptr;
}

void ConvertByTable(const ConversionTable& table, absl::string_view input,
                    std::string* output) {
  // The output is cleared before the input is read, so input must not be a view of *output.
  output->clear();
  while (!input.empty()) {
    const ConversionTableEntry* entry = LongestPrefixEntry(table, input);
    if (entry == nullptr) {
      // A character cut short at the end is copied as far as it goes.
      const size_t n = std::min<size_t>(UniLib::LeadByteLength(input[0]), input.size());
      output->append(input.data(), n);
      input.remove_prefix(n);
      continue;
    }
    output->append(entry->value);
    const size_t matched = absl::string_view(entry->key).size();
    // A push-back that would leave the position in place would never end.
    const size_t advance =
        matched > static_cast<size_t>(entry->pushback) ? matched - entry->pushback : matched;
    input.remove_prefix(advance);
  }
}

}  // namespace i18n_kenro
