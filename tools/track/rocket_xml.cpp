#include "tools/track/rocket_xml.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

namespace Kovra::tracktool {

namespace {

struct Tag {
    std::string name; // "" at the end of the text
    std::map<std::string, std::string> attributes;
    bool closing = false;     // </name>
    bool selfClosing = false; // <name ... />
};

std::string decodeEntities(const std::string& text)
{
    static const std::pair<const char*, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, character] : entities) {
                if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    out += character;
                    i += std::char_traits<char>::length(entity);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

std::string encodeEntities(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Just enough XML for the editor's documents: tags and attributes; text,
// comments, declarations and processing instructions are skipped.
class Reader {
public:
    explicit Reader(const std::string& xml) : text(xml) {}

    Tag next()
    {
        while (true) {
            const auto open = text.find('<', position);
            if (open == std::string::npos)
                return {};
            position = open;
            if (skip("<?", "?>") || skip("<!--", "-->") || skip("<!", ">"))
                continue;
            return readTag();
        }
    }

private:
    bool skip(const char* start, const char* end)
    {
        if (text.compare(position, std::char_traits<char>::length(start), start) != 0)
            return false;
        const auto close = text.find(end, position);
        if (close == std::string::npos)
            throw TimelineError("unterminated '" + std::string(start) + "' in the document");
        position = close + std::char_traits<char>::length(end);
        return true;
    }

    Tag readTag()
    {
        const auto close = text.find('>', position);
        if (close == std::string::npos)
            throw TimelineError("unterminated tag in the document");
        std::string body = text.substr(position + 1, close - position - 1);
        position = close + 1;

        Tag tag;
        if (!body.empty() && body.front() == '/') {
            tag.closing = true;
            body.erase(0, 1);
        }
        if (!body.empty() && body.back() == '/') {
            tag.selfClosing = true;
            body.pop_back();
        }
        std::size_t i = 0;
        auto skipSpace = [&] { while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i; };
        skipSpace();
        while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])))
            tag.name += body[i++];
        while (true) {
            skipSpace();
            if (i >= body.size())
                break;
            const auto equals = body.find('=', i);
            if (equals == std::string::npos)
                throw TimelineError("attribute without a value in <" + tag.name + ">");
            std::string attribute = body.substr(i, equals - i);
            while (!attribute.empty() && std::isspace(static_cast<unsigned char>(attribute.back())))
                attribute.pop_back();
            i = equals + 1;
            skipSpace();
            if (i >= body.size() || (body[i] != '"' && body[i] != '\''))
                throw TimelineError("unquoted attribute '" + attribute + "' in <" + tag.name + ">");
            const char quote = body[i++];
            const auto end = body.find(quote, i);
            if (end == std::string::npos)
                throw TimelineError("unterminated attribute '" + attribute + "' in <" + tag.name + ">");
            tag.attributes[attribute] = decodeEntities(body.substr(i, end - i));
            i = end + 1;
        }
        return tag;
    }

    const std::string& text;
    std::size_t position = 0;
};

const std::string& attribute(const Tag& tag, const char* name)
{
    const auto found = tag.attributes.find(name);
    if (found == tag.attributes.end())
        throw TimelineError("<" + tag.name + "> without the attribute '" + name + "'");
    return found->second;
}

int toInt(const Tag& tag, const char* name)
{
    const std::string& text = attribute(tag, name);
    int value = 0;
    auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || ptr != text.data() + text.size())
        throw TimelineError("<" + tag.name + "> " + name + "=\"" + text + "\" is not a whole number");
    return value;
}

float toFloat(const Tag& tag, const char* name)
{
    const std::string& text = attribute(tag, name);
    std::size_t used = 0;
    float value = 0.0f;
    try {
        value = std::stof(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || !std::isfinite(value))
        throw TimelineError("<" + tag.name + "> " + name + "=\"" + text + "\" is not a finite number");
    return value;
}

} // namespace

Timeline parseRocketDocument(const std::string& xml)
{
    Timeline timeline;
    Reader reader(xml);
    bool sawRoot = false;
    TimelineTrack* current = nullptr;
    for (Tag tag = reader.next(); !tag.name.empty(); tag = reader.next()) {
        if (tag.name == "sync" && !tag.closing) {
            sawRoot = true;
        } else if (tag.name == "track" && !tag.closing) {
            timeline.tracks.push_back({attribute(tag, "name"), {}, 0});
            current = tag.selfClosing ? nullptr : &timeline.tracks.back();
        } else if (tag.name == "track" && tag.closing) {
            current = nullptr;
        } else if (tag.name == "key" && !tag.closing) {
            if (current == nullptr)
                throw TimelineError("<key> outside a <track>");
            SyncKey key;
            key.row = toInt(tag, "row");
            key.value = toFloat(tag, "value");
            key.type = toInt(tag, "interpolation");
            if (key.type < 0 || key.type > static_cast<int>(SyncKeyType::Ramp))
                throw TimelineError("track '" + current->name + "': interpolation " + std::to_string(key.type) +
                                    " is not one of 0 to 3");
            if (!current->keys.empty() && key.row <= current->keys.back().row)
                timeline.orderProblems.push_back("track '" + current->name + "': row " + std::to_string(key.row) +
                                                 " is not after row " + std::to_string(current->keys.back().row));
            current->keys.push_back(key);
        }
    }
    if (!sawRoot)
        throw TimelineError("not a GNU Rocket document: no <sync> element");
    return timeline;
}

std::string formatRocketDocument(const Timeline& timeline, int rows)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sync rows=\"" + std::to_string(rows) +
                      "\">\n\t<tracks>\n";
    char line[160];
    for (const TimelineTrack& track : timeline.tracks) {
        xml += "\t\t<track name=\"" + encodeEntities(track.name) + "\">\n";
        for (const SyncKey& key : track.keys) {
            std::snprintf(line, sizeof line, "\t\t\t<key row=\"%d\" value=\"%.9g\" interpolation=\"%d\"/>\n", key.row,
                          static_cast<double>(key.value), key.type);
            xml += line;
        }
        xml += "\t\t</track>\n";
    }
    xml += "\t</tracks>\n\t<bookmarks/>\n</sync>\n";
    return xml;
}

} // namespace Kovra::tracktool
