// Runes: single code points decoded from and encoded to UTF-8, rune strings,
// and the class and case of runes, in the interface of the Plan 9 UTF
// library.
//
//   Rune r;
//   int n = charntorune(&r, text, len);   // 0 when the character is cut off
//   char buf[UTFmax];
//   int m = runetochar(buf, &r);
//
// Differences from the classic library: decoding accepts encoded surrogates
// (three bytes) and rejects values above U+10FFFF; encoding writes values of
// U+110000 and above (and negative ones) as U+FFFD. The class and case
// functions follow Unicode 15.1; the engine's own case work uses the state
// tables of unilib instead.
#ifndef UTIL_UTF8_UNICODE_RUNE_H_
#define UTIL_UTF8_UNICODE_RUNE_H_

#include <cstdint>

typedef int32_t Rune;

enum {
  UTFmax = 4,            // most bytes of one rune
  Runesync = 0x80,       // below this a byte stands for itself in a string
  Runeself = 0x80,       // below this a rune is one byte
  Runeerror = 0xFFFD,    // decoding error
  Runemax = 0x10FFFF,    // largest rune
};

// Decodes the rune at `str`; never reads past a byte that cannot continue
// it (a terminating NUL included). Returns its length, or 1 with Runeerror.
int chartorune(Rune* rune, const char* str);
// The same within `length` bytes: returns 0 with Runeerror when `length` is
// 0 or less or the rune is cut off by it.
int charntorune(Rune* rune, const char* str, int length);
// Whether a decoded (rune, length) came from ill-formed bytes rather than an
// encoded U+FFFD, which is three bytes long.
inline bool IsIllFormedRune(Rune r, int n) { return r == Runeerror && n != 3; }
// charntorune, true unless the result is Runeerror from anything other than
// an encoded U+FFFD.
bool isvalidcharntorune(const char* str, int length, Rune* rune,
                        int* consumed);
// Encodes `*rune` (at most UTFmax bytes); returns the length written.
int runetochar(char* str, const Rune* rune);
int runelen(Rune rune);
int runenlen(const Rune* r, int nrune);
// Whether `n` bytes hold the whole rune that the first byte announces.
int fullrune(const char* str, int n);

// UTF-8 strings (NUL-terminated; utfnlen also stops after m bytes).
int utflen(const char* s);
int utfnlen(const char* s, long m);
char* utfrune(const char* s, Rune c);
char* utfrrune(const char* s, Rune c);
char* utfutf(const char* s1, const char* s2);
// Copies `from` into [to, e), cutting at a rune boundary and always writing
// a NUL; returns a pointer to that NUL.
char* utfecpy(char* to, char* e, const char* from);

// Rune strings (terminated by a 0 rune).
Rune* runestrcat(Rune* s1, const Rune* s2);
Rune* runestrchr(const Rune* s, Rune c);
int runestrcmp(const Rune* s1, const Rune* s2);
Rune* runestrcpy(Rune* s1, const Rune* s2);
// A copy allocated with malloc; the caller frees it. Null when out of memory.
Rune* runestrdup(const Rune* s);
// Copies into [s1, es1), always terminating; returns a pointer to the 0.
Rune* runestrecpy(Rune* s1, Rune* es1, const Rune* s2);
long runestrlen(const Rune* s);
Rune* runestrncat(Rune* s1, const Rune* s2, long n);
int runestrncmp(const Rune* s1, const Rune* s2, long n);
Rune* runestrncpy(Rune* s1, const Rune* s2, long n);
Rune* runestrrchr(const Rune* s, Rune c);
Rune* runestrstr(const Rune* s1, const Rune* s2);

// Classes and simple case mappings.
int isalpharune(Rune c);
int isdigitrune(Rune c);
int isspacerune(Rune c);
int isideographicrune(Rune c);
int isupperrune(Rune c);
int islowerrune(Rune c);
int istitlerune(Rune c);
Rune toupperrune(Rune c);
Rune tolowerrune(Rune c);
Rune totitlerune(Rune c);

#endif  // UTIL_UTF8_UNICODE_RUNE_H_
