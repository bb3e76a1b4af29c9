/*
 * Runs a program's body and turns whatever it throws into a log line and a failing status.
 */
#include "app/entry.h"

#include "engine/core/exceptions.h"
#include "engine/core/log.h"

#include <exception>

namespace Kovra {

int guardedMain(const std::function<int()>& body)
{
    try {
        return body();
    } catch (const std::exception& failure) { // Kexception and KFileException included
        Log::instance().error("%s", failure.what());
    } catch (const char* text) {
        Log::instance().error("%s", text);
    } catch (int code) {
        if (code == kMeshFileNotOpened)
            Log::instance().error("A model file could not be opened (code %d).", code);
        else
            Log::instance().error("Failed with code %d.", code);
    } catch (...) {
        Log::instance().error("Failed for an unknown reason.");
    }
    // Reached only through a handler above: a body that returns, even with a nonzero result, has
    // already left with its own value.
    return 1;
}

} // namespace Kovra
