#include "timeline/editor_link.h"

#include "engine/core/exceptions.h"
#include "engine/core/log.h"
#include "timeline/track_file.h"

#include <algorithm>
#include <bit>

namespace Kovra {

namespace {

// A peer that stops reading is dropped before what waits for it grows without end.
constexpr std::size_t kMostUnsent = 1 << 20;
// What one frame reads at most, so a flood cannot hold a frame.
constexpr std::size_t kMostReadPerPoll = 1 << 20;
// What one frame does at most with what it read, in keys moved or looked at:
// a few milliseconds. The bytes alone do not bound it, since a key's cost
// grows with the track it goes into; what is left waits for the next frame,
// and the editor's sending waits on the socket.
constexpr std::size_t kMostWorkPerPoll = std::size_t(1) << 20;
// A key on every row of a two-hour show: an editor that sends more is sending
// something else. A pass over a full track stays well within a frame's work.
constexpr std::size_t kMostKeysPerTrack = std::size_t(1) << 18;

} // namespace

EditorLink::EditorLink(EditorAddress where, SyncDevice& syncDevice, EditorTransport& playerTransport,
                       Timing linkTiming)
    : address(std::move(where))
    , device(syncDevice)
    , transport(playerTransport)
    , timing(linkTiming)
{
}

EditorLink::~EditorLink()
{
    closeSocket();
}

void EditorLink::poll()
{
    const Clock::time_point now = Clock::now();
    switch (state) {
    case State::Idle:
        if (now >= nextAttempt)
            startConnecting();
        break;
    case State::Connecting:
        finishConnecting();
        if (state == State::Connecting && now >= deadline)
            drop("no answer", false);
        break;
    case State::Greeting:
        receive();
        if (state == State::Greeting && now >= deadline)
            drop("no editor's greeting came", true);
        break;
    case State::Linked:
        askForNewTracks();
        receive();
        if (state == State::Linked && answered < requested && backlog.empty() &&
            Clock::now() - lastHeard >= timing.answers)
            answeredUpTo(requested);
        break;
    }
    flush();
}

void EditorLink::playingAt(uint32_t row)
{
    if (state != State::Linked || int64_t(row) == lastRowSent)
        return;
    movedTo(row);
}

void EditorLink::movedTo(uint32_t row)
{
    if (state != State::Linked)
        return;
    std::vector<uint8_t> bytes;
    appendSetRow(bytes, row);
    queue(std::move(bytes));
    lastRowSent = row;
    flush();
}

void EditorLink::queue(std::vector<uint8_t> bytes, bool greeting)
{
    outgoingBytes += bytes.size();
    outgoing.push_back({std::move(bytes), greeting});
}

void EditorLink::startConnecting()
{
    // Set before anything can fail: drop() keeps a nextAttempt that is still ahead, so retries are
    // spaced from the start of an attempt.
    nextAttempt = Clock::now() + timing.retry;
    // The connect returns at once and finishes in a later frame.
    if (!openSocket()) {
        drop("refused", false);
        return;
    }
    state = State::Connecting;
    deadline = Clock::now() + timing.patience;
    finishConnecting();
}

void EditorLink::finishConnecting()
{
    const Connect connect = connectState();
    if (connect == Connect::Pending)
        return; // still on its way
    if (connect == Connect::Refused) {
        drop("refused", false);
        return;
    }
    decoder = EditorDecoder();
    outgoing.clear();
    outgoingBytes = firstSent = 0;
    std::vector<uint8_t> greeting;
    appendPlayerGreeting(greeting);
    queue(std::move(greeting), true);
    state = State::Greeting;
    deadline = Clock::now() + timing.patience;
}

void EditorLink::receive()
{
    std::size_t work = 0;
    // What earlier frames decoded but had no time for comes first.
    while (!backlog.empty() && work < kMostWorkPerPoll) {
        take(backlog.front(), work);
        backlog.pop_front();
    }
    uint8_t chunk[16384];
    std::vector<EditorMessage> messages;
    for (std::size_t taken = 0; taken < kMostReadPerPoll && backlog.empty() && work < kMostWorkPerPoll;) {
        std::size_t got = 0;
        std::string error;
        const Io io = receiveSome(chunk, sizeof chunk, got, error);
        if (io == Io::Later)
            break;
        if (io != Io::Moved && io != Io::Message) {
            applyEdits(); // the keys it sent are played on with
            drop(io == Io::Closed ? "it closed the connection" : error, io == Io::Broken);
            return;
        }
        taken += std::size_t(got);
        if (got > 0)
            lastHeard = Clock::now();

        const bool wasGreeted = decoder.greeted();
        messages.clear();
        const bool fine = decoder.feed(chunk, got, requested, messages);
        if (!wasGreeted && decoder.greeted())
            onGreeted();
        for (const EditorMessage& message : messages) {
            if (work < kMostWorkPerPoll && backlog.empty())
                take(message, work);
            else
                backlog.push_back(message);
        }
        if (!fine) {
            while (!backlog.empty()) { // all it sent before the fault counts, this frame
                take(backlog.front(), work);
                backlog.pop_front();
            }
            applyEdits();
            drop(decoder.error(), true);
            return;
        }
        // An editor puts whole commands in each message: a part left over is a message cut short.
        if (io == Io::Message && decoder.midMessage()) {
            while (!backlog.empty()) {
                take(backlog.front(), work);
                backlog.pop_front();
            }
            applyEdits();
            drop(decoder.greeted() ? "a message of its ends inside a command" : "its greeting is cut short", true);
            return;
        }
    }
    applyEdits();
}

void EditorLink::take(const EditorMessage& message, std::size_t& work)
{
    if (message.command != EditorCommand::SetKey && message.command != EditorCommand::DeleteKey) {
        answeredUpTo(requested);
        if (message.command == EditorCommand::SaveTracks)
            applyEdits(); // the files get every key that came before
        apply(message);
        ++work;
        return;
    }
    answeredUpTo(message.track + 1);
    if (edits.size() <= message.track) {
        edits.resize(message.track + 1);
        lowestChange.resize(message.track + 1);
    }
    std::vector<KeyEdit>& batch = edits[message.track];
    const std::vector<SyncKey>& keys = device.track(message.track).keys;
    if (batch.empty()) {
        editedTracks.push_back(message.track);
        lowestChange[message.track] = keys.size();
    }
    const bool removal = message.command == EditorCommand::DeleteKey;
    batch.push_back({message.key, removal});
    // Its look-up in the track and its share of the sort of the batch ...
    work += 1 + std::bit_width(keys.size()) + std::bit_width(batch.size());
    // ... and, for a row that comes or goes, the keys after it that move over.
    const auto at = std::lower_bound(keys.begin(), keys.end(), message.key.row,
                                     [](const SyncKey& held, int32_t row) { return held.row < row; });
    const bool held = at != keys.end() && at->row == message.key.row;
    const bool moves = removal ? held : !held && keys.size() < kMostKeysPerTrack;
    const std::size_t position = std::size_t(at - keys.begin());
    if (moves && position < lowestChange[message.track]) {
        work += lowestChange[message.track] - position;
        lowestChange[message.track] = position;
    }
}

void EditorLink::applyEdits()
{
    for (const uint32_t index : editedTracks) {
        SyncTrackData& track = device.track(index);
        const std::size_t refused = applyKeyEdits(track, edits[index], kMostKeysPerTrack);
        edits[index].clear();
        if (warnedFull.size() <= index)
            warnedFull.resize(index + 1);
        if (refused > 0 && !warnedFull[index]) {
            Log::instance().warning("Track \"%s\" holds %zu keys, the most a track takes: the editor's keys at "
                                    "further rows are left out.",
                                    track.name.c_str(), track.keys.size());
            warnedFull[index] = true;
        }
    }
    editedTracks.clear();
}

void EditorLink::onGreeted()
{
    state = State::Linked;
    lastRefusal.clear();
    requested = 0;
    answered = 0;
    lastRowSent = -1;
    Log::instance().debug("Connected to the editor at %s.", address.text.c_str());
    askForNewTracks();
}

void EditorLink::askForNewTracks()
{
    // The editor's keys replace the files' keys, once its answer to each is in.
    if (requested < device.trackCount())
        lastHeard = Clock::now();
    for (; requested < device.trackCount(); ++requested) {
        std::vector<uint8_t> bytes;
        appendGetTrack(bytes, device.track(requested).name);
        queue(std::move(bytes));
    }
}

void EditorLink::answeredUpTo(uint32_t track)
{
    for (; answered < track && answered < requested; ++answered)
        device.track(answered).keys.clear();
}

void EditorLink::apply(const EditorMessage& message)
{
    switch (message.command) {
    case EditorCommand::SetKey:
        setKey(device.track(message.track), message.key);
        break;
    case EditorCommand::DeleteKey:
        deleteKey(device.track(message.track), message.key.row);
        break;
    case EditorCommand::SetRow:
        // The editor knows its own row: it is not sent back.
        lastRowSent = message.row;
        transport.editorSetsRow(message.row);
        break;
    case EditorCommand::Pause:
        transport.editorPauses(message.paused);
        break;
    case EditorCommand::SaveTracks:
        saveTracks();
        break;
    case EditorCommand::GetTrack:
        break; // never decoded: only the player asks for tracks
    }
}

void EditorLink::saveTracks()
{
    if (saver) {
        saver(device);
        return;
    }
    int written = 0;
    int failed = 0;
    std::string firstFailure;
    for (std::size_t i = 0; i < device.trackCount(); ++i) {
        const SyncTrackData& track = device.track(i);
        try {
            written += writeTrackFile(device.basePath(), track.name, track.keys) ? 1 : 0;
        } catch (const Kexception& failure) {
            if (failed++ == 0)
                firstFailure = failure.what();
        }
    }
    // A folder that cannot be written fails every track the same way: said once.
    if (failed > 0)
        Log::instance().warning("%d of %zu tracks not saved. %s", failed, device.trackCount(), firstFailure.c_str());
    Log::instance().debug("Saved the tracks: %d of %zu files changed.", written, device.trackCount());
}

void EditorLink::flush()
{
    if (socketFd == -1 || (state != State::Greeting && state != State::Linked))
        return;
    while (!outgoing.empty()) {
        const Outgoing& first = outgoing.front();
        std::size_t wrote = 0;
        std::string error;
        const Io io = sendSome(first.bytes.data() + firstSent, first.bytes.size() - firstSent, first.greeting,
                               wrote, error);
        if (io == Io::Later)
            break;
        if (io != Io::Moved) {
            drop(error, false);
            return;
        }
        firstSent += wrote;
        outgoingBytes -= wrote;
        if (firstSent == first.bytes.size()) {
            outgoing.pop_front();
            firstSent = 0;
        }
    }
    if (outgoingBytes > kMostUnsent)
        drop("it stopped reading", true);
}

void EditorLink::drop(const std::string& reason, bool tell)
{
    if (state == State::Linked) {
        Log::instance().warning("Lost the editor at %s: %s. Playing on with the keys it sent.",
                                address.text.c_str(), reason.c_str());
    } else if (tell && reason != lastRefusal) {
        // Something that is no editor may sit on the port: say so once, not every second.
        Log::instance().warning("Dropped %s: %s.", address.text.c_str(), reason.c_str());
        lastRefusal = reason;
    }
    closeSocket();
    state = State::Idle;
    outgoing.clear();
    outgoingBytes = firstSent = 0;
    backlog.clear();
    warnedFull.clear();
    requested = 0; // a track never answered keeps its file's keys
    answered = 0;
    // Retry a second after the last attempt began, or after the loss.
    if (nextAttempt < Clock::now())
        nextAttempt = Clock::now() + timing.retry;
}

} // namespace Kovra
