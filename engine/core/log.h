// Kovra::Log: the console logger. One line per call on standard output:
// "LEVEL - message". No filter, no time stamp, no file.
#pragma once

// Formats are checked against the printf that prints them: on Windows that is
// MinGW's own, which follows GNU's rules rather than the system library's.
#if defined(__MINGW32__)
#define KOVRA_PRINTF_FORMAT gnu_printf
#else
#define KOVRA_PRINTF_FORMAT printf
#endif

namespace Kovra {

class Log {
public:
    // The process-wide logger; it has no state, so nothing to release at exit.
    static Log& instance();

    void debug(const char* format, ...) __attribute__((format(KOVRA_PRINTF_FORMAT, 2, 3)));
    void warning(const char* format, ...) __attribute__((format(KOVRA_PRINTF_FORMAT, 2, 3)));
    void error(const char* format, ...) __attribute__((format(KOVRA_PRINTF_FORMAT, 2, 3)));

    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

private:
    Log() = default;
};

} // namespace Kovra
