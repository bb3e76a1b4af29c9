#include "tools/capture/frame_sink.h"

#include "engine/core/exceptions.h"
#include "engine/core/output_file.h"
#include "tools/capture/capture_options.h"
#include "tools/capture/segment.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace Kovra::capture {

namespace fs = std::filesystem;

namespace {

void appendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

void writePng(const fs::path& path, const Frame& frame)
{
    // Frames are written as they are drawn: the lightest compression takes
    // about half the default's time for files a few per cent larger.
    stbi_write_png_compression_level = 1;
    // Encoded in memory and written by our own writer: the library's file
    // writer drops the errors of the writes and the close, so a full disk
    // left empty or cut files behind a run that said it wrote them all.
    std::string png;
    if (!stbi_write_png_to_func(appendBytes, &png, frame.width, frame.height, 4, frame.rgba.data(), frame.width * 4))
        throw CaptureError("cannot encode '" + path.string() + "' as a PNG");
    try {
        writeFile(path.string(), png);
    } catch (const Kexception& error) {
        throw CaptureError(error.what());
    }
}

// The partial names are the final name plus a suffix, so both lie in the same folder and a rename
// is enough. The error code form lets the message name both paths.
void moveIntoPlace(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        throw CaptureError("cannot move '" + from.string() + "' to '" + to.string() + "': " + error.message());
}

// ---- a video through ffmpeg --------------------------------------------------
// Raw RGBA frames into ffmpeg's standard input; ffmpeg is started without a
// shell, so no path can turn into a command. `output` holds what follows the
// frames' input: further inputs, the codecs, the container.
class EncoderSink : public FrameSink {
public:
    EncoderSink(int width, int height, int fps, const fs::path& out, const std::string& extension,
                const std::vector<std::string>& output, const std::string& pixelFormat = "rgba")
        : finalPath(out)
        , partialPath(out.string() + ".partial" + extension)
    {
        const std::string ffmpeg = findOnPath("ffmpeg");
        if (ffmpeg.empty())
            throw CaptureError("ffmpeg is not installed (apt-get install ffmpeg), so no video can be written");
        checkWritable(finalPath);

        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        std::vector<std::string> arguments = {
            ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
            "-f", "rawvideo", "-pix_fmt", pixelFormat, "-s", size, "-framerate", std::to_string(fps), "-i", "pipe:0"};
        arguments.insert(arguments.end(), output.begin(), output.end());
        arguments.push_back(partialPath.string());
        encoder = std::make_unique<EncoderPipe>(arguments);
    }

    ~EncoderSink() override
    {
        if (encoder) {
            encoder.reset(); // ends it and waits for it
            std::error_code ignored;
            fs::remove(partialPath, ignored);
        }
    }

    // The index is not passed on: ffmpeg places raw frames by arrival, so they must come in order
    // and without gaps to stay in step with the sound.
    void write(int64_t, const Frame& frame) override { encoder->write(frame.rgba.data(), frame.rgba.size()); }

    std::intptr_t input() const { return encoder->inputHandle(); }

    void finish() override
    {
        const int status = encoder->finish();
        // Released before the status is looked at, so the destructor has nothing left to do on
        // either path.
        encoder.reset();
        if (status != 0) {
            std::error_code ignored;
            fs::remove(partialPath, ignored);
            throw CaptureError("ffmpeg failed (exit status " + std::to_string(status) + "); no video was written");
        }
        moveIntoPlace(partialPath, finalPath);
    }

private:
    static void checkWritable(const fs::path& path)
    {
        // A bare "clip.mp4" has no parent path and is written into the current folder.
        const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        if (!fs::is_directory(folder) || !canWriteInto(folder.string()))
            throw CaptureError("cannot write into '" + folder.string() + "'");
    }

    fs::path finalPath;
    fs::path partialPath;
    std::unique_ptr<EncoderPipe> encoder;
};

// ---- raw frames to the standard output ------------------------------------------
class StreamSink : public FrameSink {
public:
    explicit StreamSink(std::intptr_t into)
        : output(into)
    {
    }

    void write(int64_t, const Frame& frame) override
    {
        writeAll(output, frame.rgba.data(), frame.rgba.size(), "the standard output's reader");
    }

    void finish() override {}

private:
    std::intptr_t output;
};

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", seconds);
    return text;
}

// ---- numbered PNGs -------------------------------------------------------------
// "frames/" names the folder "frames": the frames are gathered beside it, not in it.
std::string withoutTrailingSlashes(std::string path)
{
    // The length test keeps "/" itself from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

class PngFolderSink : public FrameSink {
public:
    // Delegates so that both paths are built from the stripped name; the extra int only tells the
    // two constructors apart.
    explicit PngFolderSink(const std::string& folder)
        : PngFolderSink(withoutTrailingSlashes(folder), 0)
    {
    }

private:
    PngFolderSink(const std::string& out, int)
        : finalPath(out)
        , partialPath(out + ".partial")
    {
        std::error_code error;
        if (fs::exists(finalPath) && !(fs::is_directory(finalPath) && fs::is_empty(finalPath)))
            throw CaptureError("'" + out + "' exists and is not an empty folder");
        fs::remove_all(partialPath, error);
        fs::create_directory(partialPath, error); // in a folder that is there: see requireFolderOf
        if (error)
            throw CaptureError("cannot create '" + partialPath.string() + "': " + error.message());
    }

public:
    ~PngFolderSink() override
    {
        // Set only after the rename, so a finish() that throws is cleaned up too.
        if (!finished) {
            std::error_code ignored;
            fs::remove_all(partialPath, ignored);
        }
    }

    void write(int64_t index, const Frame& frame) override
    {
        char name[32];
        // Index 7 becomes frame_000007.png. The zeros keep names in frame order up to 999999;
        // larger numbers simply grow wider.
        std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(index));
        writePng(partialPath / name, frame);
    }

    void finish() override
    {
        std::error_code ignored;
        // The error is ignored because the folder may not exist; if something still blocks the
        // name, the move reports it.
        fs::remove(finalPath, ignored); // only ever an empty folder here
        moveIntoPlace(partialPath, finalPath);
        finished = true;
    }

private:
    fs::path finalPath;
    fs::path partialPath;
    bool finished = false;
};

// ---- contact sheet ---------------------------------------------------------------
// Chosen frames scaled down into a grid on one PNG, to review a span at a glance.
class ContactSheetSink : public FrameSink {
public:
    // frames must be in ascending order, because write() looks them up with a binary search.
    ContactSheetSink(const std::string& out, std::vector<int64_t> frames)
        : finalPath(out)
        , wanted(std::move(frames))
    {
    }

    void write(int64_t index, const Frame& frame) override
    {
        if (!std::binary_search(wanted.begin(), wanted.end(), index))
            return;
        // The first wanted frame fixes the tile and sheet size, so later frames need the same
        // dimensions.
        if (sheet.rgba.empty())
            layout(frame);
        // Tiles fill row by row in order of arrival. With 3 columns and 320x180 tiles, tile 4 is
        // column 1, row 1, and starts at 1 * 324 + 4 = 328 across and 1 * 184 + 4 = 188 down.
        const std::size_t tile = static_cast<std::size_t>(placed++);
        const int originX = static_cast<int>(tile % columns) * (tileWidth + gap) + gap;
        const int originY = static_cast<int>(tile / columns) * (tileHeight + gap) + gap;
        for (int y = 0; y < tileHeight; ++y) {
            for (int x = 0; x < tileWidth; ++x) {
                // Box filter over the source pixels that fall into this tile pixel.
                const int x0 = x * frame.width / tileWidth, x1 = std::max(x0 + 1, (x + 1) * frame.width / tileWidth);
                // From 720 rows to 180, tile row 1 covers source rows 4 to 7: 1 * 720 / 180 = 4 up
                // to, not including, 2 * 720 / 180 = 8. The max guarantees at least one pixel, so
                // count is never zero.
                const int y0 = y * frame.height / tileHeight, y1 = std::max(y0 + 1, (y + 1) * frame.height / tileHeight);
                unsigned sum[4] = {0, 0, 0, 0};
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx)
                        for (int c = 0; c < 4; ++c)
                            sum[c] += frame.rgba[(static_cast<std::size_t>(sy) * frame.width + sx) * 4 + c];
                const unsigned count = static_cast<unsigned>((x1 - x0) * (y1 - y0));
                uint8_t* out = &sheet.rgba[(static_cast<std::size_t>(originY + y) * sheet.width + originX + x) * 4];
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<uint8_t>(sum[c] / count);
                // The frame's own alpha is dropped, so the tiles are opaque whatever the drawing
                // left there.
                out[3] = 255;
            }
        }
    }

    void finish() override
    {
        if (sheet.rgba.empty())
            throw CaptureError("no frame was rendered for the contact sheet");
        const fs::path partial = finalPath.string() + ".partial.png";
        writePng(partial, sheet);
        try {
            moveIntoPlace(partial, finalPath);
        } catch (const CaptureError&) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            throw;
        }
    }

private:
    void layout(const Frame& frame)
    {
        // A grid as square as possible: 10 stills give 4 columns and (10 + 3) / 4 = 3 rows, with
        // two cells left over. wanted is not empty here, since write() has just found a frame in
        // it, so columns is at least 1.
        columns = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(wanted.size()))));
        const std::size_t rows = (wanted.size() + columns - 1) / columns;
        // Frames narrower than 320 keep their size; 1280x720 becomes 320x180. The minimum height
        // of 1 covers very wide frames.
        tileWidth = std::min(frame.width, 320);
        tileHeight = std::max(1, frame.height * tileWidth / frame.width);
        // One gap before each tile and one after the last: 4 columns of 320 make 4 * 324 + 4 =
        // 1300.
        sheet.width = static_cast<int>(columns) * (tileWidth + gap) + gap;
        sheet.height = static_cast<int>(rows) * (tileHeight + gap) + gap;
        sheet.rgba.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 4, 0);
        // Only alpha is raised, so gaps and unused cells are opaque black.
        for (std::size_t i = 3; i < sheet.rgba.size(); i += 4)
            sheet.rgba[i] = 255;
    }

    static constexpr int gap = 4;
    fs::path finalPath;
    std::vector<int64_t> wanted;
    Frame sheet;
    std::size_t columns = 1;
    int tileWidth = 0;
    int tileHeight = 0;
    int placed = 0;
};

} // namespace

namespace {

// One rule for every output: the folder it goes into must be there (a typing
// slip in a path makes no folders), checked before a frame is drawn.
void requireFolderOf(const std::string& out)
{
    const fs::path path = withoutTrailingSlashes(out);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw CaptureError("cannot write into '" + folder.string() + "': no such folder");
}

} // namespace

std::unique_ptr<FrameSink> makeSink(const CaptureOptions& options, const std::string& soundtrack, double fromSeconds,
                                    const std::vector<int64_t>& stills)
{
    requireFolderOf(options.out);
    if (writesContactSheet(options))
        return std::make_unique<ContactSheetSink>(options.out, stills);
    if (writesVideo(options))
        return std::make_unique<EncoderSink>(options.width, options.height, options.fps, options.out, ".mp4",
                                             videoOutput({soundtrack, fromSeconds, std::nullopt}, options.shareable));
    return std::make_unique<PngFolderSink>(options.out);
}

std::unique_ptr<FrameSink> makeStreamSink(std::intptr_t output)
{
    return std::make_unique<StreamSink>(output);
}

PipedVideo::PipedVideo(int width, int height, int fps, const std::string& pixelFormat, const std::string& out,
                       const Soundtrack& sound, bool shareable)
{
    requireFolderOf(out);
    sink = std::make_unique<EncoderSink>(width, height, fps, out, ".mp4", videoOutput(sound, shareable), pixelFormat);
}

PipedVideo::~PipedVideo() = default;

std::intptr_t PipedVideo::input() const
{
    return static_cast<const EncoderSink&>(*sink).input();
}

void PipedVideo::finish()
{
    sink->finish();
}

std::vector<std::string> videoOutput(const Soundtrack& sound, bool shareable)
{
    std::vector<std::string> arguments = {"-ss", secondsText(sound.from)};
    if (sound.seconds)
        arguments.insert(arguments.end(), {"-t", secondsText(*sound.seconds)});
    // x264's output depends on its thread count, which it takes from the
    // processors it may run on: fixed, a video is the same wherever it is
    // encoded (a join on another machine, or pinned to a few processors, gave
    // frames 40 dB from the one-process capture's instead of identical ones).
    arguments.insert(arguments.end(), {"-i", sound.path, "-map", "0:v:0", "-map", "1:a:0", "-c:v", "libx264",
                                       "-threads", "16"});
    // fast: the fastest preset, since the encoder shares the cores with the
    // renderer; at this quality it costs a larger file, not a worse picture.
    // share: the show's grain makes every frame costly, so a file to pass
    // around takes a coarser quantiser and the slower search that pays it back.
    if (shareable)
        arguments.insert(arguments.end(), {"-preset", "slow", "-crf", "32"});
    else
        arguments.insert(arguments.end(), {"-preset", "ultrafast", "-crf", "18"});
    arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", shareable ? "96k" : "192k",
                                       "-shortest", "-movflags", "+faststart", "-f", "mp4"});
    return arguments;
}

std::unique_ptr<FrameSink> makePartSink(const std::string& out, const PartInfo& part, const std::string& lossless)
{
    // FFV1 keeps every pixel. A key frame each frame lets the join start
    // anywhere; slices are what ffmpeg spreads over threads, on the way in and
    // on the way out (16 against 4: a 4K frame in and out about a quarter faster).
    // Ut Video keeps every pixel too, every frame its own, at a quarter of
    // FFV1's processor time each way (a 4K frame: about 0.08 s against 0.33 s).
    // In the video's colours, converted here as the video's encoder converts
    // RGBA (ffmpeg's own conversion, the same options), a part is half the
    // size and joins without a conversion.
    std::vector<std::string> output = {"-map", "0:v:0", "-c:v", "utvideo"};
    if (lossless == kVideoColours)
        output = {"-map", "0:v:0", "-pix_fmt", "yuv420p", "-c:v", "utvideo"};
    else if (lossless != "utvideo")
        output = {"-map", "0:v:0", "-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "16", "-slicecrc", "1"};
    for (const auto& [name, value] : partTags(part))
        output.insert(output.end(), {"-metadata", name + "=" + value});
    output.insert(output.end(), {"-f", "matroska"});
    requireFolderOf(out);
    return std::make_unique<EncoderSink>(part.width, part.height, part.fps, out, ".mkv", output);
}

} // namespace Kovra::capture
