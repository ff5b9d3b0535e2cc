// Decoder options of a phrase search without a language model, as the
// phrase path's fuzz targets run it: lower dictionary costs are better,
// words may move two places and the beams hold five states.
//
//   const ParluxDecoder decoder(tolva_testing::PhraseSearchWithoutLanguageModel());
#ifndef TESTING_TRANSLATOR_DATA_PHRASE_SEARCH_OPTIONS_H_
#define TESTING_TRANSLATOR_DATA_PHRASE_SEARCH_OPTIONS_H_

#include "nlp/parlux/decoder/decoder_options.h"

namespace tolva_testing {

inline DecoderOptions PhraseSearchWithoutLanguageModel() {
  DecoderOptions options;
  DecoderModeOptions& mode = options.mode_options[parlux::TEXT];
  mode.pt_weight = -1;
  mode.jump_width = 2;
  mode.monotone_weight = -0.5f;
  mode.beamsize_cardinality = 5;
  mode.beamsize_coverage = 5;
  return options;
}

}  // namespace tolva_testing

#endif  // TESTING_TRANSLATOR_DATA_PHRASE_SEARCH_OPTIONS_H_
