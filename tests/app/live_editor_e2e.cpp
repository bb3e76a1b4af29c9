// tumblecrew-live end to end, under the test run's X display with SDL's dummy
// audio driver, against a scripted fake editor that starts listening only after
// the program is up. It checks: each of the show's tracks asked for once, the
// editor's pause and row obeyed, a key edited while paused on screen, exactly
// the edited track written on save, the transport keys told to the editor, the
// editor leaving and a bad command survived with a reconnect each time, a frame
// that throws told once without ending the show, a shader saved broken keeping
// the picture and saved changed taking effect, "e" reaching 42 pausing, and
// Escape ending the program with status 0.
//
// Usage: live_editor_e2e PROGRAM SOURCE_DIR
#include "tests/support/fake_editor.h"
#include "timeline/track_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kovra::test::FakeEditor;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr std::size_t kShowTracks = 73;
constexpr const char* kTitle = "Kovra live";
// Longer than any frame of a debug build on a busy software renderer: what the
// editor sends has been acted on after this.
constexpr std::chrono::milliseconds kFrameAtMost = 3000ms;

fs::path scratch;
fs::path sourceDir; // the repository: the suite's window helpers live there
pid_t program = -1;

std::string logText()
{
    std::ifstream file(scratch / "log");
    return {std::istreambuf_iterator<char>(file), {}};
}

[[noreturn]] void fail(const std::string& what)
{
    std::printf("FAILED: %s\n--- program log ---\n%s\n", what.c_str(), logText().c_str());
    if (program > 0)
        ::kill(program, SIGKILL);
    fs::remove_all(scratch);
    std::exit(1);
}

void check(bool condition, const std::string& what)
{
    if (!condition)
        fail(what);
    std::printf("ok: %s\n", what.c_str());
    std::fflush(stdout);
}

std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, got);
        ::pclose(pipe);
    }
    return out;
}

bool alive()
{
    return ::waitpid(program, nullptr, WNOHANG) == 0;
}

// Turns the editor until done() or the time is up; the program must stay up.
bool pump(FakeEditor& editor, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        editor.service();
        if (done())
            return true;
        if (!alive())
            fail("the program ended on its own");
        std::this_thread::sleep_for(2ms);
    }
    return done();
}

void idle(FakeEditor& editor, std::chrono::milliseconds span)
{
    pump(editor, [] { return false; }, span);
}

// ---- the window ----------------------------------------------------------------

std::string windowId()
{
    std::string id = run(std::string("xdotool search --onlyvisible --name '^") + kTitle + "$' 2>/dev/null | head -1");
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

// The window's picture, grey, as its mean brightness (0 to 255).
double meanBrightness()
{
    const std::string geometry = run("xdotool getwindowgeometry --shell " + windowId());
    int x = 0, y = 0;
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("X=", 0) == 0)
            x = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0)
            y = std::stoi(line.substr(2));
    }
    const char* display = std::getenv("DISPLAY");
    const std::string pixels =
        run("ffmpeg -loglevel error -f x11grab -video_size " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
            " -i '" + (display ? display : ":0") + "+" + std::to_string(x) + "," + std::to_string(y) +
            "' -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
    if (pixels.size() != std::size_t(kWidth * kHeight))
        fail("cannot read the window's picture");
    double sum = 0.0;
    for (unsigned char p : pixels)
        sum += p;
    return sum / double(pixels.size());
}

// Paused, the picture still moves with the show's clocks, and the feedback
// takes seconds to reach the picture a state keeps: that is the picture of a
// state. Read once it changes by under 2 in a second (at most 30 s);
// `near`, when given, must also hold: within 10 of it.
double settledBrightness(FakeEditor& editor, std::optional<double> near = std::nullopt)
{
    double last = meanBrightness();
    for (const auto since = Clock::now(); Clock::now() - since < 30s;) {
        idle(editor, 1000ms);
        const double now = meanBrightness();
        const bool still = std::abs(now - last) < 2.0;
        last = now;
        if (still && (!near || std::abs(now - *near) < 10.0))
            break;
    }
    return last;
}

// Keys go to whichever window has the focus: the suite's helper presses each
// one only once the program's window is seen to hold it.
void press(const std::string& keys)
{
    const std::string id = windowId();
    if (id.empty())
        fail("no window to press '" + keys + "' in");
    const std::string helpers = (sourceDir / "tests/support/show_dir.sh").string();
    const std::string status =
        run("bash -c '. \"$0\" && send_keys \"$1\" \"$2\" " + keys + " && echo pressed' '" + helpers + "' " + id +
            " '" + kTitle + "'");
    if (status.find("pressed") == std::string::npos)
        fail("the window did not take '" + keys + "'");
}

// ---- the editor's side ----------------------------------------------------------

struct SavedTracks {
    std::map<std::string, std::vector<Kovra::SyncKey>> keys; // as the files hold them
};

// What a real editor does when asked for the tracks: sends the keys its
// document holds, here the keys of the show's own files.
void sendDocument(FakeEditor& editor, const SavedTracks& document)
{
    for (std::size_t track = 0; track < editor.requests.size(); ++track) {
        const auto found = document.keys.find(editor.requests[track]);
        if (found == document.keys.end())
            continue;
        for (const Kovra::SyncKey& key : found->second)
            editor.setKey(uint32_t(track), uint32_t(key.row), key.value, uint8_t(key.type));
    }
}

uint32_t trackNumber(const FakeEditor& editor, const std::string& name)
{
    for (std::size_t i = 0; i < editor.requests.size(); ++i)
        if (editor.requests[i] == name)
            return uint32_t(i);
    fail("the program never asked for \"" + name + "\"");
}

void linkUp(FakeEditor& editor, int connection, const SavedTracks& document, const std::string& what)
{
    check(pump(editor, [&] { return editor.connections == connection && editor.requests.size() >= kShowTracks; },
               20s),
          what + ": linked, the show's tracks asked for");
    idle(editor, 300ms);
    const std::set<std::string> distinct(editor.requests.begin(), editor.requests.end());
    check(editor.greeting == "hello, synctracker!", what + ": the greeting");
    check(editor.requests.size() == kShowTracks && distinct.size() == kShowTracks,
          what + ": " + std::to_string(kShowTracks) + " tracks, each once (" + std::to_string(editor.requests.size()) +
              " requests)");
    check(editor.junk.empty(), what + ": nothing but requests and rows");
    sendDocument(editor, document);
    editor.pause(true);
}

struct FileStamp {
    ino_t inode;
    timespec modified;
};

std::map<std::string, FileStamp> stamps(const fs::path& folder)
{
    std::map<std::string, FileStamp> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        out[entry.path().filename().string()] = {info.st_ino, info.st_mtim};
    }
    return out;
}

std::vector<uint8_t> bytesOf(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Rows told by the program since from, once it has been told to move.
std::vector<uint32_t> rowsSince(const FakeEditor& editor, std::size_t from)
{
    return {editor.rows.begin() + std::ptrdiff_t(from), editor.rows.end()};
}

std::string listed(const std::vector<uint32_t>& rows)
{
    std::string text;
    for (uint32_t row : rows)
        text += (text.empty() ? "" : " ") + std::to_string(row);
    return text;
}


// Saves a file as many editors do: a new file renamed over the old one.
void saveByRename(const fs::path& path, const std::string& text)
{
    const fs::path temporary = path.string() + ".saving";
    std::ofstream(temporary, std::ios::binary) << text;
    fs::rename(temporary, path);
}

std::size_t countIn(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: live_editor_e2e PROGRAM SOURCE_DIR\n");
        return 2;
    }
    const std::string programPath = fs::absolute(argv[1]).string();
    const fs::path source = argv[2];
    sourceDir = fs::absolute(source);
    ::signal(SIGPIPE, SIG_IGN);

    char pattern[] = "/tmp/kovra-live-XXXXXX";
    scratch = ::mkdtemp(pattern);
    fs::copy(source / "data", scratch / "data", fs::copy_options::recursive);
    const fs::path science = scratch / "data/science";

    SavedTracks document;
    for (const auto& entry : fs::directory_iterator(science)) {
        const std::string file = entry.path().filename().string();
        const std::string name = file.substr(5, file.size() - 5 - 6); // sync_<name>.track
        document.keys[name] = Kovra::readTrackFile(entry.path().string()).value_or(std::vector<Kovra::SyncKey>{});
    }

    // The editor's port is known before it listens: the program must find it later.
    FakeEditor editor;
    const uint16_t port = editor.port();
    editor.stopListening();

    program = ::fork();
    if (program == 0) {
        ::chdir(scratch.c_str());
        const int log = ::open("log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, 1);
        ::dup2(log, 2);
        const std::string portText = std::to_string(port);
        ::execl(programPath.c_str(), programPath.c_str(), "--size", "640x360", "--port", portText.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto windowUp = [] { return !windowId().empty(); };
    for (int tries = 0; tries < 300 && !windowUp(); ++tries) {
        if (!alive())
            fail("the program ended before its window opened");
        std::this_thread::sleep_for(200ms);
    }
    check(windowUp(), std::string("a window titled \"") + kTitle + "\"");
    std::this_thread::sleep_for(1500ms); // playing from its files, retrying quietly
    check(logText().find("editor") == std::string::npos, "no word about the editor while there is none");

    // ---- an editor appears -----------------------------------------------------
    editor.listenAgain();
    linkUp(editor, 1, document, "first connection");
    check(logText().find("DEBUG - Connected to the editor at 127.0.0.1:" + std::to_string(port)) != std::string::npos,
          "one line when it connects");

    // Paused at a row, a key edited shows on the screen.
    const uint32_t row = 1300;
    editor.setRow(row);
    idle(editor, kFrameAtMost);
    const double before = meanBrightness();
    const uint32_t brightness = trackNumber(editor, "Post-brightness");
    const float stops = before > 100.0 ? -6.0f : 3.0f;
    const auto edited = Clock::now();
    editor.setKey(brightness, row, stops, 0);
    double after = before;
    while (Clock::now() - edited < 30s && std::abs(after - before) < 20.0) {
        editor.service();
        after = meanBrightness();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - edited).count();
    std::printf("the edit showed %.2f s after it was sent (brightness %.1f -> %.1f)\n", seconds, before, after);
    check(std::abs(after - before) >= 20.0, "a key edited while paused shows on the screen");
    // The first frame to show the edit still carries the feedback's trail of
    // the old picture: the edited picture is what it settles to.
    after = settledBrightness(editor);

    // Saving writes exactly the edited track.
    const auto stampsBefore = stamps(science);
    std::vector<Kovra::SyncKey> expected;
    for (const Kovra::SyncKey& key : document.keys["Post-brightness"])
        if (key.row != int32_t(row))
            expected.push_back(key);
    expected.push_back({int32_t(row), stops, 0});
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.row < b.row; });
    const fs::path editedFile = science / "sync_Post-brightness.track";
    editor.saveTracks();
    check(pump(editor, [&] { return bytesOf(editedFile) == Kovra::encodeTrackFile(expected); }, 30s),
          "the saved track holds the edit");
    idle(editor, 500ms);
    const auto stampsAfter = stamps(science);
    std::vector<std::string> changed;
    for (const auto& [name, stamp] : stampsAfter) {
        const auto old = stampsBefore.find(name);
        if (old == stampsBefore.end() || old->second.inode != stamp.inode ||
            old->second.modified.tv_nsec != stamp.modified.tv_nsec || old->second.modified.tv_sec != stamp.modified.tv_sec)
            changed.push_back(name);
    }
    check(changed == std::vector<std::string>{"sync_Post-brightness.track"} && stampsAfter.size() == stampsBefore.size(),
          "exactly the edited track was written (" + std::to_string(changed.size()) + " files changed)");

    // Playing, rows are told from where the editor put the cursor; paused, none.
    std::size_t seen = editor.rows.size();
    editor.setRow(2000);
    editor.pause(false);
    check(pump(editor, [&] { return editor.rows.size() >= seen + 5; }, 30s), "rows told while playing");
    const std::vector<uint32_t> played = rowsSince(editor, seen);
    bool rising = played.front() >= 2000 && played.front() < 2100;
    for (std::size_t i = 1; i < played.size(); ++i)
        rising = rising && played[i] > played[i - 1];
    check(rising, "rows from 2000 on, each once, rising: " + listed(played));
    editor.pause(true);
    idle(editor, kFrameAtMost);
    seen = editor.rows.size();
    idle(editor, 1500ms);
    check(editor.rows.size() == seen, "no rows told while paused");

    // The transport keys, each told to the editor as a row. The editor cannot
    // see when the program took its row: a beat on from it shows that it did.
    const auto pressAndHear = [&](const std::string& keys) {
        const std::size_t heard = editor.rows.size();
        press(keys);
        if (!pump(editor, [&] { return editor.rows.size() > heard; }, 20s))
            fail("no row told after " + keys);
        return editor.rows.back();
    };
    bool placed = false;
    for (int attempt = 0; attempt < 10 && !placed; ++attempt) {
        editor.setRow(3000);
        idle(editor, kFrameAtMost);
        placed = pressAndHear("Right") == 3008;
    }
    check(placed, "Right: a beat on from the editor's row");
    check(pressAndHear("shift+Right") == 3040, "Shift+Right: a bar");
    check(pressAndHear("ctrl+Right") == 3552, "Ctrl+Right: a phrase");
    check(pressAndHear("Left") == 3544, "Left: a beat back");
    check(pressAndHear("Home") == 0, "Home: the start");
    seen = editor.rows.size();
    press("space");
    check(pump(editor, [&] { return editor.rows.size() >= seen + 3; }, 30s), "Space plays");
    press("space");
    idle(editor, kFrameAtMost);
    seen = editor.rows.size();
    idle(editor, 1500ms);
    check(editor.rows.size() == seen, "Space pauses again");

    // A frame that throws (a field of view of 0) is told once; the show goes on.
    const uint32_t fov = trackNumber(editor, "fov");
    editor.setRow(row);
    editor.setKey(fov, 0, 0.0f, 0);
    editor.setKey(fov, row, 0.0f, 0);
    idle(editor, 2 * kFrameAtMost);
    const std::string failing = "WARNING - A frame failed: fov better be positive.";
    std::size_t told = 0;
    for (std::size_t at = logText().find(failing); at != std::string::npos; at = logText().find(failing, at + 1))
        ++told;
    check(told == 1, "a failing frame is told once (" + std::to_string(told) + " times)");
    // Edits made while the frames fail show once they draw again: the
    // picture darkened meanwhile is dark then (waited for, since a frame
    // takes long on a loaded machine), and lit again when the edit is undone.
    editor.setKey(brightness, row, -8.0f, 0);
    idle(editor, kFrameAtMost);
    editor.deleteKey(fov, 0);
    editor.deleteKey(fov, row);
    for (const Kovra::SyncKey& key : document.keys["fov"])
        editor.setKey(fov, uint32_t(key.row), key.value, uint8_t(key.type));
    const double darkened = settledBrightness(editor, 0.0);
    check(darkened < 10.0, "with the key fixed, the show draws again, with the key edited meanwhile (brightness " +
                               std::to_string(darkened) + ")");
    editor.setKey(brightness, row, stops, 0);
    const double relit = settledBrightness(editor, after);
    check(relit >= 0.5 * after, "and the edited look is back (brightness " + std::to_string(after) + ", then " +
                                    std::to_string(relit) + ")");

    // A shader saved broken keeps the last good picture; saved changed, it is rebuilt.
    const fs::path overlay = scratch / "data/shaders/overlay.fs";
    const std::string good = [&] {
        std::ifstream file(overlay);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    const std::string grading = "* exp2(brightness);";
    if (good.find(grading) == std::string::npos)
        fail("overlay.fs no longer grades with " + grading);
    const double asItWas = settledBrightness(editor);
    const auto nearAsItWas = [&](const std::string& what) {
        const double now = settledBrightness(editor, asItWas);
        check(std::abs(now - asItWas) < 10.0,
              what + " (brightness " + std::to_string(asItWas) + " -> " + std::to_string(now) + ")");
    };
    saveByRename(overlay, good + "\nthis is not GLSL\n");
    idle(editor, kFrameAtMost);
    check(logText().find("ERROR - ./data/shaders/overlay.fs") != std::string::npos &&
              countIn(logText(), "Kept the last good program of ./data/shaders/overlay.fs") == 1,
          "a shader saved broken: GL's message with the file, the last good program kept");
    nearAsItWas("and the picture as it was");
    std::string black = good;
    black.replace(black.find(grading), grading.size(), "* 0.0;");
    saveByRename(overlay, black);
    idle(editor, kFrameAtMost);
    check(countIn(logText(), "Rebuilt the program of ./data/shaders/overlay.fs") == 1, "saved fixed, it is rebuilt");
    const double blackened = meanBrightness();
    check(blackened < 5.0, "and what it draws now is on the screen (brightness " + std::to_string(blackened) + ")");
    saveByRename(overlay, good);
    idle(editor, kFrameAtMost);
    nearAsItWas("saved back, the picture is back");

    // ---- the editor leaves and comes back ---------------------------------------
    editor.closePlayer();
    editor.stopListening();
    idle(editor, kFrameAtMost);
    check(logText().find("WARNING - Lost the editor at 127.0.0.1") != std::string::npos,
          "one line when it loses the editor");
    editor.listenAgain();
    linkUp(editor, 2, document, "after the editor came back");

    // ---- a bad command: dropped with a WARNING, linked again ------------------------
    editor.send({9});
    check(pump(editor, [&] { return editor.playerLeft(); }, 30s), "a bad command drops the link");
    check(logText().find("command 9 is unknown") != std::string::npos, "with a WARNING saying why");
    linkUp(editor, 3, document, "after a bad command");

    // ---- "e" reaching 42 pauses instead of ending ------------------------------------
    const uint32_t end = trackNumber(editor, "e");
    editor.setKey(end, 0, 0.0f, 0);
    editor.setKey(end, 4100, 42.0f, 0);
    editor.setRow(4000);
    editor.pause(false);
    check(pump(editor, [&] { return !editor.rows.empty() && editor.rows.back() >= 4100; }, 20s),
          "played up to where \"e\" is 42");
    idle(editor, kFrameAtMost);
    seen = editor.rows.size();
    idle(editor, 1500ms);
    check(editor.rows.size() == seen && editor.rows.back() >= 4100 && editor.rows.back() < 4200,
          "paused there (row " + std::to_string(editor.rows.back()) + "), still running");

    // ---- Escape ----------------------------------------------------------------
    press("Escape");
    int status = -1;
    for (int tries = 0; tries < 200; ++tries) {
        if (::waitpid(program, &status, WNOHANG) == program)
            break;
        editor.service();
        std::this_thread::sleep_for(100ms);
    }
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "Escape ends the program with status 0");
    program = -1;
    std::printf("%s", logText().c_str());
    fs::remove_all(scratch);
    return 0;
}
