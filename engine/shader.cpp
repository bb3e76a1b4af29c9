#include "engine/shader.h"

#include "engine/log.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace Kovra {

namespace {

// Nothing but Shader::use calls glUseProgram, so this always names the program in use.
GLuint currentProgramName = 0;

} // namespace

std::string readTextFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return {};
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ---- ShaderStage -----------------------------------------------------------

ShaderStage::ShaderStage(GLenum type, const std::string& text, ShaderSource kind)
    : shader(glCreateShader(type))
    , source(static_cast<int32_t>(kind))
{
    switch (kind) {
    case ShaderSource::FromFile:
        Log::instance().debug("Compiling shader from file %s", text.c_str());
        setSource(readTextFile(text));
        path = text;
        break;
    case ShaderSource::FromString:
        Log::instance().debug("Compiling shader from an internal string");
        setSource(text);
        break;
    default:
        // No source at all: the compile below fails and says so.
        break;
    }
    compile();
}

ShaderStage::~ShaderStage()
{
    glDeleteShader(shader);
    shader = 0;
}

void ShaderStage::compile()
{
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0)
        return;

    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // One byte more than GL asks for, zeroed, so an empty log is still a valid string.
    std::string infoLog(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        glGetShaderInfoLog(shader, length, nullptr, infoLog.data());
    Log::instance().error("%s", infoLog.c_str());
    glDeleteShader(shader);
    shader = 0;
}

void ShaderStage::setSource(const std::string& text)
{
    const GLchar* characters = text.c_str();
    glShaderSource(shader, 1, &characters, nullptr);
}

// ---- Shader ----------------------------------------------------------------

Shader::Shader(const std::string& fragment, const std::string& vertex, ShaderSource source)
    : fragmentText(fragment)
    , vertexText(vertex)
    , sourceKind(source)
{
    build();
}

void Shader::build()
{
    uniforms.clear();
    program = glCreateProgram();
    // Fragment first: the log reads in this order.
    ShaderStage fragmentStage(GL_FRAGMENT_SHADER, fragmentText, sourceKind);
    ShaderStage vertexStage(GL_VERTEX_SHADER, vertexText, sourceKind);
    // A failed stage has id 0; GL rejects that attach and the link goes on without it.
    glAttachShader(program, fragmentStage.id());
    glAttachShader(program, vertexStage.id());
    glLinkProgram(program);
    Log::instance().debug("Linked.");
    // The stages go here, vertex first; GL keeps attached objects until the program goes.
}

Shader::~Shader()
{
    if (program != 0)
        glDeleteProgram(program);
    program = 0;
    uniforms.clear();
}

Shader::Shader(Shader&& other) noexcept
    : uniforms(std::move(other.uniforms))
    , program(std::exchange(other.program, 0))
    , fragmentText(std::move(other.fragmentText))
    , vertexText(std::move(other.vertexText))
    , sourceKind(other.sourceKind)
{
    other.uniforms.clear();
}

Shader& Shader::operator=(Shader&& other) noexcept
{
    if (this != &other) {
        if (program != 0)
            glDeleteProgram(program);
        uniforms = std::move(other.uniforms);
        other.uniforms.clear();
        program = std::exchange(other.program, 0);
        fragmentText = std::move(other.fragmentText);
        vertexText = std::move(other.vertexText);
        sourceKind = other.sourceKind;
    }
    return *this;
}

void Shader::use()
{
    if (program == currentProgramName)
        return;
    currentProgramName = program;
    glUseProgram(program);
}

GLuint Shader::currentProgram()
{
    return currentProgramName;
}

GLint Shader::uniformLocation(std::string_view name)
{
    if (const auto found = uniforms.find(name); found != uniforms.end())
        return found->second;

    // First lookup of this name in this program: the only allocation it ever costs.
    std::string key(name);
    const GLint location = glGetUniformLocation(program, key.c_str());
    Log::instance().debug("%s -> %d", key.c_str(), location);
    uniforms.emplace(std::move(key), location);
    return location;
}

void Shader::setFloat(std::string_view name, float value)
{
    glUniform1f(uniformLocation(name), value);
}

void Shader::setInt(std::string_view name, GLint value)
{
    glUniform1i(uniformLocation(name), value);
}

void Shader::setVec2(std::string_view name, float x, float y)
{
    glUniform2f(uniformLocation(name), x, y);
}

void Shader::setVec3(std::string_view name, float x, float y, float z)
{
    glUniform3f(uniformLocation(name), x, y, z);
}

void Shader::setMat4(std::string_view name, GLsizei count, GLboolean transpose, const GLfloat* value)
{
    glUniformMatrix4fv(uniformLocation(name), count, transpose, value);
}

} // namespace Kovra
