// The shared GL test fixture: every GL test binary starts the engine as the
// show does (hidden window, GL entry points, vertex array, sync device, a
// silent music clock, depth test) before any test runs.
#pragma once

namespace Kovra::test {

// Starts the engine with a hidden window of that size; called once by the fixture's main.
void startTestEngine(int width, int height);

} // namespace Kovra::test
