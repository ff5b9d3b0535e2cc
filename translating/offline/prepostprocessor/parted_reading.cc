#include "translating/offline/prepostprocessor/parted_reading.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "nlp/components/component_utilities.h"
#include "nlp/pomar/components/common/mobile/pointer_text.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "sentencepiece_processor.h"
#include "strings/encoding/log_excerpt.h"
#include "translating/offline/prepostprocessor/sign_parting.h"
#include "unicode/uchar.h"
#include "unicode/utf8.h"
#include "util/utf8/code_points.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace prepostprocessor {

std::vector<ReadPiece> SpmReading(const SpmProcessor& spm, const EncodeOutput& encoded) {
  std::vector<ReadPiece> reading;
  reading.reserve(encoded.ids.size());
  const int32_t end = spm.EosId();
  for (size_t k = 0; k < encoded.ids.size() && k < encoded.spans.size(); ++k) {
    if (encoded.ids[k] == end) continue;
    reading.push_back(
        {encoded.spans[k].first, encoded.spans[k].second, !spm.IsUnknown(encoded.ids[k])});
  }
  return reading;
}

namespace {

// Whether `word` may start with a known piece of `spm`'s model: its first
// character does not change as a normalizer of NFKC with or without case
// folding would change it, on its own or with a mark after it, and starts
// no piece.
bool MayStartKnown(const SpmProcessor& spm, absl::string_view word) {
  const int32_t size = static_cast<int32_t>(word.size());
  int32_t at = 0;
  UChar32 c;
  U8_NEXT(word.data(), at, size, c);
  if (c < 0 || spm.MayStartKnownPiece(c) ||
      u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_NFKC_CASEFOLDED)) {
    return true;
  }
  if (at == size) return false;
  UChar32 next;
  U8_NEXT(word.data(), at, size, next);
  return next < 0 || vskicu::TraitsOf(next).cluster_break != U_GCB_OTHER ||
         u_getCombiningClass(next) != 0;
}

// Each of `words` read as it is beside a space, all in one encoding of the
// words joined by spaces: a word's pieces are those from the space before
// it to its end, offsets in the word. A piece that starts in an earlier
// word is unknown, as only unknown pieces run over a space.
std::vector<std::vector<ReadPiece>> SpmWordReadings(const SpmProcessor& spm,
                                                    absl::Span<const absl::string_view> words) {
  std::vector<std::vector<ReadPiece>> readings(words.size());
  // The words that may start with a known piece; the others have none.
  std::vector<size_t> asked;
  asked.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    if (MayStartKnown(spm, words[i])) asked.push_back(i);
  }
  if (asked.empty()) return readings;
  std::string joined;
  for (const size_t i : asked) {
    if (!joined.empty()) joined += ' ';
    joined.append(words[i].data(), words[i].size());
  }
  absl::StatusOr<EncodeOutput> encoded = spm.Encode(joined);
  if (!encoded.ok()) return readings;
  const std::vector<ReadPiece> pieces = SpmReading(spm, *encoded);
  size_t start = 0;  // of the word at hand in the joined words
  size_t k = 0;
  for (const size_t i : asked) {
    const size_t end = start + words[i].size();
    while (k < pieces.size() && pieces[k].end <= start) ++k;
    for (size_t j = k; j < pieces.size() && pieces[j].begin < end; ++j) {
      const ReadPiece& piece = pieces[j];
      readings[i].push_back({std::max(piece.begin, start) - start,
                             std::min(piece.end, end) - start, piece.known});
    }
    start = end + 1;
  }
  return readings;
}

// The pieces of each token of `joined` (tokens joined by single spaces,
// ending at `ends`): a piece belongs to the token in which it ends.
std::vector<std::vector<int32_t>> IdsByToken(const EncodeOutput& encoded,
                                             const std::vector<size_t>& ends) {
  std::vector<std::vector<int32_t>> ids(ends.size());
  size_t token = 0;
  // The last piece is the end of the sentence.
  for (size_t k = 0; k + 1 < encoded.ids.size(); ++k) {
    while (token + 1 < ends.size() && ends[token] < encoded.spans[k].second) ++token;
    ids[token].push_back(encoded.ids[k]);
  }
  return ids;
}

// The readings of this thread while a ReadingOnce lives on it, bounded by
// the bytes of the texts kept.
class RecentReadings {
 public:
  static RecentReadings& OfThisThread() {
    thread_local RecentReadings readings;
    return readings;
  }

  // The reading of `text` by `spm`'s model, or null.
  const std::pair<EncodeOutput, std::vector<int>>* Find(const SpmProcessor& spm,
                                                        absl::string_view text) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (it->text == text && it->model == spm.model().get()) return &it->reading;
    }
    return nullptr;
  }

  void Add(const SpmProcessor& spm, absl::string_view text, const EncodeOutput& encoded,
           const std::vector<int>& parted) {
    if (scopes_ == 0 || text.size() > kMaxBytes) return;
    while (!entries_.empty() &&
           (bytes_ + text.size() > kMaxBytes || entries_.size() >= kMaxTexts)) {
      bytes_ -= entries_.front().text.size();
      entries_.pop_front();
    }
    entries_.push_back({spm.model().get(), std::string(text), {encoded, parted}});
    bytes_ += text.size();
  }

  void Enter() { ++scopes_; }
  void Leave() {
    if (--scopes_ > 0) return;
    entries_.clear();
    bytes_ = 0;
  }

 private:
  // The sentences of a call, which the engines take 32 KiB at a time.
  static constexpr size_t kMaxBytes = 64 << 10;
  static constexpr size_t kMaxTexts = 256;

  struct Entry {
    // Live while the scope is: its processors outlive their calls.
    const sentencepiece::SentencePieceProcessor* model;
    std::string text;
    std::pair<EncodeOutput, std::vector<int>> reading;
  };
  std::deque<Entry> entries_;
  size_t bytes_ = 0;
  int scopes_ = 0;
};

absl::StatusOr<EncodeOutput> Read(const SpmProcessor& spm, absl::string_view text,
                                  std::vector<int>* parted) {
  ASSIGN_OR_RETURN(EncodeOutput whole, spm.Encode(text));
  const std::vector<size_t> cuts = SignPartings(
      text, SpmReading(spm, whole),
      [&spm](absl::Span<const absl::string_view> words) { return SpmWordReadings(spm, words); },
      spm.LongestPieceBytes());
  if (cuts.empty()) return whole;

  // One encoding of the text with a space at each cut reads every part as
  // an encoding of its own would, but for unknown pieces, which it joins
  // over a space: they are parted again below.
  std::string spaced;
  spaced.reserve(text.size() + cuts.size());
  std::vector<size_t> spaces;  // where the spaces stand in `spaced`
  spaces.reserve(cuts.size());
  size_t from = 0;
  for (const size_t cut : cuts) {
    spaced.append(text.data() + from, cut - from);
    spaces.push_back(spaced.size());
    spaced.push_back(' ');
    from = cut;
  }
  spaced.append(text.data() + from, text.size() - from);
  ASSIGN_OR_RETURN(const EncodeOutput read, spm.Encode(spaced));
  // A space stands for the cut after it.
  const auto in_text = [&spaces](size_t at) {
    return at - static_cast<size_t>(std::lower_bound(spaces.begin(), spaces.end(), at) -
                                    spaces.begin());
  };

  EncodeOutput out;
  out.pieces.reserve(read.ids.size() + cuts.size());
  out.ids.reserve(read.ids.size() + cuts.size());
  out.spans.reserve(read.ids.size() + cuts.size());
  const auto add = [&](int32_t id, size_t begin, size_t end) {
    begin = in_text(begin);
    end = in_text(end);
    out.pieces.emplace_back(text.substr(begin, end - begin));
    out.ids.push_back(id);
    out.spans.emplace_back(begin, end);
  };
  size_t space = 0;  // the next space not yet passed
  for (size_t k = 0; k < read.ids.size(); ++k) {
    size_t begin = read.spans[k].first;
    const size_t end = read.spans[k].second;
    for (;;) {
      while (space < spaces.size() && spaces[space] <= begin) {
        parted->push_back(static_cast<int>(out.ids.size()));
        ++space;
      }
      if (space == spaces.size() || spaces[space] >= end || !spm.IsUnknown(read.ids[k])) break;
      add(read.ids[k], begin, spaces[space]);
      begin = spaces[space];
    }
    add(read.ids[k], begin, end);
  }
  return out;
}

}  // namespace

ReadingOnce::ReadingOnce() { RecentReadings::OfThisThread().Enter(); }

ReadingOnce::~ReadingOnce() { RecentReadings::OfThisThread().Leave(); }

absl::StatusOr<EncodeOutput> EncodeWithSignsParted(const SpmProcessor& spm, absl::string_view text,
                                                   std::vector<int>* parted) {
  RecentReadings& recent = RecentReadings::OfThisThread();
  if (const auto* reading = recent.Find(spm, text); reading != nullptr) {
    *parted = reading->second;
    return reading->first;
  }
  parted->clear();
  ASSIGN_OR_RETURN(EncodeOutput encoded, Read(spm, text, parted));
  recent.Add(spm, text, encoded, *parted);
  return encoded;
}

std::vector<std::string> TokensWithSignsParted(const WpmProcessor& wpm,
                                               absl::Span<const std::string> tokens,
                                               std::vector<int>* parted) {
  parted->clear();
  std::vector<std::string> out;
  out.reserve(tokens.size());
  for (const std::string& token : tokens) {
    // Most tokens hold no sign: their reading is not asked for.
    if (!HoldsSign(token)) {
      out.push_back(token);
      continue;
    }
    const std::vector<size_t> cuts = SignPartings(
        token, wpm.ReadToken(token), [&wpm](absl::string_view word) { return wpm.ReadToken(word); });
    size_t from = 0;
    for (const size_t cut : cuts) {
      out.push_back(token.substr(from, cut - from));
      parted->push_back(static_cast<int>(out.size()));
      from = cut;
    }
    out.push_back(token.substr(from));
  }
  return out;
}

PreprocPartedPieces::PreprocPartedPieces() { SetMode(nlp::PREPROC_ANNOTATE); }

PreprocPartedPieces::~PreprocPartedPieces() = default;

absl::Status PreprocPartedPieces::Initialize(absl::string_view options) {
  SetMode(nlp::PREPROC_ANNOTATE);
  spm_.reset();
  wpm_.reset();
  absl::StatusOr<nlp::ComponentOptionList> parsed =
      nlp::ComponentUtilities::ParseOptions(options, ':');
  if (!parsed.ok()) return util::InvalidArgumentErrorBuilder() << parsed.status().message();
  for (const auto& [key, value] : *parsed) {
    if (key == "mode") {
      RETURN_IF_ERROR(SetMode(value));
      if (!IsInModes({nlp::PREPROC_ANNOTATE})) {
        return util::InvalidArgumentErrorBuilder() << "Unsupported mode: " << value;
      }
    } else if (key == "spm_processor" || key == "wpm_processor") {
      const bool sentencepiece = key == "spm_processor";
      if (sentencepiece) {
        spm_ = nlp_pomar::mobile::FindLiveSharedModelByText<SpmProcessor>(value);
      } else {
        wpm_ = nlp_pomar::mobile::FindLiveSharedModelByText<WpmProcessor>(value);
      }
      if (sentencepiece ? spm_ == nullptr : wpm_ == nullptr) {
        return util::InvalidArgumentErrorBuilder()
               << "No loaded " << (sentencepiece ? "SentencePiece" : "word-piece")
               << " processor is shared as " << TOLVAx_strings::LogExcerpt(value);
      }
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option '" << key << "'";
    }
  }
  if ((spm_ == nullptr) == (wpm_ == nullptr)) {
    return util::InvalidArgumentErrorBuilder()
           << "One of spm_processor and wpm_processor must name the processor that reads";
  }
  return absl::OkStatus();
}

absl::Status PreprocPartedPieces::Annotate(
    const nlp::ExtendedPreprocOptions& options,
    const std::vector<nlp::AnnotatableSegment*>& segments) const {
  std::vector<int> parted;
  for (nlp::AnnotatableSegment* segment : segments) {
    for (int i = 0; i < segment->tokens_size();) {
      if (nlp::PreprocUtilities::IsMetaToken(segment->tokens(i))) {
        ++i;
        continue;
      }
      // A run of tokens as the encoder gets it: their words joined by
      // single spaces.
      const int begin = i;
      std::vector<std::string> words;
      std::vector<size_t> ends;  // of each token's words in the joined text
      size_t length = 0;
      for (; i < segment->tokens_size() && !nlp::PreprocUtilities::IsMetaToken(segment->tokens(i));
           ++i) {
        for (const absl::string_view word :
             absl::StrSplit(segment->surface(i), ' ', absl::SkipEmpty())) {
          length += (words.empty() ? 0 : 1) + word.size();
          words.emplace_back(word);
        }
        ends.push_back(length);
      }
      std::vector<std::vector<int32_t>> ids;
      if (spm_ != nullptr) {
        ASSIGN_OR_RETURN(const EncodeOutput encoded,
                         EncodeWithSignsParted(*spm_, absl::StrJoin(words, " "), &parted));
        ids = IdsByToken(encoded, ends);
      } else {
        ids.resize(ends.size());
        for (int t = begin; t < i; ++t) {
          const std::vector<std::string> token_words =
              absl::StrSplit(segment->surface(t), ' ', absl::SkipEmpty());
          RETURN_IF_ERROR(wpm_->ConvertTokensToSequence(
              TokensWithSignsParted(*wpm_, token_words, &parted), &ids[t - begin], nullptr));
          // Without the end of the sentence.
          if (!ids[t - begin].empty()) ids[t - begin].pop_back();
        }
      }
      // Each piece as its id: the splitter counts them.
      for (int t = begin; t < i; ++t) {
        if (ids[t - begin].empty()) {
          segment->RemoveTokenSurface(t);
        } else {
          segment->ReplaceTokenSurface(t, absl::StrJoin(ids[t - begin], " "));
        }
      }
    }
  }
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(nlp::PreprocComponent, PreprocPartedPieces);

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
