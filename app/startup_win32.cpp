#include "app/startup.h"

#include <windows.h>

#include <initializer_list>

namespace Kovra {

// The start-up heap is tuned through glibc's allocator switches; the Windows
// heap has none of them, and its large pages need a privilege ordinary users
// lack: it is left as it is.
void settleStartUpHeap() {}

void endStartUp() {}

void holdWindowLibraries()
{
    // GLFW loads the first XInput library of these that loads, for joysticks,
    // and frees it in glfwTerminate. Under Wine that library runs a thread of
    // its own, which now and then still ran when the library was unmapped: a
    // page fault at exit, after the last frame (one capture in seven). A
    // reference of our own keeps it loaded until the process ends; its thread
    // then ends with the process.
    for (const wchar_t* name : {L"xinput1_4.dll", L"xinput1_3.dll", L"xinput9_1_0.dll", L"xinput1_2.dll", L"xinput1_1.dll"})
        if (LoadLibraryW(name) != nullptr)
            return;
}

} // namespace Kovra
