/*
 * Tests the two ways into a Timeline: the plain text form read by parseTimeline and the GNU Rocket
 * editor's XML read by parseRocketDocument. Small literal inputs go in, and the tracks, keys or
 * error text that come out are compared; formatTimeline and formatRocketDocument are tested by
 * reading their output back. Both readers throw TimelineError with a message that begins with the
 * line of the trouble, while keys out of order in the text only add to orderProblems.
 */
#include "tools/track/rocket_xml.h"
#include "tools/track/timeline_text.h"

#include <gtest/gtest.h>

using namespace Kovra::tracktool;
using Kovra::SyncKey;

namespace {

// Returns a copy, so it can be called on a track of a temporary Timeline, as the blank-line test
// does.
std::vector<int> rows(const TimelineTrack& track)
{
    std::vector<int> result;
    for (const SyncKey& key : track.keys)
        result.push_back(key.row);
    return result;
}

// Text that parses gives an empty string, which equals none of the expected messages, so a missing
// error fails the comparison.
std::string errorOf(const std::string& text)
{
    try {
        parseTimeline(text);
    } catch (const TimelineError& error) {
        return error.what();
    }
    return "";
}

} // namespace

// A phrase is 512 rows, a bar 32 and a beat 8, so 2:4:1:3 is 2 * 512 + 4 * 32 + 1 * 8 + 3 = 1163.
// Trailing parts left out count as 0.
TEST(TimelineText, PositionsAreMusicalOrPlainRows)
{
    const Timeline timeline = parseTimeline("track camx\n"
                                            "  77     0.5   linear  # plain row\n"
                                            "  1:0    1     smooth\n"
                                            "  2:4    2     ramp\n"
                                            "  2:4:1  3     step\n"
                                            "  2:4:1:3 4    step\n");
    ASSERT_EQ(timeline.tracks.size(), 1u);
    EXPECT_EQ(rows(timeline.tracks[0]), (std::vector<int>{77, 512, 1152, 1160, 1163}));
    EXPECT_EQ(timeline.tracks[0].keys[1].type, 2);
    EXPECT_FLOAT_EQ(timeline.tracks[0].keys[0].value, 0.5f);
    EXPECT_TRUE(timeline.orderProblems.empty());
}

// The rounds start at 32 and 48; 64 is left out because the end is exclusive. Offsets 0 and 4 then
// give 32, 36, 48 and 52, and the plain key on 48 adds no second key to that row.
TEST(TimelineText, RepeatsExpandAndExplicitKeysWin)
{
    const Timeline timeline = parseTimeline("track glitch-box\n"
                                            "  every 16 from 0:1 to 0:2: 0 1 step, 4 0 step\n"
                                            "  48 7 linear\n");
    const TimelineTrack& track = timeline.tracks[0];
    EXPECT_EQ(rows(track), (std::vector<int>{32, 36, 48, 52}));
    EXPECT_FLOAT_EQ(track.keys[2].value, 7.0f); // the explicit key replaced the repeated one
    EXPECT_EQ(track.keys[2].type, 1);
}

// Each key is held against the end, not just the start of its round: the last round starts at 20,
// and its second key, at 20 + 8 = 28, is dropped because it lies past 25.
TEST(TimelineText, RepeatStopsBeforeItsEnd)
{
    const Timeline timeline = parseTimeline("track a\n  every 10 from 0 to 25: 0 1 step, 8 0 step\n");
    EXPECT_EQ(rows(timeline.tracks[0]), (std::vector<int>{0, 8, 10, 18, 20}));
}

// The track comes back sorted by row, which would hide the slip, so the message names the line of
// the key that fell behind the one before it.
TEST(TimelineText, KeysOutOfOrderAreReportedNotDropped)
{
    const Timeline timeline = parseTimeline("track a\n  10 1 step\n  5 2 step\n");
    EXPECT_EQ(rows(timeline.tracks[0]), (std::vector<int>{5, 10}));
    ASSERT_EQ(timeline.orderProblems.size(), 1u);
    EXPECT_EQ(timeline.orderProblems[0], "line 3: track 'a': row 5 is not after row 10");
}

// Messages are compared whole, so a change of wording fails here too. Blank lines count towards
// the line number. The row limit applies after a position is turned into rows: 4096:0 is 4096 *
// 512 = 2097152. An offset in a repeat is held to it as well; 2147483647 added to a start of 8
// would not fit in a 32-bit int.
TEST(TimelineText, ErrorsNameTheLine)
{
    struct Case { const char* text; const char* error; };
    for (const Case c : {
             Case{"  0 1 step\n", "line 1: a key before the first 'track' line"},
             Case{"track a\n  0 1 bounce\n", "line 2: 'bounce' is not a key type (step, linear, smooth, ramp)"},
             Case{"track a\n  0 abc step\n", "line 2: 'abc' is not a finite number"},
             Case{"track a\n  0 nan step\n", "line 2: 'nan' is not a finite number"},
             Case{"track a\n  1:x 1 step\n", "line 2: '1:x' is not a position (phrase:bar[:beat[:row]])"},
             Case{"track a\n  0 1\n", "line 2: a key is: position value type"},
             Case{"track a\n\ntrack a\n", "line 3: track 'a' appears twice (first on line 1)"},
             Case{"track a b\n", "line 1: a track line is: track NAME"},
             Case{"track a\n  every 0 from 0 to 8: 0 1 step\n", "line 2: '0' is not a positive row count"},
             // Rows far beyond any show would make the checks walk for hours.
             Case{"track a\n  2000000000 1 step\n", "line 2: '2000000000' is beyond row 1048576 from 0"},
             Case{"track a\n  -1048577 1 step\n", "line 2: '-1048577' is beyond row 1048576 from 0"},
             Case{"track a\n  4096:0 1 step\n", "line 2: '4096:0' is beyond row 1048576 from 0"},
             Case{"track a\n  every 8 from 0 to 16: 2147483647 1 step\n",
                  "line 2: '2147483647' is beyond row 1048576 from 0"},
             Case{"track a\n  every 1 from 0 to 1048576: 0 1 step, 1 1 step, 2 1 step, 3 1 step, 4 1 step\n",
                  "line 2: a repeat of more than 4194304 keys"},
         })
        EXPECT_EQ(errorOf(c.text), c.error) << c.text;
}

// Lines of nothing but white space, of any kind, are blank lines.
TEST(TimelineText, WhiteSpaceOfEveryKindIsBlank)
{
    // Three of these texts hold no track and the last holds one, so the bound shows only that
    // nothing throws and no track is made up. The check after the loop shows that the key
    // survives.
    for (const char* text : {" \v \n", "\f", "\v\r\n\t", "track a\n\v\n  0 1 step\n\f  # \n"}) {
        const Timeline timeline = parseTimeline(text);
        EXPECT_LE(timeline.tracks.size(), 1u);
    }
    EXPECT_EQ(rows(parseTimeline("track a\n\v\n  0 1 step\n\f\n").tracks[0]), std::vector<int>{0});
}

TEST(TimelineText, FormatThenParseKeepsEveryKeyExactly)
{
    Timeline timeline;
    // The values need enough digits to come back as the same floats: with six fixed decimals
    // 1.0e-7f would turn into 0, and with six significant digits -3.14159274f would become
    // -3.14159.
    timeline.tracks.push_back({"fov", {{0, 60.0f, 2}, {512, 0.1f, 1}, {1024, 1.0e-7f, 0}, {2000, -3.14159274f, 3}}, 0});
    // A track without keys must be written too, or the count of 2 below fails.
    timeline.tracks.push_back({"empty", {}, 0});
    const Timeline again = parseTimeline(formatTimeline(timeline));
    ASSERT_EQ(again.tracks.size(), 2u);
    for (std::size_t i = 0; i < timeline.tracks[0].keys.size(); ++i) {
        EXPECT_EQ(again.tracks[0].keys[i].row, timeline.tracks[0].keys[i].row);
        EXPECT_EQ(again.tracks[0].keys[i].value, timeline.tracks[0].keys[i].value); // bit-exact
        EXPECT_EQ(again.tracks[0].keys[i].type, timeline.tracks[0].keys[i].type);
    }
    EXPECT_TRUE(again.tracks[1].keys.empty());
}

// Attributes may use either kind of quote, and entities in names are decoded. The bookmarks add no
// track, although they carry rows as keys do, and a self-closed track is kept with no keys.
TEST(RocketDocument, ReadsTheEditorsDocument)
{
    const Timeline timeline = parseRocketDocument(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- saved by the editor -->\n"
        "<sync rows=\"10000\">\n"
        "\t<tracks>\n"
        "\t\t<track name=\"cam:x &amp; y\">\n"
        "\t\t\t<key row=\"0\" value=\"1.5\" interpolation=\"1\"/>\n"
        "\t\t\t<key row='32' value='-2' interpolation='3' />\n"
        "\t\t</track>\n"
        "\t\t<track name=\"e\"/>\n"
        "\t</tracks>\n"
        "\t<bookmarks>\n\t\t<bookmark row=\"512\"/>\n\t</bookmarks>\n"
        "</sync>\n");
    ASSERT_EQ(timeline.tracks.size(), 2u);
    EXPECT_EQ(timeline.tracks[0].name, "cam:x & y");
    ASSERT_EQ(timeline.tracks[0].keys.size(), 2u);
    EXPECT_EQ(timeline.tracks[0].keys[1].row, 32);
    EXPECT_FLOAT_EQ(timeline.tracks[0].keys[1].value, -2.0f);
    EXPECT_EQ(timeline.tracks[0].keys[1].type, 3);
    EXPECT_TRUE(timeline.tracks[1].keys.empty());
}

// Names have to be escaped on the way out: a raw < or & would break the markup, and an XML reader
// turns a raw tab or line break in an attribute into a space.
TEST(RocketDocument, ExportThenImportIsLossless)
{
    Timeline timeline;
    timeline.tracks.push_back({"Post-brightness", {{0, 0.0f, 1}, {16, 1.25f, 3}, {5120, 0.333333343f, 0}}, 0});
    timeline.tracks.push_back({"a<b>", {{3, 2.0f, 2}}, 0});
    // XML would read raw line breaks and tabs in a name back as other characters.
    timeline.tracks.push_back({"cr\r lf\n tab\t \x16&", {}, 0});
    const Timeline again = parseRocketDocument(formatRocketDocument(timeline, 5120));
    ASSERT_EQ(again.tracks.size(), 3u);
    EXPECT_EQ(again.tracks[1].name, "a<b>");
    EXPECT_EQ(again.tracks[2].name, timeline.tracks[2].name);
    // 3 is the number of keys in the first track; the other two tracks are compared by name alone.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(again.tracks[0].keys[i].row, timeline.tracks[0].keys[i].row);
        EXPECT_EQ(again.tracks[0].keys[i].value, timeline.tracks[0].keys[i].value);
        EXPECT_EQ(again.tracks[0].keys[i].type, timeline.tracks[0].keys[i].type);
    }
}

// Whatever XML allows around the editor's elements reads as XML says.
TEST(RocketDocument, ReadsWhatXmlAllows)
{
    // The key inside the comment and the track inside the CDATA section are not elements, so
    // neither is read. Character references are decoded just once: &#x26;b gives &b, which is not
    // taken as the start of another entity. They work in numbers too, where &#49;.5 is 1.5.
    const Timeline timeline = parseRocketDocument(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"        // a byte-order mark
        "<!DOCTYPE sync>\n"
        "<sync><!-- <key row=\"1\" value=\"1\" interpolation=\"0\"/> -->\n"
        "<tracks><![CDATA[ <track name=\"not a track\"/> ]]>\n"
        "<track name=\"a&#x26;b&#60;&apos;\">\n"
        "  <key interpolation=\"2\" value=\"&#49;.5\" row=\"7\"/>\n"  // any attribute order
        "  <key\n row = \"8\"\n value='2' interpolation='0'></key>\n"
        "</track></tracks></sync>");
    ASSERT_EQ(timeline.tracks.size(), 1u);
    EXPECT_EQ(timeline.tracks[0].name, "a&b<'");
    // Lines count from 1 over the whole input, XML declaration and DOCTYPE included.
    EXPECT_EQ(timeline.tracks[0].line, 5);
    ASSERT_EQ(timeline.tracks[0].keys.size(), 2u);
    EXPECT_EQ(timeline.tracks[0].keys[0].row, 7);
    EXPECT_EQ(timeline.tracks[0].keys[0].value, 1.5f);
    EXPECT_EQ(timeline.tracks[0].keys[0].type, 2);
    EXPECT_EQ(timeline.tracks[0].keys[1].row, 8);
}

TEST(RocketDocument, RejectsWhatTheEditorNeverWritesWithItsLine)
{
    struct Case { const char* xml; const char* error; };
    for (const Case c : {
             Case{"<tracks/>", "line 1: not a GNU Rocket document: its root is not <sync>"},
             Case{"", "line 1: the document has no element"},
             Case{"<sync>\n<key row=\"0\" value=\"1\" interpolation=\"0\"/></sync>", "line 2: <key> outside a <track>"},
             Case{"<sync><track name=\"a\">\n\n<key row=\"0\" value=\"1\" interpolation=\"9\"/></track></sync>",
                  "line 3: track 'a': interpolation 9 is not one of 0 to 3"},
             Case{"<sync><track name=\"a\"><key row=\"x\" value=\"1\" interpolation=\"0\"/></track></sync>",
                  "line 1: <key> row=\"x\" is not a whole number"},
             Case{"<sync><track name=\"a\"><key row=\"0\" value=\"inf\" interpolation=\"0\"/></track></sync>",
                  "line 1: <key> value=\"inf\" is not a finite number"},
             Case{"<sync>\n<track><key row=\"0\" value=\"1\" interpolation=\"0\"/></track></sync>",
                  "line 2: <track> without the attribute 'name'"},
             Case{"<sync>\n<track name=\"a\"", "line 2: an element is not well formed or not closed"},
             Case{"<sync>\n\n<track name=\"a\"></sync>", "line 3: an element is closed by a tag of another name"},
             Case{"<sync><track name=\"a\" name=\"b\"/></sync>", "line 1: an attribute is not well formed"},
             Case{"<sync><!-- open", "line 1: a comment is not closed"},
             Case{"<sync><track name=\"a\"><key row=\"2000000000\" value=\"1\" interpolation=\"0\"/></track></sync>",
                  "line 1: track 'a': row 2000000000 is beyond row 1048576 from 0"},
         }) {
        // Stays empty when nothing is thrown, so input that is wrongly accepted fails the
        // comparison below.
        std::string error;
        try {
            parseRocketDocument(c.xml);
        } catch (const TimelineError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.xml;
    }
}
