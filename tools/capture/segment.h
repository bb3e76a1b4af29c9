// A span split into parts, cut where they cost alike, and what each part
// file records of itself so that parts rendered anywhere can be checked and joined.
#pragma once

#include "tools/capture/capture_options.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Kovra::capture {

// Frames [first, first + count) of a span.
struct FrameRange {
    int64_t first = 0;
    int64_t count = 0;
};

// Part `segment.index` of a span of `total` frames: parts differ by at most
// one frame and together hold every frame once.
FrameRange segmentFrames(int64_t total, SegmentOf segment);

class FrameCosts;

// What drawing a span's frames costs, for a split into parts of equal work.
// Whole figures, so that every machine splits a span alike.
struct SpanWork {
    // Frames before the span's first that a part's warm-up may draw.
    int64_t lead = 0;
    // What each frame of the span's grid costs, from frame -lead to the span's last.
    std::vector<int64_t> cost;
    // The warm-up frames a part that starts at each frame of the span draws first.
    std::vector<int64_t> warmup;
};

// Frames of the span's grid at from + i / fps cost what `costs` says of that
// moment; warmupAt(i): the warm-up of a part that starts at span frame i.
SpanWork spanWork(const FrameCosts& costs, double from, int fps, int64_t total,
                  const std::function<int64_t(int64_t)>& warmupAt);

// The first frame of each of `count` parts, then the span's end: parts of
// costs (each its frames and its warm-up) as even as whole frames make them.
// Every frame alike with no warm-up, they are segmentFrames' parts. With fewer
// frames than parts, some parts are empty.
std::vector<int64_t> splitByWork(const SpanWork& work, int count);

// Part `segment.index` of the split by work.
FrameRange segmentFrames(const SpanWork& work, SegmentOf segment);

// What a part file says of itself.
struct PartInfo {
    double from = 0.0;      // the span's start, seconds
    int64_t spanFrames = 0; // frames in the whole span
    int fps = 0;
    int width = 0;
    int height = 0;
    SegmentOf segment;
    FrameRange frames; // the span's frames this part holds
    std::string codec = {}; // as read from the file ("ffv1", "utvideo", "utvideo-yuv420p"); not a tag

    bool sameSpan(const PartInfo& other) const { return from == other.from && spanFrames == other.spanFrames; }
};

// As Matroska tags, and back. The start is written so that it reads back
// to the same double. partFromTags throws CaptureError naming the file when a
// tag is missing or malformed (a file that is not one of our parts).
std::map<std::string, std::string> partTags(const PartInfo& part);
PartInfo partFromTags(const std::map<std::string, std::string>& tags, const std::string& file);

// Parts make one span when they are of the same span, size and rate, and are
// segments 0 .. K-1 of K, each once, in that order, each starting where the
// one before it ends, the last at the span's end. Throws CaptureError saying
// what is wrong, naming the files.
void checkJoinable(const std::vector<PartInfo>& parts, const std::vector<std::string>& files);

} // namespace Kovra::capture
