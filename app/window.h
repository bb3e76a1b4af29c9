// Kovra::Window: the one window and its OpenGL context. It remembers the size it
// was asked for (in fullscreen, the size it got), which the rest of the engine
// takes as the size of the screen.
#pragma once

#include <cstdint>

struct GLFWwindow;

namespace Kovra {

class Window {
public:
    // The single window; creating it does not touch GLFW.
    static Window& instance();

    // Initialises GLFW, opens the window (fullscreen on the primary monitor or
    // windowed) and makes its context current. Throws Kexception when GLFW
    // cannot start, and the bare text "Failed to open a GLFW window" (after
    // terminating GLFW) when the window cannot be created.
    void open(int32_t width, int32_t height, const char* title, bool fullscreen, bool vsync);
    // The same window, never shown and without vsync: for offline rendering and
    // tests, which read their pictures back instead of presenting them.
    void openHidden(int32_t width, int32_t height, const char* title);
    // Loads the GL entry points through GLEW and checks the context can run the
    // engine: GL 3.3 on the desktop; in a browser WebGL 2 with half-float
    // render targets. Throws Kexception naming what is missing.
    void initGlew();
    // A new size for the window and for what the engine takes as the screen
    // (a browser's canvas, between two runs of the show).
    void resize(int32_t width, int32_t height);

    void swapBuffers();       // glfwSwapBuffers
    void pollEvents();        // glfwPollEvents; the key handler runs here
    bool shouldClose() const; // Escape or the window system's close request

    // The size passed to open (0 before). A window never follows what the
    // window system makes of it later; only a fullscreen window whose monitor
    // could not take the size asked for keeps the size it was given.
    int32_t width() const { return storedWidth; }
    int32_t height() const { return storedHeight; }

    // Escape pressed asks the window to close; repeats, releases and other keys do nothing.
    static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);

    // The GLFW handle, for code that reads the window's pixels (capture, tests).
    GLFWwindow* handle() const { return window; }

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

private:
    Window() = default;
    ~Window(); // glfwTerminate: destroys the window and its context

    GLFWwindow* window = nullptr;
    int32_t storedWidth = 0;
    int32_t storedHeight = 0;
};

} // namespace Kovra
