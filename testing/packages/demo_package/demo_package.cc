#include "testing/packages/demo_package/demo_package.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <system_error>

#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/message_lite.h"
#include "i18n/languages/language.pb.h"
#include "nlp/common/word_id_map.h"
#include "nlp/parlux/decoder_options.pb.h"
#include "nlp/prodlm/prodlm_metadata.pb.h"
#include "nlp/word_piece/word_piece_model.pb.h"
#include "sentencepiece_model.pb.h"
#include "testing/cjk_data/kenro_demo_model.h"
#include "testing/fixtures/read_file.h"
#include "testing/inference/pipeline_file_writer.h"
#include "testing/inference/tflite_model_writer.h"
#include "testing/inference/tflite_translation_graphs.h"
#include "testing/input_method_models/small_engine_data_writer.h"
#include "testing/packages/demo_package/translit_demo_engines.h"
#include "testing/translator_data/lm_segment_writer.h"
#include "testing/translator_data/merged_dict_writer.h"
#include "translating/native_app/dictionary/mergeddictencoding.h"
#include "translating/native_app/dictionary/mergeddictformat.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "util/status/status_macros.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"
#include "vantor/device/ops/beam_search_params.pb.h"

namespace tolva_testing {
namespace {

namespace md = translating::native_app::mergeddict;


constexpr char kWordStart[] = "\xE2\x96\x81";
// Both SentencePiece models start with these three.
constexpr int kDemoUnkId = 0;
constexpr int kDemoStartId = 1;
constexpr int kDemoEndId = 2;
constexpr const char* kDemoPunctuation[] = {".", ",", "?", "!"};

// Longest source the graphs take (the translator's splitter cuts longer
// sentences) and steps allowed per source piece; the position tables cover
// every step.
constexpr int kDemoMaxSourcePieces = 32;
constexpr int kDemoStepsPerPiece = 2;
constexpr int kDemoPositions = kDemoMaxSourcePieces * kDemoStepsPerPiece;
constexpr int kDemoMaxBatch = 8;

// Cross-attention gives position t a score this much above the others at
// step t, so it takes all but e^-30 of the weight.
constexpr float kAttentionSharpness = 30.0f;
// The attended source piece lifts its target piece's logit by this times
// tanh(tanh(1)), about 32 over every other piece.
constexpr float kTranslationWeight = 50.0f;
// Ids the target model does not have.
constexpr float kNoSuchPiece = -100.0f;

// Year, month and day of the models and the dictionary.
constexpr uint32_t kDemoBuildDate = 20261214;

constexpr char kModelSpecFile[] = "translation_model.pb";
constexpr char kProcessorSpecFile[] = "processor_spec.pb";
constexpr char kEncodeFile[] = "encode.tflite";
constexpr char kDecodeStepFile[] = "decode_step.tflite";

std::string DemoSpmFile(const std::string& language) {
  return absl::StrCat("spm_", language, ".model");
}

// Both languages' pieces (the same in either direction) and what each
// piece translates to.
struct DemoVocabularies {
  std::vector<std::string> foreign;  // pieces by id
  std::vector<std::string> english;  // pieces by id
  std::vector<int> english_of;       // foreign id -> English id
  // English id -> the id of the first foreign piece translating to it.
  std::vector<int> foreign_of;
};

DemoVocabularies MakeDemoVocabularies(
    const std::vector<std::pair<std::string, std::string>>& lexicon) {
  DemoVocabularies v;
  std::map<std::string, int> foreign_ids, english_ids;
  auto add = [](std::vector<std::string>& pieces, std::map<std::string, int>& ids,
                const std::string& piece) {
    auto [it, added] = ids.emplace(piece, static_cast<int>(pieces.size()));
    if (added) pieces.push_back(piece);
    return it->second;
  };
  for (const char* control : {"<unk>", "<s>", "</s>"}) {
    add(v.foreign, foreign_ids, control);
    add(v.english, english_ids, control);
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* mark : kDemoPunctuation) pairs.emplace_back(mark, mark);
  for (const auto& [foreign, english] : lexicon) {
    pairs.emplace_back(kWordStart + foreign, kWordStart + english);
  }
  v.english_of = {kDemoUnkId, kDemoStartId, kDemoEndId};
  v.foreign_of = {kDemoUnkId, kDemoStartId, kDemoEndId};
  for (const auto& [foreign, english] : pairs) {
    const int f = add(v.foreign, foreign_ids, foreign);
    const int e = add(v.english, english_ids, english);
    v.english_of.resize(v.foreign.size(), kDemoUnkId);
    v.foreign_of.resize(v.english.size(), -1);
    v.english_of[f] = e;
    if (v.foreign_of[e] < 0) v.foreign_of[e] = f;
  }
  for (int f : v.foreign_of) CHECK_GE(f, 0);
  return v;
}

// One translation direction of the package.
struct DemoDirection {
  std::string source;  // "de" or "en"
  std::string target;
  const std::vector<std::string>* source_pieces;
  const std::vector<std::string>* target_pieces;
  const std::vector<int>* target_of;  // source id -> target id
  // Source pieces with a column of the model of their own, 0 for all; each
  // piece from there on reads as piece `alias` does.
  int columns = 0;
  int alias = 0;
};

std::string DemoSpmModel(const std::vector<std::string>& pieces) {
  using Piece = sentencepiece::ModelProto::SentencePiece;
  sentencepiece::ModelProto proto;
  for (size_t id = 0; id < pieces.size(); ++id) {
    Piece* piece = proto.add_pieces();
    piece->set_piece(pieces[id]);
    if (id == kDemoUnkId) {
      piece->set_type(Piece::UNKNOWN);
    } else if (id == kDemoStartId || id == kDemoEndId) {
      piece->set_type(Piece::CONTROL);
    } else {
      piece->set_type(Piece::NORMAL);
      // A word is one piece; marks stand alone.
      piece->set_score(pieces[id].size() == 1 ? -2.0f : -1.0f);
    }
  }
  proto.mutable_trainer_spec()->set_model_type(sentencepiece::TrainerSpec::UNIGRAM);
  proto.mutable_trainer_spec()->set_vocab_size(proto.pieces_size());
  proto.mutable_normalizer_spec()->set_name("identity");
  proto.mutable_normalizer_spec()->set_add_dummy_prefix(true);
  return proto.SerializeAsString();
}

// Columns of the model width: positions first, then one per source piece.
// The encoder keeps a piece's id and adds its position; step t queries
// position t, attends to the piece there and scores its target piece.
TransformerWeights DemoTransformerWeights(const DemoDirection& d) {
  const int sources = static_cast<int>(d.source_pieces->size());
  const int targets = static_cast<int>(d.target_pieces->size());
  const int columns = d.columns > 0 ? d.columns : sources;
  const int p = kDemoPositions;
  const int m = p + columns;
  TransformerWeights w = TransformerWeights::Zero({std::max(sources, targets), m, 1, p});
  const int vocab = w.dims.vocab;
  TransformerLayerWeights& layer = w.layers[0];
  // Dense weights are [output, input]. Self-attention reads nothing.
  for (int i = 0; i < m; ++i) w.encoder_weights[i * m + i] = 1.0f;
  for (int i = 0; i < p; ++i) {
    w.source_positions[i * m + i] = 1.0f;
    w.step_positions[i * m + i] = 1.0f;
    layer.cross_key[i * m + i] = 1.0f;
    layer.cross_query[i * m + i] = kAttentionSharpness;
  }
  for (int s = 0; s < sources; ++s) {
    w.source_embedding[s * m + p + (s < columns ? s : d.alias)] = 1.0f;
  }
  for (int s = 0; s < columns; ++s) {
    layer.cross_value[(p + s) * m + p + s] = 1.0f;
    w.output_weights[(*d.target_of)[s] * m + p + s] = kTranslationWeight;
  }
  for (int t = targets; t < vocab; ++t) w.output_bias[t] = kNoSuchPiece;
  return w;
}

// One hypothesis, ended by the end piece, scored by its log-probability
// alone.
void SetDemoBeamSearch(vantor::device::ops::BeamSearchParams* beam) {
  beam->set_num_hyps_per_beam(1);
  beam->set_start_id(kDemoStartId);
  beam->set_eos_id(kDemoEndId);
  beam->set_secondary_eos_id(-1);
  beam->set_eos_margin(1.0f);
  beam->set_coverage_weight(0.0f);
  beam->set_length_penalty_exponent(0.0f);
}

void SetDemoMetadata(const std::string& name, vantor::device::mt::embedded::Metadata* metadata) {
  metadata->set_name(name);
  metadata->mutable_build_date()->set_year(kDemoBuildDate / 10000);
  metadata->mutable_build_date()->set_month(kDemoBuildDate / 100 % 100);
  metadata->mutable_build_date()->set_day(kDemoBuildDate % 100);
}

vantor::device::mt::embedded::TranslationModelSpec DemoModelSpec(const DemoDirection& d) {
  vantor::device::mt::embedded::TranslationModelSpec spec;
  spec.add_source_languages(d.source);
  spec.add_target_languages(d.target);
  translating::offline::translator::hybrid::HybridModelParams& params =
      *spec.mutable_hybrid_model_params();
  params.mutable_source_spm_params()->set_model_file(DemoSpmFile(d.source));
  params.mutable_target_spm_params()->set_model_file(DemoSpmFile(d.target));
  (*params.mutable_model_files())["encode"] = kEncodeFile;
  (*params.mutable_model_files())["decode_step"] = kDecodeStepFile;
  params.set_is_transformer_model(true);
  translating::offline::translator::hybrid::DecoderParams& decoder =
      *params.mutable_decoder_params();
  decoder.set_target_seq_len_ratio(kDemoStepsPerPiece);
  SetDemoBeamSearch(decoder.mutable_beam_search_params());
  translating::offline::translator::hybrid::InferenceParams& inference =
      *params.mutable_inference_params();
  inference.set_dynamic_size(true);
  inference.set_max_batch_size(kDemoMaxBatch);
  inference.set_max_sequence_length(kDemoMaxSourcePieces);
  SetDemoMetadata(absl::StrCat("demo_", d.source, "_", d.target), spec.mutable_metadata());
  spec.mutable_metadata()->set_model_architecture(vantor::device::mt::embedded::Metadata::HYBRIDV2);
  return spec;
}

translating::offline::prepostprocessor::PrePostProcessorSpec DemoProcessorSpec(
    const DemoDirection& d) {
  translating::offline::prepostprocessor::PrePostProcessorSpec spec;
  spec.add_source_languages(d.source);
  spec.add_target_languages(d.target);
  auto* config = spec.add_configs();
  config->set_source_language(d.source);
  config->set_target_language(d.target);
  return spec;
}

// Bits of a target number and of a cost code in translate segments, and of
// a word number, a cost delta and an option count in phrase segments.
constexpr uint32_t kDemoNumberBits = 12;
constexpr uint32_t kDemoCostBits = 9;
constexpr uint32_t kDemoDeltaBits = 8;
constexpr uint32_t kDemoOptionBits = 4;
constexpr uint32_t kDemoCostCode = 1;

// The merged dictionary of a pair: languages A and B as the files name
// them, (A word, B word) pairs and one phrase of each side that translate to
// each other.
struct DemoDictionarySpec {
  const char* a;
  const char* b;
  std::vector<std::pair<std::string, std::string>> lexicon;
  std::pair<std::string, std::string> phrase_a;
  std::pair<std::string, std::string> phrase_b;
  // Without it the A-to-B translate segment is left out: one way only.
  bool a_to_b = true;
  // Latin-1 unless a word needs more (then two bytes per character).
  bool latin1 = true;
};

struct DemoDictionaryFiles {
  std::string both;
  std::string from_a;
  std::string from_b;
  std::string update;
};

// The Unicode pages (high bytes of the code points) of the words, page 0
// first.
std::vector<uint8_t> DemoPages(const std::vector<std::pair<std::string, std::string>>& lexicon) {
  std::set<uint8_t> pages = {0};
  for (const auto& [a_word, b_word] : lexicon) {
    for (const std::string* word : {&a_word, &b_word}) {
      const char* p = word->data();
      const char* end = p + word->size();
      while (p < end) {
        const int c = md::NextUTF8Char(&p, end);
        CHECK(c >= 0 && c <= 0xFFFF) << "beyond the two-byte encoding: " << *word;
        pages.insert(static_cast<uint8_t>(c >> 8));
      }
    }
  }
  return std::vector<uint8_t>(pages.begin(), pages.end());
}

// One Encoding for both languages; the word and phrase segments of both in
// the file both directions load; one translate segment per direction, words
// to words and the phrase to its phrase; no updates yet.
DemoDictionaryFiles MakeDemoDictionaryFiles(const DemoDictionarySpec& spec) {
  EncodingTables tables =
      spec.latin1 ? Latin1EncodingTables() : PagedEncodingTables(DemoPages(spec.lexicon));
  tables.builddate = kDemoBuildDate;
  const std::string encoding = MakeEncodingSegment(tables);
  // Words as the dictionary keeps them: lower case, in its internal code.
  const auto dictionary_word = [&encoding](const std::string& utf8) {
    const std::string word = md::UTF8ToInternal(
        *reinterpret_cast<const md::EncodingSegment*>(encoding.data()), absl::AsciiStrToLower(utf8));
    CHECK(word.find("-BOGUS") == std::string::npos) << "not in the Encoding: " << utf8;
    return word;
  };
  std::vector<std::string> a_words, b_words;
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [a_word, b_word] : spec.lexicon) {
    pairs.emplace_back(dictionary_word(a_word), dictionary_word(b_word));
    for (auto [list, word] : {std::pair(&a_words, pairs.back().first),
                              std::pair(&b_words, pairs.back().second)}) {
      if (std::find(list->begin(), list->end(), word) == list->end()) list->push_back(word);
    }
  }
  std::map<std::string, uint32_t> a_ids, b_ids;
  const std::string words_a = MakeWordSegment(
      {.type = md::kSegSharedWordsLangA, .firstnum = 2}, tables, a_words, &a_ids);
  const std::string words_b = MakeWordSegment(
      {.type = md::kSegSharedWordsLangB, .firstnum = 2}, tables, b_words, &b_ids);
  const uint32_t a_phrase = GetU32(words_a, 28);
  const uint32_t b_phrase = GetU32(words_b, 28);
  const CostMapBytes costs = FloatCostMap({0.01f, 0.01f, 0.01f, 0, 0, 0, 0, 0});
  const auto phrase = [&dictionary_word](const std::pair<std::string, std::string>& words,
                                         const std::map<std::string, uint32_t>& ids) {
    Phrase p;
    p.options = {{0, {ids.at(dictionary_word(words.first)), ids.at(dictionary_word(words.second))}}};
    return p;
  };
  const std::string phrases_a = MakePhraseSegment(
      {.type = md::kSegPhrasesLangA, .src = RefOf(words_a), .firstnum = a_phrase},
      kDemoNumberBits, kDemoDeltaBits, kDemoOptionBits, costs, {phrase(spec.phrase_a, a_ids)});
  const std::string phrases_b = MakePhraseSegment(
      {.type = md::kSegPhrasesLangB, .src = RefOf(words_b), .firstnum = b_phrase},
      kDemoNumberBits, kDemoDeltaBits, kDemoOptionBits, costs, {phrase(spec.phrase_b, b_ids)});

  std::map<uint32_t, uint32_t> a_to_b = {{a_phrase, PackTarget(b_phrase, kDemoCostCode)}};
  std::map<uint32_t, uint32_t> b_to_a = {{b_phrase, PackTarget(a_phrase, kDemoCostCode)}};
  for (const auto& [a_word, b_word] : pairs) {
    // A word of either side translates to the first word that pairs with it.
    a_to_b.emplace(a_ids.at(a_word), PackTarget(b_ids.at(b_word), kDemoCostCode));
    b_to_a.emplace(b_ids.at(b_word), PackTarget(a_ids.at(a_word), kDemoCostCode));
  }
  const std::string translates_a = MakeTranslateSegment(
      {.type = md::kSegTranslatesLangA, .src = RefOf(phrases_a), .targ = RefOf(phrases_b),
       .firstnum = 2, .nextnum = a_phrase + 1},
      kDemoNumberBits, kDemoCostBits, a_to_b);
  const std::string translates_b = MakeTranslateSegment(
      {.type = md::kSegTranslatesLangB, .src = RefOf(phrases_b), .targ = RefOf(phrases_a),
       .firstnum = 2, .nextnum = b_phrase + 1},
      kDemoNumberBits, kDemoCostBits, b_to_a);

  DemoDictionaryFiles files;
  files.both =
      MakeMergedDictFile(spec.a, spec.b, {encoding, words_a, words_b, phrases_a, phrases_b});
  files.from_a = spec.a_to_b ? MakeMergedDictFile(spec.a, spec.b, {translates_a})
                             : MakeMergedDictFile(spec.a, spec.b, {});
  files.from_b = MakeMergedDictFile(spec.a, spec.b, {translates_b});
  files.update = MakeMergedDictFile(spec.a, spec.b, {});
  return files;
}

// Map fields in key order, so that one message always gives the same bytes.
std::string DeterministicBytes(const google::protobuf::MessageLite& message) {
  std::string bytes;
  {
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return bytes;
}

// ---- The en_es package ----

constexpr char kEnEsDictionaryFilePrefix[] = "merged_dict_en_es_25_";
// Bits of a Spanish number in phrases, of a cost delta and of an option's
// word count; translate segments keep the whole packed target.
constexpr uint32_t kEnEsNumberBits = 20;
constexpr uint32_t kEnEsDeltaBits = 8;
constexpr uint32_t kEnEsWordCountBits = 3;
constexpr uint32_t kEnEsTargetBits = 23;
constexpr uint32_t kEnEsCostBits = 9;
// A first translation costs 8, each later rank 8 more (0.08 with the cost
// map below); the options weigh a cost by kEnEsPhraseWeight.
constexpr uint32_t kEnEsCostCode = 1;
constexpr int kEnEsRankCost = 8;
constexpr float kEnEsPhraseWeight = -5.0f;
constexpr int kEnEsLmOrder = 3;

// A missing, unreadable or empty file is an error.
absl::StatusOr<std::string> ReadText(const char* path) {
  std::string text = ReadFileBytes(path);
  if (text.empty()) return absl::NotFoundError(absl::StrCat("Cannot read ", path));
  return text;
}

// Lower case, and the marks at a word's end as words of their own, as the
// decoder's pre-processing gives its input.
std::vector<std::string> LmTokens(const std::string& sentence) {
  std::vector<std::string> tokens;
  for (absl::string_view piece : absl::StrSplit(sentence, ' ', absl::SkipEmpty())) {
    std::vector<std::string> marks;
    while (!piece.empty() && absl::string_view(".,?!;:").find(piece.back()) != absl::string_view::npos) {
      marks.insert(marks.begin(), std::string(1, piece.back()));
      piece.remove_suffix(1);
    }
    if (!piece.empty()) tokens.push_back(absl::AsciiStrToLower(piece));
    for (std::string& mark : marks) tokens.push_back(std::move(mark));
  }
  return tokens;
}

// The language model's id of a word: "<s>" and "</s>" are the sentence
// ends, the others fingerprinted as its metadata says.
uint32_t EnEsLmId(const std::string& word) {
  static const WordIdSimpleFingerprintMap* const ids = [] {
    ProdLMMetaData metadata;
    CHECK(metadata.ParseFromString(QuantizedLmMetadata(kEnEsLmOrder)));
    auto* map = new WordIdSimpleFingerprintMap;
    CHECK(map->Initialize(metadata.fingerprint_vocabinfo()));
    return map;
  }();
  if (word == "<s>") return 0;
  if (word == "</s>") return 1;
  return ids->WordToId(word);
}

// Every n-gram of the Spanish sentences up to the order, each valued by its
// relative frequency: 10 + 2 log10 p, from 0 to 10 in 8-bit codes, p being
// the n-gram's count over its history's (a word's over all words).
std::string EnEsLanguageModel(const std::vector<std::pair<std::string, std::string>>& pairs) {
  LmSegmentSpec spec;
  spec.metadata = QuantizedLmMetadata(kEnEsLmOrder);
  const auto id = EnEsLmId;
  std::map<std::vector<std::string>, int> counts;
  std::map<std::vector<std::string>, int> histories;
  int words = 0;
  for (const auto& [english, spanish] : pairs) {
    std::vector<std::string> tokens = {"<s>"};
    for (std::string& token : LmTokens(spanish)) tokens.push_back(std::move(token));
    tokens.push_back("</s>");
    for (size_t end = 1; end <= tokens.size(); ++end) {
      for (int n = 1; n <= kEnEsLmOrder && static_cast<size_t>(n) <= end; ++n) {
        std::vector<std::string> ngram(tokens.begin() + (end - n), tokens.begin() + end);
        ++counts[ngram];
        ngram.pop_back();
        if (n > 1) ++histories[ngram];
      }
      ++words;
    }
  }
  spec.max_order = kEnEsLmOrder;
  spec.map.max_key_len = kEnEsLmOrder;
  spec.map.direction = 1;
  for (const auto& [ngram, count] : counts) {
    const std::vector<std::string> history(ngram.begin(), ngram.end() - 1);
    const double p = ngram.size() == 1 ? static_cast<double>(count) / words
                                       : static_cast<double>(count) / histories.at(history);
    const double value = std::clamp(10.0 + 2.0 * std::log10(p), 0.0, 10.0);
    LmNGram entry;
    for (const std::string& word : ngram) entry.ids.push_back(id(word));
    entry.value = static_cast<uint64_t>(std::lround(value / 10.0 * 255.0));
    spec.map.ngrams.push_back(std::move(entry));
  }
  return MakeLmSegment(spec, 8);
}

// "N:" and the N bytes of the options: English to Spanish, TEXT mode only.
std::string EnEsDecoderOptions() {
  parlux::DecoderOptions message;
  message.set_src_lang(i18n::languages::ENGLISH);
  message.set_trg_lang(i18n::languages::SPANISH);
  parlux::DecoderModeOptions* text = message.add_mode_options();
  text->set_mode(parlux::TEXT);
  text->set_preproc_todo("upp:lc");
  text->set_jump_width(2);
  // The model knows "." before "</s>" but few of the words: in a narrower
  // beam a hypothesis that takes the final mark before an unknown last
  // word scores best early and pushes the one in source order out, and the
  // mark lands in front of that word. Twelve keeps it last in the
  // everyday sentences the tests translate; seven was the least that did.
  text->set_beamsize_cardinality(12);
  text->set_beamsize_coverage(12);
  text->set_monotone_weight(-0.5f);
  text->set_pt_weight(kEnEsPhraseWeight);
  text->set_ngram_order(kEnEsLmOrder);
  // Summed scores, back-offs, words the model does not know.
  for (float weight : {1.0f, -1.0f, -5.0f}) text->add_lm_weight(weight);
  const std::string bytes = message.SerializeAsString();
  return absl::StrCat(bytes.size(), ":", bytes);
}

struct EnEsDictionaryFiles {
  std::string both;
  std::string from_en;
  std::string from_es;
  std::string update;
};

absl::StatusOr<EnEsDictionaryFiles> MakeEnEsDictionaryFiles() {
  ASSIGN_OR_RETURN(const std::vector<EnEsLexiconRow> lexicon, EnEsLexicon());
  ASSIGN_OR_RETURN(const auto pairs, EnEsDemoPairs());
  EncodingTables latin = Latin1EncodingTables();
  latin.builddate = kDemoBuildDate;
  const std::string encoding = MakeEncodingSegment(latin);
  const auto& encoding_segment = *reinterpret_cast<const md::EncodingSegment*>(encoding.data());
  // Each English word with its Spanish words in rank order, in internal code.
  std::vector<const EnEsLexiconRow*> by_rank;
  for (const EnEsLexiconRow& row : lexicon) by_rank.push_back(&row);
  std::stable_sort(by_rank.begin(), by_rank.end(),
                   [](const EnEsLexiconRow* a, const EnEsLexiconRow* b) { return a->rank < b->rank; });
  std::map<std::string, std::vector<std::string>> translations;
  std::set<std::string> spanish_words;
  for (const EnEsLexiconRow* ranked : by_rank) {
    const EnEsLexiconRow& row = *ranked;
    const std::string english = md::UTF8ToInternal(encoding_segment, row.english);
    const std::string spanish = md::UTF8ToInternal(encoding_segment, row.spanish);
    if (english.find("-BOGUS") != std::string::npos || spanish.find("-BOGUS") != std::string::npos) {
      return absl::InvalidArgumentError(
          absl::StrCat("not Latin-1: ", row.english, " ", row.spanish));
    }
    std::vector<std::string>& list = translations[english];
    if (std::find(list.begin(), list.end(), spanish) == list.end()) list.push_back(spanish);
    spanish_words.insert(spanish);
  }
  std::vector<std::string> english_list;
  for (const auto& [english, list] : translations) english_list.push_back(english);
  std::map<std::string, uint32_t> en, es;
  const std::string words_en = MakeWordSegment(
      {.type = md::kSegSharedWordsLangA, .firstnum = 2}, latin, english_list, &en);
  const std::string words_es = MakeWordSegment(
      {.type = md::kSegSharedWordsLangB, .firstnum = 2},
      latin, std::vector<std::string>(spanish_words.begin(), spanish_words.end()), &es);

  // A word of one translation points at it; one of several at a phrase
  // listing them by rank.
  const uint32_t first_phrase = GetU32(words_es, 28);
  std::vector<Phrase> phrases;
  std::map<uint32_t, uint32_t> en_to_es;
  for (const auto& [english, list] : translations) {
    uint32_t target = es.at(list.front());
    if (list.size() > 1) {
      Phrase phrase;
      for (const std::string& spanish : list) {
        phrase.options.push_back(
            {phrase.options.empty() ? 0 : md::PackDeltaCost(kEnEsRankCost), {es.at(spanish)}});
      }
      target = first_phrase + static_cast<uint32_t>(phrases.size());
      phrases.push_back(std::move(phrase));
    }
    en_to_es.emplace(en.at(english), PackTarget(target, kEnEsCostCode));
  }
  const std::string phrases_es = MakePhraseSegment(
      {.type = md::kSegPhrasesLangB, .src = RefOf(words_es), .firstnum = first_phrase},
      kEnEsNumberBits, kEnEsDeltaBits, kEnEsWordCountBits,
      FloatCostMap({0.01f, 0.01f, 0.01f, 0, 0, 0, 0, 0}), phrases);
  const std::string translates_en = MakeTranslateSegment(
      {.type = md::kSegTranslatesLangA, .src = RefOf(words_en), .targ = RefOf(phrases_es),
       .firstnum = 2, .nextnum = GetU32(words_en, 28)},
      kEnEsTargetBits, kEnEsCostBits, en_to_es);

  // Version 1.1 (257): a model of 8-byte padding, options read as written.
  LongHeader lm{.type = md::kSegTargetLangModelLangB, .version_major = 1, .version_minor = 1};
  LongHeader options{.type = md::kSegDecoderOptionsLangA, .version_major = 1, .version_minor = 1};
  EnEsDictionaryFiles files;
  files.both =
      MakeMergedDictFile("en", "es", {encoding, words_en, words_es, phrases_es});
  // The model first: its bytes then start 8-byte aligned in the file.
  files.from_en = MakeMergedDictFile(
      "en", "es",
      {MakeDataSegment(lm, EnEsLanguageModel(pairs)), translates_en,
       MakeDataSegment(options, EnEsDecoderOptions())});
  files.from_es = MakeMergedDictFile("en", "es", {});
  files.update = MakeMergedDictFile("en", "es", {});
  return files;
}

// ---- The en_fr package ----

// Longest source in pieces, end included: the attention rows' width.
constexpr int kFrEnMaxSourcePieces = 16;
constexpr char kFrEnSourceWpm[] = "fr.wpm";
constexpr char kFrEnSourceVocab[] = "fr.vocab";
constexpr char kFrEnTargetWpm[] = "en.wpm";
constexpr char kFrEnTargetVocab[] = "en.vocab";
constexpr const char* kFrEnPipelines[] = {"encoder_embed_ids_0", "encoder_swizzled_birnn_0",
                                          "decoder_init_0", "decoder_step_embed_ids_0",
                                          "decoder_step_0"};

std::string PipelineFileName(const std::string& name) { return name + ".vipe"; }

// The UTF-8 characters of `text`.
std::vector<std::string> Utf8Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
    size_t end = i + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    characters.push_back(text.substr(i, end - i));
    i = end;
  }
  return characters;
}

// Pieces by id ("<unk>", "<s>", "</s>" first) and, for the source side, the
// target id of each.
struct FrEnVocabularies {
  std::vector<std::string> french;
  std::vector<std::string> english;
  std::vector<int> english_of;
};

// Besides the lexicon's words both sides know every letter, digit and mark
// alone and at a word's start, and every start of a lexicon word; those
// translate to themselves, so an unknown word is spelled through. A mark
// joins the English word before it.
FrEnVocabularies MakeFrEnVocabularies() {
  std::set<std::string> spelling;
  std::map<std::string, std::string> words;
  for (const char* mark : kDemoPunctuation) words[kWordStart + std::string(mark)] = mark;
  std::string characters = "'-:;";
  for (char c = 'a'; c <= 'z'; ++c) characters += {c, static_cast<char>(c - 'a' + 'A')};
  for (char c = '0'; c <= '9'; ++c) characters += c;
  for (const char* mark : kDemoPunctuation) characters += mark;
  for (const auto& [french, english] : FrEnLexicon()) {
    words[kWordStart + french] = kWordStart + english;
    characters += french;
  }
  for (const std::string& c : Utf8Characters(characters)) {
    spelling.insert(c);
    spelling.insert(kWordStart + c);
  }
  for (const auto& [french, english] : FrEnLexicon()) {
    std::string prefix = kWordStart;
    for (const std::string& c : Utf8Characters(french)) spelling.insert(prefix += c);
  }
  FrEnVocabularies v;
  v.french = {"<unk>", "<s>", "</s>"};
  v.english = v.french;
  std::map<std::string, int> english_ids;
  const auto english_id = [&v, &english_ids](const std::string& piece) {
    auto [it, added] = english_ids.emplace(piece, static_cast<int>(v.english.size()));
    if (added) v.english.push_back(piece);
    return it->second;
  };
  v.english_of = {kDemoUnkId, kDemoStartId, kDemoEndId};
  for (const std::string& piece : spelling) {
    v.french.push_back(piece);
    auto word = words.find(piece);
    v.english_of.push_back(english_id(word == words.end() ? piece : word->second));
  }
  for (const auto& [french, english] : words) {
    if (spelling.count(french) > 0) continue;
    v.french.push_back(french);
    v.english_of.push_back(english_id(english));
  }
  return v;
}

// A word-piece model whose units are the printable ASCII characters, the
// word-start mark, the unknown-character mark and every character of `pieces`, and whose merges spell
// each piece from its first character on, so a known word is one piece.
std::string DemoWordPieceModel(const std::vector<std::string>& pieces) {
  nlp::WordPieceModelPB model;
  model.set_model_i32(0);
  model.set_basic_separators("");
  std::map<std::string, int> ids;
  const auto symbol = [&model, &ids](const std::string& text) {
    auto [it, added] = ids.emplace(text, static_cast<int>(ids.size()) + 1);
    if (added) {
      auto& entry = (*model.mutable_symbolset())[it->second];
      entry.set_str(text);
      entry.set_i64(it->second);
    }
    return it->second;
  };
  // The word-start mark and the stand-in for characters the model lacks.
  std::vector<std::string> units = {kWordStart, "\xE2\x96\x85"};
  for (char c = '!'; c <= '~'; ++c) units.emplace_back(1, c);
  for (const std::string& piece : pieces) {
    if (piece.front() == '<') continue;  // control pieces are never spelled
    for (std::string& c : Utf8Characters(piece)) units.push_back(std::move(c));
  }
  for (const std::string& unit : units) (*model.mutable_string2symbol())[unit] = symbol(unit);
  std::set<std::string> merged;
  for (const std::string& piece : pieces) {
    if (piece.front() == '<') continue;
    const std::vector<std::string> characters = Utf8Characters(piece);
    std::string prefix = characters.front();
    for (size_t i = 1; i < characters.size(); ++i) {
      const int left = symbol(prefix);
      const int right = symbol(characters[i]);
      prefix += characters[i];
      if (!merged.insert(prefix).second) continue;
      auto* merge = model.add_symbolpairset();
      merge->mutable_i32i32_pair()->set_i32_1(left);
      merge->mutable_i32i32_pair()->set_i32_2(right);
      merge->set_i32(symbol(prefix));
    }
  }
  return DeterministicBytes(model);
}

std::string DemoVocabulary(const std::vector<std::string>& pieces) {
  return absl::StrCat(absl::StrJoin(pieces, "\n"), "\n");
}

std::vector<float> Identity(int n) {
  std::vector<float> values(static_cast<size_t>(n) * n, 0.0f);
  for (int i = 0; i < n; ++i) values[static_cast<size_t>(i) * n + i] = 1.0f;
  return values;
}

// The five pipelines by name. Symbols: T source positions, D French pieces
// (the one-hot width of the encodings), V English pieces; one sentence and
// one hypothesis at a time.
std::map<std::string, std::string> FrEnPipelines(const FrEnVocabularies& v) {
  const int t = kFrEnMaxSourcePieces;
  const int d = static_cast<int>(v.french.size());
  const int vocab = static_cast<int>(v.english.size());
  const auto f32 = [](std::vector<int32_t> shape) {
    return PipelineAttr(kPipelineFloat32, std::move(shape));
  };
  const auto i32 = [](std::vector<int32_t> shape) {
    return PipelineAttr(kPipelineInt32, std::move(shape));
  };
  // Reshapes to `shape`, which is what the edges declare.
  const auto reshape = [](TfliteModelWriter& w, int x, const std::vector<int>& shape,
                          const std::string& name) {
    return w.Reshape(x, w.Int32Constant(name + "_shape", {static_cast<int>(shape.size())}, shape),
                     name);
  };
  std::map<std::string, std::string> files;

  // Ids of one position [1, 1] -> one-hot rows [1, D].
  {
    TfliteModelWriter w;
    const int ids = w.AddTensor("input", tflite::TensorType_INT32, {1, 1});
    const int rows = w.Gather(w.FloatConstant("embedding", {d, d}, Identity(d)), ids, "rows");
    const int output = reshape(w, rows, {1, d}, "output");
    w.SetInputs({ids});
    w.SetOutputs({output});
    files["encoder_embed_ids_0"] = WritePipelineFile(TflitePipeline(
        "encoder_embed_ids_0", w.Finish(), {{"input", i32({1, 1})}}, {{"output", f32({1, d})}}));
  }
  // One forward layer that passes its input on.
  {
    TfliteModelWriter w;
    const int input = w.AddTensor("input_fwd", tflite::TensorType_FLOAT32, {1, 1, d});
    const int output = reshape(w, input, {1, 1, d}, "output_fwd");
    w.SetInputs({input});
    w.SetOutputs({output});
    files["encoder_swizzled_birnn_0"] = WritePipelineFile(
        TflitePipeline("encoder_swizzled_birnn_0", w.Finish(), {{"input_fwd", f32({1, 1, d})}},
                     {{"output_fwd", f32({1, 1, d})}}));
  }
  // The state: the encodings [1, T, D] and the attended position, one-hot
  // [1, T], starting at 0.
  {
    TfliteModelWriter w;
    const int encodings = w.AddTensor("src_enc", tflite::TensorType_FLOAT32, {t, 1, d});
    const int padding = w.AddTensor("src_enc_padding", tflite::TensorType_FLOAT32, {t, 1});
    const int enc = reshape(w, encodings, {1, t, d}, "enc");
    std::vector<float> first(t, 0.0f);
    first[0] = 1.0f;
    const int padding_row = reshape(w, padding, {1, t}, "padding_row");
    const int zeros = w.FloatConstant("zeros", {1, t}, std::vector<float>(t, 0.0f));
    const int ignored = w.Mul(padding_row, zeros, "no_padding");
    const int pos = w.Add(ignored, w.FloatConstant("first", {1, t}, first), "pos");
    w.SetInputs({encodings, padding});
    w.SetOutputs({enc, pos});
    files["decoder_init_0"] = WritePipelineFile(TflitePipeline(
        "decoder_init_0", w.Finish(),
        {{"src_enc", f32({t, 1, d})}, {"src_enc_padding", f32({t, 1})}},
        {{"enc", f32({1, t, d})}, {"pos", f32({1, t})}}));
  }
  // Target ids [1, 1] -> [1, 1]: the previous piece does not matter.
  {
    TfliteModelWriter w;
    const int ids = w.AddTensor("step_ids", tflite::TensorType_INT32, {1, 1});
    const int rows = w.Gather(
        w.FloatConstant("embedding", {vocab, 1}, std::vector<float>(vocab, 0.0f)), ids, "rows");
    const int embs = reshape(w, rows, {1, 1}, "embs");
    w.SetInputs({ids});
    w.SetOutputs({embs});
    files["decoder_step_embed_ids_0"] = WritePipelineFile(
        TflitePipeline("decoder_step_embed_ids_0", w.Finish(), {{"step_ids", i32({1, 1})}},
                     {{"embs", f32({1, 1})}}));
  }
  // Attends to the position in the state, scores the English piece of the
  // French piece there and moves the position on by one. The previous
  // piece does not matter.
  {
    TfliteModelWriter w;
    const int embs = w.AddTensor("embs", tflite::TensorType_FLOAT32, {1, 1});
    const int enc = w.AddTensor("enc_in", tflite::TensorType_FLOAT32, {1, t, d});
    const int pos = w.AddTensor("pos_in", tflite::TensorType_FLOAT32, {1, t});
    const int context =
        w.BatchMatMul(reshape(w, pos, {1, 1, t}, "query"), enc, "context");
    std::vector<float> scores(static_cast<size_t>(vocab) * d, 0.0f);
    for (int f = 0; f < d; ++f) {
      scores[static_cast<size_t>(v.english_of[f]) * d + f] = kTranslationWeight;
    }
    const int context_row = reshape(w, context, {1, d}, "context_row");
    const int weights = w.FloatConstant("output_weights", {vocab, d}, scores);
    const int logits = w.FullyConnected(context_row, weights, -1, "logits");
    const int log_probs = w.Unary(tflite::BuiltinOperator_LOG_SOFTMAX, logits, "log_probs");
    const int atten = reshape(w, pos, {1, t}, "atten_probs");
    std::vector<float> shift(static_cast<size_t>(t) * t, 0.0f);
    for (int i = 1; i < t; ++i) shift[static_cast<size_t>(i) * t + i - 1] = 1.0f;
    const int next_pos =
        w.FullyConnected(pos, w.FloatConstant("shift", {t, t}, shift), -1, "pos_out");
    const int next_enc = reshape(w, enc, {1, t, d}, "enc_out");
    w.SetInputs({embs, enc, pos});
    w.SetOutputs({log_probs, atten, next_enc, next_pos});
    files["decoder_step_0"] = WritePipelineFile(TflitePipeline(
        "decoder_step_0", w.Finish(),
        {{"embs", f32({1, 1})}, {"enc", f32({1, t, d})}, {"pos", f32({1, t})}},
        {{"log_probs", f32({1, vocab})}, {"atten_probs", f32({1, t})},
         {"enc", f32({1, t, d})}, {"pos", f32({1, t})}},
        {PipelineStateEdge{"enc", "enc"}, PipelineStateEdge{"pos", "pos"}}));
  }
  return files;
}

vantor::device::mt::embedded::TranslationModelSpec FrEnModelSpec() {
  vantor::device::mt::embedded::TranslationModelSpec spec;
  spec.add_source_languages("fr");
  spec.add_target_languages("en");
  vantor::device::mt::embedded::TranslationModelParams& params = *spec.mutable_model_params();
  params.mutable_source_wpm_params()->set_model_file(kFrEnSourceWpm);
  params.mutable_source_wpm_params()->set_vocab_file(kFrEnSourceVocab);
  params.mutable_target_wpm_params()->set_model_file(kFrEnTargetWpm);
  params.mutable_target_wpm_params()->set_vocab_file(kFrEnTargetVocab);
  params.mutable_encoder_params()->set_top_layer(0);
  params.mutable_decoder_params()->set_target_seq_len_ratio(kDemoStepsPerPiece);
  params.mutable_beam_search_params()->set_batch_size(1);
  SetDemoBeamSearch(params.mutable_beam_search_params());
  params.set_max_sequence_length(kFrEnMaxSourcePieces);
  // Step t reads position t: the source stays in order.
  params.set_keep_source_order(true);
  params.set_max_batch_size(1);
  for (const char* name : kFrEnPipelines) {
    vantor::device::inference::PipelineRef& ref = *spec.add_pipeline_refs();
    ref.set_name(name);
    ref.set_path(PipelineFileName(name));
  }
  SetDemoMetadata("demo_fr_en", spec.mutable_metadata());
  return spec;
}

// A language paired with English: the merged dictionary's files under
// "dict.<A>_<B>_25/" (A and B the two codes in byte order, as the loader
// names them) and a neural model per direction over the lexicon's words.
struct NeuralPairSpec {
  std::string language;
  // (word of `language`, English word) in piece order.
  const std::vector<std::pair<std::string, std::string>>& lexicon;
  std::pair<std::string, std::string> phrase;          // of `language`
  std::pair<std::string, std::string> english_phrase;  // its translation
  bool latin1 = true;
  // More entries of the package: directories (ending in "/") and files.
  std::vector<std::string> directories;
  ZipEntries files;
  // Words of `language` added to the end of its vocabulary, each read as
  // the lexicon's word `more_read_as`: rows of both models, no columns.
  std::vector<std::string> more_words;
  std::string more_read_as;
};

absl::StatusOr<ZipEntries> NeuralPairEntries(const NeuralPairSpec& spec) {
  DemoVocabularies v = MakeDemoVocabularies(spec.lexicon);
  const int columns = static_cast<int>(v.foreign.size());
  const int alias = static_cast<int>(
      std::find(v.foreign.begin(), v.foreign.end(), kWordStart + spec.more_read_as) -
      v.foreign.begin());
  if (!spec.more_words.empty() && alias == columns) {
    return absl::InvalidArgumentError(absl::StrCat("no word ", spec.more_read_as));
  }
  for (const std::string& word : spec.more_words) {
    v.foreign.push_back(kWordStart + word);
    v.english_of.push_back(v.english_of[alias]);
  }
  const std::string& language = spec.language;
  const DemoDirection directions[] = {
      {language, "en", &v.foreign, &v.english, &v.english_of, columns, alias},
      {"en", language, &v.english, &v.foreign, &v.foreign_of},
  };
  const bool english_first = std::string("en") < language;
  const std::string a = english_first ? "en" : language;
  const std::string b = english_first ? language : "en";
  std::vector<std::pair<std::string, std::string>> a_b_lexicon;
  for (const auto& [word, english] : spec.lexicon) {
    a_b_lexicon.push_back(english_first ? std::pair(english, word) : std::pair(word, english));
  }
  const DemoDictionaryFiles dictionary = MakeDemoDictionaryFiles(
      {a.c_str(), b.c_str(), a_b_lexicon, english_first ? spec.english_phrase : spec.phrase,
       english_first ? spec.phrase : spec.english_phrase, /*a_to_b=*/true, spec.latin1});
  const std::string dictionary_dir = absl::StrCat("dict.", a, "_", b, "_25/");
  const std::string prefix = absl::StrCat(dictionary_dir, "merged_dict_", a, "_", b, "_25_");
  ZipEntries entries = {{dictionary_dir, ""}};
  ZipEntries files = {
      {prefix + "both.bin", dictionary.both},
      {absl::StrCat(prefix, "from_", a, ".bin"), dictionary.from_a},
      {absl::StrCat(prefix, "from_", b, ".bin"), dictionary.from_b},
      {prefix + "update.bin", dictionary.update},
  };
  for (const DemoDirection& d : directions) {
    const std::string model_dir = absl::StrCat(dictionary_dir, "translate_", d.source, d.target, "/");
    entries.push_back({model_dir, ""});
    const TransformerWeights weights = DemoTransformerWeights(d);
    files.push_back({model_dir + kModelSpecFile, DeterministicBytes(DemoModelSpec(d))});
    files.push_back({model_dir + kProcessorSpecFile, DeterministicBytes(DemoProcessorSpec(d))});
    files.push_back({model_dir + kEncodeFile, TransformerEncodeModel(weights)});
    files.push_back({model_dir + kDecodeStepFile, TransformerDecodeStepModel(weights)});
    files.push_back({model_dir + DemoSpmFile(language), DemoSpmModel(v.foreign)});
    files.push_back({model_dir + DemoSpmFile("en"), DemoSpmModel(v.english)});
  }
  for (const std::string& directory : spec.directories) entries.push_back({directory, ""});
  for (const ZipEntry& file : spec.files) files.push_back(file);
  std::sort(files.begin(), files.end(),
            [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  for (ZipEntry& file : files) entries.push_back(std::move(file));
  return entries;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& DemoLexicon() {
  static const auto* lexicon = new std::vector<std::pair<std::string, std::string>>{
      {"Hallo", "Hello"},  {"Guten", "Good"},   {"Morgen", "morning"}, {"Tag", "day"},
      {"Abend", "evening"}, {"Danke", "Thanks"}, {"Das", "The"},       {"das", "the"},
      {"Die", "The"},      {"die", "the"},      {"Der", "The"},       {"der", "the"},
      {"Haus", "house"},   {"Katze", "cat"},    {"Hund", "dog"},      {"Welt", "world"},
      {"ist", "is"},       {"klein", "small"},  {"gro\xC3\x9F", "big"}, {"und", "and"},
      {"ja", "yes"},       {"nein", "no"},
  };
  return *lexicon;
}

absl::StatusOr<ZipEntries> DemoPackageEntries() {
  return NeuralPairEntries({"de", DemoLexicon(), {"guten", "morgen"}, {"good", "morning"}});
}

const std::vector<std::pair<std::string, std::string>>& RuEnLexicon() {
  static const auto* lexicon = new std::vector<std::pair<std::string, std::string>>{
      {"щука", "pike"},  {"и", "and"},        {"юрий", "Yuri"},  {"дом", "house"},
      {"кошка", "cat"},  {"маленький", "small"}, {"доброе", "good"}, {"утро", "morning"},
  };
  return *lexicon;
}

absl::StatusOr<ZipEntries> RuEnPackageEntries() {
  return NeuralPairEntries(
      {"ru", RuEnLexicon(), {"доброе", "утро"}, {"good", "morning"}, /*latin1=*/false});
}

const std::vector<std::pair<std::string, std::string>>& JaEnLexicon() {
  static const auto* lexicon = new std::vector<std::pair<std::string, std::string>>{
      {"日本", "Japan"}, {"東京", "Tokyo"}, {"語", "language"}};
  return *lexicon;
}

absl::StatusOr<ZipEntries> JaEnPackageEntries() {
  NeuralPairSpec spec{"ja", JaEnLexicon(), {"日本", "語"}, {"japan", "language"}, /*latin1=*/false};
  spec.directories = {absl::StrCat(kDemoJaTranslitDir, "/")};
  spec.files = {{absl::StrCat(kDemoJaTranslitDir, "/model.data"), KenroDemoModelData()}};
  return NeuralPairEntries(spec);
}

const std::vector<std::pair<std::string, std::string>>& KoEnLexicon() {
  static const auto* lexicon = new std::vector<std::pair<std::string, std::string>>{
      {"한국", "Korea"}, {"서울", "Seoul"}, {"사람", "person"}, {"국어", "language"}};
  return *lexicon;
}

namespace {

// A romanizer's directory in the package: the engine data of `spec`.
void AddTranslitEngineFiles(const std::string& dir, const EngineDataSpec& spec,
                            NeuralPairSpec* pair) {
  pair->directories.push_back(dir + "/");
  for (auto& [name, bytes] : MakeEngineDataFiles(spec)) {
    pair->files.push_back({absl::StrCat(dir, "/", name), std::move(bytes)});
  }
}

}  // namespace

absl::StatusOr<ZipEntries> KoEnPackageEntries() {
  NeuralPairSpec spec{"ko", KoEnLexicon(), {"한국", "사람"}, {"korea", "person"}, /*latin1=*/false};
  AddTranslitEngineFiles(kDemoKoTranslitDir, KoTranslitDemoSpec(), &spec);
  return NeuralPairEntries(spec);
}

const std::vector<std::pair<std::string, std::string>>& ZhEnLexicon() {
  static const auto* lexicon = new std::vector<std::pair<std::string, std::string>>{
      {"人", "person"}, {"好", "good"}, {"国", "country"}, {"中", "middle"}};
  return *lexicon;
}

absl::StatusOr<ZipEntries> ZhEnPackageEntries() {
  NeuralPairSpec spec{"zh", ZhEnLexicon(), {"好", "人"}, {"good", "person"}, /*latin1=*/false};
  AddTranslitEngineFiles(kDemoZhTranslitDir, ZhTranslitDemoSpec(), &spec);
  return NeuralPairEntries(spec);
}

const std::vector<std::pair<std::string, std::string>>& FrEnLexicon() {
  static const auto* lexicon = new std::vector<std::pair<std::string, std::string>>{
      {"Bonjour", "Hello"}, {"Merci", "Thanks"}, {"Le", "The"},       {"le", "the"},
      {"La", "The"},        {"la", "the"},       {"Les", "The"},      {"les", "the"},
      {"chat", "cat"},      {"chien", "dog"},    {"maison", "house"}, {"est", "is"},
      {"petite", "small"},  {"petit", "small"},  {"grande", "big"},   {"dort", "sleeps"},
      {"et", "and"},        {"oui", "yes"},      {"non", "no"},       {"Bonne", "Good"},
      {"nuit", "night"},
  };
  return *lexicon;
}

absl::StatusOr<ZipEntries> EnFrPackageEntries() {
  const FrEnVocabularies v = MakeFrEnVocabularies();
  const std::string dictionary_dir = absl::StrCat(kDemoEnFrDictionaryDir, "/");
  const std::string model_dir = absl::StrCat(kDemoFrEnModelDir, "/");
  DemoDirection direction{"fr", "en", &v.french, &v.english, &v.english_of};
  // English is language A of the pair's files; only French translates.
  std::vector<std::pair<std::string, std::string>> english_french;
  for (const auto& [french, english] : FrEnLexicon()) english_french.emplace_back(english, french);
  const DemoDictionaryFiles dictionary = MakeDemoDictionaryFiles(
      {"en", "fr", english_french, {"good", "night"}, {"bonne", "nuit"}, /*a_to_b=*/false});
  ZipEntries files = {
      {dictionary_dir + "merged_dict_en_fr_25_both.bin", dictionary.both},
      {dictionary_dir + "merged_dict_en_fr_25_from_en.bin", dictionary.from_a},
      {dictionary_dir + "merged_dict_en_fr_25_from_fr.bin", dictionary.from_b},
      {dictionary_dir + "merged_dict_en_fr_25_update.bin", dictionary.update},
      {model_dir + kModelSpecFile, DeterministicBytes(FrEnModelSpec())},
      {model_dir + kProcessorSpecFile, DeterministicBytes(DemoProcessorSpec(direction))},
      {model_dir + kFrEnSourceWpm, DemoWordPieceModel(v.french)},
      {model_dir + kFrEnSourceVocab, DemoVocabulary(v.french)},
      {model_dir + kFrEnTargetWpm, DemoWordPieceModel(v.english)},
      {model_dir + kFrEnTargetVocab, DemoVocabulary(v.english)},
  };
  for (auto& [name, bytes] : FrEnPipelines(v)) {
    files.push_back({model_dir + PipelineFileName(name), std::move(bytes)});
  }
  std::sort(files.begin(), files.end(),
            [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  ZipEntries entries = {{dictionary_dir, ""}, {model_dir, ""}};
  for (ZipEntry& file : files) entries.push_back(std::move(file));
  return entries;
}

absl::StatusOr<std::vector<EnEsLexiconRow>> EnEsLexicon() {
  ASSIGN_OR_RETURN(const std::string text, ReadText(TOLVA_EN_ES_LEXICON));
  std::vector<EnEsLexiconRow> rows;
  for (absl::string_view line : absl::StrSplit(text, '\n', absl::SkipEmpty())) {
    const std::vector<std::string> fields = absl::StrSplit(line, '\t');
    EnEsLexiconRow row;
    if (fields.size() != 3 || fields[0].empty() || fields[1].empty() ||
        !absl::SimpleAtoi(fields[2], &row.rank) || row.rank < 1) {
      return absl::InvalidArgumentError(
          absl::StrCat(TOLVA_EN_ES_LEXICON, ": not a lexicon row: ", line));
    }
    row.english = fields[0];
    row.spanish = fields[1];
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return absl::InvalidArgumentError(absl::StrCat(TOLVA_EN_ES_LEXICON, " is empty"));
  return rows;
}

absl::StatusOr<std::vector<std::pair<std::string, std::string>>> EnEsDemoPairs() {
  ASSIGN_OR_RETURN(const std::string text, ReadText(TOLVA_EN_ES_DEMO_PAIRS));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (absl::string_view line : absl::StrSplit(text, '\n', absl::SkipEmpty())) {
    if (absl::StartsWith(line, "#")) continue;
    const std::vector<std::string> fields = absl::StrSplit(line, '\t');
    if (fields.size() != 2 || fields[0].empty() || fields[1].empty()) {
      return absl::InvalidArgumentError(
          absl::StrCat(TOLVA_EN_ES_DEMO_PAIRS, ": not a sentence pair: ", line));
    }
    pairs.emplace_back(fields[0], fields[1]);
  }
  return pairs;
}

absl::Status DamageEnEsLanguageModelEntry(const std::vector<std::string>& ngram, uint64_t code,
                                          std::string* from_en) {
  std::vector<uint32_t> ids;
  for (const std::string& word : ngram) ids.push_back(EnEsLmId(word));
  // The model's table holds each entry as its key hash, then its code.
  const uint64_t key = StructuredMapKeyHash(ids, /*direction=*/1, /*seed=*/0);
  const std::string key_bytes(reinterpret_cast<const char*>(&key), sizeof(key));
  const size_t at = from_en->find(key_bytes);
  if (at == std::string::npos || from_en->find(key_bytes, at + 1) != std::string::npos ||
      at + 2 * sizeof(key) > from_en->size()) {
    return absl::NotFoundError(
        absl::StrCat("no one entry of \"", absl::StrJoin(ngram, " "), "\" in the model"));
  }
  std::memcpy(from_en->data() + at + sizeof(key), &code, sizeof(code));
  ResealFileAndSegments(from_en);
  return absl::OkStatus();
}

absl::StatusOr<ZipEntries> EnEsPackageEntries() {
  ASSIGN_OR_RETURN(const EnEsDictionaryFiles dictionary, MakeEnEsDictionaryFiles());
  const std::string dir = absl::StrCat(kDemoEnEsDictionaryDir, "/");
  const std::string prefix = dir + kEnEsDictionaryFilePrefix;
  return ZipEntries{{dir, ""},
                    {prefix + "both.bin", dictionary.both},
                    {prefix + "from_en.bin", dictionary.from_en},
                    {prefix + "from_es.bin", dictionary.from_es},
                    {prefix + "update.bin", dictionary.update}};
}

namespace {

// `entries` with the data of the entry `name` changed by `change`, or the
// entry left out when `change` is null; an error when there is no such
// entry or `change` fails.
absl::StatusOr<ZipEntries> ChangedEntry(
    ZipEntries entries, const std::string& name,
    const std::function<absl::StatusOr<std::string>(const std::string&)>& change) {
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&name](const ZipEntry& entry) { return entry.name == name; });
  if (it == entries.end()) return absl::NotFoundError(absl::StrCat("no entry ", name));
  if (!change) {
    entries.erase(it);
    return entries;
  }
  ASSIGN_OR_RETURN(it->data, change(it->data));
  return entries;
}

// A change of a transformer model's "translation_model.pb".
std::function<absl::StatusOr<std::string>(const std::string&)> ChangeHybridSpec(
    std::function<void(translating::offline::translator::hybrid::HybridModelParams&)> change) {
  return [change = std::move(change)](const std::string& bytes) -> absl::StatusOr<std::string> {
    vantor::device::mt::embedded::TranslationModelSpec spec;
    if (!spec.ParseFromString(bytes) || !spec.has_hybrid_model_params()) {
      return absl::InvalidArgumentError("not transformer model settings");
    }
    change(*spec.mutable_hybrid_model_params());
    return DeterministicBytes(spec);
  };
}

// A SentencePiece model with `words` appended as word pieces scored as the
// demo's words are, so that each of them alone encodes to its own piece.
std::function<absl::StatusOr<std::string>(const std::string&)> AppendPieces(
    std::vector<std::string> words) {
  return [words = std::move(words)](const std::string& bytes) -> absl::StatusOr<std::string> {
    sentencepiece::ModelProto proto;
    if (!proto.ParseFromString(bytes)) return absl::InvalidArgumentError("not a SentencePiece model");
    for (const std::string& word : words) {
      auto* piece = proto.add_pieces();
      piece->set_piece(kWordStart + word);
      piece->set_type(sentencepiece::ModelProto::SentencePiece::NORMAL);
      piece->set_score(-1.0f);
    }
    proto.mutable_trainer_spec()->set_vocab_size(proto.pieces_size());
    return proto.SerializeAsString();
  };
}

// A SentencePiece model without its last piece: the id a known source word
// still translates to spells nothing.
absl::StatusOr<std::string> DropLastPiece(const std::string& bytes) {
  sentencepiece::ModelProto proto;
  if (!proto.ParseFromString(bytes) || proto.pieces_size() == 0) {
    return absl::InvalidArgumentError("not a SentencePiece model");
  }
  proto.mutable_pieces()->RemoveLast();
  proto.mutable_trainer_spec()->set_vocab_size(proto.pieces_size());
  return proto.SerializeAsString();
}

// Processor settings whose configs name a source language other
// than their own (one byte of its code changed): no steps of the pair are
// found, its sentence splitting included.
absl::StatusOr<std::string> MisnameConfigSource(const std::string& bytes) {
  translating::offline::prepostprocessor::PrePostProcessorSpec spec;
  if (!spec.ParseFromString(bytes) || spec.configs_size() == 0) {
    return absl::InvalidArgumentError("not processor settings with configs");
  }
  for (auto& config : *spec.mutable_configs()) {
    std::string language = config.source_language();
    if (language.empty()) return absl::InvalidArgumentError("a config for every pair");
    language.back() = language.back() == 'x' ? 'y' : 'x';
    config.set_source_language(language);
  }
  return DeterministicBytes(spec);
}

// A change of the embedded model's "translation_model.pb".
std::function<absl::StatusOr<std::string>(const std::string&)> ChangeEmbeddedSpec(
    std::function<void(vantor::device::mt::embedded::TranslationModelParams&)> change) {
  return [change = std::move(change)](const std::string& bytes) -> absl::StatusOr<std::string> {
    vantor::device::mt::embedded::TranslationModelSpec spec;
    if (!spec.ParseFromString(bytes) || !spec.has_model_params()) {
      return absl::InvalidArgumentError("not embedded model settings");
    }
    change(*spec.mutable_model_params());
    return DeterministicBytes(spec);
  };
}

// A change of the beam search of a model's "translation_model.pb", of
// either kind.
std::function<absl::StatusOr<std::string>(const std::string&)> ChangeBeamSearch(
    std::function<void(vantor::device::ops::BeamSearchParams&)> change) {
  return [change = std::move(change)](const std::string& bytes) -> absl::StatusOr<std::string> {
    vantor::device::mt::embedded::TranslationModelSpec spec;
    if (!spec.ParseFromString(bytes)) return absl::InvalidArgumentError("not model settings");
    if (spec.has_model_params()) {
      change(*spec.mutable_model_params()->mutable_beam_search_params());
    } else if (spec.has_hybrid_model_params()) {
      change(*spec.mutable_hybrid_model_params()
                  ->mutable_decoder_params()
                  ->mutable_beam_search_params());
    } else {
      return absl::InvalidArgumentError("model settings without a model");
    }
    return DeterministicBytes(spec);
  };
}

// A SentencePiece model whose word pieces are all control pieces: every id
// the model gives spells nothing.
absl::StatusOr<std::string> WordPiecesAsControl(const std::string& bytes) {
  sentencepiece::ModelProto proto;
  if (!proto.ParseFromString(bytes)) return absl::InvalidArgumentError("not a SentencePiece model");
  for (auto& piece : *proto.mutable_pieces()) {
    if (piece.type() == sentencepiece::ModelProto::SentencePiece::NORMAL) {
      piece.set_type(sentencepiece::ModelProto::SentencePiece::CONTROL);
    }
  }
  return proto.SerializeAsString();
}

// `bytes` letters that vary with `seed`, so that a package of them does not
// deflate past the bound a download puts on its unpacked size.
std::string VariedLetters(size_t bytes, uint32_t seed) {
  std::string word(bytes, 'a');
  uint32_t state = seed;
  for (char& c : word) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>('a' + (state >> 16) % 26);
  }
  return word;
}

// A SentencePiece model whose last piece is a word of `bytes` bytes.
std::function<absl::StatusOr<std::string>(const std::string&)> LongLastPiece(size_t bytes) {
  return [bytes](const std::string& model) -> absl::StatusOr<std::string> {
    sentencepiece::ModelProto proto;
    if (!proto.ParseFromString(model) || proto.pieces_size() == 0) {
      return absl::InvalidArgumentError("not a SentencePiece model");
    }
    proto.mutable_pieces(proto.pieces_size() - 1)->set_piece(kWordStart + VariedLetters(bytes, 1));
    return proto.SerializeAsString();
  };
}

// A SentencePiece model with `count` more word pieces of 1,000 bytes, each
// within the bound on an entry.
std::function<absl::StatusOr<std::string>(const std::string&)> AppendLongPieces(int count) {
  std::vector<std::string> words;
  words.reserve(count);
  for (int i = 0; i < count; ++i) {
    words.push_back(VariedLetters(1000 - (sizeof(kWordStart) - 1), static_cast<uint32_t>(i) + 2));
  }
  return AppendPieces(std::move(words));
}

// A SentencePiece model whose last word piece has byte `index` changed by
// `change`, as one damaged byte of a package changes it.
std::function<absl::StatusOr<std::string>(const std::string&)> DamagePieceByte(
    size_t index, std::function<char(char)> change) {
  return [index, change = std::move(change)](
             const std::string& model) -> absl::StatusOr<std::string> {
    sentencepiece::ModelProto proto;
    if (!proto.ParseFromString(model)) return absl::InvalidArgumentError("not a SentencePiece model");
    for (int i = proto.pieces_size() - 1; i >= 0; --i) {
      std::string* piece = proto.mutable_pieces(i)->mutable_piece();
      if (proto.pieces(i).type() != sentencepiece::ModelProto::SentencePiece::NORMAL ||
          !absl::StartsWith(*piece, kWordStart) || piece->size() <= index) {
        continue;
      }
      (*piece)[index] = change((*piece)[index]);
      return proto.SerializeAsString();
    }
    return absl::InvalidArgumentError("no word piece to damage");
  };
}

// `count` distinct words of `letters` lower-case letters each.
std::vector<std::string> ShortWords(int count, int letters) {
  std::vector<std::string> words;
  words.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::string word(letters, 'a');
    for (int k = letters - 1, n = i; k >= 0; --k, n /= 26) {
      word[k] = static_cast<char>('a' + n % 26);
    }
    words.push_back(std::move(word));
  }
  return words;
}

// A SentencePiece model with `words` appended as plain pieces, as short as
// a piece's entry can be (no word start, no score).
std::function<absl::StatusOr<std::string>(const std::string&)> AppendShortPieces(
    std::vector<std::string> words) {
  return [words = std::move(words)](const std::string& bytes) -> absl::StatusOr<std::string> {
    sentencepiece::ModelProto proto;
    if (!proto.ParseFromString(bytes)) {
      return absl::InvalidArgumentError("not a SentencePiece model");
    }
    for (const std::string& word : words) proto.add_pieces()->set_piece(word);
    return proto.SerializeAsString();
  };
}

// A word piece of `bytes` bytes (at least 8): the word start, "zq" and
// three letters spelling `index`, then letters that vary as text does. No
// French word starts so, and the French word-piece model spells such a word
// letter by letter: the piece is one no text reaches, as the pieces of a
// larger model's vocabulary are.
std::string UnreachedPiece(uint32_t index, size_t bytes) {
  std::string piece = absl::StrCat(kWordStart, "zq");
  for (uint32_t n = index, k = 0; k < 3; ++k, n /= 26) piece += static_cast<char>('a' + n % 26);
  return piece + VariedLetters(bytes - piece.size(), index);
}

// A word-piece vocabulary with lines of UnreachedPiece(i, line - 1) added:
// `count` of them, or with `total` above 0 as many as fit in `total` bytes
// and one last line of letters that brings the file to `total` bytes.
std::function<absl::StatusOr<std::string>(const std::string&)> AppendPieceLines(
    int count, size_t line, size_t total = 0) {
  return [count, line, total](const std::string& vocab) -> absl::StatusOr<std::string> {
    std::string lines = vocab;
    for (uint32_t i = 0; total > 0 ? lines.size() + line <= total : i < static_cast<uint32_t>(count);
         ++i) {
      absl::StrAppend(&lines, UnreachedPiece(i, line - 1), "\n");
    }
    if (total == 0 || lines.size() == total) return lines;
    if (lines.size() + 2 > total) return absl::InvalidArgumentError("no room for the last line");
    absl::StrAppend(&lines, VariedLetters(total - lines.size() - 1, 0), "\n");
    return lines;
  };
}

// A text file cut after its first `count` lines.
std::function<absl::StatusOr<std::string>(const std::string&)> FirstLines(int count) {
  return [count](const std::string& text) -> absl::StatusOr<std::string> {
    size_t end = 0;
    for (int i = 0; i < count; ++i) {
      end = text.find('\n', end);
      if (end == std::string::npos) return absl::InvalidArgumentError("too few lines");
      ++end;
    }
    return text.substr(0, end);
  };
}

}  // namespace

std::string LargeVocabularyWord(int index, size_t bytes) {
  return VariedLetters(bytes - (sizeof(kWordStart) - 1), static_cast<uint32_t>(index) + 2);
}

absl::StatusOr<ZipEntries> LargeVocabularyDemoPackageEntries(int count, size_t bytes) {
  NeuralPairSpec spec{"de", DemoLexicon(), {"guten", "morgen"}, {"good", "morning"}};
  spec.more_read_as = "klein";
  for (int i = 0; i < count; ++i) spec.more_words.push_back(LargeVocabularyWord(i, bytes));
  return NeuralPairEntries(spec);
}

absl::StatusOr<std::vector<DamagedPackage>> OrdinaryTextDamages() {
  using HybridModelParams = translating::offline::translator::hybrid::HybridModelParams;
  using TranslationModelParams = vantor::device::mt::embedded::TranslationModelParams;
  using BeamSearchParams = vantor::device::ops::BeamSearchParams;
  ASSIGN_OR_RETURN(const ZipEntries de, DemoPackageEntries());
  ASSIGN_OR_RETURN(const ZipEntries ja, JaEnPackageEntries());
  ASSIGN_OR_RETURN(const ZipEntries fr, EnFrPackageEntries());
  const std::string deen = absl::StrCat(kDemoModelDir, "/");
  const std::string ende = absl::StrCat(kDemoReverseModelDir, "/");
  const std::string jaen = absl::StrCat(kDemoJaEnDictionaryDir, "/translate_jaen/");
  const std::string fren = absl::StrCat(kDemoFrEnModelDir, "/");
  // 110 words: more than the 64 positions of the graphs in one piece.
  std::vector<std::string> german(110, "klein");
  std::vector<std::string> english(110, "small");
  const std::string long_german = absl::StrCat(absl::StrJoin(german, " "), ".");
  const std::string long_english = absl::StrCat(absl::StrJoin(english, " "), ".");
  const auto longer = ChangeHybridSpec(
      [](HybridModelParams& p) { p.mutable_inference_params()->set_max_sequence_length(1000); });
  const auto endless = ChangeHybridSpec([](HybridModelParams& p) {
    p.mutable_decoder_params()->mutable_beam_search_params()->set_eos_id(28);
    p.mutable_decoder_params()->set_target_seq_len_ratio(16);
  });
  // Settings with which no sentence ends where it should, or at all.
  const auto beam = [](std::function<void(BeamSearchParams&)> change) {
    return ChangeBeamSearch(std::move(change));
  };
  const auto hybrid_ratio_0 = ChangeHybridSpec(
      [](HybridModelParams& p) { p.mutable_decoder_params()->set_target_seq_len_ratio(0); });
  const auto hybrid_length_2 = ChangeHybridSpec(
      [](HybridModelParams& p) { p.mutable_inference_params()->set_max_sequence_length(2); });
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Damage {
    const char* name;
    const ZipEntries* entries;
    std::string entry;
    std::function<absl::StatusOr<std::string>(const std::string&)> change;
    std::string source, target, text;
    // Empty: the text fails; otherwise its sound translation, which the
    // damaged package does not give.
    std::string good;
  };
  const Damage damages[] = {
      {"de->en max_sequence_length 1000", &de, deen + kModelSpecFile, longer, "de", "en",
       long_german},
      {"en->de max_sequence_length 1000", &de, ende + kModelSpecFile, longer, "en", "de",
       long_english},
      {"pieces past the embedding of spm_de.model", &de, deen + DemoSpmFile("de"),
       AppendPieces({"Baum", "Wald"}), "de", "en", "Der Baum ist klein."},
      {"pieces past the embedding of spm_ja.model", &ja, jaen + DemoSpmFile("ja"),
       AppendPieces({"大阪", "京都"}), "ja", "en", "大阪 日本"},
      {"de->en eos_id 28, target ratio 16", &de, deen + kModelSpecFile, endless, "de", "en",
       "Das Haus ist klein."},
      {"en->de eos_id 28, target ratio 16", &de, ende + kModelSpecFile, endless, "en", "de",
       "The house is small."},
      {"en->de without translation_model.pb", &de, ende + kModelSpecFile, nullptr, "en", "de",
       "The house is small."},
      // "nein" translates to "no", the last English piece.
      {"de->en spm_en.model without its last piece", &de, deen + DemoSpmFile("en"),
       DropLastPiece, "de", "en", "Danke, nein."},
      // Short sentences need no splitting; a long one reaches the graphs whole.
      {"de->en processor_spec.pb whose configs name another source", &de,
       deen + kProcessorSpecFile, MisnameConfigSource, "de", "en", long_german},
      // An end id in range that names a word piece: no sentence ends on it.
      {"de->en eos_id 7, a word piece", &de, deen + kModelSpecFile,
       beam([](BeamSearchParams& b) { b.set_eos_id(7); }), "de", "en", "Das Haus ist klein."},
      {"fr->en eos_id 7, a word piece", &fr, fren + kModelSpecFile,
       beam([](BeamSearchParams& b) { b.set_eos_id(7); }), "fr", "en", "La maison est petite."},
      {"de->en eos_margin 0", &de, deen + kModelSpecFile,
       beam([](BeamSearchParams& b) { b.set_eos_margin(0); }), "de", "en", "Das Haus ist klein."},
      {"en->de eos_margin -1", &de, ende + kModelSpecFile,
       beam([](BeamSearchParams& b) { b.set_eos_margin(-1); }), "en", "de", "The house is small."},
      {"de->en target_seq_len_ratio 0", &de, deen + kModelSpecFile, hybrid_ratio_0, "de", "en",
       "Das Haus ist klein."},
      {"en->de target_seq_len_ratio 0", &de, ende + kModelSpecFile, hybrid_ratio_0, "en", "de",
       "The house is small."},
      {"fr->en target_seq_len_ratio 0", &fr, fren + kModelSpecFile,
       ChangeEmbeddedSpec([](TranslationModelParams& p) {
         p.mutable_decoder_params()->set_target_seq_len_ratio(0);
       }),
       "fr", "en", "La maison est petite."},
      {"de->en max_sequence_length 2", &de, deen + kModelSpecFile, hybrid_length_2, "de", "en",
       "Das Haus ist klein."},
      {"en->de max_sequence_length 2", &de, ende + kModelSpecFile, hybrid_length_2, "en", "de",
       "The house is small."},
      {"ja->en max_sequence_length 2", &ja, jaen + kModelSpecFile, hybrid_length_2, "ja", "en",
       "東京 日本"},
      // Beam-search floats that are no number to rank by.
      {"de->en length_penalty_exponent NaN", &de, deen + kModelSpecFile,
       beam([nan](BeamSearchParams& b) { b.set_length_penalty_exponent(nan); }), "de", "en",
       "Das Haus ist klein."},
      {"en->de coverage_weight +Inf", &de, ende + kModelSpecFile,
       beam([inf](BeamSearchParams& b) { b.set_coverage_weight(inf); }), "en", "de",
       "The house is small."},
      {"fr->en termination_margin -Inf", &fr, fren + kModelSpecFile,
       beam([inf](BeamSearchParams& b) { b.set_termination_margin(-inf); }), "fr", "en",
       "La maison est petite."},
      // Settings that load, yet no sentence of more than one word ends: a
      // fixed target length of 2 steps in place of the ratio.
      {"de->en target_seq_len 2", &de, deen + kModelSpecFile,
       ChangeHybridSpec(
           [](HybridModelParams& p) { p.mutable_decoder_params()->set_target_seq_len(2); }),
       "de", "en", "Das Haus ist klein.", "The house is small."},
      // A target vocabulary that spells nothing: every part translates to
      // nothing, and an empty answer gives back its source.
      {"de->en spm_en.model of control pieces only", &de, deen + DemoSpmFile("en"),
       WordPiecesAsControl, "de", "en", "Das Haus ist klein.", "The house is small."},
      // Vocabulary entries longer than any sentence the model takes.
      // The line takes the first one's place: a line added would be a piece
      // past the model's rows, refused for that before any line is read.
      {"fr.vocab starting with a line of 1 MiB", &fr, fren + kFrEnSourceVocab,
       [](const std::string& vocab) -> absl::StatusOr<std::string> {
         return absl::StrCat(std::string(1 << 20, 'v'), vocab.substr(vocab.find('\n')));
       },
       "fr", "en", "Bonjour"},
      {"spm_de.model with a piece of 4 MiB", &de, deen + DemoSpmFile("de"),
       LongLastPiece(4 << 20), "de", "en", "Das Haus ist klein."},
      // Vocabularies of more pieces, each within the bound on an entry,
      // than any model takes.
      {"spm_de.model with 12,000 pieces of 1,000 bytes", &de, deen + DemoSpmFile("de"),
       AppendLongPieces(12'000), "de", "en", "Das Haus ist klein."},
      {"spm_de.model with 5,000 pieces of 1,000 bytes", &de, deen + DemoSpmFile("de"),
       AppendLongPieces(5'000), "de", "en", "Das Haus ist klein."},
      {"fr.vocab of 50,000 lines of 1,000 bytes", &fr, fren + kFrEnSourceVocab,
       [](const std::string& vocab) -> absl::StatusOr<std::string> {
         std::string lines = vocab;
         for (uint32_t i = 0; i < 50'000; ++i) absl::StrAppend(&lines, VariedLetters(999, i), "\n");
         return lines;
       },
       "fr", "en", "Bonjour"},
      // A vocabulary cut short, as a build that packs a truncated file and
      // a digest of it makes it: the pieces ordinary text is cut into are
      // gone, so every word reads as unknown.
      {"fr.vocab cut to its first 3 lines", &fr, fren + kFrEnSourceVocab, FirstLines(3), "fr",
       "en", "La maison est petite.", "The house is small."},
      {"fr.vocab cut to its first 10 lines", &fr, fren + kFrEnSourceVocab, FirstLines(10), "fr",
       "en", "Bonjour", "Hello"},
      // Vocabularies within the bound on bytes, yet of more pieces than
      // the model has rows for: each is judged by its count before anything
      // is built from it.
      {"spm_de.model with 2,000 pieces of 1,000 bytes", &de, deen + DemoSpmFile("de"),
       AppendLongPieces(2'000), "de", "en", "Das Haus ist klein."},
      {"spm_de.model with 4,100 pieces of 1,000 bytes", &de, deen + DemoSpmFile("de"),
       AppendLongPieces(4'100), "de", "en", "Das Haus ist klein."},
      {"de->en spm_en.model with 4,100 pieces of 1,000 bytes", &de, deen + DemoSpmFile("en"),
       AppendLongPieces(4'100), "de", "en", "Das Haus ist klein."},
      {"de->en spm_en.model with 290,000 pieces of 4 letters", &de, deen + DemoSpmFile("en"),
       AppendShortPieces(ShortWords(290'000, 4)), "de", "en", "Das Haus ist klein."},
      {"en.vocab with 600,000 lines of 5 letters", &fr, fren + kFrEnTargetVocab,
       [](const std::string& vocab) -> absl::StatusOr<std::string> {
         return absl::StrCat(vocab, absl::StrJoin(ShortWords(600'000, 5), "\n"), "\n");
       },
       "fr", "en", "La maison est petite."},
      // Pieces past the rows of the embedded model's source embedding, which
      // the word-piece model never gives: the package loads, and the text
      // that spells the first piece added reads it letter by letter.
      {"fr.vocab with 2,000 pieces added", &fr, fren + kFrEnSourceVocab,
       AppendPieceLines(2'000, 12), "fr", "en",
       absl::StrCat("La maison est ", UnreachedPiece(0, 11).substr(3), ".")},
      // Grown to the 4 MiB bound on a vocabulary's bytes, not past it.
      {"fr.vocab grown to 4 MiB with 1 KB lines", &fr, fren + kFrEnSourceVocab,
       AppendPieceLines(0, 1'000, size_t{4} << 20), "fr", "en",
       absl::StrCat("La maison est ", UnreachedPiece(0, 11).substr(3), ".")},
      // Target pieces that are no text, as one damaged byte makes them:
      // the word start's second byte with its high bit cleared, and its
      // first byte made NUL.
      {"de->en spm_en.model with a piece of invalid UTF-8", &de, deen + DemoSpmFile("en"),
       DamagePieceByte(1, [](char c) { return static_cast<char>(c ^ 0x80); }), "de", "en",
       "Das Haus ist klein."},
      {"de->en spm_en.model with a piece holding a NUL", &de, deen + DemoSpmFile("en"),
       DamagePieceByte(0, [](char) { return '\0'; }), "de", "en", "Das Haus ist klein."},
  };
  std::vector<DamagedPackage> packages;
  for (const Damage& damage : damages) {
    const bool japanese = damage.entries == &ja;
    const bool french = damage.entries == &fr;
    ASSIGN_OR_RETURN(ZipEntries entries, ChangedEntry(*damage.entries, damage.entry, damage.change));
    packages.push_back({damage.name, japanese ? "ja" : french ? "fr" : "de",
                        japanese ? "en_ja" : french ? "en_fr" : "de_en", std::move(entries),
                        damage.source, damage.target, damage.text, damage.good});
  }
  return packages;
}

absl::Status WriteDemoPackage(const std::string& out_dir) {
  std::error_code error;
  std::filesystem::create_directories(out_dir, error);
  if (error) {
    return absl::FailedPreconditionError(
        absl::StrCat("Cannot make the directory ", out_dir, ": ", error.message()));
  }
  absl::StatusOr<ZipEntries> entries = DemoPackageEntries();
  if (!entries.ok()) return entries.status();
  // Stored, not deflated: the mostly zero weights would deflate past the
  // expansion bound the SDK's unzipper puts on a downloaded archive.
  absl::Status written = WriteZipFile(
      (std::filesystem::path(out_dir) / kDemoPackageFile).string(), *entries, /*compress=*/false);
  if (!written.ok()) return written;
  absl::StatusOr<ZipEntries> en_es = EnEsPackageEntries();
  if (!en_es.ok()) return en_es.status();
  written = WriteZipFile((std::filesystem::path(out_dir) / kDemoEnEsPackageFile).string(), *en_es,
                         /*compress=*/false);
  if (!written.ok()) return written;
  const std::pair<const char*, absl::StatusOr<ZipEntries> (*)()> more[] = {
      {kDemoEnFrPackageFile, EnFrPackageEntries},
      {kDemoEnRuPackageFile, RuEnPackageEntries},
      {kDemoEnJaPackageFile, JaEnPackageEntries},
      {kDemoEnKoPackageFile, KoEnPackageEntries},
      {kDemoEnZhPackageFile, ZhEnPackageEntries},
  };
  for (const auto& [file, make_entries] : more) {
    absl::StatusOr<ZipEntries> package = make_entries();
    if (!package.ok()) return package.status();
    written = WriteZipFile((std::filesystem::path(out_dir) / file).string(), *package,
                           /*compress=*/false);
    if (!written.ok()) return written;
  }
  return absl::OkStatus();
}

}  // namespace tolva_testing
