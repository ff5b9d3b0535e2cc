// The engine behind JapaneseTokenizer: its set-up from a data set, the
// lattice of one input (dictionary words, unknown katakana runs and single
// characters, generated kanji-number pieces, spans of a fixed reading), the
// forward cost pass, and the conversion of lattice nodes into output nodes.
//
//   JapaneseTokenizer::Impl impl;
//   if (!impl.InitFromBuffer(image.data(), image.size(), std::move(codec))) return;
//   Lattice lattice;
//   impl.MakeLattice("カー", {}, &lattice);  // one katakana node, value かー
//   impl.Viterbi(&lattice);
//
// All byte positions are offsets into the UTF-8 input.
#ifndef I18N_CJK_JA_I18N_KENRO_TOKENIZER_JAPANESE_TOKENIZER_IMPL_H_
#define I18N_CJK_JA_I18N_KENRO_TOKENIZER_JAPANESE_TOKENIZER_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/file.h"
#include "i18n/cjk/ja/i18n_kenro/converter/connector.h"
#include "i18n/cjk/ja/i18n_kenro/converter/lattice.h"
#include "i18n/cjk/ja/i18n_kenro/converter/node.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_data_set.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_map.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/japanese_tokenizer.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/kanji_number_parser.h"

namespace i18n_kenro {
namespace tokenizer {

// The message of an image that does not deserialize.
inline constexpr absl::string_view kBrokenModelDataMessage =
    "Model data is broken or has an unexpected format. Possibly, the provided data is old and "
    "incompatible with the current tokenizer version.";

// `reading` without accent marks: of each "|"-separated part, the bytes
// before its last "_". Replaces `out`.
void RemoveAccentInfo(absl::string_view reading, std::string* out);

class JapaneseTokenizer::Impl {
 public:
  // Word costs of generated nodes, and the cap of every path cost.
  static constexpr int kUnknownWordCost = 100000;
  static constexpr int kFirstKanjiNumberPieceCost = 550;
  static constexpr int kReadingSpanCost = 8388607;
  static constexpr int kMaxCost = 1073741823;
  // Rule and range-table ids the tokenizer reads, and how many the data
  // set must hold.
  static constexpr int kRequiredRules = 28;
  // Extra cost of a word in range table 0 right after the sentence start.
  static constexpr int kSentenceStartPenalty = 1151;

  // Node types of GetNodeType.
  enum NodeType { UNKNOWN_WORD = 0, NUMBER = 1, OTHER = 2 };

  Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl();

  // Each false with one error line and init_status() saying why; the
  // engine is then unusable until an Init form succeeds.
  bool InitFromFile(absl::string_view path, std::unique_ptr<const Codec> codec);
  bool InitFromBuffer(const char* data, size_t size, std::unique_ptr<const Codec> codec);
  bool InitFromEmbeddedDataSet(const EmbeddedDataSet& data_set,
                               std::unique_ptr<const Codec> codec);

  bool initialized() const { return initialized_; }
  const absl::Status& init_status() const { return init_status_; }

  // Lattice building; the lattice's key becomes `text`.
  void MakeLattice(absl::string_view text, ArraySlice<SegmentationConstraint> constraints,
                   Lattice* lattice) const;
  void MakeSubLattice(absl::string_view text, size_t begin, size_t end,
                      ArraySlice<SegmentationConstraint> constraints, Lattice* lattice) const;
  void MakeSubLatticeForReading(absl::string_view text, size_t begin, size_t end,
                                absl::string_view reading, Lattice* lattice) const;
  void InsertDictionaryNodes(absl::string_view text, size_t begin, size_t end,
                             ArraySlice<SegmentationConstraint> constraints,
                             Lattice* lattice) const;
  void InsertGenerativeKanjiNumberNodes(absl::string_view text, size_t begin, size_t end,
                                        ArraySlice<SegmentationConstraint> constraints,
                                        Lattice* lattice) const;
  void InsertNodesForReading(absl::string_view text, size_t begin, size_t end,
                             absl::string_view reading, Lattice* lattice) const;
  void FindBestPathForReading(size_t begin, size_t end, absl::string_view reading,
                              Lattice* lattice) const;

  // The connector's cost, plus kSentenceStartPenalty when rid is 0 and lid
  // lies in range table 0.
  int GetTransitionCost(uint16_t rid, uint16_t lid) const;
  void AssignKanjiNumberPosId(i18n_kenro::Node* node) const;

  // Gives every node the cost of the cheapest path from the sentence start.
  void Viterbi(Lattice* lattice) const;

  bool Parse(absl::string_view text, ArraySlice<SegmentationConstraint> constraints,
             std::vector<Node>* nodes) const;
  std::unique_ptr<BestPathIterator> ParseNBest(
      absl::string_view text, ArraySlice<SegmentationConstraint> constraints) const;

  int GetNodeType(const i18n_kenro::Node& node) const;
  // Leaves both untouched when an id has no POS string.
  void PrintPosStrings(const i18n_kenro::Node& node, std::string* left_pos,
                       std::string* right_pos) const;

  uint16_t number_pos_id() const { return number_pos_id_; }
  uint16_t kanji_number_pos_id() const { return kanji_number_pos_id_; }
  uint16_t counter_suffix_pos_id() const { return counter_suffix_pos_id_; }
  uint16_t unknown_pos_id() const { return unknown_pos_id_; }

 private:
  // Records `message` as the failure, logs it, returns false.
  bool Fail(absl::Status status);
  bool IsInRange(int table, uint16_t id) const;

  std::unique_ptr<Connector> connector_;
  Dictionary dictionary_;
  std::unique_ptr<const Codec> codec_;
  std::vector<absl::string_view> pos_strings_;
  const uint16_t* rule_ids_ = nullptr;
  const PosRange* const* pos_ranges_ = nullptr;
  uint16_t number_pos_id_ = 0;
  uint16_t kanji_number_pos_id_ = 0;
  absl::flat_hash_map<std::string, uint16_t> unit_pos_ids_;
  uint16_t counter_suffix_pos_id_ = 0;
  uint16_t unknown_pos_id_ = 0;
  EmbeddedMap<absl::string_view, absl::string_view> counter_suffix_pronunciation_types_;
  KanjiNumberParser kanji_number_parser_;
  std::unique_ptr<Mmap> mmap_;
  std::unique_ptr<AllocatedDataSet> allocated_data_set_;
  EmbeddedDataSet data_set_;
  bool initialized_ = false;
  absl::Status init_status_;
};

}  // namespace tokenizer
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_TOKENIZER_JAPANESE_TOKENIZER_IMPL_H_
