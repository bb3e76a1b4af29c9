// Child processes on POSIX.
#include "tools/capture/child_process.h"

#include "tools/capture/frame_sink.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Kovra::capture {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::string& logFile,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           std::optional<std::intptr_t> output)
{
    // The child's environment is this process's own without the names the caller sets, followed by
    // the caller's pairs. With FOO=1 inherited and FOO set to 2, only FOO=2 is passed; the "=" in
    // the comparison keeps FOOBAR from matching FOO.
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        bool replaced = false;
        for (const auto& [name, value] : environment)
            replaced = replaced || variable.rfind(name + "=", 0) == 0;
        if (!replaced)
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    // envp and argv only point into variables and arguments, so they are filled once variables has
    // stopped growing: a reallocation would leave the pointers dangling. posix_spawn finds the end
    // of each by its null pointer.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // These actions run in the child, in the order added, so this process's own descriptors stay
    // as they are.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, int(*output), STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Duplicated after the open, so both streams share one file position and don't overwrite
        // each other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t child = -1;
    // posix_spawn returns its error number, hence strerror(result) below and not errno.
    const int result = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw CaptureError("cannot start '" + arguments.front() + "': " + std::strerror(result));
    process = child;
}

// A child that poll() has already reaped is left alone, since its process number may belong to
// another process by then.
ChildProcess::~ChildProcess()
{
    if (!poll()) {
        kill();
        int ignored = 0;
        waitpid(pid_t(process), &ignored, 0);
    }
}

// waitpid hands out an exit status once, so it is kept for later calls. An exit with 3 gives 3, an
// end by signal gives -1, and a child still running gives nothing. An interrupted call leaves the
// question open; another failure counts as ended, so that a caller polling in a loop doesn't wait
// forever.
std::optional<int> ChildProcess::poll()
{
    if (status)
        return status;
    int raw = 0;
    const pid_t ended = waitpid(pid_t(process), &raw, WNOHANG);
    if (ended == pid_t(process))
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    else if (ended < 0 && errno != EINTR)
        status = -1;
    return status;
}

void ChildProcess::kill()
{
    if (!status)
        ::kill(pid_t(process), SIGTERM);
}

std::string ownExecutable()
{
    char path[4096];
    // readlink writes no terminating null: the length alone bounds the string.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        throw CaptureError("cannot find this program's own file to start its processes");
    return std::string(path, static_cast<std::size_t>(length));
}

int usableProcessors()
{
    cpu_set_t set;
    // A process confined to 4 of 16 processors gets 4. The fallback is at least 1, as
    // hardware_concurrency may return 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace Kovra::capture
