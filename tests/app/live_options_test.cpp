// The live program's command line: defaults, each option, and clear refusals.
#include "app/live_options.h"

#include <gtest/gtest.h>

using Kovra::LiveOptions;
using Kovra::OptionError;
using Kovra::parseLiveOptions;

namespace {

TEST(LiveOptions, DefaultsAndEachOption)
{
    // The list holds the options alone, without the program's name, so an empty one must give
    // every default.
    const LiveOptions defaults = parseLiveOptions({});
    EXPECT_EQ(defaults.width, 1280);
    EXPECT_EQ(defaults.height, 720);
    EXPECT_EQ(defaults.host, "127.0.0.1");
    EXPECT_EQ(defaults.port, 1338);
    EXPECT_FALSE(defaults.help);

    // Each value differs from its default, so an option that is parsed but not stored fails here;
    // 65535 is also the highest port accepted.
    const LiveOptions set = parseLiveOptions({"--size", "641x359", "--host", "editor.local", "--port", "65535"});
    EXPECT_EQ(set.width, 641);
    EXPECT_EQ(set.height, 359);
    EXPECT_EQ(set.host, "editor.local");
    EXPECT_EQ(set.port, 65535);
    EXPECT_TRUE(parseLiveOptions({"--port", "1", "--help"}).help);
    EXPECT_TRUE(parseLiveOptions({"-h"}).help);
}

TEST(LiveOptions, BadOptionsSayWhatIsWrong)
{
    // Each text is only the start the message must have. For "2x2" both sides are too small, and
    // the width is the one reported.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--size"}, "--size needs a value"},
        {{"--size", "640"}, "--size wants WIDTHxHEIGHT, not '640'"},
        {{"--size", "0x360"}, "--size width wants a whole number from 4 to 8192, not '0'"},
        {{"--size", "2x2"}, "--size width wants a whole number from 4 to 8192, not '2'"},
        {{"--size", "640x-1"}, "--size height wants"},
        {{"--size", "640x360x2"}, "--size height wants"},
        {{"--port", "0"}, "--port wants a whole number from 1 to 65535, not '0'"},
        {{"--port", "65536"}, "--port wants a whole number from 1 to 65535"},
        {{"--port", "13x8"}, "--port wants"},
        {{"--port", ""}, "--port wants"},
        {{"--host", ""}, "--host needs a name or an address"},
        {{"--fullscreen"}, "unknown option '--fullscreen' (see --help)"},
        {{"data"}, "unexpected argument 'data' (see --help)"},
    };
    for (const auto& [arguments, message] : cases) {
        // All cases share the same checks, so the trace tells which arguments failed.
        SCOPED_TRACE(testing::PrintToString(arguments));
        try {
            parseLiveOptions(arguments);
            // Reached only when nothing was thrown; it is non-fatal, so the remaining cases still
            // run.
            ADD_FAILURE() << "accepted";
        } catch (const OptionError& error) {
            // Searching backwards from position 0 can match only there: 0 means the message starts
            // with the text, anything else gives npos.
            EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
        }
    }
}

} // namespace
