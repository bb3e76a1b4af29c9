// Child processes on Windows.
#include "tools/capture/child_process.h"

#include "engine/core/win32_text.h"
#include "tools/capture/frame_sink.h"

#include <algorithm>
#include <thread>

namespace Kovra::capture {

namespace {

HANDLE handleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& logFile,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           std::optional<std::intptr_t> output)
{
    // The TRUE makes the log's handle inheritable; without it the child could not use it as its
    // output.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE log = CreateFileW(win32::widen(logFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        throw CaptureError("cannot write '" + logFile + "': " + win32::lastErrorText());
    // The children's variables are this process's own, with these set: set
    // here, inherited there (the capture that starts them renders nothing).
    for (const auto& [name, value] : environment)
        SetEnvironmentVariableW(win32::widen(name).c_str(), win32::widen(value).c_str());
    // The pipe's end is kept from every other child: an inheritable copy for this one alone.
    HANDLE stream = nullptr;
    if (output && !DuplicateHandle(GetCurrentProcess(), handleOf(*output), GetCurrentProcess(), &stream, 0, TRUE,
                                   DUPLICATE_SAME_ACCESS)) {
        // The error text is taken before CloseHandle, which may replace the last error.
        const std::string failure = win32::lastErrorText();
        CloseHandle(log);
        throw CaptureError("cannot hand a pipe to '" + arguments.front() + "': " + failure);
    }
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring commandLine = win32::commandLine(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = output ? stream : log;
    startup.hStdError = log;
    PROCESS_INFORMATION started{};
    // The program's path is passed on its own, so Windows doesn't have to work it out from the
    // command line. The first TRUE lets the child inherit the handles named in startup.
    const BOOL ok = CreateProcessW(win32::widen(arguments.front()).c_str(), commandLine.data(), nullptr, nullptr,
                                   TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started);
    const std::string failure = ok ? "" : win32::lastErrorText();
    // The child has its own copies by now, or was never started. Keeping the pipe's copy open here
    // would stop its reader from seeing the end of the stream when the child exits.
    CloseHandle(log);
    if (stream != nullptr)
        CloseHandle(stream);
    if (!ok)
        throw CaptureError("cannot start '" + arguments.front() + "': " + failure);
    // Only the process handle is kept: waiting, ending the child and reading its exit code all
    // need it until the destructor closes it.
    CloseHandle(started.hThread);
    process = reinterpret_cast<std::intptr_t>(started.hProcess);
}

// TerminateProcess returns before the process is gone, hence the wait after kill(). The handle is
// closed last, whether or not the child had already ended, because poll() and kill() use it.
ChildProcess::~ChildProcess()
{
    if (!poll()) {
        kill();
        WaitForSingleObject(handleOf(process), INFINITE);
    }
    CloseHandle(handleOf(process));
}

// A wait of 0 ms only asks whether the process has ended. Its exit code is then kept, so later
// calls don't ask Windows again; -1 stands in when the code can't be read.
std::optional<int> ChildProcess::poll()
{
    if (status)
        return status;
    if (WaitForSingleObject(handleOf(process), 0) == WAIT_OBJECT_0) {
        DWORD code = DWORD(-1);
        status = GetExitCodeProcess(handleOf(process), &code) ? int(code) : -1;
    }
    return status;
}

void ChildProcess::kill()
{
    // Once poll() has seen the end there is nothing left to terminate.
    if (!status)
        TerminateProcess(handleOf(process), 1);
}

std::string ownExecutable()
{
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // A path that doesn't fit is cut and the buffer's full size returned, so a length equal to the
    // size is a failure too.
    if (length == 0 || length >= path.size())
        throw CaptureError("cannot find this program's own file to start its processes");
    path.resize(length);
    return win32::narrow(path);
}

int usableProcessors()
{
    // hardware_concurrency may return 0 when the count is unknown; callers get at least 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace Kovra::capture
