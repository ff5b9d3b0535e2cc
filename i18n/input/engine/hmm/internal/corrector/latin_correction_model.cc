/*
 * Builds correction edges for letters at one input vertex: drops, swaps, insertions, replacements
 * and changes of case. CorrectInputVertex appends the vertex and walks its in-edges for the first
 * three kinds, then runs the replacement and case steps on one confident in-edge if the settings
 * enable them. Edges made by AddLatinCorrection carry the indices of the in-edges they consumed.
 * The upper-case word edge can span a whole word, so it is kept in word_edge_ between calls,
 * growing when vertices come in ascending order and rebuilt otherwise, and its path is found by
 * walking the word back.
 */
#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_vertex_writer.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {
namespace {

// A transposition costs less than other corrections: it is the most common
// slip of two fingers.
constexpr float kLatinMisorderPenaltyFactor = 0.6f;
constexpr uint32_t kNoLatinEdge = CorrectionModelUtils::kInvalidEdgeIndex;

bool IsLatinWordStart(const SeparatorManager& separators, int vertex) {
  return vertex == 0 || separators.separator_at(vertex) != NO_SEPARATOR;
}

// The confident letters of the word ending at `vertex`, last first; true
// when the walk reached the word start, false when a letter on the way has
// no confident edge.
bool WalkLatinWordBack(const InputLattice& lattice, const SeparatorManager& separators,
                       int vertex, std::vector<lib::lattice::EdgeStub>* stubs) {
  // The word start is tested after each step back, so a walk from a vertex that is itself a word
  // start still covers the word ending there.
  while (true) {
    int index = -1;
    if (!CorrectionModelUtils::FindConfidentInputIndex(lattice, vertex, -1, nullptr, &index)) {
      return false;
    }
    stubs->push_back({vertex, static_cast<uint32_t>(index)});
    vertex = lattice.in_edge_at(vertex, index).start_vertex;
    if (IsLatinWordStart(separators, vertex)) return true;
  }
}

}  // namespace

LatinCorrectionModel::LatinCorrectionModel(const proto::CorrectionModelSetting& setting)
    : penalty_(setting.typo_penalty()),
      case_penalty_(setting.case_conversion_penalty()),
      apply_replacement_(setting.enable_replacement()),
      apply_case_conversion_(setting.enable_case_conversion()) {
  string_utils::SplitToUTF8Chars(setting.correction_chars(), &alphabet_);
}

// `start` is an input vertex and is mapped here, while `like` lends the new edge its input type,
// language and category. The edit distance is fixed at 1, so plain copies must not go through this
// method.
void LatinCorrectionModel::AddLatinCorrection(const LatinVertexContext& c, int start, float score,
                                              uint32_t edge_indices, const InputEdge& like,
                                              std::string text, CorrectionType type) {
  c.out->emplace_back(static_cast<int16_t>(c.vertex_map.CorrectionOf(start)),
                      static_cast<int16_t>(c.end), score, c.vertex, edge_indices, like.input_type,
                      like.language, like.category, std::move(text), /*edit_distance=*/1.0f,
                      /*start_new_root=*/true, type);
}

void LatinCorrectionModel::CorrectInputVertex(const InputLattice& input_lattice,
                                              const SeparatorManager& separators,
                                              const VertexMap& vertex_map, int input_vertex,
                                              CorrectionLattice* correction_lattice) {
  // Appended before the range check, so an input vertex out of range still gets an empty
  // correction vertex.
  correction_lattice->emplace_back();
  // The context points into the lattice's last vertex; appending another vertex could move it, so
  // the context must not outlive this call.
  const LatinVertexContext c{input_lattice,
                             separators,
                             vertex_map,
                             input_vertex,
                             static_cast<int>(correction_lattice->size()) - 1,
                             &correction_lattice->back()};
  vertex_texts_.clear();
  if (input_vertex <= 0 || input_vertex > input_lattice.last_vertex()) return;
  const size_t count = input_lattice.in_edge_size(input_vertex);
  for (size_t i = 0; i < count; ++i) {
    const InputEdge& e = input_lattice.in_edge_at(input_vertex, i);
    // Every text counts, also that of unconfident or non-key edges, so the replacement step can
    // skip letters already present here. It needs the full set and therefore runs after the loop.
    vertex_texts_.insert(e.text);
    if (e.input_type != KEY_INPUT || !e.confident || e.text.empty()) continue;
    const uint32_t low = static_cast<uint32_t>(i);
    // Drop the letter: the path spells only the letter before it.
    const size_t previous_count = input_lattice.in_edge_size(e.start_vertex);
    // Any key edge before will do, confident or not. The dropped letter's score is left out: a
    // previous letter at -1 with a penalty of -5 gives -6.
    for (size_t j = 0; j < previous_count; ++j) {
      const InputEdge& p = input_lattice.in_edge_at(e.start_vertex, j);
      if (p.input_type != KEY_INPUT) continue;
      AddLatinCorrection(c, p.start_vertex, p.score + penalty_,
                         CorrectionModelUtils::EncodeEdgeIndex(low, static_cast<uint32_t>(j)), p,
                         p.text, kRedundancyCorrection);
    }
    int q_index = -1;
    if (CorrectionModelUtils::FindConfidentInputIndex(input_lattice, e.start_vertex, -1, nullptr,
                                                      &q_index)) {
      const InputEdge& q = input_lattice.in_edge_at(e.start_vertex, q_index);
      if (q.text != e.text) {
        // Typed a at -1 and b at -2 with a penalty of -5 give "ba" at -3 + 0.6 * -5 = -6, starting
        // where a starts.
        AddLatinCorrection(c, q.start_vertex,
                           (e.score + q.score) + kLatinMisorderPenaltyFactor * penalty_,
                           CorrectionModelUtils::EncodeEdgeIndex(low, q_index), e, e.text + q.text,
                           kMisorderCorrection);
      }
    }
    // The missing letter goes before the typed one: alphabet letter x and typed a give "xa".
    for (const std::string& letter : alphabet_) {
      AddLatinCorrection(c, e.start_vertex, e.score + penalty_,
                         CorrectionModelUtils::EncodeEdgeIndex(low, kNoLatinEdge), e,
                         letter + e.text, kMissingCorrection);
    }
  }
  int confident = -1;
  if (!CorrectionModelUtils::FindConfidentInputIndex(input_lattice, input_vertex, -1, nullptr,
                                                     &confident)) {
    return;
  }
  if (apply_replacement_) ApplyReplacementCorrection(c, confident);
  if (apply_case_conversion_) ApplyCaseConversion(c, confident);
}

void LatinCorrectionModel::ApplyReplacementCorrection(const LatinVertexContext& c, int in_edge) {
  const InputEdge& e = c.lattice.in_edge_at(c.vertex, in_edge);
  const int start = e.start_vertex;
  const uint32_t low = static_cast<uint32_t>(in_edge);
  if (IsLatinWordStart(c.separators, start)) {
    for (const std::string& letter : alphabet_) {
      if (vertex_texts_.count(letter) != 0) continue;
      AddLatinCorrection(c, start, e.score + penalty_,
                         CorrectionModelUtils::EncodeEdgeIndex(low, kNoLatinEdge), e, letter,
                         kReplacementCorrection);
    }
    return;
  }
  // Inside a word the replaced letter is spelled after the letter before it.
  int k = -1;
  if (!CorrectionModelUtils::FindConfidentInputIndex(c.lattice, start, -1, nullptr, &k)) return;
  const InputEdge& p = c.lattice.in_edge_at(start, k);
  for (const std::string& letter : alphabet_) {
    if (vertex_texts_.count(letter) != 0) continue;
    // The edge spans both letters and pays for both: -1 and -2 with a penalty of -5 give -8.
    AddLatinCorrection(c, p.start_vertex, e.score + p.score + penalty_,
                       CorrectionModelUtils::EncodeEdgeIndex(low, static_cast<uint32_t>(k)), e,
                       p.text + letter, kReplacementCorrection);
  }
}

// Begins the upper-case word at its first letter. Both index halves are invalid, which is what
// makes GetReversedOriginalInputPath walk the word instead. An edit distance of 0 means that no
// letter has changed so far.
void LatinCorrectionModel::StartWordEdge(const VertexMap& vertex_map, const InputEdge& edge,
                                         int source, int end) {
  const std::string upper = absl::AsciiStrToUpper(edge.text);
  const bool changed = upper != edge.text;
  word_edge_.emplace(static_cast<int16_t>(vertex_map.CorrectionOf(edge.start_vertex)),
                     static_cast<int16_t>(end), edge.score + (changed ? case_penalty_ : 0.0f),
                     source, CorrectionModelUtils::EncodeEdgeIndex(kNoLatinEdge, kNoLatinEdge),
                     edge.input_type, edge.language, edge.category, upper,
                     /*edit_distance=*/changed ? 1.0f : 0.0f, /*start_new_root=*/true,
                     kReplacementCorrection);
}

// Needs word_edge_ to be set. The start stays at the word start while the end and source vertex
// move on to the new letter.
void LatinCorrectionModel::GrowWordEdge(const InputEdge& edge, int source, int end) {
  const std::string upper = absl::AsciiStrToUpper(edge.text);
  const bool changed = upper != edge.text;
  CorrectionEdge& word = *word_edge_;
  word.end = static_cast<int16_t>(end);
  // The case penalty counts once per word.
  word.score += edge.score + (changed && word.edit_distance == 0 ? case_penalty_ : 0.0f);
  word.source_vertex = source;
  word.text += upper;
  // Set after the score, which reads it to tell whether the penalty was paid. With letters 1, a, b
  // at -1 each and a case penalty of -2 the score runs -1, -4, -5.
  if (changed) word.edit_distance = 1;
}

void LatinCorrectionModel::RebuildWordEdge(const LatinVertexContext& c, int vertex) {
  // Cleared first, so a walk that fails leaves no word edge behind.
  word_edge_.reset();
  std::vector<lib::lattice::EdgeStub> letters;
  if (!WalkLatinWordBack(c.lattice, c.separators, vertex, &letters)) return;
  for (auto it = letters.rbegin(); it != letters.rend(); ++it) {
    const InputEdge& letter = c.lattice.in_edge_at(it->vertex, it->index);
    if (it == letters.rbegin()) {
      StartWordEdge(c.vertex_map, letter, it->vertex, c.end);
    } else {
      GrowWordEdge(letter, it->vertex, c.end);
    }
  }
}

void LatinCorrectionModel::ApplyCaseConversion(const LatinVertexContext& c, int in_edge) {
  const InputEdge& e = c.lattice.in_edge_at(c.vertex, in_edge);
  const std::string upper = absl::AsciiStrToUpper(e.text);
  const bool changed = upper != e.text;
  const uint32_t single = CorrectionModelUtils::EncodeEdgeIndex(in_edge, kNoLatinEdge);
  if (IsLatinWordStart(c.separators, e.start_vertex)) {
    if (e.text.size() == 1 && absl::ascii_isupper(static_cast<unsigned char>(e.text[0]))) {
      // An upper-case first letter is offered in lower case at its own score, without the case
      // penalty.
      AddLatinCorrection(c, e.start_vertex, e.score, single, e, absl::AsciiStrToLower(e.text),
                         kReplacementCorrection);
    }
    StartWordEdge(c.vertex_map, e, c.vertex, c.end);
    // A copy goes out, so word_edge_ can keep growing at later vertices. An unchanged letter stays
    // in word_edge_ but is not written.
    if (changed) c.out->push_back(*word_edge_);
    return;
  }
  // The word edge continues only the word that ends where this letter
  // starts; after a restart inside a word, or when the previous letter made
  // none, it is built again from the word start.
  if (!word_edge_.has_value() || word_edge_->source_vertex != e.start_vertex) {
    // When correction restarts at vertex 3 of the word abc, this builds AB up to vertex 2 and the
    // step below makes it ABC.
    RebuildWordEdge(c, e.start_vertex);
  }
  if (word_edge_.has_value()) {
    GrowWordEdge(e, c.vertex, c.end);
    if (word_edge_->edit_distance != 0) c.out->push_back(*word_edge_);
  }
  if (changed) {
    // Offers this letter alone in upper case; at a word start the word edge already covers that.
    AddLatinCorrection(c, e.start_vertex, e.score + case_penalty_, single, e, upper,
                       kReplacementCorrection);
  }
}

bool LatinCorrectionModel::GetReversedOriginalInputPath(
    const InputLattice& input_lattice, const SeparatorManager& separators,
    const CorrectionEdge& edge, std::vector<lib::lattice::EdgeStub>* stubs) const {
  if (WriteEdgeIndexStubs(input_lattice, edge, stubs)) return true;
  // No input edge: the upper-case word edge, which stands for the word.
  stubs->clear();
  // The source vertex is the input vertex where the word's last letter ends, so the stubs come out
  // last first, like the indexed ones.
  WalkLatinWordBack(input_lattice, separators, edge.source_vertex, stubs);
  return true;
}

TOLVA_REGISTER_CLASS(CorrectionModelInterfaceRegisterer, LatinCorrectionModel,
                     "LatinCorrectionModel");

}  // namespace i18n_input::engine::hmm
