/*
 * Builds the live program's settings from its arguments. A LiveOptions starts with its defaults
 * and the option walk overwrites fields pair by pair, so an absent option keeps its default and a
 * repeated one ends with its last value.
 */
#include "app/live_options.h"

namespace Kovra {

std::string liveUsage()
{
    // The defaults are written out by hand here: a changed LiveOptions default needs the same
    // change in this text.
    return "Usage: tumblecrew-live [options]\n"
           "Plays the show in a window, linked to a GNU Rocket editor: keys edited there show at\n"
           "once, and the editor's Remote Export saves the tracks to data/science.\n"
           "\n"
           "  --size WxH     window size (default 1280x720)\n"
           "  --host HOST    where the editor runs (default 127.0.0.1)\n"
           "  --port N       the editor's port (default 1338)\n"
           "  --help         this text\n"
           "\n"
           "Keys: Space play/pause, Left/Right a beat (Shift a bar, Ctrl a phrase), Home the start,\n"
           "L loop the current phrase, Escape quit. Run it from the folder that holds data/.\n";
}

LiveOptions parseLiveOptions(const std::vector<std::string>& arguments)
{
    LiveOptions options;
    // A name added to this list needs its own branch below, or its value is parsed as the port.
    walkOptions(arguments, {"--size", "--host", "--port"}, options.help,
                [&](const std::string& option, const std::string& value) {
                    if (option == "--size") {
                        const FrameSize size = parseFrameSize("--size", value);
                        options.width = size.width;
                        options.height = size.height;
                    } else if (option == "--host") {
                        if (value.empty())
                            throw OptionError("--host needs a name or an address");
                        options.host = value;
                    } else {
                        // The limit is the largest uint16_t, so the cast loses nothing.
                        options.port = uint16_t(parseWholeNumber("--port", value, 65535));
                    }
                });
    return options;
}

} // namespace Kovra
