/*
 * Finds the row counts of constant tables that a graph looks up by ids or by positions. It first
 * collects the tensors that carry each kind of index, following them through reshaping operators,
 * and then scans the GATHER nodes for tables indexed by them. A result without a value means that
 * no such table was found, not that it has zero rows.
 */
#include "vantor/device/inference/driver/tflite/lookup_table_rows.h"

#include <algorithm>
#include <set>

#include "tensorflow/lite/c/builtin_op_data.h"
#include "tensorflow/lite/schema/schema_generated.h"

namespace vantor {
namespace device {
namespace inference {
namespace driver {
namespace tflite {
namespace {

// Null dims count as 0, so the check for at least one dimension also guards the later read of
// data[0].
int DimsSize(const TfLiteIntArray* dims) { return dims == nullptr ? 0 : dims->size; }

bool IsReadOnly(const TfLiteTensor& tensor) {
  return tensor.allocation_type == kTfLiteMmapRo || tensor.allocation_type == kTfLitePersistentRo;
}

}  // namespace

LookupTableRows FindLookupTableRows(const ::tflite::Interpreter& interpreter, int ids) {
  const auto node_at = [&interpreter](size_t i) {
    return interpreter.node_and_registration(static_cast<int>(i));
  };
  // The indices of each kind, followed through operators that only reshape.
  std::set<int> id_tensors = {ids};
  std::set<int> position_tensors(interpreter.inputs().begin(), interpreter.inputs().end());
  // The ids tensor may itself be a graph input, and must not start out in both sets.
  position_tensors.erase(ids);
  for (size_t i = 0; i < interpreter.nodes_size(); ++i) {
    const auto* node = node_at(i);
    if (node == nullptr || node->second.builtin_code != ::tflite::BuiltinOperator_RANGE) continue;
    for (int k = 0; k < node->first.outputs->size; ++k) {
      position_tensors.insert(node->first.outputs->data[k]);
    }
  }
  // Nodes may be listed before their producers: pass until nothing is added.
  for (bool added = true; added;) {
    added = false;
    for (size_t i = 0; i < interpreter.nodes_size(); ++i) {
      const auto* node = node_at(i);
      if (node == nullptr || node->first.inputs->size < 1 || node->first.outputs->size != 1) {
        continue;
      }
      const int code = node->second.builtin_code;
      if (code != ::tflite::BuiltinOperator_RESHAPE && code != ::tflite::BuiltinOperator_SQUEEZE &&
          code != ::tflite::BuiltinOperator_EXPAND_DIMS) {
        continue;
      }
      const int in = node->first.inputs->data[0];
      const int out = node->first.outputs->data[0];
      for (std::set<int>* kind : {&id_tensors, &position_tensors}) {
        // The second member of the insert result is true only for a new tensor. The sets only grow
        // and the graph is finite, so the passes come to an end.
        if (kind->count(in) > 0) added |= kind->insert(out).second;
      }
    }
  }
  // An index must be valid in each table it reaches, so tables of 10 and 6 rows give 6.
  const auto keep_fewest = [](std::optional<int64_t>& rows, int64_t count) {
    rows = rows.has_value() ? std::min(*rows, count) : count;
  };
  LookupTableRows rows;
  for (size_t i = 0; i < interpreter.nodes_size(); ++i) {
    const auto* node = node_at(i);
    if (node == nullptr || node->second.builtin_code != ::tflite::BuiltinOperator_GATHER ||
        node->first.inputs->size != 2) {
      continue;
    }
    const TfLiteTensor* table = interpreter.tensor(node->first.inputs->data[0]);
    const int indices = node->first.inputs->data[1];
    const int axis = node->first.builtin_data != nullptr
                         ? static_cast<const TfLiteGatherParams*>(node->first.builtin_data)->axis
                         : 0;
    // Only a gather along the first dimension picks rows. For a table of two dimensions, axis -2
    // means the same as 0.
    if (table == nullptr || !IsReadOnly(*table) || DimsSize(table->dims) < 1 ||
        (axis != 0 && axis != -table->dims->size)) {
      continue;
    }
    // A tensor that ended up in both sets counts as ids.
    if (id_tensors.count(indices) > 0) {
      keep_fewest(rows.ids, table->dims->data[0]);
    } else if (position_tensors.count(indices) > 0) {
      keep_fewest(rows.positions, table->dims->data[0]);
    }
  }
  return rows;
}

}  // namespace tflite
}  // namespace driver
}  // namespace inference
}  // namespace device
}  // namespace vantor
