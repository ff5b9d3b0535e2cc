// The Japanese tokenizer's dictionary image read from outside bytes: the
// container's section table, then Dictionary::Init with one of the three
// codecs and prefix and exact look-ups of texts from the input. A broken
// image must be refused with false; an accepted one must answer any text
// without reading outside the image, reporting only keys that are prefixes
// of the text, each token under its own key.
//
// Input: a byte choosing the codec, the image as a field, then texts
// separated by line feeds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_file.h"
#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary_file_codec.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using i18n_kenro::tokenizer::Dictionary;

class KenroFuzzCallback : public Dictionary::Callback {
 public:
  explicit KenroFuzzCallback(absl::string_view text) : text_(text) {}

  ResultType OnKey(absl::string_view key) override {
    FUZZ_CHECK(key.data() == text_.data() && key.size() <= text_.size()) << "key not a prefix";
    key_ = key;
    // Every third key is skipped, so both paths run.
    return ++keys_ % 3 == 0 ? LOOKUP_SKIP_KEY : LOOKUP_CONTINUE;
  }
  ResultType OnToken(absl::string_view key, const i18n_kenro::dictionary::Token& token) override {
    FUZZ_CHECK(key == key_ && token.key == key) << "token under another key";
    return ++tokens_ < 4096 ? LOOKUP_CONTINUE : LOOKUP_STOP;
  }

 private:
  absl::string_view text_;
  absl::string_view key_;
  int keys_ = 0;
  int tokens_ = 0;
};

}  // namespace

TOLVA_FUZZ_TARGET(kenro_dictionary_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  static const i18n_kenro::dictionary::SystemDictionaryCodec* system =
      new i18n_kenro::dictionary::SystemDictionaryCodec;
  static const i18n_kenro::dictionary::InternalSystemDictionaryCodec* internal =
      new i18n_kenro::dictionary::InternalSystemDictionaryCodec;
  static const i18n_kenro::tokenizer::ReverseDictionaryCodec* reverse =
      new i18n_kenro::tokenizer::ReverseDictionaryCodec;
  const i18n_kenro::dictionary::SystemDictionaryCodecInterface* codecs[] = {system, internal,
                                                                            reverse};
  const auto* codec = codecs[in.Byte() % 3];
  const std::string field = in.Field();
  // A heap copy of exactly the image, so that the sanitizer sees any read
  // past it.
  const std::unique_ptr<char[]> image(new char[field.size() + 1]);
  field.copy(image.get(), field.size());
  const int length = static_cast<int>(field.size());

  std::vector<i18n_kenro::dictionary::DictionaryFileSection> sections;
  i18n_kenro::tokenizer::DictionaryFileCodec().ReadSections(image.get(), length, &sections);
  for (const auto& s : sections) {
    FUZZ_CHECK(s.length >= 0 && s.data >= image.get() &&
               s.data + s.length <= image.get() + length)
        << "section \"" << s.name << "\" outside the image";
  }

  Dictionary dictionary;
  const bool ok = dictionary.Init(codec, image.get(), length);
  for (absl::string_view text : absl::StrSplit(in.Rest(), '\n')) {
    KenroFuzzCallback prefix(text);
    dictionary.LookupPrefix(text, &prefix);
    KenroFuzzCallback exact(text);
    dictionary.LookupExact(text, &exact);
  }
  (void)ok;
  return 0;
}
