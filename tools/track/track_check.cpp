/*
 * Checks a parsed timeline against a list of known tracks and collects what it finds in a report
 * instead of throwing. Names are compared first; then the keys are copied into SyncTrackData so
 * that evaluateTrack can sample the near, far and fov tracks from row 0 to one row past the last
 * key. The row where the show ends is worked out last.
 */
#include "tools/track/track_check.h"

#include "timeline/end_of_show.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace Kovra::tracktool {

namespace {

const SyncTrackData* find(const std::vector<SyncTrackData>& tracks, const char* name)
{
    for (const auto& track : tracks)
        if (track.name == name)
            return &track;
    return nullptr;
}

// An absent track reads as 0 at any row, so with neither 'nearz' nor 'farz' the plane test sees 0
// >= 0 and reports it.
double valueAt(const SyncTrackData* track, double row)
{
    return track != nullptr ? evaluateTrack(*track, row) : 0.0;
}

std::string rowText(double row)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", row);
    return text;
}

} // namespace

CheckReport checkTimeline(const Timeline& timeline, const std::vector<KnownTrack>& known)
{
    CheckReport report;
    report.problems = timeline.orderProblems;

    std::set<std::string> knownNames;
    for (const KnownTrack& track : known)
        knownNames.insert(track.name);
    std::set<std::string> present;
    for (const TimelineTrack& track : timeline.tracks) {
        present.insert(track.name);
        if (!knownNames.count(track.name))
            report.problems.push_back("unknown track '" + track.name + "' (line " + std::to_string(track.line) + ")");
    }
    for (const KnownTrack& track : known)
        if (track.read && !present.count(track.name))
            report.problems.push_back(std::string("missing track '") + track.name + "'");

    std::set<std::string> readNames;
    for (const KnownTrack& track : known)
        if (track.read)
            readNames.insert(track.name);

    std::vector<SyncTrackData> tracks;
    int lastRow = 0;
    for (const TimelineTrack& track : timeline.tracks) {
        // any_of does not call the lambda for an empty list, so front() is not reached there, and
        // a track without keys counts as still.
        const bool moves = std::any_of(track.keys.begin(), track.keys.end(),
                                       [&](const SyncKey& key) { return key.value != track.keys.front().value; });
        if (!moves && readNames.count(track.name))
            report.still.push_back(track.name);
        tracks.push_back({track.name, track.keys});
        if (!track.keys.empty())
            lastRow = std::max(lastRow, track.keys.back().row);
    }
    // find returns pointers into tracks, so they are taken after the last push_back, which could
    // have moved the elements.
    const SyncTrackData* fov = find(tracks, "fov");
    const SyncTrackData* nearz = find(tracks, "nearz");
    const SyncTrackData* farz = find(tracks, "farz");
    const SyncTrackData* end = find(tracks, kEndOfShowTrack);

    // Quarter rows are finer than any key spacing we author; the camera reads
    // its tracks at whatever fractional row the clock gives.
    bool reportedFov = false, reportedPlanes = false;
    // With the last key at row 10 this visits 45 points, rows 0 to 11 inclusive.
    for (long quarter = 0; quarter <= 4L * (lastRow + 1); ++quarter) {
        const double row = quarter / 4.0;
        // Narrowing to float first makes planes that differ only in double precision count as
        // equal.
        const double nearValue = static_cast<float>(valueAt(nearz, row));
        const double farValue = static_cast<float>(valueAt(farz, row));
        if (nearValue >= farValue) {
            if (!reportedPlanes)
                report.problems.push_back("'nearz' >= 'farz' at row " + rowText(row) + " (" + rowText(nearValue) +
                                          " >= " + rowText(farValue) + ")");
            reportedPlanes = true;
        } else if (static_cast<float>(valueAt(fov, row)) <= 0.0f) {
            if (!reportedFov)
                report.problems.push_back("'fov' at or below 0 at row " + rowText(row) + ": the show would stop");
            reportedFov = true;
        }
    }
    if (end != nullptr)
        report.endRow = endOfShowRow(*end, lastRow + 1.0).value_or(-1.0);
    return report;
}

} // namespace Kovra::tracktool
