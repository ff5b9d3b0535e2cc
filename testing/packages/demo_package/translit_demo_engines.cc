#include "testing/packages/demo_package/translit_demo_engines.h"

#include <set>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/storage.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace tolva_testing {
namespace {

namespace hmm = ::i18n_input::engine::hmm;

// What the decoder needs of both: string input over the writer's tokens,
// and readings of several words kept as candidates.
hmm::proto::DecoderSetting TranslitDemoDecoderSetting() {
  hmm::proto::DecoderSetting setting = SmallEngineDecoderSetting();
  setting.set_max_multi_state_viterbi_candidates(8);
  return setting;
}

// The jamo sounds of every Hangul syllable the generator can rewrite, in
// byte order.
std::vector<std::string> KoreanSounds() {
  std::set<std::string> sounds;
  std::vector<std::string> parts;
  for (int c = hmm::KoreanPronunciationGenerator::kFirstJamoUnicode;
       c <= hmm::KoreanPronunciationGenerator::kLastJamoUnicode; ++c) {
    const std::string syllable = {static_cast<char>(0xE0 | (c >> 12)),
                                  static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                                  static_cast<char>(0x80 | (c & 0x3F))};
    if (hmm::KoreanPronunciationGenerator::GetKoreanPronunciation(syllable, &parts)) {
      sounds.insert(parts.begin(), parts.end());
    }
  }
  return {sounds.begin(), sounds.end()};
}

}  // namespace

EngineDataSpec KoTranslitDemoSpec() {
  EngineDataSpec spec;
  spec.tokens = KoreanSounds();
  for (const std::string& sound : spec.tokens) spec.words.push_back({{sound}, sound, 10});
  spec.language_model = false;
  spec.decoder_setting = TranslitDemoDecoderSetting();
  spec.decoder_setting.set_input_normalizer_name("KoreanPronunciationGenerator");
  return spec;
}

EngineDataSpec ZhTranslitDemoSpec() {
  EngineDataSpec spec;
  // A language of their own, which the separator rule names.
  spec.token_language = 1;
  const std::pair<const char*, const char*> readings[] = {
      {"中", "zhōng_"}, {"国", "guó_"}, {"你", "nǐ_"}, {"好", "hǎo_"}, {"人", "rén_"},
  };
  for (const auto& [character, reading] : readings) {
    spec.tokens.push_back(character);
    spec.words.push_back({{character}, reading, 10});
  }
  spec.bigrams = {{"<s>", "zhōng_", 20}, {"zhōng_", "guó_", 10}, {"<s>", "nǐ_", 20},
                  {"nǐ_", "hǎo_", 10}};
  spec.decoder_setting = TranslitDemoDecoderSetting();
  // A word ends at a space, where the romanizer drops its "_": before the
  // next word and before text the engine passes through (category 0, such
  // as punctuation or a character it does not know).
  for (int next : {spec.token_language, 0}) {
    hmm::proto::CandidateSeparatorRule* rule = spec.decoder_setting.add_candidate_separator_rule();
    rule->set_previous_category(spec.token_language);
    rule->set_next_category(next);
    rule->set_separator(" ");
  }
  return spec;
}

}  // namespace tolva_testing
