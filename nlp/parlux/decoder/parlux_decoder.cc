#include "nlp/parlux/decoder/parlux_decoder.h"

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "nlp/kestrin/mobile/offline_feature_functions.h"
#include "nlp/kestrin/mt/feature_function.h"

bool CompareTandC::operator()(const DecoderTargetAndCost& a,
                              const DecoderTargetAndCost& b) const {
  // std::string compares bytes as unsigned char, a proper prefix first.
  const int order = a.target.compare(b.target);
  if (order != 0) return order < 0;
  return a.cost < b.cost;
}

bool operator==(const TranslationEntry& a, const TranslationEntry& b) {
  return a.start == b.start && a.length == b.length && a.text == b.text;
}

std::ostream& operator<<(std::ostream& os, const DecoderTargetAndCost& option) {
  return os << "[" << option.cost << "] " << option.target;
}

std::ostream& operator<<(std::ostream& os, const TranslationEntry& entry) {
  return os << entry.start << "," << entry.length << ": " << entry.text;
}

ParluxDecoder::ParluxDecoder(const DecoderOptions& options)
    : options_(options) {
  LOG(ERROR) << "phrase-based engine not built";
  auto text = options_.mode_options.find(parlux::TEXT);
  if (text != options_.mode_options.end()) mode_options_ = text->second;
}

ParluxDecoder::~ParluxDecoder() = default;

bool ParluxDecoder::IsBuilt() { return false; }

absl::StatusOr<std::vector<TranslationEntry>> ParluxDecoder::Decode2(
    const std::vector<std::pair<int, absl::string_view>>& words,
    const PhraseTable& phrases, bool passthrough) const {
  LOG(ERROR) << "phrase-based engine not built";
  return absl::UnimplementedError("phrase-based engine not built");
}

namespace {

// The dictionary features of the phrase-based path: the copy marker of a
// passed-through word and the dictionary cost of a phrase.
constexpr char kRegisteringFile[] = "nlp/parlux/decoder/parlux_decoder";

::kestrin::base::RegistererWrapper<kestrin_mt::FeatureFunctionRegisterer> cdefault_registration(
    "OfflineCDefault", "OFFLINE_CDEFAULT", kRegisteringFile, 0,
    &kestrin_mt::FeatureFunctionClasses::Create<kestrin_mt::OfflineCDefault>);
::kestrin::base::RegistererWrapper<kestrin_mt::FeatureFunctionRegisterer> phrase_registration(
    "OfflinePhrase", "OFFLINE_PHRASE", kRegisteringFile, 0,
    &kestrin_mt::FeatureFunctionClasses::Create<kestrin_mt::OfflinePhrase>);

}  // namespace
