/*
 * Consumes the front of an approximate-map stream and checks the parameters found there. Both
 * public loaders go through one template, which takes a length-prefixed block off the reader and
 * parses it, so framing and filler are handled in one place. The reader's position is the only
 * state carried between calls, so the file code must be read before the parameter block. Loading
 * checks the encoding only; the value rules are a separate step for the caller.
 */
#include "nlp/approx_map/approx_container.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_split.h"
#include "nlp/approx_map/padding.h"
#include "strings/numbers/numbers.h"

namespace nlp {
namespace {

// Has no terminating zero, so it must be compared by size and not as a C string.
constexpr char kApproxFileCode[8] = {'A', 'P', 'P', 'R', 'O', 'X', '0', '0'};

// Reads the length-prefixed message bytes of a parameter block and skips
// the block's filler.
bool ReadParamBlock(approx_map::InputReader* reader, int padding_factor, std::string* bytes) {
  CHECK(reader != nullptr);
  uint32_t size;
  if (!reader->Read(&size, sizeof(size))) {
    LOG(WARNING) << "Unable to read string size";
    return false;
  }
  if (!reader->ReadToString(bytes, size)) {
    LOG(WARNING) << "Unable to read the parameter string";
    return false;
  }
  // The filler is worked out for prefix and message together: 4 + 10 = 14 bytes with a padding
  // factor of 8 leave 2 to skip. The 64-bit sum cannot wrap for a size near the 32-bit limit.
  return approx_map::SkipFiller(reader, padding_factor, sizeof(size) + uint64_t{size});
}

template <typename Message>
bool LoadParamMessage(approx_map::InputReader* reader, int padding_factor, Message* params) {
  std::string bytes;
  if (!ReadParamBlock(reader, padding_factor, &bytes)) return false;
  // Parsed in two steps so that a missing required field is reported here
  // only, not also by the protobuf library.
  if (!params->ParsePartialFromString(bytes) || !params->IsInitialized()) {
    LOG(WARNING) << "Unable to parse proto from string";
    return false;
  }
  return true;
}

}  // namespace

bool ApproxContainer::IsApproxContainerFile(approx_map::InputReader* reader, int padding_factor) {
  CHECK(reader != nullptr);
  char code[sizeof(kApproxFileCode)];
  if (!reader->Read(code, sizeof(code))) {
    LOG(ERROR) << "Can't read file code.";
    return false;
  }
  if (!approx_map::SkipFiller(reader, padding_factor, sizeof(code))) return false;
  return memcmp(code, kApproxFileCode, sizeof(code)) == 0;
}

bool ApproxContainer::LoadApproxParams(approx_map::InputReader* reader, int padding_factor,
                                       ApproxParams* params) {
  return LoadParamMessage(reader, padding_factor, params);
}

bool ApproxContainer::LoadStructuredParams(approx_map::InputReader* reader, int padding_factor,
                                           StructuredParams* params) {
  return LoadParamMessage(reader, padding_factor, params);
}

bool ApproxContainer::ValidateApproxParams(const ApproxParams& params) {
  if (params.false_positive_rate() < 0 || params.false_negative_rate() < 0 ||
      params.misassignment_rate() < 0) {
    LOG(WARNING) << "Invalid error rate (must be non-negative).";
    return false;
  }
  // Written so that a NaN factor fails as well.
  if (!(params.max_approximation_factor() >= 1.0)) {
    LOG(WARNING) << "Invalid maximum approximation factor (must be >= 1.0).";
    return false;
  }
  return true;
}

bool ApproxContainer::ValidateStructuredParams(const StructuredParams& params) {
  bool valid = true;
  if (params.max_key_len() < 1 || params.max_key_len() > 32) {
    LOG(WARNING) << "Invalid max key length: " << params.max_key_len();
    valid = false;
  }
  // The count is held against max_key_len even if that was just refused, so a length of 0 with one
  // entry gives two warnings.
  const int n = params.approx_params_size();
  if (n < 1 || n > params.max_key_len()) {
    LOG(WARNING) << "Invalid number of ApproxParams specified.";
    valid = false;
    if (n < 1) return false;
  }
  for (int i = 0; i < n; ++i) {
    if (!ValidateApproxParams(params.approx_params(i))) {
      LOG(WARNING) << "Invalid ApproxParams for length: " << i + 1;
      valid = false;
    }
  }
  return valid;
}

bool ApproxContainer::ParseToInts(absl::string_view text, std::vector<int>* values) {
  for (absl::string_view piece : absl::StrSplit(text, ',', absl::SkipEmpty())) {
    // A string_view need not end in a zero byte, which the C-style number parser relies on.
    const std::string number(piece);
    values->push_back(TOLVAx_strings::strto32_adapter(number.c_str(), nullptr, 10));
  }
  return true;
}

}  // namespace nlp
