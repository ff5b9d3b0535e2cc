// Content providers: the engine files of a transliterator handed over as
// bytes instead of read from a model directory.
//
//   ResourceToFileHandle handles = {{"data_scheme.jpg", scheme}, {"tokens.bin", tokens}};
//   ContentProviderByFileHandle provider(handles);
//   absl::string_view bytes = provider.GetContent("tokens.bin");  // empty when absent
//
// The views stay valid as long as the provider.
#ifndef I18N_INPUT_TRANSLITERATION_CONTENT_PROVIDER_H_
#define I18N_INPUT_TRANSLITERATION_CONTENT_PROVIDER_H_

#include <memory>
#include <string>

#include "absl/container/flat_hash_map.h"
#include "absl/strings/string_view.h"
#include "i18n/input/schemas/transliteration.pb.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace i18n_input::transliteration {

class ContentProviderInterface {
 public:
  virtual ~ContentProviderInterface() = default;

  // The bytes of the file `name`; empty when there is none.
  virtual absl::string_view GetContent(const std::string& name) const = 0;
  // Stores `content` under `name`. This base keeps nothing: it logs
  // "SetContent is not implemented yet" and answers false.
  virtual bool SetContent(const std::string& name, std::string content);
  // Reads the options' data scheme, every file it names and the setting
  // scheme from the model directory into the provider through SetContent.
  // False when a file cannot be read, the scheme does not parse or a
  // SetContent fails.
  bool SetHmmDecoderData(const proto::HmmDecoderOptions& options);
};

// The whole file at `path` in `*bytes`; false, logged, when it cannot be
// mapped or is empty.
bool ReadModelFile(const std::string& path, std::string* bytes);

using ResourceToFileHandle = absl::flat_hash_map<
    std::string, std::shared_ptr<const vantor::device::mt::embedded::FileHandle>>;

// Files by name, over open handles it shares.
class ContentProviderByFileHandle : public ContentProviderInterface {
 public:
  explicit ContentProviderByFileHandle(ResourceToFileHandle resources);

  absl::string_view GetContent(const std::string& name) const override;

 private:
  const ResourceToFileHandle resources_;
};

}  // namespace i18n_input::transliteration

#endif  // I18N_INPUT_TRANSLITERATION_CONTENT_PROVIDER_H_
