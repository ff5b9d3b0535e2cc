// Formats that EventBuffer must refuse at compile time; built once per case
// by the test driver, which expects each build to fail.
#include <string>

#include "base/profiling/eventbuf.h"

void Misuse(EventBuffer* ring, const std::string& from_input) {
#if TOLVA_NOCOMPILE_CASE == 1
  ring->Add(from_input.c_str());  // text from input as a format
#elif TOLVA_NOCOMPILE_CASE == 2
  ring->Add("name %s", 1);  // a string conversion reads a pointer
#elif TOLVA_NOCOMPILE_CASE == 3
  ring->Add("%d %d %d %d %d", 1, 2, 3, 4);  // more than four arguments
#elif TOLVA_NOCOMPILE_CASE == 4
  ring->Add("%*d", 3, 4);  // a width taken from the arguments
#else
  ring->Add("fine %d", 1);  // the control case compiles
#endif
}
