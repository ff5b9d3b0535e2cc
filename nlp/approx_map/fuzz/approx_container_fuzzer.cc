// The header of approximate-map streams: file code and parameter blocks,
// read as a flat map's and as a structured map's, and validated.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nlp/approx_map/approx_container.h"
#include "nlp/approx_map/approx_params.pb.h"
#include "nlp/approx_map/fuzz/approx_fuzz_stream.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(approx_container_fuzzer) {
  tolva_fuzz::QuietLogs();
  // Each pass builds a fresh stream because reading the header consumes the reader; a refused file
  // code ends only that pass.
  for (bool structured : {false, true}) {
    ApproxFuzzStream stream(data, size);
    const int pf = stream.padding_factor();
    nlp::approx_map::InputReader* reader = stream.reader();
    if (!nlp::ApproxContainer::IsApproxContainerFile(reader, pf)) continue;
    if (structured) {
      nlp::StructuredParams params;
      if (nlp::ApproxContainer::LoadStructuredParams(reader, pf, &params)) {
        nlp::ApproxContainer::ValidateStructuredParams(params);
      }
    } else {
      nlp::ApproxParams params;
      if (nlp::ApproxContainer::LoadApproxParams(reader, pf, &params)) {
        nlp::ApproxContainer::ValidateApproxParams(params);
      }
    }
    // Bytes loaded and bytes still available must add up to the stream's size whether the
    // parameters loaded or were refused, so a failed load may not lose count either.
    FUZZ_CHECK(reader->GetNumLoadedBytes() + reader->GetNumAvailableBytes() ==
               stream.bytes().size());
  }
  std::vector<int> values;
  // This stream serves only to drop the mode byte; ParseToInts runs even on input whose header was
  // refused.
  ApproxFuzzStream stream(data, size);
  nlp::ApproxContainer::ParseToInts(stream.bytes(), &values);
  return 0;
}
