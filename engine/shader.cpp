#include "engine/shader.h"

#include "engine/core/exceptions.h"
#include "engine/glsl_dialect.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"

#include <filesystem>
#include <utility>

namespace Kovra {

namespace {

// Nothing but Shader::use calls glUseProgram, so this always names the program in use.
GLuint currentProgramName = 0;

// GL's info log of a shader or a program; the buffer is one byte longer than
// GL asks for and zeroed, so an empty log is still a valid string.
std::string infoLog(GLuint object, PFNGLGETSHADERIVPROC getParameter, PFNGLGETSHADERINFOLOGPROC getLog)
{
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        getLog(object, length, nullptr, text.data());
    return text;
}

} // namespace

std::string readTextFile(const std::string& path)
{
    // Through the reader that takes regular files only: a FIFO saved over a
    // shader would hold the frame loop for ever, a link to a device fill the memory.
    std::string problem;
    std::optional<std::string> text = Kovra::readTextFile(path, problem, kMaxShaderFileBytes);
    if (!text) {
        Log::instance().error("Cannot read shader \"%s\": %s.", path.c_str(), problem.c_str());
        return {};
    }
    return std::move(*text);
}

// ---- ShaderStage -----------------------------------------------------------

ShaderStage::ShaderStage(GLenum type, const std::string& text, ShaderSource kind, bool nameFile)
    : shader(glCreateShader(type))
    , nameFileInLog(nameFile)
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

    const std::string message = infoLog(shader, glGetShaderiv, glGetShaderInfoLog);
    if (nameFileInLog && !path.empty())
        Log::instance().error("%s: %s", path.c_str(), message.c_str());
    else
        Log::instance().error("%s", message.c_str());
    glDeleteShader(shader);
    shader = 0;
}

void ShaderStage::setSource(const std::string& text)
{
    const std::string compiled = inGlslDialect(text);
    const GLchar* characters = compiled.c_str();
    glShaderSource(shader, 1, &characters, nullptr);
}

// ---- Shader ----------------------------------------------------------------

Shader::Shader(const std::string& fragment, const std::string& vertex, ShaderSource source)
    : fragmentText(fragment)
    , vertexText(vertex)
    , sourceKind(source)
{
    program = build(false).program;
}

Shader::Built Shader::build(bool nameFiles) const
{
    const GLuint built = glCreateProgram();
    // Fragment first: the log reads in this order.
    ShaderStage fragmentStage(GL_FRAGMENT_SHADER, fragmentText, sourceKind, nameFiles);
    ShaderStage vertexStage(GL_VERTEX_SHADER, vertexText, sourceKind, nameFiles);
    // A failed stage has id 0 and is left out: the link goes on without it.
    if (fragmentStage.id() != 0)
        glAttachShader(built, fragmentStage.id());
    if (vertexStage.id() != 0)
        glAttachShader(built, vertexStage.id());
    glLinkProgram(built);
    Log::instance().debug("Linked.");
    // The stages go on return, vertex first; GL keeps attached objects until the program goes.
    return {built, fragmentStage.id() != 0 && vertexStage.id() != 0};
}

bool Shader::rebuild()
{
    const Built fresh = build(true);
    GLint linked = GL_FALSE;
    glGetProgramiv(fresh.program, GL_LINK_STATUS, &linked);
    if (!fresh.stagesCompiled || linked != GL_TRUE) {
        // A stage that did not compile has said so with its file already.
        if (fresh.stagesCompiled) {
            const std::string message = infoLog(fresh.program, glGetProgramiv, glGetProgramInfoLog);
            Log::instance().error("%s: %s", sourceNames().c_str(), message.c_str());
        }
        glDeleteProgram(fresh.program);
        Log::instance().warning("Kept the last good program of %s.", sourceNames().c_str());
        return false;
    }

    const GLuint old = std::exchange(program, fresh.program);
    uniforms.clear();
    // Switch before deleting, so the record never names a program GL has freed.
    if (old != 0 && old == currentProgramName) {
        currentProgramName = program;
        glUseProgram(program);
    }
    if (old != 0)
        glDeleteProgram(old);
    Log::instance().debug("Rebuilt the program of %s.", sourceNames().c_str());
    return true;
}

bool Shader::readsFile(const std::string& path) const
{
    if (sourceKind != ShaderSource::FromFile)
        return false;
    const auto normal = [](const std::string& text) {
        std::error_code error;
        return std::filesystem::absolute(text, error).lexically_normal();
    };
    const std::filesystem::path wanted = normal(path);
    return normal(fragmentText) == wanted || normal(vertexText) == wanted;
}

void Shader::requireBuilt() const
{
    GLint linked = GL_FALSE, stages = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &stages);
    if (linked != GL_TRUE || stages != 2)
        throw Kexception("Failed to build the shader program of " + sourceNames() + ".");
}

std::string Shader::sourceNames() const
{
    if (sourceKind != ShaderSource::FromFile)
        return "a program built from strings";
    return fragmentText + " and " + vertexText;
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
