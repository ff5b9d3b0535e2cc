// The British-to-American spelling table compiled into the program: a text
// of comment lines ('#') and "british<TAB>american" lines, lower case, no
// British spelling twice. Written by tools/gen/gen_b2a_spelling_data.
//
//   absl::string_view table(nlp::b2a_spelling_data, nlp::b2a_spelling_data_size);
#ifndef TOLVA_NLP_PREPROC_NORMALIZATION_B2A_SPELLING_DATA_H_
#define TOLVA_NLP_PREPROC_NORMALIZATION_B2A_SPELLING_DATA_H_

#include <cstddef>

namespace nlp {

extern const char b2a_spelling_data[];
// Bytes of the text, without the terminating NUL.
extern const size_t b2a_spelling_data_size;

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_NORMALIZATION_B2A_SPELLING_DATA_H_
