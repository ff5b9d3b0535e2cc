/*
 * Reads a kanji number at the start of a UTF-8 text and splits it into pieces with their readings.
 * The inner matchers collect pairs of byte length and reading id: groups of digits and small
 * units, each group optionally closed by a big unit. Parse then adds a counter suffix, lets the
 * euphonic rules rewrite neighbouring ids, and only at the end turns lengths into surfaces and ids
 * into reading text. The order of the unit arrays decides which unit may follow which.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/kanji_number_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/string_view.h"

namespace i18n_kenro {
namespace tokenizer {
namespace {

// Texts before which no counter suffix is taken: 月 of 三月曜 belongs to 月曜.
constexpr absl::string_view kNumberSuffixExceptions[] = {"月曜", "日曜"};

// The first unit from `first` on whose word begins `text` (an empty word
// always does), or units.size().
size_t FindUnit(ArraySlice<StringAndUint16> units, size_t first, absl::string_view text) {
  // The first match wins, not the longest, so array order also settles ties between spellings.
  // With `first` at units.size() nothing is found.
  for (size_t i = first; i < units.size(); ++i) {
    if (absl::StartsWith(text, units[i].key)) return i;
  }
  return units.size();
}

// The unit allowed after unit i: the next, or the one after it when the next
// is another spelling of unit i (same reading id).
size_t NextUnit(ArraySlice<StringAndUint16> units, size_t i) {
  if (i + 1 < units.size() && units[i + 1].value == units[i].value) return i + 2;
  return i + 1;
}

}  // namespace

KanjiNumberParser::KanjiNumberParser(const EmbeddedDataSet& data_set)
    : readings_(data_set.kanji_number_readings),
      big_units_(data_set.kanji_number_big_units),
      small_units_(data_set.kanji_number_small_units),
      euphonic_rules_(data_set.kanji_number_euphonic_rules),
      digits_(data_set.kanji_number_digits),
      counter_suffixes_(data_set.kanji_number_counter_suffixes) {}

// Appends to `pieces` and returns the bytes matched. `first_unit` rises with each unit taken,
// which ends the loop and refuses a repeated unit: with 千 as the only unit, 二千三千 matches 二千三, 9
// bytes.
size_t KanjiNumberParser::PrefixMatchKanjiNumberLessThan10000Internal(
    absl::string_view text, std::vector<Piece>* pieces, size_t first_unit) const {
  size_t consumed = 0;
  while (true) {
    size_t digit = 0;
    // The digit is optional, so 千 alone also forms a group.
    const auto* hit = digits_.LongestPrefixMatch(text);
    if (hit != digits_.end()) {
      digit = hit->key.size();
      pieces->emplace_back(digit, hit->value);
      text.remove_prefix(digit);
    }
    const size_t i = FindUnit(small_units_, first_unit, text);
    // A digit without a unit closes the group; `consumed` doesn't include it yet.
    if (i == small_units_.size()) return consumed + digit;
    const size_t word = small_units_[i].key.size();
    pieces->emplace_back(word, small_units_[i].value);
    text.remove_prefix(word);
    first_unit = NextUnit(small_units_, i);
    consumed += digit + word;
  }
}

size_t KanjiNumberParser::PrefixMatchKanjiNumberInternal(absl::string_view text,
                                                         std::vector<Piece>* pieces,
                                                         size_t first_unit) const {
  size_t consumed = 0;
  while (true) {
    // Small units start over at 0 in each group, while `first_unit` limits just the big units.
    const size_t group = PrefixMatchKanjiNumberLessThan10000Internal(text, pieces, 0);
    // A big unit needs a group before it: 三万 matches 6 bytes, 万 alone none.
    if (group == 0) return consumed;
    text.remove_prefix(group);
    const size_t i = FindUnit(big_units_, first_unit, text);
    if (i == big_units_.size()) return consumed + group;
    const size_t word = big_units_[i].key.size();
    pieces->emplace_back(word, big_units_[i].value);
    text.remove_prefix(word);
    first_unit = NextUnit(big_units_, i);
    consumed += group + word;
  }
}

size_t KanjiNumberParser::PrefixMatchKanjiNumber(absl::string_view text,
                                                 std::vector<Piece>* pieces) const {
  return PrefixMatchKanjiNumberInternal(text, pieces, 0);
}

size_t KanjiNumberParser::PrefixMatchKanjiNumberLessThan10000(absl::string_view text,
                                                              std::vector<Piece>* pieces) const {
  return PrefixMatchKanjiNumberLessThan10000Internal(text, pieces, 0);
}

void KanjiNumberParser::ApplyKanjiNumberEuphonicRule(std::vector<Piece>* pieces) const {
  // Pairs run left to right, so an id rewritten as `current` is looked up again as `previous` of
  // the next pair.
  for (size_t j = 1; j < pieces->size(); ++j) {
    Piece& previous = (*pieces)[j - 1];
    Piece& current = (*pieces)[j];
    // The previous id fills the high 16 bits: ids 3 and 5 give 196613. The cast keeps the shift
    // unsigned.
    const uint32_t key = static_cast<uint32_t>(previous.second) << 16 | current.second;
    const auto* rule = euphonic_rules_.find(key);
    if (rule == euphonic_rules_.end()) continue;
    previous.second = static_cast<uint16_t>(rule->value >> 16);
    current.second = static_cast<uint16_t>(rule->value & 0xFFFF);
  }
}

bool KanjiNumberParser::Parse(absl::string_view text, Output* pieces_out,
                              bool* has_counter_suffix) const {
  std::vector<Piece> pieces;
  const size_t length = PrefixMatchKanjiNumberInternal(text, &pieces, 0);
  // On false, both outputs keep their old contents.
  if (pieces.empty()) return false;

  const absl::string_view rest = text.substr(std::min(length, text.size()));
  const auto* suffix = counter_suffixes_.LongestPrefixMatch(rest);
  const bool exception =
      std::any_of(std::begin(kNumberSuffixExceptions), std::end(kNumberSuffixExceptions),
                  [rest](absl::string_view e) { return absl::StartsWith(rest, e); });
  *has_counter_suffix = suffix != counter_suffixes_.end() && !exception;
  if (*has_counter_suffix) pieces.emplace_back(suffix->key.size(), suffix->value);

  // Runs after the suffix is appended, so the last number piece and the suffix can change each
  // other's reading.
  ApplyKanjiNumberEuphonicRule(&pieces);

  pieces_out->clear();
  absl::string_view left = text;
  for (const Piece& piece : pieces) {
    const size_t n = std::min(piece.first, left.size());
    pieces_out->emplace_back(left.substr(0, n), absl::string_view(readings_[piece.second]));
    left.remove_prefix(n);
  }
  return true;
}

}  // namespace tokenizer
}  // namespace i18n_kenro
