// The generation model's depth-first look-ups: the merger over the
// dictionaries' own iterators, the entry manager that folds their entries
// by word, and the exact word look-up.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/generation/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/generation/word_score_interpolator.h"
#include "i18n/input/engine/hmm/public/dictionary_utils.h"
#include "i18n/input/engine/lib/coding_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace {

using EntryData = GenerationModelInterface::EntryData;

// The low bits of an entry id name the dictionary it came from. With 8 index bits, id 1282 is 5 *
// 256 + 2, so it belongs to dictionary 2.
uint64_t DfsDictionaryIndexOf(uint64_t entry_id) {
  return entry_id & GenerationModel::kDictionaryIndexMask;
}

// The model's entry id of the iterator's current entry; `fallback` when the
// dictionary gives none.
uint64_t DfsEntryIdOf(const DictionaryInterface::Iterator& it, uint64_t dictionary_index,
                      uint64_t fallback) {
  // The dictionary's own id goes above the index bits, so equal local ids from two dictionaries
  // still give different entry ids: local id 5 becomes 1282 in dictionary 2 and 1283 in dictionary
  // 3.
  uint64_t local_id = 0;
  if (!it.GetEntryId(&local_id)) return fallback;
  return (local_id << GenerationModel::kDictionaryIndexBits) |
         (dictionary_index & GenerationModel::kDictionaryIndexMask);
}

// One dictionary's contribution to a depth-first entry.
struct DfsContribution {
  int dictionary_type = 0;
  // Stays invalid when the dictionary supplies no id. Such an entry has no value to look up, so
  // GetWord fails on it and later words are not matched against it.
  uint64_t entry_id = EntryData::kInvalidEntryId;
  uint64_t dictionary_index = 0;
  bool full_word = true;
  bool key_exact_match = true;
  GenerationModelPayload payload;
};

// Folds one dictionary's scores into the entry already chosen for its word. The result depends on
// the order of calls, which is the order of the model's dictionary list.
void MergeDfsContribution(const DfsContribution& c, bool token_mode, EntryData* entry) {
  const float k = c.payload.key_score;
  const float v = c.payload.value_score;
  switch (c.dictionary_type) {
    // The value score decides first and the key score only splits equal values. An equal value
    // with a lower key score therefore leaves the earlier record in place. Id, payload and scores
    // are replaced together so that they describe one dictionary.
    case kSystemDictionaryType:
      // Ties go to the later system dictionary.
      if (v > entry->system_score || (v == entry->system_score && k >= entry->key_score)) {
        entry->entry_id = c.entry_id;
        entry->payload_id = c.payload.payload_id;
        entry->payload_sub_id = c.payload.payload_sub_id;
        entry->full_word = c.full_word;
        entry->key_exact_match = c.key_exact_match;
        entry->key_score = k;
        entry->system_score = v;
        // The user and optional scores are kept relative to the entry's key score, so a new key
        // score means deriving them again. With a user key score of -1 and k = -3, user_score
        // becomes 2. Without this step they would still be relative to the replaced key.
        if (HasEntryScore(entry->user_key_score)) entry->user_score = entry->user_key_score - k;
        if (HasEntryScore(entry->optional_key_score)) {
          entry->optional_score = entry->optional_key_score - k;
        }
      }
      break;
    case kUserDictionaryType:
      MergeUserWordIntoEntry(c.payload, c.entry_id, c.full_word, token_mode,
                             static_cast<int32_t>(c.dictionary_index), entry);
      break;
    case kOptionalDictionaryType:
      MergeOptionalWordIntoEntry(c.payload, c.entry_id, c.full_word, token_mode, entry);
      break;
    // A type outside the three above takes no part in scoring and leaves the entry id alone; only
    // the property bits below are added.
    default:
      break;
  }
  // Bits accumulate whether or not this contribution won the comparison above: 0x01 and 0x04 give
  // 0x05.
  entry->property_bits |= c.payload.property_bits;
}

}  // namespace

// ---- Merger ----

GenerationModel::DFSMergerIterator::DFSMergerIterator(std::vector<Item> items,
                                                      DictionaryInterface::LookupType lookup_type)
    : current_(items.size()), items_(std::move(items)), lookup_type_(lookup_type) {}

GenerationModel::DFSMergerIterator::~DFSMergerIterator() = default;

// Offers the segment to the iterators that have followed the whole query so far. The depth grows
// if at least one accepts; the ones that refuse stay a level behind and are passed over until Pop
// brings the depth back to theirs.
bool GenerationModel::DFSMergerIterator::Push(int category, absl::string_view segment) {
  bool accepted = false;
  for (Item& item : items_) {
    if (item.iterator->GetNumQuerySegments() != depth_) continue;
    // A category of -1 on either side matches anything, so a dictionary is skipped only when both
    // sides name a category and the two differ.
    if (category != -1 && item.token_category != -1 && item.token_category != category) continue;
    if (item.iterator->Push(segment)) accepted = true;
  }
  if (accepted) ++depth_;
  // Rewinds even after a refused push, because SeekValidItem only moves forward from current_.
  current_ = 0;
  SeekValidItem();
  return accepted;
}

// Only iterators deeper than the new depth are popped; one that refused the last segment is
// already there, and popping it too would put it out of step. current_ is not moved: the iterators
// built on the merger drop their own position on Pop and read it again only after a Push, which
// rewinds it.
bool GenerationModel::DFSMergerIterator::Pop() {
  if (depth_ == 0) return false;
  --depth_;
  for (Item& item : items_) {
    if (item.iterator->GetNumQuerySegments() > depth_) item.iterator->Pop();
  }
  return true;
}

void GenerationModel::DFSMergerIterator::Reset() {
  for (Item& item : items_) item.iterator->Reset();
  depth_ = 0;
  current_ = 0;
}

// Uses up one dictionary before moving to the next, so entries arrive in dictionary list order.
// The merge rules for ties and for the first source rely on that order.
void GenerationModel::DFSMergerIterator::NextEntry() {
  if (!HasCurrent()) return;
  DictionaryInterface::Iterator* it = items_[current_].iterator.get();
  it->Next();
  if (it->Done()) SeekValidItem();
}

// Stops at the first iterator from current_ onwards that is level with the query and has entries
// left. If there is none, current_ ends at items_.size().
void GenerationModel::DFSMergerIterator::SeekValidItem() {
  while (current_ < items_.size()) {
    const DictionaryInterface::Iterator& it = *items_[current_].iterator;
    if (it.GetNumQuerySegments() == depth_ && !it.Done()) return;
    ++current_;
  }
}

// Looks up by key in token mode and by word otherwise. The caller takes ownership of the result.
GenerationModel::DFSMergerIterator* GenerationModel::GetDFSMergerIterator(
    DictionaryInterface::LookupType lookup, bool token_mode) const {
  std::vector<DFSMergerIterator::Item> items;
  for (size_t i = 0; i < dictionary_ptrs_.size(); ++i) {
    const DictionaryInterface* dict = dictionary_ptrs_[i];
    if (dict == nullptr) continue;
    DictionaryInterface::Iterator* it =
        token_mode ? dict->GetKeyIterator(lookup) : dict->GetValueIterator(lookup);
    if (it == nullptr) continue;
    DFSMergerIterator::Item item;
    // The index is the slot in the model's list, not the position in items. The two differ once a
    // slot is skipped above, and entry ids have to be built from the slot.
    item.dictionary_index = i;
    item.dictionary_type = dictionary_types_[i];
    item.data_source = data_sources_[i];
    item.token_category = dict->GetSupportedTokenCategory();
    item.iterator.reset(it);
    item.dictionary = dict;
    items.push_back(std::move(item));
  }
  return new DFSMergerIterator(std::move(items), lookup);
}

// ---- Entry manager ----

GenerationModel::DFSManagerIterator::DFSManagerIterator(const GenerationModel* model,
                                                        DFSMergerIterator* merger,
                                                        bool token_mode)
    : ManagerIteratorBase(model, token_mode),
      merger_(merger),
      values_(model) {
  // Clearing a vector keeps its capacity, so this one reservation also serves later pushes until a
  // look-up needs more than kReservedEntries.
  entries_.reserve(kReservedEntries);
}

GenerationModel::DFSManagerIterator::~DFSManagerIterator() = default;

// A refused push returns before anything is rebuilt, so the entries and cursor of the last
// accepted push stay as they were.
bool GenerationModel::DFSManagerIterator::Push(int category, absl::string_view segment) {
  if (!merger_->Push(category, segment)) return false;
  PrepareMatchedEntries();
  return true;
}

// Moving the cursor to the end makes Done() true. The entries of the shorter query are not built
// again; the next accepted push fills the list anew.
bool GenerationModel::DFSManagerIterator::Pop() {
  cursor_ = static_cast<int32_t>(entries_.size());
  return merger_->Pop();
}

bool GenerationModel::DFSManagerIterator::Done() const {
  return cursor_ >= static_cast<int32_t>(entries_.size());
}

void GenerationModel::DFSManagerIterator::Next() {
  if (!Done()) ++cursor_;
}

bool GenerationModel::DFSManagerIterator::GetEntryData(EntryData* entry) const {
  if (Done()) return false;
  if (entry != nullptr) *entry = entries_[cursor_].data;
  return true;
}

// Fails for an entry whose id leads to no value, such as one given only by a dictionary of unknown
// type. With a null `word` only the position is checked, not the value.
bool GenerationModel::DFSManagerIterator::GetWord(std::string* word) const {
  if (Done()) return false;
  if (word == nullptr) return true;
  const std::string* value = values_.ValueOf(entries_[cursor_].data.entry_id);
  if (value == nullptr) return false;
  *word = *value;
  return true;
}

// Reads the key of the dictionary that the entry id names, so an entry merged from several
// dictionaries gives one key. The ids are appended to what the caller's vector holds, and whatever
// was decoded is appended even when the result is false.
bool GenerationModel::DFSManagerIterator::GetTokenIds(std::vector<uint64_t>* token_ids) const {
  if (Done()) return false;
  std::string key;
  if (!model_->GetKey(entries_[cursor_].data.entry_id, &key)) return false;
  std::vector<uint32_t> ids;
  const bool decoded = coding_utils::DecodeUint32sFromString(key, &ids);
  if (token_ids != nullptr) token_ids->insert(token_ids->end(), ids.begin(), ids.end());
  return decoded;
}

void GenerationModel::DFSManagerIterator::Reset() {
  merger_->Reset();
  ClearEntries();
  cursor_ = 0;
}

// The value store keeps chain heads that are indexes into entries_, so both are emptied together;
// a head left behind would point at an entry that is gone.
void GenerationModel::DFSManagerIterator::ClearEntries() {
  values_.Clear();
  entries_.clear();
}

// Walks the chain of entries sharing a fingerprint and compares the words themselves, since
// different words can have the same 16-bit fingerprint. Full words and pieces never match each
// other. `tail` ends on the last entry visited, which lets the caller append without starting
// over.
int32_t GenerationModel::DFSManagerIterator::FindMatchedItem(int32_t head, bool full_word,
                                                             const std::string& value,
                                                             int32_t* tail) const {
  for (int32_t i = head; i != -1; i = entries_[i].next) {
    *tail = i;
    const EntryData& data = entries_[i].data;
    if (data.full_word != full_word) continue;
    const std::string* other = values_.ValueOf(data.entry_id);
    if (other != nullptr && *other == value) return i;
  }
  return -1;
}

// Drains the merger after a push and groups its entries by word and full-word kind. The
// fingerprint picks a chain, the word is compared only if that chain already exists, and the entry
// found or created then takes the contribution.
void GenerationModel::DFSManagerIterator::PrepareMatchedEntries() {
  ClearEntries();
  cursor_ = 0;
  const bool exact = merger_->lookup_type() == DictionaryInterface::kExactMatch;
  while (merger_->HasCurrent()) {
    DFSMergerIterator::Item& item = merger_->current();
    const DictionaryInterface::Iterator& it = *item.iterator;

    DfsContribution c;
    c.dictionary_type = item.dictionary_type;
    c.dictionary_index = item.dictionary_index;
    c.full_word = item.dictionary->ValuesAreFullWords();
    c.key_exact_match = exact;
    c.entry_id = DfsEntryIdOf(it, item.dictionary_index, EntryData::kInvalidEntryId);

    uint16_t fingerprint = 0;
    const std::string* value = nullptr;
    // A stored fingerprint avoids fetching the word. Without one the word is needed to compute it,
    // and an entry that has neither is dropped, after advancing the merger so that the loop can
    // end.
    if (!it.GetValueFingerprint(&fingerprint)) {
      value = values_.ValueOf(c.entry_id);
      if (value == nullptr) {
        merger_->NextEntry();
        continue;
      }
      fingerprint = dictionary_utils::Fingerprint16(*value);
    }

    int32_t target = -1;
    const int32_t first = values_.FirstEntry(fingerprint);
    if (first == -1) {
      // Records the index the new entry will get when it is pushed below; target is still -1 here,
      // so that push does follow.
      values_.SetFirstEntry(fingerprint, static_cast<int32_t>(entries_.size()));
    } else {
      if (value == nullptr) value = values_.ValueOf(c.entry_id);
      int32_t tail = first;
      if (value != nullptr) target = FindMatchedItem(first, c.full_word, *value, &tail);
      if (target == -1) {
        // Walk to the chain's end when the value could not be compared.
        while (entries_[tail].next != -1) tail = entries_[tail].next;
        entries_[tail].next = static_cast<int32_t>(entries_.size());
      } else if (DfsDictionaryIndexOf(entries_[target].data.entry_id) != c.dictionary_index) {
        // Reached only when the word comes from a dictionary other than the one the entry id
        // names, so two keys of one dictionary leave the flag set. The test has to precede the
        // merge, which may replace that id.
        entries_[target].data.single_source = false;
      }
    }
    if (target == -1) {
      target = static_cast<int32_t>(entries_.size());
      Item fresh;
      fresh.data.key_exact_match = exact;
      fresh.data.full_word = c.full_word;
      // Taken from the dictionary that first gave the word; dictionaries matched to this entry
      // later do not pass through here.
      fresh.data.source_mask = ConvertDataSourceTypeToMask(item.data_source);
      entries_.push_back(fresh);
    }

    c.payload = TryParsePayload(it, item.dictionary_type, /*read_key_payload=*/true);
    // The address is taken after the push_back above, which may have moved the vector's elements.
    MergeDfsContribution(c, token_mode_, &entries_[target].data);
    merger_->NextEntry();
  }
  // Waits until the merger is drained, because a later dictionary can still replace the system
  // score or shift the user score that the word score is worked out from.
  for (Item& entry : entries_) model_->InterpolateWordScore(&entry.data);
}

GenerationModel::DFSManagerIterator* GenerationModel::GetDFSManagerIterator(
    DictionaryInterface::LookupType lookup, bool token_mode) const {
  return new DFSManagerIterator(this, GetDFSMergerIterator(lookup, token_mode), token_mode);
}

GenerationModel::DFSManagerIterator* GenerationModel::GetKeyIterator(
    DictionaryInterface::LookupType lookup) const {
  return GetDFSManagerIterator(lookup, /*token_mode=*/true);
}

GenerationModel::DFSManagerIterator* GenerationModel::GetPrefixValueIterator() const {
  return GetDFSManagerIterator(DictionaryInterface::kPrefixMatch, /*token_mode=*/false);
}

// ---- Exact word look-up ----

GenerationModel::ExactMatchValueIterator::ExactMatchValueIterator(const GenerationModel* model,
                                                                  DFSMergerIterator* merger)
    : ManagerIteratorBase(model, /*token_mode=*/false), merger_(merger) {}

GenerationModel::ExactMatchValueIterator::~ExactMatchValueIterator() = default;

// The flags are cleared before the push, so a refused one leaves the iterator done, whereas
// DFSManagerIterator keeps its previous entries.
bool GenerationModel::ExactMatchValueIterator::Push(int category, absl::string_view segment) {
  has_full_word_entry_ = false;
  has_other_entry_ = false;
  if (!merger_->Push(category, segment)) return false;
  PrepareMatchedEntry();
  return true;
}

bool GenerationModel::ExactMatchValueIterator::Pop() {
  has_full_word_entry_ = false;
  has_other_entry_ = false;
  return merger_->Pop();
}

// Steps through at most two records, the full word first. With both present, the first call
// uncovers the other record and the second one finishes.
void GenerationModel::ExactMatchValueIterator::Next() {
  if (has_full_word_entry_) {
    has_full_word_entry_ = false;
  } else {
    has_other_entry_ = false;
  }
}

bool GenerationModel::ExactMatchValueIterator::GetEntryData(EntryData* entry) const {
  if (Done()) return false;
  if (entry != nullptr) *entry = has_full_word_entry_ ? full_word_entry_ : other_entry_;
  return true;
}

bool GenerationModel::ExactMatchValueIterator::GetWord(std::string* word) const {
  if (Done()) return false;
  if (word != nullptr) *word = word_;
  return true;
}

void GenerationModel::ExactMatchValueIterator::Reset() {
  merger_->Reset();
  has_full_word_entry_ = false;
  has_other_entry_ = false;
}

// Merges all dictionaries' entries for the pushed word into at most two records, one for full
// words and one for the rest. No fingerprints are needed, as an exact look-up by word can only
// meet that one word.
void GenerationModel::ExactMatchValueIterator::PrepareMatchedEntry() {
  if (!merger_->HasCurrent()) return;
  full_word_entry_ = EntryData();
  other_entry_ = EntryData();
  word_.clear();
  // Read once from the first iterator and shared by both records, so GetWord works even if no
  // entry id is ever set.
  merger_->current().iterator->GetValue(&word_);
  while (merger_->HasCurrent()) {
    DFSMergerIterator::Item& item = merger_->current();
    const DictionaryInterface::Iterator& it = *item.iterator;
    const bool full_word = item.dictionary->ValuesAreFullWords();
    EntryData* entry = full_word ? &full_word_entry_ : &other_entry_;
    bool& present = full_word ? has_full_word_entry_ : has_other_entry_;
    if (!present) {
      // The record's data source is that of the dictionary that first gave
      // the word, as for the other depth-first entries.
      entry->source_mask = ConvertDataSourceTypeToMask(item.data_source);
    }
    present = true;

    const uint64_t entry_id = DfsEntryIdOf(it, item.dictionary_index, 0);
    const GenerationModelPayload p =
        TryParsePayload(it, item.dictionary_type, /*read_key_payload=*/false);
    const float v = p.value_score;
    switch (item.dictionary_type) {
      case kSystemDictionaryType:
        // Only the value score counts, and an equal one goes to the later dictionary. There is no
        // key in this look-up, so the key score becomes 0 and the user and optional scores equal
        // their key scores.
        if (v >= entry->system_score) {
          entry->entry_id = entry_id;
          entry->system_score = v;
          entry->payload_id = p.payload_id;
          entry->payload_sub_id = p.payload_sub_id;
          entry->full_word = full_word;
          entry->key_exact_match = true;
          entry->key_score = 0;
          if (HasEntryScore(entry->user_key_score)) entry->user_score = entry->user_key_score;
          if (HasEntryScore(entry->optional_key_score)) {
            entry->optional_score = entry->optional_key_score;
          }
        }
        break;
      case kUserDictionaryType:
        entry->user_score = v;
        // Fills the id only if no dictionary has given one. The score and index above are
        // overwritten instead, so with several user dictionaries the last one's values stay.
        if (entry->entry_id == EntryData::kInvalidEntryId) entry->entry_id = entry_id;
        if (entry->payload_id == 0) entry->payload_id = p.payload_id;
        entry->full_word = full_word;
        entry->user_dictionary_index = static_cast<int32_t>(item.dictionary_index);
        break;
      case kOptionalDictionaryType:
        // Keeps the best score over the optional dictionaries, whatever their order.
        if (!HasEntryScore(entry->optional_score) || entry->optional_score < v) {
          entry->optional_score = v;
        }
        if (entry->entry_id == EntryData::kInvalidEntryId) entry->entry_id = entry_id;
        entry->full_word = full_word;
        break;
      default:
        break;
    }
    entry->property_bits |= p.property_bits;
    merger_->NextEntry();
  }
  if (has_full_word_entry_) model_->InterpolateWordScore(&full_word_entry_);
  if (has_other_entry_) model_->InterpolateWordScore(&other_entry_);
}

GenerationModel::ExactMatchValueIterator* GenerationModel::GetExactMatchValueIterator() const {
  return new ExactMatchValueIterator(
      this, GetDFSMergerIterator(DictionaryInterface::kExactMatch, /*token_mode=*/false));
}

// ---- Interface look-ups ----

GenerationModelInterface::TokenIterator* GenerationModel::GetTokenIterator(
    DictionaryInterface::LookupType lookup) const {
  return new TokenIteratorImpl(GetDFSManagerIterator(lookup, /*token_mode=*/true));
}

GenerationModelInterface::WordIterator* GenerationModel::GetWordIterator(
    DictionaryInterface::LookupType lookup) const {
  // The exact case has its own iterator with at most two records; any other look-up type is served
  // as a prefix match.
  if (lookup == DictionaryInterface::kExactMatch) {
    return new WordIteratorImpl<ExactMatchValueIterator>(GetExactMatchValueIterator());
  }
  return new WordIteratorImpl<DFSManagerIterator>(
      GetDFSManagerIterator(DictionaryInterface::kPrefixMatch, /*token_mode=*/false));
}

}  // namespace i18n_input::engine::hmm
