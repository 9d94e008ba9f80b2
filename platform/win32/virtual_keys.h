// X keysyms as Windows virtual-key codes.
#pragma once

namespace stand_in::win32 {

// 0 for keys the host cannot name.
int VirtualKeyFromKeysym(unsigned long keysym);

}  // namespace stand_in::win32
