// Starting the encoder and finding programs, on Windows.
#include "tools/capture/frame_sink.h"

#include "engine/core/win32_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <io.h>
#include <filesystem>

namespace Kovra::capture {

namespace fs = std::filesystem;

namespace {

HANDLE handleOf(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

} // namespace

// Tries the PATH entries in order and returns the first match that exists and is not a folder, or
// an empty string when there is none. A name without the extension gets it first, so "ffmpeg" is
// looked for as "ffmpeg.exe".
std::string findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    const std::string directories = path != nullptr ? path : "";
    const std::string name = program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0
                                 ? program
                                 : program + ".exe";
    std::size_t start = 0;
    while (start <= directories.size()) {
        // For "C:\a;D:\b" the semicolon is at 4, so the next entry starts at 5; the last entry has
        // no semicolon and ends the loop.
        const auto semicolon = directories.find(';', start);
        std::string directory =
            directories.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
        // Entries may be written in quotes, which are not part of the folder's name.
        directory.erase(std::remove(directory.begin(), directory.end(), '"'), directory.end());
        if (!directory.empty()) {
            const fs::path candidate = fs::path(directory) / name;
            const DWORD attributes = GetFileAttributesW(win32::widen(candidate.string()).c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return candidate.string();
        }
        if (semicolon == std::string::npos)
            break;
        start = semicolon + 1;
    }
    return "";
}

bool canWriteInto(const std::string& folder)
{
    // Access rights on Windows are best learnt by trying: a file that goes when closed.
    const std::wstring probe = win32::widen((fs::path(folder) / ".kovra-write-probe").string());
    // CREATE_NEW fails on a file that is already there instead of opening or emptying it.
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // A probe that already exists counts as a yes; any other error means the folder cannot be
    // written into.
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_EXISTS;
    CloseHandle(file);
    return true;
}

EncoderPipe::EncoderPipe(const std::vector<std::string>& arguments, std::optional<std::intptr_t> output)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 1 << 20))
        throw CaptureError("cannot make a pipe: " + win32::lastErrorText());
    // Only the encoder's end goes to the encoder.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);

    // Another pipe's input as its output: an inheritable copy for this child alone.
    HANDLE stream = nullptr;
    if (output && !DuplicateHandle(GetCurrentProcess(), handleOf(*output), GetCurrentProcess(), &stream, 0, TRUE,
                                   DUPLICATE_SAME_ACCESS)) {
        // The error text is taken before the handles are closed, since a later call may change the
        // last error.
        const std::string failure = win32::lastErrorText();
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        throw CaptureError("cannot hand a pipe to ffmpeg: " + failure);
    }
    // CreateProcessW may write into its command line, so it needs this modifiable buffer.
    std::wstring commandLine = win32::commandLine(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = output ? stream : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    // The program by its full path, never searched for or run through a shell.
    const BOOL ok = CreateProcessW(win32::widen(arguments.front()).c_str(), commandLine.data(), nullptr, nullptr,
                                   TRUE, 0, nullptr, nullptr, &startup, &started);
    const std::string failure = ok ? "" : win32::lastErrorText();
    // The child holds its own copy by now. With ours closed, a write fails once the child is gone
    // instead of blocking on a full pipe.
    CloseHandle(readEnd);
    // A copy kept open here would stop the next program in the chain from seeing the end of its
    // input.
    if (stream != nullptr)
        CloseHandle(stream);
    if (!ok) {
        // The destructor does not run when the constructor throws, so the write end is closed by
        // hand.
        CloseHandle(writeEnd);
        throw CaptureError("cannot start ffmpeg: " + failure);
    }
    CloseHandle(started.hThread);
    process = reinterpret_cast<std::intptr_t>(started.hProcess);
    input = reinterpret_cast<std::intptr_t>(writeEnd);
}

// Does nothing after finish(), which sets input to -1. Otherwise it ends the child's input and
// blocks until the child exits; the status is lost.
EncoderPipe::~EncoderPipe()
{
    if (input != -1)
        finish();
}

void EncoderPipe::write(const uint8_t* data, std::size_t left)
{
    writeAll(input, data, left, "ffmpeg");
}

void writeAll(std::intptr_t handle, const uint8_t* data, std::size_t left, const char* reader)
{
    while (left > 0) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count and may write less than asked, so the loop moves on by
        // what was written. A buffer of 2.5 GiB is asked for as 1, 1 and 0.5 GiB.
        const DWORD asked = DWORD(std::min<std::size_t>(left, 1u << 30));
        if (!WriteFile(handleOf(handle), data, asked, &written, nullptr))
            throw CaptureError(std::string(reader) + " stopped taking frames (" + win32::lastErrorText() +
                               "); is the disk full?");
        data += written;
        left -= written;
    }
}

std::intptr_t claimStandardOutput()
{
    std::fflush(stdout);
    const HANDLE frames = GetStdHandle(STD_OUTPUT_HANDLE);
    if (frames == INVALID_HANDLE_VALUE || frames == nullptr)
        throw CaptureError("there is no standard output to write frames into");
    // The C library's stdout and the process's both go to the standard error now.
    if (_dup2(_fileno(stderr), _fileno(stdout)) != 0 || !SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE)))
        throw CaptureError("cannot take the standard output for frames: " + win32::lastErrorText());
    return reinterpret_cast<std::intptr_t>(frames);
}

int EncoderPipe::finish()
{
    // Closing comes before waiting: the child sees the end of its input only then, and would
    // otherwise never exit.
    CloseHandle(handleOf(input));
    input = -1;
    DWORD status = DWORD(-1);
    const HANDLE child = handleOf(process);
    // Returns the child's exit status, or -1 when it cannot be waited for or asked.
    if (WaitForSingleObject(child, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(child, &status))
        status = DWORD(-1);
    CloseHandle(child);
    process = -1;
    return int(status);
}

} // namespace Kovra::capture
