// The live build's transport: where picture and sound are and whether they run.
// The editor moves it (SET_ROW, PAUSE) and so do the window's keys; whatever
// the keys do is told to the editor as a row, so both always agree.
//
// Keys: Space play/pause; Left/Right a beat (8 rows), with Shift a bar (32),
// with Ctrl a phrase (512); Home row 0; L loops the current phrase until
// pressed again.
#pragma once

#include "timeline/editor_link.h"

#include <cstdint>
#include <optional>

namespace Kovra {

class Music;

class LiveTransport : public EditorTransport {
public:
    static constexpr int32_t kBeatRows = 8;
    static constexpr int32_t kBarRows = 32;
    static constexpr int32_t kPhraseRows = 512;

    struct Loop {
        uint32_t first; // rows first .. end - 1 repeat
        uint32_t end;
    };

    explicit LiveTransport(Music& music);

    // The link is made after the transport (it needs one); until then nothing is told.
    void tellEditor(EditorLink* editorLink) { link = editorLink; }

    void editorSetsRow(uint32_t row) override;
    void editorPauses(bool pause) override;

    // A key pressed (repeat: held down), as GLFW names the key and its modifiers.
    void keyPressed(int key, int mods, bool repeat);

    // Once a frame, before it is drawn, with whether "e" is at 42 now: the loop
    // goes round, "e" reaching 42 pauses, the row is told while playing.
    void beforeFrame(bool showEnded);

    bool paused() const { return isPaused; }
    std::optional<Loop> loop() const { return looping; }
    // The whole row the music is at: after a seek, the row sought.
    uint32_t wholeRow() const;
    // Where the music was last moved (seconds), by the editor, a key or the
    // loop, if it was since the last call: the picture has to jump there too.
    std::optional<double> takeJump();

private:
    void seek(uint32_t row);
    void moveAndTell(int64_t row);
    void setPaused(bool pause);

    Music& music;
    EditorLink* link = nullptr;
    bool isPaused = false;
    bool endWasReached = false;
    std::optional<Loop> looping;
    std::optional<double> jumped;
};

} // namespace Kovra
