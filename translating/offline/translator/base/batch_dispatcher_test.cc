/*
 * Checks how lengths map to buckets and in what order batches come out. Both tests build their
 * specs from one fixed bound list and vary the length bound and batch size, so a case can choose
 * which bounds survive and when a bucket fills. Element names carry their lengths or rough size,
 * which makes the expected grouping readable.
 */
#include "translating/offline/translator/base/batch_dispatcher.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace translating {
namespace offline {
namespace translator {
namespace base {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The translator's bounds: each the one before times 1.4.
BatchDispatcherSpec TranslatorDispatcherSpec(int32_t length_ub, int32_t batch_size_ub) {
  // The products are cut to whole numbers: 14 times 1.4 is 19.6 and gives 19, and 98 times 1.4 is
  // 137.2 and gives 137.
  BatchDispatcherSpec spec;
  spec.bucket_length_ub = {10, 14, 19, 26, 36, 50, 70, 98, 137};
  spec.length_ub = length_ub;
  spec.batch_size_ub = batch_size_ub;
  return spec;
}

TEST(BatchDispatcherTest, BucketsEndAtTheLengthBound) {
  BatchDispatcher<int> dispatcher(TranslatorDispatcherSpec(128, 2));
  EXPECT_THAT(dispatcher.bucket_length_ub(), ElementsAre(10, 14, 19, 26, 36, 50, 70, 98, 128));
  // Bounds are inclusive, so 10 stays in bucket 0 while 11 moves to bucket 1. Length 500 is
  // clamped to 128 and lands in the last bucket.
  const struct {
    int32_t length;
    int bucket;
  } cases[] = {{0, 0}, {1, 0}, {10, 0}, {11, 1}, {98, 7}, {99, 8}, {128, 8}, {500, 8}};
  for (const auto& c : cases) EXPECT_EQ(dispatcher.CalculateBucketIdx(c.length), c.bucket) << c.length;

  EXPECT_THAT(BatchDispatcher<int>(TranslatorDispatcherSpec(200, 1)).bucket_length_ub(),
              ElementsAre(10, 14, 19, 26, 36, 50, 70, 98, 137, 200));
  // A listed bound equal to the length bound must not appear twice: the constructor stops at 19
  // and then appends it once.
  EXPECT_THAT(BatchDispatcher<int>(TranslatorDispatcherSpec(19, 1)).bucket_length_ub(),
              ElementsAre(10, 14, 19));
  BatchDispatcherSpec bare;
  bare.length_ub = 7;
  bare.batch_size_ub = 3;
  EXPECT_THAT(BatchDispatcher<int>(bare).bucket_length_ub(), ElementsAre(7));
}

TEST(BatchDispatcherTest, FullBatchesFirstThenPartialOnesShortestFirst) {
  BatchDispatcher<std::string> dispatcher(TranslatorDispatcherSpec(128, 2));
  const struct {
    int32_t length;
    const char* name;
  } elements[] = {{5, "a5"}, {5, "b5"}, {40, "c40"}, {6, "d6"}, {41, "e41"}};
  // With two elements per batch, b5 fills bucket 0 and e41 later fills bucket 5. The d6 element
  // arrives before e41 but starts a new batch in bucket 0, so it is still partial at the end.
  for (const auto& e : elements) dispatcher.AddElement(e.length, e.name);
  EXPECT_THAT(dispatcher.DispatchAll(),
              ElementsAre(ElementsAre("a5", "b5"), ElementsAre("c40", "e41"), ElementsAre("d6")));
  EXPECT_THAT(dispatcher.DispatchAll(), IsEmpty());

  // Three partial buckets come out in bucket order, not arrival order.
  BatchDispatcher<std::string> partial(TranslatorDispatcherSpec(128, 4));
  partial.AddElement(600, "long");
  partial.AddElement(12, "mid");
  partial.AddElement(3, "short");
  partial.AddElement(4, "short2");
  EXPECT_THAT(partial.DispatchAll(), ElementsAre(ElementsAre("short", "short2"),
                                                 ElementsAre("mid"), ElementsAre("long")));
}

}  // namespace
}  // namespace base
}  // namespace translator
}  // namespace offline
}  // namespace translating
