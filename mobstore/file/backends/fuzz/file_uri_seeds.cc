// Seed inputs of file_uri_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(FileUriSeeds) {
  auto file_uri = [](const std::string& name, const std::string& text) {
    Seed("mobstore/file/backends", "file_uri_fuzzer", name, text);
  };
  file_uri("path", "/data/Application Support//a.bin");
  file_uri("uri", "file:///var/x/%2F/y/#transform=zip");
  file_uri("other", "fd:3");
}
