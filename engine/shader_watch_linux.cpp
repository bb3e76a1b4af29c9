// The shader watch on inotify: close-after-write and rename-onto are the
// events of a finished save.
#include "engine/shader_watch.h"

#include "engine/core/log.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace Kovra {

namespace {

// A save closes a written file or renames a finished file onto the name.
// The folder itself going away ends the watch.
constexpr uint32_t kSaveEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
constexpr uint32_t kFolderGone = IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED;

} // namespace

struct ShaderWatch::Watcher {
    explicit Watcher(int descriptor)
        : fd(descriptor)
    {
    }
    ~Watcher() { close(fd); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    int fd;
};

ShaderWatch::ShaderWatch(std::string watchedFolder)
    : folder(std::move(watchedFolder))
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0)
        watcher = std::make_unique<Watcher>(fd);
    if (fd < 0 ||
        inotify_add_watch(fd, folder.c_str(), kSaveEvents | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR) < 0) {
        Log::instance().warning("Cannot watch %s for shader changes: %s", folder.c_str(), std::strerror(errno));
        stop();
    }
}

ShaderWatch::~ShaderWatch() = default;

void ShaderWatch::stop()
{
    watcher.reset();
}

void ShaderWatch::collect(std::vector<std::string>& paths)
{
    alignas(inotify_event) char buffer[4096];
    while (watcher) {
        const ssize_t got = read(watcher->fd, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: nothing more queued
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Saves were lost: treat every file as saved.
                std::error_code error;
                for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                    paths.push_back(folder + "/" + entry.path().filename().string());
            } else if (event->mask & kFolderGone) {
                Log::instance().warning("Stopped watching %s for shader changes: the folder went away",
                                        folder.c_str());
                stop();
                break;
            } else if ((event->mask & kSaveEvents) && event->len > 0) {
                paths.push_back(folder + "/" + event->name);
            }
        }
    }
}

} // namespace Kovra
