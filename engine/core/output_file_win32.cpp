// The atomic file replace on Windows: a unique file beside the old one,
// flushed, then moved over it in one step.
#include "engine/core/output_file.h"

#include "engine/core/exceptions.h"
#include "engine/core/win32_text.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace Kovra {

namespace {

// A name no other writer uses: the process, a count and the clock.
std::string temporaryName(const std::string& path)
{
    static std::atomic<unsigned> count{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "%s%lx-%x-%llx", kPartialInfix, GetCurrentProcessId(), count.fetch_add(1),
                  static_cast<unsigned long long>(GetTickCount64()));
    return path + suffix;
}

// Writes every byte; the error code of a failure, or 0.
DWORD writeAll(HANDLE file, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const DWORD asked = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD wrote = 0;
        if (!WriteFile(file, bytes.data() + done, asked, &wrote, nullptr))
            return GetLastError();
        if (wrote == 0)
            return ERROR_WRITE_FAULT;
        done += wrote;
    }
    return 0;
}

// Writes every byte and flushes them to the disk; the error code of a failure, or 0.
DWORD writeDurably(HANDLE file, std::string_view bytes)
{
    const DWORD failure = writeAll(file, bytes);
    if (failure != 0)
        return failure;
    return FlushFileBuffers(file) ? 0 : GetLastError();
}

} // namespace

void replaceFile(const std::string& path, std::string_view bytes)
{
    const std::wstring target = win32::widen(path);
    // Beside the file, so the move stays on one volume; CREATE_NEW never
    // takes over a file someone else made.
    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = win32::widen(temporaryName(path));
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        throw Kexception("Cannot write \"" + path + "\": " + win32::lastErrorText() + ".");
    DWORD failure = writeDurably(file, bytes);
    if (!CloseHandle(file) && failure == 0)
        failure = GetLastError();
    // One step: a reader sees the old file or the new one, never a mix.
    if (failure == 0 &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = GetLastError();
    if (failure != 0) {
        DeleteFileW(temporary.c_str());
        throw Kexception("Cannot write \"" + path + "\": " + win32::errorText(failure) + ".");
    }
}

void writeFile(const std::string& path, std::string_view bytes)
{
    const std::wstring target = win32::widen(path);
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Kexception("Cannot write \"" + path + "\": " + win32::lastErrorText() + ".");
    DWORD failure = writeAll(file, bytes);
    if (!CloseHandle(file) && failure == 0)
        failure = GetLastError();
    if (failure != 0) {
        DeleteFileW(target.c_str());
        throw Kexception("Cannot write \"" + path + "\": " + win32::errorText(failure) + ".");
    }
}

} // namespace Kovra
