/*
 * Turns written Japanese text into its reading by running the tokenizer over a reverse dictionary
 * codec and joining the readings of the nodes it finds. Every conversion first builds constraints
 * that keep runs of digits or letters in one piece, then parses. The single-result form uses
 * Parse; the others share ForEachPath, which walks the n-best paths and hands each to a callback
 * that shapes the output. Results are appended, so what the caller's vector already holds stays.
 */
#include "i18n/cjk/ja/i18n_kenro/japanese_reverse_converter.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"

namespace i18n_kenro {
namespace {

using tokenizer::JapaneseTokenizer;
using tokenizer::ReverseDictionaryCodec;
using tokenizer::SegmentationConstraint;

std::string ReadingOf(const std::vector<tokenizer::Node>& nodes) {
  std::string reading;
  for (const tokenizer::Node& node : nodes) absl::StrAppend(&reading, node.reading);
  return reading;
}

}  // namespace

// Forbids a boundary between two neighbouring characters that are both digits or both letters.
// Offsets are in bytes: "ab12" gives constraints at 1 and 3, while offset 2, between "b" and "1",
// stays free. Constraints are appended, and those found before an undecodable byte remain when it
// returns false.
bool CreateConstraintForConsecutiveAlphanumeric(
    absl::string_view text, std::vector<SegmentationConstraint>* constraints) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  // Neither a digit nor a letter, so the first character gets no constraint.
  Util::ScriptType previous = Util::SCRIPT_OTHER;
  for (const char* p = begin; p < end;) {
    size_t length = 0;
    const int c = Util::UTF8ToUCS4(p, end, &length);
    if (length == 0) return false;
    const Util::ScriptType type = Util::GetScriptType(c);
    if ((type == Util::NUMBER || type == Util::ALPHABET) && type == previous) {
      SegmentationConstraint constraint;
      constraint.type = SegmentationConstraint::NO_BOUNDARY;
      constraint.begin = static_cast<size_t>(p - begin);
      constraints->push_back(std::move(constraint));
    }
    previous = type;
    p += length;
  }
  return true;
}

// The three constructors differ only in where the dictionary data comes from; each gives the
// tokenizer a ReverseDictionaryCodec of its own.
JapaneseReverseConverterImpl::JapaneseReverseConverterImpl(
    const tokenizer::EmbeddedDataSet& data_set)
    : tokenizer_(std::make_unique<JapaneseTokenizer>(data_set,
                                                     std::make_unique<ReverseDictionaryCodec>())) {}

JapaneseReverseConverterImpl::JapaneseReverseConverterImpl(absl::string_view path)
    : tokenizer_(
          std::make_unique<JapaneseTokenizer>(path, std::make_unique<ReverseDictionaryCodec>())) {}

JapaneseReverseConverterImpl::JapaneseReverseConverterImpl(const char* data, size_t size)
    : tokenizer_(std::make_unique<JapaneseTokenizer>(data, size,
                                                     std::make_unique<ReverseDictionaryCodec>())) {}

JapaneseReverseConverterImpl::~JapaneseReverseConverterImpl() = default;

bool JapaneseReverseConverterImpl::ReverseConvert(absl::string_view text,
                                                  std::vector<std::string>* readings) const {
  std::vector<SegmentationConstraint> constraints;
  // Text that stops decoding is still parsed, with the constraints before
  // the stop.
  CreateConstraintForConsecutiveAlphanumeric(text, &constraints);
  std::vector<tokenizer::Node> nodes;
  // On failure `readings` is left as it was.
  if (!tokenizer_->Parse(text, constraints, &nodes)) return false;
  readings->push_back(ReadingOf(nodes));
  return true;
}

// Calls `emit` with the nodes and cost of up to `n` paths, in the iterator's order. Returns false
// when there is no path, or, with `stop_on_undecodable`, when the text does not decode to its end.
// Fewer paths than asked for is still success: n = 3 with two paths emits both and returns true.
template <typename Emit>
bool JapaneseReverseConverterImpl::ForEachPath(absl::string_view text, int n,
                                               bool stop_on_undecodable, Emit emit) const {
  std::vector<SegmentationConstraint> constraints;
  if (!CreateConstraintForConsecutiveAlphanumeric(text, &constraints) && stop_on_undecodable) {
    return false;
  }
  const std::unique_ptr<tokenizer::BestPathIterator> it = tokenizer_->ParseNBest(text, constraints);
  if (it == nullptr) return false;
  // A negative `n` counts as 0, which emits nothing but still returns true if a path exists.
  const int limit = std::max(n, 0);
  int appended = 0;
  std::vector<tokenizer::Node> nodes;
  for (; !it->Done(); it->Next()) {
    // Tested before Get, so no path beyond the limit is fetched.
    if (appended == limit) return true;
    it->Get(&nodes);
    emit(nodes, it->cost());
    ++appended;
  }
  return appended > 0;
}

// Text that stops decoding is parsed here too, as in the single-result form.
bool JapaneseReverseConverterImpl::ReverseConvert(absl::string_view text, int n,
                                                  std::vector<std::string>* readings) const {
  return ForEachPath(text, n, false, [readings](const std::vector<tokenizer::Node>& nodes, int) {
    readings->push_back(ReadingOf(nodes));
  });
}

// The int in each pair is the cost of the whole path, as the iterator reports it.
bool JapaneseReverseConverterImpl::ReverseConvert(
    absl::string_view text, int n,
    std::vector<std::pair<std::string, int>>* readings_with_costs) const {
  return ForEachPath(text, n, false,
                     [readings_with_costs](const std::vector<tokenizer::Node>& nodes, int cost) {
                       readings_with_costs->emplace_back(ReadingOf(nodes), cost);
                     });
}

// Stricter than ReverseConvert: text with an undecodable byte is refused before parsing and
// `paths` stays unchanged. Each path becomes one vector with a segment per node.
bool JapaneseReverseConverterImpl::ReverseConvertToSegments(
    absl::string_view text, int n, std::vector<std::vector<ResultSegment>>* paths) const {
  return ForEachPath(text, n, true, [paths](const std::vector<tokenizer::Node>& nodes, int) {
    std::vector<ResultSegment> segments;
    segments.reserve(nodes.size());
    for (const tokenizer::Node& node : nodes) {
      segments.push_back(
          ResultSegment{node.reading, node.surface, node.left_pos, node.right_pos, node.lid,
                        node.rid});
    }
    paths->push_back(std::move(segments));
  });
}

bool JapaneseReverseConverterImpl::ReverseConvertToSegments(
    absl::string_view text, std::vector<std::vector<ResultSegment>>* paths) const {
  // Goes through the n-best search with a limit of one, not through Parse, and so keeps the
  // refusal of undecodable text.
  return ReverseConvertToSegments(text, 1, paths);
}

}  // namespace i18n_kenro
