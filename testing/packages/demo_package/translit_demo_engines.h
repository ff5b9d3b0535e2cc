// The input-method engine data of the demo packages' Korean and Chinese
// romanizers, written with the small engine data writer
// (testing/input_method_models/small_engine_data_writer.h) into "dict.en_ko_25/translit_ko/" and
// "dict.en_zh_25/translit_zh/".
//
//   tolva_testing::WriteEngineData(tolva_testing::KoTranslitDemoSpec(), dir.Path("translit_ko"));
//   // CompactRomanizer("ko", ..., dir.Path("translit_ko"), {}): "한국" -> "hanguk"
//
// Korean: the Korean pronunciation generator rewrites each Hangul word into
// romanised jamo sounds ("h_ a_ n_ g_ u_ k_"); every sound is a token and a
// word spelling itself, with no language model. A syllable with a compound
// final consonant has no rewriting and stays as it is.
// Chinese: five characters with our own readings, 中 zhōng, 国 guó, 你 nǐ,
// 好 hǎo, 人 rén, each a token and a word ("zhōng_"), a space after a word
// before the next word or text passed through, and a bigram model that
// joins 中国 and 你好.
#ifndef TESTING_DEMO_PACKAGE_TRANSLIT_DEMO_ENGINES_H_
#define TESTING_DEMO_PACKAGE_TRANSLIT_DEMO_ENGINES_H_

#include "testing/input_method_models/small_engine_data_writer.h"

namespace tolva_testing {

EngineDataSpec KoTranslitDemoSpec();
EngineDataSpec ZhTranslitDemoSpec();

}  // namespace tolva_testing

#endif  // TESTING_DEMO_PACKAGE_TRANSLIT_DEMO_ENGINES_H_
