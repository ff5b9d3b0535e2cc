// What the seed writers share. Each writer sits in a fuzz/ folder beside the
// targets it serves (`*_seeds.cc`, listed with tolva_fuzz_seeds() in that
// folder's CMakeLists.txt) and registers itself with TOLVA_FUZZ_SEEDS; the
// program tolva_fuzz_seeds (`tools/fuzz seeds`) runs every writer.
//
//   TOLVA_FUZZ_SEEDS(ZipSeeds) {
//     tolva_fuzz::Seed("file/zip", "zip_extractor_fuzzer", "stored", bytes);
//   }
//
// Writers are compiled in unity batches: helpers in anonymous namespaces need
// names no other writer uses.
#ifndef TESTING_FUZZ_SEED_SUPPORT_H_
#define TESTING_FUZZ_SEED_SUPPORT_H_

#include <string>

#include "google/protobuf/message_lite.h"
#include "testing/packages/zip_writer.h"

namespace tolva_fuzz {

// The source tree that seeds are written into; set once by the program.
void SetSeedSourceDir(const std::string& dir);

// Writes seed_<name> of the target whose fuzz folder is `folder` (relative
// to the source tree) into its committed corpus folder; exits when that
// folder does not exist or the write fails.
void Seed(const std::string& folder, const std::string& target, const std::string& name,
          const std::string& bytes);

// The folder whose fuzz targets a writer serves: the one that holds the
// writer's fuzz/ folder, relative to the source tree. Writers pass
// TOLVA_SEED_FOLDER rather than spelling the path, so that it follows the
// writer when a folder moves.
std::string WriterFolder(const char* writer_file);
#define TOLVA_SEED_FOLDER (::tolva_fuzz::WriterFolder(__FILE__))

// Map fields in key order, so that seeds are written the same each time.
std::string DeterministicBytes(const google::protobuf::MessageLite& message);

// The archive of `entries`; exits on failure.
std::string Zip(const tolva_testing::ZipEntries& entries, bool compress = true);

using SeedWriter = void (*)();
bool RegisterSeedWriter(const char* name, SeedWriter writer);
// Runs every registered writer, in the order of their names.
void RunSeedWriters();

}  // namespace tolva_fuzz

#define TOLVA_FUZZ_SEEDS(name)                                          \
  static void TolvaFuzzSeeds_##name();                                  \
  [[maybe_unused]] static const bool tolva_fuzz_seeds_registered_##name = \
      ::tolva_fuzz::RegisterSeedWriter(#name, &TolvaFuzzSeeds_##name);  \
  static void TolvaFuzzSeeds_##name()

#endif  // TESTING_FUZZ_SEED_SUPPORT_H_
