// The Japanese tokenizer: segments a text with the data set's dictionary and
// connection costs, and gives the cheapest segmentation or the segmentations
// one by one, cheapest first, each as output nodes with surface, reading and
// parts of speech.
//
//   JapaneseTokenizer tokenizer(image.data(), image.size(),
//                               std::make_unique<ReverseDictionaryCodec>());
//   if (!tokenizer.init_status().ok()) return tokenizer.init_status();
//   std::vector<Node> nodes;
//   if (tokenizer.Parse("日本語", {}, &nodes)) Use(nodes);  // 日本 にほん, 語 ご
//
// A tokenizer whose initialisation failed answers every parse with false.
// After initialisation it is only read: parses may run on several threads.
#ifndef I18N_CJK_JA_I18N_KENRO_TOKENIZER_JAPANESE_TOKENIZER_H_
#define I18N_CJK_JA_I18N_KENRO_TOKENIZER_JAPANESE_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec_interface.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_data_set.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_map.h"

// Longer inputs are refused with "Input is too long".
ABSL_DECLARE_FLAG(int32_t, japanese_tokenizer_max_input_byte_length);

namespace i18n_kenro {
namespace tokenizer {

// The caller's hint for one position or span. A list of them is sorted by
// `begin` (an unsorted list may be honoured only in part).
struct SegmentationConstraint {
  enum Type {
    BOUNDARY = 0,     // no node crosses `begin`
    NO_BOUNDARY = 1,  // no node begins or ends at `begin`
    READING = 2,      // [begin, begin + length) reads `reading`
  };
  int type = BOUNDARY;
  size_t begin = 0;
  size_t length = 0;
  std::string reading;
};

// One segment of a path.
struct Node {
  std::string surface;
  std::string reading;  // accent marks kept
  std::string left_pos;
  std::string right_pos;
  uint16_t lid = 0;
  uint16_t rid = 0;
};

// The segmentations of one input, cheapest first.
//
//   for (auto it = tokenizer.ParseNBest(text, {}); !it->Done(); it->Next()) {
//     it->Get(&nodes);
//   }
class BestPathIterator {
 public:
  class Impl;

  explicit BestPathIterator(std::unique_ptr<Impl> impl);
  BestPathIterator(const BestPathIterator&) = delete;
  BestPathIterator& operator=(const BestPathIterator&) = delete;
  ~BestPathIterator();

  bool Done() const;
  // Replaces `nodes` by the current path.
  void Get(std::vector<Node>* nodes) const;
  // Finds the next path.
  void Next();
  // Total cost of the current path.
  int cost() const;

 private:
  std::unique_ptr<Impl> impl_;
};

class JapaneseTokenizer {
 public:
  class Impl;
  using Codec = dictionary::SystemDictionaryCodecInterface;

  // No engine yet: init_status() fails and parses return false until an
  // Init form succeeds.
  JapaneseTokenizer();
  // Initialise at once from a deserialized data set (whose views must
  // outlive the tokenizer), a serialized image (read in place: it must
  // outlive the tokenizer and start at a multiple of 4) or a data-set file.
  // A failure logs one error line and leaves a tokenizer whose parses fail;
  // init_status() says why.
  JapaneseTokenizer(const EmbeddedDataSet& data_set, std::unique_ptr<const Codec> codec);
  JapaneseTokenizer(const char* data, size_t size, std::unique_ptr<const Codec> codec);
  JapaneseTokenizer(absl::string_view path, std::unique_ptr<const Codec> codec);
  JapaneseTokenizer(const JapaneseTokenizer&) = delete;
  JapaneseTokenizer& operator=(const JapaneseTokenizer&) = delete;
  ~JapaneseTokenizer();

  // Replace the engine by a new one initialised the same way; false, with
  // an error line, when it fails.
  bool Init(const EmbeddedDataSet& data_set, std::unique_ptr<const Codec> codec);
  bool Init(const char* data, size_t size, std::unique_ptr<const Codec> codec);
  bool Init(absl::string_view path, std::unique_ptr<const Codec> codec);

  // OK after a successful initialisation; otherwise the first failure, such
  // as "Model data is broken or has an unexpected format. ..." for an image
  // that does not deserialize.
  absl::Status init_status() const;

  // The cheapest path; false for an empty or over-long text, a text without
  // a complete path, or a tokenizer that is not initialised.
  bool Parse(absl::string_view text, ArraySlice<SegmentationConstraint> constraints,
             std::vector<Node>* nodes) const;
  // Null in the same cases, except that a text without a complete path
  // gives an iterator that is done at once.
  std::unique_ptr<BestPathIterator> ParseNBest(
      absl::string_view text, ArraySlice<SegmentationConstraint> constraints) const;

  // For tests and tools: the engine, null before the first Init.
  const Impl* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// Splits each node whose reading holds "|" into one node per part: the
// first keeps the surface, the others get "*"; the last part carries the
// node's right POS, the others its left POS; ids become 0. Replaces `out`.
void SplitNodes(const std::vector<Node>& nodes, std::vector<Node>* out);

}  // namespace tokenizer
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_TOKENIZER_JAPANESE_TOKENIZER_H_
