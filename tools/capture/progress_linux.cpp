/*
 * Asks POSIX isatty whether the stream's descriptor is a terminal.
 */
#include "tools/capture/progress.h"

#include <unistd.h>

namespace Kovra::capture {

bool Progress::isTerminal(std::FILE* stream)
{
    return isatty(fileno(stream)) != 0;
}

} // namespace Kovra::capture
