#include "nlp/quend/translit/api/checked_fst_reader.h"

#include <fst/expanded-fst.h>

#include <cstdint>

#include "speech/portable/fst/compact/openfst_io.h"

namespace translit {
namespace api {
namespace {

// Whether the start state and every arc's destination name a state.
bool StatesInRange(const fst::StdFst& f) {
  const int64_t states = fst::CountStates(f);
  const fst::StdArc::StateId start = f.Start();
  if (start == fst::kNoStateId) return states == 0;
  if (start < 0 || start >= states) return false;
  for (fst::StdArc::StateId s = 0; s < states; ++s) {
    for (fst::ArcIterator<fst::StdFst> it(f, s); !it.Done(); it.Next()) {
      if (it.Value().nextstate < 0 || it.Value().nextstate >= states) return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<fst::StdFst> ReadCheckedFst(std::istream& strm, const std::string& source,
                                            std::string* problem) {
  *problem = fst_io::CheckFstBytes(strm);
  if (!problem->empty()) return nullptr;
  std::unique_ptr<fst::StdFst> read(fst::StdFst::Read(strm, fst::FstReadOptions(source)));
  if (read == nullptr) {
    *problem = "OpenFst cannot read it";
    return nullptr;
  }
  if (!StatesInRange(*read)) {
    *problem = "an arc or the start names a state the FST does not have";
    return nullptr;
  }
  return read;
}

}  // namespace api
}  // namespace translit
