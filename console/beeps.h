// The toolkit's beeps.
#pragma once

namespace console {

// 800 Hz for 150 ms, then 600 Hz for 100 ms: a refused command, a warning.
void ErrorBeep();
// 750 Hz for 150 ms: a key that a form field does not accept.
void FormBeep();

}  // namespace console
