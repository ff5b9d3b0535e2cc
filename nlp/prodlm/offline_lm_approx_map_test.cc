/*
 * Loads the store from small generated segments and checks what it reports and answers. Metadata
 * feeds Spec, the segment writer turns the spec into bytes, Segment holds them in aligned memory,
 * and the store is constructed over that block. Sound segments are checked for layout, byte count
 * and lookups; damaged ones must clear the loaded flag, log the check that failed and answer
 * nothing. The value called pf has to be the same for the writer and the constructor.
 */
#include "nlp/prodlm/offline_lm_approx_map.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/common/fingerprint_vocab_info.pb.h"
#include "nlp/common/quantizer.h"
#include "nlp/prodlm/prodlm_metadata.pb.h"
#include "testing/translator_data/lm_segment_writer.h"
#include "testing/fixtures/log_capture.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

ProdLMMetaData Metadata(int order) {
  ProdLMMetaData m;
  m.set_maxorder(order);
  m.set_valuetype(ProdLMMetaData::Quantized);
  // These two fields are required by the message and must be set even though their value is 0, or
  // parsing the metadata fails.
  m.set_fixed32_5(0);
  m.set_uint64_6(0);
  for (int k = 0; k < order; ++k) {
    m.add_nbits(8);
    // Each order gets its own maximum: 10, 20 and 30 for orders 1 to 3. The same code therefore
    // decodes to different scores, which shows whose quantizer was used.
    m.add_maxvalue(10.0f * (k + 1));
  }
  nlp::FingerprintVocabInfoProtocol info;
  info.set_fingerprinting_function("Thumbprint");
  // The vocabulary info travels as serialized bytes inside the metadata, so it can be damaged
  // without breaking the outer message.
  m.set_fingerprint_vocabinfo(info.SerializeAsString());
  return m;
}

// Words 1, 2, 3; the bigram 2 3; the trigram 1 2 3 is absent.
LmSegmentSpec Spec(const ProdLMMetaData& metadata, uint32_t max_order = 3) {
  LmSegmentSpec spec;
  spec.metadata = metadata.SerializeAsString();
  // Separate from the order in the metadata, so that a test can make the two disagree.
  spec.max_order = max_order;
  spec.map.max_key_len = 3;
  spec.map.direction = 1;
  spec.map.table_type = 0;
  // Tests change entries by position: index 3 is the bigram 2 3 and index 4 the trigram 4 2 3.
  // Every entry has a value of its own, so a result tells which n-gram was hit.
  spec.map.ngrams = {{{1}, 11}, {{2}, 12}, {{3}, 13}, {{2, 3}, 100}, {{4, 2, 3}, 200}};
  return spec;
}

// A segment in 8-aligned memory, as a package keeps it.
class Segment {
 public:
  // Rounds up to whole words and adds one, so even an empty segment has a real address: 0 bytes
  // take 1 word and 9 bytes take 3. The exact byte count is kept apart, since the store must not
  // be told the rounded size.
  explicit Segment(const std::string& bytes) : words_((bytes.size() + 7) / 8 + 1), size_(bytes.size()) {
    std::memcpy(words_.data(), bytes.data(), bytes.size());
  }
  void* data() { return words_.data(); }
  uint64_t size() const { return size_; }

 private:
  std::vector<uint64_t> words_;
  uint64_t size_;
};

TEST(OfflineLMApproxMapTest, LoadsAGeneratedSegmentAndUsesEveryByte) {
  for (int pf : {1, 8}) {
    Segment segment(MakeLmSegment(Spec(Metadata(3)), pf));
    bool loaded = false;
    uint64_t used = 0;
    // Capturing has to begin before the store is constructed, because loading happens in the
    // constructor and logs there.
    LogCapture log;
    OfflineLMApproxMap lm(segment.data(), segment.size(), pf, &loaded, &used);
    EXPECT_TRUE(loaded) << pf;
    EXPECT_EQ(used, segment.size()) << pf;
    EXPECT_EQ(lm.GetVocabFingerprintingName(), "Thumbprint");
    EXPECT_EQ(lm.metadata().maxorder(), 3);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kInfo),
                Contains(absl::StrCat(segment.size(), " bytes actually loaded.")));
  }
}

TEST(OfflineLMApproxMapTest, HeaderFillerCountsTheWholeHeader) {
  // The map starts 28 bytes plus the metadata size into the segment, rounded up to a multiple of
  // pf. With 101 bytes that is 129, which becomes 136 for pf 8 and stays 129 for pf 1; with 100
  // bytes it is 128 and needs no filler. Padding the metadata alone would give 104 + 28 = 132.
  const struct {
    int pf;
    size_t metadata_bytes;
    size_t map_offset;
  } kCases[] = {{8, 101, 136}, {1, 101, 129}, {8, 100, 128}};
  for (const auto& c : kCases) {
    ProdLMMetaData m = Metadata(3);
    // Pads the metadata to the wanted size. The 2 stands for the tag byte and the length byte of
    // the added field, which holds while the text is shorter than 128 bytes; the assertion below
    // confirms it.
    m.set_string_10(std::string(c.metadata_bytes - m.ByteSizeLong() - 2, 'x'));
    ASSERT_EQ(m.ByteSizeLong(), c.metadata_bytes);
    const std::string bytes = MakeLmSegment(Spec(m), c.pf);
    EXPECT_EQ(bytes.substr(c.map_offset, 8), "APPROX00") << c.pf << " " << c.metadata_bytes;
    Segment segment(bytes);
    bool loaded = false;
    uint64_t used = 0;
    OfflineLMApproxMap lm(segment.data(), segment.size(), c.pf, &loaded, &used);
    EXPECT_TRUE(loaded) << c.pf << " " << c.metadata_bytes;
  }
}

// Gives each test a freshly loaded store with the n-grams of Spec.
class LoadedStoreTest : public ::testing::Test {
 protected:
  LoadedStoreTest() : segment_(MakeLmSegment(Spec(Metadata(3)), 8)) {
    bool loaded = false;
    uint64_t used = 0;
    lm_ = std::make_unique<OfflineLMApproxMap>(segment_.data(), segment_.size(), 8, &loaded,
                                               &used);
    // A fatal assertion cannot be used in a constructor, so a failed load is recorded and the test
    // body still runs.
    EXPECT_TRUE(loaded);
  }

  // Must stay above lm_: members are destroyed in reverse order, so the block outlives the store
  // constructed over it.
  Segment segment_;
  std::unique_ptr<OfflineLMApproxMap> lm_;
};

TEST_F(LoadedStoreTest, BacksOffToTheLongestStoredSuffix) {
  // These repeat the maxima and the 8 bits that Metadata sets for each order, and must change
  // together with it.
  const EqualSizeBinQuantizer order2(20.0f, 8), order1(10.0f, 8), order3(30.0f, 8);
  const struct {
    std::vector<uint32_t> ids;
    bool found;
    int order;
    float score;
  } kCases[] = {
      {{1, 2, 3}, true, 2, order2.Decode(100)},  // trigram absent, bigram 2 3
      {{4, 2, 3}, true, 3, order3.Decode(200)},
      {{9, 3}, true, 1, order1.Decode(13)},
      {{99}, false, 0, 0},  // an unknown word
      {{1, 99}, false, 0, 0},
  };
  // Backing off drops words from the front. For 1 2 3 the trigram is missing and 2 3 answers with
  // code 100; for 9 3 only the word 3 is left, with code 13. In 1 99 the last word is unknown, so
  // nothing is found although word 1 is stored.
  for (const auto& c : kCases) {
    // Starts at -1 so that the order 0 expected on a miss must have been written by the lookup.
    int order = -1;
    float score = -1;
    EXPECT_EQ(lm_->LookupWithBackoff(c.ids.data(), static_cast<int>(c.ids.size()), &order,
                                     &score),
              c.found);
    EXPECT_EQ(order, c.order);
    if (c.found) EXPECT_EQ(score, c.score);
  }
}

TEST_F(LoadedStoreTest, LengthsOutsideTheOrderLeaveTheOrderUntouched) {
  const uint32_t ids[] = {4, 1, 2, 3};
  // One word more than the order of the model, none, and a negative count. Such a call returns
  // false without writing the order, unlike an unknown word, which sets it to 0. Both overloads,
  // score and raw value, are held to this.
  for (int n : {4, 0, -1}) {
    int order = 7;
    float score = 0;
    uint64_t value = 0;
    EXPECT_FALSE(lm_->LookupWithBackoff(ids, n, &order, &score)) << n;
    EXPECT_FALSE(lm_->LookupWithBackoff(ids, n, &order, &value)) << n;
    EXPECT_EQ(order, 7) << n;
    EXPECT_FALSE(lm_->Lookup(ids, n, &value)) << n;
  }
}

TEST_F(LoadedStoreTest, WholeNGramLookups) {
  const uint32_t bigram[] = {2, 3};
  // Lookup does not back off: 1 3 fails although the word 3 is stored.
  const uint32_t missing[] = {1, 3};
  uint64_t value = 0;
  float score = 0;
  EXPECT_TRUE(lm_->Lookup(bigram, 2, &value));
  EXPECT_EQ(value, 100u);
  EXPECT_TRUE(lm_->Lookup(bigram, 2, &score));
  EXPECT_EQ(score, EqualSizeBinQuantizer(20.0f, 8).Decode(100));
  EXPECT_FALSE(lm_->Lookup(missing, 2, &value));
}

// Replaces the bytes at `offset` of a segment.
std::string Patched(std::string bytes, size_t offset, uint64_t word) {
  // Overwrites eight bytes in host byte order, so offset + 8 must not exceed the size. The string
  // is a copy, which leaves the caller's segment intact for the next case.
  std::memcpy(&bytes[offset], &word, sizeof(word));
  return bytes;
}

// Every case spoils one property and names the text of the check expected to catch it. A segment
// refused for another reason therefore fails the test too.
TEST(OfflineLMApproxMapTest, BadSegmentsAreRefusedWithTheirCheck) {
  const std::string good = MakeLmSegment(Spec(Metadata(3)), 8);
  ProdLMMetaData tagged = Metadata(3);
  tagged.add_tagged_model_id(1);
  ProdLMMetaData counts = Metadata(3);
  counts.set_valuetype(ProdLMMetaData::Count);
  ProdLMMetaData two_bits = Metadata(3);
  // Leaves two entries for a model of order 3; the maxima below are shortened in the same way.
  two_bits.mutable_nbits()->RemoveLast();
  ProdLMMetaData two_maxima = Metadata(3);
  two_maxima.mutable_maxvalue()->RemoveLast();
  ProdLMMetaData wide = Metadata(3);
  // Index 1 is order 2, and 33 is the first width above the limit of 32.
  wide.set_nbits(1, 33);
  ProdLMMetaData negative = Metadata(3);
  negative.set_maxvalue(2, -1.0f);
  ProdLMMetaData required_missing;
  required_missing.set_maxorder(3);
  required_missing.set_valuetype(4);
  LmSegmentSpec unparsable = Spec(Metadata(3));
  // The partial form skips the check for required fields, so the bytes can be written and the
  // failure falls to the loader's parse.
  unparsable.metadata = required_missing.SerializePartialAsString();
  // A value past the 255 codes of an 8-bit score, in a table of each kind.
  LmSegmentSpec past_scores = Spec(Metadata(3));
  // The bigram's value no longer fits: 8 bits hold 0 to 255, so 256 is the first one too large.
  past_scores.map.ngrams[3].value = 256;
  LmSegmentSpec past_scores_exact = past_scores;
  past_scores_exact.map.table_type = 4;
  // A code past the values of its table.
  LmSegmentSpec past_values = Spec(Metadata(3));
  past_values.map.ngrams[4].code = 9;
  LmSegmentSpec past_values_exact = past_values;
  past_values_exact.map.table_type = 4;
  const struct {
    const char* name;
    std::string bytes;
    const char* report;
  } kCases[] = {
      {"subtype 1", Patched(good, 8, 1), "subtype code error: 1"},
      {"bare map", MakeLmSegment(Spec(Metadata(3)), 8).substr(136), "code == kApproxMapLMFileCode"},
      {"order 4 for maxorder 3", MakeLmSegment(Spec(Metadata(3), 4), 8),
       "max_order_ == metadata_.maxorder()"},
      {"tagged", MakeLmSegment(Spec(tagged), 8), "Offline lm should not be tagged model."},
      {"not quantized", MakeLmSegment(Spec(counts), 8),
       "metadata_.valuetype() == ProdLMMetaData::Quantized"},
      {"two bit counts", MakeLmSegment(Spec(two_bits), 8), "metadata_.nbits_size() == max_order_"},
      {"two maxima", MakeLmSegment(Spec(two_maxima), 8),
       "metadata_.maxvalue_size() == max_order_"},
      {"33 bits", MakeLmSegment(Spec(wide), 8), "nbits <= 32"},
      {"negative maximum", MakeLmSegment(Spec(negative), 8), "max >= 0.0"},
      {"required fields missing", MakeLmSegment(unparsable, 8),
       "metadata_.ParseFromString(metadata_string)"},
      {"metadata past the end", Patched(good, 16, 1ull << 40),
       "reader->ReadToString(&metadata_string, metadata_size)"},
      {"empty", std::string(), "reader->Read(&code, sizeof(code))"},
      {"value past the scores", MakeLmSegment(past_scores, 8),
       "-grams reach 256, past the 255"},
      {"value past the scores, exact table", MakeLmSegment(past_scores_exact, 8),
       "-grams reach 256, past the 255"},
      {"code past the values", MakeLmSegment(past_values, 8), "map_"},
      {"code past the values, exact table", MakeLmSegment(past_values_exact, 8), "map_"},
  };
  for (const auto& c : kCases) {
    Segment segment(c.bytes);
    LogCapture log;
    // Starts true, so the constructor must clear it itself on failure.
    bool loaded = true;
    uint64_t used = 0;
    OfflineLMApproxMap lm(segment.data(), segment.size(), 8, &loaded, &used);
    EXPECT_FALSE(loaded) << c.name;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(HasSubstr(c.report))) << c.name;
    // A refused store answers nothing.
    const uint32_t ids[] = {2, 3};
    // A refused store leaves the order as it was, so 5 must survive the call.
    int order = 5;
    float score;
    EXPECT_FALSE(lm.LookupWithBackoff(ids, 2, &order, &score)) << c.name;
    EXPECT_EQ(order, 5);
  }
  bool loaded = true;
  uint64_t used = 1;
  // A null block is refused even with a nonzero size. Both outputs start at the opposite of what
  // is expected, which shows that they are written.
  OfflineLMApproxMap null_block(nullptr, 100, 8, &loaded, &used);
  EXPECT_FALSE(loaded);
  EXPECT_EQ(used, 0u);
}

TEST(OfflineLMApproxMapTest, EveryTruncationIsRefused) {
  const std::string good = MakeLmSegment(Spec(Metadata(2), 2), 8);
  LogCapture log;
  // Steps of 3 bytes reach every remainder modulo 8, so cuts fall both on word boundaries and
  // inside words. The store may never report more bytes used than it was given.
  for (size_t n = 0; n < good.size(); n += 3) {
    Segment segment(good.substr(0, n));
    bool loaded = true;
    uint64_t used = 0;
    OfflineLMApproxMap lm(segment.data(), segment.size(), 8, &loaded, &used);
    EXPECT_FALSE(loaded) << n;
    EXPECT_LE(used, n);
  }
}

TEST(OfflineLMApproxMapTest, FingerprintingNames) {
  ProdLMMetaData none = Metadata(3);
  none.clear_fingerprint_vocabinfo();
  ProdLMMetaData garbage = Metadata(3);
  // Two bytes with the continuation bit set form a varint that never ends, so parsing the
  // vocabulary info must fail.
  garbage.set_fingerprint_vocabinfo("\xFF\xFF");
  const struct {
    ProdLMMetaData metadata;
    bool reported;
  } kCases[] = {{none, false}, {garbage, true}};
  for (const auto& c : kCases) {
    Segment segment(MakeLmSegment(Spec(c.metadata), 8));
    bool loaded = false;
    uint64_t used = 0;
    OfflineLMApproxMap lm(segment.data(), segment.size(), 8, &loaded, &used);
    // Missing or damaged vocabulary info does not stop the load; it shows only when the name is
    // asked for.
    ASSERT_TRUE(loaded);
    // Opened after loading, so that only messages from the name lookup are counted.
    LogCapture log;
    EXPECT_EQ(lm.GetVocabFingerprintingName(), "");
    if (c.reported) {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                  Contains(HasSubstr("Failed to parse spec string: ")));
    } else {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError), IsEmpty());
    }
  }
}

}  // namespace
