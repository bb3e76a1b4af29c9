#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>

namespace Kovra {

namespace {

// Three printf calls, as the console format has always been written: a format
// that ends in a newline therefore leaves an empty line after it.
void writeLine(const char* level, const char* format, va_list args)
{
    std::printf("%s - ", level);
    std::vprintf(format, args);
    std::printf("\n");
}

} // namespace

Log& Log::instance()
{
    static Log log;
    return log;
}

void Log::debug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine("DEBUG", format, args);
    va_end(args);
}

void Log::warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine("WARNING", format, args);
    va_end(args);
}

void Log::error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine("ERROR", format, args);
    va_end(args);
}

} // namespace Kovra
