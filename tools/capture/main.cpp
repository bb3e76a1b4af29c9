// tumblecrew-capture: the show rendered offline to a video, PNG frames or a
// contact sheet, the same every time.
#include "app/entry.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    Kovra::enterDataFolder();
    using namespace Kovra::capture;
    CaptureOptions options;
    try {
        options = parseCaptureOptions(std::vector<std::string>(argv + 1, argv + argc));
        const char* caller = std::getenv(kCallerFolderVariable);
        options.out = fromCallerFolder(options.out, caller != nullptr ? caller : "");
    } catch (const OptionError& error) {
        std::fprintf(stderr, "tumblecrew-capture: %s\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(captureUsage().c_str(), stdout);
        return 0;
    }
    return Kovra::guardedMain([&] { return runCapture(options); });
}
