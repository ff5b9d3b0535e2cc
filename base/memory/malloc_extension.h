// The memory allocator's extension interface: numeric properties,
// background actions and idle or busy marks of threads. The allocator this
// system runs on has none of these extensions, so the answers are fixed;
// callers ask and go on.
//
//   size_t multiplier = 1;
//   MallocExtension::GetNumericProperty("dynamic_tool.stack_size_multiplier", &multiplier);
//   MallocExtension::MarkThreadIdle();   // before a long wait
#ifndef TOLVA_BASE_MEMORY_MALLOC_EXTENSION_H_
#define TOLVA_BASE_MEMORY_MALLOC_EXTENSION_H_

#include <cstddef>

class MallocExtension {
 public:
  // Stores the property's value and answers true when the allocator knows
  // it; false, with *value untouched, here.
  static bool GetNumericProperty(const char* property, size_t* value);
  // Whether the allocator wants a thread for its background actions: false.
  static bool NeedsProcessBackgroundActions();
  // The allocator's background work; returns at once here.
  static void ProcessBackgroundActions();
  // Hints that the calling thread will not allocate for a while, or will
  // again; nothing here.
  static void MarkThreadIdle();
  static void MarkThreadBusy();
};

#endif  // TOLVA_BASE_MEMORY_MALLOC_EXTENSION_H_
