// Reads everything the X server has sent so far, without waiting.
#pragma once

namespace stand_in::win32 {

// Turns window events into posted and incoming sent messages and follows
// raw key events; calls no window procedure, so any caller may pump.
void PumpX11Events();

}  // namespace stand_in::win32
