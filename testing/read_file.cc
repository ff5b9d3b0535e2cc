/*
 * Copies a file's bytes, untranslated, into a string through stream buffers.
 */
#include "testing/read_file.h"

#include <fstream>
#include <sstream>

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
