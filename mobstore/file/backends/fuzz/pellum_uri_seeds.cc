// Seed inputs of pellum_uri_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"

TOLVA_FUZZ_SEEDS(PellumUriSeeds) {
  auto pellum_uri = [](const std::string& name, const std::string& text) {
    tolva_fuzz::Seed("mobstore/file/backends", "pellum_uri_fuzzer", name, text);
  };
  pellum_uri("uri", "pellum://com.example.app/files/models/me/a%20b.bin#transform=zip");
  pellum_uri("no_authority", "pellum:/files/m/me/dir/");
  pellum_uri("dot_segment", "pellum:/files/m/me/%2E%2E/x");
  pellum_uri("path", "/app/files/m/me/dir/a.bin");
}
