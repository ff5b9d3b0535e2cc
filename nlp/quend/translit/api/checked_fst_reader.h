// Reading transducer files that come from outside the program, refusing
// those whose bytes would make OpenFst ask for more memory than they hold or
// whose arcs name states the transducer does not have (which composition and
// search would follow out of bounds).
//
//   std::string problem;
//   std::unique_ptr<fst::StdFst> read = ReadCheckedFst(stream, "lm.fst", &problem);
//   if (read == nullptr) { /* refuse the file; `problem` says why */ }
//
// This header names OpenFst types: only C++17 sources include it.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_CHECKED_FST_READER_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_CHECKED_FST_READER_H_

#include <fst/fst.h>

#include <istream>
#include <memory>
#include <string>

namespace translit {
namespace api {

// One FST of any registered type from the stream; null, with *problem
// saying why, when its bytes are damaged or OpenFst cannot read them.
std::unique_ptr<fst::StdFst> ReadCheckedFst(std::istream& strm, const std::string& source,
                                            std::string* problem);

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_CHECKED_FST_READER_H_
