/*
 * Turns GLSL text, from files or strings, into linked GL programs, one for each combination of
 * switch values, and finds the one that matches a set of values. Control runs from the constructor
 * or rebuild() through build(), which makes two short-lived stages with the variant's define lines
 * and links them. The index of the selected variant ties the rest together: id(), use() and the
 * uniform cache all go through it. Compile failures travel as a stage id of 0 and a flag, not as
 * exceptions. A file-level record of the current program lets use() skip redundant GL calls.
 */
#include "engine/shader.h"

#include "engine/core/exceptions.h"
#include "engine/glsl_dialect.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"

#include <algorithm>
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
    // GL's length counts the terminating NUL, so a reported 12 gives a 13-byte string whose tail
    // is zeros. The callers print it through c_str(), which stops at the first NUL.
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
    // Returning *text alone would copy the file's text, as an expression that reaches into the
    // optional is not moved from implicitly.
    return std::move(*text);
}

// ---- ShaderStage -----------------------------------------------------------

ShaderStage::ShaderStage(GLenum type, const std::string& text, ShaderSource kind, bool nameFile,
                         std::string_view defines)
    : shader(glCreateShader(type))
    , nameFileInLog(nameFile)
    , defineLines(defines)
{
    switch (kind) {
    case ShaderSource::FromFile:
        Log::instance().debug("Compiling shader from file %s", text.c_str());
        setSource(readTextFile(text));
        // Stays empty for a string source, which is how compile() knows there is no file to name.
        // It has to be set before compile() runs.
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
    // After a failed compile the id is 0, which GL ignores. A shader still attached to a program
    // is only marked here and goes away with that program.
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

    // The log belongs to the shader object, so it must be fetched before the delete below.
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
    // The defines follow the preamble because GLSL wants its version line ahead of any other
    // directive. Without switches the text takes the plain one-argument route.
    const std::string compiled =
        defineLines.empty() ? inGlslDialect(text) : inGlslDialect(text, std::string(glslPreamble()) + defineLines);
    // The pointer is valid only while compiled lives. That is enough, since glShaderSource copies
    // the text before it returns.
    const GLchar* characters = compiled.c_str();
    glShaderSource(shader, 1, &characters, nullptr);
}

// ---- Shader ----------------------------------------------------------------

Shader::Shader(const std::string& fragment, const std::string& vertex, ShaderSource source)
    : Shader(fragment, vertex, source, {})
{
}

Shader::Shader(const std::string& fragment, const std::string& vertex, ShaderSource source,
               std::vector<ShaderSwitch> modeSwitches)
    : switches(std::move(modeSwitches))
    , fragmentText(fragment)
    , vertexText(vertex)
    , sourceKind(source)
{
    // The count is the product of the switches' value counts: switches of 2 and 3 values give 6
    // programs, and no switches leave the single plain one.
    std::size_t count = 1;
    for (const ShaderSwitch& modeSwitch : switches) {
        const auto& values = modeSwitch.values;
        // indexFor() falls back to otherwise without checking that it is found, so its presence is
        // settled here. An empty list would also make the count 0 and leave no variant to select.
        // Both are refused before any GL program is created.
        if (values.empty() || std::find(values.begin(), values.end(), modeSwitch.otherwise) == values.end())
            throw Kexception("The shader switch " + modeSwitch.name + " of " + sourceNames() +
                             " has no value for the values it was not built for.");
        count *= values.size();
    }
    // The build result's flag is dropped here, so a variant with a failed stage still takes its
    // place; requireBuilt() is the check for that.
    variants.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        variants[i].program = build(i, false).program;
}

std::string Shader::defines(std::size_t variant) const
{
    // Mixed radix, the last switch varying fastest.
    std::vector<GLint> values(switches.size());
    // Peels off the last switch first. With switches of 2 and 3 values, variant 5 gives 5 % 3 = 2,
    // the third value of the second switch, then 5 / 3 = 1, the second value of the first.
    // indexFor() must keep the same order.
    for (std::size_t s = switches.size(); s-- > 0;) {
        const std::size_t radix = switches[s].values.size();
        values[s] = switches[s].values[variant % radix];
        variant /= radix;
    }
    std::string lines;
    for (std::size_t s = 0; s < switches.size(); ++s)
        lines += "#define " + switches[s].name + " " + std::to_string(values[s]) + "\n";
    return lines;
}

std::size_t Shader::indexFor(std::span<const GLint> values) const
{
    if (values.size() != switches.size())
        throw Kexception("The shader " + sourceNames() + " has " + std::to_string(switches.size()) +
                         " switches, not " + std::to_string(values.size()) + ".");
    std::size_t index = 0;
    for (std::size_t s = 0; s < switches.size(); ++s) {
        const std::vector<GLint>& built = switches[s].values;
        // Should a value be listed twice, the first position wins.
        auto found = std::find(built.begin(), built.end(), values[s]);
        if (found == built.end())
            found = std::find(built.begin(), built.end(), switches[s].otherwise);
        // The inverse of defines(): positions 1 and 2 in switches of 2 and 3 values give 0 * 2 + 1
        // = 1, then 1 * 3 + 2 = 5. With no switches the index stays 0.
        index = index * built.size() + static_cast<std::size_t>(found - built.begin());
    }
    return index;
}

void Shader::select(std::span<const GLint> values)
{
    // Only the index moves; GL keeps its current program until use(). If indexFor() throws, the
    // old selection stands.
    selected = indexFor(values);
}

GLuint Shader::programFor(std::span<const GLint> values) const
{
    return variants[indexFor(values)].program;
}

void Shader::selectVariant(std::size_t index)
{
    // id(), use() and uniformLocation() index variants unchecked, so a bad index has to be stopped
    // here.
    if (index >= variants.size())
        throw Kexception("The shader " + sourceNames() + " has no variant " + std::to_string(index) + ".");
    selected = index;
}

Shader::Built Shader::build(std::size_t variant, bool nameFiles) const
{
    const std::string defineLines = defines(variant);
    // The caller owns this program and must delete it; build() stores it nowhere.
    const GLuint built = glCreateProgram();
    // Fragment first: the log reads in this order.
    ShaderStage fragmentStage(GL_FRAGMENT_SHADER, fragmentText, sourceKind, nameFiles, defineLines);
    ShaderStage vertexStage(GL_VERTEX_SHADER, vertexText, sourceKind, nameFiles, defineLines);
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
    // New programs gather here while the variants stay untouched, so a failure at any point can be
    // undone by deleting this list alone.
    std::vector<GLuint> fresh;
    bool good = true;
    // Stops at the first bad variant, so after a failure fresh may be shorter than variants; after
    // success the two match index for index.
    for (std::size_t i = 0; i < variants.size() && good; ++i) {
        const Built built = build(i, true);
        fresh.push_back(built.program);
        GLint linked = GL_FALSE;
        glGetProgramiv(built.program, GL_LINK_STATUS, &linked);
        // Both tests are needed, since a program that lacks a stage may still link.
        good = built.stagesCompiled && linked == GL_TRUE;
        // A stage that did not compile has said so with its file already.
        if (built.stagesCompiled && !good) {
            const std::string message = infoLog(built.program, glGetProgramiv, glGetProgramInfoLog);
            const std::string which = switches.empty() ? std::string() : " (" + defines(i) + ")";
            Log::instance().error("%s%s: %s", sourceNames().c_str(), which.c_str(), message.c_str());
        }
    }
    if (!good) {
        for (const GLuint program : fresh)
            glDeleteProgram(program);
        Log::instance().warning("Kept the last good program of %s.", sourceNames().c_str());
        return false;
    }

    for (std::size_t i = 0; i < variants.size(); ++i) {
        const GLuint old = std::exchange(variants[i].program, fresh[i]);
        // Locations belong to one linked program, and the new one may number its uniforms
        // differently. Uniform values are not carried over either.
        variants[i].uniforms.clear();
        // Switch before deleting, so the record never names a program GL has freed.
        if (old != 0 && old == currentProgramName) {
            currentProgramName = fresh[i];
            glUseProgram(fresh[i]);
        }
        if (old != 0)
            glDeleteProgram(old);
    }
    Log::instance().debug("Rebuilt the program of %s.", sourceNames().c_str());
    return true;
}

bool Shader::readsFile(const std::string& path) const
{
    if (sourceKind != ShaderSource::FromFile)
        return false;
    // Works on the path text alone, so "./data/a.frag" and "data/x/../a.frag" compare equal, while
    // symbolic links are not followed. The error code keeps a filesystem failure from throwing.
    const auto normal = [](const std::string& text) {
        std::error_code error;
        return std::filesystem::absolute(text, error).lexically_normal();
    };
    const std::filesystem::path wanted = normal(path);
    return normal(fragmentText) == wanted || normal(vertexText) == wanted;
}

void Shader::requireBuilt() const
{
    for (const Variant& variant : variants) {
        // The starting values count as failure, so a query that GL rejects, as for program 0, ends
        // in the throw.
        GLint linked = GL_FALSE, stages = 0;
        glGetProgramiv(variant.program, GL_LINK_STATUS, &linked);
        glGetProgramiv(variant.program, GL_ATTACHED_SHADERS, &stages);
        if (linked != GL_TRUE || stages != 2)
            throw Kexception("Failed to build the shader program of " + sourceNames() + ".");
    }
}

std::string Shader::sourceNames() const
{
    // For string sources the kept texts are whole GLSL sources, too long for a log line or an
    // exception message.
    if (sourceKind != ShaderSource::FromFile)
        return "a program built from strings";
    return fragmentText + " and " + vertexText;
}

void Shader::release()
{
    for (Variant& variant : variants) {
        if (variant.program != 0)
            glDeleteProgram(variant.program);
        // With the name at 0, a second release() deletes nothing. The variants themselves stay, so
        // their number is unchanged.
        variant.program = 0;
        variant.uniforms.clear();
    }
}

Shader::~Shader()
{
    release();
}

// The moved-from shader keeps one variant that owns no program, so id() and
// use() stay valid on it.
Shader::Shader(Shader&& other) noexcept
    : variants(std::exchange(other.variants, std::vector<Variant>(1)))
    , selected(std::exchange(other.selected, 0))
    , switches(std::move(other.switches))
    , fragmentText(std::move(other.fragmentText))
    , vertexText(std::move(other.vertexText))
    , sourceKind(other.sourceKind)
{
    // One variant goes with no switches, so the list must be empty for indexFor() to agree with
    // the variants left in other.
    other.switches.clear();
}

Shader& Shader::operator=(Shader&& other) noexcept
{
    // Without this test a self-move would delete the shader's own programs.
    if (this != &other) {
        // Must come before variants is overwritten, as these are the last records of the old
        // program names.
        release();
        variants = std::exchange(other.variants, std::vector<Variant>(1));
        selected = std::exchange(other.selected, 0);
        switches = std::move(other.switches);
        other.switches.clear();
        fragmentText = std::move(other.fragmentText);
        vertexText = std::move(other.vertexText);
        sourceKind = other.sourceKind;
    }
    return *this;
}

void Shader::use()
{
    const GLuint program = variants[selected].program;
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
    // Each variant has its own cache, as the same name can sit at different locations in two
    // programs.
    auto& uniforms = variants[selected].uniforms;
    // The map's transparent comparison takes the string_view directly, so a hit builds no string.
    if (const auto found = uniforms.find(name); found != uniforms.end())
        return found->second;

    // First lookup of this name in this program: the only allocation it ever costs.
    std::string key(name);
    const GLint location = glGetUniformLocation(variants[selected].program, key.c_str());
    Log::instance().debug("%s -> %d", key.c_str(), location);
    // A name the program does not use yields -1, which is cached like any other; glUniform calls
    // silently ignore that location.
    uniforms.emplace(std::move(key), location);
    return location;
}

void Shader::setFloat(std::string_view name, float value)
{
    // The location comes from the selected variant but GL writes to the program in use, so use()
    // must come between select() and this call. The same holds for the setters below.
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
    // value must hold 16 floats for each of count matrices.
    glUniformMatrix4fv(uniformLocation(name), count, transpose, value);
}

} // namespace Kovra
