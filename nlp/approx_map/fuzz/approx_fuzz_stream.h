// The input of the approximate-map fuzz targets: one byte choosing the
// padding factor and whether the stream is read in place (MemReader, so
// that loaded arrays point into the fuzzer's own bytes) or copied, then the
// stream.
//
//   ApproxFuzzStream stream(data, size);
//   auto array = nlp::ApproxArray::LoadApproxArray(stream.reader(), stream.padding_factor());
#ifndef TOLVA_NLP_APPROX_MAP_FUZZ_APPROX_FUZZ_STREAM_H_
#define TOLVA_NLP_APPROX_MAP_FUZZ_APPROX_FUZZ_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "absl/strings/string_view.h"
#include "nlp/approx_map/public/input_reader.h"
#include "testing/translator_data/approx_stream_writer.h"

class ApproxFuzzStream {
 public:
  static constexpr int kPaddingFactors[8] = {1, 8, 4, 2, 3, 16, 5, 7};

  // The byte that selects `padding_factor` (one of kPaddingFactors) and
  // the reader, for seed writers.
  static uint8_t Mode(int padding_factor, bool in_place) {
    for (uint8_t i = 0; i < 8; ++i) {
      if (kPaddingFactors[i] == padding_factor) return in_place ? i : i | 8;
    }
    return 0;
  }

  ApproxFuzzStream(const uint8_t* data, size_t size) {
    const uint8_t mode = size > 0 ? data[0] : 0;
    padding_factor_ = kPaddingFactors[mode & 7];
    bytes_ = absl::string_view(reinterpret_cast<const char*>(data), size);
    if (size > 0) bytes_.remove_prefix(1);
    if (mode & 8) {
      reader_ = std::make_unique<ApproxCopyingReader>(bytes_);
    } else {
      reader_ = std::make_unique<nlp::approx_map::MemReader>(bytes_.data(), bytes_.size());
    }
  }

  nlp::approx_map::InputReader* reader() { return reader_.get(); }
  int padding_factor() const { return padding_factor_; }
  absl::string_view bytes() const { return bytes_; }
  bool in_place() const { return reader_->SupportUseDataInPlace(); }
  // Whether `p` points into the stream's bytes.
  bool Inside(const char* p) const {
    return p >= bytes_.data() && p <= bytes_.data() + bytes_.size();
  }

 private:
  int padding_factor_ = 1;
  absl::string_view bytes_;
  std::unique_ptr<nlp::approx_map::InputReader> reader_;
};

#endif  // TOLVA_NLP_APPROX_MAP_FUZZ_APPROX_FUZZ_STREAM_H_
