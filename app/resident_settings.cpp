/*
 * Keeps one shared ResidentSettings, built on the first Resident() call.
 */
#include "app/resident_settings.h"

namespace app {

ResidentSettings& Resident() {
  static ResidentSettings settings;
  return settings;
}

}  // namespace app
