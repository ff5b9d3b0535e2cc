// Test writer of small input-method engine data sets, as a language pair's
// model folder holds them: "data_scheme.jpg" (format version 2, every
// location relative to the folder), "setting_scheme.jpg" (the token
// dictionary, decoding dictionary, language model and decoder settings),
// and the data files "tokens.bin" (a token dictionary: a forward one when
// the decoder setting names "BFSTokenDecoder", else a trie one),
// "dictionary.bin" (a static word dictionary keyed by token codes) and
// "language_model.bin" (a bigram model over the dictionary's words).
// The same spec gives the same bytes every time.
//
//   tolva_testing::EngineDataSpec spec;
//   spec.engine_id = "ko-ko";
//   spec.tokens = {"a", "b"};
//   spec.words = {{{"a", "b"}, "AB", 10}, {{"a"}, "A", 40}};
//   spec.bigrams = {{"A", "AB", 30}};
//   spec.decoder_setting = tolva_testing::SmallEngineDecoderSetting();
//   tolva_testing::WriteEngineData(spec, dir.Path("ko"));
//   EnrollDataSchemeFromFile(dir.Path("ko/data_scheme.jpg"), AUTO_SCHEME_FILE, dir.Path("ko"),
//                            &factory);
//   EnrollSettingSchemeFromFile(dir.Path("ko/setting_scheme.jpg"), AUTO_SCHEME_FILE, "",
//                               "default_user_id", &factory);
#ifndef TESTING_SMALL_ENGINE_DATA_WRITER_H_
#define TESTING_SMALL_ENGINE_DATA_WRITER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "i18n/input/schemas/engine_hmm.pb.h"

namespace tolva_testing {

inline constexpr char kEngineDataSchemeFile[] = "data_scheme.jpg";
inline constexpr char kEngineSettingSchemeFile[] = "setting_scheme.jpg";
// Data ids of the three data files.
inline constexpr char kEngineTokensId[] = "tokens";
inline constexpr char kEngineDictionaryId[] = "dictionary";
inline constexpr char kEngineLanguageModelId[] = "language_model";

struct EngineWord {
  // The tokens the word is typed as, in reading order; each one of the
  // spec's tokens.
  std::vector<std::string> tokens;
  std::string word;
  // The dictionary scores the word -(20 / 255) * cost.
  uint8_t cost = 0;
};

struct EngineBigram {
  std::string previous;
  std::string word;
  uint8_t code = 0;
};

struct EngineDataSpec {
  // Stored in the setting scheme; empty stores none.
  std::string engine_id;
  int token_category = 1;
  int token_language = 26;
  // Source strings of the tokens; token i gets the id of index i + 1.
  std::vector<std::string> tokens;
  std::vector<EngineWord> words;
  // False: no language model file and no language model setting.
  bool language_model = true;
  // Unigram cost code of every dictionary word not in unigram_codes.
  uint8_t unigram_code = 100;
  std::vector<std::pair<std::string, uint8_t>> unigram_codes;
  // Words by their text; "<s>" and "</s>" name the sentence ends.
  std::vector<EngineBigram> bigrams;
  i18n_input::engine::hmm::proto::DecoderSetting decoder_setting;
};

// A decoder setting for string input over such data: 64 input vertices,
// 8 input, 32 token and 32 state in-edges, a Viterbi beam of 5 over at most
// 8 states per vertex, the breadth-first token decoder adding unknown
// tokens, and the transliteration dictionary and unknown-word state
// decoders.
i18n_input::engine::hmm::proto::DecoderSetting SmallEngineDecoderSetting();

// The id of spec.tokens[index].
uint64_t EngineTokenId(const EngineDataSpec& spec, size_t index);

// File name to bytes, every file of the set. Aborts on a word whose token is
// not among the spec's tokens and on a bigram of an unknown word.
std::map<std::string, std::string> MakeEngineDataFiles(const EngineDataSpec& spec);

// Writes the files into `directory`, creating it; aborts when it cannot.
void WriteEngineData(const EngineDataSpec& spec, const std::string& directory);

}  // namespace tolva_testing

#endif  // TESTING_SMALL_ENGINE_DATA_WRITER_H_
