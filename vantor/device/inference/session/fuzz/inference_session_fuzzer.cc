// Inference sessions over pipeline files from outside: a pipeline that loads
// gets one tensor per edge, named and shaped after it, and its runs and
// packed state record and execute to completion or to an error with a
// reason, never to a crash or a wait that does not end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "tensorflow/lite/kernels/register.h"
#include "testing/fuzz/fuzz_support.h"
#include "vantor/device/inference/types/data_type.h"
#include "vantor/device/inference/driver/tflite/tflite_driver.h"
#include "vantor/device/inference/session/inference_session_encoder.h"
#include "vantor/device/inference/scheduling/scheduler.h"

namespace {

namespace vd = vantor::device;
namespace vi = vantor::device::inference;

// Sessions whose tensors need more are not worth a run.
constexpr uint64_t kMaxSessionBytes = 1 << 20;

// Sums element count times element size, multiplied in 64 bits. Two float edges of shapes [1, 2]
// and [4] give 8 + 16 = 24 bytes; an edge with a zero dimension adds nothing.
uint64_t EdgeBytes(const std::vector<vi::ExecutableEdge>& edges) {
  uint64_t bytes = 0;
  for (const vi::ExecutableEdge& edge : edges) {
    bytes += static_cast<uint64_t>(edge.attr.shape.element_count()) *
             vi::DataTypeSize(edge.attr.data_type);
  }
  return bytes;
}

// An error is an acceptable outcome for input from outside; what is checked is that it carries a
// message.
void CheckRefusal(const absl::Status& status) {
  FUZZ_CHECK(status.ok() || !status.message().empty()) << "a refusal without a reason";
}

}  // namespace

TOLVA_FUZZ_TARGET(inference_session_fuzzer) {
  tolva_fuzz::QuietLogs();
  auto file = vd::FlatBufferFile<vi::PipelineDef>::FromString(
      "VIPE", std::string(reinterpret_cast<const char*>(data), size));
  if (!file.ok()) return 0;

  // Declared before the executable set and the session, so it is destroyed after both.
  vi::Scheduler scheduler;
  FUZZ_CHECK(scheduler.device_manager()
                 ->RegisterDevice(std::make_unique<vi::driver::tflite::TfliteDriver>(
                     std::make_shared<tflite::ops::builtin::BuiltinOpResolverWithXNNPACK>(false),
                     1))
                 .ok());
  auto set = scheduler.device_manager()->LoadPipeline(*std::move(file), {vi::DevicePlacement{}},
                                                      nullptr);
  if (!set.ok()) return 0;
  // The limit is 1048576 bytes for feeds and fetches together, and it is applied before a session
  // is built.
  if (EdgeBytes((*set)->inputs()) + EdgeBytes((*set)->outputs()) > kMaxSessionBytes) return 0;

  auto session = std::make_unique<vi::InferenceSessionEncoder>(
      scheduler.device_manager(), (*set)->name(), std::vector<vi::DevicePlacement>{{}});
  absl::Status initialized = session->Initialize(*set);
  CheckRefusal(initialized);
  if (!initialized.ok()) return 0;
  FUZZ_CHECK(session->feeds().size() == (*set)->inputs().size());
  FUZZ_CHECK(session->fetches().size() == (*set)->outputs().size());
  for (size_t i = 0; i < session->feeds().size(); ++i) {
    const vi::Tensor& feed = *session->feeds()[i];
    FUZZ_CHECK(vi::TensorAttr::Equal(feed.attributes(), (*set)->inputs()[i].attr));
    // Compares names and not pointers: edges may share a name, so the lookup may rightly return
    // another feed than the one at this index.
    auto found = session->LookupFeed(feed.name());
    FUZZ_CHECK(found.ok() && (*found)->name() == feed.name());
  }

  auto encoder = std::make_unique<vi::CommandEncoder>();
  absl::Status recorded = session->EncodeRun(encoder.get());
  CheckRefusal(recorded);
  // Commands are executed only when the whole run was recorded; after an error the partly filled
  // encoder is replaced below.
  if (recorded.ok()) CheckRefusal(scheduler.Execute(std::move(encoder)));

  encoder = std::make_unique<vi::CommandEncoder>();
  auto packed = session->EncodePackState(encoder.get());
  CheckRefusal(packed.status());
  if (!packed.ok()) return 0;
  // A pipeline without state edges is covered too: both sides are then zero.
  FUZZ_CHECK((*packed)->byte_length() == session->CalculatePackedStateSize());
  // Recorded into the encoder that already holds the packing commands, so at execution the buffer
  // is filled before the state is read back from it.
  absl::Status unpacked = session->EncodeBeginWithPackedState(encoder.get(), *packed);
  CheckRefusal(unpacked);
  if (unpacked.ok()) CheckRefusal(scheduler.Execute(std::move(encoder)));
  return 0;
}
