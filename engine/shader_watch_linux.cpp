#include "engine/shader_watch.h"

#include "engine/buffer.h"
#include "engine/log.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace Kovra {

namespace {

// A save closes a written file or renames a finished file onto the name.
// The folder itself going away ends the watch.
constexpr uint32_t kSaveEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t kFolderGone = IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED;

void addOnce(std::vector<std::string>& paths, std::string path)
{
    if (std::find(paths.begin(), paths.end(), path) == paths.end())
        paths.push_back(std::move(path));
}

} // namespace

ShaderWatch::ShaderWatch(std::string watchedFolder)
    : folder(std::move(watchedFolder))
{
    inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0 ||
        inotify_add_watch(inotifyFd, folder.c_str(), kSaveEvents | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR) < 0) {
        Log::instance().warning("Cannot watch %s for shader changes: %s", folder.c_str(), std::strerror(errno));
        stop();
    }
}

ShaderWatch::~ShaderWatch()
{
    stop();
}

void ShaderWatch::stop()
{
    if (inotifyFd >= 0)
        close(inotifyFd);
    inotifyFd = -1;
}

std::vector<std::string> ShaderWatch::savedFiles()
{
    std::vector<std::string> paths;
    alignas(inotify_event) char buffer[4096];
    while (inotifyFd >= 0) {
        const ssize_t got = read(inotifyFd, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Saves were lost: treat every file as saved.
                std::error_code error;
                for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                    addOnce(paths, folder + "/" + entry.path().filename().string());
            } else if (event->mask & kFolderGone) {
                Log::instance().warning("Stopped watching %s for shader changes: the folder went away",
                                        folder.c_str());
                stop();
                break;
            } else if ((event->mask & kSaveEvents) && event->len > 0) {
                addOnce(paths, folder + "/" + event->name);
            }
        }
    }
    return paths;
}

void ShaderWatch::reloadInto(Scene& scene)
{
    if (std::vector<std::string> files = savedFiles(); !files.empty())
        scene.reloadShaders(files);
}

} // namespace Kovra
