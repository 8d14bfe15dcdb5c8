#include "icon_resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitIconsOnce() { Q_INIT_RESOURCE(icons); }

namespace tavrinvpn {

void InitIconResources() {
  static const bool done = (InitIconsOnce(), true);
  (void)done;
}

}  // namespace tavrinvpn
