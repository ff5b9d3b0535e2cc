/*
 * Writes a small German-to-English translator package whose network weights are set by hand, and
 * predicts in plain code what that network will say. The lexicon gives one vocabulary, and a
 * piece's position in it is its id in the SentencePiece model, the embeddings and the output layer
 * alike, so all three must be built from the same vocabulary. The network gives each English word
 * whose German source occurs, strongest share first, then ends. TinyTranslation repeats that
 * scoring on text, so a change to the weights or to the order of the lexicon must hold for both.
 */
#include "testing/packages/tiny_translator_package.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "absl/log/check.h"
#include "absl/strings/match.h"
#include "absl/strings/str_join.h"
#include "absl/strings/strip.h"
#include "absl/strings/str_split.h"
#include "sentencepiece_model.pb.h"
#include "testing/inference/tflite_translation_graphs.h"

namespace tolva_testing {
namespace {

// U+2581 in UTF-8, the mark SentencePiece puts in place of the space before a word.
constexpr char kSpace[] = "\xE2\x96\x81";
// These three ids are the positions of the first pieces added in MakeTinyVocabulary and must
// change together with that order.
constexpr int kUnkId = 0;
constexpr int kStartId = 1;
constexpr int kEndId = 2;
// Logit terms of the output layer. A known source word adds kPresence x
// tanh(tanh(1) x its share of the source) to its English word, which is at
// least 4.7 for units of up to 16 pieces; an English word already given
// loses kHistory x tanh(its share of the fed tokens), at least 120; the end
// scores kEnd; ranks order the words kRankStep apart, far below either.
constexpr float kPresence = 100.0f;
constexpr float kHistory = 2000.0f;
// Lies between the weakest source word still to be given (4.7) and the rank terms (0 and below),
// so the end wins once every known word has been given.
constexpr float kEnd = 2.0f;
// The ranks run from 0 to 25, so the largest rank term is 0.25, too small to lift a word above the
// end or push one below it.
constexpr float kRankStep = 0.01f;
// The starting bias of every output piece. Those that get no other terms, such as German words and
// single letters, stay below the end.
constexpr float kNeverChosen = -10.0f;

struct TinyVocabulary {
  std::vector<std::string> pieces;  // by id
  // The inverse of `pieces`.
  std::map<std::string, int> ids;
  // English output piece id -> rank (0 first).
  std::map<int, int> ranks;
  // Source piece id -> English piece id.
  std::map<int, int> translations;
  // The number of pieces the step graph can take as input. Ids from here on belong to the words
  // beyond the model.
  int model_vocab = 0;
};

// The distinct English words in order of first appearance: the 26 lexicon pairs give 24, as "good"
// and "the" each occur twice. This order sets both the ids and the ranks.
const std::vector<std::string>& TinyEnglishOrder() {
  static const auto* order = [] {
    auto* words = new std::vector<std::string>;
    for (const auto& [german, english] : TinyTranslatorLexicon()) {
      if (std::find(words->begin(), words->end(), english) == words->end()) {
        words->push_back(english);
      }
    }
    return words;
  }();
  return *order;
}

// Lays out the ids in blocks: 0 to 5 for the special pieces, 6 to 29 for English, 30 to 55 for
// German, 56 to 81 for letters, and from 82 the words in `beyond`.
TinyVocabulary MakeTinyVocabulary(const std::vector<std::string>& beyond) {
  TinyVocabulary v;
  auto add = [&v](const std::string& piece) {
    // The id is the size before the push, so it equals the index in `pieces`. A repeated piece
    // ends the process, which includes a word in `beyond` that the lexicon already has.
    CHECK(v.ids.emplace(piece, static_cast<int>(v.pieces.size())).second) << piece;
    v.pieces.push_back(piece);
  };
  for (const char* piece : {"<unk>", "<s>", "</s>", kSpace, ".", "\xE2\x96\x81."}) add(piece);
  for (const std::string& english : TinyEnglishOrder()) add(kSpace + english);
  for (const auto& [german, english] : TinyTranslatorLexicon()) add(kSpace + german);
  // Lets an unlisted word be spelled out. Letters have no translation, so they only thin out the
  // shares of the known words.
  for (char c = 'a'; c <= 'z'; ++c) add(std::string(1, c));
  // Has to be taken before the words in `beyond` are added, as it marks where they begin.
  v.model_vocab = static_cast<int>(v.pieces.size());
  for (const std::string& word : beyond) add(kSpace + word);

  int rank = 0;
  for (const std::string& english : TinyEnglishOrder()) v.ranks[v.ids.at(kSpace + english)] = rank++;
  // The unknown piece and the period rank after all words, so on an equal share the period comes
  // last.
  v.ranks[kUnkId] = rank++;
  v.ranks[v.ids.at(".")] = rank++;
  for (const auto& [german, english] : TinyTranslatorLexicon()) {
    v.translations[v.ids.at(kSpace + german)] = v.ids.at(kSpace + english);
  }
  // A period attached to a word and one standing alone are different pieces; both give the plain
  // ".".
  v.translations[v.ids.at(".")] = v.ids.at(".");
  v.translations[v.ids.at(std::string(kSpace) + ".")] = v.ids.at(".");
  v.translations[kUnkId] = kUnkId;
  return v;
}

std::string TinySpmModel(const TinyVocabulary& v) {
  using Piece = sentencepiece::ModelProto::SentencePiece;
  sentencepiece::ModelProto proto;
  for (size_t id = 0; id < v.pieces.size(); ++id) {
    Piece* piece = proto.add_pieces();
    piece->set_piece(v.pieces[id]);
    if (id == kUnkId) {
      piece->set_type(Piece::UNKNOWN);
    } else if (id == kStartId || id == kEndId) {
      piece->set_type(Piece::CONTROL);
    } else {
      piece->set_type(Piece::NORMAL);
      // Whole words win over spelling them out.
      const std::string& text = v.pieces[id];
      // The unigram model picks the split with the highest total: "hallo" as one piece scores -1,
      // while the mark and five letters score -3 - 25 = -28. Sizes are in bytes, so the mark alone
      // needs its own test.
      piece->set_score(text == kSpace ? -3.0f : text.size() == 1 ? -5.0f : -1.0f);
    }
  }
  proto.mutable_trainer_spec()->set_model_type(sentencepiece::TrainerSpec::UNIGRAM);
  proto.mutable_trainer_spec()->set_vocab_size(proto.pieces_size());
  proto.mutable_normalizer_spec()->set_name("identity");
  // Puts the mark before the first word too; without it a leading "hallo" would not match its
  // whole-word piece.
  proto.mutable_normalizer_spec()->set_add_dummy_prefix(true);
  return proto.SerializeAsString();
}

// Builds a state of three blocks of n values, so that the output layer can read the source and the
// tokens already given from separate places.
TransformerWeights TinyTransformerWeights(const TinyVocabulary& v) {
  const int n = static_cast<int>(v.pieces.size());
  const int m = 3 * n;  // fed token, fed-token shares, source shares
  TransformerWeights w = TransformerWeights::Zero({n, m, 1});
  w.output_bias.assign(n, kNeverChosen);
  TransformerLayerWeights& layer = w.layers[0];
  // Dense weights are [output, input]. Zero queries make both attentions
  // uniform: over the tokens fed so far and over the source.
  for (int i = 0; i < m; ++i) w.encoder_weights[i * m + i] = 1.0f;
  for (int t = 0; t < n; ++t) {
    w.source_embedding[t * m + 2 * n + t] = 1.0f;
    w.target_embedding[t * m + t] = 1.0f;
    // Copies the fed token from the first block to the second, where the uniform attention turns
    // it into that token's share of everything fed so far.
    layer.value[(n + t) * m + t] = 1.0f;
    layer.cross_value[(2 * n + t) * m + 2 * n + t] = 1.0f;
  }
  for (const auto& [source, english] : v.translations) {
    // With no words beyond the model, n is 82, and "hallo" (30) adds to the row of "hello" (6) at
    // column 2 x 82 + 30 = 194. "guten" and "gut" add to the same row, so their terms sum.
    w.output_weights[english * m + 2 * n + source] = kPresence;
  }
  for (const auto& [english, rank] : v.ranks) {
    // Outweighs the largest possible presence term, about 64 for one source piece, so a word is
    // not given twice.
    w.output_weights[english * m + n + english] = -kHistory;
    w.output_bias[english] = -kRankStep * rank;
  }
  w.output_bias[kEndId] = kEnd;
  // A word beyond the model is given as itself, which the step graph
  // cannot take back in: its embedding stops at the model's own pieces.
  for (int t = v.model_vocab; t < n; ++t) {
    w.output_weights[t * m + 2 * n + t] = kPresence;
    w.output_bias[t] = 0.0f;
  }
  // Rows are stored by token, so this cuts off just the words beyond the model. It must follow the
  // loop above, which fills all n rows.
  w.target_embedding.resize(static_cast<size_t>(v.model_vocab) * m);
  return w;
}

void WriteTinyFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file that cannot be opened ends the process instead of leaving a package without it.
  CHECK(out.good()) << path;
}

}  // namespace

// German words must be distinct, or building the vocabulary fails, and lower case, as the
// preprocessing lowercases its input. Reordering the pairs changes ids and ranks. The literal for
// "müde" is split because "d" and "e" would otherwise be read as part of the hex escape.
const std::vector<std::pair<std::string, std::string>>& TinyTranslatorLexicon() {
  static const auto* lexicon = new std::vector<std::pair<std::string, std::string>>{
      {"hallo", "hello"},  {"guten", "good"},      {"gut", "good"},      {"morgen", "morning"},
      {"tag", "day"},      {"abend", "evening"},   {"wie", "how"},       {"geht", "goes"},
      {"es", "it"},        {"dir", "you"},         {"das", "that"},      {"ist", "is"},
      {"der", "the"},      {"die", "the"},         {"gro\xC3\x9F", "big"}, {"klein", "small"},
      {"haus", "house"},   {"katze", "cat"},       {"hund", "dog"},      {"welt", "world"},
      {"ich", "i"},        {"bin", "am"},          {"m\xC3\xBC" "de", "tired"},
      {"danke", "thanks"}, {"ja", "yes"},          {"nein", "no"},
  };
  return *lexicon;
}

// Writes the three files into `dir`, creating it if needed, and returns specs that name them
// relative to it.
TinyTranslatorPackage WriteTinyTranslatorPackage(const std::string& dir,
                                                 const TinyTranslatorOptions& options) {
  const TinyVocabulary vocabulary = MakeTinyVocabulary(options.words_beyond_model);
  const TransformerWeights weights = TinyTransformerWeights(vocabulary);
  const std::filesystem::path root(dir);
  std::filesystem::create_directories(root);
  WriteTinyFile(root / "spm.model", TinySpmModel(vocabulary));
  WriteTinyFile(root / "encode.tflite", TransformerEncodeModel(weights));
  WriteTinyFile(root / "step.tflite", TransformerDecodeStepModel(weights));

  TinyTranslatorPackage package;
  vantor::device::mt::embedded::TranslationModelSpec& spec = package.model_spec;
  spec.add_source_languages("de");
  spec.add_target_languages("en");
  translating::offline::translator::hybrid::HybridModelParams& params =
      *spec.mutable_hybrid_model_params();
  // One model serves both sides because German and English pieces share one id space.
  params.mutable_source_spm_params()->set_model_file("spm.model");
  params.mutable_target_spm_params()->set_model_file("spm.model");
  (*params.mutable_model_files())["encode"] = "encode.tflite";
  (*params.mutable_model_files())["decode_step"] = "step.tflite";
  params.set_is_transformer_model(true);
  translating::offline::translator::hybrid::DecoderParams& decoder =
      *params.mutable_decoder_params();
  decoder.set_target_seq_len(24);
  vantor::device::ops::BeamSearchParams& beam = *decoder.mutable_beam_search_params();
  beam.set_num_hyps_per_beam(1);
  beam.set_start_id(kStartId);
  beam.set_eos_id(kEndId);
  // Ids start at 0, so -1 matches no piece.
  beam.set_secondary_eos_id(-1);
  beam.set_eos_margin(1.0f);
  beam.set_coverage_weight(0.0f);
  beam.set_length_penalty_exponent(0.0f);
  translating::offline::translator::hybrid::InferenceParams& inference =
      *params.mutable_inference_params();
  inference.set_dynamic_size(options.dynamic_size);
  // These limits hold for dynamic sizes and for an empty list; otherwise the largest listed size
  // replaces them, so batch sizes 1 and 2 give 2.
  int32_t max_batch = 4;
  int32_t max_length = 16;
  if (!options.dynamic_size) {
    for (int32_t size : options.batch_sizes) inference.add_batch_sizes(size);
    for (int32_t length : options.sequence_lengths) inference.add_sequence_lengths(length);
    if (!options.batch_sizes.empty()) {
      max_batch = *std::max_element(options.batch_sizes.begin(), options.batch_sizes.end());
    }
    if (!options.sequence_lengths.empty()) {
      max_length =
          *std::max_element(options.sequence_lengths.begin(), options.sequence_lengths.end());
    }
  }
  inference.set_max_batch_size(max_batch);
  inference.set_max_sequence_length(max_length);

  translating::offline::prepostprocessor::PrePostProcessorSpec& processor =
      package.processor_spec;
  processor.add_source_languages("de");
  processor.add_target_languages("en");
  processor.add_preproc_components("PreprocLowercaser/lc:activate_languages=");
  processor.add_preproc_components("PreprocAddPeriod/add_period:max_sent_len=30:mode=tokenize");
  auto* config = processor.add_configs();
  config->set_source_language("de");
  config->set_target_language("en");
  // The names refer to the components above by the part between the slash and the colon.
  config->add_preproc_source_todos("lc");
  config->add_preproc_source_todos("add_period");
  return package;
}

// Expects text as the network gets it, in lower case and with its period. "guten tag." has 4
// pieces with the end, so "good" and "day" tie, and rank makes it "good day.".
std::string TinyTranslation(absl::string_view unit) {
  static const auto* ranks = [] {
    auto* table = new std::map<std::string, int>;
    int rank = 0;
    for (const std::string& english : TinyEnglishOrder()) (*table)[english] = rank++;
    return table;
  }();
  std::map<std::string, int> counts;
  int pieces = 1;  // the end
  bool period = false;
  for (absl::string_view word : absl::StrSplit(unit, ' ', absl::SkipEmpty())) {
    ++pieces;
    // "tag." makes two pieces, a lone "." only one. The empty word the latter leaves in `counts`
    // matches no German word.
    if (absl::ConsumeSuffix(&word, ".")) {
      period = true;
      if (!word.empty()) ++pieces;
    }
    ++counts[std::string(word)];
  }
  // The model's own terms (see TinyTransformerWeights) without the common
  // factor; `pieces` is exact when every word is known.
  std::map<std::string, double> scores;
  for (const auto& [german, english] : TinyTranslatorLexicon()) {
    auto it = counts.find(german);
    if (it == counts.end()) continue;
    // Adds up over German words with the same English, as the output row does.
    scores[english] += std::tanh(std::tanh(1.0) * it->second / pieces);
  }
  std::vector<std::pair<std::string, double>> ordered(scores.begin(), scores.end());
  std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    // Sums that differ only by rounding count as equal, so rank decides between them.
    if (std::abs(a.second - b.second) > 1e-6) return a.second > b.second;
    return ranks->at(a.first) < ranks->at(b.first);
  });
  std::vector<std::string> words;
  for (const auto& [english, score] : ordered) words.push_back(english);
  return absl::StrJoin(words, " ") + (period ? "." : "");
}

}  // namespace tolva_testing
