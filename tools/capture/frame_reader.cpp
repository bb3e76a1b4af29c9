/*
 * Hands rendered frames from GL to memory in two steps, request() queuing a copy and a later
 * collect() mapping it, with two running counters taken modulo 2 to pick the buffer, so frames
 * come out in request order.
 */
#include "tools/capture/frame_reader.h"

#include <cstring>

namespace Kovra::capture {

FrameReader::FrameReader(int frameWidth, int frameHeight)
    : width(frameWidth)
    , height(frameHeight)
    , buffers{BufferObject(GL_PIXEL_PACK_BUFFER), BufferObject(GL_PIXEL_PACK_BUFFER)}
{
    for (BufferObject& buffer : buffers) {
        buffer.bind(GL_PIXEL_PACK_BUFFER);
        buffer.setData(static_cast<GLsizeiptr>(width) * height * 4, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void FrameReader::request()
{
    // At most two frames may be pending: with requested at 2 and collected at 0, this picks buffer
    // 0 again and overwrites the unread frame.
    BufferObject& buffer = buffers[requested % 2];
    buffer.bind(GL_PIXEL_PACK_BUFFER);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pack buffer bound, the null pointer means offset 0 inside it, not client memory.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Nothing else in the program packs pixels; unbinding keeps it that way.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ++requested;
}

bool FrameReader::collect(Frame& frame)
{
    if (collected == requested)
        return false;
    BufferObject& buffer = buffers[collected % 2];
    buffer.bind(GL_PIXEL_PACK_BUFFER);
    // Mapping waits here if the GPU is still copying into this buffer.
    const auto* pixels = static_cast<const uint8_t*>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
    frame.width = width;
    frame.height = height;
    frame.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    if (pixels != nullptr) {
        // One straight copy: the mapping must go before the next frame's read-back.
        std::memcpy(frame.rgba.data(), pixels, frame.rgba.size());
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ++collected;
    return pixels != nullptr;
}

} // namespace Kovra::capture
