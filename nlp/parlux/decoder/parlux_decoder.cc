#include "nlp/parlux/decoder/parlux_decoder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "nlp/common/word_id_map.h"
#include "nlp/kestrin/mobile/offline_feature_functions.h"
#include "nlp/kestrin/mt/chart.h"
#include "nlp/kestrin/mt/decoder.h"
#include "nlp/kestrin/mt/decoder_spec.pb.h"
#include "nlp/kestrin/mt/feature_function.h"
#include "nlp/kestrin/mt/ff_spec_extensions.pb.h"
#include "nlp/kestrin/mt/phrase_tablet.h"
#include "nlp/kestrin/nlp/config.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "nlp/prodlm/offline_lm_approx_map.h"
#include "unicode/uchar.h"
#include "util/status/status_macros.h"
#include "util/utf8/code_points.h"

namespace {

// The weight of a copied word: far below any dictionary candidate.
constexpr double kCopyWeight = -100.0;
// The language-model feature's values per phrase.
constexpr size_t kLmValues = 3;
// Costs of uncosted candidates, by whether the key is one word.
constexpr float kWordCost = 65536.0f;
constexpr float kPhraseCost = 32768.0f;

// At most 100 elements, one space apart, then " ..." when there are more.
template <typename Range, typename Format>
std::string Shown(const Range& range, Format format) {
  std::string out;
  int count = 0;
  for (const auto& element : range) {
    if (count == 100) {
      out += " ...";
      break;
    }
    if (count++ > 0) out += ' ';
    out += format(element);
  }
  return out;
}

template <typename T>
std::string Printed(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// How a held mark pairs with others: an opening bracket or quote opens,
// a closing one closes, and of the quotes that open and close alike every
// odd one opens (`*quotes` counts them by their first code point).
enum class Pairing { kNone, kOpens, kCloses };

Pairing PairingOf(absl::string_view word, std::map<UChar32, int>* quotes) {
  const UChar32 c = vskicu::FirstCodePoint(word);
  const uint32_t category = U_GET_GC_MASK(c);
  if ((category & (U_GC_PS_MASK | U_GC_PI_MASK)) != 0) return Pairing::kOpens;
  if ((category & (U_GC_PE_MASK | U_GC_PF_MASK)) != 0) return Pairing::kCloses;
  if (!u_hasBinaryProperty(c, UCHAR_QUOTATION_MARK)) return Pairing::kNone;
  return ++(*quotes)[c] % 2 == 1 ? Pairing::kOpens : Pairing::kCloses;
}

// Punctuation that parts a sentence: no quote or bracket, which stand
// around words, and no symbol, which stands for one.
bool IsSentencePunctuation(absl::string_view word) {
  const UChar32 c = vskicu::FirstCodePoint(word);
  return (U_GET_GC_MASK(c) & (U_GC_PO_MASK | U_GC_PD_MASK | U_GC_PC_MASK)) != 0 &&
         !u_hasBinaryProperty(c, UCHAR_QUOTATION_MARK);
}

// `decoded` (entries over the kept words, counted from 0) over the input
// words again, each held mark an entry of its own: between the entries of
// the words before it and those of the words after it where the
// translation keeps the two apart ("gato negro," for "black cat,"), else
// beside the entry of the word it belongs to: the one it is written
// against (no space between it, the marks between and that word), else
// the word after an opening mark and the word before any other, else the
// only one there is. A pair of marks around words whose entries stand
// together in the translation stands around those entries, however the
// words were reordered.
std::vector<TranslationEntry> WithHeldMarks(
    const std::vector<std::pair<int, absl::string_view>>& words, const std::vector<size_t>& kept,
    const std::vector<bool>& joined, const std::vector<TranslationEntry>& decoded) {
  const size_t n = words.size();
  if (decoded.empty()) {
    std::vector<TranslationEntry> marks;
    for (size_t i = 0; i < n; ++i) {
      marks.emplace_back(static_cast<int32_t>(i), 1, std::string(words[i].second));
    }
    return marks;
  }
  // written_to[i]: the last word that words i.. follow with no space.
  std::vector<size_t> written_to(n);
  for (size_t i = n; i-- > 0;) {
    written_to[i] = i + 1 < n && i + 1 < joined.size() && joined[i + 1] ? written_to[i + 1] : i;
  }
  // The entry of each kept word, and per count k of kept words the count
  // of the translation's first entries that translate exactly the first k
  // (no entry crosses from one side to the other); kNone where none do.
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> entry_of(kept.size(), 0);
  std::vector<size_t> entries_before(kept.size() + 1, kNone);
  entries_before[0] = 0;
  size_t covered = 0;
  size_t reach = 0;
  for (size_t e = 0; e < decoded.size(); ++e) {
    const size_t first = static_cast<size_t>(decoded[e].start);
    const size_t length = static_cast<size_t>(std::max(decoded[e].length, 1));
    for (size_t c = first; c < first + length && c < kept.size(); ++c) entry_of[c] = e;
    covered += length;
    reach = std::max(reach, first + length);
    if (reach == covered && covered <= kept.size()) entries_before[covered] = e + 1;
  }
  // Where each mark goes: before or after an entry.
  struct Place {
    size_t mark;
    size_t entry;
    bool before;
  };
  std::vector<Place> places;
  std::vector<size_t> open;  // the places of the opening marks not closed yet
  std::vector<size_t> kept_after;  // per place, the first kept word after its mark
  std::map<UChar32, int> quotes;
  size_t next = 0;  // the first kept word after word i
  for (size_t i = 0; i < n; ++i) {
    while (next < kept.size() && kept[next] <= i) ++next;
    if (next > 0 && kept[next - 1] == i) continue;
    const bool has_next = next < kept.size();
    const bool has_previous = next > 0;
    const bool against_next = has_next && written_to[i] >= kept[next];
    const bool against_previous = has_previous && written_to[kept[next - 1]] >= i;
    const Pairing pairing = PairingOf(words[i].second, &quotes);
    bool goes_before =
        against_next != against_previous ? against_next : pairing == Pairing::kOpens;
    if (!has_next) goes_before = false;
    if (!has_previous) goes_before = true;
    const size_t cut = entries_before[next];
    if (cut != kNone) {
      // Between the translations of the words before and after it.
      places.push_back({i, cut == 0 ? 0 : cut - 1, cut == 0});
    } else {
      places.push_back({i, entry_of[goes_before ? next : next - 1], goes_before});
    }
    kept_after.push_back(next);
    if (pairing == Pairing::kOpens) open.push_back(places.size() - 1);
    if (pairing != Pairing::kCloses || open.empty()) continue;
    // The kept words between the pair, [c0, c1), and their entries.
    const size_t opening = open.back();
    open.pop_back();
    const size_t c0 = kept_after[opening];
    const size_t c1 = next;
    // A longer span is never looked through, which keeps the work of a
    // sentence linear; its marks stay beside their own words.
    if (c0 >= c1 || c1 - c0 > ParluxDecoder::kMaxSearchWords) continue;
    size_t lowest = decoded.size();
    size_t highest = 0;
    for (size_t c = c0; c < c1; ++c) {
      lowest = std::min(lowest, entry_of[c]);
      highest = std::max(highest, entry_of[c]);
    }
    bool together = true;
    for (size_t e = lowest; e <= highest && together; ++e) {
      const size_t first = static_cast<size_t>(decoded[e].start);
      together = first >= c0 && first + static_cast<size_t>(std::max(decoded[e].length, 1)) <= c1;
    }
    if (!together) continue;
    places[opening].entry = lowest;
    places[opening].before = true;
    places.back().entry = highest;
    places.back().before = false;
  }
  // Per entry, the marks before it and after it, in the source's order.
  std::vector<std::vector<size_t>> before(decoded.size()), after(decoded.size());
  for (const Place& place : places) {
    (place.before ? before : after)[place.entry].push_back(place.mark);
  }
  std::vector<TranslationEntry> out;
  out.reserve(n);
  const auto add_marks = [&](std::vector<size_t>& marks) {
    std::sort(marks.begin(), marks.end());
    for (size_t i : marks) {
      out.emplace_back(static_cast<int32_t>(i), 1, std::string(words[i].second));
    }
  };
  for (size_t e = 0; e < decoded.size(); ++e) {
    const TranslationEntry& entry = decoded[e];
    const size_t first = static_cast<size_t>(entry.start);
    const size_t last = first + static_cast<size_t>(std::max(entry.length, 1)) - 1;
    add_marks(before[e]);
    out.emplace_back(static_cast<int32_t>(kept[first]),
                     static_cast<int32_t>(kept[last] - kept[first] + 1), entry.text);
    add_marks(after[e]);
  }
  return out;
}

}  // namespace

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

absl::Status ParluxDecoder::CheckOptions(const DecoderOptions& options) {
  const auto text = options.mode_options.find(parlux::TEXT);
  if (text == options.mode_options.end()) {
    return absl::InvalidArgumentError("the decoder options have no TEXT mode");
  }
  const DecoderModeOptions& mode = text->second;
  if (mode.beamsize_cardinality < 1 || mode.beamsize_coverage < 1) {
    return absl::InvalidArgumentError(
        absl::StrCat("beam sizes ", mode.beamsize_cardinality, " and ", mode.beamsize_coverage,
                     " must be at least 1"));
  }
  // Read unsigned, a negative width is one above 2^31 - 1.
  if (mode.jump_width < 0) {
    return absl::InvalidArgumentError(
        absl::StrCat("jump width ", static_cast<uint32_t>(mode.jump_width),
                     " is above 2^31 - 1"));
  }
  // With a weight without bound no score is finite.
  auto infinite = [](float value) { return !std::isfinite(value); };
  if (infinite(mode.pt_weight) || infinite(mode.monotone_weight) ||
      std::any_of(mode.lm_weight.begin(), mode.lm_weight.end(), infinite)) {
    return absl::InvalidArgumentError("a feature weight is not finite");
  }
  if (options.offline_lm == nullptr) return absl::OkStatus();
  if (mode.lm_weight.size() != kLmValues) {
    return absl::InvalidArgumentError(absl::StrCat(
        mode.lm_weight.size(), " language-model weights; the model needs ", kLmValues));
  }
  const ProdLMMetaData& metadata = options.offline_lm->metadata();
  if (mode.lm_order < 1 || mode.lm_order > metadata.maxorder()) {
    return absl::InvalidArgumentError(absl::StrCat("n-gram order ", mode.lm_order,
                                                   " is outside 1 to the model's ",
                                                   metadata.maxorder()));
  }
  if (std::any_of(metadata.maxvalue().begin(), metadata.maxvalue().end(), infinite)) {
    return absl::InvalidArgumentError("the model's score range is not finite");
  }
  WordIdSimpleFingerprintMap word_ids;
  if (!metadata.has_fingerprint_vocabinfo() ||
      !word_ids.Initialize(metadata.fingerprint_vocabinfo())) {
    return absl::InvalidArgumentError("the model's word-id specification is refused");
  }
  return absl::OkStatus();
}

ParluxDecoder::ParluxDecoder(const DecoderOptions& options) : options_(options) {
  const auto text = options_.mode_options.find(parlux::TEXT);
  if (text != options_.mode_options.end()) mode_options_ = text->second;
  VLOG(1) << options_;
  InitDecoder();
}

ParluxDecoder::~ParluxDecoder() = default;

void ParluxDecoder::AddFeature(const std::string& alias, const std::vector<double>& weights,
                               int* weight_idx) {
  kestrin_mt::FF ff;
  ff.set_name(alias);
  for (double weight : weights) {
    ff.add_weights(weight);
    (*weights_.mutable_dense())[(*weight_idx)++] = weight;
  }
  ffs_.push_back(ff);
}

void ParluxDecoder::InitDecoder() {
  OfflineDecoderBase::InitDecoder();
  decoder_.reset();
  lm_block_.reset();
  ffs_.clear();
  status_ = CheckOptions(options_);
  if (!status_.ok()) {
    LOG(ERROR) << "The phrase decoder has no search: " << status_.message();
    return;
  }
  const DecoderModeOptions& mode = mode_options_;
  const std::string label = kestrin_nlp::Config(options_.src_lang, options_.trg_lang).label();

  kestrin_mt::DecoderSpec spec;
  spec.mutable_ff_spec();
  kestrin_mt::DecoderSpec_Config* config = spec.add_config();
  config->set_label(label);
  config->set_max_jump_width(mode.jump_width);
  config->set_beamsize_cardinality(mode.beamsize_cardinality);
  config->set_beamsize_coverage(mode.beamsize_coverage);
  config->set_single_best_decoding_only(true);

  const bool with_lm = options_.offline_lm != nullptr;
  const bool with_distortion = mode.monotone_weight != 0.0f;
  num_features_ = 2 + (with_lm ? static_cast<int32_t>(mode.lm_weight.size()) : 0) +
                  (with_distortion ? 1 : 0);
  weights_ = kestrin_base::HybridVector(num_features_, 0);

  struct Feature {
    std::string alias;
    std::vector<double> weights;
  };
  std::vector<Feature> features = {{"OFFLINE_CDEFAULT", {kCopyWeight}},
                                   {"OFFLINE_PHRASE", {mode.pt_weight}}};
  if (with_lm) {
    // CheckOptions already initialised a word-id table from this vocabulary description.
    CHECK(lm_word_ids_.Initialize(options_.offline_lm->metadata().fingerprint_vocabinfo()));
    features.push_back({"OFFLINE_LM", {mode.lm_weight.begin(), mode.lm_weight.end()}});
    lm_block_ = std::make_unique<nlp_pomar::mobile::LiveModelBlock>(options_.offline_lm,
                                                                    sizeof(OfflineLMApproxMap));
  }
  if (with_distortion) features.push_back({"OFFLINE_DISTORTION", {mode.monotone_weight}});

  int weight_idx = 0;
  for (const Feature& feature : features) {
    kestrin_mt::FFSpec_FF* ff_spec = spec.mutable_ff_spec()->add_ff();
    ff_spec->set_name(feature.alias);
    kestrin_mt::FFSpec_FF_Config* ff_config = ff_spec->add_config();
    ff_config->set_label(label);
    for (double weight : feature.weights) ff_config->add_weights(weight);
    if (feature.alias == "OFFLINE_LM") {
      const void* handle = lm_block_->handle();
      kestrin_mt::FFOfflineLmSpec* lm = ff_config->MutableExtension(kestrin_mt::ff_offline_lm_spec);
      lm->set_lm_pointer(std::string(reinterpret_cast<const char*>(&handle), sizeof(handle)));
      lm->set_ngram_order(static_cast<uint32_t>(mode.lm_order));
    }
    AddFeature(feature.alias, feature.weights, &weight_idx);
    *config->add_ffs() = ffs_.back();
  }
  CHECK(weight_idx == num_features_) << "weight_idx == num_features_";

  decoder_ = std::make_unique<kestrin_mt::Decoder>(spec);
  status_ = decoder_->status();
  if (!status_.ok()) {
    LOG(ERROR) << "The phrase decoder has no search: " << status_.message();
    decoder_.reset();
  }
}

absl::StatusOr<std::vector<TranslationEntry>> ParluxDecoder::Decode2(
    const std::vector<std::pair<int, absl::string_view>>& words,
    const PhraseTable& phrases, bool passthrough, const std::vector<bool>& joined) const {
  std::vector<TranslationEntry> result;
  if (phrases.empty() || passthrough) {
    for (const auto& [position, word] : words) result.emplace_back(position, 1, std::string(word));
    return result;
  }
  if (decoder_ == nullptr) {
    return absl::FailedPreconditionError(
        absl::StrCat("the phrase decoder has no search: ", status_.message()));
  }
  VLOG(1) << "Input: " << Shown(words, [](const std::pair<int, absl::string_view>& w) {
    return absl::StrCat(w.first, ":", w.second);
  });
  VLOG(1) << "Phrases: " << Shown(phrases, [](const PhraseTable::value_type& p) {
    return absl::StrCat(p.first, " => ", Shown(p.second, Printed<DecoderTargetAndCost>));
  });

  // The words the search reads, by input index; the held marks wait.
  const auto no_word = [&phrases](absl::string_view word) {
    return IsMark(word) && phrases.find(std::string(word)) == phrases.end();
  };
  std::vector<size_t> kept;
  for (size_t i = 0; i < words.size(); ++i) {
    const absl::string_view word = words[i].second;
    if (!no_word(word) || LanguageModelKnows(word)) kept.push_back(i);
  }
  // Marks alone are words as any other.
  const bool holds_marks = !kept.empty() && kept.size() < words.size();
  if (!holds_marks) {
    kept.resize(words.size());
    for (size_t i = 0; i < words.size(); ++i) kept[i] = i;
  }
  // No word moves across a mark that parts a sentence and is no word of
  // the dictionary, held or searched.
  std::vector<absl::string_view> searched;
  std::vector<bool> zone_starts;
  size_t previous = 0;
  for (size_t k = 0; k < kept.size(); ++k) {
    const size_t i = kept[k];
    bool parted = false;
    for (size_t j = k == 0 ? i : previous; j <= i && !parted; ++j) {
      parted = no_word(words[j].second) && IsSentencePunctuation(words[j].second);
    }
    searched.push_back(words[i].second);
    zone_starts.push_back(parted);
    previous = i;
  }
  RETURN_IF_ERROR(DecodeWords(searched, zone_starts, phrases, &result));
  if (holds_marks) result = WithHeldMarks(words, kept, joined, result);
  VLOG(1) << "RESULT: " << Shown(result, Printed<TranslationEntry>);
  return result;
}

absl::Status ParluxDecoder::DecodeWords(const std::vector<absl::string_view>& words,
                                        const std::vector<bool>& zone_starts,
                                        const PhraseTable& phrases,
                                        std::vector<TranslationEntry>* result) const {
  int key_words = 1;
  for (const auto& [key, candidates] : phrases) {
    key_words = std::max(key_words, static_cast<int>(std::count(key.begin(), key.end(), ' ')) + 1);
  }
  std::vector<absl::string_view> piece;
  std::vector<char> starts;
  for (size_t i = 0; i < words.size();) {
    const absl::string_view word = words[i];
    if (!IsSearchWord(word)) {
      result->emplace_back(static_cast<int32_t>(i), 1, std::string(word));
      ++i;
      continue;
    }
    piece.clear();
    starts.clear();
    const size_t first = i;
    for (; i < words.size() && piece.size() < kMaxSearchWords && IsSearchWord(words[i]); ++i) {
      piece.push_back(words[i]);
      starts.push_back(i < zone_starts.size() && zone_starts[i]);
    }
    RETURN_IF_ERROR(
        DecodePiece(piece, starts, static_cast<int32_t>(first), phrases, key_words, result));
  }
  return absl::OkStatus();
}

bool ParluxDecoder::LanguageModelKnows(absl::string_view word) const {
  if (lm_block_ == nullptr) return false;
  const uint32_t id = lm_word_ids_.WordToId(std::string(word));
  int order = 0;
  float score = 0;
  return options_.offline_lm->LookupWithBackoff(&id, 1, &order, &score) && order == 1;
}

bool ParluxDecoder::IsSearchWord(absl::string_view word) {
  return !word.empty() && word.find_first_of(kWordSeparators) == absl::string_view::npos;
}

absl::Status ParluxDecoder::DecodePiece(absl::Span<const absl::string_view> input,
                                        absl::Span<const char> zone_starts, int32_t first,
                                        const PhraseTable& phrases, int key_words,
                                        std::vector<TranslationEntry>* result) const {
  const std::string sentence = absl::StrJoin(input, " ");
  VLOG(1) << "Words: " << sentence;
  const nlp::Segment segment =
      nlp::PreprocUtilities::ConvertTextToSegment(sentence, false, false, kWordSeparators);

  const kestrin_nlp::Config config(options_.src_lang, options_.trg_lang);
  kestrin_mt::PhraseTablet tablet(config, sentence, segment, ffs_);

  // The dictionary phrases the piece holds; the others could give no
  // option, and a long sentence's table is far larger than a piece's.
  kestrin_mt::TrgPhrase scratch;
  std::string key;
  for (size_t begin = 0; begin < input.size(); ++begin) {
    key.clear();
    for (size_t end = begin; end < input.size() && end - begin < static_cast<size_t>(key_words);
         ++end) {
      if (end > begin) key += ' ';
      key.append(input[end].data(), input[end].size());
      const auto found = phrases.find(key);
      if (found == phrases.end()) continue;
      kestrin_mt::SrcPhrase src;
      for (size_t k = begin; k <= end; ++k) src.words.emplace_back(input[k]);
      kestrin_mt::PhraseTablet::TrgPhrases& options = tablet.InsertSrcPhrase(src);
      if (!options.empty()) continue;  // met before in this piece
      for (const DecoderTargetAndCost& candidate : found->second) {
        scratch.ffs = kestrin_base::HybridVector(num_features_, 0);
        (*scratch.ffs.mutable_dense())[1] = candidate.cost;
        scratch.words = absl::StrSplit(candidate.target, ' ');
        const float score = static_cast<float>(weights_.DotProduct(scratch.ffs));
        if (!std::isfinite(score)) {
          return absl::DataLossError(absl::StrCat("a dictionary candidate's cost ", candidate.cost,
                                                  " gives a score that is not finite"));
        }
        kestrin_mt::PhraseTablet::InsertTrgPhrase(&options, scratch, score);
      }
    }
  }
  scratch.ffs = kestrin_base::HybridVector(num_features_, 0);
  (*scratch.ffs.mutable_dense())[0] = 1.0;
  const float copy_score = static_cast<float>(weights_.DotProduct(scratch.ffs));
  for (absl::string_view word : input) {
    if (phrases.count(std::string(word)) != 0) continue;
    kestrin_mt::SrcPhrase src;
    src.words = {std::string(word)};
    scratch.words = src.words;
    kestrin_mt::PhraseTablet::TrgPhrases& options = tablet.InsertSrcPhrase(src);
    // A word given twice keeps one option, with this score.
    options[scratch] = copy_score;
  }
  if (VLOG_IS_ON(1)) {
    for (const auto& [src, options] : tablet.phrases()) {
      VLOG(1) << absl::StrJoin(src.words, " ");
      for (const auto& [trg, score] : options) {
        VLOG(1) << "   " << absl::StrJoin(trg.words, " ") << " " << score;
      }
    }
  }

  kestrin_mt::Chart chart{kestrin_mt::ChartSpec()};
  chart.set_zone_starts(std::vector<bool>(zone_starts.begin(), zone_starts.end()));
  RETURN_IF_ERROR(chart.Reset(std::move(tablet)));
  VLOG(1) << "Chart: " << chart.Backbone().size() << " positions";
  decoder_->Reset(chart, nullptr);
  RETURN_IF_ERROR(decoder_->Decode());
  const std::vector<kestrin_mt::Decoder::TracebackItem> steps = decoder_->Traceback();
  if (steps.empty()) {
    return absl::NotFoundError(absl::StrCat("no translation covers the ", input.size(),
                                            " words from word ", first));
  }
  // Each phrase at the input words it translates, in the translation's
  // order.
  const std::vector<kestrin_mt::Span> spans = decoder_->TracebackSpans();
  for (size_t i = 1; i + 1 < steps.size() && i < spans.size(); ++i) {
    result->emplace_back(first + spans[i].begin, steps[i].second, steps[i].first);
  }
  return absl::OkStatus();
}

absl::StatusOr<std::vector<TranslationEntry>> ParluxDecoder::Decode(
    const std::vector<std::pair<int, absl::string_view>>& words,
    const std::map<std::string, std::set<std::string>>& phrases) const {
  PhraseTable costed;
  for (const auto& [key, targets] : phrases) {
    const float cost = key.find(' ') == std::string::npos ? kWordCost : kPhraseCost;
    auto& options = costed[key];
    for (const std::string& target : targets) options.insert({target, cost});
  }
  return Decode2(words, costed, false);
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
