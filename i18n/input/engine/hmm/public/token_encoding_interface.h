// TokenEncodingInterface: writes the characters of a token string of one
// script as single bytes, and reads them back. Encodings are created by name
// from the token-encoding registry and stored inside the dictionaries that
// use them behind their class name.
//
//   std::unique_ptr<TokenEncodingInterface> encoding(
//       TokenEncodingFactory::CreateByTypeName("UnicodeBlockEncoding"));
//   encoding->SetLanguage(proto::HINDI);
//   encoding->Encode("\u0915", &bytes);  // "\x95"
#ifndef I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_ENCODING_INTERFACE_H_
#define I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_ENCODING_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "util/registration/registerer.h"

namespace i18n_input::engine::hmm {

class TokenEncodingInterface {
 public:
  TokenEncodingInterface() = default;
  TokenEncodingInterface(const TokenEncodingInterface&) = delete;
  TokenEncodingInterface& operator=(const TokenEncodingInterface&) = delete;
  virtual ~TokenEncodingInterface() = default;

  // Selects the script's block for a Language number; false for a language
  // the encoding does not know.
  virtual bool SetLanguage(int language) = 0;
  // Each call appends to `out`; false for text or bytes the encoding cannot
  // take, with `out` then holding a partial result.
  virtual bool Encode(absl::string_view text, std::string* out) const = 0;
  // All tokens' characters, without token boundaries.
  virtual bool Decode(absl::string_view encoded, std::string* out) const = 0;
  // One decoded string per token.
  virtual bool DecodeToTokens(absl::string_view encoded, std::vector<std::string>* tokens) const = 0;
  virtual std::string GetClassName() const = 0;
  // Bytes consumed, 0 on failure.
  virtual uint64_t Load(const MemoryChunk& chunk) = 0;
  virtual bool Persist(StoragePersisterInterface* persister) const = 0;
  virtual uint64_t GetSerializedSizeInBytes() const = 0;
};

using TokenEncodingInterfaceRegisterer = util_registration::ClassRegisterer<TokenEncodingInterface>;

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_PUBLIC_TOKEN_ENCODING_INTERFACE_H_
