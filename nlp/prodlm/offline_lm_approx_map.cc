/*
 * Loads a quantized n-gram language model and answers look-ups from it. Load reads the header,
 * metadata and order, skips padding, opens the map from the same reader, builds one quantizer per
 * order and finally compares the stored values with those quantizers. Only then does it set
 * loaded_, which each look-up tests first. The integer look-ups return the map's raw value, and
 * the score look-ups call them and decode the result with the quantizer for the matched length.
 */
#include "nlp/prodlm/offline_lm_approx_map.h"

#include <algorithm>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "nlp/approx_map/approx_params.pb.h"
#include "nlp/approx_map/padding.h"
#include "nlp/common/fingerprint_vocab_info.pb.h"

namespace {

// A failed load check: its text, at error severity (the load goes on to
// answer false rather than end the process).
bool Failed(const char* check) {
  LOG(ERROR) << "Check failed: " << check;
  return false;
}

}  // namespace

OfflineLMApproxMap::OfflineLMApproxMap(void* data, uint64_t size, int padding_factor,
                                       bool* loaded, uint64_t* bytes_loaded) {
  // A null block is read as empty, whatever size says.
  nlp::approx_map::MemReader reader(data, data == nullptr ? 0 : size);
  // Load takes a remainder by this factor, so zero must be stopped first; Load has no such check
  // of its own, and direct callers must pass a positive factor.
  CHECK(padding_factor > 0) << "padding_factor > 0";
  const bool ok = Load(&reader, padding_factor);
  if (!ok) LOG(ERROR) << "The n-gram language model did not load.";
  if (loaded != nullptr) *loaded = ok;
  // The count is also written after a failed load, where it tells how far the reader got, so it is
  // no sign of success.
  if (bytes_loaded != nullptr) *bytes_loaded = reader.GetNumLoadedBytes();
  LOG(INFO) << reader.GetNumLoadedBytes() << " bytes actually loaded.";
}

OfflineLMApproxMap::~OfflineLMApproxMap() {
  while (!quantizers_.empty()) quantizers_.pop_back();
}

bool OfflineLMApproxMap::Load(nlp::approx_map::InputReader* reader, int padding_factor) {
  // Cleared first so that a failed reload also disables look-ups: the steps below overwrite
  // metadata_, max_order_ and map_ one by one.
  loaded_ = false;
  if (reader == nullptr) return Failed("reader != nullptr");
  uint64_t code;
  if (!reader->Read(&code, sizeof(code))) return Failed("reader->Read(&code, sizeof(code))");
  if (code != kApproxMapLMFileCode) {
    LOG(ERROR) << "Check failed: code == kApproxMapLMFileCode (" << code << " vs. "
               << kApproxMapLMFileCode << ") LM file does not contain correct implementation.";
    return false;
  }
  uint64_t subtype_code;
  if (!reader->Read(&subtype_code, sizeof(subtype_code))) {
    return Failed("reader->Read(&subtype_code, sizeof(subtype_code))");
  }
  if (subtype_code != kDefaultSubTypeCode) {
    LOG(ERROR) << "Check failed: subtype_code == kDefaultSubTypeCode (" << subtype_code
               << " vs. " << kDefaultSubTypeCode << ") subtype code error: " << subtype_code;
    return false;
  }
  uint64_t metadata_size;
  if (!reader->Read(&metadata_size, sizeof(metadata_size))) {
    return Failed("reader->Read(&metadata_size, sizeof(metadata_size))");
  }
  std::string metadata_string;
  if (!reader->ReadToString(&metadata_string, metadata_size)) {
    return Failed("reader->ReadToString(&metadata_string, metadata_size)");
  }
  if (metadata_string.size() != metadata_size) {
    return Failed("metadata_string.size() == metadata_size");
  }
  if (!metadata_.ParseFromString(metadata_string)) {
    return Failed("metadata_.ParseFromString(metadata_string)");
  }
  if (!reader->Read(&max_order_, sizeof(max_order_))) {
    return Failed("reader->Read(&max_order_, sizeof(max_order_))");
  }
  // The 28 bytes are the file code, subtype and metadata size (8 each) plus the 4-byte order. With
  // 10 bytes of metadata and a factor of 8, 38 % 8 is 6, so 2 bytes are skipped and the map starts
  // at 40.
  const uint64_t modulo_bytes = (metadata_size + 28) % static_cast<uint64_t>(padding_factor);
  if (modulo_bytes != 0 && !reader->Advance(padding_factor - modulo_bytes)) {
    return Failed("reader->Advance(padding_factor - modulo_bytes)");
  }
  // Widening to a signed 64-bit value keeps an order of 4294967295 from matching a maxorder of -1.
  if (static_cast<int64_t>(max_order_) != metadata_.maxorder()) {
    LOG(ERROR) << "Check failed: max_order_ == metadata_.maxorder() (" << max_order_ << " vs. "
               << metadata_.maxorder() << ")";
    return false;
  }
  if (metadata_.tagged_model_id_size() != 0) {
    LOG(ERROR) << "Check failed: metadata_.tagged_model_id_size() == 0 "
                  "Offline lm should not be tagged model.";
    return false;
  }
  map_ = nlp::StructuredMap::GetStructuredMap(reader, padding_factor,
                                              nlp::StructuredParams::Affix, true);
  if (map_ == nullptr) return Failed("map_");
  if (metadata_.valuetype() != ProdLMMetaData::Quantized) {
    return Failed("metadata_.valuetype() == ProdLMMetaData::Quantized");
  }
  // These two counts make nbits(k) and maxvalue(k) valid for every k below, and tie max_order_ to
  // entries really present before it sizes quantizers_.
  if (static_cast<uint32_t>(metadata_.nbits_size()) != max_order_) {
    return Failed("metadata_.nbits_size() == max_order_");
  }
  if (static_cast<uint32_t>(metadata_.maxvalue_size()) != max_order_) {
    return Failed("metadata_.maxvalue_size() == max_order_");
  }
  quantizers_.resize(max_order_);
  for (uint32_t k = 0; k < max_order_; ++k) {
    quantizers_[k] =
        std::make_unique<EqualSizeBinQuantizer>(metadata_.maxvalue(k), metadata_.nbits(k));
    // A bad bit count or maximum leaves the quantizer without codes.
    if (!quantizers_[k]->is_initialized()) {
      LOG(ERROR) << "Bad quantizer for order " << k + 1 << ": " << metadata_.nbits(k)
                 << " bits, maximum " << metadata_.maxvalue(k);
      return false;
    }
  }
  // Runs last because it needs both map_ and the complete set of quantizers.
  if (!ValuesHaveScores()) return false;
  loaded_ = true;
  return true;
}

bool OfflineLMApproxMap::ValuesHaveScores() const {
  // The smaller bound keeps n - 1 inside quantizers_: with order 5 and keys of up to 7 words,
  // lengths 1 to 5 are checked, and look-ups refuse longer ones.
  const uint32_t orders = std::min<uint32_t>(max_order_, map_->max_key_len());
  for (uint32_t n = 1; n <= orders; ++n) {
    const nlp::ValueTable<unsigned long long>* table = map_->value_table(static_cast<int>(n));
    if (table == nullptr || table->num_values() < 1) continue;
    // Values increase with their codes: the last is the largest.
    unsigned long long largest = 0;
    if (!table->CodeToValue(static_cast<uint64_t>(table->num_values() - 1), &largest)) continue;
    // The largest value alone settles the whole table, so one comparison per order is enough.
    if (largest > quantizers_[n - 1]->max_encoded()) {
      LOG(ERROR) << "The values of " << n << "-grams reach " << largest << ", past the "
                 << quantizers_[n - 1]->max_encoded() << " of their " << metadata_.nbits(n - 1)
                 << "-bit scores.";
      return false;
    }
  }
  return true;
}

bool OfflineLMApproxMap::Lookup(const uint32_t* ids, int n, uint64_t* value) const {
  // The cast also turns a negative n into a huge number, so -1 is refused here; 0 passes on to the
  // map.
  if (!loaded_ || static_cast<uint32_t>(n) > max_order_) return false;
  return map_->GetExtension(ids, n, 0, value);
}

bool OfflineLMApproxMap::LookupWithBackoff(const uint32_t* ids, int n, int* order,
                                           uint64_t* value) const {
  if (!loaded_ || static_cast<uint32_t>(n) > max_order_) return false;
  return map_->GetLongestExtension(ids, n, 0, value, order);
}

bool OfflineLMApproxMap::Lookup(const uint32_t* ids, int n, float* score) const {
  uint64_t value;
  // The uint64_t pointer selects the raw overload; a float pointer would call this method again.
  if (!Lookup(ids, n, &value)) return false;
  *score = quantizers_[n - 1]->Decode(static_cast<uint32_t>(value));
  return true;
}

bool OfflineLMApproxMap::LookupWithBackoff(const uint32_t* ids, int n, int* order,
                                           float* score) const {
  uint64_t value;
  if (!LookupWithBackoff(ids, n, order, &value)) return false;
  // Success must come with a length of at least 1, since it picks the quantizer: a 2-word match
  // for a 3-word query uses quantizers_[1], while 0 would index before the first.
  CHECK(*order > 0) << "*nfound > 0";
  *score = quantizers_[*order - 1]->Decode(static_cast<uint32_t>(value));
  return true;
}

std::string OfflineLMApproxMap::GetVocabFingerprintingName() const {
  // This depends on metadata_ alone and not on loaded_, so a name can be returned even after a
  // load that failed past the metadata.
  if (metadata_.fingerprint_vocabinfo().empty()) return std::string();
  nlp::FingerprintVocabInfoProtocol info;
  if (!info.ParseFromString(metadata_.fingerprint_vocabinfo())) {
    LOG(ERROR) << "Failed to parse spec string: " << metadata_.fingerprint_vocabinfo()
               << " Only serialized string of FingerprintVocabInfoProtocol is "
               << "supported.";
    return std::string();
  }
  return info.fingerprinting_function();
}
