#include "vantor/device/mt/embedded/file_handle.h"

namespace vantor {
namespace device {
namespace mt {
namespace embedded {

FileHandle::~FileHandle() = default;

}  // namespace embedded
}  // namespace mt
}  // namespace device
}  // namespace vantor
