#include "timeline/key_edits.h"

#include <algorithm>

namespace Kovra {

namespace {

std::vector<SyncKey>::iterator keyAt(std::vector<SyncKey>& keys, int32_t row)
{
    const auto at =
        std::lower_bound(keys.begin(), keys.end(), row, [](const SyncKey& held, int32_t wanted) { return held.row < wanted; });
    return at != keys.end() && at->row == row ? at : keys.end();
}

} // namespace

std::size_t applyKeyEdits(SyncTrackData& track, std::vector<KeyEdit>& edits, std::size_t maxKeys)
{
    std::vector<SyncKey>& keys = track.keys;
    for (std::size_t i = 0; i < edits.size(); ++i)
        edits[i].arrival = uint32_t(i);
    // By row, the order of arrival kept within a row; then only each row's last
    // edit counts, arriving when the row was first asked for.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const KeyEdit& a, const KeyEdit& b) { return a.key.row < b.key.row; });
    std::size_t last = 0;
    for (std::size_t i = 0, first = 0; i < edits.size(); ++i) {
        if (i > 0 && edits[i - 1].key.row != edits[i].key.row)
            first = i;
        if (i + 1 < edits.size() && edits[i + 1].key.row == edits[i].key.row)
            continue;
        const uint32_t arrival = edits[first].arrival;
        edits[last] = edits[i];
        edits[last++].arrival = arrival;
    }
    edits.resize(last);

    // Changes of rows the track has cost a look-up each; what is left are new
    // rows and removals.
    bool removes = false;
    std::vector<KeyEdit> inserts;
    for (const KeyEdit& edit : edits) {
        const auto held = keyAt(keys, edit.key.row);
        if (edit.remove)
            removes = removes || held != keys.end();
        else if (held != keys.end())
            *held = edit.key;
        else
            inserts.push_back(edit);
    }
    // Room is what the track has before this batch: a removal makes room for later batches.
    const std::size_t room = maxKeys > keys.size() ? maxKeys - keys.size() : 0;
    std::size_t refused = 0;
    if (inserts.size() > room) {
        refused = inserts.size() - room;
        const auto byArrival = [](const KeyEdit& a, const KeyEdit& b) { return a.arrival < b.arrival; };
        std::nth_element(inserts.begin(), inserts.begin() + std::ptrdiff_t(room), inserts.end(), byArrival);
        inserts.resize(room);
        std::sort(inserts.begin(), inserts.end(), [](const KeyEdit& a, const KeyEdit& b) { return a.key.row < b.key.row; });
    }
    if (removes) {
        // One pass: the removed rows and the keys are both in row order.
        // From the first removed row on: the keys before it stay where they are.
        auto gone = std::find_if(edits.begin(), edits.end(), [](const KeyEdit& edit) { return edit.remove; });
        std::size_t kept = std::size_t(std::lower_bound(keys.begin(), keys.end(), gone->key.row,
                                                        [](const SyncKey& held, int32_t row) { return held.row < row; }) -
                                       keys.begin());
        for (std::size_t read = kept; read < keys.size(); ++read) {
            const SyncKey key = keys[read];
            while (gone != edits.end() && (!gone->remove || gone->key.row < key.row))
                ++gone;
            if (gone != edits.end() && gone->key.row == key.row)
                continue;
            keys[kept++] = key;
        }
        keys.resize(kept);
    }
    if (inserts.empty())
        return refused;
    // The new rows merged in from the back, in place: one move of the keys
    // after the lowest new row, within the vector's own room.
    std::size_t from = keys.size();
    keys.resize(keys.size() + inserts.size());
    std::size_t to = keys.size();
    for (std::size_t next = inserts.size(); next > 0;) {
        const SyncKey& adding = inserts[next - 1].key;
        if (from > 0 && keys[from - 1].row > adding.row) {
            keys[--to] = keys[--from];
        } else {
            keys[--to] = adding;
            --next;
        }
    }
    return refused;
}

} // namespace Kovra
