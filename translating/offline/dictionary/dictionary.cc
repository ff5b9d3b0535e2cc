/*
 * Turns one mapped flat buffer into phrase look-ups for a single direction. Loading verifies the
 * buffer, decides which of its two languages is the source, maps both tries in place and keeps
 * that direction's mapping, whose tables are checked once for presence and equal length. A look-up
 * then goes from the phrase to its key id in the source trie, from there to a start and count in
 * the index, to that run of target ids and parts of speech in the content, and to the phrases in
 * the target trie. The numbers inside the tables are checked only when a look-up reads them.
 */
#include "translating/offline/dictionary/dictionary.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "file/package_dir.h"
#include "flatbuffers/flatbuffers.h"
#include "i18n/input/engine/lib/trie_image.h"
#include "nlp/nmt/data/language_codes.h"
#include "translating/offline/dictionary/dictionary_generated.h"
#include "translating/offline/dictionary/part_of_speech.pb.h"
#include "translating/offline/mobstore/file_handle.h"
#include "util/status/ret_check.h"
#include "util/status/status_macros.h"

namespace translating {
namespace offline {
namespace dictionary {
namespace {

// At most this many phrases of a group are logged.
constexpr size_t kMaxLoggedPhrases = 100;

constexpr absl::string_view kUndefinedLanguage = "und";

// Maps a trie image in place once it passed the check. marisa reports what
// it finds wrong by throwing, which must not leave this library.
absl::Status MapTrie(const flatbuffers::Vector<uint8_t>& image, marisa::Trie* trie) {
  // marisa trusts the image beyond its section sizes.
  RETURN_IF_ERROR(::i18n_input::engine::succinct::CheckTrieImage(image.data(), image.size()));
  try {
    trie->map(image.data(), image.size());
  } catch (const std::exception& e) {
    return absl::InternalError(absl::StrCat("Dictionary trie corrupted: ", e.what()));
  }
  return absl::OkStatus();
}

// A string field that the flat buffer leaves out reads as a null pointer; here it becomes empty
// text, so a missing language code can be compared and printed like any other.
absl::string_view StringOrEmpty(const flatbuffers::String* s) {
  return s != nullptr ? absl::string_view(s->c_str(), s->size()) : absl::string_view();
}

// Whether two codes name one language: equal engine codes ("he" and "iw",
// "zh-CN" and "zh"). Codes that do not normalise all become "und"; they
// match only when written alike, so that two unknown codes never pass for
// one language.
bool SameLanguage(absl::string_view a, const std::string& normalized_a, absl::string_view b,
                  const std::string& normalized_b) {
  if (normalized_a == kUndefinedLanguage || normalized_b == kUndefinedLanguage) return a == b;
  return normalized_a == normalized_b;
}

}  // namespace

absl::StatusOr<std::unique_ptr<Dictionary>> Dictionary::Create(absl::string_view source_language,
                                                               absl::string_view target_language,
                                                               absl::string_view path) {
  // A failure to open is returned from here directly; only errors of Load pass through
  // AnnotatePackageFile below.
  ASSIGN_OR_RETURN(std::shared_ptr<const vantor::device::mt::embedded::FileHandle> file,
                   mobstore::FileHandle::Create(path));
  return Create(source_language, target_language, std::move(file));
}

absl::StatusOr<std::unique_ptr<Dictionary>> Dictionary::Create(
    absl::string_view source_language, absl::string_view target_language,
    std::shared_ptr<const vantor::device::mt::embedded::FileHandle> file) {
  // Load reads through file_ without a check of its own.
  RET_CHECK(file != nullptr);
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<Dictionary> dictionary(
      new Dictionary(source_language, target_language, std::move(file)));
  // A dictionary is handed out only after Load succeeded. Lookup relies on this when it
  // dereferences mapping_ and its four vectors without checks.
  RETURN_IF_ERROR(file::AnnotatePackageFile(dictionary->Load(source_language, target_language),
                                            kDictionaryFile));
  return dictionary;
}

// The languages are normalised here, before Load runs, because Load compares the file's codes with
// these members.
Dictionary::Dictionary(absl::string_view source_language, absl::string_view target_language,
                       std::shared_ptr<const vantor::device::mt::embedded::FileHandle> file)
    : file_(std::move(file)),
      source_language_(nlp::nmt::data::NormalizeLanguageCode(source_language)),
      target_language_(nlp::nmt::data::NormalizeLanguageCode(target_language)) {}

// file_ is declared before the tries and so is destroyed after them: the bytes they map outlast
// them.
Dictionary::~Dictionary() = default;

absl::Status Dictionary::Load(absl::string_view source_language,
                              absl::string_view target_language) {
  const uint8_t* bytes = static_cast<const uint8_t*>(file_->data());
  // The verifier cannot address more; no flat buffer is larger.
  if (file_->length() >= FLATBUFFERS_MAX_BUFFER_SIZE) {
    return absl::InternalError("Dictionary flatbuffer corrupted.");
  }
  // The generated accessors follow offsets without bounds checks, so nothing may be read through
  // the root before this passes. It also refuses a buffer with another file identifier.
  flatbuffers::Verifier verifier(bytes, file_->length());
  if (!VerifyBiDirectionDictionaryFbBuffer(verifier)) {
    return absl::InternalError("Dictionary flatbuffer corrupted.");
  }
  const BiDirectionDictionaryFb* root = GetBiDirectionDictionaryFb(bytes);

  // Both forms of each code are kept, since SameLanguage falls back to the written one when a code
  // does not normalise.
  const absl::string_view x_lang_code = StringOrEmpty(root->x_lang_code());
  const absl::string_view y_lang_code = StringOrEmpty(root->y_lang_code());
  const std::string x_language = nlp::nmt::data::NormalizeLanguageCode(x_lang_code);
  const std::string y_language = nlp::nmt::data::NormalizeLanguageCode(y_lang_code);

  // Either direction needs both tries: one finds the phrase, the other spells its translations.
  // This comes before the language check, so a file without a trie gives INTERNAL whatever pair
  // was asked for.
  if (root->x_trie() == nullptr || root->y_trie() == nullptr) {
    return absl::InternalError("Empty trie(s).");
  }
  // For an en/de file opened as de to en, the first two are false and the last two true, which
  // swaps the roles below. Opened as en to en, x matches both roles and y neither, so no branch
  // takes it.
  const bool x_is_source = SameLanguage(x_lang_code, x_language, source_language, source_language_);
  const bool y_is_target = SameLanguage(y_lang_code, y_language, target_language, target_language_);
  const bool x_is_target = SameLanguage(x_lang_code, x_language, target_language, target_language_);
  const bool y_is_source = SameLanguage(y_lang_code, y_language, source_language, source_language_);
  if (x_is_source && y_is_target) {
    RETURN_IF_ERROR(MapTrie(*root->x_trie(), &source_trie_));
    RETURN_IF_ERROR(MapTrie(*root->y_trie(), &target_trie_));
    mapping_ = root->x_to_y();
  } else if (x_is_target && y_is_source) {
    RETURN_IF_ERROR(MapTrie(*root->x_trie(), &target_trie_));
    RETURN_IF_ERROR(MapTrie(*root->y_trie(), &source_trie_));
    mapping_ = root->y_to_x();
  } else {
    // The message shows normalised codes, so a code that does not normalise is reported as "und",
    // not as the caller wrote it.
    return absl::InvalidArgumentError(absl::StrCat(
        "source or target lang codes are not valid. source_lang_code: ", source_language_,
        " target_lang_code: ", target_language_, " x_lang_code: ", x_language,
        " y_lang_code: ", y_language));
  }

  // Only the chosen direction's mapping is examined; a file may lack the other one and still load.
  if (mapping_ == nullptr) {
    return absl::InternalError("source to target mapping doesn't exist.");
  }
  // Look-ups read all four vectors; a file without them is unusable.
  const IndexVectorFb* index = mapping_->index();
  const ContentVectorFb* content = mapping_->content();
  if (index == nullptr || content == nullptr) {
    return absl::InternalError("source to target mapping without index or content.");
  }
  if (index->start() == nullptr || index->count() == nullptr) {
    return absl::InternalError("index vector missing.");
  }
  if (content->target_id() == nullptr || content->part_of_speech() == nullptr) {
    return absl::InternalError("content vector missing.");
  }
  // start and count are parallel, one element of each per source key id. Equal sizes let Lookup
  // check the id against start alone and then read both.
  if (index->start()->size() != index->count()->size()) {
    return absl::InternalError("index vector size mismatch.");
  }
  // The same holds for content: one position gives a target id and its part of speech.
  if (content->target_id()->size() != content->part_of_speech()->size()) {
    return absl::InternalError("content vector size mismatch.");
  }

  build_date_ = root->build_date() != nullptr ? root->build_date()->str() : std::string();
  return absl::OkStatus();
}

absl::StatusOr<Dictionary::LookupResult> Dictionary::Lookup(absl::string_view source_text) const {
  LookupResult result;
  // The agent holds the query and the search state, so each call has its own; the tries themselves
  // are not changed, which lets look-ups run concurrently.
  marisa::Agent agent;
  agent.set_query(source_text.data(), source_text.size());
  size_t encoding;
  try {
    // A phrase that is not in the trie is an ordinary outcome: an empty result, not an error.
    if (!source_trie_.lookup(agent)) return result;
    encoding = agent.key().id();
  } catch (const std::exception& e) {
    return absl::InternalError(absl::StrCat("Dictionary trie corrupted: ", e.what()));
  }
  VLOG(1) << "source_text: " << source_text << " encoding: " << encoding;

  const flatbuffers::Vector<uint32_t>& start = *mapping_->index()->start();
  const flatbuffers::Vector<uint8_t>& count = *mapping_->index()->count();
  const flatbuffers::Vector<int32_t>& target_id = *mapping_->content()->target_id();
  const flatbuffers::Vector<uint8_t>& part_of_speech = *mapping_->content()->part_of_speech();
  // Loading does not compare the index with the number of keys in the trie, so an id may lie past
  // its end.
  if (encoding >= start.size()) {
    return absl::InvalidArgumentError(
        absl::StrCat("Source encoding: ", encoding, " is not valid."));
  }
  // In 64 bits, so that a start near the top of uint32 cannot wrap past the
  // check.
  const uint64_t first = start.Get(encoding);
  // A start of 4294967295 with a count of 1 gives 4294967296 here; in 32 bits it would be 0 and
  // pass.
  const uint64_t end = first + count.Get(encoding);
  // end is exclusive, so it may equal the size: with five entries, start 4 and count 1 give 5 and
  // pass.
  if (end > target_id.size()) {
    return absl::OutOfRangeError("Looking up index greater or equal to content vector size.");
  }

  // A group comes into being with its first entry, so none is empty, and each keeps the file's
  // order. A count of 0 leaves the map, and so the result, empty.
  std::map<int, std::vector<int32_t>> groups;
  for (uint64_t position = first; position < end; ++position) {
    groups[part_of_speech.Get(position)].push_back(target_id.Get(position));
  }

  for (const auto& [value, phrase_encodings] : groups) {
    // The name is empty for a number the enum does not declare. The whole look-up then fails,
    // including groups already converted.
    const std::string& name = nlp_lex::PartOfSpeech_Name(value);
    if (name.empty()) {
      return absl::NotFoundError(
          absl::StrCat("Cannot convert: ", value, " to its Part of Speech Name"));
    }
    // The reference is used only until the end of this pass; the next insertion may move the hash
    // map's elements.
    std::vector<std::string>& phrases = result[absl::AsciiStrToLower(name)];
    for (const int32_t phrase_encoding : phrase_encodings) {
      // Valid ids run from 0 to size() - 1. The sign is tested first because the next comparison
      // is unsigned and would see -1 as a huge number.
      RET_CHECK(phrase_encoding >= 0) << "Invalid target phrase encoding.";
      RET_CHECK(phrase_encoding < target_trie_.size()) << "Invalid target phrase encoding.";
      try {
        // The agent can be reused for the reverse direction, as the source key's id was already
        // copied into encoding.
        agent.set_query(static_cast<size_t>(phrase_encoding));
        target_trie_.reverse_lookup(agent);
      } catch (const std::exception& e) {
        return absl::InternalError(absl::StrCat("Dictionary trie corrupted: ", e.what()));
      }
      // The key points into the agent's buffer, which the next reverse_lookup overwrites, and is
      // not zero-terminated; hence a copy by length.
      phrases.emplace_back(agent.key().ptr(), agent.key().length());
    }
    VLOG(1) << "pos: " << name << " phrases: "
            << absl::StrJoin(phrases.begin(),
                             phrases.begin() + std::min(phrases.size(), kMaxLoggedPhrases),
                             ", ");
  }
  return result;
}

// Cannot fail: the date was copied out of the file while loading.
absl::StatusOr<std::string> Dictionary::GetBuildDate() const { return build_date_; }

}  // namespace dictionary
}  // namespace offline
}  // namespace translating
