// In a browser the shader files are the page's own and never change under a
// running show: the watch watches nothing, and says nothing about it.
#include "engine/shader_watch.h"

namespace Kovra {

struct ShaderWatch::Watcher {};

ShaderWatch::ShaderWatch(std::string watched)
    : folder(std::move(watched))
{
}

ShaderWatch::~ShaderWatch() = default;

void ShaderWatch::stop()
{
    watcher.reset();
}

void ShaderWatch::collect(std::vector<std::string>&) {}

} // namespace Kovra
