// nlp::WordPieceModel: a trained subword vocabulary that splits one word
// into subword symbols. The word is cut into basic units (characters, or the
// pieces between separator bytes), each unit is looked up as a symbol id,
// and adjacent symbols are merged pairwise from the merge table, always the
// merge whose result has the lowest id first. Listed exceptions (exact words
// or fully matching RE2 patterns) are never split.
//
//   nlp::WordPieceModel model;
//   if (!model.LoadFromPbStr(bytes)) return false;
//   std::vector<std::string> symbols;
//   model.EncodeSingle("hello", &symbols, /*max_symbols=*/0);
//
// Loading must not overlap other use; after it every call only reads, so
// many threads may encode at once.
#ifndef NLP_WORD_PIECE_WORD_PIECE_MODEL_H_
#define NLP_WORD_PIECE_WORD_PIECE_MODEL_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"
#include "absl/strings/string_view.h"

namespace re2 {
class RE2;
}  // namespace re2
class UnicodeText;

namespace nlp {

class WordPieceModelPB;

class WordPieceModel {
 public:
  // The id a word encodes to when it is an exception.
  static constexpr int32_t kExceptionId = -1;

  using SymbolPair = std::pair<int32_t, int32_t>;

  WordPieceModel();
  ~WordPieceModel();
  WordPieceModel(const WordPieceModel&) = delete;
  WordPieceModel& operator=(const WordPieceModel&) = delete;

  // Parses a serialized WordPieceModelPB and loads it. False, with the model
  // unchanged, when it does not parse (a required field missing included)
  // or InitFromPb refuses it.
  bool LoadFromPbStr(absl::string_view pb_str);
  // Replaces everything with the message's content. False, with the model
  // unchanged, for a malformed model: a merge pair or an exception listed
  // twice, or a unit or merged id without a symbolset entry.
  bool InitFromPb(const WordPieceModelPB& pb);

  // Replaces the patterns and compiles them in order; a pattern RE2 rejects
  // stays in the list and matches nothing.
  void SetRegexExceptions(const std::vector<std::string>& patterns);

  // All symbols (with their int64 values, or texts alone), in no particular
  // order; false with an empty output when the model has none.
  bool GetSymbolVec(
      std::vector<std::pair<std::string, int64_t>>* symbols) const;
  bool GetSymbolVec(std::vector<std::string>* symbols) const;

  // Whether the word is listed, or fully matches a pattern.
  bool IsMatchingAnyExceptions(const std::string& word) const;

  // The word's basic units: the non-empty pieces between separator bytes,
  // or else its characters (after repairing bad UTF-8).
  void GetBasicStrings(const std::string& word,
                       std::vector<std::string>* units) const;

  // The ids of the word's units, or the single kExceptionId. False when a
  // unit has no id (the ids of the units before it stay in `ids`).
  bool EncodeSingleBasic(const std::string& word,
                         std::vector<int32_t>* ids) const;

  // The merged ids; merges into ids of `max_symbols` or more are not applied
  // (0: no limit; negative is a fatal error).
  bool EncodeSingle(const std::string& word, std::vector<int32_t>* ids,
                    int32_t max_symbols) const;
  // The merged symbols' texts, or the word itself for an exception; on
  // failure `symbols` is left as it was.
  bool EncodeSingle(const std::string& word, std::vector<std::string>* symbols,
                    int32_t max_symbols) const;

  // Merges, in place and in one left-to-right pass without overlap, every
  // occurrence of the pair(s); after a merge the merged id is paired with the
  // next id. False when nothing was merged. Each pair must be in the merge
  // table.
  bool ReplaceSymbolPair(std::vector<int32_t>* ids,
                         const SymbolPair& pair) const;
  bool ReplaceSymbolPairs(std::vector<int32_t>* ids,
                          const absl::flat_hash_set<SymbolPair>& pairs) const;

 private:
  using BasicUnitViews = absl::InlinedVector<absl::string_view, 16>;

  // GetBasicStrings as views into the word, or into `storage` when the
  // word's UTF-8 had to be repaired.
  void BasicUnits(const std::string& word, UnicodeText* storage,
                  BasicUnitViews* units) const;
  // The symbol's text, or "" for an id without one (only in log lines).
  absl::string_view SymbolText(int32_t id) const;

  int32_t model_i32_ = 0;
  absl::flat_hash_map<std::string, int32_t> string2symbol_;
  absl::flat_hash_map<int32_t, std::pair<std::string, int64_t>> symbolset_;
  absl::flat_hash_map<SymbolPair, int32_t> symbolpairset_;
  std::string basic_separators_;
  std::set<std::string> exceptions_;
  std::vector<std::string> regex_exception_patterns_;
  std::vector<std::unique_ptr<re2::RE2>> regex_exceptions_;
};

}  // namespace nlp

#endif  // NLP_WORD_PIECE_WORD_PIECE_MODEL_H_
