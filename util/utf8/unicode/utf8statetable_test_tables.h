// Small generated tables in the entry forms that no built-in table uses,
// for the walk tests: a two-byte conversion table (simple upper case) and
// property tables (1 for uppercase letters, 2 for lowercase letters).
#ifndef UTIL_UTF8_UNICODE_UTF8STATETABLE_TEST_TABLES_H_
#define UTIL_UTF8_UNICODE_UTF8STATETABLE_TEST_TABLES_H_

#include "util/utf8/unicode/utf8statetable.h"

extern const UTF8StateMachineObj_2 utf8_test_upper_2_obj;
extern const UTF8StateMachineObj utf8_test_case_property_obj;
extern const UTF8StateMachineObj_2 utf8_test_case_property_2_obj;

#endif  // UTIL_UTF8_UNICODE_UTF8STATETABLE_TEST_TABLES_H_
