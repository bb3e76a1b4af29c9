// In a browser the shader files are the page's own and never change under a
// running show: the watch watches nothing, and says nothing about it.
#include "engine/shader_watch.h"

#include "engine/buffer.h"

namespace Kovra {

ShaderWatch::ShaderWatch(std::string watched)
    : folder(std::move(watched))
{
}

ShaderWatch::~ShaderWatch() = default;

void ShaderWatch::stop() {}

std::vector<std::string> ShaderWatch::savedFiles()
{
    return {};
}

void ShaderWatch::reloadInto(Scene&) {}

} // namespace Kovra
