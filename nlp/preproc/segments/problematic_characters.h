// ProblematicCharacters: the characters that sanitising removes from text
// before it becomes segments.
//
//   nlp::ProblematicCharacters problematic;
//   problematic.HoldsFor(0x00AD);   // true: soft hyphen
//   problematic.HoldsFor('\t');     // false
//
// Soft hyphen, line and paragraph separators, narrow no-break space, and
// the controls (below U+0020, and U+007F) except tab and line feed.
#ifndef TOLVA_NLP_PREPROC_SEGMENTS_PROBLEMATIC_CHARACTERS_H_
#define TOLVA_NLP_PREPROC_SEGMENTS_PROBLEMATIC_CHARACTERS_H_

#include "util/utf8/unicode/unicodeproperty.h"

namespace nlp {

class ProblematicCharacters : public UnicodeProperty {
 public:
  using UnicodeProperty::HoldsFor;
  bool HoldsFor(int c) const override;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_SEGMENTS_PROBLEMATIC_CHARACTERS_H_
