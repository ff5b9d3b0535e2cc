#include "i18n/input/engine/hmm/internal/decoder/prediction/prediction_candidate_list.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/prediction/prediction_testing.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_reverse_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/lstm_model.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/word_id_table.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/input_method_models/louds_ngram_model_writer.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"
#include "testing/input_method_dictionaries/word_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace prediction_candidate_list_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Candidate = PredictionCandidateList::PredictionCandidate;

// A network that predicts what the test sets, by word id.
class PredictionTestLstmNetwork : public LstmNetworkInterface {
 public:
  // Accepts a chunk of whatever content and reports its size, so that the three bytes "net" can be
  // enrolled as a network.
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string&) override {
    return chunk.GetSize();
  }
  // Hands back the test's vectors whole, whatever count was asked for, and keeps the ids of the
  // request so that a test can check the context sent to the network.
  void PredictNextWords(const std::vector<uint32_t>& ids, std::vector<uint32_t>* next_ids,
                        std::vector<float>* scores, int /*count*/) override {
    asked_ids = ids;
    *next_ids = next;
    *scores = next_scores;
  }
  // Reports failure and leaves the scores untouched; the network answers through PredictNextWords
  // alone.
  bool ScoreSequence(const std::vector<uint32_t>&, std::vector<float>*) override { return false; }

  // Static because the network is registered by class and named in the data by its type name, so
  // the tests hold no instance to set up. The values outlive a test, which is why SetUp clears
  // them. Entry i of next_scores belongs to entry i of next, so both need the same length.
  static inline std::vector<uint32_t> next;
  static inline std::vector<float> next_scores;
  static inline std::vector<uint32_t> asked_ids;
};

// Word ids of the LSTM vocabulary: words first, then the special ids.
enum PredictionTestWord : uint32_t {
  // The words run without a gap from 1 to 5, which the loop in UseLstmModel relies on; the special
  // ids take 6 to 10.
  kThe = 1, kCat, kSat, kRan, kDog, kStart, kEnd, kUnknown, kNone, kUnkNotInTestvoc
};
// Indexed by word id; entry 0 is a filler, since the ids start at 1.
const char* const kPredictionTestSpellings[] = {"", "the", "cat", "sat", "ran", "dog"};

// "the cat" goes on with "sat" or "ran"; "dog" is outside the model.
std::unique_ptr<LanguageModelReaderBase> PredictionTestNgramModel() {
  // A word's id is its position in spec.words. "the" to "ran" have the same ids 1 to 4 as in the
  // LSTM vocabulary, but the special ids differ: the sentence start is 0 here and 6 there.
  tolva_testing::LoudsNgramModelSpec spec;
  spec.words = {"<s>", "the", "cat", "sat", "ran", "<unk>", "</s>"};
  spec.sentence_start_id = 0;
  spec.unk_id = 5;
  spec.sentence_end_id = 6;
  // {1, 2, 3} is "the cat sat" and {1, 2, 4} "the cat ran". The smaller first value stands for the
  // better score: "sat" with 10 has to beat "ran" with 40. {1, 2, 6} lets the sentence end follow
  // "the cat", so that its absence from the list means something.
  spec.ngrams = {{{1, 2}, 10, 5}, {{2, 3}, 20, 5}, {{2, 4}, 30, 5}, {{1, 2, 3}, 10},
                 {{1, 2, 4}, 40}, {{1, 2, 6}, 5}};
  auto reader = std::make_unique<LoudsReverse16NgramModelReader>();
  const std::string bytes =
      tolva_testing::MakeLoudsReverseNgramModel(spec, tolva_testing::LoudsLabels::k16);
  // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(reader->LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "").ok());
  return reader;
}

class PredictionCandidateListTest : public testing::Test {
 protected:
  // "ran" is left out of the dictionary on purpose, as the n-gram model knows it and a test needs
  // a word known to the model alone. With Viterbi segmentation off, the typed text and its
  // separators give the context, so most tests need no decoded path.
  void SetUp() override {
    PredictionTestLstmNetwork::next.clear();
    PredictionTestLstmNetwork::next_scores.clear();
    f_.UseWords({{"the", "the", 0, 10}, {"cat", "cat", 0, 10}, {"sat", "sat", 0, 20},
                 {"dog", "dog", 0, 20}, {"catalog", "catalog", 0, 30}, {"cattle", "cattle", 0, 5},
                 {"catamaran", "catamaran", 0, 5}});
    f_.list().ResetDecoderSettingforTest(/*segment_by_viterbi=*/false);
  }

  // Types target-token text; the start recorder reaches its end with 0.
  void Type(const std::string& text) {
    f_.Type(text);
    f_.start_recorder().Expand(f_.LastVertex());
  }

  // The test class owns the model and the list gets a plain pointer, so ngram_ has to stay in
  // place while the list is in use.
  void UseNgramModel(float threshold = 0) {
    ngram_ = PredictionTestNgramModel();
    f_.list().set_ngram_model(ngram_.get(), threshold);
  }

  // A loaded LSTM model; the network predicts what the test sets.
  void UseLstmModel(int context_threshold) {
    // Registered on first use only: the registry's name list, which another
    // folder's test pins, sees it only when these tests run.
    TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, PredictionTestLstmNetwork,
                         "PredictionTestLstmNetwork");
    WordIDTable table;
    table.Init();
    std::vector<std::pair<std::string, uint32_t>> words;
    // Gives each spelling its enum value as id, from "the" with 1 to "dog" with 5.
    for (uint32_t id = kThe; id <= kDog; ++id) words.emplace_back(kPredictionTestSpellings[id], id);
    ASSERT_TRUE(table.SetWordsWithID(words));
    // The maximum is the largest value of the enum, 10, so that the special ids 6 to 9 stay below
    // it.
    table.SetSpecialWordID(WordIDTable::MAX_TERM_ID, kUnkNotInTestvoc);
    table.SetSpecialWordID(WordIDTable::SENTENCE_START_ID, kStart);
    table.SetSpecialWordID(WordIDTable::SENTENCE_END_ID, kEnd);
    table.SetSpecialWordID(WordIDTable::UNK_ID, kUnknown);
    table.SetSpecialWordID(WordIDTable::NONE_ID, kNone);
    table.SetSpecialWordID(WordIDTable::UNK_NOT_IN_TESTVOC_ID, kUnkNotInTestvoc);
    // The LSTM model finds its parts through the data manager, so the vocabulary is written to
    // bytes and enrolled like real data. The two data ids used here have to match those in the
    // setting below.
    ASSERT_TRUE(f_.data().EnrollData(
        "lstm_vocab", DataInfo(proto::WORD_ID_TABLE_DATA,
                               tolva_testing::ChunkOf(tolva_testing::PersistedBytes(table)))));
    // The type name selects the network class and has to equal the name it was registered under
    // above.
    DataInfo network(proto::SPECIFIED_TYPE_NAME, tolva_testing::ChunkOf("net"));
    network.type_name = "PredictionTestLstmNetwork";
    ASSERT_TRUE(f_.data().EnrollData("lstm_net", network));
    proto::PredictionLstmModelDataSetting setting;
    setting.set_vocabulary_data_id("lstm_vocab");
    setting.set_model_data_id("lstm_net");
    setting.set_context_threshold(context_threshold);
    ASSERT_TRUE(f_.settings().EnrollSetting(PredictionFixture::kEngine, PredictionFixture::kUser,
                                            proto::PREDICTION_LSTM_MODEL_DATA_SETTING,
                                            setting.SerializeAsString()));
    lstm_ = std::make_unique<PredictionLstmModel>(&f_.data(), &f_.settings(),
                                                  PredictionFixture::kEngine,
                                                  PredictionFixture::kUser);
    // Comes after the vocabulary, the network and the setting are enrolled, since this is where
    // the model picks them up; Initialized would fail otherwise.
    lstm_->RefreshData();
    ASSERT_TRUE(lstm_->Initialized());
    f_.list().set_lstm_model(lstm_.get(), lstm_->context_threshold(), lstm_->score_threshold());
  }

  // Doubles as a check that no text is listed twice: a second emplace of the same text fails. The
  // candidates are copied, so a result can still be compared after another Fill.
  std::map<std::string, Candidate> ByText() const {
    std::map<std::string, Candidate> by_text;
    for (const Candidate& c : f_.list().candidates()) {
      EXPECT_TRUE(by_text.emplace(c.text, c).second) << c.text << " listed twice";
    }
    return by_text;
  }
  // Keeps the order of the list, which ByText loses by sorting on the text.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Candidate& c : f_.list().candidates()) texts.push_back(c.text);
    return texts;
  }

  // Declared first so that it is destroyed last: lstm_ holds pointers to the data and settings
  // managers inside it.
  PredictionFixture f_;
  std::unique_ptr<LanguageModelReaderBase> ngram_;
  std::unique_ptr<PredictionLstmModel> lstm_;
};

TEST_F(PredictionCandidateListTest, OnlyFixedTextIsPredictedFrom) {
  UseNgramModel();
  EXPECT_TRUE(f_.list().Fill()) << "an empty input";
  EXPECT_EQ(f_.list().GetPredictionCandidateCount(), 0);

  // The list has to hold something before the refused Fill below, or the check that the refusal
  // empties it would prove nothing.
  Type("the cat ");
  ASSERT_TRUE(f_.list().Fill());
  ASSERT_GT(f_.list().GetPredictionCandidateCount(), 0);

  // A second alternative at one vertex, or key input, is not fixed text;
  // the refusal leaves no candidates behind.
  f_.AddInputEdge(5, 6, "x");
  EXPECT_FALSE(f_.list().Fill());
  EXPECT_EQ(f_.list().GetPredictionCandidateCount(), 0);

  // The same text as above, but typed as keys: it is the input type that makes Fill refuse it.
  PredictionFixture keyed;
  keyed.Type("the cat ", KEY_INPUT);
  EXPECT_FALSE(keyed.list().Fill());
}

TEST_F(PredictionCandidateListTest, NgramNextWordsNeedTheDictionariesUnlessNotInterpolated) {
  UseNgramModel();
  Type("the cat ");
  ASSERT_TRUE(f_.list().Fill());
  std::map<std::string, Candidate> interpolated = ByText();
  ASSERT_TRUE(interpolated.contains("sat"));
  // The setting in force interpolates, and "sat" is in both the n-gram model and the dictionary.
  EXPECT_EQ(interpolated["sat"].data_source_mask, PredictionCandidateList::kInterpolatedNgramMask);
  // Three characters each for "the" and "cat"; the separators are not counted.
  EXPECT_EQ(interpolated["sat"].context_length, 6u);
  EXPECT_EQ(interpolated["sat"].context_word_count, 2u);
  // "ran" is no dictionary word; the sentence end is never proposed.
  EXPECT_FALSE(interpolated.contains("ran"));
  EXPECT_FALSE(interpolated.contains("</s>"));

  proto::DecoderSetting setting;
  setting.set_prediction_interpolation_weight(0);
  f_.list().ResetDecoderSetting(setting);
  EXPECT_EQ(f_.list().GetPredictionCandidateCount(), 0) << "a new setting clears the list";
  // The weight of 0 set above survives this call, as the kNgramMask expected below shows.
  f_.list().ResetDecoderSettingforTest(/*segment_by_viterbi=*/false);
  ASSERT_TRUE(f_.list().Fill());
  std::map<std::string, Candidate> plain = ByText();
  ASSERT_TRUE(plain.contains("ran"));
  EXPECT_EQ(plain["ran"].data_source_mask, PredictionCandidateList::kNgramMask);
  ASSERT_TRUE(plain.contains("sat"));
  EXPECT_GT(plain["sat"].score, plain["ran"].score);
  EXPECT_FALSE(plain.contains("</s>"));

  // A negative threshold drops the next words below it.
  f_.list().set_ngram_model(ngram_.get(), (plain["sat"].score + plain["ran"].score) / 2);
  // The threshold now lies halfway between the two scores: with -1 for "sat" and -3 for "ran" it
  // would be -2, which keeps the first and drops the second.
  ASSERT_TRUE(f_.list().Fill());
  EXPECT_TRUE(ByText().contains("sat"));
  EXPECT_FALSE(ByText().contains("ran"));
}

// A model of an order above 10 would reach the LSTM model's context: it is
// asked with the last 9 words only.
TEST_F(PredictionCandidateListTest, LongModelsSeeNineContextWords) {
  tolva_testing::LoudsNgramModelSpec spec;
  std::vector<uint32_t> letters;
  // The letters "a" to "l" get the ids 0 to 11, which is why the two special words below have 12
  // and 13.
  for (char c = 'a'; c <= 'l'; ++c) {
    spec.words.push_back(std::string(1, c));
    letters.push_back(static_cast<uint32_t>(c - 'a'));
  }
  spec.words.insert(spec.words.end(), {"<s>", "<unk>"});
  spec.sentence_start_id = 12;
  spec.unk_id = 13;
  // Every run of two or more letters, so that each context's suffixes are
  // there too.
  for (size_t first = 0; first < letters.size(); ++first) {
    // With 12 letters this gives 11 + 10 + ... + 1 = 66 n-grams. The longest, from first = 0 to
    // end = 12, sets the order of 12 that is checked below.
    for (size_t end = first + 2; end <= letters.size(); ++end) {
      spec.ngrams.push_back({{letters.begin() + first, letters.begin() + end}, 10, 5});
    }
  }
  LoudsReverse16NgramModelReader model;
  ASSERT_TRUE(model
                  .LoadFromMemoryChunk(tolva_testing::ChunkOf(tolva_testing::MakeLoudsReverseNgramModel(
                                           spec, tolva_testing::LoudsLabels::k16)),
                                       "")
                  .ok());
  ASSERT_EQ(model.StoredMaxOrder(), 12);
  proto::DecoderSetting setting;
  // Without interpolation a next word need not be in a dictionary; the letters are not among the
  // fixture's words.
  setting.set_prediction_interpolation_weight(0);
  f_.list().ResetDecoderSetting(setting);
  f_.list().set_ngram_model(&model, 0);
  // Eleven words are typed, of which the model is asked with "c" to "k". Each is one character
  // long, so the context's word count and its length both come to 9.
  Type("a b c d e f g h i j k ");
  ASSERT_TRUE(f_.list().Fill());
  const std::map<std::string, Candidate> by_text = ByText();
  ASSERT_TRUE(by_text.contains("l"));
  EXPECT_EQ(by_text.at("l").context_word_count, 9u);
  EXPECT_EQ(by_text.at("l").context_length, 9u);
}

TEST_F(PredictionCandidateListTest, ContextsWithUnknownWordsOrWithoutWordEndPredictNothing) {
  UseNgramModel();
  // "dog" is a dictionary word, so it is the n-gram model's vocabulary that leaves this context
  // without predictions.
  Type("the dog ");
  ASSERT_TRUE(f_.list().Fill());
  EXPECT_THAT(Texts(), IsEmpty());

  // Without a word separator at the end the word is still being typed.
  PredictionFixture typing;
  // No word here starts with "cat", so completions cannot fill the list either and the missing
  // separator is tested by itself.
  typing.UseWords({{"sat", "sat"}});
  typing.list().ResetDecoderSettingforTest(false);
  typing.list().set_ngram_model(ngram_.get(), 0);
  typing.Type("the cat");
  typing.start_recorder().Expand(typing.LastVertex());
  ASSERT_TRUE(typing.list().Fill());
  EXPECT_EQ(typing.list().GetPredictionCandidateCount(), 0);
}

TEST_F(PredictionCandidateListTest, TextOfBothModelsIsListedOnceWithTheBetterScore) {
  UseNgramModel();
  Type("the cat ");
  ASSERT_TRUE(f_.list().Fill());
  // Taken while the n-gram model is the sole source, to have its own score for comparison.
  const float ngram_score = ByText().at("sat").score;

  UseLstmModel(/*context_threshold=*/0);
  // Puts the network once above and once below the n-gram model. With an n-gram score of -2 the
  // network gives -1 and then -3, and the list has to show -1 and then -2.
  for (const float lstm_score : {ngram_score + 1, ngram_score - 1}) {
    SCOPED_TRACE(lstm_score);
    PredictionTestLstmNetwork::next = {kSat, kDog};
    PredictionTestLstmNetwork::next_scores = {lstm_score, -50};
    ASSERT_TRUE(f_.list().Fill());
    const std::map<std::string, Candidate> by_text = ByText();
    ASSERT_TRUE(by_text.contains("sat"));
    EXPECT_FLOAT_EQ(by_text.at("sat").score, std::max(lstm_score, ngram_score));
    EXPECT_EQ(by_text.at("sat").data_source_mask,
              PredictionCandidateList::kInterpolatedNgramMask | PredictionCandidateList::kLstmMask);
    ASSERT_TRUE(by_text.contains("dog"));
    EXPECT_EQ(by_text.at("dog").data_source_mask, PredictionCandidateList::kLstmMask);
    EXPECT_EQ(by_text.at("dog").context_word_count, 2u);
  }
  // The network was asked after the sentence start and the context.
  EXPECT_THAT(PredictionTestLstmNetwork::asked_ids, ElementsAre(kStart, kThe, kCat));
}

// With a context threshold the n-gram model serves shorter contexts and the
// LSTM model the longer ones.
TEST_F(PredictionCandidateListTest, ContextThresholdSplitsTheModels) {
  UseNgramModel();
  Type("the cat ");
  UseLstmModel(/*context_threshold=*/0);
  PredictionTestLstmNetwork::next = {kDog};
  PredictionTestLstmNetwork::next_scores = {-1};
  // The context has two words. A threshold of 2 is reached, so the network answers with "dog"; a
  // threshold of 3 is not, so the n-gram model answers with "sat".
  for (const int threshold : {2, 3}) {
    f_.list().set_lstm_model(lstm_.get(), threshold, 0);
    ASSERT_TRUE(f_.list().Fill());
    const std::map<std::string, Candidate> by_text = ByText();
    EXPECT_EQ(by_text.contains("dog"), threshold == 2) << threshold;
    EXPECT_EQ(by_text.contains("sat"), threshold == 3) << threshold;
  }
}

TEST_F(PredictionCandidateListTest, WordsBeingTypedAreCompleted) {
  // No space follows, so "cat" is a prefix and not a context. A candidate's text is the part still
  // to be typed: "alog" for "catalog", "tle" for "cattle".
  Type("cat");
  ASSERT_TRUE(f_.list().Fill());
  // "catamaran" runs six characters past the prefix: too far.
  const std::map<std::string, Candidate> by_text = ByText();
  EXPECT_FALSE(by_text.contains("amaran"));
  ASSERT_TRUE(by_text.contains("alog"));
  ASSERT_TRUE(by_text.contains("tle"));
  EXPECT_EQ(by_text.at("tle").data_source_mask, PredictionCandidateList::kPrefixMask);
  // A completion is found from the prefix alone, so it reports no context.
  EXPECT_EQ(by_text.at("tle").context_length, 0u);
  // Shorter completions of better words score higher.
  EXPECT_GT(by_text.at("tle").score, by_text.at("alog").score);
  EXPECT_EQ(Texts().front(), "tle");
}

TEST_F(PredictionCandidateListTest, BlacklistedPredictionsAreDropped) {
  UseNgramModel();
  Type("the cat ");
  // No decoded path has been added yet, so "sat" falls to its own entry in the blacklist and not
  // to what precedes it.
  f_.UseBlacklist({.block = {"sat"}});
  ASSERT_TRUE(f_.list().Fill());
  EXPECT_FALSE(ByText().contains("sat"));

  f_.UseBlacklist({.stop = {"cat"}});
  // The filter looks at decoded words, so the stop word needs a path that ends at the last vertex.
  // "cat" covers vertices 3 to 6, and 6 is the end of the input, which is where a stop word blocks
  // prediction.
  f_.AddPath(-1, {{0, 3, "the"}, {3, 6, "cat"}});
  ASSERT_TRUE(f_.list().Fill()) << "blocked predictions are no refusal";
  EXPECT_EQ(f_.list().GetPredictionCandidateCount(), 0);
}

// Many completions fill the list; the emoji of the typed word goes second
// and pushes the last one out.
TEST_F(PredictionCandidateListTest, AtMostTwentyWithTheEmojiSecond) {
  PredictionFixture many;
  std::vector<tolva_testing::StaticWord> words;
  // Gives 26 completions, "caa" to "caz", more than the 20 that fit, with ranks from 0 to 25.
  for (char a = 'a'; a <= 'z'; ++a) {
    const std::string w = std::string("ca") + a;
    words.push_back({w, w, 0, static_cast<uint8_t>(a - 'a')});
  }
  many.UseWords(words);
  many.list().ResetDecoderSettingforTest(false);
  many.Type("ca");
  many.start_recorder().Expand(many.LastVertex());
  ASSERT_TRUE(many.list().Fill());
  // A copy, because the second Fill rewrites the list it is compared with.
  std::vector<Candidate> plain = many.list().candidates();
  ASSERT_EQ(plain.size(), 20u);

  ASSERT_TRUE(many.data().EnrollData(
      "emoji", DataInfo(proto::STATIC_DICTIONARY_DATA,
                        tolva_testing::ChunkOf(tolva_testing::StaticWordDictionaryImage(
                            {{"ca", "\xF0\x9F\x9A\x97", 0, 3}, {"ca", "\xF0\x9F\x90\xB1", 0, 1}})))));
  // Holds a reference to the dictionary while the list uses the plain pointer it is given below.
  refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>> emoji(
      many.data().RefAndGetDataModel("emoji"));
  ASSERT_NE(emoji, nullptr);
  many.list().set_emoji_dictionary(dynamic_cast<const DictionaryInterface*>(emoji->get()));
  ASSERT_TRUE(many.list().Fill());
  const std::vector<Candidate>& with_emoji = many.list().candidates();
  ASSERT_EQ(with_emoji.size(), 20u);
  EXPECT_EQ(with_emoji[0].text, plain[0].text);
  // The emoji of the smaller rank.
  EXPECT_EQ(with_emoji[1].text, "\xF0\x9F\x90\xB1");
  EXPECT_EQ(with_emoji[1].data_source_mask, PredictionCandidateList::kEmojiMask);
  // The emoji at position 1 moves plain[1] to plain[18] down by one, to positions 2 to 19, and
  // plain[19] falls off the end.
  EXPECT_EQ(with_emoji[19].text, plain[18].text);
}

TEST_F(PredictionCandidateListTest, ContextsFollowTheSegmentation) {
  Type("the cat");
  // The paths are added out of score order, and the two best ones, at -1 and -2, are the unusable
  // ones. A segmentation that took the best path unchecked would fail here.
  f_.AddPath(-3, {{0, 3, "the"}, {3, 6, "cat"}});
  f_.AddPath(-4, {{0, 6, "thecat"}});
  // An auto-completion and a word outside the vocabulary give no context.
  f_.AddPath(-1, {{0, 6, "thecats", /*auto_completion=*/true}});
  // The flags of 0 leave out kStateFullWord, which a PredictionStateSpec has by default.
  f_.AddPath(-2, {{0, 3, "the"}, {3, 6, "cat", false, /*flags=*/0}});

  struct SegmentationCase {
    bool by_viterbi;
    int n;
    std::vector<std::vector<std::string>> words;
  };
  // By Viterbi, the two usable paths each give a context; otherwise the separator typed at vertex
  // 3 gives a single one. The number is the most words kept, counted from the end: with 1, "the
  // cat" shrinks to "cat".
  const SegmentationCase cases[] = {
      {true, 4, {{"the", "cat"}, {"thecat"}}},
      {true, 1, {{"cat"}, {"thecat"}}},
      {false, 4, {{"the", "cat"}}},
      {false, 1, {{"cat"}}},
  };
  for (const SegmentationCase& c : cases) {
    f_.list().ResetDecoderSettingforTest(c.by_viterbi);
    std::vector<std::vector<std::string>> words;
    for (const PredictionCandidateList::Context& context : f_.list().SegmentContext(c.n)) {
      words.push_back(context.words);
    }
    EXPECT_EQ(words, c.words) << c.by_viterbi << " " << c.n;
  }
}

TEST_F(PredictionCandidateListTest, WordMarkersSplitTheDecodedText) {
  f_.list().ResetDecoderSettingforTest(false, /*segment_by_word_markers=*/true);
  // Ten characters, so the end vertex is 10 and the marker between the two words falls at vertex
  // 5.
  Type("{the}{cat}");
  const int16_t end = f_.LastVertex();
  f_.AddPath(-2, {{0, 5, "{the}"}, {5, end, "{cat}"}});
  // Joins to the same text as the path before it but is cut inside the first word, at vertex 3.
  // The markers and not the state boundaries have to make the words.
  f_.AddPath(-1, {{0, 3, "{th"}, {3, end, "e}{cat}"}});
  f_.AddPath(-3, {{0, end, "{dog}"}});
  const std::vector<PredictionCandidateList::Context> contexts = f_.list().SegmentContext(4);
  // Three paths but two contexts: the two that spell the same words are merged and keep the better
  // score, -1 rather than -2.
  ASSERT_EQ(contexts.size(), 2u);
  EXPECT_THAT(contexts[0].words, ElementsAre("{dog}"));
  EXPECT_THAT(contexts[1].words, ElementsAre("{the}", "{cat}"));
  EXPECT_FLOAT_EQ(contexts[1].score, -1);
}

}  // namespace prediction_candidate_list_test
}  // namespace i18n_input::engine::hmm
