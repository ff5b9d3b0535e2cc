/*
 * The stream serves as its own buffer, so formatted output lands directly in target_.
 */
#include "strings/numbers/ostringstream.h"

namespace TOLVAx_strings {

OStringStream::OStringStream(std::string* target) : std::ostream(this), target_(target) {}

OStringStream::Buf::int_type OStringStream::overflow(Buf::int_type c) {
  if (!Buf::traits_type::eq_int_type(c, Buf::traits_type::eof())) {
    target_->push_back(static_cast<char>(c));
  }
  // Any value other than eof tells the caller the write succeeded.
  return 1;
}

std::streamsize OStringStream::xsputn(const char* s, std::streamsize n) {
  target_->append(s, n);
  return n;
}

}  // namespace TOLVAx_strings
