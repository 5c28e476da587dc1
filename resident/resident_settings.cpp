#include "resident/resident_settings.h"

namespace resident {

ResidentSettings& Resident() {
  static ResidentSettings settings;
  return settings;
}

}  // namespace resident
