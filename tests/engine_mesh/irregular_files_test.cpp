// Data files that are not files: a FIFO, a folder or a link to a device under
// the name of a shader, an image, a model or the soundtrack. Each reader says
// which file and why, at once: none waits on a FIFO or reads a device without end.
#include "engine/core/exceptions.h"
#include "engine/mesh.h"
#include "engine/shader.h"
#include "engine/texture.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/temp_dir.h"
#include "timeline/mp3_decoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Should a reader wait on the FIFO after all, this opens its other end after
// a while, so the test fails instead of hanging.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string fifo)
        : path(std::move(fifo))
        , thread([this] {
            std::unique_lock lock(mutex);
            if (done.wait_for(lock, std::chrono::seconds(20), [this] { return finished; }))
                return;
            while (!finished) {
                const int end = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (end >= 0)
                    ::close(end);
                done.wait_for(lock, std::chrono::milliseconds(50), [this] { return finished; });
            }
        })
    {
    }
    ~FifoWatchdog()
    {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }

private:
    std::string path;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

// What a reader said of path: its log lines and the text of what it threw.
using Reader = std::function<std::string(const std::string& path)>;

std::string logAndFailure(const std::function<void()>& read)
{
    Kovra::test::StdoutCapture out;
    std::string failure;
    try {
        read();
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (int code) {
        failure = "code " + std::to_string(code);
    }
    return out.text() + failure;
}

const Reader kShader = [](const std::string& path) {
    return logAndFailure([&] { Kovra::ShaderStage stage(GL_FRAGMENT_SHADER, path, Kovra::ShaderSource::FromFile, true); });
};
const Reader kImage = [](const std::string& path) {
    return logAndFailure([&] { Kovra::Image image(path.c_str(), 3); });
};
const Reader kModel = [](const std::string& path) {
    return logAndFailure([&] { Kovra::AssModel model(path); });
};
const Reader kSoundtrack = [](const std::string& path) {
    std::string reason;
    const std::string log = logAndFailure([&] { EXPECT_EQ(Kovra::decodeMp3(path.c_str(), reason), nullptr); });
    return log + "\"" + path + "\": " + reason; // the caller names the file with the reason
};

TEST(IrregularFiles, EveryReaderRefusesWhatIsNoRegularFileNamingItAndWhy)
{
    Kovra::test::ScratchDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink("/dev/zero", dir.path() / "zero");

    struct Case { const char* what; Reader read; const char* name; const char* cause; };
    for (const Case& c : {
             Case{"shader", kShader, "fifo", "not a regular file"},
             Case{"shader", kShader, "zero", "not a regular file"},
             Case{"shader", kShader, "folder", "a folder, not a file"},
             Case{"image", kImage, "fifo", "not a regular file"},
             Case{"image", kImage, "zero", "not a regular file"},
             Case{"image", kImage, "folder", "a folder, not a file"},
             Case{"model", kModel, "fifo", "not a regular file"},
             Case{"model", kModel, "zero", "not a regular file"},
             Case{"model", kModel, "folder", "a folder, not a file"},
             Case{"soundtrack", kSoundtrack, "fifo", "not a regular file"},
             Case{"soundtrack", kSoundtrack, "zero", "not a regular file"},
             Case{"soundtrack", kSoundtrack, "folder", "a folder, not a file"},
         }) {
        const std::string path = dir.file(c.name);
        std::string said;
        {
            FifoWatchdog watchdog(fifo);
            said = c.read(path);
        }
        EXPECT_NE(said.find("\"" + path + "\": " + c.cause), std::string::npos)
            << c.what << " as " << c.name << " said:\n" << said;
    }
}

TEST(IrregularFiles, AFileFarLargerThanItsKindIsRefusedUnread)
{
    Kovra::test::ScratchDir dir;
    // Sparse: the size is there without the bytes.
    struct Case { const char* what; Reader read; std::uintmax_t bytes; const char* cause; };
    for (const Case& c : {
             Case{"shader", kShader, (1u << 20) + 1, "larger than 1 MiB"},
             Case{"image", kImage, (64u << 20) + 1, "larger than 64 MiB"},
             Case{"model", kModel, (256u << 20) + 1, "larger than 256 MiB"},
             Case{"soundtrack", kSoundtrack, (256u << 20) + 1, "larger than 256 MiB"},
         }) {
        const std::string path = dir.file(std::string("huge-") + c.what);
        { std::ofstream{path}; }
        fs::resize_file(path, c.bytes);
        const std::string said = c.read(path);
        EXPECT_NE(said.find("\"" + path + "\": " + c.cause), std::string::npos) << c.what << " said:\n" << said;
    }
}

} // namespace
