// The rows of the constant tables a TensorFlow Lite graph looks up along
// their first axis (GATHER): at a graph's token ids, its embedding; at
// positions (indices a RANGE gives, or any graph input other than the ids),
// its position tables. An id or position past a table's rows fails the graph
// as it runs, so a reader of ids past them is refused before it runs.
//
//   const LookupTableRows rows = FindLookupTableRows(interpreter, ids_tensor);
//   if (rows.ids.has_value() && vocabulary_size > *rows.ids) ...   // refuse
#ifndef TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_TFLITE_LOOKUP_TABLE_ROWS_H_
#define TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_TFLITE_LOOKUP_TABLE_ROWS_H_

#include <cstdint>
#include <optional>

#include "tensorflow/lite/interpreter.h"

namespace vantor {
namespace device {
namespace inference {
namespace driver {
namespace tflite {

// The fewest rows of each kind; none when the graph has no such table.
// Indices are followed through operators that only reshape them.
struct LookupTableRows {
  std::optional<int64_t> ids;
  std::optional<int64_t> positions;
};
// `ids` is the tensor index of the graph's token-id input.
LookupTableRows FindLookupTableRows(const ::tflite::Interpreter& interpreter, int ids);

}  // namespace tflite
}  // namespace driver
}  // namespace inference
}  // namespace device
}  // namespace vantor

#endif  // TOLVA_VANTOR_DEVICE_INFERENCE_DRIVER_TFLITE_LOOKUP_TABLE_ROWS_H_
