// kovra-track: what a sync track file holds and what it plays, read with the
// same code as the show.
//
//   kovra-track eval FILE ROW...   the value at each (fractional) row, one a line
//   kovra-track dump FILE          the keys: row, value, type
#include "timeline/sync.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace {

using Args = std::span<char* const>; // the arguments after the subcommand

int usage()
{
    std::fprintf(stderr,
                 "usage: kovra-track eval FILE ROW...\n"
                 "       kovra-track dump FILE\n");
    return 2;
}

std::optional<Kovra::SyncTrackData> readTrack(const char* path)
{
    std::optional<std::vector<Kovra::SyncKey>> keys = Kovra::readTrackFile(path);
    if (!keys) {
        std::fprintf(stderr, "kovra-track: cannot read %s: %s\n", path, std::strerror(errno));
        return std::nullopt;
    }
    Kovra::SyncTrackData track;
    track.name = path;
    track.keys = std::move(*keys);
    return track;
}

std::optional<double> parseRow(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const double row = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE)
        return std::nullopt;
    return row;
}

int evalCommand(Args args)
{
    if (args.size() < 2)
        return usage();
    std::vector<double> rows;
    for (char* text : args.subspan(1)) {
        const std::optional<double> row = parseRow(text);
        if (!row) {
            std::fprintf(stderr, "kovra-track: not a row: %s\n", text);
            return 2;
        }
        rows.push_back(*row);
    }
    const std::optional<Kovra::SyncTrackData> track = readTrack(args[0]);
    if (!track)
        return 1;
    for (double row : rows)
        std::printf("%.17g\n", Kovra::evaluateTrack(*track, row));
    return 0;
}

int dumpCommand(Args args)
{
    if (args.size() != 1)
        return usage();
    const std::optional<Kovra::SyncTrackData> track = readTrack(args[0]);
    if (!track)
        return 1;
    for (const Kovra::SyncKey& key : track->keys) {
        const std::string type = std::strcmp(Kovra::syncKeyTypeName(key.type), "other") == 0
            ? "other(" + std::to_string(key.type) + ")"
            : Kovra::syncKeyTypeName(key.type);
        // %.9g gives a float back exactly.
        std::printf("%d %.9g %s\n", key.row, double(key.value), type.c_str());
    }
    return 0;
}

struct Command {
    const char* name;
    int (*run)(Args);
};

constexpr Command kCommands[] = {
    {"eval", evalCommand},
    {"dump", dumpCommand},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const Args args(argv + 2, size_t(argc - 2));
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(args);
    }
    std::fprintf(stderr, "kovra-track: unknown command %s\n", argv[1]);
    return usage();
}
