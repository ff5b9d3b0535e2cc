// Uri::Parse and PercentEncoder against liburiparser on model-file URIs.
//
// Our Parse also validates the scheme and decodes the authority, every path
// segment and the query into a map; liburiparser's parse only finds the part
// boundaries. BM_UriparserParseAndDecode adds the decoding (copy and
// unescape of each segment, dissected query) for a like-for-like figure.
#include <uriparser/Uri.h>

#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "search/common/ostrand_uri/percent_encoder.h"
#include "search/common/ostrand_uri/uri.h"

namespace {

using search_common::PercentEncoder;
using search_common::ostrand_uri::Uri;

// Allocated once and never deleted, so no destructor runs at exit. The benchmarks index the list
// with state.range(0), so their DenseRange(0, 2) has to grow when a URI is added.
const std::vector<std::string>& BenchmarkUris() {
  static const auto* uris = new std::vector<std::string>{
      "file:/data/Library/Application%20Support/com.ostrand.tolva.nl.translate/"
      "de_en___TOLVA_DEFAULT/dict.de_en_25/merged_dict_de_en_25_both.bin",
      "file:///var/mobile/models/ja_en/translation_model.pb",
      "s://host.example/a/b%2Fc/d?name=value&x=1#transform=zip",
  };
  return *uris;
}

void BM_UriParse(benchmark::State& state) {
  const std::string& text = BenchmarkUris()[state.range(0)];
  for (auto _ : state) {
    // The result is destroyed in each round, so the timing includes freeing the decoded strings
    // and containers.
    absl::StatusOr<Uri> uri = Uri::Parse(text);
    benchmark::DoNotOptimize(uri);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_UriParse)->DenseRange(0, 2);

void BM_UriparserParse(benchmark::State& state) {
  const std::string& text = BenchmarkUris()[state.range(0)];
  for (auto _ : state) {
    UriUriA uri;
    const char* error = nullptr;
    // On success uri holds pointers into text and list nodes allocated for the path. So text must
    // outlive uri, and the members are freed in each round, within the timed loop.
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &error) !=
        URI_SUCCESS) {
      state.SkipWithError("uriparser refused the URI");
      // SkipWithError() does not leave the loop by itself.
      break;
    }
    benchmark::DoNotOptimize(uri);
    uriFreeUriMembersA(&uri);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_UriparserParse)->DenseRange(0, 2);

void BM_UriparserParseAndDecode(benchmark::State& state) {
  const std::string& text = BenchmarkUris()[state.range(0)];
  for (auto _ : state) {
    UriUriA uri;
    const char* error = nullptr;
    if (uriParseSingleUriExA(&uri, text.data(), text.data() + text.size(), &error) !=
        URI_SUCCESS) {
      state.SkipWithError("uriparser refused the URI");
      break;
    }
    std::vector<std::string> segments;
    for (UriPathSegmentA* s = uri.pathHead; s != nullptr; s = s->next) {
      // The segment is copied because uriparser unescapes in place and uri still points into the
      // shared input. The call returns the position of the new terminating NUL, and the resize
      // drops what lies behind it: "Application%20Support" shrinks from 21 to 19 characters.
      segments.emplace_back(s->text.first, s->text.afterLast);
      char* end = const_cast<char*>(
          uriUnescapeInPlaceExA(segments.back().data(), URI_FALSE, URI_BR_DONT_TOUCH));
      segments.back().resize(end - segments.back().data());
    }
    std::string host;
    if (uri.hostText.first != nullptr) host.assign(uri.hostText.first, uri.hostText.afterLast);
    uriUnescapeInPlaceExA(host.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    UriQueryListA* query = nullptr;
    int items = 0;
    // Only the third URI has a query; for the others query stays null. The dissected list is
    // allocated separately from uri, so each needs its own free call below.
    if (uri.query.first != nullptr) {
      uriDissectQueryMallocExA(&query, &items, uri.query.first, uri.query.afterLast, URI_FALSE,
                               URI_BR_DONT_TOUCH);
    }
    benchmark::DoNotOptimize(segments);
    benchmark::DoNotOptimize(host);
    uriFreeQueryListA(query);
    uriFreeUriMembersA(&uri);
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_UriparserParseAndDecode)->DenseRange(0, 2);

// 4 KiB of path-like text, one byte in eight escaped.
std::string PathLikeText() {
  std::string text;
  // Ends at exactly 4096 bytes: 4016 rounds plus 80 slashes. The 502 spaces and the slashes are
  // all escaped by kUnreservedEncoder, so the encoded text has 4096 + 2 * 582 = 5260 bytes.
  for (int i = 0; text.size() < 4096; ++i) {
    text += (i % 8 == 7) ? ' ' : static_cast<char>('a' + i % 26);
    if (i % 50 == 49) text += '/';
  }
  return text;
}

// liburiparser escapes everything but letters, digits and "-._~".
constexpr PercentEncoder kUnreservedEncoder = PercentEncoder::EscapingAllBut("-._~");

void BM_PercentEncode(benchmark::State& state) {
  const std::string text = PathLikeText();
  std::string buffer;
  for (auto _ : state) {
    // The text contains spaces, so this measures real escaping and not the early return of the
    // input. Keeping buffer outside the loop lets its storage be reused.
    benchmark::DoNotOptimize(kUnreservedEncoder.EncodeWithBuffer(text, &buffer));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_PercentEncode);

void BM_UriparserEscape(benchmark::State& state) {
  const std::string text = PathLikeText();
  // Room for the worst case, three characters for each byte plus the terminating NUL: 3 * 4096 + 1
  // = 12289. A factor of three is enough because the call below leaves line-break normalization
  // off.
  std::string buffer(3 * text.size() + 1, '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(uriEscapeExA(text.data(), text.data() + text.size(), buffer.data(),
                                          URI_FALSE, URI_FALSE));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_UriparserEscape);

void BM_PercentDecode(benchmark::State& state) {
  const std::string encoded = kUnreservedEncoder.Encode(PathLikeText());
  std::string buffer;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PercentEncoder::DecodeWithBuffer(encoded, &buffer));
  }
  // Counts the encoded bytes, 5260 a round, whereas the encoding benchmarks count the 4096 plain
  // ones.
  state.SetBytesProcessed(state.iterations() * encoded.size());
}
BENCHMARK(BM_PercentDecode);

// The copy keeps the input intact between rounds, as our decoder does.
void BM_UriparserUnescape(benchmark::State& state) {
  const std::string encoded = kUnreservedEncoder.Encode(PathLikeText());
  std::string buffer;
  for (auto _ : state) {
    // Without this, rounds after the first would find text that is already unescaped.
    buffer.assign(encoded);
    benchmark::DoNotOptimize(uriUnescapeInPlaceExA(buffer.data(), URI_FALSE, URI_BR_DONT_TOUCH));
  }
  state.SetBytesProcessed(state.iterations() * encoded.size());
}
BENCHMARK(BM_UriparserUnescape);

}  // namespace
