// A phrase feature that only registers itself: the test finds it by alias
// although no test code names it, which holds only while the library is
// linked whole.
#include <string>

#include "nlp/kestrin/mt/feature_function.h"

namespace kestrin_mt {
namespace {

class TestPhraseFeature : public PhraseFeatureFunction {
 public:
  using PhraseFeatureFunction::PhraseFeatureFunction;
  std::string GetFFName() const override { return "TEST_PHRASE"; }
};

KESTRIN_REGISTER_FEATURE_FUNCTION(TestPhraseFeature, "TEST_PHRASE", 0);

}  // namespace
}  // namespace kestrin_mt
