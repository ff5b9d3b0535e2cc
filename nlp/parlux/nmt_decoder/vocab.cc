/*
 * Reads a vocabulary text in one pass into two parallel arrays and a word-to-id map, then answers
 * lookups from them. In Create, a non-empty line that passes its checks takes the next index of
 * words_ and priors_, and the object is handed out only once all three special words have been
 * found. WordsToIds searches the map, then the key that ConvertToUnk builds, and ends at unk_id_,
 * while IdToWord and Prior index the arrays after a range check.
 */
#include "nlp/parlux/nmt_decoder/vocab.h"

#include <utility>

#include "absl/log/check.h"
#include "absl/status/status.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/strip.h"
#include "compat/sentencepiece/vocabulary_entry.h"

namespace kestrin_nmt {
namespace {

constexpr char kUnkWord[] = "<unk>";
constexpr char kBosWord[] = "<s>";
constexpr char kEosWord[] = "</s>";
constexpr char kUnkInfix[] = "_<unk>_";

// An unknown-word key as ConvertToUnk makes it from a word of one-byte ends.
bool IsUnkKey(absl::string_view word) {
  // The infix is 7 bytes, so the shortest key, such as "h_<unk>_o", has 9. The size test must come
  // first because substr fails when its start lies past the end.
  return word.size() > 8 && word.substr(1, 7) == kUnkInfix;
}

absl::Status BadVocabulary(int line, absl::string_view condition) {
  return absl::InvalidArgumentError(
      line > 0 ? absl::StrCat("Invalid vocabulary, line ", line, ": ", condition)
               : absl::StrCat("Invalid vocabulary: ", condition));
}

// Sets a special id on the word's first occurrence.
absl::Status SetSpecialId(int line, absl::string_view condition, int32_t id, int32_t* field) {
  // Ids start at 0, so -1 can only mean that the word has not been seen yet.
  if (*field != -1) return BadVocabulary(line, condition);
  *field = id;
  return absl::OkStatus();
}

}  // namespace

absl::StatusOr<std::unique_ptr<Vocab>> Vocab::Create(const void* data, uint64_t size) {
  if (data == nullptr && size > 0) return absl::InvalidArgumentError("Vocabulary without bytes");
  // Judged before a line of it is read.
  if (absl::Status bytes = sentencepiece::CheckVocabularyBytes(size); !bytes.ok()) {
    return BadVocabulary(0, bytes.message());
  }
  const absl::string_view text(static_cast<const char*>(data), size);
  std::unique_ptr<Vocab> vocab(new Vocab());
  int line_number = 0;
  for (absl::string_view line : absl::StrSplit(text, '\n')) {
    ++line_number;
    if (line.empty()) continue;
    if (absl::Status entry = sentencepiece::CheckVocabularyEntry(line, line_number); !entry.ok()) {
      return BadVocabulary(line_number, entry.message());
    }
    // Stripping before splitting removes a "\r" and a trailing TAB, so "b\t\t" gives "b" with no
    // prior. Only the first TAB splits: "word\t1.5\t2" leaves "1.5\t2", which is refused as a
    // number.
    const std::pair<absl::string_view, absl::string_view> item =
        absl::StrSplit(absl::StripAsciiWhitespace(line), absl::MaxSplits('\t', 1));
    float prior = 0.0f;
    if (!item.second.empty() && !absl::SimpleAtof(item.second, &prior)) {
      return BadVocabulary(line_number, "strings::safe_strtof(item.second, &prior)");
    }
    const int32_t id = static_cast<int32_t>(vocab->words_.size());
    absl::Status special = absl::OkStatus();
    if (item.first == kBosWord) {
      special = SetSpecialId(line_number, "-1 == bos_id_", id, &vocab->bos_id_);
    } else if (item.first == kEosWord) {
      special = SetSpecialId(line_number, "-1 == eos_id_", id, &vocab->eos_id_);
    } else if (item.first == kUnkWord) {
      special = SetSpecialId(line_number, "-1 == unk_id_", id, &vocab->unk_id_);
    }
    if (!special.ok()) return special;
    vocab->words_.emplace_back(item.first);
    vocab->priors_.push_back(prior);
    // A repeated ordinary word still takes an id in the arrays, but the map keeps the first: with
    // "hello" at 3 and 6, lookup gives 3 and IdToWord(6) is still "hello".
    vocab->word_to_id_.try_emplace(item.first, id);
    if (item.first == kUnkWord || IsUnkKey(item.first)) vocab->unk_ids_.insert(id);
  }
  if (vocab->unk_id_ == -1) return BadVocabulary(0, "-1 != unk_id_");
  if (vocab->bos_id_ == -1) return BadVocabulary(0, "-1 != bos_id_");
  if (vocab->eos_id_ == -1) return BadVocabulary(0, "-1 != eos_id_");
  return vocab;
}

int64_t Vocab::CountWords(absl::string_view text) {
  int64_t words = 0;
  // A line of spaces counts as a word, as it does in Create.
  for (absl::string_view line : absl::StrSplit(text, '\n')) words += line.empty() ? 0 : 1;
  return words;
}

std::vector<int32_t> Vocab::WordsToIds(absl::Span<const std::string> words) const {
  std::vector<int32_t> ids;
  ids.reserve(words.size());
  for (const std::string& word : words) {
    const auto found = word_to_id_.find(word);
    int32_t id = found != word_to_id_.end() ? found->second : unk_id_;
    // A word of the vocabulary keeps its own id, "<unk>" included; an empty
    // piece has no unknown-word key.
    if (found == word_to_id_.end() && !word.empty()) {
      // For "halo" this looks up "h_<unk>_o".
      const auto key = word_to_id_.find(ConvertToUnk(word));
      id = key != word_to_id_.end() ? key->second : unk_id_;
    }
    ids.push_back(id);
  }
  return ids;
}

std::string Vocab::IdToWord(int32_t id) const {
  if (id < 0 || id >= size()) return "";
  return words_[id];
}

std::string Vocab::ConvertToUnk(absl::string_view w) {
  CHECK(!w.empty());
  return absl::StrCat(w.substr(0, 1), kUnkInfix, w.substr(w.size() - 1));
}

float Vocab::Prior(int32_t id) const {
  if (id < 0 || id >= size()) return 0.0f;
  return priors_[id];
}

}  // namespace kestrin_nmt
