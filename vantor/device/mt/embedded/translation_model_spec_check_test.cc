#include "vantor/device/mt/embedded/translation_model_spec_check.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {
namespace {

using ::testing::HasSubstr;

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// A sound embedded and a sound hybrid specification, as packages hold them.
TranslationModelSpec Embedded() {
  TranslationModelSpec spec;
  spec.mutable_model_params()->mutable_decoder_params()->set_target_seq_len_ratio(2);
  ops::BeamSearchParams& beam = *spec.mutable_model_params()->mutable_beam_search_params();
  beam.set_start_id(1);
  beam.set_eos_id(2);
  beam.set_secondary_eos_id(-1);
  return spec;
}

TranslationModelSpec Hybrid() {
  TranslationModelSpec spec;
  auto& decoder = *spec.mutable_hybrid_model_params()->mutable_decoder_params();
  decoder.set_target_seq_len_ratio(2);
  decoder.mutable_beam_search_params()->set_start_id(1);
  decoder.mutable_beam_search_params()->set_eos_id(2);
  return spec;
}

auto* EmbeddedDecoder(TranslationModelSpec& s) {
  return s.mutable_model_params()->mutable_decoder_params();
}
auto* EmbeddedBeam(TranslationModelSpec& s) {
  return s.mutable_model_params()->mutable_beam_search_params();
}
auto* HybridDecoder(TranslationModelSpec& s) {
  return s.mutable_hybrid_model_params()->mutable_decoder_params();
}

struct Case {
  const char* name;
  TranslationModelSpec (*base)();
  std::function<void(TranslationModelSpec&)> edit;
  // Empty: the model specification file is sound.
  std::string message;
};

TEST(TranslationModelSpecCheckTest, RefusesFieldsNoModelCouldTranslateWith) {
  const Case kCases[] = {
      {"sound embedded", Embedded, [](TranslationModelSpec&) {}, ""},
      {"sound hybrid", Hybrid, [](TranslationModelSpec&) {}, ""},
      {"neither model", [] { return TranslationModelSpec(); }, [](TranslationModelSpec&) {}, ""},
      {"largest ratio", Embedded,
       [](TranslationModelSpec& s) { EmbeddedDecoder(s)->set_target_seq_len_ratio(16); }, ""},
      {"embedded ratio 2^31-1", Embedded,
       [](TranslationModelSpec& s) { EmbeddedDecoder(s)->set_target_seq_len_ratio(kInt32Max); },
       "target_seq_len_ratio 2147483647 is outside [0, 16]"},
      {"embedded ratio one past", Embedded,
       [](TranslationModelSpec& s) { EmbeddedDecoder(s)->set_target_seq_len_ratio(17); },
       "target_seq_len_ratio 17 is outside [0, 16]"},
      {"embedded negative ratio", Embedded,
       [](TranslationModelSpec& s) { EmbeddedDecoder(s)->set_target_seq_len_ratio(-1); },
       "target_seq_len_ratio -1 is outside [0, 16]"},
      {"embedded negative start id", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->set_start_id(-7); },
       "embedded beam search has start_id -7 and eos_id 2"},
      {"embedded smallest eos id", Embedded,
       [](TranslationModelSpec& s) { EmbeddedBeam(s)->set_eos_id(kInt32Min); },
       "eos_id -2147483648; ids are never negative"},
      {"hybrid ratio 2^31-1", Hybrid,
       [](TranslationModelSpec& s) { HybridDecoder(s)->set_target_seq_len_ratio(kInt32Max); },
       "target_seq_len_ratio 2147483647 is outside [0, 16]"},
      {"hybrid fixed length 2^31-1", Hybrid,
       [](TranslationModelSpec& s) { HybridDecoder(s)->set_target_seq_len(kInt32Max); },
       "target_seq_len 2147483647 is outside [0, 4096]"},
      {"hybrid negative fixed length", Hybrid,
       [](TranslationModelSpec& s) { HybridDecoder(s)->set_target_seq_len(-5); },
       "target_seq_len -5 is outside [0, 4096]"},
      {"hybrid negative start id", Hybrid,
       [](TranslationModelSpec& s) {
         HybridDecoder(s)->mutable_beam_search_params()->set_start_id(-1);
       },
       "hybrid beam search has start_id -1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TranslationModelSpec spec = c.base();
    c.edit(spec);
    const absl::Status status = ValidateTranslationModelSpec(spec);
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << status;
    } else {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      EXPECT_THAT(status.message(), HasSubstr(c.message));
    }
  }
}

}  // namespace
}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
