// SplitCompactor: a compactor for OpenFst's CompactFst that keeps a weighted
// transducer in a few succinct arrays. States are renumbered in breadth-first
// order from the start state, so the destination of every tree arc (the arc
// that first reached its destination) follows from its rank among the tree
// arcs; only the other arcs' destinations are stored. Labels and weight codes
// are stored component by component in shrunk arrays, a component that
// carries nothing (output labels of an acceptor, weights all One) not at
// all. The transducer types over it are in split_compact_fst.h.
//
//   using Compactor =
//       speech::SplitCompactor<fst::StdArc, speech::Float16WeightCompactor<fst::TropicalWeight>>;
//   Compactor compactor(input_fst);                // or read through fst::Fst<>::Read
//   Compactor::State state(&compactor, 0);
//   fst::StdArc arc = state.GetArc(0, fst::kArcValueFlags);
//
// Read refuses a file whose sections do not fit together: state offsets
// that do not rise from 0 to the arc count, components, arc-type bits or
// destinations that do not cover their arcs, a tree that does not reach
// every state once, destinations or final states beyond the state count.
// An accepted compactor never reads outside its sections.
//
// A compactor's element access goes through shrunk-array readers that keep
// a cursor: one compactor is used by one thread at a time; copies (as
// OpenFst's thread-safe FST copy makes) share the data and read on their own.
//
// This header is C++17 (OpenFst 1.7.9's headers are) and free of our logging
// macros, which clash with OpenFst's.
#ifndef TOLVA_SPEECH_PORTABLE_FST_COMPACT_SPLIT_COMPACTOR_H_
#define TOLVA_SPEECH_PORTABLE_FST_COMPACT_SPLIT_COMPACTOR_H_

#include <fst/expanded-fst.h>
#include <fst/extensions/ngram/bitmap-index.h>
#include <fst/fst.h>
#include <fst/properties.h>
#include <fst/queue.h>
#include <fst/visit.h>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "absl/types/span.h"
#include "speech/portable/fst/compact/elias_fano_array.h"
#include "speech/portable/fst/compact/openfst_io.h"
#include "speech/portable/fst/compact/shrunk_data_and_reader.h"

namespace speech {

namespace compact_io {

// Reads a magic number and a version byte; false unless both match.
bool ReadSectionStart(std::istream& strm, uint64_t magic, uint8_t version);
void WriteSectionStart(std::ostream& strm, uint64_t magic, uint8_t version);

// An optional shrunk data section behind a flag byte.
bool ReadOptionalShrunk(std::istream& strm, bool memory_map, const std::string& source,
                        std::optional<fst::ShrunkDataAndReader>* out);
bool WriteOptionalShrunk(std::ostream& strm, const std::optional<fst::ShrunkDataAndReader>& data);

inline uint64_t LabelBits(int64_t label) { return static_cast<uint64_t>(label); }
inline int32_t LabelOf(uint64_t bits) { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }

}  // namespace compact_io

// One bit per arc: 1 for a tree arc. Rank queries through OpenFst's
// BitmapIndex; copies share the words and the index.
class BitVectorArcTypeStore {
 public:
  BitVectorArcTypeStore() = default;
  explicit BitVectorArcTypeStore(const std::vector<bool>& bits);
  BitVectorArcTypeStore(std::unique_ptr<std::vector<uint64_t>> words, uint64_t num_bits);

  uint64_t num_bits() const { return num_bits_; }
  // Bit i, i below num_bits().
  bool Get(uint64_t i) const { return fst::BitmapIndex::Get(words_->data(), i); }
  // Set bits before i, i at most num_bits().
  uint64_t Rank1(uint64_t i) const { return num_bits_ == 0 ? 0 : index_->Rank1(i); }

  bool Write(std::ostream& strm) const;
  // Refuses a section whose words do not cover its bits.
  static std::optional<BitVectorArcTypeStore> Read(std::istream& strm);

 private:
  void BuildIndex();

  uint64_t num_bits_ = 0;
  std::shared_ptr<const std::vector<uint64_t>> words_;
  std::shared_ptr<const fst::BitmapIndex> index_;
};

// Labels and weight codes of all arcs, component by component.
template <class Arc, class WeightCompactor>
class ComponentMajorArcStore {
 public:
  using Weight = typename Arc::Weight;
  static constexpr uint64_t kMagic = 0x9E5B8DF1C6648FB9;
  static constexpr uint8_t kVersion = 1;

  ComponentMajorArcStore(const WeightCompactor* weight_compactor, absl::Span<const Arc> arcs,
                         bool with_next_states, int complexity)
      : weight_compactor_(weight_compactor), ilabels_(Column(arcs, kILabel), complexity) {
    bool acceptor = true;
    bool weighted = false;
    for (const Arc& arc : arcs) {
      acceptor = acceptor && arc.ilabel == arc.olabel;
      // A NaN differs from One too.
      weighted = weighted || !(arc.weight == Weight::One());
    }
    if (!acceptor) olabels_.emplace(Column(arcs, kOLabel), complexity);
    if (weighted) weights_.emplace(Column(arcs, kWeightCode), complexity);
    if (with_next_states) next_states_.emplace(Column(arcs, kNextState), complexity);
  }

  ComponentMajorArcStore(const WeightCompactor* weight_compactor, fst::ShrunkDataAndReader ilabels,
                         std::optional<fst::ShrunkDataAndReader> olabels,
                         std::optional<fst::ShrunkDataAndReader> weights,
                         std::optional<fst::ShrunkDataAndReader> next_states)
      : weight_compactor_(weight_compactor),
        ilabels_(std::move(ilabels)),
        olabels_(std::move(olabels)),
        weights_(std::move(weights)),
        next_states_(std::move(next_states)) {}

  Arc GetArc(size_t g, uint32_t flags) const {
    Arc arc;
    arc.ilabel = (flags & fst::kArcILabelValue) ? compact_io::LabelOf(ilabels_.Get(g)) : -1;
    if (flags & fst::kArcOLabelValue) {
      arc.olabel = olabels_ ? compact_io::LabelOf(olabels_->Get(g))
                            : ((flags & fst::kArcILabelValue) ? arc.ilabel
                                                              : compact_io::LabelOf(ilabels_.Get(g)));
    } else {
      arc.olabel = -1;
    }
    if (flags & fst::kArcWeightValue) {
      arc.weight = weights_ ? weight_compactor_->Expand(weights_->Get(g)) : Weight::One();
    } else {
      arc.weight = Weight(std::numeric_limits<float>::quiet_NaN());
    }
    arc.nextstate = (next_states_ && (flags & fst::kArcNextStateValue))
                        ? static_cast<typename Arc::StateId>(compact_io::LabelOf(next_states_->Get(g)))
                        : fst::kNoStateId;
    return arc;
  }

  // Whether every present component holds n entries.
  bool InBounds(int64_t n) const {
    return ilabels_.InBounds(n) && (!olabels_ || olabels_->InBounds(n)) &&
           (!weights_ || weights_->InBounds(n)) && (!next_states_ || next_states_->InBounds(n));
  }

  bool Write(std::ostream& strm) const {
    compact_io::WriteSectionStart(strm, kMagic, kVersion);
    if (!ilabels_.Write(strm)) return false;
    return compact_io::WriteOptionalShrunk(strm, olabels_) &&
           compact_io::WriteOptionalShrunk(strm, weights_) &&
           compact_io::WriteOptionalShrunk(strm, next_states_);
  }

  static std::optional<ComponentMajorArcStore> Read(const WeightCompactor* weight_compactor,
                                                    std::istream& strm, bool memory_map,
                                                    const std::string& source) {
    if (!compact_io::ReadSectionStart(strm, kMagic, kVersion)) return std::nullopt;
    std::optional<fst::ShrunkDataAndReader> ilabels =
        fst::ShrunkDataAndReader::Read(strm, memory_map, source, false);
    if (!ilabels) return std::nullopt;
    std::optional<fst::ShrunkDataAndReader> olabels, weights, next_states;
    if (!compact_io::ReadOptionalShrunk(strm, memory_map, source, &olabels) ||
        !compact_io::ReadOptionalShrunk(strm, memory_map, source, &weights) ||
        !compact_io::ReadOptionalShrunk(strm, memory_map, source, &next_states)) {
      return std::nullopt;
    }
    return ComponentMajorArcStore(weight_compactor, *std::move(ilabels), std::move(olabels),
                                  std::move(weights), std::move(next_states));
  }

  void set_weight_compactor(const WeightCompactor* weight_compactor) {
    weight_compactor_ = weight_compactor;
  }
  bool has_olabels() const { return olabels_.has_value(); }
  bool has_weights() const { return weights_.has_value(); }
  bool has_next_states() const { return next_states_.has_value(); }

 private:
  enum Component { kILabel, kOLabel, kWeightCode, kNextState };

  std::vector<uint64_t> Column(absl::Span<const Arc> arcs, Component c) const {
    std::vector<uint64_t> column;
    column.reserve(arcs.size());
    for (const Arc& arc : arcs) {
      switch (c) {
        case kILabel: column.push_back(compact_io::LabelBits(arc.ilabel)); break;
        case kOLabel: column.push_back(compact_io::LabelBits(arc.olabel)); break;
        case kWeightCode: column.push_back(weight_compactor_->Compact(arc.weight)); break;
        case kNextState: column.push_back(compact_io::LabelBits(arc.nextstate)); break;
      }
    }
    return column;
  }

  const WeightCompactor* weight_compactor_;
  fst::ShrunkDataAndReader ilabels_;
  std::optional<fst::ShrunkDataAndReader> olabels_;
  std::optional<fst::ShrunkDataAndReader> weights_;
  std::optional<fst::ShrunkDataAndReader> next_states_;
};

// The final states (ascending) and, unless all are One, their weight codes.
template <class StateId, class WeightCompactor>
class FinalWeightStore {
 public:
  using Weight = typename WeightCompactor::Weight;
  static constexpr uint64_t kMagic = 0x98E81451B76657C4;
  static constexpr uint8_t kVersion = 1;

  FinalWeightStore(const WeightCompactor* weight_compactor,
                   absl::Span<const std::pair<int, Weight>> finals)
      : weight_compactor_(weight_compactor) {
    std::vector<uint64_t> states;
    std::vector<uint64_t> codes;
    bool weighted = false;
    for (const auto& [state, weight] : finals) {
      if (weight == Weight::Zero()) continue;
      states.push_back(static_cast<uint64_t>(state));
      codes.push_back(weight_compactor->Compact(weight));
      weighted = weighted || !(weight == Weight::One());
    }
    states_ = EliasFanoArray(states, false);
    if (weighted) codes_.emplace(codes, 2);
  }

  FinalWeightStore(const WeightCompactor* weight_compactor, EliasFanoArray states,
                   std::optional<fst::ShrunkDataAndReader> codes)
      : weight_compactor_(weight_compactor), states_(std::move(states)), codes_(std::move(codes)) {}

  Weight GetFinalWeight(StateId s) const {
    const uint32_t i = states_.LowerBound(static_cast<uint64_t>(s));
    if (i == states_.Size() || states_.Get(i) != static_cast<uint64_t>(s)) return Weight::Zero();
    return codes_ ? weight_compactor_->Expand(codes_->Get(i)) : Weight::One();
  }

  const EliasFanoArray& states() const { return states_; }
  bool CodesInBounds() const { return !codes_ || codes_->InBounds(states_.Size()); }

  bool Write(std::ostream& strm) const {
    compact_io::WriteSectionStart(strm, kMagic, kVersion);
    if (!states_.Write(strm)) return false;
    return compact_io::WriteOptionalShrunk(strm, codes_);
  }

  static std::optional<FinalWeightStore> Read(std::istream& strm, bool memory_map,
                                              const std::string& source,
                                              const WeightCompactor* weight_compactor) {
    if (!compact_io::ReadSectionStart(strm, kMagic, kVersion)) return std::nullopt;
    std::optional<EliasFanoArray> states = EliasFanoArray::Read(strm, memory_map, source);
    if (!states) return std::nullopt;
    std::optional<fst::ShrunkDataAndReader> codes;
    if (!compact_io::ReadOptionalShrunk(strm, memory_map, source, &codes)) return std::nullopt;
    return FinalWeightStore(weight_compactor, *std::move(states), std::move(codes));
  }

  void set_weight_compactor(const WeightCompactor* weight_compactor) {
    weight_compactor_ = weight_compactor;
  }

 private:
  const WeightCompactor* weight_compactor_;
  EliasFanoArray states_;
  std::optional<fst::ShrunkDataAndReader> codes_;
};

// What a breadth-first visit of a transducer found: new ids in discovery
// order and each state's arcs tagged as tree or non-tree arcs.
template <class Arc>
struct BfsTreeData {
  using StateId = typename Arc::StateId;
  struct TaggedArc {
    Arc arc;
    bool tree;
  };

  void AddState(StateId s) {
    Grow(s);
    state_map[s] = num_states++;
  }
  void AddTreeArc(StateId s, const Arc& arc) { Add(s, arc, true); }
  void AddNonTreeArc(StateId s, const Arc& arc) { Add(s, arc, false); }

  int32_t num_states = 0;
  // Input to new ids, -1 for a state not (yet) found.
  std::vector<int> state_map;
  std::vector<std::vector<TaggedArc>> arcs;

 private:
  void Grow(StateId s) {
    if (static_cast<size_t>(s) >= state_map.size()) {
      state_map.resize(s + 1, -1);
      arcs.resize(s + 1);
    }
  }
  void Add(StateId s, const Arc& arc, bool tree) {
    Grow(s);
    arcs[s].push_back({arc, tree});
  }
};

namespace detail {

// Feeds BfsTreeData from fst::Visit: an arc to an undiscovered state is a
// tree arc, any other a non-tree arc.
template <class Arc>
class BfsTreeVisitor {
 public:
  using StateId = typename Arc::StateId;
  explicit BfsTreeVisitor(BfsTreeData<Arc>* data) : data_(data) {}

  void InitVisit(const fst::Fst<Arc>&) {}
  bool InitState(StateId s, StateId) {
    data_->AddState(s);
    return true;
  }
  bool WhiteArc(StateId s, const Arc& arc) {
    data_->AddTreeArc(s, arc);
    return true;
  }
  bool GreyArc(StateId s, const Arc& arc) {
    data_->AddNonTreeArc(s, arc);
    return true;
  }
  bool BlackArc(StateId s, const Arc& arc) {
    data_->AddNonTreeArc(s, arc);
    return true;
  }
  void FinishState(StateId) {}
  void FinishVisit() {}

 private:
  BfsTreeData<Arc>* data_;
};

}  // namespace detail

template <class Arc>
BfsTreeData<Arc> BfsTreeVisit(const fst::Fst<Arc>& fst) {
  BfsTreeData<Arc> data;
  if (fst.Start() == fst::kNoStateId) return data;
  detail::BfsTreeVisitor<Arc> visitor(&data);
  fst::FifoQueue<typename Arc::StateId> queue;
  fst::Visit(fst, &visitor, &queue, fst::AnyArcFilter<Arc>(), /*access_only=*/true);
  return data;
}

template <class Arc, class WeightCompactor>
class SplitCompactor {
 public:
  using StateId = typename Arc::StateId;
  using Weight = typename Arc::Weight;
  using ArcStore = ComponentMajorArcStore<Arc, WeightCompactor>;
  using FinalStore = FinalWeightStore<StateId, WeightCompactor>;
  static constexpr uint64_t kMagic = 0x4796B2B78B0D308F;
  static constexpr uint8_t kVersion = 1;

  // Intermediate data of construction.
  struct FstData {
    std::vector<StateId> new_to_input;
    std::vector<Arc> arcs;
    std::vector<bool> tree;
    std::vector<uint64_t> non_tree_destinations;
    std::vector<uint64_t> state_offsets;
    std::vector<std::pair<int, Weight>> finals;
    std::vector<int> input_to_new;
  };

  class State {
   public:
    State() = default;
    State(const SplitCompactor* compactor, StateId s) { compactor->SetState(s, this); }

    StateId GetStateId() const { return state_id_; }
    Weight Final() const { return compactor_->final_weights_.GetFinalWeight(state_id_); }
    size_t NumArcs() const { return num_arcs_; }
    Arc GetArc(size_t i, uint32_t flags) const {
      const uint32_t g = static_cast<uint32_t>(first_arc_ + i);
      Arc arc = compactor_->arc_store_.GetArc(g, flags);
      const uint64_t rank = compactor_->arc_types_.Rank1(g);
      arc.nextstate = compactor_->arc_types_.Get(g)
                          ? static_cast<StateId>(rank + 1)
                          : static_cast<StateId>(compactor_->non_tree_destinations_.Get(g - rank));
      return arc;
    }

   private:
    friend class SplitCompactor;
    const SplitCompactor* compactor_ = nullptr;
    StateId state_id_ = fst::kNoStateId;
    uint64_t first_arc_ = 0;
    size_t num_arcs_ = 0;
  };

  SplitCompactor()
      : SplitCompactor(FstData{{}, {}, {}, {}, {0}, {}, {}}, nullptr) {}

  explicit SplitCompactor(const fst::Fst<Arc>& fst,
                          std::shared_ptr<SplitCompactor> /*unused*/ = nullptr,
                          std::vector<int>* state_map = nullptr)
      : SplitCompactor(Prepare(fst), state_map) {}

  SplitCompactor(FstData&& data, std::vector<int>* state_map)
      : state_offsets_(data.state_offsets, false),
        arc_store_(&weight_compactor_, data.arcs, false, 3),
        arc_types_(data.tree),
        non_tree_destinations_(data.non_tree_destinations, 3),
        final_weights_(&weight_compactor_, data.finals) {
    if (state_map != nullptr) *state_map = std::move(data.input_to_new);
  }

  SplitCompactor(const SplitCompactor& other)
      : state_offsets_(other.state_offsets_),
        arc_store_(other.arc_store_),
        arc_types_(other.arc_types_),
        non_tree_destinations_(other.non_tree_destinations_),
        final_weights_(other.final_weights_) {
    arc_store_.set_weight_compactor(&weight_compactor_);
    final_weights_.set_weight_compactor(&weight_compactor_);
  }
  SplitCompactor& operator=(const SplitCompactor&) = delete;

  static const std::string& Type() {
    static const std::string* const type =
        new std::string("split_compactor_" + Arc::Type() + "_" + WeightCompactor::Type());
    return *type;
  }

  StateId Start() const { return NumStates() > 0 ? 0 : fst::kNoStateId; }
  StateId NumStates() const { return static_cast<StateId>(state_offsets_.Size()) - 1; }
  size_t NumArcs() const { return state_offsets_.Get(state_offsets_.Size() - 1); }

  void SetState(StateId s, State* state) const {
    if (state->compactor_ == this && state->state_id_ == s) return;
    state->compactor_ = this;
    state->state_id_ = s;
    state->first_arc_ = state_offsets_.Get(s);
    state->num_arcs_ = state_offsets_.Get(s + 1) - state->first_arc_;
  }

  template <class A>
  bool IsCompatible(const fst::Fst<A>&) const {
    return true;
  }

  // States are renumbered and unreachable ones dropped, and weights may be
  // coarsened (float16 turns 65536 and above into Zero, which can end a
  // state's being final): only properties that such a change keeps are
  // passed on.
  uint64_t Properties(uint64_t props) const {
    constexpr uint64_t kKept = fst::kAcceptor | fst::kIDeterministic | fst::kODeterministic |
                               fst::kNoEpsilons | fst::kNoIEpsilons | fst::kNoOEpsilons |
                               fst::kILabelSorted | fst::kOLabelSorted | fst::kUnweighted |
                               fst::kAcyclic | fst::kInitialAcyclic |
                               fst::kUnweightedCycles;
    return (props & kKept) | fst::kAccessible;
  }

  bool Error() const { return false; }

  bool Write(std::ostream& strm, const fst::FstWriteOptions&) const {
    compact_io::WriteSectionStart(strm, kMagic, kVersion);
    if (!state_offsets_.Write(strm) || !arc_store_.Write(strm) || !arc_types_.Write(strm) ||
        !non_tree_destinations_.Write(strm) || !final_weights_.Write(strm)) {
      return false;
    }
    return !strm.fail() && !strm.bad();
  }

  static SplitCompactor* Read(std::istream& strm, const fst::FstReadOptions& opts,
                              const fst::FstHeader& hdr) {
    if (!compact_io::ReadSectionStart(strm, kMagic, kVersion)) return nullptr;
    const bool memory_map = opts.mode == fst::FstReadOptions::MAP;
    // The parts below replace those of an empty compactor.
    std::unique_ptr<SplitCompactor> compactor(new SplitCompactor());
    std::optional<EliasFanoArray> offsets = EliasFanoArray::Read(strm, memory_map, opts.source);
    if (!offsets) return nullptr;
    std::optional<ArcStore> arc_store =
        ArcStore::Read(&compactor->weight_compactor_, strm, memory_map, opts.source);
    if (!arc_store) return nullptr;
    std::optional<BitVectorArcTypeStore> arc_types = BitVectorArcTypeStore::Read(strm);
    if (!arc_types) return nullptr;
    std::optional<fst::ShrunkDataAndReader> non_tree = fst::ShrunkDataAndReader::Read(
        strm, memory_map, opts.source, (hdr.GetFlags() & fst::FstHeader::IS_ALIGNED) != 0);
    if (!non_tree) return nullptr;
    std::optional<FinalStore> finals =
        FinalStore::Read(strm, memory_map, opts.source, &compactor->weight_compactor_);
    if (!finals || strm.fail() || strm.bad()) return nullptr;
    compactor->state_offsets_ = *std::move(offsets);
    compactor->arc_store_ = *std::move(arc_store);
    compactor->arc_types_ = *std::move(arc_types);
    compactor->non_tree_destinations_ = *std::move(non_tree);
    compactor->final_weights_ = *std::move(finals);
    if (!compactor->Consistent(hdr)) return nullptr;
    return compactor.release();
  }

  // The sections fit together and match the header's counts.
  bool Consistent(const fst::FstHeader& hdr) const {
    const uint32_t offsets = state_offsets_.Size();
    if (offsets == 0 || offsets - 1 > static_cast<uint32_t>(std::numeric_limits<StateId>::max())) {
      return false;
    }
    const uint64_t num_states = offsets - 1;
    uint64_t previous = 0;
    for (uint32_t s = 0; s < offsets; ++s) {
      const uint64_t offset = state_offsets_.Get(s);
      if ((s == 0 && offset != 0) || offset < previous) return false;
      previous = offset;
    }
    const uint64_t num_arcs = previous;
    if (num_arcs > std::numeric_limits<uint32_t>::max()) return false;
    if (hdr.NumStates() != static_cast<int64_t>(num_states) ||
        hdr.NumArcs() != static_cast<int64_t>(num_arcs)) {
      return false;
    }
    // The tree is rooted at state 0, which OpenFst takes from the header,
    // as it takes the properties: one that claims an error answers no start.
    if (hdr.Start() != (num_states > 0 ? 0 : fst::kNoStateId)) return false;
    if ((hdr.Properties() & fst::kError) != 0) return false;
    if (!arc_store_.InBounds(static_cast<int64_t>(num_arcs))) return false;
    if (arc_types_.num_bits() != num_arcs) return false;
    const uint64_t tree_arcs = arc_types_.Rank1(num_arcs);
    if (tree_arcs + (num_states > 0 ? 1 : 0) != num_states) return false;
    const uint64_t non_tree = num_arcs - tree_arcs;
    if (!non_tree_destinations_.InBounds(static_cast<int64_t>(non_tree))) return false;
    for (uint64_t j = 0; j < non_tree; ++j) {
      if (non_tree_destinations_.Get(j) >= num_states) return false;
    }
    const EliasFanoArray& finals = final_weights_.states();
    previous = 0;
    for (uint32_t i = 0; i < finals.Size(); ++i) {
      const uint64_t state = finals.Get(i);
      if (state >= num_states || state < previous) return false;
      previous = state;
    }
    return final_weights_.CodesInBounds();
  }

  const EliasFanoArray& state_offsets() const { return state_offsets_; }
  const ArcStore& arc_store() const { return arc_store_; }
  const BitVectorArcTypeStore& arc_types() const { return arc_types_; }
  const fst::ShrunkDataAndReader& non_tree_destinations() const { return non_tree_destinations_; }
  const FinalStore& final_weights() const { return final_weights_; }

 private:
  static FstData Prepare(const fst::Fst<Arc>& fst) {
    BfsTreeData<Arc> bfs = BfsTreeVisit(fst);
    FstData data;
    data.new_to_input.resize(bfs.num_states);
    for (size_t s = 0; s < bfs.state_map.size(); ++s) {
      if (bfs.state_map[s] >= 0) data.new_to_input[bfs.state_map[s]] = static_cast<StateId>(s);
    }
    for (int32_t j = 0; j < bfs.num_states; ++j) {
      const StateId s = data.new_to_input[j];
      data.state_offsets.push_back(data.arcs.size());
      for (const auto& tagged : bfs.arcs[s]) {
        Arc arc = tagged.arc;
        arc.nextstate = bfs.state_map[arc.nextstate];
        data.arcs.push_back(arc);
        data.tree.push_back(tagged.tree);
        if (!tagged.tree) data.non_tree_destinations.push_back(arc.nextstate);
      }
      const Weight final_weight = fst.Final(s);
      if (!(final_weight == Weight::Zero())) data.finals.emplace_back(j, final_weight);
    }
    data.state_offsets.push_back(data.arcs.size());
    data.input_to_new = std::move(bfs.state_map);
    // States beyond the last one reached are not kept either.
    const size_t input_states = fst::CountStates(fst);
    if (data.input_to_new.size() < input_states) data.input_to_new.resize(input_states, -1);
    return data;
  }

  WeightCompactor weight_compactor_;
  EliasFanoArray state_offsets_;
  ArcStore arc_store_;
  BitVectorArcTypeStore arc_types_;
  fst::ShrunkDataAndReader non_tree_destinations_;
  FinalStore final_weights_;
};

}  // namespace speech

#endif  // TOLVA_SPEECH_PORTABLE_FST_COMPACT_SPLIT_COMPACTOR_H_
