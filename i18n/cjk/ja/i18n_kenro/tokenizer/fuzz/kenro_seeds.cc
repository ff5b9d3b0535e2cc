// Seed inputs of kenro_dictionary_fuzzer: small dictionaries of the three
// codecs with texts that reach their keys.
#include <string>

#include "i18n/cjk/ja/i18n_kenro/dictionary/system_dictionary_codec.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/reverse_dictionary_codec.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/fuzz/seed_support.h"
#include "testing/cjk_data/kenro_dictionary_writer.h"

// Each seed is a codec byte, the encoded dictionary image and the texts, in the order the fuzz
// target reads them. The byte must name the codec the image was written with: 0, 1 and 2 index the
// target's codec array as system, internal and reverse. The first two share one set of words, and
// the reverse codec has its own with kanji keys.
TOLVA_FUZZ_SEEDS(KenroDictionarySeeds) {
  using tolva_testing::KenroDictionaryWriter;
  using tolva_testing::MakeKenroToken;
  const auto seed = [](const std::string& name, char codec, const std::string& image,
                       const std::string& texts) {
    // The count-and-character constructor keeps a codec byte of 0, which a C string would take for
    // its end.
    tolva_fuzz::Seed("i18n/cjk/ja/i18n_kenro/tokenizer", "kenro_dictionary_fuzzer", name,
                     std::string(1, codec) + tolva_fuzz::EncodeField(image) + texts);
  };
  // The first text, きょうは, begins with both き and きょう but is no key itself, so prefix look-up has
  // two keys to report and exact look-up none. No key starts with x.
  const std::string texts = "\u304D\u3087\u3046\u306F\n\u304B\u306A\n\u304D\nx";
  for (int c = 0; c < 2; ++c) {
    i18n_kenro::dictionary::SystemDictionaryCodec system;
    i18n_kenro::dictionary::InternalSystemDictionaryCodec internal;
    // The two arms are pointers to different classes, so one is cast to the shared interface to
    // give the conditional a single type.
    const i18n_kenro::dictionary::SystemDictionaryCodecInterface* codec =
        c == 0 ? static_cast<const i18n_kenro::dictionary::SystemDictionaryCodecInterface*>(&system)
               : &internal;
    KenroDictionaryWriter writer(codec);
    // Two tokens under one key make OnToken run more than once for a single OnKey.
    writer.Add(MakeKenroToken("\u304D", "\u6728", 3000, 10, 10));
    writer.Add(MakeKenroToken("\u304D", "\u6c17", 3500, 10, 10));
    writer.Add(MakeKenroToken("\u304D\u3087\u3046", "\u4eca\u65e5", 2000, 12, 34));
    writer.Add(MakeKenroToken("\u304D\u3087\u3046", "\u304D\u3087\u3046", 4000, 12, 34));
    writer.Add(MakeKenroToken("\u304B\u306A", "\u30AB\u30CA", 5000, 7, 8));
    writer.Add(MakeKenroToken("\u304B\u306A", "\u30AB\u30CA", 5100, 10, 10));
    writer.Add(MakeKenroToken("\u304B\u306A", "\U0001F600", 32767, 4095, 4095));
    seed(c == 0 ? "system" : "internal", static_cast<char>(c), writer.Build(), texts);
  }
  i18n_kenro::tokenizer::ReverseDictionaryCodec reverse;
  KenroDictionaryWriter writer(&reverse, /*values_by_id=*/true);
  writer.Add(MakeKenroToken("\u7BB8", "\u306F\u3057", 100, 1, 1), 2);
  writer.Add(MakeKenroToken("\u7BB8", "\u306F\u3057", 120, 1, 1));
  writer.Add(MakeKenroToken("\u65E5\u672C", "\u306B\u307B\u3093", 900, 5, 9), 0);
  // Each text is a key plus one more character, so it matches by prefix and not exactly.
  seed("reverse", 2, writer.Build(), "\u7BB8\u3092\n\u65E5\u672C\u8A9E");
}
