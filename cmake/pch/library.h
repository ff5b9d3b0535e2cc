// Headers that nearly every library includes, compiled once and reused by
// every library target (see tolva_library). Keep it lean: each compilation
// loads all of it, so a header only a few targets use costs more here than
// it saves. Headers that depend on macros set before them (ICU's internal
// API, OpenFst's logging) stay out; such targets use NO_PCH.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"
