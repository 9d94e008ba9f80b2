// fxhost-key's control requests as the host's window receives them:
// WM_COPYDATA, sent from inside PeekMessageA as Windows delivers sent
// messages, with a window of the layer's own as wParam that carries the
// host's answer back to fxhost-key.
#pragma once

#include <string>

namespace stand_in::win32 {

// dwData of a request; of an answer, 1 when it was done and 0 when refused.
constexpr unsigned long kControlRequestTag = 0x4B584646;  // "FFXK"

// Expects State().mutex to be held.
void QueueControlRequest(const std::string& text, const std::string& reply_to);

// Sends what is queued to the calling thread's window.
void DeliverControlRequests();

}  // namespace stand_in::win32
