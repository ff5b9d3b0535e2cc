#include "translating/offline/translator/base/mt_model.h"

namespace translating {
namespace offline {
namespace translator {
namespace base {

MTModel::~MTModel() = default;

}  // namespace base
}  // namespace translator
}  // namespace offline
}  // namespace translating
