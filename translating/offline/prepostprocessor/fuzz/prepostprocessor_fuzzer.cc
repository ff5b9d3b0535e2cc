// The pre/post-processor from the bytes of a package's "processor_spec.pb".
// Input: a switch byte (bit 0: skip the post-processor), fields holding the
// spec, the source and the target code, then the text. Creation fails with a
// status or gives a processor; pre-processing gives at least the whole text
// when no config applies, and post-processing anything it is given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/offline/prepostprocessor/prepostprocessor.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"

TOLVA_FUZZ_TARGET(prepostprocessor_fuzzer) {
  tolva_fuzz::QuietLogs();
  namespace ppp = translating::offline::prepostprocessor;
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  ppp::PrePostProcessorSpec spec;
  if (!spec.ParseFromString(in.Field())) return 0;
  const std::string source = in.Field();
  const std::string target = in.Field();
  const std::string text(in.Rest());
  absl::StatusOr<std::unique_ptr<ppp::PrePostProcessor>> processor =
      ppp::PrePostProcessor::Create(spec, (switches & 1) != 0);
  if (!processor.ok()) return 0;

  const std::vector<ppp::PreProcessorOutput> outputs =
      (*processor)->Preprocess(source, target, text);
  if ((*processor)->GetConfigForLangPair(source, target) == nullptr) {
    FUZZ_CHECK(outputs.size() == 1) << outputs.size() << " outputs without a config";
    FUZZ_CHECK(outputs[0].raw_text == text && outputs[0].surface_text == text);
  }
  for (const ppp::PreProcessorOutput& output : outputs) {
    (*processor)->Postprocess(source, target, text, output.surface_text, output.has_period_trick);
  }
  (*processor)->Postprocess(source, target, text, text, (switches & 2) != 0);
  FUZZ_CHECK((*processor)->Postprocess(source, target, text, "", true).empty());
  return 0;
}
