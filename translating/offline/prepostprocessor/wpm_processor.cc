/*
 * Two stages share one model pair: text is split into pieces by the WordPiece model and the pieces
 * are looked up in the vocabulary, while the way back needs the vocabulary's spellings alone. Load
 * has to succeed first, since it sets both members together and the conversions refuse to run
 * without them. The forward conversion fills ids, token starts and piece texts as parallel
 * records, which SourcePieces then turns into pieces for copying and ReadToken into byte offsets
 * within one token. On the way back, unknown ids are either spelled from those copies or kept
 * apart as tokens of their own.
 */
#include "translating/offline/prepostprocessor/wpm_processor.h"

#include <algorithm>
#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/strip.h"
#include "file/package_dir.h"
#include "nlp/parlux/nmt_decoder/vocab.h"
#include "nlp/word_piece/word_piece_preprocessor.h"
#include "util/path.h"
#include "util/status/status_builder.h"
#include "util/status/status_macros.h"
#include "util/utf8/unicode/textutils.h"
#include "util/utf8/unicode/unicodetext.h"

namespace translating {
namespace offline {
namespace prepostprocessor {

using vantor::device::mt::embedded::FileHandle;
using vantor::device::mt::embedded::FileHandleMap;
using vantor::device::ops::WpmProcessorParams;

namespace {

constexpr char kWpmBos[] = "<s>";
constexpr char kWpmEos[] = "</s>";
// Cut from a piece only after kBOWSTR has matched, so it must equal that mark's length in bytes.
constexpr size_t kBowStrSize = 3;  // U+2581 in UTF-8

// The view borrows the handle's bytes and must not outlive it.
absl::string_view HandleBytes(const FileHandle& handle) {
  return absl::string_view(static_cast<const char*>(handle.data()), handle.length());
}

// A name mapped to a null handle counts as missing. The shared pointer returned keeps the file
// alive while the caller parses it.
absl::StatusOr<std::shared_ptr<const FileHandle>> FindFileHandle(const FileHandleMap& handles,
                                                                 const std::string& name) {
  const auto found = handles.find(name);
  if (found == handles.end() || found->second == nullptr) {
    return util::NotFoundErrorBuilder() << "Failed to find file handle for the file: " << name;
  }
  return found->second;
}

}  // namespace

WpmProcessor::WpmProcessor() = default;
WpmProcessor::~WpmProcessor() = default;

absl::Status WpmProcessor::Load(const WpmProcessorParams& params, absl::string_view dir) {
  params_ = params;
  // Dropping the old pair first means any early return below leaves the processor unloaded. Anyone
  // holding the model from word_pieces() keeps their own reference to it.
  wpm_.reset();
  vocab_.reset();
  // Both names are checked before either file is read.
  for (const std::string* name : {&params.model_file(), &params.vocab_file()}) {
    RETURN_IF_ERROR(file::CheckPackageName(*name));
  }
  ASSIGN_OR_RETURN(const file::PackageDir package, file::PackageDir::Open(dir));
  ASSIGN_OR_RETURN(const std::string model, package.ReadFile(params.model_file()));
  auto wpm = std::make_shared<nlp::WordPiecePreprocessor>();
  if (!wpm->LoadFromPbStr(model)) {
    return util::InvalidArgumentErrorBuilder()
           << "Failed to initialize WPM from file: " << file::JoinPath(dir, params.model_file());
  }
  ASSIGN_OR_RETURN(const std::string vocab_bytes, package.ReadFile(params.vocab_file()));
  ASSIGN_OR_RETURN(std::unique_ptr<kestrin_nmt::Vocab> vocab,
                   file::AnnotatePackageFile(
                       kestrin_nmt::Vocab::Create(vocab_bytes.data(), vocab_bytes.size()),
                       params.vocab_file()));
  // Members are set only once both files have parsed, so a model never stands here without its
  // vocabulary.
  wpm_ = std::move(wpm);
  vocab_ = std::move(vocab);
  return absl::OkStatus();
}

absl::Status WpmProcessor::Load(const WpmProcessorParams& params, const FileHandleMap& handles) {
  params_ = params;
  wpm_.reset();
  vocab_.reset();
  // The handles are needed only during this call's parsing of the model; the local pointer
  // releases its share on return.
  ASSIGN_OR_RETURN(std::shared_ptr<const FileHandle> model,
                   FindFileHandle(handles, params.model_file()));
  auto wpm = std::make_shared<nlp::WordPiecePreprocessor>();
  if (!wpm->LoadFromPbStr(HandleBytes(*model))) {
    return file::AnnotatePackageFile(util::InvalidArgumentErrorBuilder()
                                         << "Failed to initialize WPM from memory region.",
                                     params.model_file());
  }
  ASSIGN_OR_RETURN(std::shared_ptr<const FileHandle> vocab_file,
                   FindFileHandle(handles, params.vocab_file()));
  ASSIGN_OR_RETURN(std::unique_ptr<kestrin_nmt::Vocab> vocab,
                   file::AnnotatePackageFile(
                       kestrin_nmt::Vocab::Create(vocab_file->data(), vocab_file->length()),
                       params.vocab_file()));
  wpm_ = std::move(wpm);
  vocab_ = std::move(vocab);
  return absl::OkStatus();
}

std::vector<SourcePiece> WpmProcessor::SourcePieces(absl::Span<const std::string> texts,
                                                    absl::Span<const int32_t> ids,
                                                    absl::Span<const int32_t> token_starts) const {
  std::vector<SourcePiece> pieces;
  pieces.reserve(texts.size());
  size_t next_start = 0;
  for (size_t k = 0; k < texts.size(); ++k) {
    // Both sequences ascend, so one forward walk serves all pieces. With token_starts {0, 2},
    // piece 1 moves next_start on to the 2 and matches nothing, then piece 2 matches it. Repeated
    // starts are stepped over the same way.
    while (next_start < token_starts.size() && token_starts[next_start] < static_cast<int32_t>(k)) {
      ++next_start;
    }
    absl::string_view text = texts[k];
    SourcePiece& piece = pieces.emplace_back();
    piece.starts_word = absl::ConsumePrefix(&text, nlp::WordPiecePreprocessor::kBOWSTR) ||
                        (next_start < token_starts.size() &&
                         token_starts[next_start] == static_cast<int32_t>(k));
    piece.text = std::string(text);
    // A piece without an id counts as known.
    piece.unknown = k < ids.size() && IsUnknownId(ids[k]);
  }
  return pieces;
}

std::vector<ReadPiece> WpmProcessor::ReadToken(absl::string_view token) const {
  // The fallback for every failure below: one unknown piece spanning the token, so callers get
  // offsets that cover it.
  const std::vector<ReadPiece> whole = {{0, token.size(), false}};
  std::vector<int32_t> ids;
  std::vector<std::string> texts;
  // The ids hold one more entry than the texts, the end id; any other difference would pair pieces
  // with the wrong ids.
  if (!ConvertTokensToSequence({std::string(token)}, &ids, nullptr, &texts).ok() ||
      texts.size() + 1 != ids.size()) {
    return whole;
  }
  std::vector<ReadPiece> pieces;
  size_t at = 0;
  for (size_t k = 0; k < texts.size(); ++k) {
    absl::string_view text = texts[k];
    // The mark is not part of the token's bytes, so it must go before lengths are added up:
    // "▁Haus" and "boot" give 0 to 4 and 4 to 8.
    absl::ConsumePrefix(&text, nlp::WordPiecePreprocessor::kBOWSTR);
    pieces.push_back({at, at + text.size(), !IsUnknownId(ids[k])});
    at += text.size();
  }
  // Only the total length is compared. Dropped "<s>" marks or collapsed white space also make it
  // differ and lead to the fallback.
  return at == token.size() ? pieces : whole;
}

bool WpmProcessor::IsUnknownId(int32_t id) const { return vocab_ != nullptr && vocab_->IsUnkId(id); }

int32_t WpmProcessor::UnknownId(absl::string_view piece) const {
  if (vocab_ == nullptr) return -1;
  // One word goes in, so the first id is its own. If the vocabulary knows the piece, that id is
  // not an unknown one and the general unknown id is returned instead.
  const int32_t id = vocab_->WordsToIds({std::string(piece)}).front();
  return vocab_->IsUnkId(id) ? id : vocab_->unk_id();
}

int32_t WpmProcessor::vocabulary_size() const { return vocab_ == nullptr ? 0 : vocab_->size(); }

int32_t WpmProcessor::end_id() const { return vocab_ == nullptr ? -1 : vocab_->eos_id(); }

std::string WpmProcessor::Piece(int32_t id) const {
  return vocab_ == nullptr ? std::string() : vocab_->IdToWord(id);
}

absl::Status WpmProcessor::CheckLoaded() const {
  if (wpm_ == nullptr || vocab_ == nullptr) {
    return util::FailedPreconditionErrorBuilder() << "The word-piece processor is not loaded";
  }
  return absl::OkStatus();
}

absl::Status WpmProcessor::ConvertTokensToSequence(absl::Span<const std::string> tokens,
                                                   std::vector<int32_t>* ids,
                                                   std::vector<int32_t>* token_starts,
                                                   std::vector<std::string>* texts) const {
  // Clearing comes before the loaded check, so an unloaded call leaves the outputs empty. A word
  // that fails to encode later leaves the entries of the tokens before it, so the status decides
  // whether they are usable.
  ids->clear();
  if (token_starts != nullptr) token_starts->clear();
  if (texts != nullptr) texts->clear();
  RETURN_IF_ERROR(CheckLoaded());
  int lowercase_steps = 0;
  for (const int step : params_.normalization_steps()) {
    if (step == WpmProcessorParams::LOWERCASE) ++lowercase_steps;
  }
  std::vector<std::string> pieces;
  for (const std::string& token : tokens) {
    std::string word = token;
    // At most one mark goes from each end, and only where it touches the token's edge: "<s>
    // Hello</s>" becomes " Hello", whose space the next step removes.
    if (word.size() >= 4 && absl::EndsWith(word, kWpmEos)) word.resize(word.size() - 4);
    if (word.size() >= 3 && absl::StartsWith(word, kWpmBos)) word.erase(0, 3);
    absl::RemoveExtraAsciiWhitespace(&word);
    // Kept before lower-casing, because a one-piece token reports these letters in `texts`.
    const std::string written = word;
    for (int i = 0; i < lowercase_steps; ++i) {
      UnicodeText text;
      text.CopyUTF8(word.data(), static_cast<int>(word.size()));
      const UnicodeText lower = UnicodeToLower(text);
      word.assign(lower.utf8_data(), lower.utf8_length());
    }
    pieces.clear();
    if (!wpm_->Encode(word, &pieces)) {
      return util::InvalidArgumentErrorBuilder() << "Could not encode word with WPM";
    }
    wpm_->JoinUnkChars(&pieces);
    // A word that is already one piece needs no merging.
    if (pieces.size() > 1 && std::any_of(pieces.begin(), pieces.end(), [this](const auto& piece) {
          return wpm_->ContainsUnkChar(piece);
        })) {
      // A word with a character the model lacks comes back copied, never
      // translated: it goes in as one piece, so that the copy is the whole
      // word, whatever clusters, joiners or selectors it holds.
      pieces.assign(1, absl::StrCat(nlp::WordPiecePreprocessor::kBOWSTR, word));
    }
    // Taken before this token's ids are appended, so it is the index of the first: tokens of two
    // pieces and one piece start at 0 and 2, with the end id at 3.
    if (token_starts != nullptr) token_starts->push_back(static_cast<int32_t>(ids->size()));
    const std::vector<int32_t> piece_ids = vocab_->WordsToIds(pieces);
    ids->insert(ids->end(), piece_ids.begin(), piece_ids.end());
    if (texts != nullptr) {
      // With lower-casing on, "Hello" as one piece is looked up as "▁hello" but reported as
      // "▁Hello". Several pieces are reported as encoded, since the split was made on the
      // lower-cased word.
      if (pieces.size() == 1) {
        texts->push_back(absl::StrCat(nlp::WordPiecePreprocessor::kBOWSTR, written));
      } else {
        texts->insert(texts->end(), pieces.begin(), pieces.end());
      }
    }
  }
  // Added even when there are no tokens, so a successful call never gives empty ids.
  ids->push_back(vocab_->eos_id());
  return absl::OkStatus();
}

absl::Status WpmProcessor::ConvertSequenceToTokens(absl::Span<const int32_t> ids,
                                                   std::vector<std::string>* tokens,
                                                   std::vector<int32_t>* token_starts,
                                                   absl::Span<const PieceCopy> copies,
                                                   const std::vector<bool>& starts) const {
  tokens->clear();
  if (token_starts != nullptr) token_starts->clear();
  RETURN_IF_ERROR(CheckLoaded());
  // Copies of any other count cannot be matched to ids by position and are ignored altogether.
  const bool copied = copies.size() == ids.size();
  bool after_unknown = false;
  for (size_t i = 0; i < ids.size(); ++i) {
    const bool unknown = vocab_->IsUnkId(ids[i]);
    const bool started = i < starts.size() && starts[i];
    if (unknown && copied) {
      const PieceCopy& copy = copies[i];
      // The empty check also guards the back() below, when the first piece continues a word.
      if (copy.starts_word || tokens->empty() || started) {
        tokens->push_back(copy.text);
        if (token_starts != nullptr) token_starts->push_back(static_cast<int32_t>(i));
      } else {
        tokens->back() += copy.text;
      }
      continue;
    }
    std::string word = vocab_->IdToWord(ids[i]);
    // Skipped, not a stop: later ids are still read. Since after_unknown is left alone, a piece
    // following an unknown one across "</s>" still starts its own token.
    if (word == kWpmEos) continue;
    const bool starts_token = absl::StartsWith(word, nlp::WordPiecePreprocessor::kBOWSTR);
    // Without copies an unknown piece stands for a source word copied
    // whole: it is a token of its own, which the copy replaces without the
    // pieces around.
    const bool own_token = !copied && (unknown || after_unknown);
    after_unknown = unknown;
    // For "▁a", an unknown piece and "b", no copies give three tokens starting at 0, 1 and 2. With
    // a copy "X" that starts no word, the same ids give the single token "aXb".
    if (starts_token || tokens->empty() || own_token || started) {
      tokens->push_back(starts_token ? word.substr(kBowStrSize) : std::move(word));
      if (token_starts != nullptr) token_starts->push_back(static_cast<int32_t>(i));
    } else {
      tokens->back() += word;
    }
  }
  return absl::OkStatus();
}

}  // namespace prepostprocessor
}  // namespace offline
}  // namespace translating
