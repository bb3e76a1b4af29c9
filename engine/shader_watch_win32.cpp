// The shader watch on ReadDirectoryChangesW. Windows tells of every write, not
// of the end of a save, so a file it names waits until the save is over: no
// writer holds it open any more (an open that denies writers succeeds) and its
// size and time are what they were at the previous look. A file renamed onto
// the name passes the same test at once, its writer being done with it.
#include "engine/shader_watch.h"

#include "engine/core/log.h"
#include "engine/core/win32_text.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>

namespace Kovra {

namespace {

struct FileStamp {
    uint64_t size = 0;
    uint64_t written = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file no writer holds open; nothing while one does, or when
// it is gone.
std::optional<FileStamp> settledStamp(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return FileStamp{(uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
                     (uint64_t(information.ftLastWriteTime.dwHighDateTime) << 32) |
                         information.ftLastWriteTime.dwLowDateTime};
}

} // namespace

struct ShaderWatch::Watcher {
    struct Pending {
        std::string name;
        std::optional<FileStamp> lastLook;
    };

    Watcher(HANDLE folderHandle, HANDLE doneEvent)
        : folder(folderHandle)
        , done(doneEvent)
    {
    }
    ~Watcher()
    {
        CancelIoEx(folder, &request);
        DWORD ignored = 0;
        GetOverlappedResult(folder, &request, &ignored, TRUE); // the buffer stays ours until it ends
        CloseHandle(folder);
        CloseHandle(done);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Asks for the next changes; false with the error set when it cannot.
    bool arm()
    {
        request = OVERLAPPED{};
        request.hEvent = done;
        return ReadDirectoryChangesW(folder, buffer.data(), DWORD(buffer.size()), FALSE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                                         FILE_NOTIFY_CHANGE_SIZE,
                                     nullptr, &request, nullptr) != 0;
    }

    void notice(std::string name)
    {
        if (std::none_of(pending.begin(), pending.end(), [&](const Pending& p) { return p.name == name; }))
            pending.push_back({std::move(name), std::nullopt});
    }
    void forget(const std::string& name)
    {
        std::erase_if(pending, [&](const Pending& p) { return p.name == name; });
    }

    HANDLE folder;
    HANDLE done;
    OVERLAPPED request{};
    alignas(DWORD) std::array<BYTE, 64 * 1024> buffer{};
    std::vector<Pending> pending;
};

ShaderWatch::ShaderWatch(std::string watchedFolder)
    : folder(std::move(watchedFolder))
{
    const HANDLE handle = CreateFileW(win32::widen(folder).c_str(), FILE_LIST_DIRECTORY,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Log::instance().warning("Cannot watch %s for shader changes: %s", folder.c_str(),
                                win32::lastErrorText().c_str());
        return;
    }
    watcher = std::make_unique<Watcher>(handle, CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (watcher->done == nullptr || !watcher->arm()) {
        Log::instance().warning("Cannot watch %s for shader changes: %s", folder.c_str(),
                                win32::lastErrorText().c_str());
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
    while (watcher) {
        DWORD got = 0;
        if (!GetOverlappedResult(watcher->folder, &watcher->request, &got, FALSE)) {
            const DWORD error = GetLastError();
            if (error == ERROR_IO_INCOMPLETE)
                break; // nothing more yet
            if (error != ERROR_NOTIFY_ENUM_DIR) {
                Log::instance().warning("Stopped watching %s for shader changes: %s", folder.c_str(),
                                        win32::errorText(error).c_str());
                stop();
                return;
            }
            got = 0;
        }
        if (got == 0) {
            // Changes were lost: every file counts as noticed.
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                watcher->notice(entry.path().filename().string());
        }
        for (DWORD at = 0; got > 0;) {
            const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watcher->buffer.data() + at);
            std::string name =
                win32::narrow(std::wstring(change->FileName, change->FileNameLength / sizeof(wchar_t)));
            if (change->Action == FILE_ACTION_REMOVED || change->Action == FILE_ACTION_RENAMED_OLD_NAME)
                watcher->forget(name);
            else
                watcher->notice(std::move(name));
            if (change->NextEntryOffset == 0)
                break;
            at += change->NextEntryOffset;
        }
        if (!watcher->arm()) {
            Log::instance().warning("Stopped watching %s for shader changes: %s", folder.c_str(),
                                    win32::lastErrorText().c_str());
            stop();
            return;
        }
    }
    if (!watcher)
        return;
    // A noticed file counts as saved once it has settled.
    std::erase_if(watcher->pending, [&](Watcher::Pending& file) {
        const std::string path = folder + "/" + file.name;
        const std::wstring widePath = win32::widen(path);
        const std::optional<FileStamp> now = settledStamp(widePath);
        if (!now && GetFileAttributesW(widePath.c_str()) == INVALID_FILE_ATTRIBUTES)
            return true; // gone before it settled
        const bool settled = now && file.lastLook && *now == *file.lastLook;
        file.lastLook = now;
        if (settled)
            paths.push_back(path);
        return settled;
    });
}

} // namespace Kovra
