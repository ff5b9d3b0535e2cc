// ReadFileBytes: the whole content of a file, for tests that check what was
// written. A missing or unreadable file reads as "".
#ifndef TESTING_READ_FILE_H_
#define TESTING_READ_FILE_H_

#include <filesystem>
#include <string>

std::string ReadFileBytes(const std::filesystem::path& path);

#endif  // TESTING_READ_FILE_H_
