#pragma once

namespace tavrinvpn {

// Registers the built-in pictures under ":/icons/". The collection lives in a static library,
// whose initialiser the linker drops unless something names it; programs call this once first.
void InitIconResources();

}  // namespace tavrinvpn
