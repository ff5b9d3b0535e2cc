// The generation model's breadth-first look-up: one breadth-first iterator
// per dictionary, merged in list order or best-first by ranking score, and
// one entry per word, full-word flag and input span.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/generation/word_score_interpolator.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace {

using EntryData = GenerationModelInterface::EntryData;

// Property bit 3 of a value payload marks a full word.
constexpr uint32_t kBfsFullWordProperty = 8;

// One dictionary's contribution to a breadth-first entry.
struct BfsContribution {
  int dictionary_type = 0;
  // The dictionary's own entry id shifted up, with the dictionary's index in the model in the low
  // 8 bits.
  uint64_t entry_id = 0;
  GenerationModelPayload payload;
  // Packed like entry_id, but the low bits hold the position among the merger's items. The two
  // differ once a dictionary was left out of the merger.
  uint64_t path_id = 0;
  float path_weight = 0;
  bool exact = false;
  bool full_word = true;
  bool setting_flag = true;
  uint32_t source_mask = 0;
};

// Folds one dictionary's reading of a word into the shared entry. Word identity, key score and
// path are chosen separately, so the result can name a word from one dictionary and a path from
// another.
void MergeBfsContribution(const BfsContribution& c, bool token_mode, EntryData* entry) {
  const float k = c.payload.key_score;
  const float v = c.payload.value_score;
  // Read before the switch, because the system case overwrites system_score and the later path
  // test needs to know whether an earlier system word was there.
  const bool had_system_score = HasEntryScore(entry->system_score);
  auto take_path = [&] {
    // The three fields describe one path and are replaced together, so that the weight and the
    // exact flag match the path id.
    entry->path_id = c.path_id;
    entry->path_weight = c.path_weight;
    entry->key_exact_match = c.exact;
  };
  // An exact key beats a prefix whatever the weights; between equals the
  // weight test decides.
  auto preferred = [&](bool weight_test) {
    // With differing flags the new path wins just when it is the exact one: an exact path of
    // weight -5 replaces a prefix path of weight -2.
    if (c.exact != entry->key_exact_match) return c.exact;
    return weight_test;
  };
  // User and optional words choose a path only while no system word did.
  auto take_path_unless_system = [&] {
    if (had_system_score) return;
    // A path id of 0 is read as no path chosen yet. Otherwise a strictly greater weight is needed,
    // so equal paths keep the first.
    if (entry->path_id == 0 || preferred(c.path_weight > entry->path_weight)) take_path();
  };
  switch (c.dictionary_type) {
    case kSystemDictionaryType:
      // Ties keep the first system dictionary.
      if (v > entry->system_score) {
        // Word id, payload ids and full-word flag follow the best value score together. The path
        // may still stay with another dictionary, since it is decided below.
        entry->entry_id = c.entry_id;
        entry->system_score = v;
        entry->payload_id = c.payload.payload_id;
        entry->payload_sub_id = c.payload.payload_sub_id;
        entry->full_word = c.full_word;
      }
      // The first system word takes over the key score and path even from a user word. Later ones
      // compare sums: key -1 with path -2 makes -3 and beats -2 with -2.
      if (!had_system_score ||
          preferred(k + c.path_weight > entry->key_score + entry->path_weight)) {
        entry->key_score = k;
        // user_score is held relative to the system key score, so a new key score means computing
        // it again. A user key score of -5 against a key score of -2 gives -3. The optional score
        // below follows the same rule.
        if (HasEntryScore(entry->user_key_score)) entry->user_score = entry->user_key_score - k;
        if (HasEntryScore(entry->optional_key_score)) {
          entry->optional_score = entry->optional_key_score - k;
        }
        take_path();
      }
      break;
    case kUserDictionaryType:
      // Runs before the path choice, which relies on had_system_score from the start of the
      // function and so is not swayed by what this call writes.
      MergeUserWordIntoEntry(
          c.payload, c.entry_id, c.full_word, token_mode,
          static_cast<int32_t>(c.entry_id & GenerationModel::kDictionaryIndexMask), entry);
      take_path_unless_system();
      break;
    case kOptionalDictionaryType:
      MergeOptionalWordIntoEntry(c.payload, c.entry_id, c.full_word, token_mode, entry);
      take_path_unless_system();
      break;
    // Other types leave scores and path alone but still add their property bits, setting flag and
    // source below.
    default:
      break;
  }
  entry->property_bits |= c.payload.property_bits;
  entry->setting_flag = entry->setting_flag || c.setting_flag;
  entry->source_mask |= c.source_mask;
}

}  // namespace

// The breadth-first iterators of all present dictionaries, fed in step and
// read one after the other, or best-first by their ranking scores.
class GenerationModel::BFSMergerIterator {
 public:
  struct Item {
    // Index in the model's dictionary list, used in entry ids. It is not the position in items_,
    // which path ids use.
    uint64_t dictionary_index = 0;
    int32_t dictionary_type = 0;
    // -1: every category.
    int32_t token_category = -1;
    int32_t data_source = 0;
    scoped_destroyable_ptr<DictionaryInterface::BFSIterator> iterator;
    // The dictionary and the setting are borrowed from the model, while the iterator above is
    // owned. The setting is null for a dictionary that has none.
    const DictionaryInterface* dictionary = nullptr;
    const DictionarySetting* setting = nullptr;
  };

  // current_ is declared before items_, so items.size() is read before the vector is moved from.
  // In the other order current_ would start at 0 and HasCurrent() would be true with nothing
  // prepared.
  BFSMergerIterator(bool heap_mode, std::vector<Item> items)
      : heap_mode_(heap_mode), current_(items.size()), items_(std::move(items)) {
    heap_.reserve(items_.size());
  }

  // Either side may be -1 to match everything: an input of category 2 reaches dictionaries of
  // category 2 and -1 but not of category 1.
  void Add(int category, const BFSIteratorInput& input) {
    for (Item& item : items_) {
      if (category == -1 || item.token_category == -1 || item.token_category == category) {
        item.iterator->Add(input);
      }
    }
    // What was prepared no longer stands once an input ends inside it.
    if (input.to <= prepared_position_) Unposition();
  }

  // Prepares each dictionary at the position, then picks where reading starts: the first item with
  // entries in list mode, the best-ranked one in heap mode.
  void PrepareEntries(int position) {
    heap_.clear();
    for (uint64_t i = 0; i < items_.size(); ++i) {
      items_[i].iterator->PrepareEntries(position);
      // An exhausted iterator stays out of the heap, since Less() asks heap members for the score
      // of their current entry.
      if (heap_mode_ && !items_[i].iterator->Done()) heap_.push_back(i);
    }
    prepared_position_ = position;
    if (!heap_mode_) {
      current_ = NextLiveItem(0);
      return;
    }
    if (heap_.empty()) {
      current_ = items_.size();
      return;
    }
    // Builds the heap from the last parent up to the root. With five items the parents are 1 and
    // then 0; leaves need no sifting.
    for (size_t parent = heap_.size() / 2; parent-- > 0;) SiftDown(parent);
    current_ = heap_.front();
  }

  // Iterators and pruners forget together, so that no pruner judges new paths by removed ones.
  // With position 2 prepared, a reset from 2 drops the current entry and a reset from 3 keeps it.
  void ResetFrom(int position) {
    for (Item& item : items_) item.iterator->ResetFrom(position);
    for (const std::unique_ptr<BFSPrunerInterface>& pruner : pruners_) {
      if (pruner != nullptr) pruner->ResetFrom(position);
    }
    if (prepared_position_ >= position) Unposition();
  }

  // Moves past the current entry.
  void NextEntry() {
    if (!HasCurrent()) return;
    DictionaryInterface::BFSIterator* it = items_[current_].iterator.get();
    it->Next();
    if (!heap_mode_) {
      // List mode exhausts one dictionary before moving on. Earlier items are already done, so the
      // search resumes after the current one.
      if (it->Done()) current_ = NextLiveItem(current_ + 1);
      return;
    }
    if (it->Done()) {
      // The last live item is a case of its own: popping it would leave an empty heap, and front()
      // below would be invalid.
      if (heap_.size() == 1) {
        Unposition();
        return;
      }
      heap_.front() = heap_.back();
      heap_.pop_back();
    }
    // The top's score changed or another item took its place.
    SiftDown(0);
    current_ = heap_.front();
  }

  // Gives each dictionary a pruner of its own. A null factory changes nothing, and a null pruner
  // leaves that dictionary's earlier one in force.
  void SetPrunerFactory(BFSPrunerFactoryInterface* factory) {
    if (factory == nullptr) return;
    pruners_.resize(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
      BFSPrunerInterface* pruner = factory->CreatePruner();
      if (pruner == nullptr) continue;
      // The iterator gets the new pruner before reset() deletes the old one, so it isn't left
      // pointing at a deleted pruner.
      items_[i].iterator->SetPruner(pruner);
      pruners_[i].reset(pruner);
    }
  }

  // Path ids name their item in the low 8 bits; null when there is none.
  const Item* ItemOfPath(uint64_t path_id) const {
    // Path id 1282 is 5 * 256 + 2: item 2, with status 5 left for the caller to shift out.
    const uint64_t index = path_id & kDictionaryIndexMask;
    return index < items_.size() ? &items_[index] : nullptr;
  }

  bool HasCurrent() const { return current_ < items_.size(); }
  // Only while HasCurrent().
  uint64_t current_index() const { return current_; }
  const Item& current() const { return items_[current_]; }

  void Destroy() { delete this; }

 private:
  void Unposition() {
    // An index equal to the item count is what HasCurrent() reads as no entry.
    current_ = items_.size();
    heap_.clear();
  }
  // Returns items_.size() when no item is left, which is also the no-entry value.
  uint64_t NextLiveItem(uint64_t from) const {
    while (from < items_.size() && items_[from].iterator->Done()) ++from;
    return from;
  }
  // The heap's order: the lower ranking score is less; on equal scores a
  // dictionary of partial words is less than one of full words.
  bool Less(uint64_t a, uint64_t b) const {
    const float score_a = items_[a].iterator->GetRankingScore();
    const float score_b = items_[b].iterator->GetRankingScore();
    if (score_a != score_b) return score_a < score_b;
    return !items_[a].dictionary->ValuesAreFullWords() && items_[b].dictionary->ValuesAreFullWords();
  }
  // Restores the heap below one node by swapping it with its greater child until neither child
  // outranks it. Equal items are not swapped.
  void SiftDown(size_t node) {
    const size_t size = heap_.size();
    for (size_t child = 2 * node + 1; child < size; child = 2 * node + 1) {
      if (child + 1 < size && Less(heap_[child], heap_[child + 1])) ++child;
      if (!Less(heap_[node], heap_[child])) return;
      std::swap(heap_[node], heap_[child]);
      node = child;
    }
  }

  const bool heap_mode_;
  // Last position given to PrepareEntries(), compared by Add() and ResetFrom() to tell whether the
  // current entry still stands.
  int32_t prepared_position_ = 0;
  uint64_t current_;
  std::vector<Item> items_;
  // Owns the pruners, parallel to items_ once a factory was set and empty before. A slot is null
  // where the factory made none.
  std::vector<std::unique_ptr<BFSPrunerInterface>> pruners_;
  // Indexes into items_, best-ranked at the front. Exhausted iterators are removed before any
  // sifting.
  std::vector<uint64_t> heap_;
};

// The entries of one position: every dictionary entry whose path ends
// there, folded by (word, full-word flag, span), in the merger's order.
class GenerationModel::BFSIteratorImpl : public ManagerIteratorBase<BFSMergerIterator>,
                                         public GenerationModelInterface::BFSIterator {
 public:
  // Starting capacity to spare early reallocations, not a limit on entries.
  static constexpr size_t kReservedEntries = 1024;

  // Takes the merger.
  BFSIteratorImpl(const GenerationModel* model, BFSMergerIterator* merger, bool token_mode,
                  int32_t max_entry_count)
      : ManagerIteratorBase(model, token_mode),
        merger_(merger),
        values_(model),
        max_entry_count_(max_entry_count) {
    entries_.reserve(kReservedEntries);
  }

  // Add() and ResetFrom() act on the merger alone. The folded entries stay as they are until the
  // next PrepareEntries().
  void Add(int token_category, const BFSIteratorInput& input) override {
    merger_->Add(token_category, input);
  }
  void PrepareEntries(int position) override;
  void ResetFrom(int position) override { merger_->ResetFrom(position); }
  bool GetReversedLatticeEdgePath(uint64_t path_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    const BFSMergerIterator::Item* item = merger_->ItemOfPath(path_id);
    // The low bits chose the item; the rest is the status id that the dictionary's own iterator
    // understands. An id naming no item gives false.
    return item != nullptr && item->iterator->GetReversedLatticeEdgePath(
                                  static_cast<uint32_t>(path_id >> kDictionaryIndexBits), path);
  }
  bool GetPathWeight(uint64_t path_id, float* weight) const override {
    const BFSMergerIterator::Item* item = merger_->ItemOfPath(path_id);
    return item != nullptr && item->iterator->GetPathWeight(
                                  static_cast<uint32_t>(path_id >> kDictionaryIndexBits), weight);
  }
  bool GetWord(std::string* word) const override {
    if (Done()) return false;
    // A null word just asks whether there is a current entry.
    if (word == nullptr) return true;
    const std::string* value = values_.ValueOf(entries_[cursor_].data.entry_id);
    if (value == nullptr) return false;
    *word = *value;
    return true;
  }
  bool GetEntryData(EntryData* entry) const override {
    if (Done()) return false;
    if (entry != nullptr) *entry = entries_[cursor_].data;
    return true;
  }
  bool Done() const override { return cursor_ >= entries_.size(); }
  void Next() override {
    if (!Done()) ++cursor_;
  }
  void SetPrunerFactory(BFSPrunerFactoryInterface* factory) override {
    merger_->SetPrunerFactory(factory);
  }

 private:
  struct Item {
    EntryData data;
    // Part of what makes entries equal: the same word over two spans stays two entries.
    lib::lattice::Range span;
    // Next entry with the same fingerprint, -1 at the end.
    int32_t next = -1;
  };

  size_t AppendEntry(const lib::lattice::Range& span) {
    entries_.push_back(Item{EntryData(), span, -1});
    return entries_.size() - 1;
  }
  size_t FindDupOrInsertEntry(const DictionaryInterface::BFSIterator& it, uint64_t entry_id,
                              bool full_word, const lib::lattice::Range& span);

  std::unique_ptr<BFSMergerIterator, DestroyDeleter> merger_;
  // Resolves entry ids to words and keeps, for each fingerprint, the index of its first entry in
  // entries_.
  GenerationValueIndex values_;
  std::vector<Item> entries_;
  size_t cursor_ = 0;
  // Below 1 means no limit.
  const int32_t max_entry_count_;
};

// Entries with the same 16-bit fingerprint form a chain through Item::next. The chain is walked
// for the same word, flag and span, and a miss is linked at its end.
size_t GenerationModel::BFSIteratorImpl::FindDupOrInsertEntry(
    const DictionaryInterface::BFSIterator& it, uint64_t entry_id, bool full_word,
    const lib::lattice::Range& span) {
  uint16_t fingerprint = 0;
  if (!it.GetValueFingerprint(&fingerprint)) {
    const std::string* value = values_.ValueOf(entry_id);
    // Nothing to tell the word by: it gets an entry of its own.
    if (value == nullptr) return AppendEntry(span);
    // Both sources must give a word the same fingerprint, or its copies from two dictionaries
    // would land in different chains and stay separate.
    fingerprint = dictionary_utils::Fingerprint16(*value);
  }
  int32_t index = values_.FirstEntry(fingerprint);
  if (index < 0) {
    // The size before the append is the index the new entry is about to get.
    values_.SetFirstEntry(fingerprint, static_cast<int32_t>(entries_.size()));
    return AppendEntry(span);
  }
  // Can be null even when the iterator gave a fingerprint. Nothing matches then, and the entry is
  // added at the end of the chain.
  const std::string* value = values_.ValueOf(entry_id);
  for (;;) {
    Item& item = entries_[index];
    if (value != nullptr && item.span == span && item.data.full_word == full_word) {
      // Different words can share a 16-bit fingerprint, so the words themselves are compared,
      // after the cheaper span and flag tests.
      const std::string* other = values_.ValueOf(item.data.entry_id);
      if (other != nullptr && *other == *value) {
        // Two entries of one dictionary can fold together and still count as a single source; a
        // different index in the low bits ends that.
        if ((item.data.entry_id & kDictionaryIndexMask) != (entry_id & kDictionaryIndexMask)) {
          item.data.single_source = false;
        }
        return static_cast<size_t>(index);
      }
    }
    if (item.next < 0) break;
    index = item.next;
  }
  const size_t appended = AppendEntry(span);
  // AppendEntry() may reallocate the vector, so the chain's tail is reached again by index and not
  // through a reference taken earlier.
  entries_[index].next = static_cast<int32_t>(appended);
  return appended;
}

void GenerationModel::BFSIteratorImpl::PrepareEntries(int position) {
  merger_->PrepareEntries(position);
  entries_.clear();
  // The index holds positions in entries_, so both must be emptied together.
  values_.Clear();
  cursor_ = 0;
  if (max_entry_count_ >= 1) entries_.reserve(static_cast<size_t>(max_entry_count_));
  const size_t limit = max_entry_count_ >= 1 ? static_cast<size_t>(max_entry_count_) : SIZE_MAX;

  // Consecutive entries of one path share its span and weight.
  bool have_path = false;
  uint64_t last_path_id = 0;
  lib::lattice::Range span;
  float path_weight = 0;
  // Reading stops once the limit is filled. With a limit of 1 the first usable entry ends the
  // loop, and later copies of that word are not folded in.
  for (; merger_->HasCurrent() && entries_.size() < limit; merger_->NextEntry()) {
    const BFSMergerIterator::Item& item = merger_->current();
    const DictionaryInterface::BFSIterator& it = *item.iterator;
    uint64_t local_id = 0;
    if (!it.GetEntryId(&local_id)) continue;

    BfsContribution c;
    c.dictionary_type = item.dictionary_type;
    // Local id 5 of dictionary 2 becomes 5 * 256 + 2 = 1282.
    c.entry_id = (local_id << kDictionaryIndexBits) | item.dictionary_index;
    uint32_t status = 0;
    const bool has_status = it.GetStatusId(&status);
    // Widened before the shift, or the top 8 bits of a 32-bit status would be lost. The low bits
    // take the merger's item position because ItemOfPath() looks them up in items_.
    c.path_id = (uint64_t{status} << kDictionaryIndexBits) | merger_->current_index();
    if (!has_status) {
      // No path to name: the entry stands alone with an empty span.
      span = lib::lattice::Range();
      path_weight = 0;
      have_path = false;
    } else if (!have_path || c.path_id != last_path_id) {
      // Cleared first, so the previous path's span and weight can't carry over if the calls below
      // leave them unset.
      span = lib::lattice::Range();
      path_weight = 0;
      it.GetPathRange(status, &span);
      it.GetPathWeight(status, &path_weight);
      have_path = true;
      last_path_id = c.path_id;
    }
    c.path_weight = path_weight;
    c.payload = TryParsePayload(it, item.dictionary_type, /*read_key_payload=*/true);
    // Either the whole dictionary holds full words, or bit 3 of this entry's properties marks it
    // as one.
    c.full_word = item.dictionary->ValuesAreFullWords() ||
                  (c.payload.property_bits & kBfsFullWordProperty) != 0;
    c.exact = it.IsKeyExactMatch();
    // A dictionary without a setting counts as having the flag on.
    c.setting_flag = item.setting == nullptr || item.setting->field_6();
    c.source_mask = ConvertDataSourceTypeToMask(item.data_source);

    // An entry without a status skips the fingerprint chain, so later entries can't fold into it
    // either.
    const size_t index =
        has_status ? FindDupOrInsertEntry(it, c.entry_id, c.full_word, span) : AppendEntry(span);
    MergeBfsContribution(c, token_mode_, &entries_[index].data);
  }
  // Runs after all contributions are merged, since a later dictionary can still change the scores.
  // The list order stays that of the merger.
  for (Item& entry : entries_) model_->InterpolateWordScore(&entry.data);
}

GenerationModel::BFSMergerIterator* GenerationModel::GetBFSMergerIterator(
    const BFSIteratorOptions& options, bool token_mode) const {
  // Best-first order is used just for token look-up with a positive limit; otherwise dictionaries
  // are read in list order.
  const bool ranked = token_mode && options.max_entry_count > 0;
  // The ranking functions below capture this raw pointer, so the iterators depend on the model's
  // quantizer staying alive.
  const Quantizer* quantizer = quantizer_.get();
  std::vector<BFSMergerIterator::Item> items;
  for (int i = 0; i < GetDictionaryNumber(); ++i) {
    const DictionaryInterface* dict = dictionary(i);
    if (dict == nullptr) continue;
    // A fresh copy for each dictionary keeps one dictionary's setting from reaching the next.
    DictionaryInterface::BFSIteratorOptions dict_options = options;
    const DictionarySetting* setting = GetDictionarySetting(i);
    if (setting != nullptr) {
      // The stricter minimum wins: a caller's 2 and a setting's 3 give 3.
      dict_options.min_prefix_input_units =
          std::max(dict_options.min_prefix_input_units, setting->min_prefix_length());
      dict_options.restrict_root_starts = setting->field_5();
      dict_options.max_multi_edge_entries = static_cast<int32_t>(setting->field_7());
    }
    if (ranked && dictionary_types_[i] == kSystemDictionaryType) {
      // Best-first by the entry's own scores: minus the key and word costs.
      dict_options.ranking_score_function = [quantizer](const MemoryChunk& key_value_payload,
                                                        const MemoryChunk& value_payload) {
        if (value_payload.GetSize() == 0) return 0.0f;
        // A missing key payload costs nothing. A key cost of 1.5 and a word cost of 2 rank at
        // -3.5, so cheaper entries come first.
        const float key_cost = key_value_payload.GetSize() == 0
                                   ? 0.0f
                                   : quantizer->Decode(key_value_payload.GetConstBasePointer()[0]);
        return -key_cost - quantizer->Decode(value_payload.GetConstBasePointer()[0]);
      };
    }
    DictionaryInterface::BFSIterator* it = token_mode ? dict->GetBFSKeyIterator(dict_options)
                                                      : dict->GetBFSValueIterator(dict_options);
    // A dictionary that doesn't offer this look-up is left out, after which item positions and
    // dictionary indexes no longer agree.
    if (it == nullptr) continue;
    BFSMergerIterator::Item item;
    item.dictionary_index = static_cast<uint64_t>(i);
    item.dictionary_type = dictionary_types_[i];
    item.token_category = dict->GetSupportedTokenCategory();
    item.data_source = data_sources_[i];
    item.iterator.reset(it);
    item.dictionary = dict;
    item.setting = setting;
    items.push_back(std::move(item));
  }
  return new BFSMergerIterator(ranked, std::move(items));
}

GenerationModelInterface::BFSIterator* GenerationModel::GetBFSTokenIterator(
    const BFSIteratorOptions& options) const {
  return new BFSIteratorImpl(this, GetBFSMergerIterator(options, /*token_mode=*/true),
                             /*token_mode=*/true, options.max_entry_count);
}

GenerationModelInterface::BFSIterator* GenerationModel::GetBFSWordIterator(
    const BFSIteratorOptions& options) const {
  // Word look-up is not ranked, so a limit here keeps the first entries in list order and not the
  // best-scored.
  return new BFSIteratorImpl(this, GetBFSMergerIterator(options, /*token_mode=*/false),
                             /*token_mode=*/false, options.max_entry_count);
}

}  // namespace i18n_input::engine::hmm
