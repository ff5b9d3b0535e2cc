// make_demo_package OUTDIR: writes OUTDIR/de_en.zip, en_es.zip, en_fr.zip,
// en_ru.zip, en_ja.zip, en_ko.zip and en_zh.zip, the demo packages
// (testing/packages/demo_package/demo_package.h).
#include <cstdio>

#include "absl/status/status.h"
#include "testing/packages/demo_package/demo_package.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argc > 0 ? argv[0] : "make_demo_package");
    return 2;
  }
  const absl::Status status = tolva_testing::WriteDemoPackage(argv[1]);
  if (!status.ok()) {
    std::fprintf(stderr, "make_demo_package: %s\n", status.ToString().c_str());
    return 1;
  }
  return 0;
}
