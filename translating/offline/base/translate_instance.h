// TranslateInstance: one sub-sentence unit of the offline translator, from
// pre-processing to its translation before post-processing. Each stage
// fills its own fields; DebugString prints those that are set, for logs.
//
//   TranslateInstance instance;
//   instance.raw_query = "Hallo";
//   instance.translation = "Hello";
//   LOG(INFO) << instance.DebugString();
#ifndef TRANSLATING_OFFLINE_BASE_TRANSLATE_INSTANCE_H_
#define TRANSLATING_OFFLINE_BASE_TRANSLATE_INSTANCE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace translating::offline::translator::base {

struct TranslateInstance {
  // The pre-processor output's raw text.
  std::string raw_query;
  // The pre-processor output's continues_word: the unit goes on with a
  // word the unit before it began.
  bool continues_word = false;
  // The pre-processor output's follows_sign: the unit's answer follows the
  // one before without a space.
  bool follows_sign = false;
  // The pre-processor output's surface text split at spaces, or the
  // SentencePiece pieces when the source side uses SentencePiece.
  std::vector<std::string> preprocessor_output_tokens;
  std::vector<std::string> tokenizer_output_tokens;
  // Source ids given to the model.
  std::vector<int32_t> tokenizer_output_ids;
  // Word-piece side only: index of each source token's first id.
  std::vector<int32_t> source_token_starts;
  // The source pieces (SentencePiece side) or tokens (word-piece side), in
  // order, that start a word read apart from the sign written against it.
  std::vector<int> parted_from_sign;
  // The source pieces or tokens, in order, after white space other than one
  // plain space (a no-break or thin space), with that white space; the
  // model read a plain space there.
  std::vector<std::pair<int, std::string>> white_space_before;
  // Ids of the best hypothesis.
  std::vector<int32_t> model_output_ids;
  // Attention of the best hypothesis: one row per output step, one entry
  // per source position.
  std::vector<std::vector<float>> model_output_attention_prob;
  std::vector<std::string> model_output_tokens;
  // Target tokens after detokenization and replacement of "<unk>".
  std::vector<std::string> detokenizer_output_tokens;
  // Word-piece side only: index of each target token's first id.
  std::vector<int32_t> target_token_starts;
  // One row per source token, one entry per target token.
  std::vector<std::vector<float>> detokenizer_output_alignment_prob;
  // Set only when a rapid-response rule changed the translation.
  std::vector<std::string> rapid_response_output_tokens;
  std::vector<std::vector<float>> rapid_response_output_alignment_prob;
  // The unit's translation before post-processing.
  std::string translation;

  // A multi-line text of the fields that are set, ending without a newline.
  std::string DebugString() const;
};

}  // namespace translating::offline::translator::base

#endif  // TRANSLATING_OFFLINE_BASE_TRANSLATE_INSTANCE_H_
