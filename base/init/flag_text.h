// Sets flags from text in the flag-file format: one flag per line
// ("--name=value", "-name", "--noname"), '#' comments, and lines of program
// names to which the following flags apply. "flagfile", "fromenv" and
// "tryfromenv" pull in further files or environment variables. When any
// error remains, every flag is restored.
//
//   if (!ReadFlagsFromString("--verbose=2\n", nullptr, false)) ...
#ifndef TOLVA_BASE_INIT_FLAG_TEXT_H_
#define TOLVA_BASE_INIT_FLAG_TEXT_H_

#include <string>

// True when no error remained. With `errors_are_fatal` an error ends the
// process with status 1. `prog_name` is not used.
bool ReadFlagsFromString(const std::string& flagfilecontents, const char* prog_name,
                         bool errors_are_fatal);

// Flag files nest at most this deep; a file that names itself, directly or
// through others, stops at its first repeat.
inline constexpr int kMaxFlagfileDepth = 10;

#endif  // TOLVA_BASE_INIT_FLAG_TEXT_H_
