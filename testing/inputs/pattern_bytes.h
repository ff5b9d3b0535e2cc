// PatternBytes: n bytes of a simple arithmetic pattern (byte i is
// i * mul + add), for tests whose reference values were computed over such
// inputs.
#ifndef TESTING_PATTERN_BYTES_H_
#define TESTING_PATTERN_BYTES_H_

#include <cstddef>
#include <string>

inline std::string PatternBytes(size_t n, int mul, int add) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * mul + add);
  return s;
}

#endif  // TESTING_PATTERN_BYTES_H_
