// The capture tool's command line: one argument a line.
#include "tools/capture/capture_options.h"

#include <sstream>

// Splits the input into arguments, parses them and runs the accepted options through the later
// calls; an OptionError is an ordinary rejection, while any other exception escapes and ends the
// run as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace Kovra::capture;
    std::vector<std::string> arguments;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    // Input "a\n\nb\n" gives three arguments, the middle one empty; the final newline adds none.
    for (std::string line; std::getline(lines, line);)
        arguments.push_back(line);
    try {
        const CaptureOptions options = parseCaptureOptions(arguments);
        (void)writesVideo(options);
        (void)writesContactSheet(options);
        for (const ShowTime& time : options.stillsAt)
            (void)time.seconds(34.8);
        // With a job count of 0 there is no segment to ask for.
        if (options.jobs > 0)
            (void)argumentsForSegment(arguments, {0, options.jobs}, "/tmp/part-0.mkv");
    } catch (const OptionError&) {
    }
    return 0;
}
