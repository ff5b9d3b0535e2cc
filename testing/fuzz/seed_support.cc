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
  std::filesystem::create_directories(dir);
  WriteFileOrDie((dir / ("seed_" + name)).string(), bytes);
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
