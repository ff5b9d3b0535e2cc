#include "translating/offline/translator/api/translator.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "absl/synchronization/blocking_counter.h"
#include "compat/sentencepiece/vocabulary_entry.h"
#include "nlp/nmt/data/language_codes.h"
#include "nlp/parlux/nmt_decoder/vocab.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/word_piece/word_piece_preprocessor.h"
#include "sentencepiece_processor.h"
#include "strings/encoding/log_excerpt.h"
#include "thread/thread_pool.h"
#include "unicode/utf8.h"
#include "translating/offline/mobstore/file_handle.h"
#include "translating/offline/translator/api/answer_audit.h"
#include "translating/offline/prepostprocessor/prepostprocessor.h"
#include "translating/offline/prepostprocessor/parted_reading.h"
#include "translating/offline/prepostprocessor/sign_parting.h"
#include "translating/offline/prepostprocessor/spm_processor.h"
#include "translating/offline/prepostprocessor/unknown_copies.h"
#include "translating/offline/prepostprocessor/unknown_words.h"
#include "translating/offline/prepostprocessor/wpm_processor.h"
#include "translating/offline/rapid_response/nmt_rapid_response.h"
#include "translating/offline/translator/base/mt_model.h"
#include "translating/offline/translator/hybrid/model.h"
#include "translating/offline/translator/hybrid/model_files.h"
#include "translating/offline/translator/hybrid/process_inference_params.h"
#include "translating/offline/translator/transformer/model.h"
#include "translating/offline/translator/vnmtv2/model.h"
#include "util/status/ret_check.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "util/utf8/unicode/unilib.h"
#include "vantor/device/inference/scheduling/scheduler.h"
#include "vantor/device/mt/embedded/batch.h"
#include "vantor/device/mt/embedded/decoded_sequence.h"
#include "vantor/device/mt/embedded/translation_model_spec_check.h"

namespace translating {
namespace offline {
namespace translator {
namespace {

using base::TranslateInstance;
using base::TranslationResult;
using hybrid::HybridModelParams;
using hybrid::InferenceParams;
using vantor::device::inference::Scheduler;
using vantor::device::mt::embedded::Batch;
using vantor::device::mt::embedded::CheckBeamSearchEnd;
using vantor::device::mt::embedded::DecodedSequence;
using vantor::device::mt::embedded::kTranslationModelSpecFile;
using vantor::device::mt::embedded::TranslationModelParams;
using vantor::device::mt::embedded::ValidateTranslationModelSpec;
using vantor::device::ops::WpmProcessorParams;

constexpr char kSplitterTokenizer[] = "subsentence_splitter_tokenizer";
// Without a model parameter to say otherwise.
constexpr int32_t kDefaultMaxSequenceLength = 72;
// Each bound the one before times 1.4, fractions dropped.
constexpr int32_t kBucketLengthUpperBounds[] = {10, 14, 19, 26, 36, 50, 70, 98, 137};

void AddWpmFileNames(const WpmProcessorParams& source, const WpmProcessorParams& target,
                     std::vector<std::string>* names) {
  names->push_back(source.model_file());
  names->push_back(source.vocab_file());
  names->push_back(target.model_file());
  names->push_back(target.vocab_file());
}

bool IsSentencePieceModel(const HybridModelParams& params) {
  return params.source_tokenizer_params_case() == HybridModelParams::kSourceSpmParams &&
         params.target_tokenizer_params_case() == HybridModelParams::kTargetSpmParams;
}

// Whether unit `i` is a part of a word longer than a unit. The model cannot
// take such a word whole and a part of it is no word at all: the word comes
// back as written, its parts joined without a space.
bool IsPartOfALongWord(const std::vector<TranslateInstance>& instances, size_t i) {
  return instances[i].continues_word ||
         (i + 1 < instances.size() && instances[i + 1].continues_word);
}

// The largest accepted entry, where an empty list stands for `max`.
int32_t LargestOr(const google::protobuf::RepeatedField<int32_t>& sizes, int32_t max) {
  return sizes.empty() ? max : sizes[sizes.size() - 1];
}

// The smallest entry not below `needed`, where an empty list stands for
// `max`; none when every entry is below it.
std::optional<int32_t> SmallestFitting(const google::protobuf::RepeatedField<int32_t>& sizes,
                                       int32_t max, int32_t needed) {
  if (sizes.empty()) return max >= needed ? std::optional<int32_t>(max) : std::nullopt;
  for (int32_t size : sizes) {
    if (size >= needed) return size;
  }
  return std::nullopt;
}

// The most source ids, the end id included, a sentence may have for the
// model: the splitter cuts sentences to one less.
int64_t LongestSource(const Translator::TranslationModelSpec& spec) {
  if (spec.has_hybrid_model_params()) {
    const InferenceParams& inference = spec.hybrid_model_params().inference_params();
    return LargestOr(inference.sequence_lengths(), inference.max_sequence_length());
  }
  if (spec.has_model_params()) return spec.model_params().max_sequence_length();
  return kDefaultMaxSequenceLength;
}

// Adds the component that cuts long sentences to what the model accepts to
// every config. It measures the reading the encoder gets
// (prepostprocessor::PreprocPartedPieces), with the source processor the
// translator loaded, which every splitter shares by `tokenizer` (a live
// shared model's handle) while it is built.
void AddSubSentenceSplitters(const Translator::TranslationModelSpec& spec, bool spm_tokenizer,
                             const void* tokenizer,
                             Translator::PrePostProcessorSpec* processor_spec) {
  const int64_t longest = LongestSource(spec);

  std::vector<std::string> components;
  components.reserve(processor_spec->preproc_components_size() + 1);
  components.push_back(absl::StrCat("PreprocPartedPieces/", kSplitterTokenizer, ":mode=annotate:",
                                    spm_tokenizer ? "spm_processor=" : "wpm_processor=",
                                    nlp_pomar::mobile::SimplePtoa(tokenizer)));
  for (const std::string& component : processor_spec->preproc_components()) {
    // The list goes into a quoted value, where "" stands for one quote.
    components.push_back(absl::StrReplaceAll(component, {{"\"", "\"\""}}));
  }
  const std::string epp = absl::StrJoin(components, ",");
  for (Translator::PrePostProcessorSpec::Config& config : *processor_spec->mutable_configs()) {
    const std::string todo =
        absl::StrCat(absl::StrJoin(config.preproc_source_todos(), ":"), ":", kSplitterTokenizer);
    const std::string name =
        absl::StrCat("subsplit_", config.source_language(), "_", config.target_language());
    processor_spec->add_preproc_components(absl::StrCat(
        "PreprocSubSentenceSplitter/", name, ":epp_components=\"", epp, "\":max_length=",
        longest - 1, ":split_hierarchically=true:todo=\"", todo, "\""));
    config.add_preproc_source_todos(name);
    // Moves the new last entry to the front.
    auto* todos = config.mutable_preproc_source_todos();
    std::rotate(todos->begin(), todos->end() - 1, todos->end());
  }
}

// The names of the files of the specs that hold a vocabulary (tokenizer
// models and vocabularies), in the order they are opened.
void AddVocabularyFileNames(const Translator::TranslationModelSpec& spec,
                            std::vector<std::string>* names) {
  if (spec.has_model_params()) {
    AddWpmFileNames(spec.model_params().source_wpm_params(),
                    spec.model_params().target_wpm_params(), names);
  } else if (spec.has_hybrid_model_params()) {
    const HybridModelParams& params = spec.hybrid_model_params();
    if (IsSentencePieceModel(params)) {
      names->push_back(params.source_spm_params().model_file());
      names->push_back(params.target_spm_params().model_file());
    } else {
      AddWpmFileNames(params.source_wpm_params(), params.target_wpm_params(), names);
    }
  }
}

// The names of the files the specs read, in the order they are opened.
absl::StatusOr<std::vector<std::string>> PackageFileNames(
    const Translator::TranslationModelSpec& spec) {
  std::vector<std::string> names;
  if (spec.has_model_params()) {
    for (const vantor::device::inference::PipelineRef& ref : spec.pipeline_refs()) {
      names.push_back(ref.path());
    }
  } else if (spec.has_hybrid_model_params()) {
    const HybridModelParams& params = spec.hybrid_model_params();
    // By signature, so that the first failure does not depend on map order.
    std::map<std::string, std::string> by_signature(params.model_files().begin(),
                                                    params.model_files().end());
    for (const auto& [signature, file_name] : by_signature) names.push_back(file_name);
  } else {
    return util::InvalidArgumentErrorBuilder()
           << "One of model_params or hybrid_model_params should be set.";
  }
  AddVocabularyFileNames(spec, &names);
  return names;
}

// The file that holds one side's vocabulary: a SentencePiece model, or a
// word-piece vocabulary of one piece a line.
struct VocabularyFile {
  std::string name;
  bool sentencepiece = false;
};

VocabularyFile SideVocabularyFile(const Translator::TranslationModelSpec& spec, bool source) {
  if (spec.has_model_params()) {
    const TranslationModelParams& params = spec.model_params();
    return {(source ? params.source_wpm_params() : params.target_wpm_params()).vocab_file()};
  }
  const HybridModelParams& params = spec.hybrid_model_params();
  if (source ? params.source_tokenizer_params_case() == HybridModelParams::kSourceSpmParams
             : params.target_tokenizer_params_case() == HybridModelParams::kTargetSpmParams) {
    return {(source ? params.source_spm_params() : params.target_spm_params()).model_file(), true};
  }
  return {(source ? params.source_wpm_params() : params.target_wpm_params()).vocab_file()};
}

// The pieces of a side's vocabulary, counted from its file's bytes; none
// for a file that is missing or does not parse, which its reader refuses.
std::optional<int64_t> CountVocabulary(const Translator::FileHandleMap& file_handles,
                                       const VocabularyFile& file) {
  const auto it = file_handles.find(file.name);
  if (it == file_handles.end() || it->second == nullptr) return std::nullopt;
  const absl::string_view bytes(static_cast<const char*>(it->second->data()),
                                it->second->length());
  if (!file.sentencepiece) return kestrin_nmt::Vocab::CountWords(bytes);
  absl::StatusOr<int64_t> pieces = sentencepiece::CountModelPieces(bytes);
  return pieces.ok() ? std::optional<int64_t>(*pieces) : std::nullopt;
}

// Every vocabulary file of the package is judged by its size before
// anything (a copy, an encoding, a table) is made of it; a file that is
// missing is left to its reader to name.
absl::Status CheckVocabularyFiles(const Translator::TranslationModelSpec& spec,
                                  const Translator::FileHandleMap& file_handles) {
  std::vector<std::string> names;
  AddVocabularyFileNames(spec, &names);
  for (const std::string& name : names) {
    const auto it = file_handles.find(name);
    if (it == file_handles.end() || it->second == nullptr) continue;
    RETURN_IF_ERROR(file::AnnotatePackageFile(
        sentencepiece::CheckVocabularyBytes(it->second->length()), name));
  }
  return absl::OkStatus();
}

// A load on a thread whose package check has a deadline stops at it
// between its steps, each of which the file bounds keep short.
absl::Status CheckLoadDeadline() {
  const AnswerAudit* const audit = AnswerAudit::Current();
  return audit == nullptr ? absl::OkStatus() : audit->CheckDeadline();
}

// The same, each refused unless it names a file below the package.
absl::StatusOr<std::vector<std::string>> CheckedPackageFileNames(
    const Translator::TranslationModelSpec& spec) {
  ASSIGN_OR_RETURN(std::vector<std::string> names, PackageFileNames(spec));
  for (const std::string& name : names) RETURN_IF_ERROR(file::CheckPackageName(name));
  return names;
}

// Each named file of the package, opened once below its descriptor.
absl::StatusOr<Translator::FileHandleMap> MapPackageFiles(const file::PackageDir& package,
                                                          const std::vector<std::string>& names) {
  Translator::FileHandleMap file_handles;
  for (const std::string& name : names) {
    if (file_handles.contains(name)) continue;
    ASSIGN_OR_RETURN(file_handles[name], mobstore::FileHandle::Create(package, name));
  }
  return file_handles;
}

// Per item of a reading, the index of the item that stands for it once
// each of `runs` is one item; `*count` gets how many items there are then.
std::vector<size_t> IndicesAfterRuns(size_t items, absl::Span<const prepostprocessor::PieceRun> runs,
                                     size_t* count) {
  std::vector<size_t> index(items);
  size_t next = 0;
  size_t run = 0;
  for (size_t k = 0; k < items; ++k) {
    while (run < runs.size() && runs[run].end <= k) ++run;
    const bool inside = run < runs.size() && runs[run].first <= k;
    index[k] = inside && k > runs[run].first ? next - 1 : next++;
  }
  *count = next;
  return index;
}

// `parted` (indices of items that a cut starts) once items stand where
// `index` puts them: a cut inside a run that is one item now goes.
void MoveParted(const std::vector<size_t>& index, std::vector<int>* parted) {
  std::vector<int> moved;
  for (const int p : *parted) {
    const size_t k = static_cast<size_t>(p);
    if (k < index.size() && (k == 0 || index[k] != index[k - 1])) {
      moved.push_back(static_cast<int>(index[k]));
    }
  }
  *parted = std::move(moved);
}

// `encoded` (of `text`) with each word that does not translate from its
// known pieces read as one unknown piece (prepostprocessor::UnknownWordRuns),
// as the model reads a word it knows no piece of; `parted` follows.
void ReadWordsWhole(const prepostprocessor::SpmProcessor& spm, absl::string_view text,
                    prepostprocessor::EncodeOutput* encoded, std::vector<int>* parted) {
  const std::vector<prepostprocessor::ReadPiece> reading = prepostprocessor::SpmReading(spm, *encoded);
  // The end piece is the last, and the reading holds every other.
  if (reading.size() + 1 != encoded->ids.size()) return;
  const std::vector<prepostprocessor::PieceRun> runs =
      prepostprocessor::UnknownWordRuns(text, reading);
  if (runs.empty()) return;
  size_t count = 0;
  const std::vector<size_t> index = IndicesAfterRuns(encoded->ids.size(), runs, &count);
  prepostprocessor::EncodeOutput out;
  out.pieces.resize(count);
  out.ids.resize(count);
  out.spans.resize(count);
  for (size_t k = 0; k < index.size(); ++k) {
    const size_t at = index[k];
    if (k > 0 && index[k - 1] == at) continue;
    out.pieces[at] = std::move(encoded->pieces[k]);
    out.ids[at] = encoded->ids[k];
    out.spans[at] = encoded->spans[k];
  }
  // A run's piece reads what its pieces read, as the source has it.
  for (const prepostprocessor::PieceRun& run : runs) {
    const size_t at = index[run.first];
    const size_t begin = encoded->spans[run.first].first;
    out.spans[at] = {begin, encoded->spans[run.end - 1].second};
    out.pieces[at] = std::string(text.substr(begin, out.spans[at].second - begin));
    out.ids[at] = spm.UnknownId();
  }
  MoveParted(index, parted);
  *encoded = std::move(out);
}

// The same over a word-piece sequence of `tokens` (ids with the end id
// last, each token's first id in `starts` and the pieces' texts), token by
// token. A run's piece has the letters of its word as written.
void ReadWordsWhole(const prepostprocessor::WpmProcessor& wpm,
                    const std::vector<std::string>& tokens, std::vector<int32_t>* ids,
                    std::vector<int32_t>* starts, std::vector<std::string>* texts) {
  if (starts->size() != tokens.size() || texts->size() + 1 != ids->size()) return;
  std::vector<prepostprocessor::PieceRun> runs;
  std::vector<std::string> run_texts;
  for (size_t t = 0; t < tokens.size(); ++t) {
    const size_t first = static_cast<size_t>(std::max((*starts)[t], 0));
    const size_t end =
        t + 1 < starts->size() ? static_cast<size_t>((*starts)[t + 1]) : texts->size();
    const std::vector<prepostprocessor::ReadPiece> reading = wpm.ReadToken(tokens[t]);
    // A token whose pieces do not spell it as written stays as read.
    if (first > end || end > texts->size() || reading.size() != end - first) continue;
    for (const prepostprocessor::PieceRun& run :
         prepostprocessor::UnknownWordRuns(tokens[t], reading)) {
      runs.push_back({first + run.first, first + run.end});
      const size_t from = reading[run.first].begin;
      run_texts.push_back(absl::StrCat(
          absl::StartsWith((*texts)[first + run.first], nlp::WordPiecePreprocessor::kBOWSTR)
              ? nlp::WordPiecePreprocessor::kBOWSTR
              : "",
          absl::string_view(tokens[t]).substr(from, reading[run.end - 1].end - from)));
    }
  }
  if (runs.empty()) return;
  size_t count = 0;
  const std::vector<size_t> index = IndicesAfterRuns(ids->size(), runs, &count);
  std::vector<int32_t> out_ids(count);
  std::vector<std::string> out_texts(count - 1);
  size_t run = 0;
  for (size_t k = 0; k < index.size(); ++k) {
    const size_t at = index[k];
    if (k > 0 && index[k - 1] == at) continue;
    if (run < runs.size() && runs[run].first == k) {
      out_texts[at] = std::move(run_texts[run]);
      out_ids[at] = wpm.UnknownId(out_texts[at]);
      ++run;
      continue;
    }
    out_ids[at] = (*ids)[k];
    if (k < texts->size()) out_texts[at] = std::move((*texts)[k]);
  }
  for (int32_t& start : *starts) start = static_cast<int32_t>(index[static_cast<size_t>(start)]);
  *ids = std::move(out_ids);
  *texts = std::move(out_texts);
}

// `text` with a plain space for each byte of every other white space but
// line breaks and tabs (a no-break or thin space): the model reads such a
// space as a plain one, and offsets stay those of `text`.
std::string WithPlainSpaces(absl::string_view text) {
  std::string plain(text);
  const int32_t size = static_cast<int32_t>(text.size());
  for (int32_t at = 0; at < size;) {
    const int32_t here = at;
    UChar32 c;
    U8_NEXT(text.data(), at, size, c);
    if (c != ' ' && prepostprocessor::PartsWordsAsSpace(c)) {
      std::fill(plain.begin() + here, plain.begin() + at, ' ');
    }
  }
  return plain;
}

// Per token of a unit (`raw`, found in `plain` from `*at` on, and its
// `tokens`), the white space of `text` before it where it is not what
// `plain` has there, by token index; `*raw_query` gets the unit as `text`
// has it. A unit or token that pre-processing changed ends the search.
std::vector<std::pair<int, std::string>> WhiteSpaceOfUnit(
    absl::string_view text, absl::string_view plain, absl::string_view raw,
    const std::vector<std::string>& tokens, size_t* at, std::string* raw_query) {
  std::vector<std::pair<int, std::string>> spaced;
  const size_t unit = plain.find(raw, *at);
  if (raw.empty() || unit == absl::string_view::npos) return spaced;
  const size_t end = unit + raw.size();
  *at = end;
  *raw_query = std::string(text.substr(unit, raw.size()));
  size_t cursor = unit;
  for (size_t t = 0; t < tokens.size(); ++t) {
    const size_t found = plain.find(tokens[t], cursor);
    if (tokens[t].empty() || found == absl::string_view::npos || found + tokens[t].size() > end) {
      break;
    }
    if (t > 0 && text.substr(cursor, found - cursor) != plain.substr(cursor, found - cursor)) {
      spaced.emplace_back(static_cast<int>(t), std::string(text.substr(cursor, found - cursor)));
    }
    cursor = found + tokens[t].size();
  }
  return spaced;
}

// What an answer's unit follows the one before with: the white space the
// source has before it where that is another than a plain space (a
// no-break or thin space), else a space.
std::string SpaceBeforeUnit(absl::string_view raw_query) {
  const int32_t size = static_cast<int32_t>(raw_query.size());
  int32_t at = 0;
  bool plain = true;
  while (at < size) {
    int32_t next = at;
    UChar32 c;
    U8_NEXT(raw_query.data(), next, size, c);
    if (c != ' ' && !prepostprocessor::PartsWordsAsSpace(c)) break;
    plain = plain && c == ' ';
    at = next;
  }
  return plain ? std::string(" ") : std::string(raw_query.substr(0, at));
}

// What stands before the source items of `instance` where the source
// decides it (prepostprocessor::SeparatorsOfAnswer), in order: nothing
// before a word parted from its sign, the source's white space where it is
// another than a plain space.
std::vector<prepostprocessor::SourceSeparator> SourceSeparators(const TranslateInstance& instance) {
  std::vector<prepostprocessor::SourceSeparator> separators;
  for (const int item : instance.parted_from_sign) separators.push_back({item, ""});
  for (const auto& [item, space] : instance.white_space_before) {
    separators.push_back({item, space});
  }
  std::sort(separators.begin(), separators.end(),
            [](const prepostprocessor::SourceSeparator& a,
               const prepostprocessor::SourceSeparator& b) { return a.item < b.item; });
  return separators;
}

// Per word piece of the answer of `instance`, whether it starts a token of
// its own: where the source token it attends most follows the one before's
// after white space other than a plain space, which goes between them
// (SeparatorsOfAnswer) even where the target vocabulary joins the pieces
// ("small" and "!" of "petite\u00A0!").
std::vector<bool> PiecesAfterWhiteSpace(const TranslateInstance& instance) {
  const std::vector<std::vector<float>>& attention = instance.model_output_attention_prob;
  const std::vector<int32_t>& starts = instance.source_token_starts;
  std::vector<bool> after(instance.model_output_ids.size(), false);
  if (instance.white_space_before.empty() || starts.empty()) return after;
  std::vector<int> token_of(after.size(), -1);
  for (size_t i = 0; i < after.size() && i < attention.size(); ++i) {
    const std::vector<float>& row = attention[i];
    size_t best = row.size();
    for (size_t p = 0; p < row.size(); ++p) {
      if (row[p] > 0 && (best == row.size() || row[p] > row[best])) best = p;
    }
    if (best == row.size()) continue;
    token_of[i] = static_cast<int>(
        std::upper_bound(starts.begin(), starts.end(), static_cast<int32_t>(best)) -
        starts.begin()) - 1;
  }
  for (size_t i = 1; i < after.size(); ++i) {
    const int token = token_of[i];
    if (token <= 0 || token_of[i - 1] != token - 1) continue;
    after[i] = std::any_of(instance.white_space_before.begin(), instance.white_space_before.end(),
                           [token](const auto& space) { return space.first == token; });
  }
  return after;
}

// The source item each item of an answer translates: the one it attends
// most in `alignment` (indexed [answer][source] or, `by_source`,
// [source][answer]); without attention, the one whose copy it takes
// (`copied_from`, -1 for none, may be empty) or else the one after its
// predecessor's, as a model without attention is read in the source's
// order.
std::vector<int> SourcesOfAnswer(const std::vector<std::vector<float>>& alignment, bool by_source,
                                 size_t answer_items, size_t source_items,
                                 absl::Span<const int> copied_from) {
  std::vector<int> source_of(answer_items, -1);
  for (size_t j = 0; j < answer_items; ++j) {
    float best = 0;
    for (size_t s = 0; s < source_items; ++s) {
      const size_t row = by_source ? s : j;
      const size_t column = by_source ? j : s;
      if (row >= alignment.size() || column >= alignment[row].size() ||
          alignment[row][column] <= best) {
        continue;
      }
      best = alignment[row][column];
      source_of[j] = static_cast<int>(s);
    }
    if (source_of[j] >= 0) continue;
    if (j < copied_from.size() && copied_from[j] >= 0) {
      source_of[j] = copied_from[j];
    } else {
      source_of[j] = j == 0 ? 0 : source_of[j - 1] + 1;
    }
  }
  return source_of;
}

// What each unknown piece of the model's output spells: the copy of the
// source piece it takes (MatchUnknownPieces), "" where it takes none. Empty
// when the source's pieces do not line up with its ids.
std::vector<prepostprocessor::PieceCopy> CopiesOfUnknownOutput(
    const TranslateInstance& instance, const prepostprocessor::SpmProcessor* source_spm,
    const prepostprocessor::WpmProcessor* source_wpm,
    const prepostprocessor::SpmProcessor* target_spm,
    const prepostprocessor::WpmProcessor* target_wpm, std::vector<int>* copied_from) {
  const std::vector<int32_t>& ids = instance.tokenizer_output_ids;
  std::vector<prepostprocessor::SourcePiece> source;
  if (source_spm != nullptr) {
    // SentencePiece surfaces hold the space before a word.
    if (instance.preprocessor_output_tokens.size() != ids.size()) return {};
    for (size_t k = 0; k < ids.size(); ++k) {
      const std::string& surface = instance.preprocessor_output_tokens[k];
      prepostprocessor::SourcePiece& piece = source.emplace_back();
      piece.text = std::string(absl::StripLeadingAsciiWhitespace(surface));
      piece.starts_word = k == 0 || piece.text.size() != surface.size();
      piece.unknown = source_spm->IsUnknown(ids[k]);
    }
  } else if (source_wpm != nullptr) {
    // Word pieces: the end id has none.
    if (instance.tokenizer_output_tokens.size() + 1 != ids.size()) return {};
    source = source_wpm->SourcePieces(instance.tokenizer_output_tokens, ids,
                                      instance.source_token_starts);
  } else {
    return {};
  }
  std::vector<bool> source_unknown;
  for (const prepostprocessor::SourcePiece& piece : source) source_unknown.push_back(piece.unknown);
  const std::vector<int32_t>& output = instance.model_output_ids;
  std::vector<bool> target_unknown;
  for (const int32_t id : output) {
    target_unknown.push_back(target_spm != nullptr   ? target_spm->IsUnknown(id)
                             : target_wpm != nullptr ? target_wpm->IsUnknownId(id)
                                                     : false);
  }
  const std::vector<std::vector<float>>& attention = instance.model_output_attention_prob;
  size_t attended = 0;
  for (const std::vector<float>& row : attention) attended = std::max(attended, row.size());
  const std::vector<int> from = prepostprocessor::MatchUnknownPieces(
      source_unknown, target_unknown, attended, [&attention](size_t target, size_t source) {
        return target < attention.size() && source < attention[target].size()
                   ? attention[target][source]
                   : 0.0f;
      });
  const std::vector<prepostprocessor::PieceCopy> source_copies =
      prepostprocessor::CopiesOfUnknownPieces(source);
  std::vector<prepostprocessor::PieceCopy> copies(output.size());
  for (size_t i = 0; i < output.size(); ++i) {
    if (from[i] >= 0) copies[i] = source_copies[from[i]];
  }
  *copied_from = from;
  return copies;
}

}  // namespace

absl::StatusOr<std::unique_ptr<Translator>> Translator::Create(
    TranslationModelSpec spec, PrePostProcessorSpec processor_spec, absl::string_view model_dir,
    absl::string_view nmt_rapid_response_rules, int32_t num_replicas) {
  // Every name is checked before anything is opened.
  ASSIGN_OR_RETURN(const std::vector<std::string> names, CheckedPackageFileNames(spec));
  ASSIGN_OR_RETURN(const file::PackageDir package, file::PackageDir::Open(model_dir));
  ASSIGN_OR_RETURN(const FileHandleMap file_handles, MapPackageFiles(package, names));
  return Create(std::move(spec), std::move(processor_spec), file_handles,
                nmt_rapid_response_rules, num_replicas);
}

absl::StatusOr<std::unique_ptr<Translator>> Translator::Create(
    TranslationModelSpec spec, PrePostProcessorSpec processor_spec,
    const file::PackageDir& package, absl::string_view nmt_rapid_response_rules,
    int32_t num_replicas) {
  ASSIGN_OR_RETURN(const std::vector<std::string> names, CheckedPackageFileNames(spec));
  ASSIGN_OR_RETURN(const FileHandleMap file_handles, MapPackageFiles(package, names));
  return Create(std::move(spec), std::move(processor_spec), file_handles,
                nmt_rapid_response_rules, num_replicas);
}

absl::StatusOr<std::unique_ptr<Translator>> Translator::Create(
    TranslationModelSpec spec, PrePostProcessorSpec processor_spec,
    const FileHandleMap& file_handles, absl::string_view nmt_rapid_response_rules,
    int32_t num_replicas) {
  RETURN_IF_ERROR(ValidateTranslationModelSpec(spec));
  if (spec.has_hybrid_model_params()) {
    hybrid::ProcessInferenceParams(spec.mutable_hybrid_model_params()->mutable_inference_params());
  }
  RETURN_IF_ERROR(CheckVocabularyFiles(spec, file_handles));
  std::unique_ptr<Translator> translator(new Translator(std::move(spec), std::move(processor_spec),
                                                        file_handles, nmt_rapid_response_rules,
                                                        num_replicas));
  RETURN_IF_ERROR(translator->Load());
  return translator;
}

Translator::Translator(TranslationModelSpec spec, PrePostProcessorSpec processor_spec,
                       FileHandleMap file_handles, absl::string_view nmt_rapid_response_rules,
                       int32_t num_replicas)
    : model_spec_(std::move(spec)),
      processor_spec_(std::move(processor_spec)),
      file_handles_(std::move(file_handles)),
      nmt_rapid_response_rules_(nmt_rapid_response_rules),
      num_replicas_(std::max(num_replicas, 1)) {}

Translator::~Translator() {
  // Runners and processors go before the files they read are unmapped.
  while (!models_.empty()) models_.pop_back();
  prepostprocessor_.reset();
  source_wpm_processor_.reset();
  target_wpm_processor_.reset();
  nmt_rapid_response_.reset();
  thread_pool_.reset();
}

absl::Status Translator::Load() {
  absl::MutexLock lock(&mutex_);
  if (model_spec_.has_metadata()) {
    const tolva_type::Date& date = model_spec_.metadata().build_date();
    LOG(INFO) << "Loading NMT model: " << TOLVAx_strings::LogExcerpt(model_spec_.metadata().name())
              << ", built on "
              << absl::StrFormat("%04d%02d%02d", date.year(), date.month(), date.day());
  }
  if (!model_spec_.has_model_params() && !model_spec_.has_hybrid_model_params()) {
    return util::InvalidArgumentErrorBuilder()
           << "One of model_params or hybrid_model_params should be set.";
  }
  const HybridModelParams& params = model_spec_.hybrid_model_params();
  if (model_spec_.has_hybrid_model_params() && params.is_single_graph_model()) {
    return util::UnavailableErrorBuilder()
           << "Binary built without support for single graph model.";
  }
  if (num_replicas_ > 1) {
    thread_pool_ = std::make_unique<ThreadPool>("translate", num_replicas_);
    thread_pool_->StartWorkers();
  }
  models_.resize(num_replicas_);
  for (std::unique_ptr<base::MTModel>& model : models_) {
    if (model_spec_.has_model_params()) {
      // Each replica executes on a scheduler of its own.
      ASSIGN_OR_RETURN(model, vnmtv2::Model::Create(std::make_shared<Scheduler>(), model_spec_,
                                                    file_handles_));
    } else if (params.is_transformer_model()) {
      ASSIGN_OR_RETURN(model, transformer::Model::Create(file_handles_, params));
    } else {
      ASSIGN_OR_RETURN(model, hybrid::Model::Create(file_handles_, params));
    }
    RETURN_IF_ERROR(CheckLoadDeadline());
  }

  RETURN_IF_ERROR(
      file::AnnotatePackageFile(LoadLanguages(), prepostprocessor::kPrePostProcessorSpecFile));
  // The vocabularies' counts are judged against the model's own sizes
  // before anything is built from them.
  RETURN_IF_ERROR(CheckVocabularyCounts());
  const bool sentencepiece = model_spec_.has_hybrid_model_params() &&
                             IsSentencePieceModel(model_spec_.hybrid_model_params());
  RETURN_IF_ERROR(sentencepiece ? CreateSpmProcessors() : CreateWpmProcessors());
  RETURN_IF_ERROR(CheckTargetEnd());
  RETURN_IF_ERROR(CheckLoadDeadline());
  {
    // Every splitter of the pipeline measures with the source processor
    // loaded above, shared while the pipeline is built.
    const auto shared =
        sentencepiece ? std::make_unique<nlp_pomar::mobile::LiveSharedModel>(
                            std::shared_ptr<const prepostprocessor::SpmProcessor>(
                                source_spm_processor_))
                      : std::make_unique<nlp_pomar::mobile::LiveSharedModel>(
                            std::shared_ptr<const prepostprocessor::WpmProcessor>(
                                source_wpm_processor_));
    AddSubSentenceSplitters(model_spec_, sentencepiece, shared->handle(), &processor_spec_);
    ASSIGN_OR_RETURN(prepostprocessor_,
                     prepostprocessor::PrePostProcessor::Create(processor_spec_, sentencepiece));
  }
  RETURN_IF_ERROR(CheckLoadDeadline());
  if (!nmt_rapid_response_rules_.empty()) {
    nmt_rapid_response_ =
        std::make_unique<NMTRapidResponse>(nmt_rapid_response_rules_, !sentencepiece);
  }

  batch_spec_.bucket_length_ub.assign(std::begin(kBucketLengthUpperBounds),
                                      std::end(kBucketLengthUpperBounds));
  if (model_spec_.has_hybrid_model_params()) {
    const InferenceParams& inference = model_spec_.hybrid_model_params().inference_params();
    batch_spec_.length_ub =
        LargestOr(inference.sequence_lengths(), inference.max_sequence_length());
    batch_spec_.batch_size_ub = LargestOr(inference.batch_sizes(), inference.max_batch_size());
  } else {
    batch_spec_.length_ub = model_spec_.model_params().max_sequence_length();
    batch_spec_.batch_size_ub = model_spec_.model_params().max_batch_size();
  }
  return file::AnnotatePackageFile(CheckBatchBounds(), kTranslationModelSpecFile);
}

absl::Status Translator::CheckBatchBounds() const {
  // Batches could not be formed at all.
  if (batch_spec_.length_ub < 1) {
    return util::InvalidArgumentErrorBuilder()
           << "The model's sequence length bound must be at least 1, not "
           << batch_spec_.length_ub;
  }
  if (batch_spec_.batch_size_ub < 1) {
    return util::InvalidArgumentErrorBuilder()
           << "The model's batch size bound must be at least 1, not " << batch_spec_.batch_size_ub;
  }
  return absl::OkStatus();
}

absl::Status Translator::LoadLanguages() {
  for (const std::string& code : processor_spec_.source_languages()) {
    if (!source_languages_.insert(nlp::nmt::data::NormalizeLanguageCode(code)).second) {
      return util::InvalidArgumentErrorBuilder()
             << "Duplicate source language code in prepostprocessor spec: " << code;
    }
  }
  for (const std::string& code : processor_spec_.target_languages()) {
    if (!target_languages_.insert(nlp::nmt::data::NormalizeLanguageCode(code)).second) {
      return util::InvalidArgumentErrorBuilder()
             << "Duplicate target language code in prepostprocessor spec: " << code;
    }
  }
  if (static_cast<size_t>(model_spec_.source_languages_size()) != source_languages_.size()) {
    return util::InvalidArgumentErrorBuilder()
           << "Source languages in model spec do not match prepostprocessor spec.";
  }
  if (static_cast<size_t>(model_spec_.target_languages_size()) != target_languages_.size()) {
    return util::InvalidArgumentErrorBuilder()
           << "Target languages in model spec do not match prepostprocessor spec.";
  }
  for (const std::string& code : model_spec_.source_languages()) {
    if (!source_languages_.contains(nlp::nmt::data::NormalizeLanguageCode(code))) {
      return util::InvalidArgumentErrorBuilder() << "Unsupported source locale: " << code;
    }
  }
  for (const std::string& code : model_spec_.target_languages()) {
    if (!target_languages_.contains(nlp::nmt::data::NormalizeLanguageCode(code))) {
      return util::InvalidArgumentErrorBuilder() << "Unsupported target locale: " << code;
    }
  }
  return absl::OkStatus();
}

absl::Status Translator::CreateSpmProcessors() {
  if (!model_spec_.has_hybrid_model_params()) {
    return util::InternalErrorBuilder() << "Sentencepiece model is only supported in hybrid model.";
  }
  const HybridModelParams& params = model_spec_.hybrid_model_params();
  for (const auto& [spm_params, processor] :
       {std::make_pair(&params.source_spm_params(), &source_spm_processor_),
        std::make_pair(&params.target_spm_params(), &target_spm_processor_)}) {
    // Both sides of a shared vocabulary read one loaded model.
    if (processor == &target_spm_processor_ &&
        spm_params->model_file() == params.source_spm_params().model_file()) {
      ASSIGN_OR_RETURN(*processor, prepostprocessor::SpmProcessor::Create(
                                       *spm_params, source_spm_processor_->model()));
      continue;
    }
    auto it = file_handles_.find(spm_params->model_file());
    if (it == file_handles_.end() || it->second == nullptr) {
      return util::NotFoundErrorBuilder() << "Failed to find file handle for the file."
                                          << spm_params->model_file();
    }
    ASSIGN_OR_RETURN(*processor, prepostprocessor::SpmProcessor::Create(*spm_params, it->second));
  }
  return absl::OkStatus();
}

absl::Status Translator::CreateWpmProcessors() {
  const WpmProcessorParams* source = &WpmProcessorParams::default_instance();
  const WpmProcessorParams* target = &WpmProcessorParams::default_instance();
  if (model_spec_.has_model_params()) {
    source = &model_spec_.model_params().source_wpm_params();
    target = &model_spec_.model_params().target_wpm_params();
  } else {
    const HybridModelParams& params = model_spec_.hybrid_model_params();
    if (params.source_tokenizer_params_case() == HybridModelParams::kSourceWpmParams) {
      source = &params.source_wpm_params();
    }
    if (params.target_tokenizer_params_case() == HybridModelParams::kTargetWpmParams) {
      target = &params.target_wpm_params();
    }
  }
  source_wpm_processor_ = std::make_shared<prepostprocessor::WpmProcessor>();
  RETURN_IF_ERROR(source_wpm_processor_->Load(*source, file_handles_));
  target_wpm_processor_ = std::make_shared<prepostprocessor::WpmProcessor>();
  RETURN_IF_ERROR(target_wpm_processor_->Load(*target, file_handles_));
  return absl::OkStatus();
}

absl::Status Translator::CheckVocabularyCounts() const {
  const base::MTModel& model = *models_.front();
  // A source piece the embedding has no row for fails every text that
  // reaches it, however ordinary the text.
  const VocabularyFile source = SideVocabularyFile(model_spec_, /*source=*/true);
  const std::optional<int64_t> rows = model.InputVocabularySize();
  const std::optional<int64_t> source_pieces = CountVocabulary(file_handles_, source);
  if (rows.has_value() && source_pieces.has_value() && *source_pieces > *rows) {
    return file::AnnotatePackageFile(
        util::InvalidArgumentErrorBuilder()
            << "The source vocabulary has " << *source_pieces << " pieces, more than the "
            << *rows << " rows of the model's input embedding",
        source.name);
  }
  const VocabularyFile target = SideVocabularyFile(model_spec_, /*source=*/false);
  const std::optional<int64_t> scored = model.OutputVocabularySize();
  const std::optional<int64_t> target_pieces = CountVocabulary(file_handles_, target);
  if (!scored.has_value() || !target_pieces.has_value()) return absl::OkStatus();
  // Pieces the model never chooses are another model's; a word-piece
  // vocabulary must also spell every piece the model can choose, or that
  // piece would come out as nothing.
  if (*target_pieces > *scored) {
    return file::AnnotatePackageFile(
        util::InvalidArgumentErrorBuilder()
            << "The target vocabulary has " << *target_pieces << " pieces, more than the "
            << *scored << " that the model's output layer scores",
        target.name);
  }
  if (!target.sentencepiece && *target_pieces < *scored) {
    return file::AnnotatePackageFile(
        util::InvalidArgumentErrorBuilder()
            << "The target vocabulary has " << *target_pieces << " pieces, fewer than the "
            << *scored << " that the model's output layer scores",
        target.name);
  }
  return absl::OkStatus();
}

absl::Status Translator::CheckTargetEnd() const {
  const vantor::device::ops::BeamSearchParams& beam =
      model_spec_.has_model_params()
          ? model_spec_.model_params().beam_search_params()
          : model_spec_.hybrid_model_params().decoder_params().beam_search_params();
  if (target_spm_processor_ != nullptr) {
    ASSIGN_OR_RETURN(const std::vector<std::string> pieces,
                     target_spm_processor_->Decode({beam.eos_id()}));
    return CheckBeamSearchEnd(beam, target_spm_processor_->EosId(),
                              pieces.empty() ? "" : pieces.front());
  }
  return CheckBeamSearchEnd(beam, target_wpm_processor_->end_id(),
                            target_wpm_processor_->Piece(beam.eos_id()));
}

int64_t Translator::SourcePieceCount() const {
  return source_spm_processor_ != nullptr ? source_spm_processor_->PieceCount()
                                          : source_wpm_processor_->vocabulary_size();
}

bool Translator::IsLanguagePairSupported(absl::string_view source,
                                         absl::string_view target) const {
  return source_languages_.contains(nlp::nmt::data::NormalizeLanguageCode(source)) &&
         target_languages_.contains(nlp::nmt::data::NormalizeLanguageCode(target));
}

std::vector<std::string> Translator::SourceVocabularySample(size_t count) const {
  if (source_spm_processor_ == nullptr && source_wpm_processor_ == nullptr) return {};
  const int64_t size = SourcePieceCount();
  std::vector<std::string> words;
  if (size <= 0 || count == 0) return words;
  const int64_t taken = std::min<int64_t>(size, static_cast<int64_t>(count));
  for (int64_t k = 0; k < taken; ++k) {
    // The first id, the last id and others evenly between.
    const auto id =
        static_cast<int32_t>(taken == 1 ? size - 1 : k * (size - 1) / (taken - 1));
    std::vector<std::string> pieces;
    if (source_spm_processor_ != nullptr) {
      absl::StatusOr<std::vector<std::string>> decoded = source_spm_processor_->Decode({id});
      if (decoded.ok()) pieces = *std::move(decoded);
    } else if (!source_wpm_processor_->ConvertSequenceToTokens({id}, &pieces, nullptr).ok()) {
      pieces.clear();
    }
    if (pieces.size() != 1) continue;
    const absl::string_view word = absl::StripAsciiWhitespace(pieces[0]);
    // "<unk>", "<s>" and their kind name no text of the language, and a
    // byte piece alone is no character.
    if (word.empty() || (absl::StartsWith(word, "<") && absl::EndsWith(word, ">")) ||
        !UniLib::IsStructurallyValid(word)) {
      continue;
    }
    words.emplace_back(word);
  }
  return words;
}

bool Translator::KnowsSourceWord(absl::string_view source_language,
                                 absl::string_view target_language,
                                 absl::string_view word) const {
  if (word.empty() || !IsLanguagePairSupported(source_language, target_language)) return false;
  const std::vector<prepostprocessor::PreProcessorOutput> units = prepostprocessor_->Preprocess(
      nlp::nmt::data::NormalizeLanguageCode(source_language),
      nlp::nmt::data::NormalizeLanguageCode(target_language), word);
  if (units.size() != 1) return false;
  std::vector<std::string> tokens = absl::StrSplit(units[0].surface_text, ' ', absl::SkipEmpty());
  // The period pre-processing appends is no part of the word.
  if (units[0].has_period_trick && !tokens.empty()) {
    if (tokens.back() == ".") {
      tokens.pop_back();
    } else if (absl::EndsWith(tokens.back(), ".")) {
      tokens.back().pop_back();
    }
  }
  if (tokens.size() != 1 || tokens[0].empty()) return false;
  std::vector<int32_t> ids;
  int32_t end = -1;
  if (source_spm_processor_ != nullptr) {
    absl::StatusOr<prepostprocessor::EncodeOutput> encoded =
        source_spm_processor_->Encode(tokens[0]);
    if (!encoded.ok()) return false;
    ids = std::move(encoded->ids);
    end = source_spm_processor_->EosId();
  } else if (source_wpm_processor_ != nullptr) {
    if (!source_wpm_processor_->ConvertTokensToSequence(tokens, &ids, nullptr).ok()) return false;
    end = source_wpm_processor_->end_id();
  } else {
    return false;
  }
  if (!ids.empty() && ids.back() == end) ids.pop_back();
  if (ids.size() != 1) return false;
  return source_spm_processor_ != nullptr ? !source_spm_processor_->IsUnknown(ids[0])
                                          : !source_wpm_processor_->IsUnknownId(ids[0]);
}

absl::StatusOr<std::vector<TranslationResult>> Translator::Translate(
    absl::string_view source_language, absl::string_view target_language,
    absl::Span<const absl::string_view> texts, const std::vector<bool>& continuing) {
  const std::string source = nlp::nmt::data::NormalizeLanguageCode(source_language);
  if (!source_languages_.contains(source)) {
    return util::InvalidArgumentErrorBuilder()
           << "Unsupported source language: " << source_language
           << " Supported languages: " << absl::StrJoin(source_languages_, ", ");
  }
  const std::string target = nlp::nmt::data::NormalizeLanguageCode(target_language);
  if (!target_languages_.contains(target)) {
    return util::InvalidArgumentErrorBuilder()
           << "Unsupported target language: " << target_language
           << " Supported languages: " << absl::StrJoin(target_languages_, ", ");
  }

  AnswerAudit* const audit = AnswerAudit::Current();
  if (audit != nullptr) RETURN_IF_ERROR(audit->CheckDeadline());
  std::vector<TranslationResult> results;
  results.reserve(texts.size());
  for (absl::string_view text : texts) {
    ASSIGN_OR_RETURN(results.emplace_back(), PreprocessAndTokenize(source, target, text));
  }

  const int32_t eos_id = source_spm_processor_ != nullptr ? source_spm_processor_->EosId() : -1;
  base::BatchDispatcher<TranslateInstance*> dispatcher(batch_spec_);
  std::vector<const TranslateInstance*> dispatched;
  for (TranslationResult& result : results) {
    for (size_t i = 0; i < result.instances.size(); ++i) {
      TranslateInstance& instance = result.instances[i];
      if (instance.preprocessor_output_tokens.empty() || instance.tokenizer_output_ids.empty() ||
          IsPartOfALongWord(result.instances, i)) {
        continue;
      }
      // Nothing but the end of the sentence: nothing to translate.
      if (source_spm_processor_ != nullptr && instance.tokenizer_output_ids.size() == 1 &&
          instance.tokenizer_output_ids[0] == eos_id) {
        continue;
      }
      dispatcher.AddElement(
          static_cast<int32_t>(std::min<size_t>(instance.tokenizer_output_ids.size(),
                                                std::numeric_limits<int32_t>::max())),
          &instance);
      dispatched.push_back(&instance);
    }
  }
  std::vector<std::vector<TranslateInstance*>> batches = dispatcher.DispatchAll();
  RETURN_IF_ERROR(RunBatches(batches));

  for (TranslationResult& result : results) {
    for (size_t i = 0; i < result.instances.size(); ++i) {
      TranslateInstance& instance = result.instances[i];
      if (IsPartOfALongWord(result.instances, i)) {
        instance.translation = std::string(absl::StripAsciiWhitespace(instance.raw_query));
        continue;
      }
      RETURN_IF_ERROR(DetokenizeAndRapidResponse(&instance));
    }
  }
  if (audit != nullptr) {
    // A search that ended nothing answers with its source; a part that
    // translated to nothing drops out of the answer.
    for (const TranslateInstance* instance : dispatched) {
      if (instance->model_output_ids.empty()) {
        audit->NoteUnendedSearch();
      } else if (absl::StripAsciiWhitespace(instance->translation).empty()) {
        audit->NoteEmptyAnswer();
      }
    }
  }
  for (size_t i = 0; i < results.size(); ++i) {
    PostProcess(texts[i], results[i], i < continuing.size() && continuing[i]);
  }
  return results;
}

absl::Status Translator::RunBatches(std::vector<std::vector<TranslateInstance*>>& batches) {
  const AnswerAudit* const audit = AnswerAudit::Current();
  if (num_replicas_ == 1) {
    for (const std::vector<TranslateInstance*>& batch : batches) {
      if (audit != nullptr) RETURN_IF_ERROR(audit->CheckDeadline());
      VLOG(1) << "Translating a batch on model 0 with size: " << batch.size();
      RETURN_IF_ERROR(TranslateOneBatch(0, batch));
    }
    return absl::OkStatus();
  }

  // Replica r runs batches r, r + n, ...; the failure of the earliest batch
  // is the call's, as it would be with one replica.
  struct Failure {
    size_t batch = std::numeric_limits<size_t>::max();
    absl::Status status;
  };
  std::vector<Failure> failures(num_replicas_);
  std::atomic<bool> failed{false};
  absl::BlockingCounter done(num_replicas_);
  for (int32_t replica = 0; replica < num_replicas_; ++replica) {
    thread_pool_->Schedule([this, replica, audit, &batches, &failures, &failed, &done] {
      for (size_t index = replica; index < batches.size(); index += num_replicas_) {
        if (failed.load(std::memory_order_relaxed)) break;
        VLOG(1) << "Translating a batch on model " << replica
                << " with size: " << batches[index].size();
        absl::Status status =
            audit != nullptr ? audit->CheckDeadline() : absl::OkStatus();
        if (status.ok()) status = TranslateOneBatch(replica, batches[index]);
        if (!status.ok()) {
          failures[replica] = {index, std::move(status)};
          failed.store(true, std::memory_order_relaxed);
          break;
        }
      }
      done.DecrementCount();
    });
  }
  done.Wait();
  const Failure* first = nullptr;
  for (const Failure& failure : failures) {
    if (!failure.status.ok() && (first == nullptr || failure.batch < first->batch)) {
      first = &failure;
    }
  }
  return first == nullptr ? absl::OkStatus() : first->status;
}

absl::StatusOr<TranslationResult> Translator::PreprocessAndTokenize(absl::string_view source,
                                                                    absl::string_view target,
                                                                    absl::string_view text) {
  const std::string plain = WithPlainSpaces(text);
  // The reading the splitter measures a unit with is the one encoded.
  const prepostprocessor::ReadingOnce once;
  const std::vector<prepostprocessor::PreProcessorOutput> outputs =
      prepostprocessor_->Preprocess(source, target, plain);
  TranslationResult result;
  result.source_language = std::string(source);
  result.target_language = std::string(target);
  result.has_period_trick = !outputs.empty() && outputs.back().has_period_trick;
  result.instances.reserve(outputs.size());
  // Per unit, its tokens after white space other than a plain space.
  std::vector<std::vector<std::pair<int, std::string>>> spaced;
  size_t unit_at = 0;
  for (const prepostprocessor::PreProcessorOutput& output : outputs) {
    TranslateInstance& instance = result.instances.emplace_back();
    instance.raw_query = output.raw_text;
    instance.continues_word = output.continues_word;
    instance.follows_sign = output.follows_sign;
    instance.preprocessor_output_tokens =
        absl::StrSplit(output.surface_text, ' ', absl::SkipEmpty());
    spaced.emplace_back();
    if (plain != text) {
      spaced.back() = WhiteSpaceOfUnit(text, plain, output.raw_text,
                                       instance.preprocessor_output_tokens, &unit_at,
                                       &instance.raw_query);
    }
  }
  for (size_t i = 0; i < result.instances.size(); ++i) {
    TranslateInstance& instance = result.instances[i];
    if (source_spm_processor_ != nullptr) {
      const std::string text = absl::StrJoin(instance.preprocessor_output_tokens, " ");
      ASSIGN_OR_RETURN(prepostprocessor::EncodeOutput encoded,
                       prepostprocessor::EncodeWithSignsParted(*source_spm_processor_, text,
                                                               &instance.parted_from_sign));
      ReadWordsWhole(*source_spm_processor_, text, &encoded, &instance.parted_from_sign);
      // The piece that reads each token after such white space; an
      // unknown piece that holds the space inside, which the copy rule
      // copies, holds the source's white space there.
      size_t piece = 0;
      size_t token = 0;
      size_t offset = 0;  // of `token` in `text`
      for (const auto& [after, space] : spaced[i]) {
        for (; token < static_cast<size_t>(after); ++token) {
          offset += instance.preprocessor_output_tokens[token].size() + 1;
        }
        while (piece < encoded.spans.size() && encoded.spans[piece].second <= offset) ++piece;
        if (piece >= encoded.spans.size() || offset == 0) continue;
        const auto [begin, end] = encoded.spans[piece];
        if (begin + 1 >= offset) {
          instance.white_space_before.emplace_back(static_cast<int>(piece), space);
        } else if (source_spm_processor_->IsUnknown(encoded.ids[piece])) {
          // The space at `offset - 1` is this piece's; later ones of the
          // same piece come after it.
          std::string& surface = encoded.pieces[piece];
          const size_t at = surface.size() - (end - (offset - 1));
          if (at < surface.size() && surface[at] == ' ') surface.replace(at, 1, space);
        }
      }
      instance.preprocessor_output_tokens = std::move(encoded.pieces);
      instance.tokenizer_output_ids = std::move(encoded.ids);
      continue;
    }
    std::vector<std::string> tokens = prepostprocessor::TokensWithSignsParted(
        *source_wpm_processor_, instance.preprocessor_output_tokens, &instance.parted_from_sign);
    // Each token after such white space where the parting put it: the
    // tokens no cut starts are the surface's, in order.
    std::vector<int> firsts;
    for (int k = 0, cut = 0; k < static_cast<int>(tokens.size()); ++k) {
      const bool parted = cut < static_cast<int>(instance.parted_from_sign.size()) &&
                          instance.parted_from_sign[cut] == k;
      if (parted) {
        ++cut;
      } else {
        firsts.push_back(k);
      }
    }
    for (const auto& [after, space] : spaced[i]) {
      if (after < static_cast<int>(firsts.size())) {
        instance.white_space_before.emplace_back(firsts[after], space);
      }
    }
    instance.preprocessor_output_tokens = std::move(tokens);
    RETURN_IF_ERROR(source_wpm_processor_->ConvertTokensToSequence(
        instance.preprocessor_output_tokens, &instance.tokenizer_output_ids,
        &instance.source_token_starts, &instance.tokenizer_output_tokens));
    ReadWordsWhole(*source_wpm_processor_, instance.preprocessor_output_tokens,
                   &instance.tokenizer_output_ids, &instance.source_token_starts,
                   &instance.tokenizer_output_tokens);
  }
  return result;
}

absl::Status Translator::TranslateOneBatch(int32_t replica,
                                           const std::vector<TranslateInstance*>& batch) {
  if (batch.empty()) return absl::OkStatus();
  RET_CHECK(replica >= 0 && replica < static_cast<int32_t>(models_.size()));

  int32_t longest = 0;
  for (const TranslateInstance* instance : batch) {
    longest = std::max<int32_t>(longest, instance->tokenizer_output_ids.size());
  }
  const int32_t count = static_cast<int32_t>(batch.size());
  int32_t sequence_length_ub;
  int32_t batch_size_ub;
  bool reverse = false;
  bool time_major = false;
  if (model_spec_.has_model_params()) {
    const auto& params = model_spec_.model_params();
    sequence_length_ub = params.max_sequence_length();
    batch_size_ub = params.max_batch_size();
    reverse = !params.keep_source_order();
    time_major = true;
  } else {
    const InferenceParams& inference = model_spec_.hybrid_model_params().inference_params();
    if (inference.batch_sizes().empty() && inference.sequence_lengths().empty()) {
      sequence_length_ub = longest;
      batch_size_ub = count;
    } else {
      sequence_length_ub =
          SmallestFitting(inference.sequence_lengths(), inference.max_sequence_length(), longest)
              .value_or(LargestOr(inference.sequence_lengths(), inference.max_sequence_length()));
      const std::optional<int32_t> fitting =
          SmallestFitting(inference.batch_sizes(), inference.max_batch_size(), count);
      if (!fitting.has_value()) {
        return util::InternalErrorBuilder()
               << "The number of instances is greater than the maximum batch size.\n"
               << "instances size: " << count << "maximum_batch_size: "
               << LargestOr(inference.batch_sizes(), inference.max_batch_size());
      }
      batch_size_ub = *fitting;
    }
  }
  ASSIGN_OR_RETURN(Batch model_batch,
                   Batch::Create(sequence_length_ub, batch_size_ub, reverse, time_major));
  for (const TranslateInstance* instance : batch) {
    if (!model_batch.AddSequence(instance->preprocessor_output_tokens,
                                 instance->tokenizer_output_ids)) {
      return util::InternalErrorBuilder()
             << "Number of input does not match batch size: " << count << " vs " << batch_size_ub
             << "; Or invalid input: " << instance->DebugString();
    }
  }

  std::vector<std::vector<DecodedSequence>> outputs;
  RETURN_IF_ERROR(models_[replica]->Run(model_batch, &outputs));
  if (outputs.size() != batch.size()) {
    return util::InternalErrorBuilder() << "Number of translations do not match the number of input.";
  }
  for (size_t i = 0; i < batch.size(); ++i) {
    if (outputs[i].empty()) continue;
    DecodedSequence& best = outputs[i].front();
    batch[i]->model_output_ids = std::move(best.ids);
    batch[i]->model_output_attention_prob = std::move(best.atten_probs);
  }
  return absl::OkStatus();
}

absl::Status Translator::DetokenizeAndRapidResponse(TranslateInstance* instance) {
  if (instance->model_output_ids.empty()) {
    instance->translation = instance->raw_query;
    return absl::OkStatus();
  }
  const std::vector<std::vector<float>>& attention = instance->model_output_attention_prob;
  std::vector<int> copied_from;
  const std::vector<prepostprocessor::PieceCopy> copies =
      CopiesOfUnknownOutput(*instance, source_spm_processor_.get(), source_wpm_processor_.get(),
                            target_spm_processor_.get(), target_wpm_processor_.get(), &copied_from);
  bool copied = !copies.empty();
  if (target_spm_processor_ != nullptr) {
    ASSIGN_OR_RETURN(instance->detokenizer_output_tokens,
                     target_spm_processor_->Decode(instance->model_output_ids));
    std::vector<std::string>& pieces = instance->detokenizer_output_tokens;
    copied = copied && pieces.size() == copies.size();
    bool text_before = false;
    for (size_t i = 0; copied && i < pieces.size(); ++i) {
      if (target_spm_processor_->IsUnknown(instance->model_output_ids[i])) {
        const prepostprocessor::PieceCopy& copy = copies[i];
        // Pieces carry the space before a word; the first word has none.
        pieces[i] = copy.text.empty() ? ""
                                      : absl::StrCat(copy.starts_word && text_before ? " " : "",
                                                     copy.text);
      }
      text_before = text_before || !pieces[i].empty();
    }
    const std::vector<prepostprocessor::SourceSeparator> separators = SourceSeparators(*instance);
    if (!separators.empty()) {
      const std::vector<std::optional<std::string>> between = prepostprocessor::SeparatorsOfAnswer(
          separators, SourcesOfAnswer(attention, /*by_source=*/false, pieces.size(),
                                      instance->tokenizer_output_ids.size(), copied_from));
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (between[i].has_value() && absl::StartsWith(pieces[i], " ")) {
          pieces[i].replace(0, 1, *between[i]);
        }
      }
    }
    RET_CHECK(!instance->model_output_attention_prob.empty());
    RET_CHECK(!instance->model_output_attention_prob[0].empty());
    const size_t steps = attention.size();
    const size_t positions = attention[0].size();
    for (const std::vector<float>& row : attention) {
      RET_CHECK_EQ(row.size(), positions) << "attention rows of different lengths";
    }
    // Transposed, without the end step and the source's end position.
    std::vector<std::vector<float>>& alignment = instance->detokenizer_output_alignment_prob;
    alignment.assign(positions - 1, std::vector<float>(steps - 1));
    for (size_t j = 0; j + 1 < positions; ++j) {
      for (size_t i = 0; i + 1 < steps; ++i) alignment[j][i] = attention[i][j];
    }
  } else {
    RETURN_IF_ERROR(target_wpm_processor_->ConvertSequenceToTokens(
        instance->model_output_ids, &instance->detokenizer_output_tokens,
        &instance->target_token_starts, copies, PiecesAfterWhiteSpace(*instance)));
    InduceTokenAlignment(instance->source_token_starts, instance->target_token_starts, attention,
                         &instance->detokenizer_output_alignment_prob);
  }
  // The rows stand for source tokens; a runner's attention wider than the
  // source would make them more than there are.
  RET_CHECK_LE(instance->detokenizer_output_alignment_prob.size(),
               instance->preprocessor_output_tokens.size());
  // The rapid response reads one entry per target token of every row.
  for (const std::vector<float>& row : instance->detokenizer_output_alignment_prob) {
    RET_CHECK_LE(row.size(), instance->detokenizer_output_tokens.size());
    RET_CHECK_EQ(row.size(), instance->detokenizer_output_alignment_prob[0].size());
  }

  if (!copied) {
    // Without the pieces of both sides the tokens that hold "<unk>" take
    // whole source tokens.
    std::vector<bool> source_unknown;
    if (source_spm_processor_ != nullptr) {
      for (const int32_t id : instance->tokenizer_output_ids) {
        source_unknown.push_back(source_spm_processor_->IsUnknown(id));
      }
    } else {
      const std::vector<int32_t>& starts = instance->source_token_starts;
      const std::vector<int32_t>& ids = instance->tokenizer_output_ids;
      for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end = k + 1 < starts.size() ? static_cast<size_t>(starts[k + 1]) : ids.size();
        bool unknown = false;
        for (size_t at = static_cast<size_t>(std::max(starts[k], 0)); at < end && at < ids.size();
             ++at) {
          unknown = unknown || source_wpm_processor_->IsUnknownId(ids[at]);
        }
        source_unknown.push_back(unknown);
      }
    }
    std::vector<std::string> replaced;
    if (ReplaceUnkTokens(instance->preprocessor_output_tokens, source_unknown,
                         instance->detokenizer_output_tokens,
                         instance->detokenizer_output_alignment_prob, &replaced)) {
      instance->detokenizer_output_tokens = std::move(replaced);
    }
  }
  const absl::string_view separator = target_spm_processor_ != nullptr ? "" : " ";
  const std::vector<std::string>& tokens =
      nmt_rapid_response_ != nullptr && nmt_rapid_response_->ApplyRules(instance)
          ? instance->rapid_response_output_tokens
          : instance->detokenizer_output_tokens;
  // Word-piece tokens follow the one before as their source tokens do;
  // SentencePiece pieces took the source's separators above.
  std::vector<std::optional<std::string>> between;
  if (target_wpm_processor_ != nullptr && &tokens == &instance->detokenizer_output_tokens) {
    const std::vector<prepostprocessor::SourceSeparator> separators = SourceSeparators(*instance);
    if (!separators.empty()) {
      between = prepostprocessor::SeparatorsOfAnswer(
          separators,
          SourcesOfAnswer(instance->detokenizer_output_alignment_prob, /*by_source=*/true,
                          tokens.size(), instance->preprocessor_output_tokens.size(), {}));
    }
  }
  // A piece that copies nothing leaves no second space.
  instance->translation.clear();
  for (size_t j = 0; j < tokens.size(); ++j) {
    if (tokens[j].empty()) continue;
    if (instance->translation.empty()) {
      instance->translation = tokens[j];
    } else {
      absl::StrAppend(&instance->translation,
                      j < between.size() && between[j].has_value() ? *between[j] : separator,
                      tokens[j]);
    }
  }
  return absl::OkStatus();
}

void Translator::PostProcess(absl::string_view text, TranslationResult& result,
                             bool continues_sentence) {
  std::string joined;
  for (const TranslateInstance& instance : result.instances) {
    if (!joined.empty() && !instance.continues_word && !instance.follows_sign) {
      joined += SpaceBeforeUnit(instance.raw_query);
    }
    joined += instance.translation;
  }
  result.full_translation = prepostprocessor_->Postprocess(
      result.source_language, result.target_language, text, joined, result.has_period_trick,
      continues_sentence);
}

void Translator::InduceTokenAlignment(absl::Span<const int32_t> source_starts,
                                      absl::Span<const int32_t> target_starts,
                                      absl::Span<const std::vector<float>> attention,
                                      std::vector<std::vector<float>>* alignment) {
  if (source_starts.empty() || target_starts.empty()) return;
  alignment->clear();
  if (attention.empty()) return;
  const int64_t steps = static_cast<int64_t>(attention.size());
  // The last source position is the end token's.
  const int64_t usable = static_cast<int64_t>(attention[0].size()) - 1;
  for (size_t i = 0; i < source_starts.size(); ++i) {
    const int64_t start = source_starts[i];
    if (start >= usable) break;
    const int64_t end = std::min<int64_t>(
        i + 1 < source_starts.size() ? source_starts[i + 1] : usable, usable);
    std::vector<float>& row = alignment->emplace_back(target_starts.size(), 0.0f);
    for (size_t j = 0; j < target_starts.size(); ++j) {
      const int64_t row_start = target_starts[j];
      const int64_t row_end = j + 1 < target_starts.size() ? target_starts[j + 1] : steps - 1;
      // Starts from a runner that does not fit its own ids add nothing.
      if (row_end <= row_start || row_start < 0 || start < 0) continue;
      float sum = 0;
      for (int64_t k = row_start; k < row_end && k < steps; ++k) {
        const std::vector<float>& step = attention[k];
        for (int64_t l = start; l < end && l < static_cast<int64_t>(step.size()); ++l) {
          sum += step[l];
        }
      }
      row[j] = sum / static_cast<float>(row_end - row_start);
    }
  }
}

bool Translator::ReplaceUnkTokens(absl::Span<const std::string> source_tokens,
                                  const std::vector<bool>& source_unknown,
                                  absl::Span<const std::string> target_tokens,
                                  absl::Span<const std::vector<float>> alignment,
                                  std::vector<std::string>* out) {
  out->assign(target_tokens.begin(), target_tokens.end());
  const size_t rows = std::min(alignment.size(), source_tokens.size());
  std::vector<bool> source_flags(source_tokens.size(), false);
  for (size_t k = 0; k < source_flags.size() && k < source_unknown.size(); ++k) {
    source_flags[k] = source_unknown[k];
  }
  std::vector<bool> target_flags(out->size(), false);
  for (size_t i = 0; i < out->size(); ++i) target_flags[i] = absl::StrContains((*out)[i], "<unk>");
  const std::vector<int> from = prepostprocessor::MatchUnknownPieces(
      source_flags, target_flags, rows, [rows, alignment](size_t target, size_t source) {
        return source < rows && target < alignment[source].size() ? alignment[source][target]
                                                                  : 0.0f;
      });
  bool replaced = false;
  for (size_t i = 0; i < out->size(); ++i) {
    if (!target_flags[i]) continue;
    (*out)[i] = from[i] < 0 ? "" : source_tokens[from[i]];
    replaced = true;
  }
  return replaced;
}

}  // namespace translator
}  // namespace offline
}  // namespace translating
