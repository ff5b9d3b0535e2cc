/*
 * Gives fixed answers and empty actions, so a call leaves no effect and a caller's preset value
 * stands.
 */
#include "base/memory/malloc_extension.h"

bool MallocExtension::GetNumericProperty(const char* /*property*/, size_t* /*value*/) {
  return false;
}

bool MallocExtension::NeedsProcessBackgroundActions() { return false; }

void MallocExtension::ProcessBackgroundActions() {}

void MallocExtension::MarkThreadIdle() {}

void MallocExtension::MarkThreadBusy() {}
