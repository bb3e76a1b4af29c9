// Processes of this program that a capture starts and watches: started
// without a shell, output into a log file, ended when the starter says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kovra::capture {

class ChildProcess {
public:
    // arguments[0] is the program's path. Its standard output and error go
    // to logFile, or its standard output into `output` (a pipe's writing
    // end, as EncoderPipe::inputHandle gives) and only its errors to logFile;
    // environment holds variables set for it alone. Throws CaptureError when
    // it cannot be started.
    ChildProcess(const std::vector<std::string>& arguments, const std::string& logFile,
                 const std::vector<std::pair<std::string, std::string>>& environment,
                 std::optional<std::intptr_t> output = std::nullopt);
    // Ends it if it still runs, and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Its exit status once it has ended (-1 when it did not exit by itself),
    // without waiting.
    std::optional<int> poll();
    // Ends it; poll() then tells when it is gone.
    void kill();

private:
    std::intptr_t process = -1;
    std::optional<int> status;
};

// The path of this program's own executable.
std::string ownExecutable();

// The processors this process may run on (its affinity where the system has one).
int usableProcessors();

} // namespace Kovra::capture
