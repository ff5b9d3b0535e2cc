#include "compat/sentencepiece/internal/normalizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "compat/sentencepiece/sentencepiece_model.pb.h"

namespace sentencepiece {
namespace internal {
namespace {

// More rules never share one start: the longest source string in the maps
// spm_train writes is a few characters.
constexpr size_t kMaxTrieResults = 32;

}  // namespace

PrefixMatcher::PrefixMatcher(const std::vector<std::string>& symbols) {
  for (const std::string& s : symbols) {
    if (s.empty()) continue;
    symbols_.insert(s);
    first_bytes_.set(static_cast<unsigned char>(s[0]));
    if (std::find(lengths_.begin(), lengths_.end(), s.size()) ==
        lengths_.end()) {
      lengths_.push_back(s.size());
    }
  }
  std::sort(lengths_.rbegin(), lengths_.rend());
}

int PrefixMatcher::PrefixMatch(absl::string_view text, bool* found) const {
  *found = false;
  if (text.empty()) return 0;
  if (first_bytes_.test(static_cast<unsigned char>(text[0]))) {
    for (size_t len : lengths_) {
      if (len <= text.size() && symbols_.contains(text.substr(0, len))) {
        *found = true;
        return static_cast<int>(len);
      }
    }
  }
  return std::min<int>(Utf8LeadLength(static_cast<unsigned char>(text[0])),
                       static_cast<int>(text.size()));
}

Normalizer::Normalizer(const NormalizerSpec& spec,
                       const TrainerSpec& trainer_spec)
    : add_dummy_prefix_(spec.add_dummy_prefix()),
      remove_extra_whitespaces_(spec.remove_extra_whitespaces()),
      escape_whitespaces_(spec.escape_whitespaces()),
      treat_whitespace_as_suffix_(trainer_spec.treat_whitespace_as_suffix()),
      charsmap_(spec.precompiled_charsmap()) {
  if (charsmap_.empty()) return;  // identity
  uint32_t trie_bytes = 0;
  if (charsmap_.size() >= 4) std::memcpy(&trie_bytes, charsmap_.data(), 4);
  if (charsmap_.size() < 4 || trie_bytes % 4 != 0 ||
      trie_bytes > charsmap_.size() - 4) {
    status_ = absl::InvalidArgumentError(
        "precompiled_charsmap is broken: its double array does not fit");
    return;
  }
  replacements_ = absl::string_view(charsmap_).substr(4 + trie_bytes);
  // Every replacement ends at a NUL, so one inside the blob always ends.
  if (!replacements_.empty() && replacements_.back() != '\0') {
    status_ = absl::InvalidArgumentError(
        "precompiled_charsmap is broken: its replacements are not terminated");
    return;
  }
  trie_.set_array(charsmap_.data() + 4, trie_bytes / 4);
}

absl::Status Normalizer::NormalizePrefix(absl::string_view input,
                                         absl::string_view* replacement,
                                         size_t* consumed) const {
  if (matcher_ != nullptr) {
    bool found;
    const int len = matcher_->PrefixMatch(input, &found);
    if (found) {
      *replacement = input.substr(0, len);
      *consumed = len;
      return absl::OkStatus();
    }
  }
  size_t longest = 0;
  int value = 0;
  if (trie_.size() > 0) {
    Darts::DoubleArray::result_pair_type hits[kMaxTrieResults];
    const size_t n =
        std::min(trie_.commonPrefixSearch(input.data(), hits, kMaxTrieResults,
                                          input.size()),
                 kMaxTrieResults);
    for (size_t i = 0; i < n; ++i) {
      if (hits[i].length > longest) {
        longest = hits[i].length;
        value = hits[i].value;
      }
    }
  }
  if (longest > 0) {
    if (value < 0 || static_cast<size_t>(value) >= replacements_.size()) {
      return absl::InvalidArgumentError(
          "precompiled_charsmap is broken: a rule points outside its "
          "replacements");
    }
    const char* start = replacements_.data() + value;
    *replacement = absl::string_view(start, std::strlen(start));
    *consumed = longest;
    return absl::OkStatus();
  }
  const int len = ValidUtf8CharLength(input);
  if (len == 0) {
    *replacement = kReplacementChar;
    *consumed = 1;
  } else {
    *replacement = input.substr(0, len);
    *consumed = len;
  }
  return absl::OkStatus();
}

absl::Status Normalizer::Normalize(absl::string_view input,
                                   std::string* normalized,
                                   std::vector<size_t>* norm_to_orig) const {
  normalized->clear();
  norm_to_orig->clear();
  if (!status_.ok()) return status_;
  normalized->reserve(input.size() * 3);
  norm_to_orig->reserve(input.size() * 3);

  size_t consumed = 0;
  absl::string_view rest = input;
  absl::string_view sp;
  size_t n = 0;
  if (remove_extra_whitespaces_) {
    // Leading input that normalizes to one space is dropped.
    while (!rest.empty()) {
      if (absl::Status s = NormalizePrefix(rest, &sp, &n); !s.ok()) return s;
      if (sp != " ") break;
      rest.remove_prefix(n);
      consumed += n;
    }
  }
  if (rest.empty()) {
    norm_to_orig->push_back(consumed);
    return absl::OkStatus();
  }

  auto add_space = [&]() {
    if (escape_whitespaces_) {
      normalized->append(kSpaceSymbol.data(), kSpaceSymbol.size());
      norm_to_orig->insert(norm_to_orig->end(), kSpaceSymbol.size(), consumed);
    } else {
      normalized->push_back(' ');
      norm_to_orig->push_back(consumed);
    }
  };
  if (add_dummy_prefix_ && !treat_whitespace_as_suffix_) add_space();

  bool prev_is_space = remove_extra_whitespaces_;
  while (!rest.empty()) {
    if (absl::Status s = NormalizePrefix(rest, &sp, &n); !s.ok()) return s;
    // A space right after a space is folded into it.
    while (prev_is_space && absl::ConsumePrefix(&sp, " ")) {
    }
    if (!sp.empty()) {
      for (char c : sp) {
        if (escape_whitespaces_ && c == ' ') {
          normalized->append(kSpaceSymbol.data(), kSpaceSymbol.size());
          norm_to_orig->insert(norm_to_orig->end(), kSpaceSymbol.size(),
                               consumed);
        } else {
          normalized->push_back(c);
          norm_to_orig->push_back(consumed);
        }
      }
      prev_is_space = sp.back() == ' ';
    }
    consumed += n;
    rest.remove_prefix(n);
    if (!remove_extra_whitespaces_) prev_is_space = false;
  }

  if (remove_extra_whitespaces_) {
    // Trailing spaces are dropped; the end then maps to where they began.
    const absl::string_view space = escape_whitespaces_ ? kSpaceSymbol : " ";
    while (absl::EndsWith(*normalized, space)) {
      const size_t length = normalized->size() - space.size();
      consumed = (*norm_to_orig)[length];
      normalized->resize(length);
      norm_to_orig->resize(length);
    }
  }
  if (add_dummy_prefix_ && treat_whitespace_as_suffix_) add_space();
  norm_to_orig->push_back(consumed);
  return absl::OkStatus();
}

}  // namespace internal
}  // namespace sentencepiece
