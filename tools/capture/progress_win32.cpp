#include "tools/capture/progress.h"

#include <io.h>

namespace Kovra::capture {

bool Progress::isTerminal(std::FILE* stream)
{
    // A console takes the carriage return that redraws the bar; a pipe or a
    // file gets plain lines.
    return _isatty(_fileno(stream)) != 0;
}

} // namespace Kovra::capture
