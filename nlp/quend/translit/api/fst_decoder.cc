// OpenFst defines logging macros of its own: this file includes none of
// ours and logs through fst_decoder_log.h.
#include "nlp/quend/translit/api/fst_decoder.h"

#include <fst/arcsort.h>
#include <fst/concat.h>
#include <fst/fst.h>
#include <fst/invert.h>
#include <fst/string.h>
#include <fst/vector-fst.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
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
#include "util/utf8/grapheme_clusters.h"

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
// The steps of every call, whatever its text: several times what the
// longest texts take through an honest model (60,000 characters, best or
// top 5, take under 3.5 million); its bytes are the searches' own.
constexpr int64_t kCallSteps = int64_t{1} << 23;
// An answer is held in the call's allowance at twice its bytes: a string
// that grows, and a set of the texts already given, keep up to as much again.
constexpr int64_t kAnswerBytesPerByte = 2;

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

// A run of `length` characters longer than max_length cut into pieces of
// at most max_length characters where the model reads nothing across the
// cut: after white space where the window has it, else at the boundary of
// a grapheme cluster (with the letters a joiner binds to it); a cluster
// longer than max_length is a piece of its own. Honest text has words
// shorter than a piece, so its pieces end between words.
std::vector<absl::string_view> Pieces(absl::string_view token, int32_t length,
                                      int32_t max_length) {
  if (length <= max_length) return {token};
  const Characters chars = Split(token);
  const size_t count = chars.code_points.size();
  std::vector<bool> boundary(token.size() + 1, false);
  for (size_t offset : utf8::JoinedClusterBoundaries(token)) boundary[offset] = true;
  auto white = [&](size_t i) {
    return chars.code_points[i] >= 0 && u_isUWhiteSpace(chars.code_points[i]);
  };
  const auto most = static_cast<size_t>(max_length);
  std::vector<absl::string_view> pieces;
  size_t start = 0;  // in characters
  while (count - start > most) {
    size_t at_space = 0;
    size_t at_cluster = 0;
    for (size_t i = start + 1; i <= start + most; ++i) {  // a cut before character i
      if (!boundary[chars.starts[i]]) continue;
      at_cluster = i;
      if (white(i - 1) && !white(i)) at_space = i;
    }
    size_t cut = at_space != 0 ? at_space : at_cluster;
    if (cut == 0) {
      cut = start + most + 1;
      while (cut < count && !boundary[chars.starts[cut]]) ++cut;
    }
    pieces.push_back(token.substr(chars.starts[start], chars.starts[cut] - chars.starts[start]));
    start = cut;
  }
  if (start < count) pieces.push_back(token.substr(chars.starts[start]));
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

namespace {

// Holds `bytes` of answer in the call's allowance.
absl::Status HoldAnswer(size_t bytes, FstSearchBudget* budget) {
  if (budget->Hold(kAnswerBytesPerByte * static_cast<int64_t>(bytes))) return absl::OkStatus();
  return budget->Spent("holding the answer");
}

}  // namespace

absl::StatusOr<std::string> FstDecoder::TransduceToken(absl::string_view token,
                                                       int32_t length) const {
  FstSearchBudget budget(kCallSteps, FstSearchBudget::kBytes);
  return TokenBest(token, length, &budget);
}

absl::StatusOr<std::string> FstDecoder::TokenBest(absl::string_view token, int32_t length,
                                                  FstSearchBudget* budget) const {
  if (token.empty()) return std::string();
  if (cascade_ == nullptr) return std::string(token);
  const std::vector<absl::string_view> pieces =
      length <= max_token_length_ ? std::vector<absl::string_view>{token}
                                  : Pieces(token, length, max_token_length_);
  std::string out;
  for (absl::string_view piece : pieces) {
    std::string piece_out;
    {
      // The piece's search state is gone once its answer is read.
      HeldWhileInScope search(budget);
      ASSIGN_OR_RETURN(piece_out, cascade_->Best(piece, budget));
    }
    RETURN_IF_ERROR(HoldAnswer(piece_out.size(), budget));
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
  FstSearchBudget budget(kCallSteps, FstSearchBudget::kBytes);  // the whole call's
  std::string output;
  absl::Status status;
  WalkRuns(text, alphabet_, [&](absl::string_view run, int32_t count, bool known) {
    if (!status.ok()) return;
    absl::StatusOr<std::string> piece;
    if (known) {
      piece = TokenBest(run, count, &budget);
    } else if (absl::Status held = HoldAnswer(run.size() + 1, &budget); held.ok()) {
      piece = std::string(run);  // passes through as it stands
    } else {
      piece = std::move(held);
    }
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
    if (!budget->Hold(kAnswerBytesPerByte * static_cast<int64_t>(text.size()))) break;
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

// A hash of a text (two polynomial hashes modulo 2^61 - 1) and its length,
// which tell texts apart without holding them: the hash of a join is made
// from the hashes of its parts.
class TextHash {
 public:
  explicit TextHash(absl::string_view text = "") {
    for (const char c : text) {
      for (int i = 0; i < 2; ++i) {
        hash_[i] = Add(MultiplyMod(hash_[i], kBases[i]), static_cast<uint8_t>(c) + uint64_t{1});
        power_[i] = MultiplyMod(power_[i], kBases[i]);
      }
    }
    length_ = text.size();
  }
  // The hash of this text followed by `next`'s.
  TextHash Then(const TextHash& next) const {
    TextHash joined;
    for (int i = 0; i < 2; ++i) {
      joined.hash_[i] = Add(MultiplyMod(hash_[i], next.power_[i]), next.hash_[i]);
      joined.power_[i] = MultiplyMod(power_[i], next.power_[i]);
    }
    joined.length_ = length_ + next.length_;
    return joined;
  }
  size_t length() const { return length_; }
  std::tuple<uint64_t, uint64_t, size_t> key() const { return {hash_[0], hash_[1], length_}; }

 private:
  static constexpr uint64_t kModulus = (uint64_t{1} << 61) - 1;
  static constexpr uint64_t kBases[2] = {0x5bd1e9955bd1e995 % kModulus,
                                         0x27d4eb2f165667c5 % kModulus};

  static uint64_t Reduce(uint64_t x) {
    while (x >= kModulus) x -= kModulus;
    return x;
  }
  static uint64_t Add(uint64_t a, uint64_t b) { return Reduce(a + b); }
  static uint64_t MultiplyMod(uint64_t a, uint64_t b) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return Reduce(static_cast<uint64_t>(product & kModulus) + static_cast<uint64_t>(product >> 61));
  }

  uint64_t hash_[2] = {0, 0};
  uint64_t power_[2] = {1, 1};
  size_t length_ = 0;
};

// A join of one answer of each segment so far: its cost, the join of the
// segments before it that it extends, its own segment's answer and the hash
// of its text. The texts are built once, at the end.
struct Join {
  float cost;
  size_t before;  // in the previous segment's joins
  size_t answer;  // in this segment's answers
  TextHash hash;
};
// What a join keeps, besides its text's bytes, in the call's allowance.
constexpr int64_t kJoinBytes = static_cast<int64_t>(sizeof(Join)) + 64;

// The k cheapest distinct joins of one of `before` with one of `part` (each
// cheapest first), cheapest first: only the joins the search reaches are
// made.
std::vector<Join> CheapestJoins(const std::vector<Join>& before, const TopK& part,
                                const std::vector<TextHash>& part_hashes, int k) {
  std::vector<Join> joined;
  absl::flat_hash_set<std::tuple<uint64_t, uint64_t, size_t>> kept;
  using Next = std::tuple<float, size_t, size_t>;
  std::priority_queue<Next, std::vector<Next>, std::greater<Next>> next;
  absl::flat_hash_set<std::pair<size_t, size_t>> queued;
  auto push = [&](size_t i, size_t j) {
    if (i < before.size() && j < part.size() && queued.insert({i, j}).second) {
      next.emplace(before[i].cost + part[j].second, i, j);
    }
  };
  push(0, 0);
  while (!next.empty() && static_cast<int>(joined.size()) < k) {
    const auto [cost, i, j] = next.top();
    next.pop();
    const TextHash hash = before[i].hash.Then(part_hashes[j]);
    if (kept.insert(hash.key()).second) joined.push_back({cost, i, j, hash});
    push(i + 1, j);
    push(i, j + 1);
  }
  return joined;
}

// The texts of the last segment's joins, each built once from the answers
// its joins chose.
absl::StatusOr<TopK> JoinTexts(const std::vector<std::vector<Join>>& joins,
                               const std::vector<TopK>& parts, FstSearchBudget* budget) {
  TopK texts;
  std::vector<size_t> chosen(parts.size());
  for (const Join& last : joins.back()) {
    if (!budget->Hold(static_cast<int64_t>(last.hash.length()))) {
      return budget->Spent("holding the answer");
    }
    // joins[0] is the empty join the first segment's extend.
    const Join* join = &last;
    for (size_t segment = parts.size(); segment-- > 0;) {
      chosen[segment] = join->answer;
      join = &joins[segment][join->before];
    }
    std::string text;
    text.reserve(last.hash.length());
    for (size_t segment = 0; segment < parts.size(); ++segment) {
      text += parts[segment][chosen[segment]].first;
    }
    texts.emplace_back(std::move(text), last.cost);
  }
  return texts;
}

}  // namespace

struct FstDecoder::Run {
  absl::string_view text;
  int32_t count;  // characters
  bool known;
};

absl::StatusOr<std::vector<std::pair<std::string, float>>> FstDecoder::SegmentTopK(
    const std::vector<Run>& runs, absl::string_view text, int k, FstSearchBudget* budget) const {
  TopK result;
  {
    // The segment's search state is gone once its answers are read.
    HeldWhileInScope search(budget);
    ASSIGN_OR_RETURN(result, SegmentSearch(runs, text, k, budget));
  }
  // What the segment's answers hold; a search that spent the allowance
  // answers with what it found, and the call's next search fails.
  int64_t bytes = 0;
  for (const auto& [answer, cost] : result) bytes += static_cast<int64_t>(answer.size());
  if (!budget->spent() && !budget->Hold(kAnswerBytesPerByte * bytes)) {
    return budget->Spent("holding the answer");
  }
  return result;
}

absl::StatusOr<std::vector<std::pair<std::string, float>>> FstDecoder::SegmentSearch(
    const std::vector<Run>& runs, absl::string_view text, int k, FstSearchBudget* budget) const {
  FstSearchBudget& call = *budget;
  StdVectorFst lattice = EmptyStringAcceptor();
  for (const Run& run : runs) {
    absl::StatusOr<StdVectorFst> run_lattice =
        cascade_ == nullptr ? Compile(run.text)
                            : cascade_->TokenLattice(run.text, /*verbatim=*/!run.known, run.count,
                                                     max_token_length_, &call);
    if (!run_lattice.ok()) return run_lattice.status();
    fst::Concat(&lattice, *run_lattice);
  }
  ASSIGN_OR_RETURN(TopK result, UniquePathStrings(lattice, k, &call));
  if (static_cast<int>(result.size()) == k) return result;
  if (call.spent()) {
    if (result.empty()) return call.Spent("reading the shortest paths");
    return result;
  }
  // Another search after epsilons are gone; what the first found stands
  // when the allowance runs out.
  absl::StatusOr<StdVectorFst> removed = BoundedRmEpsilon(lattice, &call);
  absl::StatusOr<TopK> again =
      removed.ok() ? UniquePathStrings(*removed, k, &call) : removed.status();
  if (!again.ok()) return result.empty() ? again.status() : absl::StatusOr<TopK>(result);
  if (call.spent() && again->size() < result.size()) return result;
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
    std::vector<absl::string_view> parts = Pieces(run, count, max_token_length_);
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
  FstSearchBudget budget(kCallSteps, FstSearchBudget::kBytes);  // the whole call's
  if (segments.size() == 1) return SegmentTopK(segments.front(), text, k, &budget);
  // Each segment's answers are kept and joined by reference; the texts of
  // the k cheapest joins are built at the end.
  std::vector<TopK> parts;
  std::vector<std::vector<Join>> joins = {{{0.0f, 0, 0, TextHash()}}};
  for (const std::vector<Run>& runs : segments) {
    const int segment_k = budget.steps_taken() < kAlternativeSteps ? k : 1;
    ASSIGN_OR_RETURN(TopK part, SegmentTopK(runs, segment_text(runs), segment_k, &budget));
    if (budget.spent()) return budget.Spent("the segments of a long text");
    std::stable_sort(part.begin(), part.end(),
                     [](const auto& x, const auto& y) { return x.second < y.second; });
    std::vector<TextHash> hashes;
    for (const auto& answer : part) hashes.emplace_back(answer.first);
    if (!budget.Charge(static_cast<int64_t>(k) * k) ||
        !budget.Hold(kJoinBytes * static_cast<int64_t>(k))) {
      return budget.Spent("joining the answers of a long text's segments");
    }
    joins.push_back(CheapestJoins(joins.back(), part, hashes, k));
    parts.push_back(std::move(part));
  }
  return JoinTexts(joins, parts, &budget);
}

}  // namespace api
}  // namespace translit
