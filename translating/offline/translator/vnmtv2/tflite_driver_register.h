// Registration of the tensor-inference device driver, once per process.
//
//   translating::offline::translator::vnmtv2::RegisterTfliteDriver(1);
//
// The first call fixes the driver's kernel thread count; later calls, from
// any thread, do nothing.
#ifndef TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_VNMTV2_TFLITE_DRIVER_REGISTER_H_
#define TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_VNMTV2_TFLITE_DRIVER_REGISTER_H_

namespace translating {
namespace offline {
namespace translator {
namespace vnmtv2 {

void RegisterTfliteDriver(int num_threads);

// The thread count of the registration; 0 before the first call.
int RegisteredTfliteDriverThreads();

}  // namespace vnmtv2
}  // namespace translator
}  // namespace offline
}  // namespace translating

#endif  // TOLVA_TRANSLATING_OFFLINE_TRANSLATOR_VNMTV2_TFLITE_DRIVER_REGISTER_H_
