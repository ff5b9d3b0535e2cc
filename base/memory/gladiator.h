// Gladiator: a base class for objects that may live on an arena. Deleting
// one destroys it in either case but gives memory back to the heap only when
// plain `new` made it; an arena object's bytes stay with its arena.
//
//   class Node : public Gladiator { ... };
//   Node* a = new (&arena) Node;   // delete a: destructor only
//   Node* h = new Node;            // delete h: destructor and free
#ifndef TOLVA_BASE_MEMORY_GLADIATOR_H_
#define TOLVA_BASE_MEMORY_GLADIATOR_H_

#include <cstddef>
#include <new>

#include "base/memory/arena.h"

class Gladiator {
 public:
  Gladiator();
  Gladiator(const Gladiator&) : Gladiator() {}
  Gladiator& operator=(const Gladiator&) { return *this; }
  virtual ~Gladiator();
  // Does nothing; anchors the class's type information in one object file.
  virtual void UnusedKeyMethod();

  static void* operator new(size_t size);
  static void* operator new(size_t size, BaseArena* arena);
  // Runs the destructor; frees only memory that plain `new` gave.
  static void operator delete(Gladiator* object, std::destroying_delete_t);
  // Used only when a constructor throws.
  static void operator delete(void* memory, BaseArena* arena);
  static void operator delete(void* memory);

  bool releases_memory_on_delete() const { return releases_memory_on_delete_; }

 private:
  bool releases_memory_on_delete_;
};

#endif  // TOLVA_BASE_MEMORY_GLADIATOR_H_
