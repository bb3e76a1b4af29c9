// Starting the encoder and finding programs, on POSIX.
#include "tools/capture/frame_sink.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

EncoderPipe::EncoderPipe(const std::vector<std::string>& arguments)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw CaptureError(std::string("cannot make a pipe: ") + std::strerror(errno));
    // A dying ffmpeg must turn into an error message, not a SIGPIPE death.
    std::signal(SIGPIPE, SIG_IGN);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // If the child kept the write end, it would hold its own input open and never see the end of
    // it.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // The pointers borrow the strings in arguments, which outlive the spawn call. The list must
    // end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // Returns the error number instead of setting errno, hence strerror(result) below.
    const int result = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy closed, a write after ffmpeg's death fails instead of blocking on a full
    // pipe.
    close(fds[0]);
    if (result != 0) {
        // The destructor does not run when a constructor throws, so the write end is closed here.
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
    // One write may take only part of a frame, so the loop goes on from where it stopped. A full
    // pipe blocks here, which holds the renderer to the encoder's pace.
    while (left > 0) {
        const ssize_t written = ::write(int(input), data, left);
        if (written < 0) {
            // A signal interrupted the call before any byte was taken, so the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            throw CaptureError(std::string("ffmpeg stopped taking frames (") + std::strerror(errno) +
                               "); is the disk full?");
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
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
