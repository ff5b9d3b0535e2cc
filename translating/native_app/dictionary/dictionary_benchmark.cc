// One sentence at a time through a dictionary manager loaded with the
// generated de->en demo package, in the request form the SDK sends and in
// the batch form.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "schemas/offline_service.pb.h"
#include "testing/demo_package/demo_package.h"
#include "testing/scratch_dir.h"
#include "translating/native_app/dictionary/dictionary.h"

namespace {

namespace md = translating::native_app::mergeddict;

// The demo package unpacked and loaded once for every benchmark; the
// unpacked files go with the process.
md::DictionaryManager* DemoManager() {
  static tolva_testing::ScratchDir* const dir = new tolva_testing::ScratchDir();
  static const bool removed_at_exit = [] {
    std::atexit([] { delete dir; });
    return true;
  }();
  (void)removed_at_exit;
  static md::DictionaryManager* const manager = [] {
    auto* loaded = new md::DictionaryManager();
    md::ExtractedDictionaryInfo info;
    const std::string out = dir->Path("unpacked");
    std::filesystem::create_directories(out);
    if (!tolva_testing::WriteDemoPackage(dir->Path("zip")).ok() ||
        md::ExtractDictionaryZipFile(
            out, dir->Path(std::string("zip/") + tolva_testing::kDemoPackageFile), &info) !=
            md::DICT_ERR_OK) {
      return loaded;
    }
    translating::offline::service::DictSpec spec;
    spec.set_source_language("de");
    spec.set_target_language("en");
    spec.set_dictionary_dir(info.dict_dir);
    loaded->LoadDictionary(spec);
    return loaded;
  }();
  return manager;
}

const char* const kSentences[] = {"Das Haus ist klein.", "Hallo", "Guten Morgen"};

void BM_DoTranslateRequest(benchmark::State& state) {
  md::DictionaryManager* manager = DemoManager();
  if (!manager->FullyLoaded()) {
    state.SkipWithError("the demo package did not load");
    return;
  }
  translating::offline::service::TranslateRequest request;
  request.set_text(kSentences[state.range(0)]);
  request.set_split_into_sentences(true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager->DoTranslate(request));
  }
  state.SetLabel(kSentences[state.range(0)]);
}
BENCHMARK(BM_DoTranslateRequest)->DenseRange(0, 2);

void BM_DoTranslateBatchOfOne(benchmark::State& state) {
  md::DictionaryManager* manager = DemoManager();
  if (!manager->FullyLoaded()) {
    state.SkipWithError("the demo package did not load");
    return;
  }
  const std::vector<absl::string_view> inputs = {kSentences[0]};
  std::vector<std::string> outputs;
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager->DoTranslate(inputs, nullptr, 1, &outputs));
  }
}
BENCHMARK(BM_DoTranslateBatchOfOne);

}  // namespace
