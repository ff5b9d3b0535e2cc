/*
 * Supplies the steps that concrete token decoders share: an edge may be expanded, judged in a
 * batch by the filters, then offered to the lattice and reported to the recorders. An edge refers
 * to its input edges through a path stored in input_paths_, so the path is saved before the edge
 * is built. Lattice, paths, recorders, filters and corrector are addressed by the same vertices,
 * and ResetFrom cuts them back together. ResetDecoderSetting has to run before edges can be kept,
 * because the constructor leaves the lattice with capacity 0.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_format.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "util/utf8/unicode/unicodetext.h"

namespace i18n_input::engine::hmm {
namespace {

// The score of a token no dictionary scored.
constexpr float kUnknownTokenScore = std::numeric_limits<float>::lowest();
// The code point an empty text's unknown token carries.
constexpr uint32_t kEmptyTextCodePoint = 0xF8FF;

const proto::TokenExpansionType kExpansionTypes[] = {proto::INITIAL, proto::FUZZY};

}  // namespace

// For "ab" the first code point is 0x61, which gives 0xF4000061. A non-empty text that yields no
// code point falls back to the empty text's one.
uint64_t UnknownTokenId(const std::string& text) {
  uint32_t code_point = kEmptyTextCodePoint;
  if (!text.empty()) {
    UnicodeText unicode;
    unicode.PointToUTF8(text.data(), static_cast<int>(text.size()));
    if (unicode.begin() != unicode.end()) code_point = static_cast<uint32_t>(*unicode.begin());
  }
  // The mask confines the code point to the index bits, so it cannot disturb the flags and
  // category in the base.
  return token_utils::kUnknownTokenIdBase | (code_point & token_utils::kIndexMask);
}

TokenDecoderBase::TokenDecoderBase(const InputLattice& input_lattice,
                                   const SeparatorManager& separators,
                                   Recorder* token_path_recorder, Recorder* token_score_recorder,
                                   const proto::TokenDecoderSetting& setting)
    : input_lattice_(input_lattice),
      separators_(separators),
      token_path_recorder_(token_path_recorder),
      token_score_recorder_(token_score_recorder),
      setting_(setting) {
  token_lattice_.set_max_in_edge_num(0);
}

TokenDecoderBase::~TokenDecoderBase() = default;

// The reference is resolved in the bucket of the edge's end vertex, so it holds only until a reset
// at or before that vertex.
TokenDecoderBase::Iterator TokenDecoderBase::GetIterator(const TokenEdge& edge) const {
  return lib::lattice::PathIteratorFor(edge.end_vertex, edge.input_path, input_paths_,
                                       input_lattice_);
}

void TokenDecoderBase::ResetFrom(int vertex) {
  vertex = std::max(vertex, 0);
  // A vertex beyond the lattice leaves it alone, while the paths, recorders, filters and corrector
  // are still cut back.
  if (static_cast<size_t>(vertex) < token_lattice_.vertex_size()) {
    token_lattice_.ResetFrom(static_cast<int16_t>(vertex));
  }
  // Paths of edges the lattice never took may lie beyond its last vertex.
  input_paths_.Resize(vertex);
  if (token_path_recorder_ != nullptr) token_path_recorder_->ResetFrom(vertex);
  if (token_score_recorder_ != nullptr) token_score_recorder_->ResetFrom(vertex);
  for (const std::unique_ptr<TokenEdgeFilter>& filter : filters_) filter->ResetFrom(vertex);
  if (corrector_ != nullptr) corrector_->ResetFrom(vertex);
}

void TokenDecoderBase::ResetDecoderSetting(const proto::DecoderSetting& setting) {
  // This is a virtual call, so a derived decoder's override also runs, while the old filters and
  // corrector still exist.
  ResetFrom(0);
  token_lattice_.set_max_in_edge_num(setting.token_lattice_max_in_edge_num());
  // Called on the lattice directly, this runs even when the lattice has no vertices, with the new
  // capacity already set.
  token_lattice_.ResetFrom(0);

  filters_.clear();
  // Either switch asks for the same filter, and the joined condition adds it once when both are
  // on.
  if (setting.enable_least_initial_pruning() ||
      setting.pinyin_initial_optimization_level() ==
          proto::DecoderSetting::LEGACY_LEAST_INITIAL_PRUNING) {
    AddFilterByName("LeastInitialFilter", setting);
  }
  // setting_ is the token decoder setting from construction, not the argument of this call.
  if (setting_.add_unknown_tokens()) AddFilterByName("LeastUnknownFilter", setting);

  // Only zero or non-zero matters later: a limit of 1 and one of 50 both lift the check in
  // ExpandTokenEdgeToVector.
  expand_all_ = setting.token_expansion_limit();
  score_recording_ = setting.token_score_beam() > 0;
  // The old corrector goes before its successor is built, so two never share input_paths_ and
  // token_lattice_.
  corrector_.reset();
  corrector_ = CreateCorrectorFromSetting(setting);
}

void TokenDecoderBase::AddFilterByName(const char* name, const proto::DecoderSetting& setting) {
  absl::StatusOr<std::unique_ptr<TokenEdgeFilter>> filter =
      TokenEdgeFilterRegisterer::CreateByName(name, setting);
  // A null filter with an OK status also counts as a failure. filters_ must hold no null, since
  // its loops call through the pointers unchecked.
  if (!filter.ok() || *filter == nullptr) {
    LOG(ERROR) << "Token edge filter " << name << " not built.";
    return;
  }
  filters_.push_back(std::move(*filter));
}

void TokenDecoderBase::AddTokenEdgeFilter(std::unique_ptr<TokenEdgeFilter> filter) {
  if (filter != nullptr) filters_.push_back(std::move(filter));
}

std::unique_ptr<AutoCorrector> TokenDecoderBase::CreateCorrectorFromSetting(
    const proto::DecoderSetting& setting) {
  if (!setting.has_corrector_setting()) return nullptr;
  const proto::CorrectorSetting& corrector = setting.corrector_setting();
  // Presence is tested, not content: a model setting that is present but empty is enough.
  if (!corrector.has_correction_model_name() || !corrector.has_correction_model_setting()) {
    return nullptr;
  }
  // The corrector works on this decoder's own paths and lattice. corrector_ is declared after
  // both, so it is destroyed before them.
  absl::StatusOr<std::unique_ptr<AutoCorrector>> made = AutoCorrector::Create(
      input_lattice_, separators_, forward_order_token_dictionary_, &input_paths_,
      &token_lattice_, corrector.correction_model_name(), corrector.correction_model_setting(),
      corrector.pruning_threshold(), corrector.track_min_edit_distance());
  if (!made.ok()) {
    LOG(ERROR) << "Auto-corrector not built: " << made.status();
    return nullptr;
  }
  // Hands over a model that was set before this corrector existed; SetTokenLanguageModel covers
  // the opposite order.
  if (token_language_model_ != nullptr) (*made)->SetLanguageModel(token_language_model_);
  return std::move(*made);
}

bool TokenDecoderBase::Compact(const lib::lattice::Range& range) {
  if (range.end != token_lattice_.last_vertex()) return false;
  token_lattice_.Compact(static_cast<int16_t>(range.begin), static_cast<int16_t>(range.end));
  return true;
}

void TokenDecoderBase::SetForwardOrderTokenDictionary(const TokenDictionaryInterface* dictionary) {
  // The pointer is also kept here because a later ResetDecoderSetting builds a new corrector from
  // it.
  forward_order_token_dictionary_ = dictionary;
  if (corrector_ != nullptr) corrector_->SetTokenDictionary(dictionary);
}

void TokenDecoderBase::SetTokenLanguageModel(LanguageModelReaderBase* model) {
  // Only the corrector scores with the token language model.
  token_language_model_ = model;
  if (corrector_ != nullptr) corrector_->SetLanguageModel(model);
}

void TokenDecoderBase::SetTokenExpanderManager(const TokenExpanderManager* manager) {
  expander_iterator_.reset(manager == nullptr ? nullptr : manager->GetIterator(kExpansionTypes));
}

void TokenDecoderBase::AddTokenEdgeToLattice(const TokenEdge& edge) {
  token_lattice_.AddEdge(edge);
  if (token_path_recorder_ != nullptr) {
    token_path_recorder_->AddEdge(
        lib::lattice::ScoredEdge(edge.start_vertex, edge.end_vertex, edge.ranking_score));
  }
  if (score_recording_ && token_score_recorder_ != nullptr) {
    token_score_recorder_->AddEdge(
        lib::lattice::ScoredEdge(edge.start_vertex, edge.end_vertex, edge.score));
  }
}

void TokenDecoderBase::FilterAndAddTokenEdges(const std::vector<TokenEdge>& edges) {
  // An edge starts as kept and one refusal is final; a later filter cannot bring it back.
  std::vector<bool> keep(edges.size(), true);
  std::vector<bool> kept_by_filter;
  for (const std::unique_ptr<TokenEdgeFilter>& filter : filters_) {
    kept_by_filter.clear();
    filter->Filter(edges, &kept_by_filter);
    for (size_t i = 0; i < edges.size(); ++i) {
      // Verdicts a filter leaves out count as refusals: two verdicts for three edges drop the
      // third.
      if (i >= kept_by_filter.size() || !kept_by_filter[i]) keep[i] = false;
    }
  }
  // Adding waits until the filters have all run, so none of them judges with part of this batch
  // already in the lattice.
  for (size_t i = 0; i < edges.size(); ++i) {
    if (keep[i]) AddTokenEdgeToLattice(edges[i]);
  }
}

bool TokenDecoderBase::ExpandTokenEdgeToVector(const TokenEdge& edge,
                                               std::vector<TokenEdge>* out) const {
  out->clear();
  if (expander_iterator_ == nullptr) {
    out->push_back(edge);
    return true;
  }
  const uint64_t id = edge.value.token_id();
  // A non-confident initial that was already expanded is not expanded again
  // unless every edge may be.
  if (!edge.confident && id != edge.original_value.token_id() && token_utils::IsInitial(id) &&
      expand_all_ == 0) {
    return false;
  }
  // The iterator is a member that this const method moves, so one expansion must finish before the
  // next starts on the same decoder.
  for (expander_iterator_->Reset(edge.value); !expander_iterator_->Done();
       expander_iterator_->Next()) {
    TokenValue expanded = edge.value;
    float delta = 0;
    if (!expander_iterator_->Get(&expanded, &delta)) continue;
    if (token_utils::IsNotExpandable(expanded.token_id())) continue;
    // Must follow Get, which may change the id that decides where the text comes from.
    UpdateEncodedString(&expanded, edge);
    expanded.set_prefix_matched(edge.value.prefix_matched());
    // The source value becomes the original value, which lets a later call recognise the edge as
    // expanded. The delta shifts both scores: -3 and -4 with a delta of -1 become -4 and -5.
    out->emplace_back(expanded, edge.value, edge.confident, edge.score + delta,
                      edge.ranking_score + delta, edge.input_path, edge.start_vertex,
                      edge.end_vertex);
  }
  return !out->empty();
}

// With a new id and no dictionary the string stays as it was.
void TokenDecoderBase::UpdateEncodedString(TokenValue* value, const TokenEdge& edge) const {
  if (value->token_id() == edge.value.token_id()) {
    value->set_string(edge.value.string());
  } else if (token_dictionary_ != nullptr) {
    token_dictionary_->UpdateEncodedString(value);
  }
}

std::optional<uint32_t> TokenDecoderBase::SaveInputPath(
    int end_vertex, const std::vector<lib::lattice::EdgeStub>& path) {
  std::vector<uint32_t> indices;
  indices.reserve(path.size());
  // Only indices are stored, so the stubs must join up: each edge has to end where the one before
  // it in the list starts.
  for (const lib::lattice::EdgeStub& stub : path) indices.push_back(stub.index);
  std::optional<uint32_t> reference;
  // A negative vertex would become a huge bucket number in the cast, so it is refused first.
  if (end_vertex >= 0) {
    reference = lib::lattice::SavePath(&input_paths_, static_cast<size_t>(end_vertex),
                                       indices.begin(), indices.end());
  }
  if (!reference) {
    LOG(ERROR) << "Input path of " << path.size() << " edges at vertex " << end_vertex
               << " cannot be stored.";
  }
  return reference;
}

void TokenDecoderBase::AddUnknownTokenToLattice(int vertex) {
  const size_t count = input_lattice_.in_edge_size(vertex);
  for (size_t i = 0; i < count; ++i) {
    const InputEdge& input = input_lattice_.in_edge_at(vertex, i);
    if (!input.confident) continue;
    const std::optional<uint32_t> path =
        SaveInputPath(vertex, {lib::lattice::EdgeStub{vertex, static_cast<uint32_t>(i)}});
    if (!path) return;
    // The language keeps its low 16 bits: 0x10005 becomes 5.
    TokenValue value(input.text, UnknownTokenId(input.text),
                     static_cast<int16_t>(static_cast<uint16_t>(input.language)));
    // The edge goes straight to the lattice, past the filters. Its lowest finite score ranks it
    // behind tokens with a higher one.
    AddTokenEdgeToLattice(TokenEdge(value, value, input.confident, kUnknownTokenScore,
                                    kUnknownTokenScore, *path, input.start_vertex,
                                    static_cast<int16_t>(vertex)));
    return;
  }
}

void TokenDecoderBase::DebugLogTokenLattice(int verbosity) const {
  // Returns before the walk, so a disabled dump builds no strings.
  if (!VLOG_IS_ON(verbosity)) return;
  VLOG(verbosity) << ">>>>>>>> Token Lattice >>>>>>>>";
  for (size_t v = 0; v < token_lattice_.vertex_size(); ++v) {
    const int vertex = static_cast<int>(v);
    const size_t count = token_lattice_.in_edge_size(vertex);
    VLOG(verbosity) << absl::StrFormat("token lattice at end vertex %d, size: %u", vertex, count);
    for (size_t i = 0; i < count; ++i) {
      const TokenEdge& edge = token_lattice_.in_edge_at(vertex, i);
      std::string text = "<N/A>";
      if (token_dictionary_ != nullptr) {
        text.clear();
        token_dictionary_->GetToken(edge.value, &text);
      }
      VLOG(verbosity) << absl::StrFormat("[%3d] %d %s %s score:%.2f", static_cast<int>(i),
                                         edge.start_vertex, text, edge.DebugString(), edge.score);
    }
    // The closing marker follows each vertex, while the opening one is written once.
    VLOG(verbosity) << "<<<<<<<< Token Lattice <<<<<<<<";
  }
}

bool TokenCandidateComparator::operator()(const TokenEdge& a, const TokenEdge& b) const {
  if (strategy_ != nullptr) {
    const float sa = strategy_->GetStrategyScore(a);
    const float sb = strategy_->GetStrategyScore(b);
    if (sa != sb) return sa > sb;
  }
  if (recorder_ != nullptr) {
    // A candidate ending at vertex 1 with best score -2 and ranking score -1 totals -3, and ties
    // with one ending at vertex 2 with 0 and -3.
    const float ta = recorder_->GetBestScoreToEnd(a.end_vertex) + a.ranking_score;
    const float tb = recorder_->GetBestScoreToEnd(b.end_vertex) + b.ranking_score;
    if (ta != tb) return ta > tb;
  }
  if (strings_ == nullptr) return false;
  const std::string sa = strings_->GetTokenEdgeString(a);
  const std::string sb = strings_->GetTokenEdgeString(b);
  if (sa.size() != sb.size()) return sa.size() > sb.size();
  // The sizes are equal here, so one length serves both strings. Two empty strings give false, as
  // a strict order needs for equal items.
  return sa.size() > 0 && memcmp(sa.data(), sb.data(), sa.size()) < 0;
}

}  // namespace i18n_input::engine::hmm
