#include "app/window.h"

#include "engine/core/exceptions.h"
#include "engine/fbo.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

namespace Kovra {

Window& Window::instance()
{
    static Window instance;
    return instance;
}

Window::~Window()
{
    glfwTerminate();
}

void Window::open(int32_t width, int32_t height, const char* title, bool fullscreen, bool vsync)
{
    storedWidth = width;
    storedHeight = height;

    if (!glfwInit())
        throw Kexception("Failed to initialize GLFW.");

    // No window hints: GLFW's defaults (RGBA8, depth 24, stencil 8, any GL version).
    GLFWmonitor* monitor = fullscreen ? glfwGetPrimaryMonitor() : nullptr;
    window = glfwCreateWindow(width, height, title, monitor, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        throw "Failed to open a GLFW window";
    }

    // In fullscreen the monitor is set to the mode closest to the request,
    // which need not be the request (a display without 1280 x 720): the screen
    // is then the size granted, or the show would draw into one corner of it.
    if (fullscreen) {
        int grantedWidth = 0;
        int grantedHeight = 0;
        glfwGetFramebufferSize(window, &grantedWidth, &grantedHeight);
        if (grantedWidth > 0 && grantedHeight > 0) {
            storedWidth = grantedWidth;
            storedHeight = grantedHeight;
        }
    }

    // The engine reads the screen's size from this record, not from the window.
    DefaultFramebuffer::instance().setSize(storedWidth, storedHeight);

    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    glfwMakeContextCurrent(window);
    // The swap interval needs a current context, so this comes after it.
    if (!vsync)
        glfwSwapInterval(0);
    glfwSetKeyCallback(window, &Window::onKey);
}

void Window::openHidden(int32_t width, int32_t height, const char* title)
{
    // Hints set after an explicit glfwInit survive the one inside open, which
    // returns at once when GLFW is already up.
    if (!glfwInit())
        throw Kexception("Failed to initialize GLFW.");
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    open(width, height, title, false, false);
}

void Window::resize(int32_t width, int32_t height)
{
    glfwSetWindowSize(window, width, height);
    storedWidth = width;
    storedHeight = height;
    DefaultFramebuffer::instance().setSize(width, height);
}

void Window::swapBuffers()
{
    glfwSwapBuffers(window);
}

void Window::pollEvents()
{
    glfwPollEvents();
}

bool Window::shouldClose() const
{
    return glfwWindowShouldClose(window) != 0;
}

void Window::onKey(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS)
        glfwSetWindowShouldClose(window, GL_TRUE);
}

} // namespace Kovra
