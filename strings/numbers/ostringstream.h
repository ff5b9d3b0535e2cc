// OStringStream: an output stream that appends every write to a string.
//
//   std::string s = "x=";
//   TOLVAx_strings::OStringStream(&s) << 42;   // s is "x=42"
//
// Nothing is buffered, so the target string is current after every write.
#ifndef TOLVA_STRINGS_NUMBERS_OSTRINGSTREAM_H_
#define TOLVA_STRINGS_NUMBERS_OSTRINGSTREAM_H_

#include <ostream>
#include <streambuf>
#include <string>

namespace TOLVAx_strings {

class OStringStream : private std::basic_streambuf<char>, public std::ostream {
 public:
  // `target` must outlive the stream.
  explicit OStringStream(std::string* target);

  OStringStream(const OStringStream&) = delete;
  OStringStream& operator=(const OStringStream&) = delete;

  std::string* str() { return target_; }
  const std::string* str() const { return target_; }

 private:
  using Buf = std::basic_streambuf<char>;

  Buf::int_type overflow(Buf::int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

  std::string* target_;
};

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_NUMBERS_OSTRINGSTREAM_H_
