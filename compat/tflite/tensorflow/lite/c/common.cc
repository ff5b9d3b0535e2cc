/*
 * Names and sizes tensor types, manages the C integer arrays that hold dimensions, and releases
 * tensor data. Arrays are one malloc block with the values behind the size, so a single free
 * releases them.
 */
#include "tensorflow/lite/c/common.h"

#include <cstdlib>
#include <cstring>

extern "C" {

const char* TfLiteTypeGetName(TfLiteType type) {
  switch (type) {
    case kTfLiteNoType: return "NOTYPE";
    case kTfLiteFloat32: return "FLOAT32";
    case kTfLiteInt32: return "INT32";
    case kTfLiteUInt8: return "UINT8";
    case kTfLiteInt64: return "INT64";
    case kTfLiteString: return "STRING";
    case kTfLiteBool: return "BOOL";
    case kTfLiteInt16: return "INT16";
    case kTfLiteComplex64: return "COMPLEX64";
    case kTfLiteInt8: return "INT8";
    case kTfLiteFloat16: return "FLOAT16";
  }
  return "Unknown type";
}

size_t TfLiteTypeGetSize(TfLiteType type) {
  switch (type) {
    case kTfLiteFloat32: return 4;
    case kTfLiteInt32: return 4;
    case kTfLiteUInt8: return 1;
    case kTfLiteInt64: return 8;
    case kTfLiteBool: return sizeof(bool);
    case kTfLiteInt16: return 2;
    case kTfLiteComplex64: return 8;
    case kTfLiteInt8: return 1;
    case kTfLiteFloat16: return 2;
    // Strings have no fixed element size, so they get 0 along with the types not listed; callers
    // must not divide by the result unchecked.
    default: return 0;
  }
}

TfLiteIntArray* TfLiteIntArrayCreate(int size) {
  if (size < 0) return nullptr;
  // Only the size is filled in; the values stay uninitialized until the caller writes them. Three
  // ints take the header plus 12 bytes.
  auto* a = static_cast<TfLiteIntArray*>(
      std::malloc(sizeof(TfLiteIntArray) + sizeof(int) * static_cast<size_t>(size)));
  if (a != nullptr) a->size = size;
  return a;
}

void TfLiteIntArrayFree(TfLiteIntArray* a) { std::free(a); }

TfLiteIntArray* TfLiteIntArrayCopy(const TfLiteIntArray* src) {
  if (src == nullptr) return nullptr;
  TfLiteIntArray* a = TfLiteIntArrayCreate(src->size);
  if (a != nullptr && src->size > 0) {
    std::memcpy(a->data, src->data, sizeof(int) * static_cast<size_t>(src->size));
  }
  return a;
}

int TfLiteIntArrayEqualsArray(const TfLiteIntArray* a, int b_size, const int b_data[]) {
  // A null array counts as empty here, so it equals a b_size of 0.
  if (a == nullptr) return b_size == 0;
  if (a->size != b_size) return 0;
  for (int i = 0; i < b_size; ++i) {
    if (a->data[i] != b_data[i]) return 0;
  }
  return 1;
}

int TfLiteIntArrayEqual(const TfLiteIntArray* a, const TfLiteIntArray* b) {
  if (a == b) return 1;
  // Unlike the comparison above, a null array and an allocated one of size 0 are not equal here.
  if (a == nullptr || b == nullptr) return 0;
  return TfLiteIntArrayEqualsArray(a, b->size, b->data);
}

void TfLiteTensorDataFree(TfLiteTensor* t) {
  switch (t->allocation_type) {
    case kTfLiteArenaRw:
    case kTfLiteArenaRwPersistent:
    case kTfLiteDynamic:
    case kTfLitePersistentRo:
      // Data under these four allocation types must come from malloc. For the others the memory
      // belongs elsewhere, and only the pointer is dropped.
      std::free(t->data.raw);
      break;
    default:
      break;
  }
  // Clearing the pointer makes a second call harmless, since free ignores null.
  t->data.raw = nullptr;
}

}  // extern "C"
