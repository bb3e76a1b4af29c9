// A Windows program is started from anywhere (a zip unpacked in Downloads, a
// shortcut, a prompt in another folder): its data is beside it.
#include "app/entry.h"

#include "engine/core/log.h"
#include "engine/core/win32_text.h"

#include <cstdlib>
#include <string>

namespace Kovra {

namespace {

std::wstring currentFolder()
{
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    folder.resize(GetCurrentDirectoryW(size, folder.data()));
    return folder;
}

std::wstring programFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2); // a long path: ask again with room for it
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

} // namespace

void enterDataFolder()
{
    const std::wstring caller = currentFolder();
    const std::wstring program = programFolder();
    if (program.empty() || !SetCurrentDirectoryW(program.c_str())) {
        Log::instance().warning("Cannot move to the program's folder: %s", win32::lastErrorText().c_str());
        return;
    }
    // Paths on the command line keep meaning what they meant where the user was.
    if (!caller.empty() && GetEnvironmentVariableW(win32::widen(kCallerFolderVariable).c_str(), nullptr, 0) == 0)
        _wputenv_s(win32::widen(kCallerFolderVariable).c_str(), caller.c_str());
}

} // namespace Kovra
