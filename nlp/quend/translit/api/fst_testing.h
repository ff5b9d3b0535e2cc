// Machine(n, arcs): a small transducer for tests of the transducer reader
// and searches, written as a list of arcs.
//
//   StdVectorFst f = Machine(3, {{0, 1, 1, 0.5f, 1}, {1, 0, 0, -1.f, 2}});
#ifndef NLP_QUEND_TRANSLIT_API_FST_TESTING_H_
#define NLP_QUEND_TRANSLIT_API_FST_TESTING_H_

#include <fst/vector-fst.h>

#include <vector>

namespace translit {
namespace api {

struct TestArc {
  int from, input, output;
  float weight;
  int to;
};

// States 0..n-1, start 0, final n-1 (weight 0), and the arcs.
inline fst::StdVectorFst Machine(int n, const std::vector<TestArc>& arcs) {
  fst::StdVectorFst f;
  for (int s = 0; s < n; ++s) f.AddState();
  f.SetStart(0);
  for (const TestArc& a : arcs) {
    f.AddArc(a.from, fst::StdArc(a.input, a.output, a.weight, a.to));
  }
  f.SetFinal(n - 1, 0);
  return f;
}

}  // namespace api
}  // namespace translit

#endif  // NLP_QUEND_TRANSLIT_API_FST_TESTING_H_
