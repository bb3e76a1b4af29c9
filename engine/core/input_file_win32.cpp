// Files from outside on Windows: only a regular file on a disk is opened.
#include "engine/core/input_file.h"

#include "engine/core/win32_text.h"

#include <algorithm>

namespace Kovra {

namespace {

// The class holds the handle as an integer; INVALID_HANDLE_VALUE is -1 in that form, the same
// value isOpen() tests for.
HANDLE handleOf(std::intptr_t descriptor)
{
    return reinterpret_cast<HANDLE>(descriptor);
}

} // namespace

InputFile::InputFile(const std::string& path)
{
    // Others may keep writing or replace the file meanwhile: we read what was there.
    const HANDLE opened = CreateFileW(win32::widen(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        why = win32::lastErrorText();
        return;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(opened, &information) != 0;
    // Folders get this far because FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open them, so the
    // message can say what they are; pipes and consoles fail the disk test.
    if (!known || GetFileType(opened) != FILE_TYPE_DISK ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = known && (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "a folder, not a file"
                                                                                      : "not a regular file";
        wasRefused = true;
        CloseHandle(opened);
        return;
    }
    // Stored only after the checks, so the destructor never closes a handle that was already
    // closed above.
    descriptor = reinterpret_cast<std::intptr_t>(opened);
    // The size comes in two 32-bit halves: high 1 and low 0 make 4 GiB.
    bytes = (uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
}

InputFile::~InputFile()
{
    if (isOpen())
        CloseHandle(handleOf(descriptor));
}

std::size_t InputFile::read(void* into, std::size_t count)
{
    auto* at = static_cast<char*>(into);
    std::size_t done = 0;
    while (isOpen() && done < count) {
        // ReadFile takes a 32-bit count, so each call asks for at most 1 GiB; a 3 GiB request
        // needs at least three calls.
        const DWORD asked = DWORD(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handleOf(descriptor), at + done, asked, &got, nullptr)) {
            why = win32::lastErrorText();
            wasRefused = true;
            break;
        }
        // Success with no bytes means the end of the file, so it is not marked refused.
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace Kovra
