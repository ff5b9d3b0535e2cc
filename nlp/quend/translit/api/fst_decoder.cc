// OpenFst defines logging macros of its own: this file includes none of
// ours and logs through fst_decoder_log.h.
#include "nlp/quend/translit/api/fst_decoder.h"

#include <fst/arcsort.h>
#include <fst/concat.h>
#include <fst/fst.h>
#include <fst/invert.h>
#include <fst/string.h>
#include <fst/vector-fst.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <queue>
#include <sstream>
#include <tuple>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/ascii.h"
#include "i18n/utf8/char_properties.h"
#include "nlp/grm2/paths/paths.h"
#include "nlp/quend/translit/api/checked_fst_reader.h"
#include "nlp/quend/translit/api/fst_decoder_log.h"
#include "nlp/quend/translit/api/fst_search.h"
#include "util/status/ret_check.h"
#include "util/status/status_macros.h"

namespace translit {
namespace api {
namespace {

using fst::StdArc;
using fst::StdFst;
using fst::StdVectorFst;
using Weight = StdArc::Weight;

// The n-shortest-path search asks for this many paths per distinct string:
// paths that differ only in where their epsilons lie print the same.
constexpr int kPathsPerString = 150;

// A long text's top paths are searched in segments of about this many
// characters: the cheapest joins of their answers are the text's. A search
// for k strings in a lattice of n characters whose alternatives tie may
// take about k times n squared states; short segments find them.
constexpr int32_t kSegmentLength = 32;
// The steps a long text's segments may take together in their searches for
// more than their best path: a text's alternatives cost no more than a
// short text's, whatever its length.
constexpr int64_t kAlternativeSteps = int64_t{1} << 18;

// The code points of `text` and where each begins; a byte that starts no
// valid character counts as one character of its own.
struct Characters {
  std::vector<UChar32> code_points;
  std::vector<size_t> starts;  // one more than code_points: the end
};

Characters Split(absl::string_view text) {
  Characters chars;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    chars.starts.push_back(i);
    UChar32 c;
    U8_NEXT(s, i, length, c);
    chars.code_points.push_back(c);
  }
  chars.starts.push_back(text.size());
  return chars;
}

// The linear acceptor of the text's code points (U+FFFD for a byte that is
// no character).
StdVectorFst Compile(absl::string_view text) {
  StdVectorFst acceptor;
  StdArc::StateId state = acceptor.AddState();
  acceptor.SetStart(state);
  for (UChar32 c : Split(text).code_points) {
    const StdArc::Label label = c < 0 ? 0xFFFD : c;
    const StdArc::StateId next = acceptor.AddState();
    acceptor.AddArc(state, StdArc(label, label, Weight::One(), next));
    state = next;
  }
  acceptor.SetFinal(state, Weight::One());
  return acceptor;
}

StdVectorFst EmptyStringAcceptor() { return Compile(""); }

}  // namespace

struct FstDecoder::Cascade {
  std::vector<std::unique_ptr<const StdFst>> fsts;
  fst::StringPrinter<StdArc> printer{fst::TokenType::UTF8, nullptr, /*omit_epsilon=*/true};

  absl::Status Add(std::unique_ptr<StdFst> read, bool inverted) {
    const int index = static_cast<int>(fsts.size());
    if (!inverted) {
      internal::LogLoadedFst(index, fst::CountStates(*read), inverted);
      fsts.push_back(std::move(read));
      return absl::OkStatus();
    }
    auto mutable_fst = std::make_unique<StdVectorFst>(*read);
    read.reset();
    RET_CHECK(mutable_fst->NumStates() >= 1) << "Could not load empty FST.";
    fst::Invert(mutable_fst.get());
    fst::ArcSort(mutable_fst.get(), fst::ILabelCompare<StdArc>());
    internal::LogLoadedFst(index, mutable_fst->NumStates(), inverted);
    fsts.push_back(std::move(mutable_fst));
    return absl::OkStatus();
  }

  // All transliterations of the token; the token's acceptor when a stage has
  // no path.
  absl::StatusOr<StdVectorFst> Lattice(absl::string_view token, FstSearchBudget* budget) const {
    StdVectorFst acceptor = Compile(token);
    StdVectorFst current = acceptor;
    for (const auto& stage : fsts) {
      // Composition needs one side sorted on the labels it matches; a stage
      // kept as read may not be, so the lattice is.
      fst::ArcSort(&current, fst::OLabelCompare<StdArc>());
      ASSIGN_OR_RETURN(StdVectorFst composed, BoundedCompose(current, *stage, budget));
      if (composed.NumStates() == 0) return acceptor;
      current = std::move(composed);
    }
    return current;
  }

  // TransduceTokenToFst: the token's acceptor when verbatim, else its
  // lattice, a long token's made of pieces.
  absl::StatusOr<StdVectorFst> TokenLattice(absl::string_view token, bool verbatim,
                                            int32_t length, int32_t max_length,
                                            FstSearchBudget* budget) const;

  absl::StatusOr<std::string> Best(absl::string_view token, FstSearchBudget* budget) const {
    StdVectorFst current = Compile(token);
    for (const auto& stage : fsts) {
      ASSIGN_OR_RETURN(const StdVectorFst composed, BoundedCompose(current, *stage, budget));
      ASSIGN_OR_RETURN(StdVectorFst best, BoundedShortestPath(composed, budget));
      if (best.NumStates() == 0) return std::string(token);
      current = std::move(best);
    }
    // Output labels without text would print as bytes that are no UTF-8.
    for (fst::StateIterator<StdVectorFst> s(current); !s.Done(); s.Next()) {
      for (fst::ArcIterator<StdVectorFst> a(current, s.Value()); !a.Done(); a.Next()) {
        const StdArc::Label label = a.Value().olabel;
        if (label != 0 && !nlp_fst::IsCodePointLabel(label)) return std::string(token);
      }
    }
    std::string out;
    if (!printer(current, &out)) return std::string(token);
    return out;
  }
};

FstDecoder::FstDecoder() = default;
FstDecoder::~FstDecoder() = default;

absl::Status FstDecoder::Load(absl::string_view path, bool inverted) {
  return Load(std::vector<std::string>{std::string(path)}, inverted);
}

absl::Status FstDecoder::LoadEach(
    size_t count, const std::function<std::unique_ptr<std::istream>(size_t)>& open,
    const std::function<const std::string&(size_t)>& name, bool inverted) {
  if (count == 0) return absl::InvalidArgumentError("No FST files to load");
  auto cascade = std::make_unique<Cascade>();
  for (size_t i = 0; i < count; ++i) {
    const std::unique_ptr<std::istream> in = open(i);
    std::string problem = "it cannot be opened";
    std::unique_ptr<StdFst> read =
        in != nullptr && *in ? ReadCheckedFst(*in, name(i), &problem) : nullptr;
    RET_CHECK(read != nullptr) << "Could not read FST file: " << name(i) << " (" << problem
                               << ")";
    RETURN_IF_ERROR(cascade->Add(std::move(read), inverted));
  }
  Install(std::move(cascade), inverted);
  return absl::OkStatus();
}

absl::Status FstDecoder::Load(const std::vector<std::string>& paths, bool inverted) {
  return LoadEach(
      paths.size(),
      [&](size_t i) { return std::make_unique<std::ifstream>(paths[i], std::ios::binary); },
      [&](size_t i) -> const std::string& { return paths[i]; }, inverted);
}

absl::Status FstDecoder::LoadContents(
    const std::vector<std::pair<std::string, std::string>>& files, bool inverted) {
  return LoadEach(
      files.size(), [&](size_t i) { return std::make_unique<std::istringstream>(files[i].second); },
      [&](size_t i) -> const std::string& { return files[i].first; }, inverted);
}

absl::Status FstDecoder::Load(std::istream& stream, bool inverted) {
  auto cascade = std::make_unique<Cascade>();
  std::string problem;
  std::unique_ptr<StdFst> read = ReadCheckedFst(stream, "<unspecified>", &problem);
  RET_CHECK(read != nullptr) << "Could not read FST input stream. (" << problem << ")";
  RETURN_IF_ERROR(cascade->Add(std::move(read), inverted));
  Install(std::move(cascade), inverted);
  return absl::OkStatus();
}

void FstDecoder::Install(std::unique_ptr<Cascade> cascade, bool inverted) {
  if (inverted) std::reverse(cascade->fsts.begin(), cascade->fsts.end());
  cascade_ = std::move(cascade);
  alphabet_.clear();
  const StdFst& first = *cascade_->fsts.front();
  for (fst::StateIterator<StdFst> s(first); !s.Done(); s.Next()) {
    for (fst::ArcIterator<StdFst> a(first, s.Value()); !a.Done(); a.Next()) {
      const StdArc::Label label = a.Value().ilabel;
      std::string text;
      if (nlp_fst::IsCodePointLabel(label) &&
          fst::LabelsToUTF8String(std::vector<StdArc::Label>{label}, &text)) {
        alphabet_.insert(std::move(text));
      }
    }
  }
}

absl::StatusOr<std::string> FstDecoder::TransduceToken(absl::string_view token) const {
  return TransduceToken(token, /*length=*/0);  // 0: in one piece, however long
}

namespace {

// The token cut into consecutive pieces of n characters (the last shorter),
// n = ceil(length / ceil(length / max_length)) in float arithmetic.
std::vector<absl::string_view> Pieces(absl::string_view token, int32_t length,
                                      int32_t max_length) {
  const float count = std::ceil(static_cast<float>(length) / static_cast<float>(max_length));
  const auto n = static_cast<size_t>(std::ceil(static_cast<float>(length) / count));
  const std::vector<size_t>& starts = Split(token).starts;
  const size_t chars = starts.size() - 1;
  std::vector<absl::string_view> pieces;
  for (size_t i = 0; i < chars; i += n) {
    const size_t end = std::min(i + n, chars);
    pieces.push_back(token.substr(starts[i], starts[end] - starts[i]));
  }
  return pieces;
}

// Calls flush(run, count, known) for each run of characters whose membership
// in the alphabet is the same; the first run counts as known.
template <typename Flush>
void WalkRuns(absl::string_view text, const absl::flat_hash_set<std::string>& alphabet,
              Flush flush) {
  const Characters chars = Split(text);
  bool known = true;
  size_t run_start = 0;
  int32_t count = 0;
  for (size_t i = 0; i < chars.code_points.size(); ++i) {
    const absl::string_view c = text.substr(chars.starts[i], chars.starts[i + 1] - chars.starts[i]);
    if (alphabet.contains(c) != known) {
      flush(text.substr(run_start, chars.starts[i] - run_start), count, known);
      run_start = chars.starts[i];
      count = 0;
      known = !known;
    }
    ++count;
  }
  flush(text.substr(run_start), count, known);
}

}  // namespace

absl::StatusOr<StdVectorFst> FstDecoder::Cascade::TokenLattice(absl::string_view token,
                                                               bool verbatim, int32_t length,
                                                               int32_t max_length,
                                                               FstSearchBudget* budget) const {
  if (verbatim || token.empty()) return Compile(token);
  if (length <= max_length) return Lattice(token, budget);
  StdVectorFst lattice = EmptyStringAcceptor();
  for (absl::string_view piece : Pieces(token, length, max_length)) {
    ASSIGN_OR_RETURN(const StdVectorFst piece_lattice,
                     TokenLattice(piece, /*verbatim=*/false, 0, max_length, budget));
    fst::Concat(&lattice, piece_lattice);
  }
  return lattice;
}

absl::StatusOr<std::string> FstDecoder::TransduceToken(absl::string_view token,
                                                       int32_t length) const {
  if (token.empty()) return std::string();
  if (cascade_ == nullptr) return std::string(token);
  if (length <= max_token_length_) {
    FstSearchBudget budget;
    return cascade_->Best(token, &budget);
  }
  std::string out;
  for (absl::string_view piece : Pieces(token, length, max_token_length_)) {
    FstSearchBudget budget;  // each piece its own: the work grows with the text
    ASSIGN_OR_RETURN(const std::string piece_out, cascade_->Best(piece, &budget));
    out += piece_out;
  }
  return out;
}

void FstDecoder::StrAppendWithWhitespace(std::string* output, absl::string_view piece) const {
  if (piece.empty()) return;
  if (space_after_digits_ && !output->empty() && absl::ascii_isdigit(output->back())) {
    const UChar32 first = Split(piece).code_points.front();
    if (!is_punctuation(first) && first != ' ') output->push_back(' ');
  }
  output->append(piece.data(), piece.size());
}

absl::StatusOr<std::string> FstDecoder::Transduce(absl::string_view text) const {
  std::string output;
  absl::Status status;
  WalkRuns(text, alphabet_, [&](absl::string_view run, int32_t count, bool known) {
    if (!status.ok()) return;
    absl::StatusOr<std::string> piece =
        known ? TransduceToken(run, count) : std::string(run);
    if (piece.ok()) {
      StrAppendWithWhitespace(&output, *piece);
    } else {
      status = piece.status();
    }
  });
  if (!status.ok()) return status;
  return output;
}

namespace {

using TopK = std::vector<std::pair<std::string, float>>;

// Up to k distinct output strings of the paths, with the plain sum of their
// weights, in walk order; fewer when the budget runs out while they are read.
TopK DistinctPathStrings(const StdFst& paths_fst, int k, FstSearchBudget* budget) {
  TopK result;
  absl::flat_hash_set<std::string> kept;
  nlp_fst::StringPathIterator<StdArc> paths(paths_fst, fst::TokenType::UTF8,
                                            fst::TokenType::UTF8);
  for (; !paths.Done() && static_cast<int>(result.size()) < k; paths.Next()) {
    // The walk to a path and back costs about its length.
    if (!budget->Charge(1 + static_cast<int64_t>(paths.OLabels().size()))) break;
    std::string text = paths.OString();
    if (paths.Error()) break;
    if (!kept.insert(text).second) continue;
    float cost = 0;
    for (const Weight& w : paths.Weights()) cost += w.Value();
    result.emplace_back(std::move(text), cost);
  }
  return result;
}

// The distinct strings of the lattice's shortest paths. When the search for
// them runs out of budget before it completes a path, the best path alone
// (which costs far less to find).
absl::StatusOr<TopK> UniquePathStrings(const StdFst& lattice, int k, FstSearchBudget* budget) {
  ASSIGN_OR_RETURN(const ShortestPaths shortest,
                   BoundedShortestPaths(lattice, k < 2 ? 1 : kPathsPerString * k, k, budget));
  TopK result = DistinctPathStrings(shortest.paths, k, budget);
  if (!result.empty() || shortest.complete) return result;
  ASSIGN_OR_RETURN(const StdVectorFst best, BoundedShortestPath(lattice, budget));
  result = DistinctPathStrings(best, k, budget);
  if (result.empty() && budget->spent()) return budget->Spent("reading the best path");
  return result;
}

// The k cheapest distinct joins of a string of `a` with one of `b` (each
// cheapest first), cheapest first: only the joins the search reaches are
// built.
TopK CheapestJoins(const TopK& a, const TopK& b, int k) {
  TopK joined;
  absl::flat_hash_set<std::string> kept;
  using Join = std::tuple<float, size_t, size_t>;
  std::priority_queue<Join, std::vector<Join>, std::greater<Join>> next;
  absl::flat_hash_set<std::pair<size_t, size_t>> queued;
  auto push = [&](size_t i, size_t j) {
    if (i < a.size() && j < b.size() && queued.insert({i, j}).second) {
      next.emplace(a[i].second + b[j].second, i, j);
    }
  };
  push(0, 0);
  while (!next.empty() && static_cast<int>(joined.size()) < k) {
    const auto [cost, i, j] = next.top();
    next.pop();
    std::string text = a[i].first + b[j].first;
    if (kept.insert(text).second) joined.emplace_back(std::move(text), cost);
    push(i + 1, j);
    push(i, j + 1);
  }
  return joined;
}

}  // namespace

struct FstDecoder::Run {
  absl::string_view text;
  int32_t count;  // characters
  bool known;
};

absl::StatusOr<std::vector<std::pair<std::string, float>>> FstDecoder::SegmentTopK(
    const std::vector<Run>& runs, absl::string_view text, int k, int64_t* steps) const {
  FstSearchBudget budget;
  struct Count {
    const FstSearchBudget& budget;
    int64_t* steps;
    ~Count() { *steps += FstSearchBudget::kSteps - budget.left(); }
  } count{budget, steps};
  StdVectorFst lattice = EmptyStringAcceptor();
  for (const Run& run : runs) {
    absl::StatusOr<StdVectorFst> run_lattice =
        cascade_ == nullptr ? Compile(run.text)
                            : cascade_->TokenLattice(run.text, /*verbatim=*/!run.known, run.count,
                                                     max_token_length_, &budget);
    if (!run_lattice.ok()) return run_lattice.status();
    fst::Concat(&lattice, *run_lattice);
  }
  ASSIGN_OR_RETURN(TopK result, UniquePathStrings(lattice, k, &budget));
  if (static_cast<int>(result.size()) == k) return result;
  if (budget.spent()) {
    if (result.empty()) return budget.Spent("reading the shortest paths");
    return result;
  }
  // Another search after epsilons are gone; what the first found stands
  // when its budget runs out.
  absl::StatusOr<StdVectorFst> removed = BoundedRmEpsilon(lattice, &budget);
  absl::StatusOr<TopK> again =
      removed.ok() ? UniquePathStrings(*removed, k, &budget) : removed.status();
  if (!again.ok()) return result.empty() ? again.status() : absl::StatusOr<TopK>(result);
  if (budget.spent() && again->size() < result.size()) return result;
  // No path with text (its labels name no characters): the text itself.
  if (again->empty() && k > 0) again->emplace_back(std::string(text), 0.0f);
  return *std::move(again);
}

absl::StatusOr<std::vector<std::pair<std::string, float>>> FstDecoder::TransduceTopK(
    absl::string_view text, int k) const {
  if (k <= 0) return TopK();
  // The text's runs in one segment, or a long text's in segments of whole
  // runs of at most kSegmentLength characters (a longer run alone, a run
  // longer than max_token_length in its pieces, one segment each).
  const bool long_text =
      static_cast<int64_t>(Split(text).code_points.size()) > max_token_length_;
  const int32_t segment_length = long_text ? kSegmentLength : max_token_length_;
  std::vector<std::vector<Run>> segments(1);
  int32_t filled = 0;
  WalkRuns(text, alphabet_, [&](absl::string_view run, int32_t count, bool known) {
    std::vector<absl::string_view> parts = {run};
    if (count > max_token_length_) parts = Pieces(run, count, max_token_length_);
    for (absl::string_view part : parts) {
      const auto part_count =
          parts.size() == 1 ? count : static_cast<int32_t>(Split(part).code_points.size());
      if (filled > 0 && filled + part_count > segment_length) {
        segments.emplace_back();
        filled = 0;
      }
      segments.back().push_back({part, part_count, known});
      filled += part_count;
    }
  });
  auto segment_text = [](const std::vector<Run>& runs) {
    const char* begin = runs.front().text.data();
    const char* end = runs.back().text.data() + runs.back().text.size();
    return absl::string_view(begin, static_cast<size_t>(end - begin));
  };
  int64_t steps = 0;
  if (segments.size() == 1) return SegmentTopK(segments.front(), text, k, &steps);
  TopK joined = {{std::string(), 0.0f}};
  for (const std::vector<Run>& runs : segments) {
    const int segment_k = steps < kAlternativeSteps ? k : 1;
    ASSIGN_OR_RETURN(TopK part, SegmentTopK(runs, segment_text(runs), segment_k, &steps));
    std::stable_sort(part.begin(), part.end(),
                     [](const auto& x, const auto& y) { return x.second < y.second; });
    joined = CheapestJoins(joined, part, k);
  }
  return joined;
}

}  // namespace api
}  // namespace translit
