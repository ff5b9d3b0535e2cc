// PrintAll of 10,000 registered int variables in the text format beside
// appending the same "name value\n" lines to a string: the cost of the
// registry sweep and the format against the text alone.
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "benchmark/benchmark.h"
#include "iobuffer/iobuffer.h"
#include "stats/io/exported_variable.h"

namespace {

constexpr int kPrintedVariables = 10000;

std::string PrintedVariableName(int i) { return absl::StrCat("bench_variable_", i); }

void BM_PrintAllText(benchmark::State& state) {
  std::vector<int> values(kPrintedVariables);
  std::vector<std::unique_ptr<ExportedVariable<int>>> variables;
  for (int i = 0; i < kPrintedVariables; ++i) {
    values[i] = i * 7;
    variables.push_back(
        std::make_unique<ExportedVariable<int>>(PrintedVariableName(i), nullptr, &values[i]));
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    IOBuffer out(8192, 0, 8192);
    ExportedVariableList::PrintAll(&out, ExportedVariableList::EMIT_VALUES);
    // Const: GCC 12 with ASan+UBSan can drop the store of a non-const
    // ("+m,r") DoNotOptimize operand that is read after the loop.
    const int64_t printed = out.readable();
    benchmark::DoNotOptimize(printed);
    bytes = printed;
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PrintAllText)->Unit(benchmark::kMicrosecond);

void BM_StrAppendSameLines(benchmark::State& state) {
  std::vector<std::string> names;
  std::vector<int> values(kPrintedVariables);
  for (int i = 0; i < kPrintedVariables; ++i) {
    names.push_back(PrintedVariableName(i));
    values[i] = i * 7;
  }
  for (auto _ : state) {
    std::string out;
    for (int i = 0; i < kPrintedVariables; ++i) {
      absl::StrAppend(&out, names[i], " ", values[i], "\n");
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_StrAppendSameLines)->Unit(benchmark::kMicrosecond);

}  // namespace
