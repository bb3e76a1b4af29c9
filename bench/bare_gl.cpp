// The start-up yardstick: the least a GL program does before its first frame.
// Opens a hidden window with GLFW's default context, clears it, swaps and
// quits. The show's start-up is measured against this in the same run.
#include <GLFW/glfw3.h>

#include <cstdio>

int main()
{
    if (glfwInit() == GLFW_FALSE) {
        std::fprintf(stderr, "bare_gl: GLFW cannot start\n");
        return 1;
    }
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(640, 360, "bare", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "bare_gl: no window\n");
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    glFinish();
    glfwTerminate();
    return 0;
}
