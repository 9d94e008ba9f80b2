// The last resort when the X server goes away: Xlib can block for good inside a
// call made after that (seen in glXSwapBuffers, waiting on Xlib's own lock), and
// the host must not freeze. The process entry arms it; tests that lose displays
// on purpose do not.
#pragma once

namespace stand_in::win32 {

// From now on, a lost display that has not ended the process within a few
// seconds ends it with `exit_code`.
void ArmDisplayLossWatchdog(int exit_code);

// Called as Xlib reports the connection lost.
void NoteDisplayLost();

}  // namespace stand_in::win32
