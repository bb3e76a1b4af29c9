// kovra-subreaper COMMAND...: runs COMMAND as a child subreaper, so that what
// its daemons leave behind (processes whose parent went first) is reparented
// here and reaped, not left as zombies. Once COMMAND has ended, whatever of it
// still runs is killed and reaped. Exits with COMMAND's status.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The processes whose parent is this one.
std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return found;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid ...: the name may hold blanks and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: kovra-subreaper COMMAND...\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::fprintf(stderr, "kovra-subreaper: %s\n", std::strerror(errno));
        return 2;
    }
    const pid_t command = fork();
    if (command == 0) {
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "kovra-subreaper: cannot run %s: %s\n", argv[1], std::strerror(errno));
        _exit(127);
    }
    int status = 0, result = 1;
    while (true) {
        const pid_t ended = waitpid(-1, &status, 0);
        if (ended == command) {
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (ended < 0 && errno != EINTR)
            break;
    }
    // Leftovers: asked to go, then made to, each round bounded.
    for (int round = 0; round < 50; ++round) {
        while (waitpid(-1, &status, WNOHANG) > 0) {
        }
        const std::vector<pid_t> left = children();
        if (left.empty())
            break;
        for (const pid_t pid : left)
            kill(pid, round < 20 ? SIGTERM : SIGKILL);
        usleep(100000);
    }
    return result;
}
