// One sentence at a time through a dictionary manager loaded with a
// generated demo package: de->en (neural) in the request form the SDK sends
// and in the batch form, en->es (phrase-based) in the request form, whose
// budget is 30 ms a sentence, and fr->en (the embedded pipeline model)
// taking turns with de->en in the request form, whose budget is 0.5 ms and
// 1.25 times de->en's; a text of 2,000 words, a fifth of them unknown, with
// U+200B between them beside the same text with spaces, de->en, fr->en and
// ja->en, whose budget is 1.3 times the spaced text; and a start
// of de->en (load and first sentence) with a German vocabulary of about
// 4 MiB beside one with the demo package, whose budget is 1 s.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "base/system/sysinfo.h"
#include "benchmark/benchmark.h"
#include "schemas/offline_service.pb.h"
#include "testing/packages/demo_package/demo_package.h"
#include "testing/fixtures/scratch_dir.h"
#include "translating/native_app/dictionary/dictionary.h"

namespace {

namespace md = translating::native_app::mergeddict;

// The demo packages unpacked once and loaded once for every benchmark; the
// unpacked files go with the process.
md::DictionaryManager* DemoManager(const char* zip_file, const char* source,
                                   const char* target) {
  static tolva_testing::ScratchDir* const dir = new tolva_testing::ScratchDir();
  static const bool written = [] {
    std::atexit([] { delete dir; });
    return tolva_testing::WriteDemoPackage(dir->Path("zip")).ok();
  }();
  auto* loaded = new md::DictionaryManager();
  md::ExtractedDictionaryInfo info;
  const std::string out = dir->Path(std::string("unpacked_") + source);
  std::filesystem::create_directories(out);
  if (!written || md::ExtractDictionaryZipFile(out, dir->Path(std::string("zip/") + zip_file),
                                               &info) != md::DICT_ERR_OK) {
    return loaded;
  }
  translating::offline::service::DictSpec spec;
  spec.set_source_language(source);
  spec.set_target_language(target);
  spec.set_dictionary_dir(info.dict_dir);
  loaded->LoadDictionary(spec);
  return loaded;
}

md::DictionaryManager* DemoManager() {
  static md::DictionaryManager* const manager =
      DemoManager(tolva_testing::kDemoPackageFile, "de", "en");
  return manager;
}

md::DictionaryManager* EnEsManager() {
  static md::DictionaryManager* const manager =
      DemoManager(tolva_testing::kDemoEnEsPackageFile, "en", "es");
  return manager;
}

md::DictionaryManager* FrEnManager() {
  static md::DictionaryManager* const manager =
      DemoManager(tolva_testing::kDemoEnFrPackageFile, "fr", "en");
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

// Each sentence with its translation, checked before timing.
const char* const kEnEsSentences[][2] = {
    {"The house is small.", "La casa es peque\xC3\xB1" "a."},
    {"The red house.", "La casa roja."},
    {"The house is xyzzy.", "La casa es xyzzy."},
    {"The white dog is big.", "El perro blanco es grande."}};

// Each sentence through the phrase decoder with the language model.
void BM_DoTranslateEnEs(benchmark::State& state) {
  md::DictionaryManager* manager = EnEsManager();
  if (!manager->FullyLoaded()) {
    state.SkipWithError("the en_es demo package did not load");
    return;
  }
  const auto& [english, spanish] = kEnEsSentences[state.range(0)];
  translating::offline::service::TranslateRequest request;
  request.set_text(english);
  request.set_split_into_sentences(true);
  if (manager->DoTranslate(request).translation() != spanish) {
    state.SkipWithError("the sentence is not translated as expected");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager->DoTranslate(request));
  }
  state.SetLabel(english);
}
BENCHMARK(BM_DoTranslateEnEs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The demo sentence fr->en and de->en in turn, each translation timed in
// the thread's CPU time, so that both meet the same state of the process
// and the same load; fr_en_ms and de_en_ms are the means per translation.
void BM_DoTranslateFrEnBesideDeEn(benchmark::State& state) {
  // As in tolva-app: the packaged Abseil's lock-order graph, updated at
  // every lock, is for tests (it stays off for the rest of the process).
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  md::DictionaryManager* french = FrEnManager();
  md::DictionaryManager* german = DemoManager();
  if (!french->FullyLoaded() || !german->FullyLoaded()) {
    state.SkipWithError("a demo package did not load");
    return;
  }
  translating::offline::service::TranslateRequest fr_request, de_request;
  fr_request.set_text("La maison est petite.");
  fr_request.set_split_into_sentences(true);
  de_request.set_text("Das Haus ist klein.");
  de_request.set_split_into_sentences(true);
  if (french->DoTranslate(fr_request).translation() != "The house is small." ||
      german->DoTranslate(de_request).translation() != "The house is small.") {
    state.SkipWithError("the sentence is not translated as expected");
    return;
  }
  absl::Duration fr_time, de_time;
  for (auto _ : state) {
    const absl::Duration start = base::ThreadCPUUsage();
    benchmark::DoNotOptimize(french->DoTranslate(fr_request));
    const absl::Duration middle = base::ThreadCPUUsage();
    benchmark::DoNotOptimize(german->DoTranslate(de_request));
    const absl::Duration end = base::ThreadCPUUsage();
    fr_time += middle - start;
    de_time += end - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["fr_en_ms"] = absl::ToDoubleMilliseconds(fr_time) / iterations;
  state.counters["de_en_ms"] = absl::ToDoubleMilliseconds(de_time) / iterations;
  state.counters["ratio"] =
      de_time > absl::ZeroDuration() ? absl::FDivDuration(fr_time, de_time) : 0.0;
}
BENCHMARK(BM_DoTranslateFrEnBesideDeEn)->Unit(benchmark::kMillisecond);

md::DictionaryManager* JaEnManager() {
  static md::DictionaryManager* const manager =
      DemoManager(tolva_testing::kDemoEnJaPackageFile, "ja", "en");
  return manager;
}

// A neural direction, its manager, the package's (source, English) words and
// syllables of its script from which words it does not know are made.
struct SpacedDirection {
  const char* name;
  md::DictionaryManager* (*manager)();
  const std::vector<std::pair<std::string, std::string>>& (*lexicon)();
  std::vector<std::string> syllables;
};
const SpacedDirection kSpacedDirections[] = {
    {"de->en", DemoManager, tolva_testing::DemoLexicon,
     {"bra", "kel", "mon", "tis", "gur", "fen", "lo", "zan", "pri", "dok"}},
    {"fr->en", FrEnManager, tolva_testing::FrEnLexicon,
     {"bra", "kel", "mon", "tis", "gur", "fen", "lo", "zan", "pri", "dok"}},
    {"ja->en", JaEnManager, tolva_testing::JaEnLexicon,
     {"\u30CC", "\u30DA", "\u30ED", "\u30AE", "\u30B6", "\u30E2", "\u30B1", "\u30DB",
      "\u30C4", "\u30D3"}},
};

// Word `n` of a thousand the direction does not know: three syllables, a
// third of them capitalised (as names are), none of them a word of the
// package.
std::string UnknownWord(const SpacedDirection& direction, size_t n) {
  const std::vector<std::string>& s = direction.syllables;
  std::string word = absl::StrCat(s[n % 10], s[n / 10 % 10], s[n / 100 % 10]);
  if (n % 3 == 0) word[0] = absl::ascii_toupper(word[0]);
  return word;
}

// 2,000 words, eight to a sentence, the words of a sentence parted by
// `between`; sentences end with "." and a space. A fifth of the words are
// words the direction does not know, as in ordinary text, and the others
// the package's words in turn.
std::string TwoThousandWords(const SpacedDirection& direction, absl::string_view between) {
  const std::vector<std::pair<std::string, std::string>>& lexicon = direction.lexicon();
  std::string text;
  for (size_t i = 1; i <= 2000; ++i) {
    absl::StrAppend(&text,
                    i % 5 == 0 ? UnknownWord(direction, i) : lexicon[i % lexicon.size()].first,
                    i == 2000 ? "." : (i % 8 == 0 ? ". " : between));
  }
  return text;
}

// The text with U+200B between the words of each sentence and the same text
// with spaces in turn, each translation timed in the thread's CPU time:
// spaced_ms and zwsp_ms are the means per translation, ratio zwsp over
// spaced. Both must answer alike.
void BM_ZeroWidthSpacedTextBesideSpaced(benchmark::State& state) {
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  const SpacedDirection& direction = kSpacedDirections[state.range(0)];
  md::DictionaryManager* manager = direction.manager();
  if (!manager->FullyLoaded()) {
    state.SkipWithError("the demo package did not load");
    return;
  }
  translating::offline::service::TranslateRequest spaced, marked;
  spaced.set_text(TwoThousandWords(direction, " "));
  spaced.set_split_into_sentences(true);
  marked.set_text(TwoThousandWords(direction, "\u200B"));
  marked.set_split_into_sentences(true);
  const std::string answer = manager->DoTranslate(spaced).translation();
  if (answer.empty() || manager->DoTranslate(marked).translation() != answer) {
    state.SkipWithError("the text with U+200B does not answer as the text with spaces");
    return;
  }
  absl::Duration spaced_time, marked_time;
  for (auto _ : state) {
    const absl::Duration start = base::ThreadCPUUsage();
    benchmark::DoNotOptimize(manager->DoTranslate(spaced));
    const absl::Duration middle = base::ThreadCPUUsage();
    benchmark::DoNotOptimize(manager->DoTranslate(marked));
    const absl::Duration end = base::ThreadCPUUsage();
    spaced_time += middle - start;
    marked_time += end - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["spaced_ms"] = absl::ToDoubleMilliseconds(spaced_time) / iterations;
  state.counters["zwsp_ms"] = absl::ToDoubleMilliseconds(marked_time) / iterations;
  state.counters["ratio"] = spaced_time > absl::ZeroDuration()
                                ? absl::FDivDuration(marked_time, spaced_time)
                                : 0.0;
  state.SetLabel(direction.name);
}
BENCHMARK(BM_ZeroWidthSpacedTextBesideSpaced)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
// A start: the de->en direction loaded into a new manager and its first
// sentence translated, with the demo package and with one whose German
// vocabulary is about 4 MiB (4,000 more words of 1,000 bytes, which its
// models take) in turn, each timed in the thread's CPU time; demo_ms and
// large_ms are the means per start, ratio large over demo. The target is a
// start within 1 s.
void BM_StartWithALargeVocabularyBesideTheDemo(benchmark::State& state) {
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
  static tolva_testing::ScratchDir* const dir = new tolva_testing::ScratchDir();
  static const std::vector<std::string>* const dictionaries = [] {
    auto* paths = new std::vector<std::string>;
    const std::pair<const char*, absl::StatusOr<tolva_testing::ZipEntries>> packages[] = {
        {"demo", tolva_testing::DemoPackageEntries()},
        {"large", tolva_testing::LargeVocabularyDemoPackageEntries(4'000, 1'000)}};
    for (const auto& [name, entries] : packages) {
      if (!entries.ok()) return paths;
      for (const tolva_testing::ZipEntry& entry : *entries) {
        if (absl::EndsWith(entry.name, "/")) continue;
        dir->Write(absl::StrCat(name, "/", entry.name), entry.data);
      }
      paths->push_back(dir->Path(absl::StrCat(name, "/", tolva_testing::kDemoDictionaryDir)));
    }
    return paths;
  }();
  if (dictionaries->size() != 2) {
    state.SkipWithError("the packages could not be written");
    return;
  }
  translating::offline::service::TranslateRequest request;
  request.set_text("Das Haus ist klein.");
  request.set_split_into_sentences(true);
  absl::Duration times[2];
  for (auto _ : state) {
    for (int package = 0; package < 2; ++package) {
      const absl::Duration start = base::ThreadCPUUsage();
      md::DictionaryManager manager;
      translating::offline::service::DictSpec spec;
      spec.set_source_language("de");
      spec.set_target_language("en");
      spec.set_dictionary_dir((*dictionaries)[package]);
      if (manager.LoadDictionary(spec) != md::DICT_ERR_OK ||
          manager.DoTranslate(request).translation() != "The house is small.") {
        state.SkipWithError("a start did not translate");
        return;
      }
      times[package] += base::ThreadCPUUsage() - start;
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["demo_ms"] = absl::ToDoubleMilliseconds(times[0]) / iterations;
  state.counters["large_ms"] = absl::ToDoubleMilliseconds(times[1]) / iterations;
  state.counters["ratio"] =
      times[0] > absl::ZeroDuration() ? absl::FDivDuration(times[1], times[0]) : 0.0;
}
BENCHMARK(BM_StartWithALargeVocabularyBesideTheDemo)->Unit(benchmark::kMillisecond);

}  // namespace
