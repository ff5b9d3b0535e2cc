#include "testing/fuzz/seed_support.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "absl/status/statusor.h"
#include "google/protobuf/io/coded_stream.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "testing/fuzz/fuzz_support.h"

namespace tolva_fuzz {
namespace {

std::filesystem::path& SourceDir() {
  static auto* dir = new std::filesystem::path();
  return *dir;
}

std::map<std::string, SeedWriter>& Writers() {
  static auto* writers = new std::map<std::string, SeedWriter>();
  return *writers;
}

}  // namespace

void SetSeedSourceDir(const std::string& dir) { SourceDir() = dir; }

void Seed(const std::string& folder, const std::string& target, const std::string& name,
          const std::string& bytes) {
  const std::filesystem::path dir = SourceDir() / folder / "fuzz" / "corpus" / target;
  // Every target's corpus folder is committed (the build refuses a target
  // without one), so a missing folder is a writer naming the wrong place,
  // such as a folder's path from before a move: never create it.
  std::error_code error;
  if (!std::filesystem::is_directory(dir, error)) {
    std::cerr << "seed writer for " << target << " names " << dir.string()
              << ", which is not a fuzz target's corpus folder\n";
    std::exit(1);
  }
  WriteFileOrDie((dir / ("seed_" + name)).string(), bytes);
}

std::string WriterFolder(const char* writer_file) {
  // The compiler may name the file from the build folder ("../../x/fuzz/y.cc")
  // or absolutely: try each tail of the path against the source tree.
  const std::string path = std::filesystem::path(writer_file).lexically_normal().string();
  const size_t fuzz = path.rfind("/fuzz/");
  if (fuzz != std::string::npos) {
    std::string folder = path.substr(0, fuzz);
    for (;;) {
      std::error_code error;
      if (!folder.empty() && folder[0] != '.' && folder[0] != '/' &&
          std::filesystem::is_directory(SourceDir() / folder / "fuzz" / "corpus", error)) {
        return folder;
      }
      const size_t slash = folder.find('/');
      if (slash == std::string::npos) break;
      folder.erase(0, slash + 1);
    }
  }
  std::cerr << "seed writer " << writer_file << " lies in no fuzz/ folder of "
            << SourceDir().string() << "\n";
  std::exit(1);
}

std::string DeterministicBytes(const google::protobuf::MessageLite& message) {
  std::string out;
  {
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return out;
}

std::string Zip(const tolva_testing::ZipEntries& entries, bool compress) {
  absl::StatusOr<std::string> bytes = tolva_testing::ZipBytes(entries, compress);
  if (!bytes.ok()) {
    std::cerr << bytes.status() << "\n";
    std::exit(1);
  }
  return *bytes;
}

bool RegisterSeedWriter(const char* name, SeedWriter writer) {
  Writers()[name] = writer;
  return true;
}

void RunSeedWriters() {
  for (const auto& [name, writer] : Writers()) writer();
}

}  // namespace tolva_fuzz
