// State tables of the character classes behind UnicodeProps, generated from
// Unicode 15.1 data by tools/gen/gen_utf8_tables.
//
// Per class: utf8prop_* answers whether the first character is a member
// (walked with UTF8HasGenericProperty, row shift 6), utf8scan_* stops at the
// first non-member and utf8scannot_* at the first member. One-byte scans
// (row shift 8) check the UTF-8 structure and stop at an ill-formed
// character. The letter class uses two-byte tables throughout; its scans are
// walked with UTF8GenericScanTwoByte and also stop at ill-formed characters.
#ifndef UTIL_UTF8_UNICODE_UNICODEPROPS_TABLES_H_
#define UTIL_UTF8_UNICODE_UNICODEPROPS_TABLES_H_

#include "util/utf8/unicode/utf8statetable.h"

extern const UTF8StateMachineObj utf8prop_whitespace_obj;
extern const UTF8StateMachineObj utf8scan_whitespace_obj;
extern const UTF8StateMachineObj utf8scannot_whitespace_obj;

extern const UTF8StateMachineObj utf8prop_horizwhitespace_obj;
extern const UTF8StateMachineObj utf8scan_horizwhitespace_obj;
extern const UTF8StateMachineObj utf8scannot_horizwhitespace_obj;

// White_Space, Cc, Cf, Cs, Co and the noncharacters.
extern const UTF8StateMachineObj utf8scan_whitespacelook_obj;

// Double-quote-like characters.
extern const UTF8StateMachineObj utf8prop_phrasedelimiter_obj;

extern const UTF8StateMachineObj utf8prop_chineseletter_obj;
extern const UTF8StateMachineObj utf8scan_chineseletter_obj;
extern const UTF8StateMachineObj utf8scannot_chineseletter_obj;

extern const UTF8StateMachineObj utf8prop_japaneseletter_obj;
extern const UTF8StateMachineObj utf8scan_japaneseletter_obj;
extern const UTF8StateMachineObj utf8scannot_japaneseletter_obj;

extern const UTF8StateMachineObj utf8prop_koreanletter_obj;
extern const UTF8StateMachineObj utf8scan_koreanletter_obj;
extern const UTF8StateMachineObj utf8scannot_koreanletter_obj;

extern const UTF8StateMachineObj utf8prop_cjkletter_obj;
extern const UTF8StateMachineObj utf8scan_cjkletter_obj;
extern const UTF8StateMachineObj utf8scannot_cjkletter_obj;

extern const UTF8StateMachineObj utf8prop_koreansyllable_obj;
extern const UTF8StateMachineObj utf8scan_koreansyllable_obj;
extern const UTF8StateMachineObj utf8scannot_koreansyllable_obj;

extern const UTF8StateMachineObj utf8prop_thailetter_obj;
extern const UTF8StateMachineObj utf8scan_thailetter_obj;

// L, M, N and a few joiners and symbols that words keep.
extern const UTF8StateMachineObj_2 utf8prop_letter_obj;
extern const UTF8StateMachineObj_2 utf8scan_letter_obj;
extern const UTF8StateMachineObj_2 utf8scannot_letter_obj;

extern const UTF8StateMachineObj utf8prop_upper_obj;
extern const UTF8StateMachineObj utf8scan_upper_obj;
extern const UTF8StateMachineObj utf8prop_lower_obj;
extern const UTF8StateMachineObj utf8scan_lower_obj;
extern const UTF8StateMachineObj utf8prop_title_obj;
extern const UTF8StateMachineObj utf8scan_title_obj;

#endif  // UTIL_UTF8_UNICODE_UNICODEPROPS_TABLES_H_
