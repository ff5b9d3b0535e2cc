// The built-in tables of the UTF-8 library: byte tables and the state tables
// of interchange validation, case conversion and width conversion. They are
// generated from Unicode 15.1 data by tools/gen/gen_utf8_tables.
#ifndef UTIL_UTF8_UNICODE_UNILIB_TABLES_H_
#define UTIL_UTF8_UNICODE_UNILIB_TABLES_H_

#include <cstdint>

#include "util/utf8/unicode/utf8statetable.h"

// Non-zero for the Latin-1 bytes that are interchange-valid.
extern const uint8_t kValidLatin1Tbl[256];
// The lowercase of each ASCII byte, and 1 for the bytes it changes (A..Z).
extern const uint8_t AsciiToLowerTbl[128];
extern const uint8_t AsciiChangedTbl[128];
// Non-zero for every byte that is not 7-bit interchange valid.
extern const uint8_t utf8acceptinterchange7bit_fast[256];

// Accepts interchange-valid UTF-8: exit 240 at a malformed sequence, 242 at a
// well-formed character outside the interchange set.
extern const UTF8StateMachineObj utf8acceptinterchange_obj;

// Conversion tables (row shift 6: structurally valid text only).
extern const UTF8StateMachineObj utf8cvtlower_obj;
extern const UTF8StateMachineObj utf8cvtlowerorig_obj;
extern const UTF8StateMachineObj utf8cvtlowerorigja_obj;
extern const UTF8StateMachineObj utf8cvtupper_obj;
extern const UTF8StateMachineObj utf8cvttitle_obj;
extern const UTF8StateMachineObj utf8cvtfolded_obj;
extern const UTF8StateMachineObj utf8cvtfw_obj;
extern const UTF8StateMachineObj utf8cvtfw_an_obj;
extern const UTF8StateMachineObj utf8cvthwk_obj;

// Scans that reject the first character the matching conversion changes.
extern const UTF8StateMachineObj utf8scannotfw_obj;
extern const UTF8StateMachineObj utf8scannotfw_an_obj;
extern const UTF8StateMachineObj utf8scannothwk_obj;

#endif  // UTIL_UTF8_UNICODE_UNILIB_TABLES_H_
