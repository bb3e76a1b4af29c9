#include "engine/glsl_dialect.h"

namespace Kovra {

std::string inGlslDialect(std::string_view source, std::string_view preamble)
{
    // A version line may only follow blanks; anything else and the source has none.
    const std::size_t start = source.find_first_not_of(" \t\r\n");
    std::size_t body = 0;
    int firstLine = 1;
    if (start != std::string_view::npos && source.substr(start).starts_with("#version")) {
        const std::size_t end = source.find('\n', start);
        body = end == std::string_view::npos ? source.size() : end + 1;
        // The line after the version line, even when the text ends on it.
        firstLine = end == std::string_view::npos ? 2 : 1;
        for (std::size_t i = 0; i < body; ++i)
            firstLine += source[i] == '\n' ? 1 : 0;
    }
    std::string text(preamble);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += "#line " + std::to_string(firstLine) + "\n";
    text += source.substr(body);
    return text;
}

} // namespace Kovra
