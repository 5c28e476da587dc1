#include "console/beeps.h"

#include "platform/sound.h"

namespace console {

void ErrorBeep() {
  platform::Beep(800, 150);
  platform::Beep(600, 100);
}

void FormBeep() { platform::Beep(750, 150); }

}  // namespace console
