// The Chinese conversion dictionaries compiled into the program, listed by
// a table of contents: one entry per dictionary (its name, bytes and size),
// ended by an entry whose name is null. Written by
// tools/gen/gen_c2c_dictionaries; the blob format is sorted_array_bt.h's.
//
//   for (const C2CDictionaryEntry* e = c2c_dictionary_create(); e->name; ++e)
//     Use(e->name, absl::string_view(e->data, e->size));
#ifndef TOLVA_I18N_CJK_C2C_C2C_DICTIONARY_H_
#define TOLVA_I18N_CJK_C2C_C2C_DICTIONARY_H_

#include <cstdint>

struct C2CDictionaryEntry {
  const char* name;  // NUL-terminated; null ends the table
  const char* data;  // starts on a 4-byte boundary
  uint64_t size;
  unsigned char reserved[16];  // not read
};
static_assert(sizeof(C2CDictionaryEntry) == 40);

// The table of contents (static data; never freed).
const C2CDictionaryEntry* c2c_dictionary_create();
// The number of real entries: 4.
int c2c_dictionary_size();

#endif  // TOLVA_I18N_CJK_C2C_C2C_DICTIONARY_H_
