/*
 * Checks how empty, partly given and unsorted size lists come out of ProcessInferenceParams. Each
 * case fills a fresh message, runs the function on it and reads the fields back.
 */
#include "translating/offline/translator/hybrid/process_inference_params.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace translating::offline::translator::hybrid {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ProcessInferenceParamsTest, FixedSizesWithoutListsBecomeOneElementLists) {
  InferenceParams params;
  params.set_dynamic_size(false);
  params.set_max_batch_size(8);
  params.set_max_sequence_length(64);
  ProcessInferenceParams(&params);
  EXPECT_THAT(params.batch_sizes(), ElementsAre(8));
  EXPECT_THAT(params.sequence_lengths(), ElementsAre(64));
  // The has_ check proves that the field was written, not merely that it reads as true.
  EXPECT_TRUE(params.has_release_dynamic_tensors());
  EXPECT_TRUE(params.release_dynamic_tensors());
}

TEST(ProcessInferenceParamsTest, DynamicSizesKeepEmptyLists) {
  InferenceParams params;
  // With nothing set the message's defaults apply, and the lists stay empty because dynamic_size
  // reads as true.
  ProcessInferenceParams(&params);
  EXPECT_THAT(params.batch_sizes(), IsEmpty());
  EXPECT_THAT(params.sequence_lengths(), IsEmpty());
  EXPECT_EQ(params.max_batch_size(), 1);
  EXPECT_EQ(params.max_sequence_length(), 0);
  EXPECT_TRUE(params.release_dynamic_tensors());
}

TEST(ProcessInferenceParamsTest, ListsComeOutAscendingWithDuplicates) {
  InferenceParams params;
  params.set_dynamic_size(false);
  // 99 is absent from the given sizes, so a maximum added by mistake would show up at the end of
  // the sorted list.
  params.set_max_batch_size(99);
  for (int size : {4, 1, 4, 2}) params.add_batch_sizes(size);
  ProcessInferenceParams(&params);
  EXPECT_THAT(params.batch_sizes(), ElementsAre(1, 2, 4, 4));
  // One list given: the other stays empty, the maximum is not added.
  EXPECT_THAT(params.sequence_lengths(), IsEmpty());

  InferenceParams lengths;
  for (int length : {64, 16, 32}) lengths.add_sequence_lengths(length);
  ProcessInferenceParams(&lengths);
  EXPECT_THAT(lengths.sequence_lengths(), ElementsAre(16, 32, 64));
}

}  // namespace
}  // namespace translating::offline::translator::hybrid
