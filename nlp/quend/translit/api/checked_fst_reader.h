// Reading transducer files that come from outside the program: the one
// loader every reader of such files goes through. It refuses a file
//  - whose lengths or counts would make OpenFst ask for more memory than
//    the bytes hold,
//  - whose start or arcs name states the transducer does not have, or whose
//    labels are negative (composition and search would index out of bounds),
//  - with a weight that is not a number, is minus infinity, is beyond 2^24
//    in magnitude or is nonzero and below 2^-40 (the cycle check below sees
//    every other weight exactly), or an arc of weight infinity,
//  - whose header claims properties (acyclic, sorted, ...) that the
//    transducer does not have: OpenFst's algorithms pick their methods by
//    those claims, and a false "acyclic" ends the process,
//  - with a cycle whose weights add up below zero, on which a shortest-path
//    search never settles (unless the caller bounds its own searches).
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

struct FstReadChecks {
  // Refuse cycles whose weights add up below zero. Only a caller that checks
  // each search graph for cycles before searching it may turn this off.
  bool refuse_negative_cycles = true;
  // Steps (arcs scanned) the negative-cycle search may take per state and
  // arc, beyond a fixed allowance, before the file is refused as too costly
  // to check: the search is bounded by its budget, not by the bytes. Models
  // take about two.
  int64_t cycle_check_steps_per_element = 64;
};

// One FST from the stream, of the "vector" or "const" type over standard
// arcs or of our compact types (no other type's bytes can be walked before
// OpenFst trusts them); null, with *problem saying why, when it is of
// another type, its bytes are damaged, OpenFst cannot read them or the
// transducer fails the checks above.
std::unique_ptr<fst::StdFst> ReadCheckedFst(std::istream& strm, const std::string& source,
                                            std::string* problem,
                                            const FstReadChecks& checks = {});

// The checks after reading, for a transducer already in memory: "" when it
// passes them, else why not.
std::string CheckFst(const fst::StdFst& f, const FstReadChecks& checks = {});

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_CHECKED_FST_READER_H_
