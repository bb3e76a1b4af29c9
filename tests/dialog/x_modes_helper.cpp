// Test helper for the X display the tests run on.
//   add-modes WxH...  adds the sizes to the display's output, prints "ready",
//                     holds them until its standard input closes, then removes them.
//   close WINDOW      asks the window to close as a window manager's close box does.
//   lit-cells CxR     splits the screen into C x R cells and prints a map of them,
//                     '#' for a cell with any pixel that is not black, '.' otherwise.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Xlib reports most request errors later than the call that caused them, when replies or events
// are read. Exiting here gives a failed request a non-zero status even where the calling code does
// not look at a result.
int onXError(Display* display, XErrorEvent* event)
{
    char text[256];
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "X error: %s (request %d.%d)\n", text, event->request_code, event->minor_code);
    std::exit(1);
}

// Prefers the primary output and otherwise takes the first connected one in the server's order.
// Returns None when there is neither, which the caller has to check.
RROutput firstUsableOutput(Display* display, Window root, XRRScreenResources* resources)
{
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary != None)
        return primary;
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        // The answer is copied out before the info is freed, and a null info counts as not
        // connected.
        const bool connected = info != nullptr && info->connection == RR_Connected;
        if (info != nullptr)
            XRRFreeOutputInfo(info);
        if (connected)
            return resources->outputs[i];
    }
    return None;
}

// The modes exist for as long as this process waits on its input, so the caller controls their
// lifetime by holding the pipe open and must wait for "ready" before using them.
int addModes(Display* display, int count, char** sizes)
{
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    const RROutput output = firstUsableOutput(display, root, resources);
    // The output is a plain id, not a pointer into the resources, so it stays usable after this.
    XRRFreeScreenResources(resources);
    if (output == None) {
        std::fprintf(stderr, "no output\n");
        return 1;
    }

    std::vector<RRMode> added;
    for (int i = 0; i < count; ++i) {
        unsigned width = 0;
        unsigned height = 0;
        if (std::sscanf(sizes[i], "%ux%u", &width, &height) != 2) {
            std::fprintf(stderr, "bad size %s\n", sizes[i]);
            return 1;
        }
        // The name is a local string that the mode only points to; it has to live until
        // XRRCreateMode returns. For 1600x900 it is "test-1600x900".
        std::string name = std::string("test-") + sizes[i];
        XRRModeInfo mode{};
        mode.width = width;
        mode.height = height;
        // The totals equal the visible size, so the mode has no blanking, and the remaining timing
        // fields stay zero from the initialiser.
        mode.hTotal = width;
        mode.vTotal = height;
        mode.name = name.data();
        mode.nameLength = static_cast<unsigned>(name.size());
        const RRMode id = XRRCreateMode(display, root, &mode);
        // Creating a mode only registers it with the screen. It is offered to programs once it is
        // attached to an output.
        XRRAddOutputMode(display, output, id);
        added.push_back(id);
    }
    // Waits until the server has handled the requests, so an error ends the program through
    // onXError before "ready" can be printed.
    XSync(display, False);
    std::printf("ready\n");
    // Standard output is fully buffered when it is a pipe, so without the flush the waiting caller
    // would not see the line.
    std::fflush(stdout);

    char buffer[64];
    // Discards whatever is sent and blocks until end of input.
    while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
    }

    for (RRMode id : added) {
        // Detaching comes first, because the server refuses to destroy a mode that an output still
        // lists.
        XRRDeleteOutputMode(display, output, id);
        XRRDestroyMode(display, id);
    }
    XSync(display, False);
    return 0;
}

// Sends the WM_DELETE_WINDOW client message, a request that the program owning the window handles
// itself. Nothing is destroyed from here, and a return of 0 does not mean the window has closed.
int closeWindow(Display* display, const char* windowText)
{
    // Base 0 accepts hexadecimal with a 0x prefix as well as decimal.
    const Window window = std::strtoul(windowText, nullptr, 0);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // 32 selects the data.l array, whose elements are of type long whatever their width on the
    // platform.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

int litCells(Display* display, const char* gridText)
{
    int columns = 0;
    int rows = 0;
    // Rejecting zero and negative counts keeps the vector size and the cell arithmetic below
    // valid.
    if (std::sscanf(gridText, "%dx%d", &columns, &rows) != 2 || columns <= 0 || rows <= 0) {
        std::fprintf(stderr, "bad grid %s\n", gridText);
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    // Reads the root window over its full size, so the map covers what is on the screen and not
    // one window.
    XImage* image = XGetImage(display, root, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                              ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "cannot read the screen\n");
        return 1;
    }
    std::vector<char> lit(size_t(columns) * size_t(rows), '.');
    // Scales each pixel to its cell by integer division. With 4 columns on a width of 1280, x =
    // 640 gives column 2 and x = 1279 gives 5116 / 1280 = 3, so the index stays below the count
    // even at the edge. The mask keeps the low 24 bits and ignores padding above them.
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            if ((XGetPixel(image, x, y) & 0xffffff) != 0)
                lit[size_t(y * rows / attributes.height) * size_t(columns) + size_t(x * columns / attributes.width)] = '#';
    XDestroyImage(image);
    // The rows lie back to back with no terminator, so the precision in the format is what ends
    // each line.
    for (int row = 0; row < rows; ++row)
        std::printf("%.*s\n", columns, lit.data() + size_t(row) * size_t(columns));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s add-modes WxH... | close WINDOW | lit-cells CxR\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // Installed before the first request of any command, so their errors all reach onXError.
    XSetErrorHandler(onXError);
    // Stays 2, the same status as for wrong usage, when the command is not one of the three.
    int status = 2;
    if (std::strcmp(argv[1], "add-modes") == 0)
        status = addModes(display, argc - 2, argv + 2);
    else if (std::strcmp(argv[1], "close") == 0)
        status = closeWindow(display, argv[2]);
    else if (std::strcmp(argv[1], "lit-cells") == 0)
        status = litCells(display, argv[2]);
    XCloseDisplay(display);
    return status;
}
