// Whole-file reader and writer of the Japanese tokenizer's tools, and a
// read-only or read-write memory map of a file.
//
//   Mmap map;
//   if (map.Open(path, "r")) Use(map.begin(), map.size());
#ifndef I18N_CJK_JA_I18N_KENRO_BASE_FILE_H_
#define I18N_CJK_JA_I18N_KENRO_BASE_FILE_H_

#include <cstddef>
#include <fstream>
#include <string>

#include "absl/strings/string_view.h"

namespace i18n_kenro {

// Stops the process when the file cannot be opened.
class ReadableFile {
 public:
  explicit ReadableFile(absl::string_view path);
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  // The next line without its line feed; false once the stream failed.
  bool ReadLine(std::string* line);
  bool ReadAll(std::string* contents);

 private:
  std::ifstream is_;
};

// Creates or truncates the file; stops the process when it cannot.
class WritableFile {
 public:
  explicit WritableFile(absl::string_view path);
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;

  bool WriteString(absl::string_view data);
  bool Write(const char* data, int length);
  bool WriteLine(absl::string_view line);

 private:
  std::ofstream os_;
};

class Mmap {
 public:
  Mmap() = default;
  Mmap(const Mmap&) = delete;
  Mmap& operator=(const Mmap&) = delete;
  virtual ~Mmap();

  // Maps the whole file, "r" read-only or "r+" read-write and shared with
  // the file; false with a warning when it cannot.
  bool Open(absl::string_view path, absl::string_view mode);
  void Close();

  char* begin() const { return text_; }
  size_t size() const { return size_; }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
};

}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_BASE_FILE_H_
