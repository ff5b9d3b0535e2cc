#include "nlp/preproc/segments/problematic_characters.h"

namespace nlp {

bool ProblematicCharacters::HoldsFor(int c) const {
  switch (c) {
    case 0x00AD:  // soft hyphen
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
    case 0x202F:  // narrow no-break space
      return true;
    case '\t':
    case '\n':
      return false;
    default:
      return (c >= 0 && c < 0x20) || c == 0x7F;
  }
}

}  // namespace nlp
