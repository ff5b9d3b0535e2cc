// Deep directory trees for tests of code that walks or removes trees.
//
//   tolva_testing::MakeDeepTree(dir.Path("deep"), 2100);   // deep/d/d/.../d, a file "f" in each
//   {
//     tolva_testing::DescriptorLimit limit(64);  // 64 more descriptors than are open now
//     EXPECT_TRUE(RemoveEverything(dir.Path("deep")));
//   }
//
// MakeDeepTree holds at most two descriptors at a time, whatever the depth.
#ifndef TESTING_DEEP_TREE_H_
#define TESTING_DEEP_TREE_H_

#include <sys/resource.h>

#include <string>

namespace tolva_testing {

// Makes the directory `root` (its parent must exist) and `depth` directories
// "d" nested below it, with a file "f" in `root` and in each of them. False
// when any step fails.
bool MakeDeepTree(const std::string& root, int depth);

// Lowers the process's soft limit on open descriptors to those open now plus
// `headroom` while it lives, so that a walk that holds one descriptor per
// level fails with EMFILE however high the machine's limit is.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(int headroom);
  ~DescriptorLimit();
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_;
};

}  // namespace tolva_testing

#endif  // TESTING_DEEP_TREE_H_
