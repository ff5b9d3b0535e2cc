// The sentence splitter's abbreviation list, compiled in (NUL-terminated
// UTF-8 text; see abbreviation_data.cc for its format and origin).
#ifndef TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_ABBREVIATION_DATA_H_
#define TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_ABBREVIATION_DATA_H_

extern "C" const char _abbreviation_data[];

#endif  // TOLVA_TRANSLATE_LIB_SENTENCE_SPLITTER_ABBREVIATION_DATA_H_
