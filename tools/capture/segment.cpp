/*
 * Decides which frames each part of a split span holds, and checks that finished parts fit
 * together again. spanWork tabulates the cost of each frame and warm-up, splitByWork turns that
 * into cut positions, and segmentFrames picks one part from them. partTags and partFromTags carry
 * a part's description through string tags, and checkJoinable compares the descriptions read back.
 * Costs and cuts are whole numbers, so equal tables give equal cuts wherever a part is rendered.
 * Bad tags and sets that do not fit end in a CaptureError that stops the join.
 */
#include "tools/capture/segment.h"

#include "tools/capture/frame_costs.h"
#include "tools/capture/frame_sink.h"

#include <algorithm>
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

// Reads a tag as a decimal number that must fill the whole text and be at least least: "12x" is
// refused, and so is "0" where least is 1.
int64_t wholeTag(const std::map<std::string, std::string>& tags, const std::string& name, const std::string& file,
                 int64_t least)
{
    const std::string text = tagOf(tags, name, file);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The empty test is needed: strtoll makes 0 of an empty text and leaves end on its terminator,
    // which would pass as a good zero.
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

// n counts from 0, so 0 gives "first" and 10 gives "number 11".
std::string ordinal(std::size_t n)
{
    static const char* const names[] = {"first", "second", "third", "fourth", "fifth",
                                        "sixth", "seventh", "eighth", "ninth", "tenth"};
    return n < 10 ? names[n] : "number " + std::to_string(n + 1);
}

} // namespace

// Both ends come from the same rounded-down formula, so one part's end is the next one's first
// frame, with no gap or overlap. 10 frames in 3 parts are cut at 0, 3, 6 and 10, which makes parts
// of 3, 3 and 4.
FrameRange segmentFrames(int64_t total, SegmentOf segment)
{
    const int64_t first = total * segment.index / segment.count;
    const int64_t end = total * (segment.index + 1) / segment.count;
    return {first, end - first};
}

SpanWork spanWork(const FrameCosts& costs, double from, int fps, int64_t total,
                  const std::function<int64_t(int64_t)>& warmupAt)
{
    SpanWork work;
    work.warmup.resize(static_cast<std::size_t>(std::max<int64_t>(total, 0)));
    for (int64_t i = 0; i < total; ++i) {
        const int64_t frames = std::max<int64_t>(warmupAt(i), 0);
        work.warmup[static_cast<std::size_t>(i)] = frames;
        // A warm-up reaches before the span only by what exceeds the frames already ahead of it: 5
        // warm-up frames at frame 2 need a lead of 3. lead starts at 0, so it cannot turn
        // negative.
        work.lead = std::max(work.lead, frames - i);
    }
    // The first entry is frame -lead, so a frame's cost stands at index frame + lead; splitByWork
    // relies on that shift.
    for (int64_t frame = -work.lead; frame < total; ++frame)
        work.cost.push_back(costs.at(from + static_cast<double>(frame) / fps));
    return work;
}

std::vector<int64_t> splitByWork(const SpanWork& work, int count)
{
    const auto total = static_cast<int64_t>(work.warmup.size());
    // One entry more than there are parts: part j runs from bounds[j] to bounds[j + 1], and the
    // last entry stays at total.
    std::vector<int64_t> bounds(static_cast<std::size_t>(count) + 1, total);
    bounds[0] = 0;
    // The search below gives each part at least one frame, which cannot be done here, and its
    // clamp would get a lower limit above the upper. The even split leaves some parts empty
    // instead: 2 frames in 4 parts give bounds 0, 0, 1, 1, 2.
    if (total < count) {
        for (int j = 1; j < count; ++j)
            bounds[static_cast<std::size_t>(j)] = segmentFrames(total, {j, count}).first;
        return bounds;
    }
    // sum[k]: what the grid's frames -lead .. k - lead - 1 cost.
    std::vector<int64_t> sum(work.cost.size() + 1, 0);
    // Running totals, so that the cost of a range is one subtraction however long it is: costs 3,
    // 1, 2 give sums 0, 3, 4, 6.
    for (std::size_t k = 0; k < work.cost.size(); ++k)
        sum[k + 1] = sum[k] + work.cost[k];
    const auto at = [&](int64_t frame) { return sum[static_cast<std::size_t>(frame + work.lead)]; };
    // A part of frames [first, end) draws its warm-up first.
    // (no further back than the grid's first frame).
    const auto partCost = [&](int64_t first, int64_t end) {
        // first + lead is how many grid frames lie before first, and the warm-up is cut to that so
        // the index stays at 0 or above. first must be below total, which holds because the parts
        // compared here are not empty.
        return at(end) - at(first - std::min(work.warmup[static_cast<std::size_t>(first)], first + work.lead));
    };
    // A start: the split by the frames' own costs, each part one frame at least.
    const int64_t own = at(total) - at(0);
    // Kept from one boundary to the next: the shares grow with j, so the search goes on from where
    // it stopped.
    int64_t frame = 0;
    for (int j = 1; j < count; ++j) {
        // ⌊own · j / count⌋, without the product.
        const int64_t share = own / count * j + own % count * j / count;
        // Ends at the last cut whose frames before it cost no more than the share. With own = 10
        // and count = 4, the share for j = 3 is 2 * 3 + 2 * 3 / 4 = 7.
        while (frame < total && at(frame + 1) - at(0) <= share)
            ++frame;
        // At least one frame after the previous cut, and early enough to leave one for each later
        // part: 5 frames in 3 parts allow the first cut at 1 to 3. The upper limit on one cut
        // keeps the next one's range from being empty.
        bounds[static_cast<std::size_t>(j)] =
            std::clamp<int64_t>(frame, bounds[static_cast<std::size_t>(j) - 1] + 1, total - (count - j));
    }
    // Then each boundary moved to where the parts either side of it cost
    // least, taken alone, while that lowers it: the warm-ups are not even and
    // a start in a long one costs more than its neighbours. Each move lowers
    // the costliest of two parts, so this ends; a few rounds do for a few
    // parts, and hundreds stop at the cap, each frame still cut once.
    bool moved = true;
    for (int round = 0; moved && round < 1000; ++round) {
        moved = false;
        // The first and last bounds are the span's own ends and stay put.
        for (std::size_t j = 1; j < bounds.size() - 1; ++j) {
            const int64_t before = bounds[j - 1], after = bounds[j + 1];
            // Example: six frames of cost 1, two parts, and a warm-up of 3 frames at frame 3 only.
            // The cut starts at 3, where the parts cost 3 and 6; at 2 they cost 2 and 4, so it
            // moves there.
            const auto worse = [&](int64_t cut) { return std::max(partCost(before, cut), partCost(cut, after)); };
            int64_t best = bounds[j], least = worse(best);
            // The cut stays strictly between its neighbours, so neither part becomes empty. Only a
            // lower cost replaces the best, so a tie keeps the present cut and does not count as a
            // move.
            for (int64_t cut = before + 1; cut < after; ++cut)
                if (const int64_t cost = worse(cut); cost < least) {
                    best = cut;
                    least = cost;
                }
            moved = moved || best != bounds[j];
            bounds[j] = best;
        }
    }
    return bounds;
}

// Works out the whole split on each call and takes one part from it. Parts rendered separately
// meet only if each starts from the same work and count; index must lie in 0 to count - 1.
FrameRange segmentFrames(const SpanWork& work, SegmentOf segment)
{
    const std::vector<int64_t> bounds = splitByWork(work, segment.count);
    const auto index = static_cast<std::size_t>(segment.index);
    return {bounds[index], bounds[index + 1] - bounds[index]};
}

// partFromTags looks these keys up by the same spelling, so a key changed here has to change there
// too, and parts already written under the old one would be refused.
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

// Checks each tag alone first, then the figures against each other. codec stays empty, as no tag
// holds it; the caller has to fill it in before checkJoinable compares it.
PartInfo partFromTags(const std::map<std::string, std::string>& tags, const std::string& file)
{
    PartInfo part;
    const std::string from = tagOf(tags, "KOVRA_SPAN_FROM", file);
    char* end = nullptr;
    // strtod also reads the hexadecimal form that partTags writes, which brings back the exact
    // start.
    part.from = std::strtod(from.c_str(), &end);
    // Written as a negated comparison so that a NaN is refused along with negative starts.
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
    // An empty part passes wholeTag, whose least is 0 for KOVRA_FRAMES, and is refused here. A
    // part from frame 200 with 101 frames does not fit a span of 300, as it would end at 301.
    if (part.segment.index >= part.segment.count || part.frames.count == 0 ||
        part.frames.first + part.frames.count > part.spanFrames)
        throw CaptureError("'" + file + "' holds frames that do not match its segment " +
                           std::to_string(part.segment.index) + "/" + std::to_string(part.segment.count));
    return part;
}

// files[i] must name the file that parts[i] was read from. The order of the checks matters: once
// all parts agree on the count, their indexes can be used in one table, and only a full set
// without repeats is tested for order and for frames that meet.
void checkJoinable(const std::vector<PartInfo>& parts, const std::vector<std::string>& files)
{
    if (parts.empty())
        throw CaptureError("no parts to join");
    const PartInfo& head = parts.front();
    const std::string nothing = "; nothing was joined";
    // Agreeing with the first part is enough, since parts that all equal it equal each other.
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const PartInfo& part = parts[i];
        const std::string pair = "'" + files[i] + "' and '" + files.front() + "'";
        // The starts are compared as exact doubles, which works because the tag keeps every bit.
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
    // For each segment index, the position in parts where it was found, or -1. partFromTags has
    // refused an index at or above its count, and the counts are equal by now, so the index fits
    // the table.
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
    // Each index is known to occur exactly once here, so a mismatch can only mean a wrong order.
    // Given parts 1 and 0 of 2, the first file is reported as part 1 standing first.
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].segment.index != static_cast<int>(i))
            throw CaptureError("the parts are out of order: '" + files[i] + "' is part " +
                               std::to_string(parts[i].segment.index) + " of " + std::to_string(count) +
                               " but stands " + ordinal(i) + "; give them in order 0 to " +
                               std::to_string(count - 1) + nothing);
    // Where the span is cut depends on the frames' costs: programs with
    // other cost tables cut it elsewhere.
    int64_t end = 0;
    // end is the frame the next part must start at. After a part of frames 0 to 99 it is 100: a
    // start at 98 would repeat two frames, and one at 103 would lose three.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].frames.first != end)
            throw CaptureError("'" + files[i] + "' starts at frame " + std::to_string(parts[i].frames.first) +
                               " of the span, the part before it ends at frame " + std::to_string(end) +
                               ": the parts were split otherwise (by another version of the program?)" + nothing);
        end += parts[i].frames.count;
    }
    // Parts that meet can still stop before the span's end or run past it, which the loop above
    // does not see.
    if (end != head.spanFrames)
        throw CaptureError("the parts end at frame " + std::to_string(end) + " of the span's " +
                           std::to_string(head.spanFrames) + nothing);
}

} // namespace Kovra::capture
