#include "nlp/word_piece/word_piece_model.h"

#include <limits>
#include <optional>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "nlp/word_piece/word_piece_model.pb.h"
#include "re2/re2.h"
#include "util/utf8/unicode/unicodetext.h"
#include "compat/sentencepiece/vocabulary_entry.h"

namespace nlp {

WordPieceModel::WordPieceModel() = default;
WordPieceModel::~WordPieceModel() = default;

bool WordPieceModel::LoadFromPbStr(absl::string_view pb_str) {
  // Judged before a byte of it is parsed.
  if (const absl::Status bytes = sentencepiece::CheckVocabularyBytes(pb_str.size());
      !bytes.ok()) {
    LOG(ERROR) << "Malformed model: " << bytes.message();
    return false;
  }
  WordPieceModelPB pb;  // the bound above keeps its size an int
  if (!pb.ParseFromArray(pb_str.data(), static_cast<int>(pb_str.size()))) return false;
  return InitFromPb(pb);
}

bool WordPieceModel::InitFromPb(const WordPieceModelPB& pb) {
  if (const absl::Status bytes = sentencepiece::CheckVocabularyBytes(pb.ByteSizeLong());
      !bytes.ok()) {
    LOG(ERROR) << "Malformed model: " << bytes.message();
    return false;
  }
  // A symbol past the bound is refused before any table holds it.
  for (const auto& [id, symbol] : pb.symbolset()) {
    const absl::Status entry = sentencepiece::CheckVocabularyEntry(symbol.str(), id);
    if (!entry.ok()) {
      LOG(ERROR) << "Malformed model: " << entry.message();
      return false;
    }
  }
  for (const auto& [text, id] : pb.string2symbol()) {
    const absl::Status entry = sentencepiece::CheckVocabularyEntry(text, id);
    if (!entry.ok()) {
      LOG(ERROR) << "Malformed model: " << entry.message();
      return false;
    }
  }
  // Built aside and swapped in, so a refused model changes nothing.
  absl::flat_hash_map<std::string, int32_t> string2symbol(
      pb.string2symbol().begin(), pb.string2symbol().end());
  absl::flat_hash_map<int32_t, std::pair<std::string, int64_t>> symbolset;
  for (const auto& [id, symbol] : pb.symbolset()) {
    symbolset[id] = {symbol.str(), symbol.i64()};
  }
  absl::flat_hash_map<SymbolPair, int32_t> symbolpairset;
  for (const WordPieceModelPB::I32I32Pair2I32& merge : pb.symbolpairset()) {
    const SymbolPair pair(merge.i32i32_pair().i32_1(),
                          merge.i32i32_pair().i32_2());
    if (!symbolpairset.emplace(pair, merge.i32()).second) {
      LOG(ERROR) << "Malformed model: merge pair (" << pair.first << ", "
                 << pair.second << ") listed twice";
      return false;
    }
    if (!symbolset.contains(merge.i32())) {
      LOG(ERROR) << "Malformed model: merged id " << merge.i32()
                 << " has no symbolset entry";
      return false;
    }
  }
  for (const auto& [unit, id] : string2symbol) {
    if (!symbolset.contains(id)) {
      LOG(ERROR) << "Malformed model: unit id " << id
                 << " has no symbolset entry";
      return false;
    }
  }
  std::set<std::string> exceptions;
  for (const std::string& word : pb.exceptions()) {
    if (!exceptions.insert(word).second) {
      LOG(ERROR) << "Malformed model: an exception is listed twice";
      return false;
    }
  }

  model_i32_ = pb.model_i32();
  string2symbol_ = std::move(string2symbol);
  symbolset_ = std::move(symbolset);
  symbolpairset_ = std::move(symbolpairset);
  basic_separators_ = pb.basic_separators();
  exceptions_ = std::move(exceptions);
  SetRegexExceptions(std::vector<std::string>(pb.regex_exceptions().begin(),
                                              pb.regex_exceptions().end()));
  return true;
}

void WordPieceModel::SetRegexExceptions(
    const std::vector<std::string>& patterns) {
  regex_exception_patterns_ = patterns;
  regex_exceptions_.clear();
  for (const std::string& pattern : regex_exception_patterns_) {
    regex_exceptions_.push_back(std::make_unique<re2::RE2>(pattern));
  }
}

bool WordPieceModel::GetSymbolVec(
    std::vector<std::pair<std::string, int64_t>>* symbols) const {
  CHECK(symbols != nullptr);
  symbols->clear();
  if (symbolset_.empty()) return false;
  for (const auto& [id, symbol] : symbolset_) symbols->push_back(symbol);
  return true;
}

bool WordPieceModel::GetSymbolVec(std::vector<std::string>* symbols) const {
  CHECK(symbols != nullptr);
  symbols->clear();
  if (symbolset_.empty()) return false;
  for (const auto& [id, symbol] : symbolset_) symbols->push_back(symbol.first);
  return true;
}

bool WordPieceModel::IsMatchingAnyExceptions(const std::string& word) const {
  if (exceptions_.contains(word)) {
    VLOG(1) << "word '" << word << "' matching exceptions set";
    return true;
  }
  for (size_t i = 0; i < regex_exceptions_.size(); ++i) {
    // A pattern RE2 rejected matches nothing.
    if (regex_exceptions_[i]->ok() &&
        re2::RE2::FullMatch(word, *regex_exceptions_[i])) {
      VLOG(1) << "word '" << word << "' matching exceptions regex " << i;
      return true;
    }
  }
  return false;
}

void WordPieceModel::BasicUnits(const std::string& word, UnicodeText* storage,
                                BasicUnitViews* units) const {
  units->clear();
  if (!basic_separators_.empty()) {
    for (absl::string_view unit : absl::StrSplit(
             word, absl::ByAnyChar(basic_separators_), absl::SkipEmpty())) {
      units->push_back(unit);
    }
    return;
  }
  storage->PointToUTF8(word.data(), static_cast<int>(word.size()));
  for (auto it = storage->begin(); it != storage->end(); ++it) {
    units->emplace_back(it.utf8_data(), it.utf8_length());
  }
}

void WordPieceModel::GetBasicStrings(const std::string& word,
                                     std::vector<std::string>* units) const {
  CHECK(units != nullptr);
  UnicodeText storage;
  BasicUnitViews views;
  BasicUnits(word, &storage, &views);
  units->clear();
  for (absl::string_view unit : views) units->emplace_back(unit);
}

bool WordPieceModel::EncodeSingleBasic(const std::string& word,
                                       std::vector<int32_t>* ids) const {
  CHECK(ids != nullptr);
  ids->clear();
  if (IsMatchingAnyExceptions(word)) {
    ids->push_back(kExceptionId);
    return true;
  }
  UnicodeText storage;
  BasicUnitViews units;
  BasicUnits(word, &storage, &units);
  // A word made only of the model's unit separators would vanish.
  if (units.empty() && !word.empty()) {
    LOG(ERROR) << "word holds no basic unit";
    return false;
  }
  for (absl::string_view unit : units) {
    auto it = string2symbol_.find(unit);
    if (it == string2symbol_.end()) {
      // The unit and the word are the user's text: only at verbosity 1.
      LOG(ERROR) << "letter (unit) not in symbolset";
      if (VLOG_IS_ON(1)) {
        UnicodeText first;
        first.PointToUTF8(unit.data(), static_cast<int>(unit.size()));
        VLOG(1) << "letter (unit) '" << unit << "' "
                << absl::StrFormat("U+%04X",
                                   static_cast<uint32_t>(*first.begin()))
                << " from input '" << word << "' not in symbolset";
      }
      return false;
    }
    ids->push_back(it->second);
  }
  return true;
}

bool WordPieceModel::EncodeSingle(const std::string& word,
                                  std::vector<int32_t>* ids,
                                  int32_t max_symbols) const {
  CHECK_GE(max_symbols, 0) << "max_symbols >= 0 necessary";
  if (!EncodeSingleBasic(word, ids)) {
    LOG(ERROR) << "cannot encode a basic input symbol, see previous errors";
    VLOG(1) << "cannot encode a basic input symbol from input '" << word
            << "', see previous errors";
    return false;
  }
  if (ids->size() <= 1) return true;
  constexpr int32_t kNoMerge = std::numeric_limits<int32_t>::max();
  while (true) {
    int32_t best = kNoMerge;
    SymbolPair best_pair;
    for (size_t i = 0; i + 1 < ids->size(); ++i) {
      const SymbolPair pair((*ids)[i], (*ids)[i + 1]);
      auto it = symbolpairset_.find(pair);
      if (it == symbolpairset_.end()) continue;
      const int32_t merged = it->second;
      if (merged < best && (max_symbols == 0 || merged < max_symbols)) {
        best = merged;
        best_pair = pair;
      }
    }
    if (best == kNoMerge) break;
    VLOG(1) << "replacing pair ('" << SymbolText(best_pair.first) << "', '"
            << SymbolText(best_pair.second) << "') with '" << SymbolText(best)
            << "'";
    ReplaceSymbolPair(ids, best_pair);
    if (ids->size() == 1) break;
  }
  return true;
}

bool WordPieceModel::EncodeSingle(const std::string& word,
                                  std::vector<std::string>* symbols,
                                  int32_t max_symbols) const {
  CHECK(symbols != nullptr);
  std::vector<int32_t> ids;
  if (!EncodeSingle(word, &ids, max_symbols)) return false;
  symbols->clear();
  if (ids.size() == 1 && ids[0] == kExceptionId) {
    symbols->push_back(word);
    return true;
  }
  // Loading made sure every unit and merged id has its text.
  for (int32_t id : ids) symbols->emplace_back(SymbolText(id));
  return true;
}

namespace {

// The one pass of ReplaceSymbolPairs: `merge` gives the merged id of a pair
// to replace, or nullopt.
template <typename Merge>
bool ReplacePairsInPlace(std::vector<int32_t>* ids, Merge merge) {
  CHECK(ids != nullptr);
  if (ids->size() < 2) return false;
  std::vector<int32_t>& v = *ids;
  size_t w = 0;
  bool replaced = false;
  for (size_t r = 1; r < v.size(); ++r) {
    if (const std::optional<int32_t> merged = merge(v[w], v[r])) {
      v[w] = *merged;
      replaced = true;
      continue;
    }
    v[++w] = v[r];
  }
  if (!replaced) return false;
  v.resize(w + 1);
  return true;
}

}  // namespace

bool WordPieceModel::ReplaceSymbolPair(std::vector<int32_t>* ids,
                                       const SymbolPair& pair) const {
  auto it = symbolpairset_.find(pair);
  if (it == symbolpairset_.end()) return false;  // no such merge
  const int32_t merged = it->second;
  return ReplacePairsInPlace(ids, [&](int32_t left, int32_t right) {
    return left == pair.first && right == pair.second ? std::optional(merged)
                                                      : std::nullopt;
  });
}

bool WordPieceModel::ReplaceSymbolPairs(
    std::vector<int32_t>* ids,
    const absl::flat_hash_set<SymbolPair>& pairs) const {
  return ReplacePairsInPlace(
      ids, [&](int32_t left, int32_t right) -> std::optional<int32_t> {
        const SymbolPair pair(left, right);
        if (!pairs.contains(pair)) return std::nullopt;
        auto it = symbolpairset_.find(pair);
        if (it == symbolpairset_.end()) return std::nullopt;
        return it->second;
      });
}

absl::string_view WordPieceModel::SymbolText(int32_t id) const {
  auto it = symbolset_.find(id);
  return it == symbolset_.end() ? absl::string_view() : it->second.first;
}

}  // namespace nlp
