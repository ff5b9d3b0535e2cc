/*
 * Provides C-string helpers for copying, splitting, bounded printing and line reading. The
 * splitter edits the caller's buffer in place, and its cursor carries the state from call to call.
 */
#include "strings/pieces/cstring_util.h"

#include <cstdarg>
#include <cstring>

char* strdup_with_new(const char* s) {
  if (s == nullptr) return nullptr;
  return strndup_with_new(s, std::strlen(s));
}

char* strndup_with_new(const char* s, size_t n) {
  if (s == nullptr) return nullptr;
  // strnlen stops after n bytes, so s needs no NUL if it has at least n.
  const size_t length = strnlen(s, n);
  char* copy = new char[length + 1];
  std::memcpy(copy, s, length);
  copy[length] = '\0';
  return copy;
}

char* gstrsep(char** s, const char* delimiters) {
  char* token = *s;
  if (token == nullptr) return nullptr;
  char* end = token + std::strcspn(token, delimiters);
  if (*end == '\0') {
    *s = nullptr;
  } else {
    *end = '\0';
    *s = end + 1;
  }
  return token;
}

int SafeSnprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  // vsnprintf returns the length the full text needs; a length equal to size means the NUL
  // displaced the last character.
  if (length < 0 || static_cast<size_t>(length) >= size) return 0;
  return length;
}

bool GetlineFromStdioFile(FILE* file, std::string* line, char delimiter) {
  line->clear();
  while (true) {
    const int c = std::getc(file);
    if (c == EOF) return false;
    // EOF is tested on the int first; the cast then lets bytes above 0x7F match a char delimiter.
    if (static_cast<char>(c) == delimiter) return true;
    line->push_back(static_cast<char>(c));
  }
}
