// GL errors into the log as they happen: in debug builds the driver reports
// each failed GL call (KHR_debug) as one ERROR line naming it, at the call, so
// a wrong enum or a missing object shows where it is made instead of as a
// wrong picture later. Release builds and GLs without KHR_debug (WebGL) leave
// the driver as it is.
#pragma once

namespace Kovra {

// Asks the current context to report its errors; needs GLEW initialized.
// Returns whether errors are now reported (false in release builds and where
// the context offers no KHR_debug).
bool logGlErrors();

} // namespace Kovra
