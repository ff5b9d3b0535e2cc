/*
 * Builds a small German-to-English translation package whose transformer weights are computed from
 * a word list rather than trained, and writes it as a zip. The lexicon becomes two piece lists,
 * and a piece's index in its list is its id throughout: the SentencePiece models store the lists
 * in that order, and the weight matrices use the ids as rows and columns. Changing the order or
 * the number of pieces therefore changes the tokenizers and the graphs together. The two specs
 * name the files that DemoPackageEntries lays beside them, and WriteDemoPackage zips those entries
 * into a directory that it makes if needed.
 */
#include "testing/demo_package/demo_package.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "absl/strings/str_cat.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "google/protobuf/message_lite.h"
#include "sentencepiece_model.pb.h"
#include "testing/tflite_translation_graphs.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace tolva_testing {
namespace {

// UTF-8 for U+2581, the mark SentencePiece puts in place of a space, so a piece that begins with
// it begins a word.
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
// 32 * 2 = 64 positions, which are also the first 64 columns of the model width in
// DemoTransformerWeights.
constexpr int kDemoPositions = kDemoMaxSourcePieces * kDemoStepsPerPiece;
constexpr int kDemoMaxBatch = 8;

// Cross-attention gives position t a score this much above the others at
// step t, so it takes all but e^-30 of the weight.
constexpr float kAttentionSharpness = 30.0f;
// The attended German piece lifts its English piece's logit by this times
// tanh(tanh(1)), about 32 over every other piece.
constexpr float kTranslationWeight = 50.0f;
// Ids the English model does not have.
constexpr float kNoSuchPiece = -100.0f;

constexpr char kModelSpecFile[] = "translation_model.pb";
constexpr char kProcessorSpecFile[] = "processor_spec.pb";
constexpr char kEncodeFile[] = "encode.tflite";
constexpr char kDecodeStepFile[] = "decode_step.tflite";
constexpr char kGermanSpmFile[] = "spm_de.model";
constexpr char kEnglishSpmFile[] = "spm_en.model";

// Each German id has an entry in english_of, so that vector and `german` have the same length.
// Several German ids may share an English id.
struct DemoVocabularies {
  std::vector<std::string> german;   // pieces by id
  std::vector<std::string> english;  // pieces by id
  std::vector<int> english_of;       // German id -> English id
};

// Ids follow the order of insertion: the control pieces take 0 to 2, the marks 3 to 6 and the
// words start at 7. With the present lexicon this gives 29 German pieces but only 25 English ones,
// because Das, Die and Der share "The", and their lower-case forms share "the".
DemoVocabularies MakeDemoVocabularies() {
  DemoVocabularies v;
  std::map<std::string, int> german_ids, english_ids;
  auto add = [](std::vector<std::string>& pieces, std::map<std::string, int>& ids,
                const std::string& piece) {
    // The list's length is the next free id. A piece that is already known keeps its first id and
    // is not listed twice, so list and map stay in step.
    auto [it, added] = ids.emplace(piece, static_cast<int>(pieces.size()));
    if (added) pieces.push_back(piece);
    return it->second;
  };
  for (const char* control : {"<unk>", "<s>", "</s>"}) {
    add(v.german, german_ids, control);
    add(v.english, english_ids, control);
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* mark : kDemoPunctuation) pairs.emplace_back(mark, mark);
  for (const auto& [german, english] : DemoLexicon()) {
    pairs.emplace_back(kWordStart + german, kWordStart + english);
  }
  // Control pieces translate to themselves, so attending to the German </s> lifts the English
  // </s>, the id that DemoModelSpec gives the beam search as the end.
  v.english_of = {kDemoUnkId, kDemoStartId, kDemoEndId};
  for (const auto& [german, english] : pairs) {
    const int id = add(v.german, german_ids, german);
    // Grows by one only when the German piece was new, then the next line fills the slot. A
    // repeated German word would overwrite its earlier translation.
    v.english_of.resize(v.german.size(), kDemoUnkId);
    v.english_of[id] = add(v.english, english_ids, english);
  }
  return v;
}

// SentencePiece takes a piece's index in the model as its id, so the pieces must be added in list
// order for the ids to fit the weight matrices.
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
  // Puts a space before the text, so that its first word also carries the word-start mark. Without
  // it a leading "Hallo" would not match its piece.
  proto.mutable_normalizer_spec()->set_add_dummy_prefix(true);
  return proto.SerializeAsString();
}

// Columns of the model width: positions first, then one per German piece.
// The encoder keeps a piece's id and adds its position; step t queries
// position t, attends to the piece there and scores its English piece.
TransformerWeights DemoTransformerWeights(const DemoVocabularies& v) {
  const int german = static_cast<int>(v.german.size());
  const int english = static_cast<int>(v.english.size());
  const int p = kDemoPositions;
  // With 64 positions and 29 German pieces the width is 93: columns 0 to 63 say where a piece
  // stands, columns 64 to 92 say which piece it is.
  const int m = p + german;
  TransformerWeights w;
  // Source and target tables share one vocabulary size, so it is the larger of the two: 29 for 29
  // German and 25 English pieces.
  w.dims = {std::max(german, english), m, 1, p};
  const int vocab = w.dims.vocab;
  w.source_embedding.assign(vocab * m, 0.0f);
  w.encoder_weights.assign(m * m, 0.0f);
  w.encoder_bias.assign(m, 0.0f);
  w.target_embedding.assign(vocab * m, 0.0f);
  w.output_weights.assign(vocab * m, 0.0f);
  w.output_bias.assign(vocab, 0.0f);
  w.source_positions.assign(p * m, 0.0f);
  w.step_positions.assign(p * m, 0.0f);
  TransformerLayerWeights& layer = w.layers.emplace_back();
  for (auto* matrix : {&layer.cross_key, &layer.cross_value, &layer.query, &layer.key,
                       &layer.value, &layer.cross_query}) {
    matrix->assign(m * m, 0.0f);
  }
  // Dense weights are [output, input]. Self-attention reads nothing.
  for (int i = 0; i < m; ++i) w.encoder_weights[i * m + i] = 1.0f;
  // Source position t and step t both set column t. The key keeps that column as it is and the
  // query scales it, so only the matching position gets a score from their product.
  for (int i = 0; i < p; ++i) {
    w.source_positions[i * m + i] = 1.0f;
    w.step_positions[i * m + i] = 1.0f;
    layer.cross_key[i * m + i] = 1.0f;
    layer.cross_query[i * m + i] = kAttentionSharpness;
  }
  // Traces a word through the piece columns: "Haus" has id 19, so its embedding sets column 64 +
  // 19 = 83, the cross value carries that column on, and the output row of "house", id 15, reads
  // it. Das, Die and Der put their weights in one row, 13, at columns 77, 79 and 81.
  for (int g = 0; g < german; ++g) {
    w.source_embedding[g * m + p + g] = 1.0f;
    layer.cross_value[(p + g) * m + p + g] = 1.0f;
    w.output_weights[v.english_of[g] * m + p + g] = kTranslationWeight;
  }
  // Ids 25 to 28 have no English piece. Their output rows are zero, so this bias alone sets their
  // logits.
  for (int e = english; e < vocab; ++e) w.output_bias[e] = kNoSuchPiece;
  return w;
}

// File names are given without a directory. DemoPackageEntries stores the files in the model
// directory under the same constants, so a renamed constant changes both places.
vantor::device::mt::embedded::TranslationModelSpec DemoModelSpec() {
  vantor::device::mt::embedded::TranslationModelSpec spec;
  spec.add_source_languages("de");
  spec.add_target_languages("en");
  translating::offline::translator::hybrid::HybridModelParams& params =
      *spec.mutable_hybrid_model_params();
  params.mutable_source_spm_params()->set_model_file(kGermanSpmFile);
  params.mutable_target_spm_params()->set_model_file(kEnglishSpmFile);
  (*params.mutable_model_files())["encode"] = kEncodeFile;
  (*params.mutable_model_files())["decode_step"] = kDecodeStepFile;
  params.set_is_transformer_model(true);
  translating::offline::translator::hybrid::DecoderParams& decoder =
      *params.mutable_decoder_params();
  // Must agree with the position tables: 32 source pieces times this ratio gives 64 steps, exactly
  // the rows that step_positions has.
  decoder.set_target_seq_len_ratio(kDemoStepsPerPiece);
  vantor::device::ops::BeamSearchParams& beam = *decoder.mutable_beam_search_params();
  beam.set_num_hyps_per_beam(1);
  beam.set_start_id(kDemoStartId);
  beam.set_eos_id(kDemoEndId);
  // Piece ids start at 0, so -1 matches none of them.
  beam.set_secondary_eos_id(-1);
  beam.set_eos_margin(1.0f);
  beam.set_coverage_weight(0.0f);
  beam.set_length_penalty_exponent(0.0f);
  translating::offline::translator::hybrid::InferenceParams& inference =
      *params.mutable_inference_params();
  inference.set_dynamic_size(true);
  inference.set_max_batch_size(kDemoMaxBatch);
  inference.set_max_sequence_length(kDemoMaxSourcePieces);
  vantor::device::mt::embedded::Metadata& metadata = *spec.mutable_metadata();
  metadata.set_name("demo_de_en");
  metadata.set_model_architecture(vantor::device::mt::embedded::Metadata::HYBRIDV2);
  // A fixed date, not the clock's, keeps the package's bytes the same from run to run.
  metadata.mutable_build_date()->set_year(2026);
  metadata.mutable_build_date()->set_month(12);
  metadata.mutable_build_date()->set_day(14);
  return spec;
}

translating::offline::prepostprocessor::PrePostProcessorSpec DemoProcessorSpec() {
  translating::offline::prepostprocessor::PrePostProcessorSpec spec;
  spec.add_source_languages("de");
  spec.add_target_languages("en");
  auto* config = spec.add_configs();
  config->set_source_language("de");
  config->set_target_language("en");
  return spec;
}

// Map fields in key order, so that one message always gives the same bytes.
std::string DeterministicBytes(const google::protobuf::MessageLite& message) {
  // The inner block ends before the return because the coded stream's destructor hands back its
  // unused buffer, which trims `bytes` to its real length.
  std::string bytes;
  {
    google::protobuf::io::StringOutputStream stream(&bytes);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return bytes;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& DemoLexicon() {
  // Allocated once and never freed, so the returned reference stays valid even while the program
  // exits. The order here decides the ids, and matching is by exact case, which is why "Das" and
  // "das" are separate entries.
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
  const DemoVocabularies vocabularies = MakeDemoVocabularies();
  // Both graphs are built from this one set of weights, so the encoder's columns mean the same to
  // the decode step.
  const TransformerWeights weights = DemoTransformerWeights(vocabularies);
  const std::string model_dir = absl::StrCat(kDemoModelDir, "/");
  ZipEntries entries = {
      {absl::StrCat(kDemoDictionaryDir, "/"), ""},
      {model_dir, ""},
  };
  ZipEntries files = {
      {model_dir + kModelSpecFile, DeterministicBytes(DemoModelSpec())},
      {model_dir + kProcessorSpecFile, DeterministicBytes(DemoProcessorSpec())},
      {model_dir + kEncodeFile, TransformerEncodeModel(weights)},
      {model_dir + kDecodeStepFile, TransformerDecodeStepModel(weights)},
      {model_dir + kGermanSpmFile, DemoSpmModel(vocabularies.german)},
      {model_dir + kEnglishSpmFile, DemoSpmModel(vocabularies.english)},
  };
  // Sorting makes the order in the archive independent of the list above: decode_step.tflite comes
  // first and translation_model.pb last. The directory entries stay outside the sort, ahead of the
  // files.
  std::sort(files.begin(), files.end(),
            [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  for (ZipEntry& file : files) entries.push_back(std::move(file));
  return entries;
}

absl::Status WriteDemoPackage(const std::string& out_dir) {
  std::error_code error;
  // The error_code overload reports failure without throwing. A directory that exists already is
  // no error, but a plain file at that path is.
  std::filesystem::create_directories(out_dir, error);
  if (error) {
    return absl::FailedPreconditionError(
        absl::StrCat("Cannot make the directory ", out_dir, ": ", error.message()));
  }
  absl::StatusOr<ZipEntries> entries = DemoPackageEntries();
  if (!entries.ok()) return entries.status();
  return WriteZipFile((std::filesystem::path(out_dir) / kDemoPackageFile).string(), *entries);
}

}  // namespace tolva_testing
