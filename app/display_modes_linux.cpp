/*
 * Asks the X server through RandR which modes one output offers and pairs each size with the
 * screen's pixel size. The steps depend on each other: connection, extension, screen resources,
 * output, then modes; a failed step ends the query with an empty list. Owning pointers release the
 * X objects on each way out.
 */
#include "app/display_modes.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ResourcesFree {
    void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputInfoFree {
    void operator()(XRROutputInfo* info) const { XRRFreeOutputInfo(info); }
};
using OutputInfoPtr = std::unique_ptr<XRROutputInfo, OutputInfoFree>;

// Bits per pixel of the screen's pixmaps: what a mode at the screen's depth
// occupies in memory (depth 24 is stored in 32 bits).
uint32_t screenBitsPerPixel(Display* display, int screen)
{
    const int depth = DefaultDepth(display, screen);
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    // The depth itself is the fallback when no pixmap format matches it.
    uint32_t bits = static_cast<uint32_t>(depth);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            bits = static_cast<uint32_t>(formats[i].bits_per_pixel);
    if (formats != nullptr)
        XFree(formats);
    return bits;
}

// The primary output; a server without one set (Xvfb) gets its first connected output.
OutputInfoPtr primaryOutput(Display* display, Window root, XRRScreenResources* resources)
{
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary != None) {
        // A primary whose info cannot be read falls through to the scan below.
        OutputInfoPtr info(XRRGetOutputInfo(display, resources, primary));
        if (info)
            return info;
    }
    for (int i = 0; i < resources->noutput; ++i) {
        OutputInfoPtr info(XRRGetOutputInfo(display, resources, resources->outputs[i]));
        if (info && info->connection == RR_Connected)
            return info;
    }
    return nullptr;
}

} // namespace

std::vector<DisplayMode> primaryDisplayModes()
{
    // Declared before the other owners, so it is destroyed last: resources and output info are
    // freed while the connection is still open.
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return {};
    int eventBase = 0;
    int errorBase = 0;
    if (!XRRQueryExtension(display.get(), &eventBase, &errorBase))
        return {};

    const int screen = DefaultScreen(display.get());
    const Window root = RootWindow(display.get(), screen);
    // The Current variant returns what the server already knows, without probing the hardware
    // again.
    std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
        XRRGetScreenResourcesCurrent(display.get(), root));
    if (!resources)
        return {};
    OutputInfoPtr output = primaryOutput(display.get(), root, resources.get());
    if (!output)
        return {};

    const uint32_t bitsPerPixel = screenBitsPerPixel(display.get(), screen);
    std::vector<DisplayMode> modes;
    // The output holds only mode ids; sizes are in the resources' table, hence the lookup. The
    // outer loop keeps the output's order, and two modes of one size with different refresh rates
    // give two equal entries.
    for (int i = 0; i < output->nmode; ++i)
        for (int k = 0; k < resources->nmode; ++k)
            if (resources->modes[k].id == output->modes[i])
                modes.push_back({resources->modes[k].width, resources->modes[k].height, bitsPerPixel});
    return modes;
}
