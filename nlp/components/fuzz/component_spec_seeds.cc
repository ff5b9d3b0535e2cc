// Seed inputs of component_spec_fuzzer.
#include <string>

#include "testing/fuzz/seed_support.h"

namespace {

using tolva_fuzz::Seed;

}  // namespace

TOLVA_FUZZ_SEEDS(ComponentSpecSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("nlp/components", "component_spec_fuzzer", name, bytes);
  };
  seed("list", "A/a:x=1,B/b:todo=\"l:r\",D/d:model=#BINDATA#4:abcd");
  seed("reserved", "A/a:is_sequential:x=1:iteration=2:itinerary=0-3:service_name=s");
  seed("todo", "A/a:x=1,B/b:y=\"p,q\"\na:b");
  seed("variables", "T/t:path=${root}/x:q=\"a\"\"b\":flag");
  // The block's 3 bytes "a:b" hold a separator that must not split.
  seed("bindata", "D/d:blob=#BINDATA#3:a:b:next=1");
}
