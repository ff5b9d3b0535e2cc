// Registration of the TensorFlow Lite device driver "tflite", once per
// process, with the built-in kernels and the custom "RandomUniform".
//
//   translating::offline::translator::vnmtv2::RegisterTfliteDriver(1);
//
// The first call fixes the driver's kernel thread count; later calls, from
// any thread, do nothing. A driver "tflite" registered by other means is
// left in place. A registration that fails stops the process.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_VNMTV2_TFLITE_DRIVER_REGISTER_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_VNMTV2_TFLITE_DRIVER_REGISTER_H_

namespace translating {
namespace offline {
namespace translator {
namespace vnmtv2 {

void RegisterTfliteDriver(int tflite_kernel_threads);

// The thread count this registration gave the driver; 0 before the first
// call or when another registration was there first.
int RegisteredTfliteDriverThreads();

}  // namespace vnmtv2
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_VNMTV2_TFLITE_DRIVER_REGISTER_H_
