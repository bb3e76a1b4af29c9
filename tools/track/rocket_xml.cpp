/*
 * Converts between the GNU Rocket editor's XML document and the timeline structure. Reading parses
 * the document with tinyxml2, walks its elements recursively and copies names and keys into the
 * timeline; a value that cannot be used stops it with a TimelineError naming the line. Keys out of
 * order are collected instead, for the caller to judge. Writing goes the other way by building the
 * text directly, with names escaped so that the reader gets them back.
 */
#include "tools/track/rocket_xml.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace Kovra::tracktool {

namespace {

using tinyxml2::XMLElement;

// An attribute value that reads back as it was: XML turns a raw line break
// or tab in an attribute into a space or a line feed, a character reference
// survives, so control characters are written as references.
std::string encodeEntities(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be
            // negative, pass this test and be written as broken references. A tab becomes "&#9;".
            if (static_cast<unsigned char>(c) < 0x20)
                out += "&#" + std::to_string(static_cast<int>(c)) + ";";
            else
                out += c;
        }
    }
    return out;
}

[[noreturn]] void fail(int line, const std::string& reason)
{
    // An empty document is at line 0 for the library; for a reader it is line 1.
    throw TimelineError("line " + std::to_string(std::max(line, 1)) + ": " + reason);
}

// What the XML library found wrong, in words.
const char* syntaxProblem(tinyxml2::XMLError error)
{
    switch (error) {
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT: return "the document has no element";
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT: return "an element is closed by a tag of another name";
    case tinyxml2::XML_ERROR_PARSING_ELEMENT: return "an element is not well formed or not closed";
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE: return "an attribute is not well formed";
    case tinyxml2::XML_ERROR_PARSING_TEXT: return "text is not well formed";
    case tinyxml2::XML_ERROR_PARSING_CDATA: return "a CDATA section is not closed";
    case tinyxml2::XML_ERROR_PARSING_COMMENT: return "a comment is not closed";
    case tinyxml2::XML_ERROR_PARSING_DECLARATION: return "a declaration is not closed";
    case tinyxml2::XML_ERROR_PARSING_UNKNOWN: return "a <! ... > section is not closed";
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED: return "elements are nested too deeply";
    default: return "the document is not well-formed XML";
    }
}

// A missing attribute ends the import, while an empty one is returned as an empty string. The
// result is a copy, so it does not depend on the XML document staying alive.
std::string attribute(const XMLElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    if (value == nullptr)
        fail(element.GetLineNum(), std::string("<") + element.Name() + "> without the attribute '" + name + "'");
    return value;
}

// The number must fill the whole attribute: "1.5", "12 " and "+3" are refused, as is a value that
// does not fit an int. from_chars does not depend on the locale.
int toInt(const XMLElement& element, const char* name)
{
    const std::string text = attribute(element, name);
    int value = 0;
    auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || ptr != text.data() + text.size())
        fail(element.GetLineNum(),
             std::string("<") + element.Name() + "> " + name + "=\"" + text + "\" is not a whole number");
    return value;
}

// Uses parseKeyValue to decide what is a number and adds the element, the attribute and the line
// to the error.
float toFloat(const XMLElement& element, const char* name)
{
    const std::string text = attribute(element, name);
    const std::optional<float> value = parseKeyValue(text);
    if (!value)
        fail(element.GetLineNum(),
             std::string("<") + element.Name() + "> " + name + "=\"" + text + "\" is not a finite number");
    return *value;
}

// Reads one key but does not add it; the caller appends the result. The track is needed for its
// name in messages and for its last key, so keys must be read in document order and appended one
// by one.
SyncKey readKey(const XMLElement& element, TimelineTrack& track, std::vector<std::string>& orderProblems)
{
    SyncKey key;
    key.row = toInt(element, "row");
    if (key.row < -kMaxRow || key.row > kMaxRow)
        fail(element.GetLineNum(), "track '" + track.name + "': row " + std::to_string(key.row) + " is beyond row " +
                                       std::to_string(kMaxRow) + " from 0");
    key.value = toFloat(element, "value");
    key.type = toInt(element, "interpolation");
    if (key.type < 0 || key.type > static_cast<int>(SyncKeyType::Ramp))
        fail(element.GetLineNum(), "track '" + track.name + "': interpolation " + std::to_string(key.type) +
                                       " is not one of 0 to 3");
    // Compares with the key just before, and an equal row counts as out of order too. Rows 4, 8,
    // 6, 7 give one problem, at 6, since 7 does come after 6. The key is kept in either case.
    if (!track.keys.empty() && key.row <= track.keys.back().row)
        orderProblems.push_back("line " + std::to_string(element.GetLineNum()) + ": track '" + track.name +
                                "': row " + std::to_string(key.row) + " is not after row " +
                                std::to_string(track.keys.back().row));
    return key;
}

// Every <track> anywhere below the root, in document order; a <key> belongs
// to the <track> it stands in.
void readTracks(const XMLElement& parent, Timeline& timeline)
{
    for (const XMLElement* element = parent.FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        if (std::strcmp(element->Name(), "track") == 0) {
            // The track is added before its keys are read, so an empty <track> still appears in
            // the timeline. Its line number is stored for later messages.
            timeline.tracks.push_back({attribute(*element, "name"), {}, element->GetLineNum()});
            for (const XMLElement* child = element->FirstChildElement(); child != nullptr;
                 child = child->NextSiblingElement()) {
                // Other elements inside a track are passed over without descending into them, so a
                // <track> nested in another is not read.
                if (std::strcmp(child->Name(), "key") == 0) {
                    TimelineTrack& track = timeline.tracks.back();
                    track.keys.push_back(readKey(*child, track, timeline.orderProblems));
                }
            }
        } else if (std::strcmp(element->Name(), "key") == 0) {
            fail(element->GetLineNum(), "<key> outside a <track>");
        } else {
            // Elements of other names are searched as containers, so tracks are found directly
            // under the root as well as inside a <tracks> group.
            readTracks(*element, timeline);
        }
    }
}

} // namespace

// Returns a timeline that owns its data, since the parsed document is destroyed on return. A
// document without tracks gives an empty timeline and no error. Callers must look at orderProblems
// themselves.
Timeline parseRocketDocument(const std::string& xml)
{
    tinyxml2::XMLDocument document;
    if (document.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        fail(document.ErrorLineNum(), syntaxProblem(document.ErrorID()));
    const XMLElement* root = document.RootElement();
    if (root == nullptr || std::strcmp(root->Name(), "sync") != 0)
        fail(root != nullptr ? root->GetLineNum() : 1, "not a GNU Rocket document: its root is not <sync>");
    Timeline timeline;
    readTracks(*root, timeline);
    return timeline;
}

// The row count goes into the root element and nowhere else; keys beyond it are still written.
std::string formatRocketDocument(const Timeline& timeline, int rows)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sync rows=\"" + std::to_string(rows) +
                      "\">\n\t<tracks>\n";
    // Holds one key line, whose three numbers have a bounded length. Track names have no such
    // bound and are appended to the string directly.
    char line[160];
    for (const TimelineTrack& track : timeline.tracks) {
        xml += "\t\t<track name=\"" + encodeEntities(track.name) + "\">\n";
        for (const SyncKey& key : track.keys) {
            // Nine significant digits bring a float back exactly. The type is written as its
            // number, and readKey accepts 0 up to the value of Ramp.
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
