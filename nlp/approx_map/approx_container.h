// The header of every approximate-map stream: the file code "APPROX00" and a
// length-prefixed parameter message (ApproxParams for a flat map,
// StructuredParams for a structured one), each followed by its filler.
//
//   if (!nlp::ApproxContainer::IsApproxContainerFile(reader, pf)) return ...;
//   nlp::ApproxParams params;
//   if (!nlp::ApproxContainer::LoadApproxParams(reader, pf, &params) ||
//       !nlp::ApproxContainer::ValidateApproxParams(params)) return ...;
//   // the map body follows on the same reader
//
// Failures are reported to the log and answered with false; the stream is
// left where the failing step left it. A null reader is a programming error.
#ifndef TOLVA_NLP_APPROX_MAP_APPROX_CONTAINER_H_
#define TOLVA_NLP_APPROX_MAP_APPROX_CONTAINER_H_

#include <vector>

#include "absl/strings/string_view.h"
#include "nlp/approx_map/approx_params.pb.h"
#include "nlp/approx_map/public/input_reader.h"

namespace nlp {

class ApproxContainer {
 public:
  // Reads the 8-byte file code and its filler (consumed whatever the
  // answer); true when it is "APPROX00".
  static bool IsApproxContainerFile(approx_map::InputReader* reader, int padding_factor);

  // Read one parameter block: a 4-byte length, the serialized message and
  // the filler of both. A message that fails to parse may hold part of it.
  static bool LoadApproxParams(approx_map::InputReader* reader, int padding_factor,
                               ApproxParams* params);
  static bool LoadStructuredParams(approx_map::InputReader* reader, int padding_factor,
                                   StructuredParams* params);

  // Non-negative error rates and an approximation factor of at least 1.0.
  static bool ValidateApproxParams(const ApproxParams& params);
  // max_key_len 1 to 32, 1 to max_key_len valid ApproxParams; reports every
  // fault it meets.
  static bool ValidateStructuredParams(const StructuredParams& params);

  // Appends the base-10 integers of a comma-separated list, empty pieces
  // dropped, to *values. Always true.
  static bool ParseToInts(absl::string_view text, std::vector<int>* values);
};

}  // namespace nlp

#endif  // TOLVA_NLP_APPROX_MAP_APPROX_CONTAINER_H_
