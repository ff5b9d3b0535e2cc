/*
 * Scores each step of a phrase-based search with a target-side n-gram model and with a reordering
 * charge. For the language model, the constructor files set-ups by target language, Preset picks
 * the one for the chart, and Reset turns the chart's target words into model ids and empties the
 * history cache. GetFFScores then reads those ids and the old state and writes the next state.
 * That order matters: Reset stops the process without a Preset, and a state number means nothing
 * once the cache is cleared. The distortion feature needs no set-up, because its whole history is
 * packed into the state word.
 */
#include "nlp/kestrin/mobile/offline_feature_functions.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "absl/hash/hash.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language_utils.h"
#include "nlp/kestrin/mt/ff_spec_extensions.pb.h"
#include "nlp/kestrin/nlp/config.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"

namespace kestrin_mt {
namespace {

constexpr uint32_t kSentenceStartId = 0;
constexpr uint32_t kSentenceEndId = 1;

}  // namespace

size_t NgramCache::Hash::operator()(const std::vector<uint32_t>& ngram) const {
  return absl::HashOf(ngram);
}

void NgramCache::NgramToState(const std::vector<uint32_t>& ngram, uint64_t* state) {
  CHECK(state != nullptr) << "state != nullptr";
  // The next free number is only an offer: emplace drops it when the sequence is already known and
  // hands back the old entry.
  const auto [it, inserted] = ngram_to_state_.emplace(ngram, state_to_ngram_.size());
  // The table points at the key inside the map instead of copying it. That relies on node_hash_map
  // keeping its elements in place as it grows, which a flat map would not do.
  if (inserted) state_to_ngram_.push_back(&it->first);
  *state = it->second;
  CHECK(state_to_ngram_.size() == ngram_to_state_.size())
      << "state_to_ngram_.size() == ngram_to_state_.size()";
}

bool NgramCache::StateToNgram(uint64_t state, std::vector<uint32_t>* ngram) const {
  CHECK(ngram != nullptr) << "ngram != nullptr";
  // Numbers are issued densely from 0, so one bound check tells whether a state exists.
  if (state >= state_to_ngram_.size()) return false;
  *ngram = *state_to_ngram_[state];
  return true;
}

void NgramCache::Clear() {
  // Both containers have to be emptied together, because the table's pointers lead into the map's
  // keys. Numbering then restarts at 0.
  ngram_to_state_.clear();
  state_to_ngram_.clear();
}

OfflineLM::OfflineLM(const FFSpec_FF& spec)
    : FeatureFunction(spec), ngram_cache_(std::make_unique<NgramCache>()) {
  std::set<i18n::languages::Language> seen;
  for (const FFSpec_FF_Config& config : spec_.config()) {
    absl::StatusOr<kestrin_nlp::Config> pair = kestrin_nlp::Config::Parse(config.label());
    if (!pair.ok()) {
      // Only the first failure is kept; later configurations are still tried, so one bad entry
      // does not cost the other languages their set-up.
      if (status_.ok()) status_ = pair.status();
      continue;
    }
    // The language is claimed before SetUp runs, so a refused first configuration is not replaced
    // by a later one for the same language.
    if (!seen.insert(pair->trg_lang()).second) continue;
    absl::Status set_up = SetUp(config, pair->trg_lang());
    if (!set_up.ok()) {
      LOG(ERROR) << set_up.message();
      if (status_.ok()) status_ = std::move(set_up);
    }
  }
}

OfflineLM::~OfflineLM() {
  for (auto& [language, setup] : setups_) {
    // The unique_ptr frees the set-up but not the raw model pointer inside it, hence the separate
    // delete for an owned model.
    if (setup->owned) delete setup->lm;
  }
}

absl::Status OfflineLM::SetUp(const FFSpec_FF_Config& config,
                              i18n::languages::Language language) {
  const FFOfflineLmSpec& lm_spec = config.GetExtension(ff_offline_lm_spec);
  const std::string where = absl::StrCat("offline lm for ", LanguageName(language), ": ");
  // Equal flags mean both fields are set or neither is, and both cases are refused.
  if (lm_spec.has_lm_file() == lm_spec.has_lm_pointer()) {
    return absl::InvalidArgumentError(
        absl::StrCat(where, "exactly one of lm_file and lm_pointer must be set"));
  }
  if (lm_spec.has_lm_file()) {
    return absl::UnimplementedError(absl::StrCat(where, "No file support for mobile"));
  }
  const std::string& pointer = lm_spec.lm_pointer();
  if (pointer.size() != sizeof(void*)) {
    return absl::InvalidArgumentError(
        absl::StrCat(where, "lm_pointer holds ", pointer.size(), " bytes, not ", sizeof(void*)));
  }
  const void* handle = nullptr;
  // The handle travels as raw bytes in a string, whose buffer promises no pointer alignment, so it
  // is copied out rather than cast. The size check above keeps the copy within the string.
  std::memcpy(&handle, pointer.data(), sizeof(handle));
  absl::string_view block;
  // A null handle is refused like any other that names no live model.
  if (handle == nullptr || !nlp_pomar::mobile::FindLiveModelBlock(handle, &block) ||
      block.size() != sizeof(OfflineLMApproxMap)) {
    return absl::InvalidArgumentError(
        absl::StrCat(where, "lm_pointer names no live language model"));
  }
  auto setup = std::make_unique<OfflineLMSetup>();
  // The model is read in place, not copied, so the block must outlive this feature. The exact size
  // check above is what justifies the cast.
  setup->lm = reinterpret_cast<const OfflineLMApproxMap*>(block.data());
  setup->owned = false;

  const ProdLMMetaData& metadata = setup->lm->metadata();
  // A negative order in the metadata becomes 0 before the unsigned cast; otherwise it would turn
  // into a huge order and pass the checks below.
  const uint32_t max_order = static_cast<uint32_t>(std::max(0, metadata.maxorder()));
  setup->ngram_order = max_order;
  // Zero asks for the model's own order; a lower value shortens the history, and a higher one is
  // refused.
  if (lm_spec.ngram_order() != 0) {
    if (lm_spec.ngram_order() > max_order) {
      return absl::InvalidArgumentError(absl::StrCat(where, "ngram_order ", lm_spec.ngram_order(),
                                                     " exceeds the model's ", max_order));
    }
    setup->ngram_order = lm_spec.ngram_order();
  }
  if (setup->ngram_order < 1) {
    return absl::InvalidArgumentError(absl::StrCat(where, "the model has no n-gram order"));
  }
  if (!metadata.has_fingerprint_vocabinfo()) {
    return absl::InvalidArgumentError(
        absl::StrCat(where, "the model carries no fingerprint vocabulary information"));
  }
  if (!setup->word_ids.Initialize(metadata.fingerprint_vocabinfo())) {
    return absl::InvalidArgumentError(
        absl::StrCat(where, "the model's fingerprint vocabulary information is refused"));
  }
  LOG(INFO) << "offline lm loaded for language: " << LanguageName(language);
  // Filing comes last, so an early return above leaves the language without a set-up.
  setups_.emplace(language, std::move(setup));
  return absl::OkStatus();
}

void OfflineLM::Preset(const Chart* chart) {
  const kestrin_nlp::Config& config = chart->pt()->config();
  const auto found = setups_.find(config.trg_lang());
  CHECK(found != setups_.end()) << "Map key not found: " << LanguageName(config.trg_lang());
  setup_ = found->second.get();
}

// Must run again for each sentence, since both the word ids and the states belong to the chart's
// current tablet.
void OfflineLM::Reset(const Chart* chart, uint64_t* states) {
  CHECK(setup_ != nullptr) << "Reset before Preset";
  word_ids_.clear();
  for (const auto& [src, options] : chart->pt()->phrases()) {
    for (const auto& [trg, score] : options) {
      // The key is the phrase's address inside the chart's tablet, so scoring must be given edges
      // that point to these same objects, not to equal copies.
      std::vector<uint32_t>& ids = word_ids_[&trg];
      ids.reserve(trg.words.size());
      for (const std::string& word : trg.words) ids.push_back(setup_->word_ids.WordToId(word));
    }
  }
  // The closing pseudo phrase is not among the tablet's phrases, so it gets its entry here, with
  // the sentence-end id set directly.
  word_ids_[chart->final().trg_phrase] = {kSentenceEndId};
  ngram_cache_->Clear();
  // With order 1 there is no history to keep, and the state word is left untouched.
  if (setup_->ngram_order >= 2) ngram_cache_->NgramToState({kSentenceStartId}, &states[0]);
}

// Joins the remembered history and the phrase's ids, looks up the longest n-gram ending at each
// new word, and interns the tail as the next state.
FFScores OfflineLM::GetFFScores(const uint64_t* old_states, const void* context,
                                FFSpec_Mode /*mode*/, uint64_t* new_states) const {
  const ChartEdge* edge = static_cast<const ChartEdge*>(context);
  const uint32_t order = setup_->ngram_order;
  std::vector<uint32_t> ids;
  if (order >= 2) {
    CHECK(ngram_cache_->StateToNgram(*old_states, &ids))
        << "ngram_cache_->StateToNgram(*old_states, &word_ids)";
  }
  const size_t history = ids.size();
  CHECK(history < order) << "history_length < setup_->ngram_order";
  const auto found = word_ids_.find(edge->trg_phrase);
  CHECK(found != word_ids_.end()) << "iter != word_ids_.end() " << *edge;
  ids.insert(ids.end(), found->second.begin(), found->second.end());

  FFScores values(3, 0.0f);
  for (size_t i = history; i < ids.size(); ++i) {
    // With order 3 and ids [x, y, 1], where x and y are history, i = 2 gives n = 3 and the look-up
    // starts at index 0.
    const size_t n = std::min<size_t>(i + 1, order);
    int nwords_found = 0;
    float score = 0;
    const bool found = setup_->lm->LookupWithBackoff(&ids[i + 1 - n], static_cast<int>(n),
                                                     &nwords_found, &score);
    // A found n-gram matches 1 to n words, a missing one none: anything
    // else is a damaged model, and the word counts as unknown.
    if (found ? nwords_found < 1 || static_cast<size_t>(nwords_found) > n : nwords_found != 0) {
      Fail(absl::DataLossError(absl::StrCat(
          "the language model answers a look-up of ", n, " words as ",
          found ? "found" : "not found", " with ", nwords_found, " words matched")));
      // The loop carries on after the fault. Zeroing the count keeps n - nwords_found from going
      // outside 0 to n.
      nwords_found = 0;
    } else if (found) {
      values[0] += score;
    }
    if (nwords_found == 0) values[2] += 1;
    // Each word of context that could not be used counts once: a 3-word look-up matched with 2
    // words adds 1, and an unknown word adds the full n.
    values[1] += static_cast<float>(n - nwords_found);
  }
  if (order >= 2) {
    // At most order - 1 ids are kept, which is what the history check above relies on. With order
    // 3, [0, x, y] leaves [x, y].
    const size_t keep = std::min<size_t>(ids.size(), order - 1);
    ngram_cache_->NgramToState(std::vector<uint32_t>(ids.end() - keep, ids.end()), &new_states[0]);
  }
  return values;
}

FFScores OfflineDistortionPenalty::GetFFScores(const uint64_t* old_states, const void* context,
                                               FFSpec_Mode /*mode*/, uint64_t* new_states) const {
  const ChartEdge* edge = static_cast<const ChartEdge*>(context);
  const uint64_t old_state = old_states[0];
  const int s = edge->span.begin;
  const int e = edge->span.end;
  // An empty span covers nothing, so it costs nothing and must not move the last end.
  if (e == s) {
    new_states[0] = old_state;
    return FFScores{0.0f};
  }
  const int p = static_cast<int>(old_state & 0xFFFF);
  const int g = static_cast<int>((old_state >> 16) & 0xFFFF);
  const uint32_t mask = static_cast<uint32_t>(old_state >> 32);
  float value = 0;
  // Tested first because filling the first gap is free even when it means jumping back behind the
  // last end.
  if (s == g) {
    value = 0;
  } else if (s < p) {
    value = 2.0f * static_cast<float>(e - s);
  } else if (p > g) {
    value = 2.0f * static_cast<float>(e - p);
  } else {
    value = 2.0f * static_cast<float>(e - g);
  }
  new_states[0] = NewState(mask, static_cast<uint16_t>(g), static_cast<uint16_t>(s),
                           static_cast<uint16_t>(e));
  return FFScores{value};
}

// Bit k of the mask stands for the word at gap + k. A phrase starting before the gap changes only
// the last end.
uint64_t OfflineDistortionPenalty::NewState(uint32_t mask, uint16_t gap, uint16_t start,
                                            uint16_t end) {
  uint64_t wide = mask;
  if (start > gap) {
    // Computed in 64 bits: words beyond the 32-word window fall off below.
    const int length = end - start;
    const int offset = start - gap;
    const uint64_t run = length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
    if (offset < 64) wide |= run << offset;
  } else if (start == gap) {
    const int shift = end - start;
    // Moving the gap to the phrase's end drops the bits passed over; a shift of 64 or more would
    // be undefined, so it yields 0 directly.
    wide = shift >= 64 ? 0 : wide >> shift;
    gap = end;
  }
  uint32_t kept = static_cast<uint32_t>(wide);
  // Words already covered right after the gap are absorbed, so the gap again names an uncovered
  // word. Filling 2-4 with mask 0b1100 leaves 0b11 and gap 4, and the loop ends at gap 6 with an
  // empty mask.
  while ((kept & 1) != 0) {
    kept >>= 1;
    ++gap;
  }
  return (uint64_t{kept} << 32) | (uint64_t{gap} << 16) | end;
}

namespace {

// The upper-case names registered below match what each class returns from GetFFName.
constexpr char kRegisteringFile[] = "nlp/kestrin/mobile/offline_feature_functions";

::kestrin::base::RegistererWrapper<FeatureFunctionRegisterer> offline_lm_registration(
    "OfflineLM", "OFFLINE_LM", kRegisteringFile, 1, &FeatureFunctionClasses::Create<OfflineLM>);
::kestrin::base::RegistererWrapper<FeatureFunctionRegisterer> offline_distortion_registration(
    "OfflineDistortionPenalty", "OFFLINE_DISTORTION", kRegisteringFile, 1,
    &FeatureFunctionClasses::Create<OfflineDistortionPenalty>);

}  // namespace
}  // namespace kestrin_mt
