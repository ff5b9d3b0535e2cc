// ScratchDir: a fresh directory for one test, removed with everything in it
// when the object goes. OpenDescriptorCount: how many descriptors the process
// holds, for tests that check that nothing leaks one.
//
//   tolva_testing::ScratchDir dir;
//   std::string model = dir.Write("de_en/model.bin", "bytes");   // its path
//   int before = tolva_testing::OpenDescriptorCount();
#ifndef TESTING_SCRATCH_DIR_H_
#define TESTING_SCRATCH_DIR_H_

#include <filesystem>
#include <string>

namespace tolva_testing {

class ScratchDir {
 public:
  // Under the system's temporary directory, named after the process.
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `relative` below the directory, as text.
  std::string Path(const std::string& relative) const;
  // Writes `bytes` to `relative`, making its parents; returns its path.
  std::string Write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// Entries of /proc/self/fd, less the one the listing itself holds.
int OpenDescriptorCount();

}  // namespace tolva_testing

#endif  // TESTING_SCRATCH_DIR_H_
