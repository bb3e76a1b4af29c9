#include "engine/gl_error_log.h"

namespace Kovra {

// WebGL has no KHR_debug; the browser's console shows GL errors itself.
bool logGlErrors()
{
    return false;
}

} // namespace Kovra
