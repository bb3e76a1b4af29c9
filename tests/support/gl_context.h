// The shared GL test fixture: every GL test binary gets one hidden window with
// a current context, GL entry points loaded and the vertex array bound, before
// any test runs.
#pragma once

namespace Kovra::test {

// Opens the hidden test window through Kovra::Window (so the engine sees its
// size); called once by the fixture's main.
void openHiddenWindow(int width, int height);

} // namespace Kovra::test
