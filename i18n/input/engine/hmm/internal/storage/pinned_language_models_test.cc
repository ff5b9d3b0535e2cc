// Language models written before the LOUDS n-gram readers came to share
// their code: the committed seeds of their fuzz targets, loaded as they are,
// answer a fixed set of questions as recorded beside this file. The readers
// cannot persist, so the recorded answers stand for the old format's meaning.
//
// To record the answers of a new seed (never to mend a difference), run
// with TOLVA_RECORD_PINNED_ANSWERS=1; the run writes the files and fails.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/double_level_language_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/louds_reverse_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm_readers/simple_array.h"
#include "i18n/input/engine/lib/flat_vector.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

namespace fs = std::filesystem;

// Seeds and recorded answers are found relative to this source file, so the path compiled into
// __FILE__ has to resolve when the test runs.
const fs::path kPinnedLmFolder = fs::path(__FILE__).parent_path();

// Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty string,
// which the test rejects for seeds.
std::string PinnedLmRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> PinnedLmSeeds(const std::string& folder) {
  std::vector<fs::path> seeds;
  for (const fs::directory_entry& entry : fs::directory_iterator(kPinnedLmFolder / folder)) {
    if (entry.path().filename().string().rfind("seed_", 0) == 0) seeds.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes runs visit the seeds in the same
  // sequence.
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

// Ids in order of first appearance.
void PinnedLmAddProbe(uint32_t id, std::vector<uint32_t>* probes) {
  if (std::find(probes->begin(), probes->end(), id) == probes->end()) probes->push_back(id);
}

// Nine significant digits are enough to tell any two different finite floats apart, so a change in
// the last bit of a score shows up in the text.
std::string PinnedLmScore(float score) { return absl::StrFormat("%.9g", score); }

// The model's answers: its vocabulary's strings, every probe and pair of
// probes walked from the null and the sentence-start history, n-grams of
// up to three probes, and the next words after up to two probes.
std::string PinnedLmAnswers(const LanguageModelReaderBase& lm,
                            const std::vector<uint32_t>& probes) {
  // This text is compared with the recorded files line by line, so changing its wording, spacing
  // or order makes every recorded answer differ.
  std::string out =
      absl::StrCat("type ", lm.LMType(), "\nmax_term_id ", lm.MaxTermID(), "\nspecial ",
                   lm.SentenceStartID(), " ", lm.SentenceEndID(), " ", lm.UnkID(), "\n");
  for (uint32_t w : probes) {
    const std::string text = lm.WordID2String(w);
    // The string is looked up again, which records the round trip from id to text to id, including
    // ids that do not come back as themselves.
    absl::StrAppend(&out, "word ", w, " \"", text, "\" ", lm.StringPiece2WordID(text), "\n");
  }
  const std::tuple<const char*, uint64_t> starts[] = {{"null", lm.NullHistory()},
                                                      {"start", lm.SentenceStartHistory()}};
  for (const auto& [name, start] : starts) {
    for (uint32_t a : probes) {
      uint64_t after_a = 0;
      // An order of -1 in the output means the reader left it unwritten.
      int order_a = -1;
      const float score_a = lm.Lookup(start, a, &after_a, &order_a);
      for (uint32_t b : probes) {
        uint64_t after_b = 0;
        int order_b = -1;
        // The second step starts from the history the first one returned. That history is not
        // printed, but a change in what it means can show in this score and order.
        const float score_b = lm.Lookup(after_a, b, &after_b, &order_b);
        absl::StrAppend(&out, "walk ", name, " ", a, " ", b, " = ", PinnedLmScore(score_a), " ",
                        order_a, " ", PinnedLmScore(score_b), " ", order_b, "\n");
      }
    }
  }
  std::vector<std::vector<uint32_t>> ngrams;
  for (uint32_t a : probes) {
    ngrams.push_back({a});
    for (uint32_t b : probes) {
      ngrams.push_back({a, b});
      // Three probes give 3 + 9 + 27 = 39 n-grams. The count grows with the cube of the probes,
      // which is why the probe lists are kept short.
      for (uint32_t c : probes) ngrams.push_back({a, b, c});
    }
  }
  for (const std::vector<uint32_t>& ngram : ngrams) {
    int order = -1;
    const float score =
        lm.LookupNGram(ngram.data(), static_cast<int>(ngram.size()), nullptr, &order);
    absl::StrAppend(&out, "ngram");
    for (uint32_t w : ngram) absl::StrAppend(&out, " ", w);
    absl::StrAppend(&out, " = ", PinnedLmScore(score), " ", order, "\n");
  }
  // The empty context is added only now, after the n-gram lookups, so it is asked for its next
  // words but never passed to LookupNGram.
  ngrams.insert(ngrams.begin(), std::vector<uint32_t>{});
  for (const std::vector<uint32_t>& context : ngrams) {
    // Longer n-grams are skipped here: three probes leave 1 + 3 + 9 = 13 contexts.
    if (context.size() > 2) continue;
    int count = -1;
    std::vector<uint32_t> ids;
    std::vector<float> scores;
    std::vector<int> orders;
    lm.LookupNGramNextWordsContinuedBackoff(context.data(), static_cast<int>(context.size()), 4,
                                            &count, &ids, &scores, &orders);
    // The readers give them in heap order: sorted, they compare.
    std::vector<std::string> words;
    for (size_t i = 0; i < ids.size(); ++i) {
      // A dash stands for a score or order missing when those lists are shorter than the ids,
      // which also keeps the indexing in bounds.
      words.push_back(absl::StrCat(ids[i], ":", i < scores.size() ? PinnedLmScore(scores[i]) : "-",
                                   ":", i < orders.size() ? absl::StrCat(orders[i]) : "-"));
    }
    // The order is textual, so an entry for id 10 comes before one for id 9. It only has to be
    // repeatable.
    std::sort(words.begin(), words.end());
    absl::StrAppend(&out, "next");
    for (uint32_t w : context) absl::StrAppend(&out, " ", w);
    absl::StrAppend(&out, " = ", count);
    for (const std::string& word : words) absl::StrAppend(&out, " ", word);
    absl::StrAppend(&out, "\n");
  }
  return out;
}

// The first ids of the vocabulary, the one above it and the unknown word.
std::vector<uint32_t> PinnedLmVocabularyProbes(const LanguageModelReaderBase& lm) {
  std::vector<uint32_t> probes;
  // A vocabulary ending at 3 gives probes 0 to 3, then 4 from the next line. One ending at 10
  // gives 0 to 6, then 11. The unknown id is added unless already present, so there are at most
  // nine probes.
  for (uint32_t w = 0; w <= std::min<uint32_t>(lm.MaxTermID(), 6); ++w) probes.push_back(w);
  PinnedLmAddProbe(lm.MaxTermID() + 1, &probes);
  PinnedLmAddProbe(lm.UnkID(), &probes);
  return probes;
}

// Words (odd ids) and syllables (even ids) from the first ids of each
// inner model.
std::vector<uint32_t> PinnedLmDoubleLevelProbes(const LanguageModelReaderBase& lm) {
  // The cast is unchecked. It holds because this function is passed only along with
  // DoubleLevelLanguageModelReader as the model type.
  const auto& model = static_cast<const DoubleLevelLanguageModelReader&>(lm);
  std::vector<uint32_t> probes;
  for (uint32_t w = 0; w <= std::min<uint32_t>(model.high_level_model()->MaxTermID(), 4); ++w) {
    // Inner id w becomes 2w + 1 for the high level and 2w for the low level, so 0 to 4 give 1, 3,
    // 5, 7, 9 and 0 to 2 give 0, 2, 4. The parities differ, so no duplicate check is needed.
    probes.push_back(2 * w + 1);
  }
  for (uint32_t w = 0; w <= std::min<uint32_t>(model.low_level_model()->MaxTermID(), 2); ++w) {
    probes.push_back(2 * w);
  }
  return probes;
}

// The probes come from a function because they depend on the vocabulary, which is known only after
// the load.
template <typename Model>
std::string PinnedLmLoadAndAnswer(const std::string& bytes,
                                  std::vector<uint32_t> (*probes)(const LanguageModelReaderBase&)) {
  Model model;
  const absl::StatusOr<uint64_t> consumed =
      model.LoadFromMemoryChunk(tolva_testing::ChunkOf(bytes), "");
  if (!consumed.ok()) {
    // A refusal is an answer too: a seed recorded as refused must go on being refused with the
    // same status code. The message is left out, so its wording may change.
    return absl::StrCat("refused ", absl::StatusCodeToString(consumed.status().code()), "\n");
  }
  // The consumed count is recorded beside the size, so a load that stops at a different byte is
  // noticed even if the answers agree.
  return absl::StrCat("loaded ", *consumed, " of ", bytes.size(), "\n",
                      PinnedLmAnswers(model, probes(model)));
}

// As the fuzz targets read them: the first byte picks the label width.
template <template <typename> class Reader>
std::string PinnedLmLoudsAnswers(const std::string& seed) {
  const std::string bytes = seed.substr(1);
  // The seed must not be empty, which the test asserts first. The cast matters for high bytes:
  // 0xFF is 255 and picks case 0, while as a signed char it would be -1 and fall to the default.
  switch (static_cast<uint8_t>(seed[0]) % 3) {
    case 0:
      return PinnedLmLoadAndAnswer<Reader<SimpleArray<unsigned char>>>(bytes,
                                                                       PinnedLmVocabularyProbes);
    case 1:
      return PinnedLmLoadAndAnswer<Reader<SimpleArray<unsigned short>>>(bytes,
                                                                        PinnedLmVocabularyProbes);
    default:
      return PinnedLmLoadAndAnswer<Reader<FlatVector<32>>>(bytes, PinnedLmVocabularyProbes);
  }
}

std::string PinnedLmDoubleLevelAnswers(const std::string& seed) {
  // These seeds have no selector byte; the whole seed is the image.
  return PinnedLmLoadAndAnswer<DoubleLevelLanguageModelReader>(seed, PinnedLmDoubleLevelProbes);
}

TEST(PinnedLanguageModelsTest, SeedsWrittenBeforeTheSharedCodeAnswerAsRecorded) {
  // Only the variable's presence counts, so setting it to 0 also records.
  const bool record = std::getenv("TOLVA_RECORD_PINNED_ANSWERS") != nullptr;
  struct Family {
    const char* fuzzer;
    std::function<std::string(const std::string&)> answers;
  };
  const Family families[] = {
      {"louds_ngram_model_reader_fuzzer", PinnedLmLoudsAnswers<LoudsNgramModelReader>},
      {"louds_reverse_ngram_model_reader_fuzzer",
       PinnedLmLoudsAnswers<LoudsReverseNgramModelReader>},
      {"double_level_language_model_reader_fuzzer", PinnedLmDoubleLevelAnswers},
  };
  for (const Family& family : families) {
    const std::vector<fs::path> seeds =
        PinnedLmSeeds(absl::StrCat("lm_readers/fuzz/corpus/", family.fuzzer));
    // Without this, a missing set of seeds would let the loop below pass having compared nothing.
    EXPECT_FALSE(seeds.empty()) << family.fuzzer;
    const fs::path recorded = kPinnedLmFolder / "testdata/pinned_answers" / family.fuzzer;
    for (const fs::path& seed_path : seeds) {
      SCOPED_TRACE(seed_path.string());
      const std::string seed = PinnedLmRead(seed_path);
      ASSERT_FALSE(seed.empty());
      const std::string answers = family.answers(seed);
      const fs::path answers_path =
          recorded / absl::StrCat(seed_path.filename().string(), ".answers");
      if (record) {
        fs::create_directories(recorded);
        std::ofstream(answers_path, std::ios::binary) << answers;
        // A recording run fails on purpose, so it cannot be mistaken for a run that compared the
        // answers.
        ADD_FAILURE() << "recorded " << answers_path;
        continue;
      }
      // A new seed needs its answers recorded first; without them the whole test stops here.
      ASSERT_TRUE(fs::exists(answers_path)) << "no recorded answers";
      const std::vector<std::string> got = absl::StrSplit(answers, '\n');
      const std::vector<std::string> want = absl::StrSplit(PinnedLmRead(answers_path), '\n');
      // The first line that differs says more than the whole file.
      const auto [at, _] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
      // When one text is a prefix of the other, the mismatch lies at the end of the shorter. The
      // size test catches the case where got ran out first, and the missing side is then shown as
      // <end>.
      if (at != got.end() || got.size() != want.size()) {
        const size_t line = at - got.begin();
        ADD_FAILURE() << answers_path << " line " << line + 1 << ": answered \""
                      << (line < got.size() ? got[line] : "<end>") << "\", recorded \""
                      << (line < want.size() ? want[line] : "<end>") << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace i18n_input::engine::hmm
