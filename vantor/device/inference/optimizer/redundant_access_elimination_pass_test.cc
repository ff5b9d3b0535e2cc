/*
 * Builds small blocks of loads, stores and discards on one 64-byte buffer, runs the pass and
 * checks which commands are left. Values to be stored are loaded from separate buffers, which
 * keeps those loads out of the chain under test. Each run is followed by block validation, so a
 * rewrite that leaves the block malformed fails as well.
 */
#include "vantor/device/inference/optimizer/redundant_access_elimination_pass.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vantor/device/inference/ir/data_movement_commands.h"
#include "vantor/device/inference/ir/ir_test_fixture.h"

namespace vantor {
namespace device {
namespace inference {
namespace {

using ::testing::ElementsAre;

class RedundantAccessTest : public IrTest {
 protected:
  void SetUp() override { memory_ = NewBuffer(64); }
  // The range [offset, offset + bytes) of memory_.
  std::shared_ptr<Buffer> Range(uint64_t offset, uint64_t bytes) {
    return *Buffer::Subspan(memory_, offset, bytes);
  }
  Value* Load(TensorAttr attr, uint64_t offset) {
    return LoadCommand::Append(&block_, attr, memory_, offset).value()->output(0);
  }
  StoreCommand* Store(Value* value, uint64_t offset, uint64_t bytes) {
    return *StoreCommand::Append(&block_, value, memory_, offset, bytes);
  }
  Value* Source(TensorAttr attr) {
    return LoadCommand::Append(&block_, attr, NewBuffer(64), 0).value()->output(0);
  }
  absl::Status Apply() {
    RETURN_IF_ERROR(BlockPass::Apply<RedundantAccessEliminationPass>(&block_));
    return block_.Validate();
  }
  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (Command* command : block_.commands()) {
      types.push_back(std::string(Command::TypeToString(command->type())));
    }
    return types;
  }

  const TensorAttr f6_{DataType::kFloat32, {2, 3}};
  std::shared_ptr<Buffer> memory_;
};

// The {2, 3} load turns into an identity and the {6} load into a reshape. Both read v directly,
// because the first load is neutered before the second one is resolved.
TEST_F(RedundantAccessTest, AReadBackBecomesAnIdentityOfTheStoredValue) {
  Value* v = Source(f6_);
  Store(v, 0, 24);
  Value* loaded = Load(f6_, 0);
  Value* flat = Load(TensorAttr(DataType::kFloat32, {6}), 0);
  ASSERT_TRUE(Apply().ok());
  EXPECT_THAT(Types(), ElementsAre("load", "store", "identity", "reshape"));
  EXPECT_EQ(loaded->definition()->input(0), v);
  EXPECT_EQ(flat->definition()->input(0), v);
}

// The second store overwrites bytes 0 to 24 and the discard ends bytes 32 to 56, so the first and
// third stores go. The loads that fed them stay, though nothing reads them now.
TEST_F(RedundantAccessTest, OverwrittenAndDiscardedStoresGo) {
  Store(Source(f6_), 0, 24);
  Store(Source(f6_), 0, 24);
  Store(Source(f6_), 32, 24);
  ASSERT_TRUE(DiscardCommand::Append(&block_, Range(32, 24)).ok());
  ASSERT_TRUE(Apply().ok());
  EXPECT_THAT(Types(), ElementsAre("load", "load", "store", "load", "discard"));
}

TEST_F(RedundantAccessTest, ReadBacksThatAreNotTheSameValueStay) {
  // A scalar fill, a partial overlap, and a read-back under another type,
  // quantisation or element count.
  Value* scalar = Source(TensorAttr(DataType::kFloat32, {}));
  Store(scalar, 0, 24);
  Load(f6_, 0);
  Store(Source(f6_), 32, 24);
  // Reads bytes 36 to 60 while the store wrote 32 to 56: they share 20 bytes, which is a partial
  // overlap.
  Load(f6_, 36);
  Store(Source(f6_), 0, 24);
  Load(TensorAttr(DataType::kInt32, {2, 3}), 0);
  Load(TensorAttr(DataType::kFloat32, {2, 3}, QuantizationParams(0, 0.5)), 0);
  Load(TensorAttr(DataType::kFloat32, {3}), 0);
  const std::vector<std::string> before = Types();
  absl::Status status = Apply();
  ASSERT_TRUE(status.ok()) << status;
  // The second store's scan ends at the load the scalar fill left in place.
  EXPECT_EQ(Types(), before);
}

// The first two loads read bytes 8 to 32 of one allocation. The third uses the same offset in
// another allocation, which has its own chain, so it finds nothing to reuse.
TEST_F(RedundantAccessTest, ASecondLoadReusesTheFirst) {
  Value* first = Load(f6_, 8);
  Value* second = Load(f6_, 8);
  Value* other = LoadCommand::Append(&block_, f6_, NewBuffer(64), 8).value()->output(0);
  ASSERT_TRUE(Apply().ok());
  EXPECT_EQ(second->definition()->type(), Command::Type::kIdentity);
  EXPECT_EQ(second->definition()->input(0), first);
  EXPECT_EQ(other->definition()->type(), Command::Type::kLoad);
}

}  // namespace
}  // namespace inference
}  // namespace device
}  // namespace vantor
