// Starting the encoder and finding programs, on POSIX.
#include "tools/capture/frame_sink.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is passed on so that ffmpeg inherits this
// process's environment.
extern char** environ;

namespace Kovra::capture {

namespace fs = std::filesystem;

std::string findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets an empty last entry count: in "/bin:" start reaches 5, the length, and yields
    // "". An empty entry stands for the current folder.
    while (start <= directories.size()) {
        const auto colon = directories.find(':', start);
        const std::string directory = directories.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        const fs::path candidate = fs::path(directory.empty() ? "." : directory) / program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return "";
}

bool canWriteInto(const std::string& folder)
{
    return access(folder.c_str(), W_OK) == 0;
}

EncoderPipe::EncoderPipe(const std::vector<std::string>& arguments, std::optional<std::intptr_t> output)
{
    // Closed on exec: the processes started later (the other segments of a
    // split) must not hold the encoder's input open, or it never sees the end.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw CaptureError(std::string("cannot make a pipe: ") + std::strerror(errno));
    // A dying ffmpeg must turn into an error message, not a SIGPIPE death.
    std::signal(SIGPIPE, SIG_IGN);
    // A 4K frame is 33 MB: through the default 64 KB every frame takes 500
    // turns between writer and reader, through 1 MB about 30 (the reader
    // takes frames about a sixth faster). Where the system allows less, the
    // default does.
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, int(*output), STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int result = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (result != 0) {
        close(fds[1]);
        throw CaptureError(std::string("cannot start ffmpeg: ") + std::strerror(result));
    }
    process = child;
    input = fds[1];
}

EncoderPipe::~EncoderPipe()
{
    // finish() sets input to -1, so an encoder already finished is not closed or waited for twice.
    if (input != -1)
        finish();
}

void EncoderPipe::write(const uint8_t* data, std::size_t left)
{
    writeAll(input, data, left, "ffmpeg");
}

void writeAll(std::intptr_t handle, const uint8_t* data, std::size_t left, const char* reader)
{
    // A reader that dies must turn into an error message, not a SIGPIPE death.
    std::signal(SIGPIPE, SIG_IGN);
    while (left > 0) {
        const ssize_t written = ::write(int(handle), data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw CaptureError(std::string(reader) + " stopped taking frames (" + std::strerror(errno) +
                               "); is the disk full?");
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

std::intptr_t claimStandardOutput()
{
    std::fflush(stdout);
    const int frames = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (frames < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        throw CaptureError(std::string("cannot take the standard output for frames: ") + std::strerror(errno));
    return frames;
}

int EncoderPipe::finish()
{
    // The end of input is what makes ffmpeg complete its file and exit; waiting before closing
    // would never return.
    close(int(input));
    input = -1;
    int status = 0;
    // An encoder killed by a signal has no exit status and gives -1, which VideoSink treats as a
    // failure like any other non-zero value.
    if (waitpid(pid_t(process), &status, 0) < 0 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace Kovra::capture
