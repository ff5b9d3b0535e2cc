// The C interface between the interpreter and its kernels: tensors, nodes,
// kernel registrations, the context a kernel sees, and the check macros
// kernels report failures with.
//
//   TfLiteStatus Prepare(TfLiteContext* context, TfLiteNode* node) {
//     TF_LITE_ENSURE_EQ(context, NumInputs(node), 1);
//     const TfLiteTensor* input = GetInput(context, node, 0);
//     TF_LITE_ENSURE(context, input != nullptr);
//     return context->ResizeTensor(context, GetOutput(context, node, 0),
//                                  TfLiteIntArrayCopy(input->dims));
//   }
//
// Enumerator values are those of the public interface, so code that stores
// or compares them keeps its meaning.
#ifndef TENSORFLOW_LITE_C_COMMON_H_
#define TENSORFLOW_LITE_C_COMMON_H_

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum TfLiteStatus {
  kTfLiteOk = 0,
  kTfLiteError = 1,
  kTfLiteDelegateError = 2,
  kTfLiteApplicationError = 3,
} TfLiteStatus;

typedef enum {
  kTfLiteNoType = 0,
  kTfLiteFloat32 = 1,
  kTfLiteInt32 = 2,
  kTfLiteUInt8 = 3,
  kTfLiteInt64 = 4,
  kTfLiteString = 5,
  kTfLiteBool = 6,
  kTfLiteInt16 = 7,
  kTfLiteComplex64 = 8,
  kTfLiteInt8 = 9,
  kTfLiteFloat16 = 10,
} TfLiteType;

// The type's name without the "kTfLite" prefix ("FLOAT32"), "Unknown type"
// for values outside the enumeration.
const char* TfLiteTypeGetName(TfLiteType type);

// Bytes of one element; 0 for types without a fixed size.
size_t TfLiteTypeGetSize(TfLiteType type);

// A counted array of int, allocated with its elements in one block.
typedef struct TfLiteIntArray {
  int size;
  int data[];
} TfLiteIntArray;

// A new array of `size` uninitialised entries; null when `size` is negative
// or the allocation fails. Free it with TfLiteIntArrayFree().
TfLiteIntArray* TfLiteIntArrayCreate(int size);
void TfLiteIntArrayFree(TfLiteIntArray* a);
// A copy of `src`, or null for a null `src`.
TfLiteIntArray* TfLiteIntArrayCopy(const TfLiteIntArray* src);
// Whether `a` holds exactly the `b_size` values of `b_data`.
int TfLiteIntArrayEqualsArray(const TfLiteIntArray* a, int b_size, const int b_data[]);
int TfLiteIntArrayEqual(const TfLiteIntArray* a, const TfLiteIntArray* b);

typedef struct TfLiteQuantizationParams {
  float scale;
  int32_t zero_point;
} TfLiteQuantizationParams;

typedef union TfLitePtrUnion {
  int32_t* i32;
  int64_t* i64;
  float* f;
  char* raw;
  const char* raw_const;
  uint8_t* uint8;
  bool* b;
  int16_t* i16;
  int8_t* int8;
  void* data;
} TfLitePtrUnion;

// Who owns a tensor's memory and when it is valid.
typedef enum TfLiteAllocationType {
  kTfLiteMemNone = 0,
  // Read-only bytes outside the interpreter (constant model data).
  kTfLiteMmapRo,
  // Interpreter memory, sized at AllocateTensors.
  kTfLiteArenaRw,
  kTfLiteArenaRwPersistent,
  // Interpreter memory sized while the graph runs (shape depends on data).
  kTfLiteDynamic,
  kTfLitePersistentRo,
  // Memory the caller provides and keeps: the interpreter never moves it.
  kTfLiteCustom,
} TfLiteAllocationType;

typedef struct TfLiteTensor {
  TfLiteType type;
  TfLitePtrUnion data;
  TfLiteIntArray* dims;
  TfLiteQuantizationParams params;
  TfLiteAllocationType allocation_type;
  size_t bytes;
  const void* allocation;
  const char* name;
  bool is_variable;
} TfLiteTensor;

// Releases the tensor's data when the interpreter owns it; the data pointer
// is null afterwards in every case.
void TfLiteTensorDataFree(TfLiteTensor* t);

typedef struct TfLiteNode {
  TfLiteIntArray* inputs;
  TfLiteIntArray* outputs;
  TfLiteIntArray* intermediates;
  TfLiteIntArray* temporaries;
  // What the registration's init returned.
  void* user_data;
  // The operator's parsed options (a struct of builtin_op_data.h), or null.
  void* builtin_data;
  const void* custom_initial_data;
  int custom_initial_data_size;
} TfLiteNode;

typedef enum TfLiteExternalContextType {
  kTfLiteEigenContext = 0,
  kTfLiteGemmLowpContext = 1,
  kTfLiteEdgeTpuContext = 2,
  kTfLiteCpuBackendContext = 3,
  kTfLiteMaxExternalContexts = 4
} TfLiteExternalContextType;

struct TfLiteContext;

typedef struct TfLiteExternalContext {
  TfLiteExternalContextType type;
  TfLiteStatus (*Refresh)(struct TfLiteContext* context);
} TfLiteExternalContext;

typedef struct TfLiteContext {
  size_t tensors_size;
  TfLiteTensor* tensors;
  // The interpreter behind this context.
  void* impl_;
  // Gives `tensor` the dimensions `new_size` (taking ownership of the array
  // in every case) and sizes its memory.
  TfLiteStatus (*ResizeTensor)(struct TfLiteContext*, TfLiteTensor* tensor,
                               TfLiteIntArray* new_size);
  // printf-style report to the interpreter's error reporter.
  void (*ReportError)(struct TfLiteContext*, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  TfLiteExternalContext* (*GetExternalContext)(struct TfLiteContext*,
                                               TfLiteExternalContextType);
  void (*SetExternalContext)(struct TfLiteContext*, TfLiteExternalContextType,
                             TfLiteExternalContext*);
  int recommended_num_threads;
} TfLiteContext;

typedef struct TfLiteRegistration {
  // Per-node state: `buffer` holds the custom options of a custom operator
  // (`length` bytes) or the parsed options of a built-in one (`length` 0).
  void* (*init)(TfLiteContext* context, const char* buffer, size_t length);
  void (*free)(TfLiteContext* context, void* buffer);
  // Checks inputs and sizes outputs; runs at allocation and after resizes.
  TfLiteStatus (*prepare)(TfLiteContext* context, TfLiteNode* node);
  TfLiteStatus (*invoke)(TfLiteContext* context, TfLiteNode* node);
  const char* (*profiling_string)(const TfLiteContext* context, const TfLiteNode* node);
  int32_t builtin_code;
  const char* custom_name;
  int version;
} TfLiteRegistration;

#ifdef __cplusplus
}  // extern "C"
#endif

#define TF_LITE_KERNEL_LOG(context, ...)             \
  do {                                               \
    (context)->ReportError((context), __VA_ARGS__);  \
  } while (false)

#define TF_LITE_ENSURE(context, a)                                          \
  do {                                                                      \
    if (!(a)) {                                                             \
      TF_LITE_KERNEL_LOG((context), "%s:%d %s was not true.", __FILE__,     \
                         __LINE__, #a);                                     \
      return kTfLiteError;                                                  \
    }                                                                       \
  } while (false)

#define TF_LITE_ENSURE_STATUS(a) \
  do {                           \
    const TfLiteStatus s = (a);  \
    if (s != kTfLiteOk) {        \
      return s;                  \
    }                            \
  } while (false)

// Compares two values printable as int (sizes, enumerators).
#define TF_LITE_ENSURE_EQ(context, a, b)                                      \
  do {                                                                        \
    if ((a) != (b)) {                                                         \
      TF_LITE_KERNEL_LOG((context), "%s:%d %s != %s (%d != %d)", __FILE__,    \
                         __LINE__, #a, #b, (int)(a), (int)(b));               \
      return kTfLiteError;                                                    \
    }                                                                         \
  } while (false)

#define TF_LITE_ENSURE_TYPES_EQ(context, a, b)                                 \
  do {                                                                         \
    if ((a) != (b)) {                                                          \
      TF_LITE_KERNEL_LOG((context), "%s:%d %s != %s (%s != %s)", __FILE__,     \
                         __LINE__, #a, #b, TfLiteTypeGetName(a),               \
                         TfLiteTypeGetName(b));                                \
      return kTfLiteError;                                                     \
    }                                                                          \
  } while (false)

#define TF_LITE_ENSURE_OK(context, status) \
  do {                                     \
    const TfLiteStatus s = (status);       \
    if ((s) != kTfLiteOk) {                \
      return s;                            \
    }                                      \
  } while (false)

#endif  // TENSORFLOW_LITE_C_COMMON_H_
