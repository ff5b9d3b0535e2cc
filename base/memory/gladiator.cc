#include "base/memory/gladiator.h"

#include <cstdlib>

namespace {
// The block that the last plain `new` of this thread handed out; the
// constructor running next on it learns that it owns its memory.
thread_local void* heap_allocation_in_construction = nullptr;
}  // namespace

Gladiator::Gladiator() : releases_memory_on_delete_(this == heap_allocation_in_construction) {
  if (releases_memory_on_delete_) heap_allocation_in_construction = nullptr;
}

Gladiator::~Gladiator() = default;

void Gladiator::UnusedKeyMethod() {}

void* Gladiator::operator new(size_t size) {
  void* memory = ::operator new(size);
  heap_allocation_in_construction = memory;
  return memory;
}

void* Gladiator::operator new(size_t size, BaseArena* arena) {
  return arena->GetMemory(size, alignof(std::max_align_t));
}

void Gladiator::operator delete(Gladiator* object, std::destroying_delete_t) {
  const bool release = object->releases_memory_on_delete_;
  object->~Gladiator();
  if (release) ::operator delete(static_cast<void*>(object));
}

void Gladiator::operator delete(void*, BaseArena*) {}

void Gladiator::operator delete(void* memory) {
  if (memory == heap_allocation_in_construction) heap_allocation_in_construction = nullptr;
  ::operator delete(memory);
}
