/*
 * Proposes corrections for the pinyin unit ending at an input vertex, then filters the tokens
 * found through them with a Viterbi search over the language model. CorrectInputVertex must come
 * first: it cuts the per-vertex anchors, states and roots back to the vertex, so that their last
 * entries describe it, and writes the correction edges. ShouldPrune then sees each dictionary
 * token, feeding exact ones to the search and letting corrected ones through. Rank adds those
 * corrected tokens, closes the vertex in the search and keeps the ones that end a best path.
 * Search nodes are counted from the current root, not from vertex 0.
 */
#include "i18n/input/engine/hmm/internal/corrector/pinyin_correction_model.h"

#include <algorithm>
#include <set>
#include <utility>

#include "absl/strings/match.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_vertex_writer.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/public/token_utils.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr int kPinyinLanguage = proto::CHINESE;
constexpr uint32_t kNoEdge = CorrectionModelUtils::kInvalidEdgeIndex;

lib::viterbi::ViterbiDecoderOptions PinyinSearchOptions(
    const proto::CorrectionModelSetting& setting) {
  // Without the clamp below, a count of -1 would turn into 4294967295 in the unsigned cast.
  lib::viterbi::ViterbiDecoderOptions options;
  // A negative count from a setting means no search rather than a huge one.
  options.nbest = static_cast<uint32_t>(std::max(setting.viterbi_nbest(), 0));
  options.transition_score = 0;
  options.prune_margin = 0;
  options.keep_nbest_on_prune = false;
  return options;
}

// The value's one token string; empty when the dictionary spells it as
// anything else.
std::string PinyinTokenString(const TokenValue& value,
                              const TokenDictionaryInterface* dictionary) {
  // Every failure gives the empty string: no dictionary, a failed lookup, or a value that splits
  // into several tokens.
  if (dictionary == nullptr) return "";
  int position = 0;
  std::vector<std::string> tokens;
  std::vector<int> languages;
  if (!dictionary->GetTokenStringsFromEncodedString(token_utils::GetCategory(value.token_id()),
                                                    value.string(), &position, &tokens,
                                                    &languages) ||
      tokens.size() != 1) {
    return "";
  }
  // An element of a local vector is not moved implicitly on return, so the move is spelled out.
  return std::move(tokens[0]);
}

}  // namespace

PinyinCorrectionModel::PinyinCorrectionModel(const proto::CorrectionModelSetting& setting)
    : setting_(setting), delegate_(setting.viterbi_beam_width()) {
  // The search gets a pointer to delegate_. That member is declared before viterbi_ and so is
  // destroyed after it, and the model cannot be copied.
  viterbi_.Initialize(PinyinSearchOptions(setting_), &delegate_);
}

PinyinCorrectionModel::~PinyinCorrectionModel() = default;

bool PinyinCorrectionModel::IsAnchored(int input_vertex) const {
  return input_vertex >= 0 && static_cast<size_t>(input_vertex) < anchors_.size() &&
         anchors_[input_vertex];
}

void PinyinCorrectionModel::CorrectInputVertex(const InputLattice& input_lattice,
                                               const SeparatorManager& separators,
                                               const VertexMap& vertex_map, int input_vertex,
                                               CorrectionLattice* correction_lattice) {
  CorrectionVertexWriter writer(vertex_map, input_vertex, correction_lattice);
  const int v = input_vertex;
  if (v <= 0) return;

  // Cuts off what an earlier pass left from v on, then appends v as the last entry. Going back to
  // 3 after 5 leaves entries 0 to 3, and GetEndVertexIndex() gives 3.
  anchors_.resize(v, false);
  anchors_.push_back(false);
  anchors_[0] = true;
  // Frees the states of v and later vertices, to which the search was given plain pointers.
  // ResetSearchFrom has to run before the search is used again.
  states_.resize(v);
  states_.emplace_back();
  roots_.resize(v);
  // Vertex v inherits the root of the vertex before it; v is at least 1 here, so there is one.
  roots_.push_back(roots_.back());
  ResetSearchFrom(v);

  int a = -1;
  if (!CorrectionModelUtils::FindConfidentInputIndex(input_lattice, v,
                                                     CorrectionModelUtils::kInvalidLanguageId,
                                                     nullptr, &a)) {
    // Nothing typed here to correct: the token search starts again.
    anchors_[v] = true;
    // Takes effect at the next vertex. If nothing confident ends at 3, vertex 4 inherits root 3,
    // and ResetSearchFrom sees the change and starts a new search there.
    roots_[v] = static_cast<int16_t>(v);
    return;
  }
  const InputEdge& e = input_lattice.in_edge_at(v, a);
  int b = -1;
  const InputEdge* p = nullptr;
  // Without a confident unit before e, p stays null and the two corrections that need a pair are
  // skipped.
  if (CorrectionModelUtils::FindConfidentInputIndex(
          input_lattice, e.start_vertex, CorrectionModelUtils::kInvalidLanguageId, nullptr, &b)) {
    p = &input_lattice.in_edge_at(e.start_vertex, b);
  }

  // The typed unit itself, with its own type, language and category and no penalty. It carries
  // e.text, while the corrections are built from confident_text.
  writer.Add(e.start_vertex, e.score, CorrectionModelUtils::EncodeEdgeIndex(a, kNoEdge),
             e.input_type, e.language, e.category, e.text, kNoCorrection);
  // The separator that matters lies between p and e: the pair corrections must not reach across
  // it.
  const TypedUnits units{e, a, p, b, separators.separator_at(e.start_vertex) >= TOKEN_SEPARATOR};
  CorrectMisorderTypo(units, &writer);
  CorrectRedundancyTypo(units, &writer);
  CorrectMissingTypo(units, &writer);
  CorrectReplacingTypo(units, &writer);
}

// Corrections are key input of Chinese in any category.
void PinyinCorrectionModel::CorrectMisorderTypo(const TypedUnits& units,
                                                CorrectionVertexWriter* writer) const {
  if (units.p == nullptr || units.start_has_separator) return;
  // Swapping two equal texts would only repeat what was typed.
  if (units.e.confident_text == units.p->confident_text) return;
  // Spans both units: p "i" and e "n" give "ni" from p's start. With scores -0.5 and -0.25 and a
  // penalty of -2 it scores -2.75.
  writer->Add(units.p->start_vertex,
              setting_.typo_penalty() + (units.e.score + units.p->score),
              CorrectionModelUtils::EncodeEdgeIndex(units.a, units.b), KEY_INPUT, kPinyinLanguage,
              kAnyCategory, units.e.confident_text + units.p->confident_text,
              kMisorderCorrection);
}

void PinyinCorrectionModel::CorrectRedundancyTypo(const TypedUnits& units,
                                                  CorrectionVertexWriter* writer) const {
  if (units.p == nullptr || units.start_has_separator) return;
  // The first unit after the search root is not dropped. With root 0 and one-vertex units, nothing
  // is proposed at vertex 2, while at vertex 3 the unit from 1 to 2 can go.
  if (units.p->start_vertex == roots_.back()) return;
  // The text is e's alone, but the score still counts both units, as the edge covers both.
  writer->Add(units.p->start_vertex,
              setting_.typo_penalty() + (units.e.score + units.p->score),
              CorrectionModelUtils::EncodeEdgeIndex(units.a, units.b), KEY_INPUT, kPinyinLanguage,
              kAnyCategory, units.e.confident_text, kRedundancyCorrection);
}

void PinyinCorrectionModel::CorrectMissingTypo(const TypedUnits& units,
                                               CorrectionVertexWriter* writer) const {
  const std::string& typed = units.e.confident_text;
  const float score = units.e.score + setting_.typo_penalty();
  const uint32_t indices = CorrectionModelUtils::EncodeEdgeIndex(units.a, kNoEdge);
  for (const char c : setting_.correction_chars()) {
    const std::string letter(1, c);
    // Skips both insertions, not just the one at the end: typed "n" with letter "n" gives nothing,
    // with letter "g" it gives "ng" and "gn".
    if (absl::EndsWith(typed, letter)) continue;
    writer->Add(units.e.start_vertex, score, indices, KEY_INPUT, kPinyinLanguage, kAnyCategory,
                typed + letter, kMissingCorrection);
    writer->Add(units.e.start_vertex, score, indices, KEY_INPUT, kPinyinLanguage, kAnyCategory,
                letter + typed, kMissingCorrection);
  }
}

void PinyinCorrectionModel::CorrectReplacingTypo(const TypedUnits& units,
                                                 CorrectionVertexWriter* writer) const {
  // The whole typed unit must equal a key of the table, so a unit has at most one fuzzy spelling.
  const auto found = setting_.fuzzy_replacements().find(units.e.confident_text);
  if (found == setting_.fuzzy_replacements().end()) return;
  writer->Add(units.e.start_vertex, units.e.score + setting_.typo_penalty(),
              CorrectionModelUtils::EncodeEdgeIndex(units.a, kNoEdge), KEY_INPUT, kPinyinLanguage,
              kAnyCategory, found->second, kFuzzyCorrection);
}

bool PinyinCorrectionModel::GetReversedOriginalInputPath(
    const InputLattice& input_lattice, const SeparatorManager& /*separators*/,
    const CorrectionEdge& edge, std::vector<lib::lattice::EdgeStub>* stubs) const {
  // The separators are not needed: each edge written above encodes its one or two input edges in
  // its indices.
  stubs->clear();
  WriteEdgeIndexStubs(input_lattice, edge, stubs);
  return true;
}

bool PinyinCorrectionModel::ShouldPrune(int edit_distance, int start_input_vertex, float score,
                                        const TokenValue& value,
                                        const TokenDictionaryInterface* dictionary) {
  const int s = start_input_vertex;
  // Before the first CorrectInputVertex anchors_ is empty, so every token is dropped here and
  // anchors_.back() below is never reached without an entry.
  if (s < 0 || static_cast<size_t>(s) >= anchors_.size()) return true;
  const uint64_t id = value.token_id();
  if (!token_utils::IsPartialSyllable(id) && !token_utils::IsCompleteSyllable(id)) return true;
  if (edit_distance != 0 && edit_distance != 1) return true;
  const std::string token = PinyinTokenString(value, dictionary);
  if (token.empty()) return true;
  // Kept without entering the search yet; Rank adds it once its bonus is known.
  if (edit_distance == 1) return false;

  // An exact token: the ordinary decoder has it already, but it carries the
  // anchors on and takes part in the token search.
  const int v = GetEndVertexIndex();
  // Anchors spread along chains of exact tokens: one from 0 to 2 anchors 2, and a later one from 2
  // to 5 anchors 5. Rank reads them for the bonus, so the exact tokens of a vertex have to come
  // before its Rank call.
  if (!anchors_.back() && anchors_[s]) anchors_.back() = true;
  if (language_model_ != nullptr) {
    AddTokenState(language_model_->String2WordID(token), score, s, v);
  }
  return true;
}

void PinyinCorrectionModel::Rank(std::vector<TokenEdge>* edges,
                                 const TokenDictionaryInterface* dictionary) {
  const int v = GetEndVertexIndex();
  if (language_model_ == nullptr || v <= 0) {
    edges->clear();
    return;
  }
  const float bonus = setting_.anchored_correction_bonus();
  // Runs parallel to `edges`, so the filter below needs no second dictionary lookup.
  std::vector<uint32_t> word_ids;
  word_ids.reserve(edges->size());
  for (TokenEdge& edge : *edges) {
    if ((edge.start_vertex == 0 || IsAnchored(edge.start_vertex)) && IsAnchored(edge.end_vertex)) {
      edge.score += bonus;
      edge.ranking_score += bonus;
    }
    word_ids.push_back(language_model_->String2WordID(PinyinTokenString(edge.value, dictionary)));
    // Added after the bonus, so the search weighs the raised score.
    AddTokenState(word_ids.back(), edge.score, edge.start_vertex, edge.end_vertex);
  }

  const int root = roots_.back();
  // Closes the vertex once its exact and corrected tokens are both in. With root 3 and v 5 this is
  // node 2.
  viterbi_.FinishAddState(v - root);
  paths_.clear();
  if (viterbi_.HasBestPathEndAt(v - root)) viterbi_.AppendBestPaths(v - root, &paths_);
  // A token is matched by word and start vertex, not by state, so edges that share both stay or go
  // together.
  std::set<std::pair<uint32_t, int>> best_ends;
  for (const lib::viterbi::Path<TokenState>& path : paths_) {
    if (path.states.empty()) continue;
    best_ends.emplace(path.states.back()->word_id, path.states.back()->start_vertex);
  }

  // Moves the survivors forward in place: if edges 1 and 3 match, they end up at 0 and 1. word_ids
  // is not compacted and is therefore read at i.
  size_t kept = 0;
  for (size_t i = 0; i < edges->size(); ++i) {
    if (!best_ends.contains({word_ids[i], (*edges)[i].start_vertex})) continue;
    if (kept != i) (*edges)[kept] = std::move((*edges)[i]);
    ++kept;
  }
  edges->resize(kept);
  std::sort(edges->begin(), edges->end(), CorrectionModelUtils::StartVertexAndScoreComparator);
}

void PinyinCorrectionModel::SetLanguageModel(LanguageModelReaderBase* model) {
  language_model_ = model;
  // The search's delegate gets the same model that supplies the word ids. With null, ShouldPrune
  // adds no states and Rank clears its edges.
  delegate_.set_model(model);
  viterbi_.RefreshData();
}

void PinyinCorrectionModel::ResetSearchFrom(int input_vertex) {
  const int root = roots_[input_vertex];
  if (root == search_root_) {
    // Same root, so the earlier nodes can stay: with root 3 and vertex 5, the search is reset from
    // node 2.
    viterbi_.ResetFrom(input_vertex - root);
    return;
  }
  // The search's nodes belong to another root: one left behind by going
  // back before a restart point, or the other way round. Their states may
  // be gone, so the search is rebuilt from the kept states of the vertices
  // between this root and the vertex.
  viterbi_.ResetFrom(0);
  search_root_ = root;
  // Starts after the root, because no state ending at the root is kept under it, and stops before
  // input_vertex, whose tokens arrive later through ShouldPrune and Rank. With root 3 and vertex
  // 6, vertices 4 and 5 become nodes 1 and 2.
  for (int u = root + 1; u < input_vertex; ++u) {
    for (const std::unique_ptr<TokenState>& state : states_[u]) {
      viterbi_.AddState(state->start_vertex - root, u - root, state.get());
    }
    viterbi_.FinishAddState(u - root);
  }
}

void PinyinCorrectionModel::AddTokenState(uint32_t word_id, float score, int start, int end) {
  const int root = roots_.back();
  // The search covers the current root up to the current vertex only.
  if (end != GetEndVertexIndex() || start < root || start >= end) return;
  TokenStates& states = states_.back();
  // Each state has its own allocation, so the pointer handed to the search stays good when the
  // list grows.
  states.push_back(std::make_unique<TokenState>(TokenState{word_id, score, start, end}));
  viterbi_.AddState(start - root, end - root, states.back().get());
}

// Makes the model available to CreateByName under this string, which has to match the name callers
// ask for.
TOLVA_REGISTER_CLASS(CorrectionModelInterfaceRegisterer, PinyinCorrectionModel,
                     "PinyinCorrectionModel");

}  // namespace i18n_input::engine::hmm
