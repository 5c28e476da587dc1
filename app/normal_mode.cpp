#include "app/normal_mode.h"

namespace app {

void RunNormalMode() {
  // The card file and the browser come here: open or create the card file,
  // build the browse list, run the browser.
}

}  // namespace app
