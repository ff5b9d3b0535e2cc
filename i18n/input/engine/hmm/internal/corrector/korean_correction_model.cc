/*
 * Proposes corrections of one jamo for an input vertex and maps a proposed edge back to the typed
 * edges. CorrectInputVertex opens a writer, copies the matching in-edges, then picks one confident
 * in-edge and builds insertions, drops and replacements from it and from the confident edge before
 * it. The indices stored in an edge are what GetReversedOriginalInputPath reads, so the model
 * keeps no state between vertices beyond its alphabet and penalty.
 */
#include "i18n/input/engine/hmm/internal/corrector/korean_correction_model.h"

#include <algorithm>

#include "i18n/input/engine/hmm/internal/corrector/correction_model_utils.h"
#include "i18n/input/engine/hmm/internal/corrector/correction_vertex_writer.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr int kKoreanLanguage = proto::KOREAN;

}  // namespace

KoreanCorrectionModel::KoreanCorrectionModel(const proto::CorrectionModelSetting& setting)
    : penalty_(setting.typo_penalty()) {
  string_utils::SplitToUTF8Chars(setting.correction_chars(), &alphabet_);
  std::sort(alphabet_.begin(), alphabet_.end());
}

void KoreanCorrectionModel::CorrectInputVertex(const InputLattice& input_lattice,
                                               const SeparatorManager& /*separators*/,
                                               const VertexMap& vertex_map, int input_vertex,
                                               CorrectionLattice* correction_lattice) {
  CorrectionVertexWriter writer(vertex_map, input_vertex, correction_lattice);
  // Room for one insertion and one replacement per letter and for the two drops; copies come on
  // top and may make the vector grow.
  writer.edges()->reserve(2 * alphabet_.size() + 2);
  const int v = input_vertex;
  constexpr uint32_t kNone = CorrectionModelUtils::kInvalidEdgeIndex;

  // Copies of the typed jamo; their texts are not offered as replacements.
  std::vector<const std::string*> typed;
  const size_t count = input_lattice.in_edge_size(v);
  for (size_t i = 0; i < count; ++i) {
    const InputEdge& e = input_lattice.in_edge_at(v, i);
    // An unconfident jamo is copied too, and its letter is then left out of the replacements.
    if (!CorrectionModelUtils::IsValidInputEdge(e, kKoreanLanguage, &alphabet_)) continue;
    writer.Add(e.start_vertex, e.score, CorrectionModelUtils::EncodeEdgeIndex(i, kNone), KEY_INPUT,
               e.language, e.category, e.text, kNoCorrection);
    typed.push_back(&e.text);
  }

  int a = -1;
  if (!CorrectionModelUtils::FindConfidentInputIndex(input_lattice, v, kKoreanLanguage,
                                                     &alphabet_, &a)) {
    return;
  }
  const InputEdge& e = input_lattice.in_edge_at(v, a);
  int b = -1;
  const bool has_previous = CorrectionModelUtils::FindConfidentInputIndex(
      input_lattice, e.start_vertex, kKoreanLanguage, &alphabet_, &b);

  // A missing jamo after the typed one: the typed jamo's own score does not
  // count, so every insertion ranks alike.
  const uint32_t just_a = CorrectionModelUtils::EncodeEdgeIndex(a, kNone);
  for (const std::string& letter : alphabet_) {
    writer.Add(e.start_vertex, penalty_, just_a, KEY_INPUT, kKoreanLanguage, e.category,
               e.text + letter, kMissingCorrection);
  }

  if (e.start_vertex > 0 && has_previous) {
    const InputEdge& p = input_lattice.in_edge_at(e.start_vertex, b);
    // Both typed jamo are paid for even though one is dropped: -1 and -2 with a penalty of -5 give
    // -8.
    const float score = p.score + e.score + penalty_;
    // The low half is the in-edge of v, the high half the in-edge of that edge's start vertex;
    // reading the path back relies on this order.
    const uint32_t both = CorrectionModelUtils::EncodeEdgeIndex(a, b);
    writer.Add(p.start_vertex, score, both, KEY_INPUT, kKoreanLanguage, p.category, p.text,
               kRedundancyCorrection);
    // At the start of the input the jamo before may be the stray one.
    if (vertex_map.CorrectionOf(p.start_vertex) == 0) {
      // Same score and indices as the drop above; the text and category come from the later jamo
      // instead.
      writer.Add(0, score, both, KEY_INPUT, kKoreanLanguage, e.category, e.text,
                 kRedundancyCorrection);
    }
  }

  for (const std::string& letter : alphabet_) {
    const bool is_typed = std::any_of(typed.begin(), typed.end(),
                                      [&](const std::string* text) { return *text == letter; });
    if (is_typed) continue;
    // Unlike an insertion, this keeps the typed score: -2 with a penalty of -5 gives -7.
    writer.Add(e.start_vertex, e.score + penalty_, just_a, KEY_INPUT, kKoreanLanguage, e.category,
               letter, kReplacementCorrection);
  }
}

bool KoreanCorrectionModel::GetReversedOriginalInputPath(
    const InputLattice& input_lattice, const SeparatorManager& /*separators*/,
    const CorrectionEdge& edge, std::vector<lib::lattice::EdgeStub>* stubs) const {
  return WriteEdgeIndexStubs(input_lattice, edge, stubs);
}

TOLVA_REGISTER_CLASS(CorrectionModelInterfaceRegisterer, KoreanCorrectionModel,
                     "KoreanCorrectionModel");

}  // namespace i18n_input::engine::hmm
