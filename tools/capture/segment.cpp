#include "tools/capture/segment.h"

#include "tools/capture/frame_sink.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace Kovra::capture {

namespace {

std::string tagOf(const std::map<std::string, std::string>& tags, const std::string& name, const std::string& file)
{
    const auto found = tags.find(name);
    if (found == tags.end())
        throw CaptureError("'" + file + "' is not a part of a split capture (it has no " + name +
                           " tag); parts come from --segment");
    return found->second;
}

int64_t wholeTag(const std::map<std::string, std::string>& tags, const std::string& name, const std::string& file,
                 int64_t least)
{
    const std::string text = tagOf(tags, name, file);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < least)
        throw CaptureError("'" + file + "' has a malformed " + name + " tag: '" + text + "'");
    return value;
}

std::string describe(const PartInfo& part)
{
    char text[160];
    std::snprintf(text, sizeof text, "%" PRId64 " frames from %.3f s, %dx%d at %d fps", part.spanFrames, part.from,
                  part.width, part.height, part.fps);
    return text;
}

std::string ordinal(std::size_t n)
{
    static const char* const names[] = {"first", "second", "third", "fourth", "fifth",
                                        "sixth", "seventh", "eighth", "ninth", "tenth"};
    return n < 10 ? names[n] : "number " + std::to_string(n + 1);
}

} // namespace

FrameRange segmentFrames(int64_t total, SegmentOf segment)
{
    const int64_t first = total * segment.index / segment.count;
    const int64_t end = total * (segment.index + 1) / segment.count;
    return {first, end - first};
}

std::map<std::string, std::string> partTags(const PartInfo& part)
{
    char from[40];
    // %a: every bit of the start, so that every part computes the same frame times.
    std::snprintf(from, sizeof from, "%a", part.from);
    return {
        {"KOVRA_SPAN_FROM", from},
        {"KOVRA_SPAN_FRAMES", std::to_string(part.spanFrames)},
        {"KOVRA_FPS", std::to_string(part.fps)},
        {"KOVRA_WIDTH", std::to_string(part.width)},
        {"KOVRA_HEIGHT", std::to_string(part.height)},
        {"KOVRA_SEGMENT_INDEX", std::to_string(part.segment.index)},
        {"KOVRA_SEGMENT_COUNT", std::to_string(part.segment.count)},
        {"KOVRA_FIRST_FRAME", std::to_string(part.frames.first)},
        {"KOVRA_FRAMES", std::to_string(part.frames.count)},
    };
}

PartInfo partFromTags(const std::map<std::string, std::string>& tags, const std::string& file)
{
    PartInfo part;
    const std::string from = tagOf(tags, "KOVRA_SPAN_FROM", file);
    char* end = nullptr;
    part.from = std::strtod(from.c_str(), &end);
    if (from.empty() || *end != '\0' || !(part.from >= 0.0))
        throw CaptureError("'" + file + "' has a malformed KOVRA_SPAN_FROM tag: '" + from + "'");
    part.spanFrames = wholeTag(tags, "KOVRA_SPAN_FRAMES", file, 1);
    part.fps = static_cast<int>(wholeTag(tags, "KOVRA_FPS", file, 1));
    part.width = static_cast<int>(wholeTag(tags, "KOVRA_WIDTH", file, 1));
    part.height = static_cast<int>(wholeTag(tags, "KOVRA_HEIGHT", file, 1));
    part.segment.index = static_cast<int>(wholeTag(tags, "KOVRA_SEGMENT_INDEX", file, 0));
    part.segment.count = static_cast<int>(wholeTag(tags, "KOVRA_SEGMENT_COUNT", file, 1));
    part.frames.first = wholeTag(tags, "KOVRA_FIRST_FRAME", file, 0);
    part.frames.count = wholeTag(tags, "KOVRA_FRAMES", file, 0);
    const FrameRange expected = segmentFrames(part.spanFrames, part.segment);
    if (part.segment.index >= part.segment.count || part.frames.first != expected.first ||
        part.frames.count != expected.count)
        throw CaptureError("'" + file + "' holds frames that do not match its segment " +
                           std::to_string(part.segment.index) + "/" + std::to_string(part.segment.count));
    return part;
}

void checkJoinable(const std::vector<PartInfo>& parts, const std::vector<std::string>& files)
{
    if (parts.empty())
        throw CaptureError("no parts to join");
    const PartInfo& head = parts.front();
    const std::string nothing = "; nothing was joined";
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const PartInfo& part = parts[i];
        const std::string pair = "'" + files[i] + "' and '" + files.front() + "'";
        if (!part.sameSpan(head))
            throw CaptureError(pair + " are parts of different spans (" + describe(part) + " against " +
                               describe(head) + ")" + nothing);
        if (part.width != head.width || part.height != head.height)
            throw CaptureError(pair + " differ in size (" + std::to_string(part.width) + "x" +
                               std::to_string(part.height) + " against " + std::to_string(head.width) + "x" +
                               std::to_string(head.height) + ")" + nothing);
        if (part.fps != head.fps)
            throw CaptureError(pair + " differ in frame rate (" + std::to_string(part.fps) + " fps against " +
                               std::to_string(head.fps) + " fps)" + nothing);
        // One decoder reads the parts one after the other: it takes one coding.
        if (part.codec != head.codec)
            throw CaptureError(pair + " are coded differently (" + part.codec + " against " + head.codec +
                               "): join parts of one coding" + nothing);
        if (part.segment.count != head.segment.count)
            throw CaptureError(pair + " split the span differently (into " + std::to_string(part.segment.count) +
                               " against " + std::to_string(head.segment.count) + " parts)" + nothing);
    }
    const int count = head.segment.count;
    std::vector<int> seen(static_cast<std::size_t>(count), -1);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        int& where = seen[static_cast<std::size_t>(parts[i].segment.index)];
        if (where >= 0)
            throw CaptureError("part " + std::to_string(parts[i].segment.index) + " of " + std::to_string(count) +
                               " is given twice ('" + files[static_cast<std::size_t>(where)] + "' and '" + files[i] +
                               "')" + nothing);
        where = static_cast<int>(i);
    }
    for (int index = 0; index < count; ++index)
        if (seen[static_cast<std::size_t>(index)] < 0)
            throw CaptureError("part " + std::to_string(index) + " of " + std::to_string(count) +
                               " is missing" + nothing);
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].segment.index != static_cast<int>(i))
            throw CaptureError("the parts are out of order: '" + files[i] + "' is part " +
                               std::to_string(parts[i].segment.index) + " of " + std::to_string(count) +
                               " but stands " + ordinal(i) + "; give them in order 0 to " +
                               std::to_string(count - 1) + nothing);
}

} // namespace Kovra::capture
