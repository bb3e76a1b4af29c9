// The PNG writer's one implementation unit in the capture tool. Its deflate is
// zlib's: at the fastest level several times quicker than the writer's own.
#include <zlib.h>

#include <cstdlib>

namespace {

unsigned char* deflateWithZlib(const unsigned char* data, int length, int* outLength, int level)
{
    uLongf size = compressBound(static_cast<uLong>(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (out == nullptr)
        return nullptr;
    if (compress2(out, &size, data, static_cast<uLong>(length), level) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outLength = static_cast<int>(size);
    return out;
}

} // namespace

#define STBIW_ZLIB_COMPRESS deflateWithZlib
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
