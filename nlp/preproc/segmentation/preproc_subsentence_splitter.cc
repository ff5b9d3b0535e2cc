/*
 * Cuts sub-segments whose token count exceeds a budget, in two passes. Split first measures the
 * sub-segments through SplitSegment, on the caller's thread or on a pool, and changes the segment
 * only once the results are in. SplitSegment runs the tokenizer chain named by GetToDo, then walks
 * the words: CombineTokensToSegment packs words that fit, SplitLongToken halves a word that does
 * not. Both append byte ends to one Cuts, which Split applies. Initialize settles the options
 * beforehand and builds the preprocessor for a configured chain; otherwise Split builds one per
 * call.
 */
#include "nlp/preproc/segmentation/preproc_subsentence_splitter.h"

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/pipeline/mirrel_light.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "schemas/mirrel.pb.h"
#include "strings/encoding/encodings.h"
#include "thread/thread_pool.h"
#include "util/blocking_refcount.h"
#include "util/status/status_builder.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"
#include "util/utf8/code_points.h"
#include "util/utf8/unicode/lead_byte.h"

// Read in Initialize, so a later change of the flag takes effect only with the next Initialize.
// The default of 1 creates no pool.
ABSL_FLAG(int32_t, preproc_subsentence_splitter_thread_pool_size, 1, "");

namespace nlp {
namespace {

constexpr int32_t kUnlimitedLength = INT32_MAX;

// Only spaces separate items, and runs of them count once: "a  b" gives 2, an empty string 0.
int GetNumTokens(absl::string_view text) {
  return static_cast<int>(
      std::vector<absl::string_view>(absl::StrSplit(text, ' ', absl::SkipEmpty())).size());
}

// Works on a copy of the options. The callers insist on exactly one result segment and use its
// byte offsets as positions in the text they passed, so segment splitting and input sanitizing
// stay off.
absl::Status ApplyMirrel(const MirrelLight& mirrel, const ExtendedPreprocOptions& options,
                         absl::string_view text, absl::string_view todo,
                         std::vector<Segment>* segments) {
  ExtendedPreprocOptions local = options;
  local.sanitize_input = false;
  local.split_into_segments = false;
  VLOG(5) << "Raw text: '" << text << "'";
  VLOG(5) << "Apply operations: '" << todo << "'";
  return mirrel.Preprocess(local, todo, text, segments);
}

// Byte position after the first `n` characters of `text`; a stray
// continuation byte belongs to the character before it.
size_t BytesOfCharacters(absl::string_view text, int n) {
  // The loop stops at the first byte of character n + 1, so the cut falls between characters. For
  // "aéb" and n = 2 it passes bytes 0 to 2 and returns 3. A text of n characters or fewer gives
  // its full size.
  size_t pos = 0;
  for (int seen = 0; pos < text.size() && seen <= n; ++pos) {
    if (pos == 0 || !UniLib::IsTrailByte(text[pos])) {
      if (seen == n) break;
      ++seen;
    }
  }
  return pos;
}

// Where a part of a word too long for the budget is halved: at the end of
// the clause nearest its middle character -- after punctuation, before a
// character of a script written without spaces ("人好，|人好") -- so that
// each part holds whole clauses; else at its middle character.
size_t HalvingCut(absl::string_view piece, int characters) {
  // For two or more characters this lies above 0 and below the size, so neither half is empty; the
  // halving loop relies on that to end.
  const size_t middle = BytesOfCharacters(piece, characters / 2);
  const auto distance = [middle](size_t at) { return at > middle ? at - middle : middle - at; };
  // 0 means that no clause end has been found yet. It cannot be a candidate, since the first
  // character has no predecessor.
  size_t best = 0;
  UChar32 before = -1;
  const int32_t size = static_cast<int32_t>(piece.size());
  for (int32_t at = 0; at < size;) {
    const size_t here = static_cast<size_t>(at);
    UChar32 c;
    U8_NEXT(piece.data(), at, size, c);
    // A negative code point marks malformed UTF-8 and rules out the boundary on either side of it.
    // In "人好，人好" (15 bytes) the middle is byte 6 and the boundary after the comma is byte 9, the
    // sole candidate. On equal distance the earlier boundary stays, as the comparison is strict.
    if (before >= 0 && c >= 0 && (U_GET_GC_MASK(before) & U_GC_P_MASK) != 0 &&
        vskicu::IsSpaceless(c) && (best == 0 || distance(here) < distance(best))) {
      best = here;
    }
    before = c;
  }
  return best > 0 ? best : middle;
}

// Counts by the same rule as BytesOfCharacters, a leading continuation byte included, so that half
// of this count is a valid position there.
int CharacterCount(absl::string_view text) {
  int count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 0 || !UniLib::IsTrailByte(text[i])) ++count;
  }
  return count;
}

// A missing option yields the fallback, but a present value that does not parse, an empty one
// included, is an error.
absl::StatusOr<int32_t> ParseOptionalInt(const ExtendedPreprocOptions& options,
                                         absl::string_view key, int32_t fallback) {
  const std::optional<std::string> value = options.GetOption(key);
  if (!value.has_value()) return fallback;
  int32_t parsed;
  if (!absl::SimpleAtoi(*value, &parsed)) {
    return util::InvalidArgumentErrorBuilder() << "Could not parse '" << *value << "'";
  }
  return parsed;
}

// A spec option value, quoted when it holds separators.
std::string SpecValue(absl::string_view value) {
  // Unquoted, a ':' inside a model path would end the option early in the component spec that
  // receives this value.
  if (ComponentUtilities::NeedsEscaping(value, ':')) return absl::StrCat("\"", value, "\"");
  return std::string(value);
}

// Measures the sub-segments of one call on the pool; the caller changes the
// segment only after every task has ended.
class SegmentSplitter {
 public:
  using Result = absl::StatusOr<PreprocSubSentenceSplitter::Cuts>;

  static absl::Status CalculateSegmentOffsetsInParallel(
      const PreprocSubSentenceSplitter& splitter, const MirrelLight& mirrel,
      const ExtendedPreprocOptions& options, SplittableSegment* segment, ThreadPool* pool,
      std::vector<Result>* results) {
    // Sized before any task starts: each task holds a pointer to its own slot, so the vector must
    // not grow while they run.
    results->assign(segment->NumSegments(), Result(PreprocSubSentenceSplitter::Cuts()));
    util::BlockingRefcount pending;
    // The full count is added before scheduling. Counting up task by task could let it drop to
    // zero while later tasks are still to be scheduled.
    pending.Increment(segment->NumSegments());
    size_t index = 0;
    for (auto it = segment->begin(); it != segment->end(); ++it, ++index) {
      Result* result = &(*results)[index];
      // The iterator and the slot pointer are copied, as both move on with the loop. The captured
      // references stay valid only because of the wait below.
      pool->Schedule([&splitter, &mirrel, &options, segment, it, result, &pending] {
        *result = splitter.SplitSegment(mirrel, options, segment, it);
        pending.Decrement();
      });
    }
    pending.WaitForZero();
    // Errors are looked at after the wait, since returning earlier would leave running tasks with
    // dangling references. The first failure in segment order is reported, whichever task finished
    // first.
    for (const Result& result : *results) {
      if (!result.ok()) return util::StatusBuilder(result.status());
    }
    return absl::OkStatus();
  }
};

}  // namespace

PreprocSubSentenceSplitter::PreprocSubSentenceSplitter() { SetMode(PREPROC_SPLIT); }

PreprocSubSentenceSplitter::~PreprocSubSentenceSplitter() {
  // Workers may still hold the front: end them first.
  thread_pool_.reset();
  mirrel_.reset();
}

// Puts the option fields back to their defaults, parses the options, completes the chain, checks
// the numbers together and builds the preprocessor near the end. An error part way leaves the
// fields as read so far and mirrel_ empty.
absl::Status PreprocSubSentenceSplitter::Initialize(absl::string_view options) {
  SetMode(PREPROC_SPLIT);
  get_todo_from_options_ = true;
  skip_in_training_ = false;
  strict_ = false;
  max_length_ = kUnlimitedLength;
  max_length_offset_ = 0;
  predecessor_cost_offset_ = 0;
  successor_cost_offset_ = 0;
  todo_.clear();
  mirrel_.reset();
  kestrin_nn::MirrelPB config;
  std::map<std::string, std::string> variables;

  absl::StatusOr<ComponentOptionList> parsed = ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return util::InvalidArgumentErrorBuilder() << parsed.status().message();

  bool todo_given = false;
  std::string spm_model;
  std::string wpm_model;
  std::string serialized_spm_model;
  for (const auto& [key, value] : *parsed) {
    if (key == "max_length" || key == "max_length_offset") {
      int32_t number;
      if (!absl::SimpleAtoi(value, &number)) {
        return util::InvalidArgumentErrorBuilder() << "Could not parse integer '" << value << "'";
      }
      if (key == "max_length") {
        max_length_ = number < 0 ? kUnlimitedLength : number;
      } else {
        max_length_offset_ = number;
      }
    } else if (key == "predecessor_cost_offset" || key == "successor_cost_offset") {
      int32_t number;
      if (!absl::SimpleAtoi(value, &number)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not parse integer value '" << value << "'";
      }
      (key == "predecessor_cost_offset" ? predecessor_cost_offset_ : successor_cost_offset_) =
          number;
    } else if (key == "strict") {
      if (!absl::SimpleAtob(value, &strict_)) {
        return util::InvalidArgumentErrorBuilder() << "Could not parse boolean '" << value << "'";
      }
    } else if (key == "skip_in_training") {
      if (!absl::SimpleAtob(value, &skip_in_training_)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not parse boolean value '" << value << "'";
      }
    } else if (key == "todo") {
      todo_ = value;
      todo_given = true;
      get_todo_from_options_ = false;
    } else if (key == "epp_components") {
      absl::StatusOr<std::set<std::string>> specs = ComponentUtilities::GetComponentSpecs(value);
      if (!specs.ok()) {
        return util::InvalidArgumentErrorBuilder()
               << "Malformed epp_components: " << specs.status().message();
      }
      // A repeated epp_components replaces the earlier list. Model components are added after the
      // loop, so this does not drop them, whatever the order of the options.
      config.Clear();
      for (const std::string& spec : *specs) config.add_extended_preproc_components(spec);
    } else if (key == "spm_model") {
      spm_model = value;
      get_todo_from_options_ = false;
    } else if (key == "wpm_model") {
      wpm_model = value;
      get_todo_from_options_ = false;
    } else if (key == "serialized_spm_model") {
      if (!TOLVAx_strings::Base32Unescape(value, &serialized_spm_model)) {
        return util::InvalidArgumentErrorBuilder()
               << "Could not decode serialized_model from base32: " << value;
      }
      get_todo_from_options_ = false;
    } else if (key == "mirrel_map") {
      for (const absl::string_view item : absl::StrSplit(value, ',')) {
        const std::pair<std::string, std::string> binding =
            absl::StrSplit(item, absl::MaxSplits('=', 1));
        variables.emplace(binding);
      }
    } else if (key == "get_todo_from_options") {
      LOG(WARNING) << "Option '" << key
                   << "' is ignored. It will be true by default unless `todo`, `wpm_model`, "
                      "`spm_model`, or `serialized_spm_model` is explicitly provided.";
    } else if (key == "split_hierarchically") {
      LOG(WARNING) << "Option '" << key << "' is ignored.";
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option '" << key << "'";
    }
  }

  if (!get_todo_from_options_) {
    const bool has_spm = !spm_model.empty();
    const bool has_wpm = !wpm_model.empty();
    const bool has_ser = !serialized_spm_model.empty();
    if ((has_spm && has_wpm) || (has_wpm && has_ser)) {
      return util::InvalidArgumentErrorBuilder()
             << "Define spm model or wpm model at most once and exclusively.";
    }
    if (has_spm && has_ser) {
      return util::InvalidArgumentErrorBuilder()
             << "Do not used both an spm model path and a serialized spm model.";
    }
    if (strict_ && !(has_spm || has_wpm || has_ser)) {
      return util::InvalidArgumentErrorBuilder()
             << "You must define a sentence piece model or word piece model exclusively.";
    }
    const std::string strict = strict_ ? "1" : "0";
    const auto append_to_todo = [this](absl::string_view item) {
      if (!todo_.empty()) todo_ += ":";
      absl::StrAppend(&todo_, item);
    };
    if (has_spm) {
      config.add_extended_preproc_components(absl::StrCat(
          "PreprocSentencePieceModel/spm:strict=", strict, ":mode=annotate:model=",
          SpecValue(spm_model)));
      append_to_todo("spm");
    } else if (has_ser) {
      std::string base32;
      TOLVAx_strings::Base32Escape(serialized_spm_model, &base32);
      config.add_extended_preproc_components(
          absl::StrCat("PreprocSentencePieceModel/spm:strict=", strict,
                       ":mode=annotate:serialized_model=", ComponentUtilities::kBinDataPrefix,
                       base32.size(), ":", base32));
      append_to_todo("spm");
    } else if (has_wpm) {
      // These type names are registered by no component here: a run then
      // fails with the preprocessor's creation error.
      config.add_extended_preproc_components(absl::StrCat(
          "PreprocWordPieceModel/wpm:strict=", strict, ":mode=annotate:model=",
          SpecValue(wpm_model)));
      config.add_extended_preproc_components("PreprocUpp2Light/upp");
      if (!todo_given && todo_.empty()) todo_ = "upp:wpm";
    } else if (!todo_given) {
      config.add_extended_preproc_components("PreprocUpp2Light/upp");
      todo_ = "upp";
    }
  }

  // The comparison is strict so that at least one token remains: with max_length=128 an offset of
  // 127 leaves 1, and 128 is refused.
  if (!(max_length_offset_ < max_length_)) {
    return util::InvalidArgumentErrorBuilder()
           << "The requested `max_length=" << max_length_
           << "` budget is less than or equal to `max_length_offset=" << max_length_offset_
           << "`. This can lead to wrong sub-sentence splits. Please adjust your parameters.";
  }
  // Added in 64 bits because two large int32 values would overflow. The sum matters because a part
  // between two others is charged for both neighbours.
  if (!(static_cast<int64_t>(predecessor_cost_offset_) + successor_cost_offset_ < max_length_)) {
    return util::InvalidArgumentErrorBuilder()
           << "The requested `max_length=" << max_length_
           << "` budget is lower than the sum of `predecessor_cost_offset="
           << predecessor_cost_offset_ << "` and `successor_cost_offset="
           << successor_cost_offset_
           << "`. This can lead to wrong sub-sentence splits. Please adjust your parameters.";
  }

  if (!get_todo_from_options_) {
    // A configured chain gets one preprocessor, which later calls and their pool tasks share
    // through a const reference.
    mirrel_ = std::make_unique<MirrelLight>(config, variables, /*use_shared_factory=*/false,
                                            /*rewritten=*/nullptr,
                                            std::weak_ptr<PreprocComponentFactory>());
  }
  LOG(INFO) << "Final todo: " << todo_;

  const int32_t pool_size = absl::GetFlag(FLAGS_preproc_subsentence_splitter_thread_pool_size);
  if (pool_size > 1) {
    thread_pool_.reset();
    thread_pool_ = std::make_unique<ThreadPool>(pool_size);
    thread_pool_->StartWorkers();
  }
  return absl::OkStatus();
}

absl::StatusOr<std::string> PreprocSubSentenceSplitter::GetToDo(
    const ExtendedPreprocOptions& options) const {
  if (!get_todo_from_options_) return todo_;
  const std::optional<std::string> preproc_todo =
      options.GetOption(ExtendedPreprocOptions::kPreprocTodo);
  if (!preproc_todo.has_value() && strict_) {
    return util::InvalidArgumentErrorBuilder()
           << "Could not find '" << ExtendedPreprocOptions::kPreprocTodo << "' in options.";
  }
  const std::string all = preproc_todo.value_or("");
  const std::string self = GetShortName();
  std::vector<absl::string_view> kept;
  bool seen = false;
  for (const absl::string_view item : absl::StrSplit(all, ':')) {
    if (item == self) {
      seen = true;
      continue;
    }
    if (seen) kept.push_back(item);
  }
  if (!kept.empty()) return absl::StrJoin(kept, ":");
  if (!preproc_todo.has_value() || seen) return std::string();
  return all;
}

absl::StatusOr<int> PreprocSubSentenceSplitter::BudgetFor(const ExtendedPreprocOptions& options,
                                                          int cost_offset,
                                                          int hopwell_offset) const {
  // A budget in the call's options replaces max_length_, so the checks made in Initialize do not
  // cover it and the room left is checked again here. A budget of 128 with cost_offset 4 and
  // hopwell_offset 8 gives 116.
  absl::StatusOr<int32_t> budget =
      ParseOptionalInt(options, ExtendedPreprocOptions::kBudget, max_length_);
  if (!budget.ok()) return budget.status();
  const int64_t reserved = static_cast<int64_t>(cost_offset) + hopwell_offset;
  if (!(*budget > reserved)) {
    return util::InvalidArgumentErrorBuilder()
           << "budget > cost_offset + hopwell_offset (budget=" << *budget
           << ", cost_offset=" << cost_offset << ", hopwell_offset=" << hopwell_offset << ")";
  }
  return static_cast<int>(*budget - reserved);
}

absl::Status PreprocSubSentenceSplitter::Split(const ExtendedPreprocOptions& options,
                                               SplittableSegment* segment) const {
  // A call counts as training when neither inference_mode nor apply_operation is set. The
  // sub-segments then stay uncut and no counter moves.
  if (skip_in_training_ && !options.inference_mode && !options.apply_operation) {
    return absl::OkStatus();
  }
  IncrementCounterBy("num-in-segments", segment->NumSegments());
  IncrementCounterBy("text-size", segment->GetText().size());

  std::unique_ptr<MirrelLight> temporary;
  const MirrelLight* mirrel = mirrel_.get();
  if (get_todo_from_options_) {
    temporary = std::make_unique<MirrelLight>(kestrin_nn::MirrelPB(),
                                              std::map<std::string, std::string>(),
                                              /*use_shared_factory=*/false, nullptr,
                                              options.component_factory);
    mirrel = temporary.get();
  }
  if (mirrel == nullptr) return absl::InternalError("mirrel != nullptr");

  std::vector<absl::StatusOr<Cuts>> results;
  if (thread_pool_ != nullptr && segment->NumSegments() != 1) {
    const absl::Status status = SegmentSplitter::CalculateSegmentOffsetsInParallel(
        *this, *mirrel, options, segment, thread_pool_.get(), &results);
    if (!status.ok()) return status;
  } else {
    results.reserve(segment->NumSegments());
    for (auto it = segment->begin(); it != segment->end(); ++it) {
      absl::StatusOr<Cuts> cuts = SplitSegment(*mirrel, options, segment, it);
      if (!cuts.ok()) return util::StatusBuilder(cuts.status());
      results.push_back(*std::move(cuts));
    }
  }

  // The index counts original sub-segments while the iterator walks the growing segment, so the
  // iterator returned by segment->Split has to stand at the next original one. The results can be
  // dereferenced because errors have already returned above.
  size_t index = 0;
  for (auto it = segment->begin(); it != segment->end(); ++index) {
    const Cuts& cuts = *results[index];
    if (cuts.offsets.empty()) {
      ++it;
      continue;
    }
    absl::StatusOr<SplittableSegment::Iterator> next =
        segment->Split(it, cuts.offsets, cuts.inside_word);
    if (!next.ok()) return util::StatusBuilder(next.status());
    it = *next;
  }
  if (VLOG_IS_ON(5)) {
    for (auto it = segment->begin(); it != segment->end(); ++it) {
      VLOG(5) << "Subsegment: '" << segment->GetText(it) << "'";
    }
  }
  IncrementCounterBy("num-out-segments", segment->NumSegments());
  return absl::OkStatus();
}

absl::StatusOr<PreprocSubSentenceSplitter::Cuts> PreprocSubSentenceSplitter::SplitSegment(
    const MirrelLight& mirrel, const ExtendedPreprocOptions& options, SplittableSegment* segment,
    SplittableSegment::Iterator it) const {
  const std::string text(segment->GetText(it));
  // Blank text has no word to cut at, so it returns before the options are parsed or the chain
  // runs.
  if (text.find_first_not_of(" \t\n\r\f\v") == std::string::npos) return Cuts();

  absl::StatusOr<int32_t> hopwell_offset =
      ParseOptionalInt(options, ExtendedPreprocOptions::kHopwellOffset, 0);
  if (!hopwell_offset.ok()) return hopwell_offset.status();
  // The check of the whole leaves out the neighbour costs, which arise only once there are parts.
  // With max_length=128, predecessor cost 4, successor cost 6 and no other offsets, 126 tokens
  // stay whole although a middle part may hold just 118.
  absl::StatusOr<int> limit = BudgetFor(options, max_length_offset_, *hopwell_offset);
  if (!limit.ok()) return limit.status();

  absl::StatusOr<std::string> todo = GetToDo(options);
  if (!todo.ok()) return todo.status();
  std::vector<Segment> segments;
  const absl::Status applied = ApplyMirrel(mirrel, options, text, *todo, &segments);
  if (!applied.ok()) return util::StatusBuilder(applied);
  VLOG(5) << "Surface text: " << PreprocUtilities::GetSurfaceText(segments);
  if (segments.size() != 1) {
    return util::InternalErrorBuilder() << "Produced more than one segment: text = '" << text
                                        << "' todo = '" << *todo << "'.";
  }
  const Segment& measured = segments[0];
  if (GetNumTokens(PreprocUtilities::GetSurfaceText(measured)) <= *limit) {
    VLOG(5) << "Within budget: " << *limit;
    return Cuts();
  }

  IncrementCounter("num-segments-to-subsegments-splits");
  VLOG(1) << "The segment must be chunked since it exceeds a budget of " << *limit;
  const int words = measured.token_size();
  const std::string raw = PreprocUtilities::GetRawText(measured);
  Cuts cuts;
  std::list<int>& offsets = cuts.offsets;
  // Each turn takes at least one word, so the loop ends: a word over the budget goes to
  // SplitLongToken alone, otherwise CombineTokensToSegment takes word i and perhaps more. Words
  // after a long one start a new part and do not join its last piece.
  for (int i = 0; i < words;) {
    const int both = predecessor_cost_offset_ + successor_cost_offset_;
    int cost_offset;
    // A positive max_length_offset_ replaces the neighbour costs. Otherwise, with max_length=128,
    // costs 4 and 6 and several words, a part starting at word 0 gets 122, one starting at the
    // last word 124, and those between 118. The choice rests on where the part starts, as its end
    // is not known yet, so a part that goes on to reach the last word is still charged for both.
    if (max_length_offset_ > 0) {
      cost_offset = max_length_offset_;
    } else if (i == 0) {
      cost_offset = words >= 2 ? successor_cost_offset_ : both;
    } else {
      cost_offset = (i == words - 1 && words >= 2) ? predecessor_cost_offset_ : both;
    }
    absl::StatusOr<int> budget = BudgetFor(options, cost_offset, *hopwell_offset);
    if (!budget.ok()) return budget.status();
    VLOG(5) << "Budget with offset at idx(" << i << "): " << *budget;
    if (GetNumTokens(PreprocUtilities::GetSurfaceText(measured.token(i))) > *budget) {
      VLOG(5) << "Found long token";
      const absl::Status split =
          SplitLongToken(mirrel, options, raw, measured.token(i), *budget, &cuts);
      if (!split.ok()) return util::StatusBuilder(split);
      ++i;
    } else {
      absl::StatusOr<int> next = CombineTokensToSegment(measured, *budget, i, &offsets);
      if (!next.ok()) return next.status();
      i = *next;
    }
  }

  if (!offsets.empty()) {
    // Bytes after the last word go to the last part: in "ab cd  " the final offset 5 becomes 7.
    // Equal neighbours and a leading 0 are then removed, as they would mark empty parts.
    if (offsets.back() < static_cast<int>(text.size())) offsets.back() = text.size();
    VLOG(5) << "Text: " << text;
    VLOG(5) << "Offsets: " << absl::StrJoin(offsets, " ");
    offsets.unique();
    if (offsets.front() == 0) offsets.pop_front();
  }
  return cuts;
}

absl::StatusOr<int> PreprocSubSentenceSplitter::CombineTokensToSegment(
    const Segment& segment, int budget, int start, std::list<int>* offsets) const {
  int sum = 0;
  int end = 0;
  int i = start;
  // With a budget of 5 and words of 2 tokens each, the third brings the sum to 6, so the end of
  // the second is recorded and the index of the third returned. An exact fit ends the loop too.
  // The caller must have checked that the first word fits; otherwise the end would stay 0 and the
  // index would not move.
  while (sum < budget && i < segment.token_size()) {
    const std::string surface = PreprocUtilities::GetSurfaceText(segment.token(i));
    const int n = GetNumTokens(surface);
    sum += n;
    VLOG(5) << "Idx: " << i << "\tnum_tokens: " << n << "\ttotal: " << sum << "\tsurface: '"
            << surface << "'";
    if (sum > budget) break;
    end = PreprocUtilities::GetByteOffsets(segment.token(i)).second;
    ++i;
  }
  if (end < 0) {
    return util::InternalErrorBuilder()
           << "Could not combine tokens in segment. Raw text: '"
           << PreprocUtilities::GetRawText(segment) << "'\tSurface text: '"
           << PreprocUtilities::GetSurfaceText(segment) << "'";
  }
  offsets->push_back(end);
  VLOG(5) << "After CombineTokensToSegment offsets: " << absl::StrJoin(*offsets, " ");
  return i;
}

absl::Status PreprocSubSentenceSplitter::SplitLongToken(const MirrelLight& mirrel,
                                                        const ExtendedPreprocOptions& options,
                                                        absl::string_view raw_text,
                                                        const Token& token, int budget,
                                                        Cuts* cuts) const {
  if (budget <= 0) return absl::InternalError("budget > 0");
  const std::string word = PreprocUtilities::GetRawText(raw_text, token);
  IncrementCounterBy("long-token-size", word.size());
  VLOG(5) << "Split long token hierarchically: " << word;
  absl::StatusOr<std::string> todo = GetToDo(options);
  if (!todo.ok()) return todo.status();
  const int begin = PreprocUtilities::GetByteOffsets(token).first;

  // Holds the pieces still to be measured, with their byte positions in the word. Each half runs
  // through the chain again, because its token count cannot be derived from that of the whole.
  std::deque<std::pair<int, std::string>> queue;
  queue.emplace_back(0, word);
  while (!queue.empty()) {
    const auto [pos, piece] = std::move(queue.front());
    queue.pop_front();
    std::vector<Segment> segments;
    const absl::Status applied = ApplyMirrel(mirrel, options, piece, *todo, &segments);
    if (!applied.ok()) return util::StatusBuilder(applied);
    if (segments.size() != 1) {
      return util::InternalErrorBuilder() << "Produced more than one segment: text = '" << piece
                                          << "' todo = '" << *todo << "'.";
    }
    const int pieces = GetNumTokens(PreprocUtilities::GetSurfaceText(segments[0]));
    VLOG(5) << "Pieces: " << pieces;
    const int characters = CharacterCount(piece);
    // A single character cannot be halved: it ends a part however long.
    if (pieces > budget && characters > 1) {
      const size_t cut = HalvingCut(piece, characters);
      std::string prefix = piece.substr(0, cut);
      std::string suffix = piece.substr(cut);
      VLOG(5) << "prefix: " << prefix << "\tsuffix: " << suffix;
      const int suffix_pos = pos + static_cast<int>(prefix.size());
      VLOG(5) << "Enqueue: " << pos << "\t" << prefix;
      VLOG(5) << "Enqueue: " << suffix_pos << "\t" << suffix;
      queue.emplace_back(pos, std::move(prefix));
      queue.emplace_back(suffix_pos, std::move(suffix));
    } else {
      const int end = pos + static_cast<int>(piece.size());
      // The piece's end is relative to the word, and begin places the word in the text. An end
      // equal to the word's size is a real word end and stays out of inside_word.
      const int offset = begin + end;
      VLOG(5) << "Found split '" << piece << "': " << offset << "\n\n";
      cuts->offsets.push_back(offset);
      if (end < static_cast<int>(word.size())) cuts->inside_word.insert(offset);
    }
  }
  // The queue works level by level, so ends can come out of order. Take a word of 8 one-byte
  // letters at byte 10 with a budget of 2, where the whole makes 5 tokens, the left half 3 and the
  // other pieces at most 2: 18 is recorded first, then 12 and 14. Sorting gives 12, 14, 18, the
  // first two of them inside the word.
  cuts->offsets.sort();
  VLOG(5) << "After SplitLongToken offsets:  " << absl::StrJoin(cuts->offsets, " ");
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocSubSentenceSplitter);

}  // namespace nlp
