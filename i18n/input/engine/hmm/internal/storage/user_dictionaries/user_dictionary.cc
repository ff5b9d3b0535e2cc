/*
 * Stores a user's words as key and value pairs over a mutable dictionary, with count, flags, last
 * day and type packed in each pair's payload. Loading or Initialize sets up the dictionary, its
 * editor and the payload encoder together, and other calls do little or nothing before that. Edits
 * decode the stored payload, work out the new one, write it through the editor and keep a running
 * total of counts in the meta data. Reads and iterators decode the payload again, hide pairs
 * without a positive count and turn counts into quantized costs relative to that total. The
 * dictionary borrows the encoder and the editor points into the dictionary, so the order in which
 * they are replaced matters.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/time/time.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/dictionary_builder_factory.h"
#include "i18n/input/engine/hmm/internal/storage/base/fast_math.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/single_trie_mutable_dictionary.h"
#include "i18n/input/engine/lib/buffer_utils.h"
#include "i18n/input/engine/lib/checksummer.h"
#include "i18n/input/engine/lib/storage_utils.h"

namespace i18n_input::engine::hmm {
namespace {

constexpr size_t kHeaderSize = sizeof(DataVersionHeader);
// Set in entry ids that come from the key side. GetValuePayload refuses such ids, as they do not
// name a value.
constexpr uint64_t kKeyEntryIdBit = uint64_t{1} << 47;
// Pairs of this type are written with a count of 1 or 0 and stay out of the total in the meta
// data. A smaller type number takes precedence over a larger one.
constexpr int kAlternativeKey = 2;

// The parts of an image start on 8-byte boundaries, so 13 bytes of content take up 16.
size_t Pad8(size_t n) { return buffer_utils::PaddedSize(n, 8); }

// Covers the eight bytes that start at major_version, so the field layout of DataVersionHeader is
// part of what is checked.
uint64_t HeaderChecksum(const DataVersionHeader& header) {
  Checksummer sum(32);
  sum.Extend(&header.major_version, 8);
  return sum.Value();
}

// The checksum comes last because it is computed from the versions set above it.
DataVersionHeader MakeHeader(uint32_t major, uint32_t minor) {
  DataVersionHeader header;
  header.major_version = major;
  header.minor_version = minor;
  header.checksum = HeaderChecksum(header);
  return header;
}

absl::Status LoadError(absl::string_view message) {
  return absl::InternalError(std::string(message));
}

// Images of majors 0 and 1 keep the older count layout.
std::unique_ptr<PayloadEncoderInterface> EncoderForMajor(uint32_t major) {
  // From major 2 on the payload layout is the same, which is why loading converts only images
  // below 2.
  if (major < 2) return std::make_unique<PayloadEncoderV10>();
  return std::make_unique<PayloadEncoderV21>();
}

// Every payload field; the key and value stay as they are.
bool DecodeEntry(const PayloadEncoderInterface& encoder, const MemoryChunk& payload,
                 UserDictionary::Entry* entry) {
  return encoder.FromPayload(payload, &entry->count, &entry->modified, &entry->direct,
                             &entry->target_key, &entry->last_update_day,
                             &entry->expansion_type);
}

// The current pair of a key or value iterator with its decoded payload.
bool ReadEntry(const DictionaryInterface::Iterator& it, const PayloadEncoderInterface& encoder,
               UserDictionary::Entry* entry) {
  // Stops at the first read that fails, so on false the entry may be partly filled and must not be
  // used.
  MemoryChunk payload;
  return it.GetKey(&entry->key) && it.GetValue(&entry->value) &&
         it.GetKeyValuePayload(&payload) && DecodeEntry(encoder, payload, entry);
}

// Every readable pair of the dictionary, deletion marks included.
DictionaryInterface::Iterator* NewTraversal(const DictionaryInterface& dict) {
  // The empty prefix matches every key. Null means that there is no iterator or that the push
  // found nothing, so a caller that must accept an empty dictionary has to check its size. The
  // caller owns the result and frees it with Destroy().
  DictionaryInterface::Iterator* it = dict.GetKeyIterator(DictionaryInterface::kPrefixMatch);
  if (it != nullptr && !it->Push("")) {
    it->Destroy();
    return nullptr;
  }
  return it;
}

// Rewrites every pair's payload from the legacy layout in the current one.
bool ConvertLegacyPayloads(const MutableDictionaryInterface& dict,
                           const PayloadEncoderInterface& legacy,
                           const PayloadEncoderInterface& current,
                           DictionaryInterface::Editor* editor) {
  // All pairs are read before the first is written. An update can reorder the pairs of a key when
  // the dictionary has an encoder, so the iterator must be gone by then.
  std::vector<UserDictionary::Entry> entries;
  {
    scoped_destroyable_ptr<DictionaryInterface::Iterator> it(NewTraversal(dict));
    // With no pairs there is nothing to convert, which counts as success; a traversal that fails
    // on a filled dictionary does not.
    if (it == nullptr) return dict.Size() == 0;
    for (; !it->Done(); it->Next()) {
      UserDictionary::Entry entry;
      if (!ReadEntry(*it, legacy, &entry)) return false;
      entries.push_back(std::move(entry));
    }
  }
  // Stops at the first failure, with some pairs converted and others not. The caller must then
  // throw the dictionary away, as TryLoadFromMemoryChunk does.
  for (const UserDictionary::Entry& e : entries) {
    MemoryChunk payload;
    if (!current.WriteToPayload(e.count, e.modified, e.direct, e.target_key, e.last_update_day,
                                e.expansion_type, &payload) ||
        !editor->UpdateKeyValuePayload(e.key, e.value, payload)) {
      return false;
    }
  }
  return true;
}

// Dead marks last; then the latest day, direct entries and larger counts
// first.
bool CompareEntry(const UserDictionary::Entry& a, const UserDictionary::Entry& b) {
  // A count of 0 with the modified flag is a deletion mark and not dead: it sorts by its day like
  // a live entry. Two dead entries compare equal, as the sort requires. A pair of day 100 with
  // count 1 goes before a pair of day 99 with count 50.
  const bool a_dead = a.count == 0 && !a.modified;
  const bool b_dead = b.count == 0 && !b.modified;
  if (a_dead || b_dead) return !a_dead && b_dead;
  if (a.last_update_day != b.last_update_day) return a.last_update_day > b.last_update_day;
  if (a.direct != b.direct) return a.direct;
  return a.count > b.count;
}

// A whole unsigned 32-bit decimal number.
bool ParseVersionNumber(absl::string_view text, uint32_t* number) {
  // SimpleAtoi alone would also take signs and surrounding spaces, so the digits are checked
  // first. It still rejects numbers that do not fit in 32 bits.
  if (text.empty() || !std::all_of(text.begin(), text.end(), absl::ascii_isdigit)) return false;
  return absl::SimpleAtoi(text, number);
}

}  // namespace

// ---------------------------------------------------------------------------
// Legacy meta data.

uint64_t UserDictionary::LegacyMetaData::Load(const MemoryChunk& chunk,
                                              const DataVersionHeader& header) {
  // Returns the number of bytes read, with 0 for failure. Two 8-byte words come first.
  size_t offset = 0;
  const void* base = chunk.GetConstBasePointer();
  if (!buffer_utils::ReadFromPtr(base, chunk.GetSize(), 8, &offset, &dictionary_count) ||
      !buffer_utils::ReadFromPtr(base, chunk.GetSize(), 8, &offset, &last_sync_time)) {
    LOG(ERROR) << "Failed to load meta data for user dictionary.";
    return 0;
  }
  // Dropped before the version check, so a payload from an earlier load does not survive when the
  // image has none. Versions such as 1.0 or 0.3 end after the two words; 1.1 goes on with a length
  // and the payload.
  property_payload.Free();
  if (header.major_version != 0 && header.minor_version != 0 &&
      !buffer_utils::GetSubMemoryChunkWithLengthHeaderAligned(chunk, 8, &offset,
                                                              &property_payload)) {
    LOG(ERROR) << "Failed to load property payload for user dictionary.";
    return 0;
  }
  return offset;
}

uint64_t UserDictionary::LegacyMetaData::GetSerializedSizeInBytes(
    const DataVersionHeader& header) const {
  // Must follow the same version rule as Load. With a payload of 10 bytes the size is two words
  // and a length word, 24, plus 16 for the padded payload: 40.
  if (header.major_version == 0 || header.minor_version == 0) return 16;
  return 24 + Pad8(property_payload.GetSize());
}

// ---------------------------------------------------------------------------
// Loading and persisting.

UserDictionary::UserDictionary()
    : encoder_(std::make_unique<PayloadEncoderV21>()), clock_(util::Clock::RealClock()) {}

UserDictionary::~UserDictionary() {
  // The editor points into the dictionary.
  editor_.reset();
  dictionary_.reset();
}

// Builds everything in locals and touches the members only after the last check, so a failed load
// leaves the dictionary in use as it was. Returns the number of bytes read from the image.
absl::StatusOr<uint64_t> UserDictionary::TryLoadFromMemoryChunk(const MemoryChunk& image) {
  if (image.GetSize() == 0) return LoadError("Empty chunk.");
  size_t offset = 0;
  DataVersionHeader header;
  if (!buffer_utils::ReadFromPtrAligned(image.GetConstBasePointer(), image.GetSize(),
                                        kHeaderSize, 8, &offset, &header)) {
    LOG(ERROR) << "Failed to read header.";
    return LoadError("Failed to read header.");
  }
  // The checksum is tested before anything else is read, because the major version decides how the
  // rest of the image is laid out.
  const uint64_t expected = HeaderChecksum(header);
  if (header.checksum != expected || header.major_version > kLatestMajorVersion) {
    LOG(ERROR) << "The header versions are unsupported." << "major: " << header.major_version
               << " vs. latest supported: " << kLatestMajorVersion
               << ", checksum: " << header.checksum << " vs. expected: " << expected;
    return LoadError("Unsupported header version.");
  }
  // Declared before the dictionary that will borrow it, so on an early return the dictionary is
  // destroyed first.
  std::unique_ptr<PayloadEncoderInterface> encoder = EncoderForMajor(header.major_version);

  proto::UserDictionaryMetaData meta;
  if (header.major_version == kLatestMajorVersion) {
    std::string bytes;
    // Skipping the padding can carry the offset past the end of a short image even if the string
    // itself fits, hence the separate test.
    if (!buffer_utils::ReadStringFromPtrWithLengthHeaderAligned(
            image.GetConstBasePointer(), image.GetSize(), 8, &offset, &bytes) ||
        offset > image.GetSize() || !meta.ParseFromString(bytes)) {
      return LoadError("Failed to read meta_data.");
    }
  } else {
    LegacyMetaData legacy;
    if (storage_utils::LoadModelWithVersionFromMemoryChunkAligned(image, header, 8, &offset,
                                                                  &legacy) == 0) {
      return LoadError("Failed to read meta_data.");
    }
    // The legacy fields move into the current message, so the code after this point handles one
    // form only. They say nothing about use_payload_encoder, which keeps its default.
    meta.set_dictionary_count(static_cast<int64_t>(legacy.dictionary_count));
    meta.set_last_sync_time(static_cast<int64_t>(legacy.last_sync_time));
    if (legacy.property_payload.GetSize() != 0) {
      meta.set_property_payload(legacy.property_payload.GetConstBasePointer(),
                                legacy.property_payload.GetSize());
    }
  }

  std::unique_ptr<MutableDictionaryInterface> dictionary(CreateUnderlyingMutableDictionary());
  if (dictionary == nullptr) return LoadError("Failed to load mutable dictionary.");
  // The dictionary keeps a plain pointer. It stays valid when the unique_ptr is moved into
  // encoder_ below, since the encoder object itself does not move.
  if (meta.use_payload_encoder()) dictionary->SetPayloadEncoder(encoder.get());
  if (storage_utils::LoadModelWithVersionFromMemoryChunkAligned(image, header, 8, &offset,
                                                                dictionary.get()) == 0) {
    return LoadError("Failed to load mutable dictionary.");
  }
  // The encoder reads and writes payloads of one fixed size, so a dictionary with another width
  // could not be decoded.
  if (dictionary->GetBytesPerKeyValuePayload() !=
      static_cast<int32_t>(PayloadEncoderInterface::kPayloadSize)) {
    return LoadError("Key-value payload size check failure.");
  }
  scoped_destroyable_ptr<Editor> editor(dictionary->Edit());
  if (editor == nullptr) return LoadError("Failed to create editor.");

  // Written back, the image is major 3: its payloads must be in that
  // layout too.
  if (header.major_version < 2) {
    auto current = std::make_unique<PayloadEncoderV21>();
    // The dictionary has to point at the new encoder before the old one is destroyed by the
    // assignment below. The old one is still needed here to read the payloads.
    if (meta.use_payload_encoder()) dictionary->SetPayloadEncoder(current.get());
    if (!ConvertLegacyPayloads(*dictionary, *encoder, *current, editor.get())) {
      return LoadError("Failed to convert the legacy payloads.");
    }
    encoder = std::move(current);
  }

  // The old editor goes first because it points into the old dictionary, and encoder_ is replaced
  // last because the old dictionary may still borrow the old one.
  editor_.reset();
  meta_ = std::move(meta);
  // Keeps the version the image came with, so GetVersion reports it even after the payloads were
  // converted. Persist raises the major when it writes.
  header_ = header;
  dictionary_ = std::move(dictionary);
  editor_ = std::move(editor);
  encoder_ = std::move(encoder);
  loaded_ = true;
  return offset;
}

// Does not return an error status: a bad image leads to an empty dictionary. The result is then
// the size that dictionary would take when persisted, not the bytes read, and 0 only if even the
// empty one could not be built.
absl::StatusOr<uint64_t> UserDictionary::LoadFromMemoryChunk(
    const MemoryChunk& image, const std::string& serialized_load_option) {
  absl::StatusOr<uint64_t> loaded = TryLoadFromMemoryChunk(image);
  if (loaded.ok()) return loaded;
  // The empty dictionary started here replaces the stored words at the
  // next persist: say why.
  LOG(ERROR) << "[" << GetClassName()
             << "] Starting an empty user dictionary; the image did not load: "
             << loaded.status();
  proto::LoadOption option;
  // A failed parse can leave some fields set, so the option goes back to its defaults.
  if (!option.ParseFromString(serialized_load_option)) option.Clear();
  if (!option.has_default_token_category()) {
    LOG(WARNING) << "Using default token category " << option.default_token_category();
  }
  if (!Initialize(option)) return uint64_t{0};
  return static_cast<uint64_t>(GetSerializedSizeInBytes());
}

// Both tries get the same types, and the payload width comes from the encoder so that the size
// check on loading holds for dictionaries built here.
DictionaryBuilderInterface::Options UserDictionary::UnderlyingBuilderOptions(
    int32_t token_category) {
  DictionaryBuilderInterface::Options options;
  for (auto* keys : {&options.key_options, &options.value_options}) {
    keys->trie_type_name = "VariableValueLengthTrie";
    keys->inner_trie_type_name = "DATrie";
  }
  options.key_options.wildcard_char = 255;
  options.bytes_per_key_value_payload = static_cast<int32_t>(PayloadEncoderInterface::kPayloadSize);
  options.bytes_per_value_payload = 0;
  options.has_value_fingerprint = true;
  options.supported_token_category = token_category;
  return options;
}

// Starts an empty dictionary. As in loading, the members change only once the dictionary and its
// editor exist, so a failure leaves the previous state in place.
bool UserDictionary::Initialize(const proto::LoadOption& option) {
  std::vector<DictionaryBuilderInterface::Entry> none;
  std::unique_ptr<DictionaryInterface> built(dictionary_builder_utils::BuildDictionary(
      GetUnderlyingMutableDictionaryName(),
      UnderlyingBuilderOptions(option.default_token_category()), &none));
  // The factory returns the general interface. If the object is not a mutable dictionary, built
  // still owns it and frees it on return. Otherwise ownership passes on before built lets go.
  auto* mutable_dict = dynamic_cast<MutableDictionaryInterface*>(built.get());
  if (mutable_dict == nullptr) return false;
  std::unique_ptr<MutableDictionaryInterface> dictionary(mutable_dict);
  built.release();

  // Installed only with the dictionary that borrows it: the previous one
  // may still point at the old encoder.
  auto encoder = std::make_unique<PayloadEncoderV21>();
  if (option.encode_payload()) dictionary->SetPayloadEncoder(encoder.get());
  scoped_destroyable_ptr<Editor> editor(dictionary->Edit());
  if (editor == nullptr) return false;

  // The same order as after a load: editor, dictionary, new editor, and the encoder last.
  editor_.reset();
  dictionary_ = std::move(dictionary);
  editor_ = std::move(editor);
  encoder_ = std::move(encoder);
  // Resets the count total and the sync time. A property payload set earlier is not touched and
  // outlives a Clear.
  meta_.set_dictionary_count(0);
  meta_.set_last_sync_time(0);
  meta_.set_use_payload_encoder(option.encode_payload());
  // Drops the version, so SetVersion can set one again.
  header_ = DataVersionHeader();
  loaded_ = true;
  return true;
}

// Writes header, meta data and dictionary, each padded to 8 bytes, in the order
// TryLoadFromMemoryChunk reads them. It stops at the first failure, so part of the image may
// already be written when it returns false. header_ itself stays unchanged.
bool UserDictionary::Persist(StoragePersisterInterface* persister) const {
  if (persister == nullptr || !loaded_) return false;
  DataVersionHeader header = header_;
  // A checksum of 0 stands for a version that was never set; the latest one is written then.
  if (header.checksum == 0) {
    header = MakeHeader(kLatestMajorVersion, kLatestMinorVersion);
  } else if (header.major_version != kLatestMajorVersion) {
    // The body is always the latest layout: a legacy major would be read
    // back with its own, and a later one not at all (the next load would
    // start empty and the words be lost).
    header = MakeHeader(kLatestMajorVersion, header.minor_version);
  }
  std::string meta;
  return persister->Append(&header, kHeaderSize) && meta_.SerializeToString(&meta) &&
         buffer_utils::PersistStringAligned(meta, 8, persister) &&
         storage_utils::PersistModelAligned(*dictionary_, 8, persister);
}

// The 4 is the length word in front of the meta data. Meta data of 9 bytes takes up 4 + 9 = 13,
// padded to 16.
size_t UserDictionary::GetSerializedSizeInBytes() const {
  if (!loaded_) return 0;
  return kHeaderSize + Pad8(4 + meta_.ByteSizeLong()) +
         Pad8(dictionary_->GetSerializedSizeInBytes());
}

// Empty as long as no version was loaded or set.
std::string UserDictionary::GetVersion() const {
  if (header_.checksum == 0) return "";
  return absl::StrCat(header_.major_version, ".", header_.minor_version);
}

// Sets the version once; with one already in place it returns false. Both numbers are kept as
// given: "9.4" is accepted and reported by GetVersion, but Persist writes it with the latest major
// and the minor 4.
bool UserDictionary::SetVersion(const std::string& version) {
  if (header_.checksum != 0) return false;
  DataVersionHeader header;
  if (version.empty()) {
    header = MakeHeader(kLatestMajorVersion, kLatestMinorVersion);
  } else {
    const std::vector<absl::string_view> parts = absl::StrSplit(version, '.');
    uint32_t major;
    uint32_t minor;
    // Exactly two numbers are needed, so "3", "1.2.3" and "3." are all refused.
    if (parts.size() != 2 || !ParseVersionNumber(parts[0], &major) ||
        !ParseVersionNumber(parts[1], &minor)) {
      LOG(ERROR) << "Unsupported version format. Expect '[major version].[minor version]' but get "
                 << version;
      return false;
    }
    header = MakeHeader(major, minor);
  }
  header_ = header;
  return true;
}

// ---------------------------------------------------------------------------
// Reading.

size_t UserDictionary::Size() const { return loaded_ ? dictionary_->Size() : 0; }

// The category 0 is returned when nothing is loaded, so the result alone does not show which case
// it is.
int32_t UserDictionary::GetSupportedTokenCategory() const {
  return loaded_ ? dictionary_->GetSupportedTokenCategory() : 0;
}

bool UserDictionary::GetKey(uint64_t entry_id, std::string* key) const {
  return loaded_ && dictionary_->GetKey(entry_id, key);
}

bool UserDictionary::GetValue(uint64_t entry_id, std::string* value) const {
  return loaded_ && dictionary_->GetValue(entry_id, value);
}

bool UserDictionary::GetValueFingerprint(uint64_t entry_id, uint16_t* fingerprint) const {
  return loaded_ && dictionary_->GetValueFingerprint(entry_id, fingerprint);
}

keyboard::decoder::LexiconInterface* UserDictionary::GetTraversableLexiconInterface(
    const std::string* config) const {
  return loaded_ ? dictionary_->GetTraversableLexiconInterface(config) : nullptr;
}

// Turns a count into a quantized cost, the negative natural logarithm of its share in the total. A
// count of 1 in a total of 4 has log2 -2, so the cost is about 2 * 0.693 = 1.386 before it is
// quantized. The factor converts base 2 to base e. Counts or totals of 0 and below are refused, as
// they have no logarithm.
bool UserDictionary::ConvertCount(int count, size_t width, MemoryChunk* payload) const {
  if (count <= 0 || payload == nullptr || meta_.dictionary_count() <= 0) return false;
  const float p = static_cast<float>(static_cast<double>(count) /
                                     static_cast<double>(meta_.dictionary_count()));
  const float cost = -FastMathClass::Log2(p) * 0.6931472f;
  const int32_t level = quantizer_.Encode(cost);
  if (!payload->Resize(width)) return false;
  uint8_t* out = payload->GetBasePointer();
  if (out == nullptr) return false;
  // Width 1 keeps only the low byte of the level. Any other width must have room for the four
  // bytes copied below; the callers use 1 and 4.
  if (width == 1) {
    out[0] = static_cast<uint8_t>(level);
  } else {
    std::memcpy(out, &level, sizeof(level));
  }
  return true;
}

bool UserDictionary::ConvertKvCountToPayload(int count, MemoryChunk* payload) const {
  return ConvertCount(count, 1, payload);
}

bool UserDictionary::ConvertValueCountToPayload(int count, MemoryChunk* payload) const {
  return ConvertCount(count, 4, payload);
}

// Uses the encoder that belongs to the loaded dictionary, so the payload must come from this
// dictionary.
bool UserDictionary::Decode(const MemoryChunk& payload, Entry* entry) const {
  return DecodeEntry(*encoder_, payload, entry);
}

// Callers get the one-byte cost and not the stored payload. The result is false for a deletion
// mark, because ConvertCount refuses a count of 0.
bool UserDictionary::GetKeyValuePayload(uint64_t entry_id, MemoryChunk* payload) const {
  if (!loaded_) return false;
  MemoryChunk raw;
  int count;
  return dictionary_->GetKeyValuePayload(entry_id, &raw) &&
         encoder_->FromPayload(raw, &count, nullptr, nullptr, nullptr, nullptr, nullptr) &&
         ConvertKvCountToPayload(count, payload);
}

// Sums the counts over the whole range of the value and converts the sum, so counts of 3 and 4 are
// rated as 7. One alternative key or one unreadable payload makes the whole call fail.
bool UserDictionary::GetValuePayload(uint64_t entry_id, MemoryChunk* payload) const {
  if (!loaded_ || (entry_id & kKeyEntryIdBit) != 0) return false;
  const int32_t n = dictionary_->GetCorrespondingSize(entry_id);
  int64_t total = 0;
  MemoryChunk raw;
  for (int32_t i = 0; i < n; ++i) {
    // The low 32 bits name the node and stay the same; the index of the pair is put in from bit 32
    // on. Whatever index the given id carried is dropped, so ids of different pairs of a value
    // give the same sum.
    const uint64_t pair_id = (entry_id & 0xFFFFFFFFu) | (static_cast<uint64_t>(i) << 32);
    int count;
    int type;
    if (!dictionary_->GetKeyValuePayload(pair_id, &raw) ||
        !encoder_->FromPayload(raw, &count, nullptr, nullptr, nullptr, nullptr, &type) ||
        type == kAlternativeKey) {
      return false;
    }
    total += count;
  }
  // Summed in 64 bits and capped at the largest int, so many large counts cannot wrap to a
  // negative number.
  return ConvertValueCountToPayload(
      static_cast<int>(std::min<int64_t>(total, std::numeric_limits<int>::max())), payload);
}

// Returns true in every case, even for a null chunk, so the result does not tell whether a
// property payload exists.
bool UserDictionary::GetPropertyPayload(MemoryChunk* payload) const {
  if (payload == nullptr) return true;
  const std::string& bytes = meta_.property_payload();
  if (meta_.has_property_payload() && !bytes.empty() && payload->Resize(bytes.size())) {
    std::memcpy(payload->GetBasePointer(), bytes.data(), bytes.size());
  } else {
    payload->SetZeroMemory();
  }
  return true;
}

// The sum of the stored counts without alternative keys, not the number of pairs, which Size()
// gives.
int64_t UserDictionary::GetDictionaryCount() const {
  return loaded_ ? meta_.dictionary_count() : 0;
}

uint64_t UserDictionary::GetLastSyncTime() const {
  return loaded_ ? static_cast<uint64_t>(meta_.last_sync_time()) : 0;
}

void UserDictionary::SetLastSyncTime(uint64_t time) {
  if (loaded_) meta_.set_last_sync_time(static_cast<int64_t>(time));
}

// An empty chunk stores an empty string, which GetPropertyPayload treats like a missing payload.
void UserDictionary::SetPropertyPayload(const MemoryChunk& payload) {
  if (!loaded_) return;
  if (payload.GetSize() == 0) {
    meta_.set_property_payload("");
  } else {
    meta_.set_property_payload(payload.GetConstBasePointer(), payload.GetSize());
  }
}

// ---------------------------------------------------------------------------
// Editing.

int64_t UserDictionary::Today() const { return absl::ToUnixSeconds(clock_->TimeNow()) / 86400; }

// Needs a loaded dictionary; the callers check that first. On false the entry has no reliable
// content.
bool UserDictionary::LookUp(absl::string_view key, absl::string_view value, Entry* f) const {
  MemoryChunk payload;
  return dictionary_->GetKeyValuePayloadByString(key, value, &payload) && Decode(payload, f);
}

// Leaves the total in the meta data alone, so each caller has to correct it. With add false the
// pair must exist already. InsertOrUpdate passes true for known pairs as well as new ones.
bool UserDictionary::Write(absl::string_view key, absl::string_view value, const Entry& f,
                           bool add) const {
  MemoryChunk payload;
  if (!encoder_->WriteToPayload(f.count, f.modified, f.direct, f.target_key, f.last_update_day, f.expansion_type,
                                &payload)) {
    return false;
  }
  return add ? editor_->Add(key, value, payload, MemoryChunk())
             : editor_->UpdateKeyValuePayload(key, value, payload);
}

// Keeps the total at 0 or above: 3 with a delta of -5 becomes 0. A sum too large for 64 bits
// becomes the largest value.
void UserDictionary::AddToDictionaryCount(int64_t delta) {
  const int64_t count = meta_.dictionary_count();
  int64_t sum;
  if (__builtin_add_overflow(count, delta, &sum)) sum = std::numeric_limits<int64_t>::max();
  meta_.set_dictionary_count(std::max<int64_t>(sum, 0));
}

// Sets a count instead of adding to it. A stored pair whose type has precedence stays as it is,
// and so does one of the same type with an equal or larger count; both return true. With type 1
// and count 5 stored, type 1 with count 3 changes nothing, while type 0 with count 3 replaces the
// pair and lowers the total by 2.
bool UserDictionary::InsertOrUpdate(absl::string_view key, absl::string_view value, int count,
                                    bool modified, bool direct, bool target_key,
                                    int expansion_type) {
  if (count < 0 || !loaded_ || (count == 0 && modified)) return false;
  Entry old;
  if (!LookUp(key, value, &old)) {
    // A missing pair is treated as an alternative key with count 0, the weakest case, so that a
    // new pair of any known type gets past the checks below.
    old.count = 0;
    old.expansion_type = kAlternativeKey;
  }
  if (old.expansion_type < expansion_type) return true;
  // A count of 0 deletes the pair for good, without a mark. If the pair does not exist, Remove
  // returns false.
  if (count == 0) return Remove(key, value, false);
  if (old.expansion_type == expansion_type && old.count >= count) return true;
  Entry f;
  f.count = expansion_type == kAlternativeKey ? 1 : count;
  f.modified = modified;
  f.direct = direct;
  f.target_key = target_key;
  f.last_update_day = static_cast<uint16_t>(Today());
  f.expansion_type = expansion_type;
  if (!Write(key, value, f, /*add=*/true)) return false;
  if (expansion_type != kAlternativeKey) {
    // The count as stored: the payload clamps what does not fit.
    Entry stored;
    const int n = LookUp(key, value, &stored) ? stored.count : f.count;
    // Only the difference goes into the total. An old alternative key was never part of it, so
    // replacing one by a pair with count 4 adds the full 4.
    AddToDictionaryCount(int64_t{n} - (old.expansion_type == kAlternativeKey ? 0 : old.count));
  }
  return true;
}

// Adds delta to an existing pair and reports a missing one separately, so that AddCount can insert
// it. The pair keeps the stronger of both types. A stronger stored type ignores the update, except
// that type 0 still counts updates of type 1: count 5 with delta 2 becomes 7, stays type 0 and
// adds 2 to the total.
UserDictionary::UpdateResult UserDictionary::UpdateCount(absl::string_view key,
                                                         absl::string_view value, int delta,
                                                         bool target_key, int expansion_type) {
  Entry old;
  if (!LookUp(key, value, &old)) return UpdateResult::kMissing;
  if (old.expansion_type < expansion_type && !(expansion_type == 1 && old.expansion_type == 0)) {
    return UpdateResult::kDone;
  }
  int64_t n;
  if (expansion_type != kAlternativeKey && old.expansion_type == kAlternativeKey) {
    // The 1 of an alternative key only says that the pair exists, so it is not carried over. With
    // a delta of 3 the pair starts at 3, not 4.
    n = std::max(delta, 0);
  } else {
    // Computed in 64 bits, so a count near the int limit cannot overflow before it is capped
    // below. Alternative keys go no higher than 1, and other counts stop at 0.
    n = int64_t{old.count} + delta;
    n = expansion_type == kAlternativeKey ? (n > 0 ? 1 : 0) : std::max<int64_t>(n, 0);
  }
  n = std::min<int64_t>(n, std::numeric_limits<int>::max());
  const int new_type = std::min(old.expansion_type, expansion_type);
  // Nothing is written if neither count nor type would change, so the day and the flags stay as
  // they were too.
  if (old.expansion_type <= expansion_type && n == old.count) return UpdateResult::kDone;
  // Starts from the stored entry, which keeps its direct flag. A count that has fallen to 0 is
  // written with the modified flag and so becomes a deletion mark.
  Entry f = old;
  f.count = static_cast<int>(n);
  f.modified = true;
  f.target_key = target_key;
  f.last_update_day = static_cast<uint16_t>(Today());
  f.expansion_type = new_type;
  if (!Write(key, value, f, /*add=*/false)) return UpdateResult::kFailed;
  if (new_type != kAlternativeKey) {
    Entry stored;
    // Reads the count back, because the payload may hold less than was asked for and the total
    // must match what is stored.
    const int stored_count = LookUp(key, value, &stored) ? stored.count : f.count;
    AddToDictionaryCount(int64_t{stored_count} -
                         (old.expansion_type == kAlternativeKey ? 0 : old.count));
  }
  return UpdateResult::kDone;
}

// Tries the update first and inserts only if the pair is missing. A failed write is reported and
// not retried as an insertion. The direct flag has an effect only on a new pair.
bool UserDictionary::AddCount(absl::string_view key, absl::string_view value, int amount,
                              bool direct, bool target_key, int expansion_type) {
  if (amount < 1 || !loaded_) return false;
  switch (UpdateCount(key, value, amount, target_key, expansion_type)) {
    case UpdateResult::kDone:
      return true;
    case UpdateResult::kFailed:
      return false;
    case UpdateResult::kMissing:
      break;
  }
  return InsertOrUpdate(key, value, amount, true, direct, target_key, expansion_type);
}

// Never inserts: a missing pair gives false. The amount is at least 1, so negating it cannot
// overflow.
bool UserDictionary::DecreaseCount(absl::string_view key, absl::string_view value, int amount,
                                   bool /*direct*/, bool target_key, int expansion_type) {
  if (amount < 1 || !loaded_) return false;
  return UpdateCount(key, value, -amount, target_key, expansion_type) == UpdateResult::kDone;
}

// Leaves a deletion mark, so the pair stays in the dictionary and in Size() until MarkAsUnmodified
// or a compaction takes it out.
bool UserDictionary::Remove(absl::string_view key, absl::string_view value) {
  return loaded_ && Remove(key, value, true);
}

// With keep_mark the pair is rewritten with count 0 and the modified flag; a pair already at 0
// gives false. Without it the pair is deleted outright, marks included. In both cases the old
// count leaves the total.
bool UserDictionary::Remove(absl::string_view key, absl::string_view value, bool keep_mark) {
  if (!loaded_) return false;
  Entry old;
  if (!LookUp(key, value, &old)) return false;
  if (keep_mark) {
    if (old.count == 0) return false;
    Entry f = old;
    f.count = 0;
    f.modified = true;
    f.last_update_day = static_cast<uint16_t>(Today());
    if (!Write(key, value, f, /*add=*/false)) return false;
  } else if (!editor_->Remove(key, value)) {
    return false;
  }
  if (old.expansion_type != kAlternativeKey) AddToDictionaryCount(-int64_t{old.count});
  return true;
}

// Clears the flag of a live pair, but deletes a pair with count 0, since a mark has no further use
// once it is unmodified. The total needs no change, as the mark added nothing to it.
bool UserDictionary::MarkAsUnmodified(absl::string_view key, absl::string_view value) {
  if (!loaded_) return false;
  Entry old;
  if (!LookUp(key, value, &old)) return false;
  if (old.count == 0) return editor_->Remove(key, value);
  if (!old.modified) return true;
  Entry f = old;
  f.modified = false;
  return Write(key, value, f, /*add=*/false);
}

// Acts only if the count is still the expected one. If the caller saw 3 and the pair has since
// risen to 4, the pair keeps its flag and the result is false.
bool UserDictionary::MarkAsUnmodified(absl::string_view key, absl::string_view value,
                                      int expected_count) {
  if (!loaded_) return false;
  Entry old;
  if (!LookUp(key, value, &old) || old.count != expected_count) return false;
  return MarkAsUnmodified(key, value);
}

// Gives the count as stored, deletion marks included, where GetKeyValuePayload gives a quantized
// cost.
bool UserDictionary::GetUserDictionaryData(absl::string_view key, absl::string_view value,
                                           int* count, bool* modified, bool* direct,
                                           bool* target_key, uint16_t* day,
                                           int* expansion_type) const {
  if (!loaded_) return false;
  MemoryChunk payload;
  return dictionary_->GetKeyValuePayloadByString(key, value, &payload) &&
         encoder_->FromPayload(payload, count, modified, direct, target_key, day, expansion_type);
}

// The settings are read from the present dictionary before Initialize replaces it, so the new one
// has the same token category and use of the encoder.
bool UserDictionary::Clear() {
  if (!loaded_) return false;
  proto::LoadOption option;
  option.set_default_token_category(GetSupportedTokenCategory());
  option.set_encode_payload(meta_.use_payload_encoder());
  return Initialize(option);
}

// Entries last changed before the window count as expired, whatever their counts.
bool UserDictionary::Compact(size_t max_entries) {
  return CompactInternal(max_entries, Today() - kCompactionWindowDays);
}

bool UserDictionary::CompactInternal(size_t max_entries, int64_t cutoff_day) {
  if (!loaded_) return false;
  // The traversal ends with this block, before any pair is removed.
  std::vector<Entry> entries;
  {
    std::unique_ptr<TraverseIterator> it(Traverse());
    if (it == nullptr) return false;
    for (; !it->Done(); it->Next()) {
      Entry entry;
      if (it->GetEntry(&entry)) entries.push_back(std::move(entry));
    }
  }
  const size_t size = Size();
  // Aims at nine tenths of the maximum, which leaves room for new words. With a maximum of 1000,
  // both 1200 and 950 pairs are cut to 900, while 800 pairs fit as they are.
  const size_t limit =
      std::min(size, static_cast<size_t>(static_cast<float>(max_entries) * 0.9f));
  // Deletion marks inside the window count as valid, so they are not lost before they are dealt
  // with.
  const size_t valid = static_cast<size_t>(std::count_if(
      entries.begin(), entries.end(), [cutoff_day](const Entry& e) {
        return (e.count > 0 || e.modified) && int64_t{e.last_update_day} >= cutoff_day;
      }));
  if (size == limit && valid == size) return true;
  // CompareEntry puts dead entries last and later days first, so the valid entries are the front
  // of the sorted list. Keeping a prefix depends on that: a change to either rule has to be
  // matched in the other.
  const size_t keep = std::min(valid, limit);
  std::stable_sort(entries.begin(), entries.end(), CompareEntry);

  int64_t dropped = 0;
  for (size_t i = keep; i < entries.size(); ++i) {
    if (entries[i].expansion_type != kAlternativeKey) dropped += entries[i].count;
  }
  // Saved because Clear sets the total to 0, and Write does not add to it.
  const int64_t count_before = meta_.dictionary_count();
  bool ok = true;
  // keep is at most the number of entries, so the subtraction cannot wrap. For many removals it is
  // the kept entries that are written into a fresh dictionary.
  if (entries.size() - keep > kMaxEntriesRemovedOneByOne) {
    if (!Clear()) return false;
    for (size_t i = 0; i < keep; ++i) {
      const Entry& e = entries[i];
      if (!Write(e.key, e.value, e, /*add=*/true)) {
        // The word is lost: it leaves the total too.
        if (e.expansion_type != kAlternativeKey) dropped += e.count;
        ok = false;
      }
    }
  } else {
    for (size_t i = keep; i < entries.size(); ++i) {
      // A pair that could not be removed stays, so its count goes back into the total.
      if (!editor_->Remove(entries[i].key, entries[i].value)) {
        if (entries[i].expansion_type != kAlternativeKey) dropped -= entries[i].count;
        ok = false;
      }
    }
  }
  // Written once for both ways: a total of 100 with 30 dropped ends at 70.
  meta_.set_dictionary_count(std::max<int64_t>(count_before - dropped, 0));
  return ok;
}

// ---------------------------------------------------------------------------
// Iterators.

UserDictionary::TraverseIterator::TraverseIterator(const UserDictionary* dict,
                                                   DictionaryInterface::Iterator* keys)
    : dict_(dict), keys_(keys) {}

UserDictionary::TraverseIterator::~TraverseIterator() = default;

bool UserDictionary::TraverseIterator::Done() const { return keys_->Done(); }

void UserDictionary::TraverseIterator::Next() { keys_->Next(); }

// Reports the stored count and flags, and deletion marks are not skipped. Decoding goes through
// the dictionary's encoder, so the dictionary must outlive the iterator and must not be reloaded
// meanwhile.
bool UserDictionary::TraverseIterator::GetData(std::string* key, std::string* value, int* count,
                                               bool* modified, bool* direct, bool* target_key,
                                               int* expansion_type) const {
  MemoryChunk payload;
  return keys_->GetKey(key) && keys_->GetValue(value) && keys_->GetKeyValuePayload(&payload) &&
         dict_->encoder_->FromPayload(payload, count, modified, direct, target_key, nullptr,
                                      expansion_type);
}

bool UserDictionary::TraverseIterator::GetEntry(Entry* entry) const {
  return ReadEntry(*keys_, *dict_->encoder_, entry);
}

// Null if nothing is loaded or if the traversal finds nothing to start on. The caller owns the
// result and deletes it, as CompactInternal does through a unique_ptr.
UserDictionary::TraverseIterator* UserDictionary::Traverse() const {
  if (!loaded_) return nullptr;
  DictionaryInterface::Iterator* keys = NewTraversal(*dictionary_);
  if (keys == nullptr) return nullptr;
  return new TraverseIterator(this, keys);
}

// The depth-first wrappers: they own the underlying iterator and skip
// what their kind hides after every step that can land on an entry.
class UserDictionary::DFSIteratorBase : public DictionaryInterface::Iterator {
 public:
  DFSIteratorBase(const UserDictionary* dict, DictionaryInterface::Iterator* it)
      : dict_(dict), it_(it) {}

  // Returns true even if every match is then skipped, so callers must check Done() before reading.
  bool Push(absl::string_view segment) override {
    if (!it_->Push(segment)) return false;
    Skip();
    return true;
  }
  bool Pop() override { return it_->Pop(); }
  size_t GetNumQuerySegments() const override { return it_->GetNumQuerySegments(); }
  bool GetKey(std::string* key) const override { return it_->GetKey(key); }
  bool GetValue(std::string* value) const override { return it_->GetValue(value); }
  bool GetEntryId(uint64_t* entry_id) const override { return it_->GetEntryId(entry_id); }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    return it_->GetValueFingerprint(fingerprint);
  }
  bool Done() const override { return it_->Done(); }
  void Next() override {
    it_->Next();
    Skip();
  }
  void Reset() override { it_->Reset(); }

 protected:
  // The current pair's decoded count and type.
  bool CurrentCount(int* count, int* type) const {
    // raw_ is scratch space that const getters write to, so one iterator cannot be read from two
    // threads at once.
    return it_->GetKeyValuePayload(&raw_) &&
           dict_->encoder_->FromPayload(raw_, count, nullptr, nullptr, nullptr, nullptr, type);
  }
  // Past pairs whose payload cannot be read or whose count is not positive.
  virtual void Skip() {
    // This is what hides deletion marks from ordinary lookups, as their count is 0.
    for (int count; !it_->Done(); it_->Next()) {
      if (CurrentCount(&count, nullptr) && count > 0) return;
    }
  }

  const UserDictionary* const dict_;
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it_;
  mutable MemoryChunk raw_;
};

// Visits single pairs and gives the cost of each instead of its stored payload.
class UserDictionary::KeyIterator : public DFSIteratorBase {
 public:
  using DFSIteratorBase::DFSIteratorBase;

  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    int count;
    return CurrentCount(&count, nullptr) && dict_->ConvertKvCountToPayload(count, payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return it_->GetValuePayload(payload);
  }
};

// Stops once for each value and not for each pair. Skip adds up the pairs of a value and rests on
// the last one, so the key and the entry id read there are those of the last pair, and Next()
// moves on to the following value.
class UserDictionary::ValueIterator : public DFSIteratorBase {
 public:
  // position is the same object as it, seen through another interface. it_ owns it, so position_
  // must not be freed.
  ValueIterator(const UserDictionary* dict, DictionaryInterface::Iterator* it,
                const MutableDictionaryInterface::IteratorBase* position)
      : DFSIteratorBase(dict, it), position_(position) {}

  // A stop stands for several pairs, so there is no single pair payload to give.
  bool GetKeyValuePayload(MemoryChunk*) const override { return false; }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return !it_->Done() && dict_->ConvertValueCountToPayload(total_, payload);
  }

 private:
  // The summed counts of the value's remaining pairs that are not
  // alternative keys; ends on the value's last pair.
  int AccumulateValueCount() {
    int64_t total = 0;
    while (!it_->Done()) {
      int count;
      int type;
      if (CurrentCount(&count, &type) && type != kAlternativeKey) total += count;
      // Tested before Next(), because one step further would already be a pair of the next value
      // and would be counted here. For pairs with count 3, a deletion mark and an alternative key,
      // the sum is 3 and the iterator rests on index 2 of 3.
      if (position_->GetCorrespondingIndex() + 1 >= position_->GetCorrespondingSize()) break;
      it_->Next();
    }
    return static_cast<int>(std::min<int64_t>(total, std::numeric_limits<int>::max()));
  }
  void Skip() override {
    total_ = 0;
    // Values whose sum is 0, such as those with only alternative keys or marks, are passed over.
    // The iterator is on the last pair of such a value, so one step reaches the next value.
    while (!it_->Done()) {
      total_ = AccumulateValueCount();
      if (total_ >= 1) return;
      it_->Next();
    }
  }

  const MutableDictionaryInterface::IteratorBase* const position_;
  int total_ = 0;
};

// Visits each pair with a positive count, without the summing of ValueIterator. It serves for
// keys, values and ids only; asking for a payload logs an error and fails.
class UserDictionary::TraverseByEntryValueIterator : public DFSIteratorBase {
 public:
  using DFSIteratorBase::DFSIteratorBase;

  bool GetKeyValuePayload(MemoryChunk*) const override { return NotImplemented(); }
  bool GetValuePayload(MemoryChunk*) const override { return NotImplemented(); }

 private:
  static bool NotImplemented() {
    LOG(ERROR) << "Not implemented, should not be called.";
    return false;
  }
};

// The breadth-first counterpart of KeyIterator. Entries appear with PrepareEntries and Next, so
// the skipping is done after these two; paths, scores and pruning come straight from the
// underlying iterator.
class UserDictionary::BFSKeyIterator : public DictionaryInterface::BFSIterator {
 public:
  BFSKeyIterator(const UserDictionary* dict, DictionaryInterface::BFSIterator* it)
      : dict_(dict), it_(it) {}

  void Add(const BFSIteratorInput& edge) override { it_->Add(edge); }
  void PrepareEntries(int vertex) override {
    it_->PrepareEntries(vertex);
    Skip();
  }
  void ResetFrom(int vertex) override { it_->ResetFrom(vertex); }
  bool GetStatusId(uint32_t* status_id) const override { return it_->GetStatusId(status_id); }
  bool GetReversedLatticeEdgePath(uint32_t status_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    return it_->GetReversedLatticeEdgePath(status_id, path);
  }
  bool GetPathRange(uint32_t status_id, lib::lattice::Range* range) const override {
    return it_->GetPathRange(status_id, range);
  }
  bool GetPathWeight(uint32_t status_id, float* weight) const override {
    return it_->GetPathWeight(status_id, weight);
  }
  bool GetKey(std::string* key) const override { return it_->GetKey(key); }
  bool GetValue(std::string* value) const override { return it_->GetValue(value); }
  // Converts the count as KeyIterator does, while the ranking score is passed through unconverted.
  bool GetKeyValuePayload(MemoryChunk* payload) const override {
    int count;
    return CurrentCount(&count) && dict_->ConvertKvCountToPayload(count, payload);
  }
  bool GetValuePayload(MemoryChunk* payload) const override {
    return it_->GetValuePayload(payload);
  }
  bool GetEntryId(uint64_t* entry_id) const override { return it_->GetEntryId(entry_id); }
  bool GetValueFingerprint(uint16_t* fingerprint) const override {
    return it_->GetValueFingerprint(fingerprint);
  }
  float GetRankingScore() const override { return it_->GetRankingScore(); }
  bool IsKeyExactMatch() const override { return it_->IsKeyExactMatch(); }
  void Next() override {
    it_->Next();
    Skip();
  }
  bool Done() const override { return it_->Done(); }
  void SetPruner(BFSPrunerInterface* pruner) override { it_->SetPruner(pruner); }

 private:
  bool CurrentCount(int* count) const {
    return it_->GetKeyValuePayload(&raw_) &&
           dict_->encoder_->FromPayload(raw_, count, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }
  void Skip() {
    for (int count; !it_->Done(); it_->Next()) {
      if (CurrentCount(&count) && count > 0) return;
    }
  }

  const UserDictionary* const dict_;
  scoped_destroyable_ptr<DictionaryInterface::BFSIterator> it_;
  mutable MemoryChunk raw_;
};

// Null if nothing is loaded or the dictionary offers no such iterator. The wrapper takes over the
// inner iterator and points back at this dictionary, which must outlive it.
DictionaryInterface::Iterator* UserDictionary::GetKeyIterator(LookupType type) const {
  if (!loaded_) return nullptr;
  DictionaryInterface::Iterator* it = dictionary_->GetKeyIterator(type);
  return it == nullptr ? nullptr : new KeyIterator(this, it);
}

DictionaryInterface::Iterator* UserDictionary::GetValueIterator(LookupType type) const {
  if (!loaded_) return nullptr;
  DictionaryInterface::Iterator* it = dictionary_->GetValueIterator(type);
  if (it == nullptr) return nullptr;
  // Summing by value needs the position within a value's pairs, which only this interface gives.
  // An iterator without it is destroyed here, since no wrapper has taken it over yet.
  const auto* position = dynamic_cast<const MutableDictionaryInterface::IteratorBase*>(it);
  if (position == nullptr) {
    it->Destroy();
    return nullptr;
  }
  return new ValueIterator(this, it, position);
}

// For callers that need every key of a value, which GetValueIterator hides by stopping once for
// each value.
DictionaryInterface::Iterator* UserDictionary::GetTraverseByEntryValueIterator(
    LookupType type) const {
  if (!loaded_) return nullptr;
  DictionaryInterface::Iterator* it = dictionary_->GetValueIterator(type);
  return it == nullptr ? nullptr : new TraverseByEntryValueIterator(this, it);
}

DictionaryInterface::BFSIterator* UserDictionary::GetBFSKeyIterator(
    const BFSIteratorOptions& options) const {
  if (!loaded_) return nullptr;
  // The options go through unchanged, so a ranking function in them works on the stored payloads
  // and not on the converted costs.
  DictionaryInterface::BFSIterator* it = dictionary_->GetBFSKeyIterator(options);
  return it == nullptr ? nullptr : new BFSKeyIterator(this, it);
}

// ---------------------------------------------------------------------------
// The two kinds.

MutableDictionaryInterface* DoubleTrieUserDictionary::CreateUnderlyingMutableDictionary() const {
  // Gives an empty object for an image to be loaded into, whereas Initialize builds its dictionary
  // by name through the factory. Both must lead to the same class, or an image written by one
  // could not be read into the other.
  return new MutableDictionary();
}

MutableDictionaryInterface* SingleTrieUserDictionary::CreateUnderlyingMutableDictionary() const {
  return new SingleTrieMutableDictionary();
}

// Registers both kinds under their names as strings. Code that asks for a kind by its string
// depends on the exact spelling.
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, DoubleTrieUserDictionary,
                     "DoubleTrieUserDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "DoubleTrieUserDictionary",
                     "DoubleTrieUserDictionary");
TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, SingleTrieUserDictionary,
                     "SingleTrieUserDictionary");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "SingleTrieUserDictionary",
                     "SingleTrieUserDictionary");

}  // namespace i18n_input::engine::hmm
