// Symbols of the application's asset catalogue: image and colour resources,
// each a name in the bundle that holds the application's resources. Nothing
// in the shell reads them.
#ifndef TOLVA_APP_RESOURCE_SYMBOLS_H_
#define TOLVA_APP_RESOURCE_SYMBOLS_H_

#include <string>
#include <utility>

#include "platform/foundation/bundle.h"

namespace app {

// The bundle that holds the application's resources, found once.
const platform::foundation::Bundle* ResourceBundle();

struct ImageResource {
  // The launch image, "Splash".
  static ImageResource splash();

  std::string name;
  const platform::foundation::Bundle* bundle = ResourceBundle();

  friend bool operator==(const ImageResource& a, const ImageResource& b) {
    return a.name == b.name && a.bundle == b.bundle;
  }
  // The name, then the bundle.
  template <typename H>
  friend H AbslHashValue(H h, const ImageResource& r) {
    return H::combine(std::move(h), r.name, r.bundle);
  }
};

struct ColorResource {
  std::string name;
  const platform::foundation::Bundle* bundle = ResourceBundle();

  friend bool operator==(const ColorResource& a, const ColorResource& b) {
    return a.name == b.name && a.bundle == b.bundle;
  }
  template <typename H>
  friend H AbslHashValue(H h, const ColorResource& r) {
    return H::combine(std::move(h), r.name, r.bundle);
  }
};

}  // namespace app

#endif  // TOLVA_APP_RESOURCE_SYMBOLS_H_
