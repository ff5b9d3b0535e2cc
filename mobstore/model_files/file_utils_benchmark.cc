// FileUtils::ReadMemoryMap over many model files held at once, against bare
// open/fstat/mmap/close. The counters show the descriptors the process holds
// while every file is mapped: the same as before, whatever the file count.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "mobstore/model_files/file_utils.h"

namespace {

namespace fs = std::filesystem;
using translating::offline::mobstore::FileUtils;

// Counts the entries of /proc/self/fd. The iterator holds a descriptor of its own while it walks,
// and that one is listed too, hence the subtraction: with three descriptors open the loop sees
// four and the result is 3.
int DescriptorsHeld() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count - 1;
}

// Directories of model files, removed when the program ends.
struct ModelFileSets {
  ~ModelFileSets() {
    // The overload taking an error code is used so that a failed removal does not throw out of a
    // destructor.
    std::error_code ignored;
    for (const fs::path& dir : dirs) fs::remove_all(dir, ignored);
  }
  std::vector<std::pair<int, std::vector<std::string>>> sets;
  std::vector<fs::path> dirs;
};

// `count` files of 16 KiB under one directory, made once per count.
const std::vector<std::string>& ModelFiles(int count) {
  static ModelFileSets made;
  for (const auto& [n, files] : made.sets) {
    if (n == count) return files;
  }
  // The process id keeps simultaneous runs apart, and the count keeps the sets of one run apart.
  const fs::path dir = fs::temp_directory_path() /
                       ("tolva_map_benchmark_" + std::to_string(getpid()) + "_" +
                        std::to_string(count));
  fs::create_directories(dir);
  // Recorded before any file is written, so cleanup also covers a partly filled directory.
  made.dirs.push_back(dir);
  std::vector<std::string> files;
  const std::string bytes(16384, 'm');
  for (int i = 0; i < count; ++i) {
    files.push_back((dir / ("model_" + std::to_string(i) + ".bin")).string());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // anything maps it.
    std::ofstream(files.back(), std::ios::binary) << bytes;
  }
  made.sets.emplace_back(count, std::move(files));
  return made.sets.back().second;
}

void BM_ReadMemoryMapManyFiles(benchmark::State& state) {
  const std::vector<std::string>& files = ModelFiles(state.range(0));
  FileUtils* utils = FileUtils::GetInstance();
  // Taken after the files and the instance exist, so their setup cannot show up as a difference.
  const int before = DescriptorsHeld();
  int held = before;
  for (auto _ : state) {
    // Declared inside the loop: every mapping of a round is held at once, then released before the
    // next round. The unmapping is thus part of the measured time, as it is in the bare version.
    std::vector<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> regions;
    regions.reserve(files.size());
    for (const std::string& file : files) {
      absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> region =
          utils->ReadMemoryMap(file);
      if (!region.ok()) {
        state.SkipWithError("ReadMemoryMap failed");
        return;
      }
      regions.push_back(*std::move(region));
    }
    // Walking /proc is slow beside a mapping, so it is left out of the timing. It has to happen
    // here, while `regions` is still alive.
    state.PauseTiming();
    held = DescriptorsHeld();
    state.ResumeTiming();
  }
  state.counters["files"] = files.size();
  state.counters["fds_before"] = before;
  state.counters["fds_while_mapped"] = held;
  // One item is one file, which makes the rates for 64 and 4096 files comparable.
  state.SetItemsProcessed(state.iterations() * files.size());
}
BENCHMARK(BM_ReadMemoryMapManyFiles)->Arg(64)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The system calls alone: open, fstat, mmap, close; munmap at the end.
void BM_BareMmapManyFiles(benchmark::State& state) {
  const std::vector<std::string>& files = ModelFiles(state.range(0));
  for (auto _ : state) {
    std::vector<std::pair<void*, size_t>> maps;
    maps.reserve(files.size());
    for (const std::string& file : files) {
      const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st;
      fstat(fd, &st);
      void* address = mmap(nullptr, st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
      // Closing right after mmap leaves the mapping valid, so this baseline also holds no
      // descriptor per file.
      close(fd);
      maps.emplace_back(address, st.st_size);
    }
    for (const auto& [address, size] : maps) munmap(address, size);
  }
  state.SetItemsProcessed(state.iterations() * files.size());
}
BENCHMARK(BM_BareMmapManyFiles)->Arg(64)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
