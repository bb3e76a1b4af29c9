// tumblecrew-capture: the show rendered offline to a video, PNG frames or a
// contact sheet, the same every time; or split into parts that render
// anywhere and join into one video.
#include "app/entry.h"
#include "app/startup.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/capture_run.h"
#include "tools/capture/jobs_run.h"
#include "tools/capture/join.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    Kovra::enterDataFolder();
    using namespace Kovra::capture;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CaptureOptions options;
    try {
        options = parseCaptureOptions(arguments);
        const char* caller = std::getenv(kCallerFolderVariable);
        if (options.out != kStandardOutput)
            options.out = fromCallerFolder(options.out, caller != nullptr ? caller : "");
        for (std::string& part : options.join)
            part = fromCallerFolder(part, caller != nullptr ? caller : "");
    } catch (const OptionError& error) {
        std::fprintf(stderr, "tumblecrew-capture: %s\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(captureUsage().c_str(), stdout);
        return 0;
    }
    return Kovra::guardedMain([&] {
        if (!options.join.empty()) {
            joinParts(options.join, options.out, Kovra::kSoundtrackPath, options.shareable);
            return 0;
        }
        if (options.jobs > 0)
            return runJobs(options, arguments, Kovra::kSoundtrackPath);
        return runCapture(options);
    });
}
