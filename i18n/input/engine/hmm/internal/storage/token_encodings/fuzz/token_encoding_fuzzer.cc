// Token encodings from outside bytes: the first byte picks the encoding
// ("UnicodeBlockEncoding" when even, "UnicodeBlock256Encoding" when odd),
// a field holds its image, the rest is decoded and encoded. A loaded image
// persists the same; decoding to tokens gives, joined, what decoding gives;
// and what encodes decodes back, unless separator bytes were written inside
// characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_join.h"
#include "absl/strings/string_view.h"
#include "i18n/input/engine/hmm/internal/storage/base/string_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_size256_encoding.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace token_encoding_fuzz {

using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::TokenEncodingInterface;

std::string Image(const TokenEncodingInterface& encoding) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  FUZZ_CHECK(encoding.Persist(&persister));
  return tolva_testing::ChunkBytes(out);
}

}  // namespace token_encoding_fuzz

TOLVA_FUZZ_TARGET(token_encoding_fuzzer) {
  using namespace token_encoding_fuzz;  // NOLINT(build/namespaces)
  using i18n_input::engine::hmm::UnicodeBlock256Encoding;
  using i18n_input::engine::hmm::UnicodeBlockEncoding;
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const bool block256 = (in.Byte() & 1) != 0;
  const std::string image = in.Field();
  const std::string rest(in.Rest());
  std::unique_ptr<TokenEncodingInterface> encoding;
  UnicodeBlockEncoding* block = nullptr;
  UnicodeBlock256Encoding* groups = nullptr;
  if (block256) {
    groups = new UnicodeBlock256Encoding();
    encoding.reset(groups);
  } else {
    block = new UnicodeBlockEncoding();
    encoding.reset(block);
  }
  const uint64_t consumed = encoding->Load(tolva_testing::ChunkOf(image));
  if (consumed == 0) return 0;
  FUZZ_CHECK(consumed == encoding->GetSerializedSizeInBytes() && consumed <= image.size());
  const std::string persisted = Image(*encoding);
  FUZZ_CHECK(persisted.size() == consumed);
  std::unique_ptr<TokenEncodingInterface> again(
      block256 ? static_cast<TokenEncodingInterface*>(new UnicodeBlock256Encoding())
               : new UnicodeBlockEncoding());
  FUZZ_CHECK(again->Load(tolva_testing::ChunkOf(persisted)) == consumed);
  FUZZ_CHECK(Image(*again) == persisted) << "an image persists the same";

  std::string decoded;
  std::vector<std::string> tokens;
  const bool whole = encoding->Decode(rest, &decoded);
  if (encoding->DecodeToTokens(rest, &tokens) && whole) {
    FUZZ_CHECK(absl::StrJoin(tokens, "") == decoded) << "tokens join to the decoded text";
  }

  // The rest as text, and the decoded text, encoded and decoded back.
  for (const std::string& text : {rest, decoded}) {
    std::string encoded;
    if (!encoding->Encode(text, &encoded)) continue;
    // An ASCII terminator reads back as a letter.
    if (groups != nullptr && groups->terminator() < 0x80) continue;
    const int characters = i18n_input::engine::string_utils::UTF8StrLen(text);
    if (block != nullptr) {
      const size_t separators =
          static_cast<size_t>(std::count(encoded.begin(), encoded.end(),
                                         static_cast<char>(block->separator())));
      const size_t inserted = block->use_separator() && characters > 0 ? characters - 1 : 0;
      if (separators != inserted) continue;
    }
    std::string back;
    FUZZ_CHECK(encoding->Decode(encoded, &back)) << "what encodes decodes";
    FUZZ_CHECK(back == text) << "and gives the text back";
  }
  return 0;
}
