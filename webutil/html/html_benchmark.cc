// Escaping and standard decoding of 1 MB of HTML-like text, beside GLib's
// g_markup_escape_text on the same bytes.
#include <glib.h>

#include <string>

#include "benchmark/benchmark.h"
#include "webutil/html/html.h"

namespace {

// Text with tags, quotes, named and numeric references in a realistic mix.
const std::string& Html() {
  // Built on the first call and never freed, so no destructor runs at exit. The benchmarks share
  // it and fetch it before their timed loops.
  static const std::string* const text = [] {
    const std::string piece =
        "<p class=\"note\">Caf&eacute; &amp; cr&egrave;me &lt;b&gt; "
        "it's &#8364;5 &notin; &NotEqualTilde; plain words of a sentence.</p>\n";
    // Whole pieces are appended until the size reaches 1 << 20, so the text ends with a complete
    // piece and passes that size by less than one.
    auto* s = new std::string;
    while (s->size() < (1 << 20)) s->append(piece);
    return s;
  }();
  return *text;
}

void BM_EscapeString(benchmark::State& state) {
  const std::string& in = Html();
  // Kept outside the loop so that later iterations can reuse its capacity.
  std::string out;
  for (auto _ : state) {
    webutil::html::EscapeString(in, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * in.size());
}
BENCHMARK(BM_EscapeString);

void BM_GlibMarkupEscapeText(benchmark::State& state) {
  const std::string& in = Html();
  for (auto _ : state) {
    gchar* out = g_markup_escape_text(in.data(), static_cast<gssize>(in.size()));
    benchmark::DoNotOptimize(out);
    // GLib allocates the result and the caller owns it, so the cost of freeing is part of the
    // timing.
    g_free(out);
  }
  state.SetBytesProcessed(state.iterations() * in.size());
}
BENCHMARK(BM_GlibMarkupEscapeText);

void BM_UnescapeData(benchmark::State& state) {
  const std::string& in = Html();
  for (auto _ : state) {
    std::string out = webutil::html::UnescapeData(in);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * in.size());
}
BENCHMARK(BM_UnescapeData);

}  // namespace
