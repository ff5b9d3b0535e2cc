// Replays fuzz inputs without libFuzzer, through the targets compiled into
// this program:
//
//   tolva_fuzz_replay TARGET FILE_OR_DIRECTORY...
//
// The empty input first (libFuzzer starts every run with it), then each file
// named, and each file below each directory named, is handed once to the
// target in a buffer of exactly its size. Exits 2 for an unknown
// target, 1 when a path cannot be read, no input was found or a file of a
// target that reads transducers holds one that would never reach the
// reader (TOLVA_FUZZ_TRANSDUCER); a crashing input ends the process as it
// would the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "testing/fuzz/fuzz_support.h"

namespace {

bool RunFile(tolva_fuzz::internal::TargetFunction target,
             tolva_fuzz::TransducerOfInput transducer_of, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A copy of its own size, so that a read past the end leaves the buffer.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  if (transducer_of != nullptr) {
    const std::optional<std::string> transducer = transducer_of(copy.get(), bytes.size());
    if (transducer.has_value() && !tolva_fuzz::StartsAsTransducerFile(*transducer)) {
      std::cerr << path << " never reaches the transducer reader: the transducer the target "
                << "decodes from it does not start with the file magic\n";
      return false;
    }
  }
  target(copy.get(), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: " << argv[0] << " TARGET FILE_OR_DIRECTORY...\n";
    return 2;
  }
  const tolva_fuzz::internal::TargetFunction target = tolva_fuzz::internal::FindTarget(argv[1]);
  if (target == nullptr) {
    std::cerr << "no fuzz target " << argv[1] << " in this program\n";
    return 2;
  }
  const tolva_fuzz::TransducerOfInput transducer_of =
      tolva_fuzz::internal::FindTransducerOfInput(argv[1]);
  {
    std::unique_ptr<uint8_t[]> nothing(new uint8_t[0]);
    target(nothing.get(), 0);
  }
  size_t count = 0;
  for (int i = 2; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(root, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      if (error) {
        std::cerr << "cannot list " << root << ": " << error.message() << "\n";
        return 1;
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        if (!RunFile(target, transducer_of, file)) return 1;
        ++count;
      }
    } else {
      if (!RunFile(target, transducer_of, root)) return 1;
      ++count;
    }
  }
  if (count == 0) {
    std::cerr << "no inputs found\n";
    return 1;
  }
  std::cout << "replayed " << count << " inputs through " << argv[1] << "\n";
  return 0;
}
