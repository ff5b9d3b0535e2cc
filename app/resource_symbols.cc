/*
 * Supplies the main bundle's address, which the splash image takes by default.
 */
#include "app/resource_symbols.h"

namespace app {

const platform::foundation::Bundle* ResourceBundle() {
  return &platform::foundation::Bundle::Main();
}

ImageResource ImageResource::splash() { return ImageResource{"Splash"}; }

}  // namespace app
