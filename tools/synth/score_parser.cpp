// The text form of a score. Line by line; a word starting with '#' starts a comment, a line ending in
// '\' goes on on the next one. The format is described at the top of
// tools/synth/tumblecrew.score.
#include "tools/synth/score.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace Kovra::Synth {
namespace {

// One statement after continuation lines are joined. The number is that of the physical line it
// began on, so a message about a long statement points at its start. splitLines never emits a Line
// without words, which is why callers may read words[0] unchecked.
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

// Cuts the text into statements in one pass. For each physical line it removes the comment, then
// trailing blanks, then a continuation backslash, and adds the remaining words to the pending
// statement. That statement is emitted once a line does not continue. Blank and comment-only lines
// still count towards the numbering but yield nothing.
std::vector<Line> splitLines(std::string_view text)
{
    std::vector<Line> lines;
    Line pending;
    bool continuing = false;
    int number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // A comment starts with a '#' that begins a word; the one in "C#4" is a sharp.
        for (std::size_t at = 0; at < raw.size(); ++at)
            if (raw[at] == '#' && (at == 0 || raw[at - 1] == ' ' || raw[at - 1] == '\t')) {
                raw = raw.substr(0, at);
                break;
            }
        // Must run after the comment is cut and before the backslash test. That way a backslash
        // followed by blanks, a carriage return or a comment still continues the line, while a
        // backslash inside a comment does not.
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
            raw.remove_suffix(1);
        bool continues = !raw.empty() && raw.back() == '\\';
        if (continues)
            raw.remove_suffix(1);
        // A continued line keeps the words and number gathered so far. Otherwise pending is
        // replaced whole, which also makes it usable again after it was moved into the result.
        if (!continuing)
            pending = Line{number, {}};
        std::size_t at = 0;
        while (at < raw.size()) {
            while (at < raw.size() && (raw[at] == ' ' || raw[at] == '\t' || raw[at] == '\r'))
                ++at;
            std::size_t wordEnd = at;
            while (wordEnd < raw.size() && raw[wordEnd] != ' ' && raw[wordEnd] != '\t' && raw[wordEnd] != '\r')
                ++wordEnd;
            if (wordEnd > at)
                pending.words.emplace_back(raw.substr(at, wordEnd - at));
            at = wordEnd;
        }
        continuing = continues;
        if (!continuing && !pending.words.empty())
            lines.push_back(std::move(pending));
        if (end == text.size())
            break;
    }
    // Text that ends on a continuation backslash has no further line to finish the statement, so
    // what was gathered is emitted here instead of being lost.
    if (continuing && !pending.words.empty())
        lines.push_back(std::move(pending));
    return lines;
}

// A pitch as the pattern wrote it, not yet a number. Root, Tone and CurrentChord depend on the
// harmony at the row where the event lands, so one pattern can follow different chords; resolve
// turns them into pitches during expansion. None is what hits carry.
struct PitchRef {
    enum class Kind { None, Absolute, Root, Tone, CurrentChord, NamedChord };
    Kind kind = Kind::None;
    int value = 0; // MIDI note, tone index or chord index
    int octaves = 0;
};

// One hit, note or whole chord inside a pattern. The offset counts rows from the pattern's start
// and the length is in rows, including any holds. A chord stays a single event here and becomes
// several notes only in expand.
struct PatternEvent {
    std::size_t instrument = 0;
    int offset = 0;
    int length = 0;
    double velocity = 1.0;
    PitchRef pitch;
    std::string token; // as written, for messages
};

struct Pattern {
    std::string name;
    int length = 0;
    std::vector<PatternEvent> events;
};

// A play statement kept for later. It cannot be expanded when read, because the harmony and the
// score's length may be given further down. The pattern and instrument are stored as indices,
// which stay valid while those vectors grow.
struct Play {
    std::size_t pattern = 0;
    int from = 0, to = 0, transpose = 0;
    std::optional<std::size_t> instrument; // every line of the pattern played by this one instead
    int line = 0;
};

// Accepts ASCII letters, digits, '_' and '-' only. Leaving out '.', '/' and '=' matters, since
// those characters split INSTRUMENT.PARAMETER, CHORD/ROWS and key=value words.
bool isName(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

// Reads statements in order into one Score, collecting patterns and plays on the side, and then
// turns the plays into notes. Names are looked up as each statement is read, so instruments,
// chords and patterns must be defined above their first use. An instance serves for one run, as
// the score is moved out at the end.
class Parser {
public:
    explicit Parser(std::string_view sourceName) { score.source = std::string(sourceName); }

    Score run(const std::vector<Line>& lines)
    {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            const std::string& keyword = line.words[0];
            // patternBlock consumes several lines and returns the index of its 'end'; the loop's
            // own increment then moves past it. An 'end' that shows up here therefore closes
            // nothing.
            if (keyword == "pattern")
                i = patternBlock(lines, i);
            else if (keyword == "end")
                fail(line, "'end' without a pattern to close");
            else
                statement(line, keyword);
        }
        if (score.length <= 0)
            fail(lines.empty() ? Line{1, {}} : lines.back(), "the score gives no length (e.g. 'length 5120')");
        expand();
        std::stable_sort(score.sections.begin(), score.sections.end(),
                         [](const Section& a, const Section& b) { return a.row < b.row; });
        return std::move(score);
    }

private:
    [[noreturn]] void fail(const Line& line, const std::string& message) const
    {
        throw ScoreError(score.source + ":" + std::to_string(line.number) + ": " + message);
    }

    // Reads the whole word as a finite number or fails. from_chars does not accept a leading '+',
    // so it is skipped first to allow "+7". Comparing the end pointer refuses trailing text such
    // as "12x", and the isfinite test refuses "inf" and "nan", which from_chars does accept.
    double number(const Line& line, std::string_view word, std::string_view what) const
    {
        double value = 0.0;
        const char* first = word.data();
        const char* last = word.data() + word.size();
        if (!word.empty() && *first == '+')
            ++first;
        auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last || word.empty() || !std::isfinite(value))
            fail(line, std::string(what) + " must be a number, not '" + std::string(word) + "'");
        return value;
    }

    // Goes through number, so "16.0" and "1e3" count as whole. The limit of 1e8 keeps the cast
    // inside int and leaves room for callers to add two such values without overflow.
    int integer(const Line& line, std::string_view word, std::string_view what) const
    {
        double value = number(line, word, what);
        if (value != std::floor(value) || std::abs(value) > 1e8)
            fail(line, std::string(what) + " must be a whole number, not '" + std::string(word) + "'");
        return static_cast<int>(value);
    }

    // An integer from 0 up to 1e8. It also serves for lengths, steps and the seed; callers that
    // need at least 1 check that themselves.
    int row(const Line& line, std::string_view word, std::string_view what) const
    {
        int value = integer(line, word, what);
        if (value < 0)
            fail(line, std::string(what) + " must not be negative");
        return value;
    }

    void expectWords(const Line& line, std::size_t min, std::size_t max, std::string_view usage) const
    {
        if (line.words.size() < min || line.words.size() > max)
            fail(line, "expected '" + std::string(usage) + "'");
    }

    std::size_t instrumentNamed(const Line& line, std::string_view name) const
    {
        for (std::size_t i = 0; i < score.instruments.size(); ++i)
            if (score.instruments[i].name == name)
                return i;
        fail(line, "unknown instrument '" + std::string(name) + "'");
    }

    std::optional<std::size_t> chordNamed(std::string_view name) const
    {
        for (std::size_t i = 0; i < score.chords.size(); ++i)
            if (score.chords[i].name == name)
                return i;
        return std::nullopt;
    }

    // key=value words after `first`, handed to `apply` one by one.
    template <typename Apply>
    void settings(const Line& line, std::size_t first, Apply apply) const
    {
        // Splits at the first '=', so both sides are non-empty and a value may itself contain '='.
        // Words are applied left to right, so a repeated key takes its last value. The views
        // passed on point into the line's own words.
        for (std::size_t i = first; i < line.words.size(); ++i) {
            const std::string& word = line.words[i];
            auto equals = word.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == word.size())
                fail(line, "expected key=value, not '" + word + "'");
            apply(std::string_view(word).substr(0, equals), std::string_view(word).substr(equals + 1));
        }
    }

    // Both limits are allowed values. The key doubles as the name in the messages, whether the
    // text is not a number or lies outside the range.
    double ranged(const Line& line, std::string_view key, std::string_view value, double min, double max) const
    {
        double v = number(line, value, key);
        if (v < min || v > max)
            fail(line, std::string(key) + " must be within " + trim(min) + " .. " + trim(max) + ", not " +
                           std::string(value));
        return v;
    }

    // Shortens a limit for messages: to_string gives "0.005000", which becomes "0.005", and
    // "20.000000" becomes "20". The zeros stop at the decimal point, so those of a whole number
    // survive.
    static std::string trim(double value)
    {
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
        return text;
    }

    // Dispatches one statement outside a pattern. Single settings such as tempo overwrite an
    // earlier value, while sections, stutters, harmony and plays add up. Keys left out of a
    // settings statement keep the defaults from the settings structs or whatever an earlier
    // statement gave them.
    void statement(const Line& line, const std::string& keyword)
    {
        if (keyword == "tempo") {
            expectWords(line, 2, 2, "tempo BPM");
            score.tempo = number(line, line.words[1], "the tempo");
            // Besides catching typing errors, the lower limit keeps the tempo away from zero;
            // Score divides by tempo times rows per beat to turn rows into samples.
            if (score.tempo < 20.0 || score.tempo > 1000.0)
                fail(line, "the tempo must be within 20 .. 1000 beats a minute");
        } else if (keyword == "rows-per-beat") {
            expectWords(line, 2, 2, "rows-per-beat N");
            score.rowsPerBeat = integer(line, line.words[1], "rows a beat");
            if (score.rowsPerBeat < 1 || score.rowsPerBeat > 64)
                fail(line, "rows a beat must be within 1 .. 64");
        } else if (keyword == "length") {
            expectWords(line, 2, 2, "length ROWS");
            score.length = row(line, line.words[1], "the length");
            if (score.length < 1 || score.length > 100000)
                fail(line, "the length must be within 1 .. 100000 rows");
        } else if (keyword == "seed") {
            expectWords(line, 2, 2, "seed N");
            score.seed = static_cast<std::uint64_t>(row(line, line.words[1], "the seed"));
        } else if (keyword == "master") {
            masterSettings(line);
        } else if (keyword == "sidechain") {
            settings(line, 1, [&](std::string_view key, std::string_view value) {
                auto& s = score.sidechain;
                if (key == "attack") s.attack = ranged(line, key, value, 0.0, 0.05);
                else if (key == "hold") s.hold = ranged(line, key, value, 0.0, 1.0);
                else if (key == "release") s.release = ranged(line, key, value, 0.005, 2.0);
                else fail(line, "unknown sidechain setting '" + std::string(key) + "'");
            });
        } else if (keyword == "reverb") {
            settings(line, 1, [&](std::string_view key, std::string_view value) {
                auto& r = score.reverb;
                if (key == "size") r.size = ranged(line, key, value, 0.3, 2.0);
                else if (key == "decay") r.decay = ranged(line, key, value, 0.1, 30.0);
                else if (key == "damp") r.damp = ranged(line, key, value, 0.0, 0.95);
                else if (key == "predelay") r.predelay = ranged(line, key, value, 0.0, 0.25);
                else if (key == "return") r.returnLevel = ranged(line, key, value, -90.0, 12.0);
                else if (key == "duck") r.duck = ranged(line, key, value, 0.0, 1.0);
                else fail(line, "unknown reverb setting '" + std::string(key) + "'");
            });
        } else if (keyword == "delay") {
            settings(line, 1, [&](std::string_view key, std::string_view value) {
                auto& d = score.delay;
                if (key == "rows") d.rows = ranged(line, key, value, 1.0, 128.0);
                else if (key == "feedback") d.feedback = ranged(line, key, value, 0.0, 0.95);
                else if (key == "return") d.returnLevel = ranged(line, key, value, -90.0, 12.0);
                else if (key == "duck") d.duck = ranged(line, key, value, 0.0, 1.0);
                else if (key == "lowcut") d.lowcut = ranged(line, key, value, 20.0, 5000.0);
                else if (key == "highcut") d.highcut = ranged(line, key, value, 500.0, 20000.0);
                else if (key == "reverb") d.toReverb = ranged(line, key, value, 0.0, 1.0);
                else fail(line, "unknown delay setting '" + std::string(key) + "'");
            });
        } else if (keyword == "instrument") {
            instrument(line);
        } else if (keyword == "chord") {
            chord(line);
        } else if (keyword == "harmony") {
            harmony(line);
        } else if (keyword == "play") {
            play(line);
        } else if (keyword == "auto") {
            automation(line);
        } else if (keyword == "section") {
            expectWords(line, 3, 4, "section ROW NAME [drop]");
            // The members are initialised in written order, so the row is checked before the name.
            // Whether the row lies inside the score is left to expand, when the length is certain
            // to be known.
            Section section{row(line, line.words[1], "the section's row"), line.words[2], false};
            if (line.words.size() == 4) {
                if (line.words[3] != "drop")
                    fail(line, "expected 'drop' after the section's name, not '" + line.words[3] + "'");
                section.drop = true;
            }
            if (!isName(section.name))
                fail(line, "a section name is letters, digits, '-' and '_', not '" + section.name + "'");
            score.sections.push_back(section);
        } else if (keyword == "stutter") {
            expectWords(line, 4, 4, "stutter ROW LENGTH PERIOD");
            Stutter s{row(line, line.words[1], "the row"), row(line, line.words[2], "the length"),
                      row(line, line.words[3], "the period")};
            // The replayed piece must fit into the stutter: "stutter 64 16 4" repeats four rows
            // four times, while a period of 32 with a length of 16 is refused.
            if (s.length < 1 || s.period < 1 || s.period > s.length)
                fail(line, "a stutter needs 1 <= PERIOD <= LENGTH");
            score.stutters.push_back(s);
        } else if (keyword == "tapestop") {
            expectWords(line, 3, 3, "tapestop ROW LENGTH");
            TapeStop t{row(line, line.words[1], "the row"), row(line, line.words[2], "the length")};
            if (t.length < 1)
                fail(line, "a tape stop lasts at least one row");
            score.tapeStops.push_back(t);
        } else {
            fail(line, "unknown statement '" + keyword + "'");
        }
    }

    void masterSettings(const Line& line)
    {
        settings(line, 1, [&](std::string_view key, std::string_view value) {
            auto& m = score.master;
            if (key == "loudness") {
                // "off" is tested before the value is read as a number. It empties the optional,
                // which is how the score says that the plain gain applies instead of a loudness
                // target.
                if (value == "off")
                    m.loudness.reset();
                else
                    m.loudness = ranged(line, key, value, -60.0, 0.0);
            } else if (key == "gain") m.gain = ranged(line, key, value, -60.0, 40.0);
            else if (key == "ceiling") m.ceiling = ranged(line, key, value, -20.0, 0.0);
            else if (key == "highpass") m.highpass = ranged(line, key, value, 5.0, 200.0);
            else if (key == "release") m.release = ranged(line, key, value, 0.005, 2.0);
            else fail(line, "unknown master setting '" + std::string(key) + "'");
        });
    }

    // Builds the instrument completely before adding it, starting from the type's defaults and
    // then applying the line's settings. params and curves both get one entry per ParamInfo, so an
    // index from paramIndex fits all three lists. Code elsewhere relies on that when it indexes
    // them without a check.
    void instrument(const Line& line)
    {
        if (line.words.size() < 3)
            fail(line, "expected 'instrument NAME TYPE [key=value ...]'");
        Instrument ins;
        ins.name = line.words[1];
        if (!isName(ins.name))
            fail(line, "an instrument name is letters, digits, '-' and '_', not '" + ins.name + "'");
        for (const auto& other : score.instruments)
            if (other.name == ins.name)
                fail(line, "instrument '" + ins.name + "' is defined twice");
        auto type = instrumentTypeNamed(line.words[2]);
        if (!type)
            fail(line, "unknown instrument type '" + line.words[2] +
                           "' (kick, snare, clap, hat, riser, impact, glitch or synth)");
        ins.type = *type;
        auto infos = paramInfos(ins.type);
        for (const auto& info : infos)
            ins.params.push_back(info.defaultValue);
        // Every curve starts out empty, which makes Instrument::at fall back to the fixed
        // parameter until an 'auto' statement fills one in.
        ins.curves.resize(infos.size());
        settings(line, 3, [&](std::string_view key, std::string_view value) {
            // The cue belongs to the instrument and not to its parameters, so it is taken out
            // before the lookup that would refuse it as an unknown parameter.
            if (key == "cue") {
                if (!isName(value))
                    fail(line, "a cue name is letters, digits, '-' and '_', not '" + std::string(value) + "'");
                ins.cue = std::string(value);
                return;
            }
            auto index = paramIndex(ins.type, key);
            if (!index)
                fail(line, "a " + std::string(instrumentTypeName(ins.type)) + " has no parameter '" +
                               std::string(key) + "'");
            const ParamInfo& info = infos[*index];
            if (!info.words.empty()) {
                auto word = std::find(info.words.begin(), info.words.end(), value);
                if (word == info.words.end()) {
                    std::string choices;
                    for (auto w : info.words)
                        choices += (choices.empty() ? "" : ", ") + std::string(w);
                    fail(line, std::string(key) + " is one of " + choices + ", not '" + std::string(value) + "'");
                }
                // A parameter chosen by word is stored as the word's position in the list: the
                // first word is 0.0, the third is 2.0. Reordering a type's words therefore changes
                // what the stored number means.
                ins.params[*index] = static_cast<double>(word - info.words.begin());
            } else {
                ins.params[*index] = ranged(line, key, value, info.min, info.max);
            }
        });
        score.instruments.push_back(std::move(ins));
    }

    void chord(const Line& line)
    {
        if (line.words.size() < 4)
            fail(line, "expected 'chord NAME BASS NOTE NOTE ...'");
        Chord c;
        c.name = line.words[1];
        // parseToken tries "r", tN and note names before chord names, so a chord with such a name
        // could never be played. Any name starting with 't' and a digit is refused, even "t1x",
        // because parseToken would take it for a chord tone.
        if (!isName(c.name) || c.name == "r" || parseNoteName(c.name) ||
            (c.name[0] == 't' && c.name.size() > 1 && std::isdigit(static_cast<unsigned char>(c.name[1]))))
            fail(line, "'" + c.name + "' cannot name a chord: it reads as a note");
        if (chordNamed(c.name))
            fail(line, "chord '" + c.name + "' is defined twice");
        for (std::size_t i = 2; i < line.words.size(); ++i) {
            auto note = parseNoteName(line.words[i]);
            if (!note)
                fail(line, "'" + line.words[i] + "' is not a note (like C4, F#2 or Bb3)");
            // The first note is the bass and goes only into the root; it is not part of the
            // voicing unless written again. Since the line has at least four words, every chord
            // ends up with at least one tone.
            if (i == 2)
                c.root = *note;
            else
                c.tones.push_back(*note);
        }
        score.chords.push_back(std::move(c));
    }

    void harmony(const Line& line)
    {
        if (line.words.size() < 4)
            fail(line, "expected 'harmony FROM TO CHORD/ROWS ...'");
        int from = row(line, line.words[1], "FROM");
        int to = row(line, line.words[2], "TO");
        if (to <= from)
            fail(line, "TO must come after FROM");
        std::vector<std::pair<std::size_t, int>> sequence;
        for (std::size_t i = 3; i < line.words.size(); ++i) {
            const std::string& word = line.words[i];
            auto slash = word.find('/');
            if (slash == std::string::npos)
                fail(line, "expected CHORD/ROWS, not '" + word + "'");
            auto chordIndex = chordNamed(std::string_view(word).substr(0, slash));
            if (!chordIndex)
                fail(line, "unknown chord '" + word.substr(0, slash) + "'");
            int rows = row(line, std::string_view(word).substr(slash + 1), "a chord's rows");
            if (rows < 1)
                fail(line, "a chord lasts at least one row");
            sequence.emplace_back(*chordIndex, rows);
        }
        // Repeats the sequence until TO and cuts the last chord short: "harmony 0 40 Am/16 F/16"
        // gives Am 0-16, F 16-32 and Am 32-40. The loop ends because the sequence is not empty and
        // each chord lasts at least one row.
        for (int at = from; at < to;)
            for (const auto& [chordIndex, rows] : sequence) {
                if (at >= to)
                    break;
                score.harmony.push_back({at, std::min(at + rows, to), chordIndex});
                at += rows;
            }
    }

    void play(const Line& line)
    {
        constexpr std::string_view usage = "play PATTERN FROM TO [TRANSPOSE] [as INSTRUMENT]";
        std::size_t words = line.words.size();
        Play p;
        // Looks for the 'as' part from the end, because the optional transposition shifts
        // positions counted from the front. "play P 0 64 as lead" has six words; dropping two
        // leaves the four of a plain play.
        if (words >= 6 && line.words[words - 2] == "as") {
            p.instrument = instrumentNamed(line, line.words[words - 1]);
            words -= 2;
        }
        if (words < 4 || words > 5)
            fail(line, "expected '" + std::string(usage) + "'");
        auto found = std::find_if(patterns.begin(), patterns.end(),
                                  [&](const Pattern& pattern) { return pattern.name == line.words[1]; });
        if (found == patterns.end())
            fail(line, "unknown pattern '" + line.words[1] + "' (patterns are defined before they are played)");
        p.pattern = static_cast<std::size_t>(found - patterns.begin());
        p.from = row(line, line.words[2], "FROM");
        p.to = row(line, line.words[3], "TO");
        if (p.to <= p.from)
            fail(line, "TO must come after FROM");
        if (words == 5)
            p.transpose = integer(line, line.words[4], "the transposition");
        // Kept because expand reports errors long after this line was read, and it rebuilds a Line
        // from this number alone.
        p.line = line.number;
        plays.push_back(p);
    }

    void automation(const Line& line)
    {
        // Keyword and target make two words and each key adds two more, so a complete statement
        // has an even count of at least four.
        if (line.words.size() < 4 || line.words.size() % 2 != 0)
            fail(line, "expected 'auto INSTRUMENT.PARAMETER ROW VALUE [ROW VALUE ...]'");
        const std::string& target = line.words[1];
        auto dot = target.find('.');
        if (dot == std::string::npos)
            fail(line, "expected INSTRUMENT.PARAMETER, not '" + target + "'");
        Instrument& ins = score.instruments[instrumentNamed(line, std::string_view(target).substr(0, dot))];
        std::string paramName = target.substr(dot + 1);
        auto index = paramIndex(ins.type, paramName);
        if (!index)
            fail(line, "a " + std::string(instrumentTypeName(ins.type)) + " has no parameter '" + paramName + "'");
        const ParamInfo& info = paramInfos(ins.type)[*index];
        // The stored value of such a parameter is a position in a word list, where values in
        // between mean nothing.
        if (!info.words.empty())
            fail(line, paramName + " is chosen once and cannot be automated");
        auto& curve = ins.curves[*index];
        // The first statement for a parameter creates its curve and takes the interpolation from
        // the ParamInfo. Later statements for the same parameter add keys to it, so automation can
        // be spread over several lines.
        if (!curve)
            curve = Curve{{}, info.logarithmic};
        for (std::size_t i = 2; i < line.words.size(); i += 2) {
            double keyRow = row(line, line.words[i], "a key's row");
            double value = ranged(line, paramName, line.words[i + 1], info.min, info.max);
            curve->keys.push_back({keyRow, value});
        }
        // Sorts again after each statement, since lines may come in any order. The sort has to be
        // stable: valueAt takes the later of two keys on one row, so swapping them would turn a
        // jump around.
        std::stable_sort(curve->keys.begin(), curve->keys.end(),
                         [](const Curve::Key& a, const Curve::Key& b) { return a.row < b.row; });
    }

    // Reads the lines from the head up to 'end' and returns the index of that 'end'. The pattern
    // joins the list only when closed, so it cannot be played or found before then. Running into
    // another 'pattern' or the end of the score is reported at the head, where the unclosed block
    // began.
    std::size_t patternBlock(const std::vector<Line>& lines, std::size_t first)
    {
        const Line& head = lines[first];
        expectWords(head, 3, 3, "pattern NAME LENGTH");
        Pattern pattern;
        pattern.name = head.words[1];
        if (!isName(pattern.name))
            fail(head, "a pattern name is letters, digits, '-' and '_', not '" + pattern.name + "'");
        for (const auto& other : patterns)
            if (other.name == pattern.name)
                fail(head, "pattern '" + pattern.name + "' is defined twice");
        pattern.length = row(head, head.words[2], "the pattern's length");
        if (pattern.length < 1)
            fail(head, "a pattern is at least one row long");
        for (std::size_t i = first + 1; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.words[0] == "end") {
                expectWords(line, 1, 1, "end");
                patterns.push_back(std::move(pattern));
                return i;
            }
            if (line.words[0] == "pattern")
                fail(head, "pattern '" + pattern.name + "' has no 'end'");
            patternLine(line, pattern);
        }
        fail(head, "pattern '" + pattern.name + "' has no 'end'");
    }

    // INSTRUMENT [@ROW] /STEP TOKENS...
    void patternLine(const Line& line, Pattern& pattern)
    {
        std::size_t instrumentIndex = instrumentNamed(line, line.words[0]);
        const Instrument& ins = score.instruments[instrumentIndex];
        std::size_t at = 1;
        int position = 0;
        // The start row is optional and must come before the step. Without it the line begins at
        // the pattern's row 0. Only the '@' or '/' is stripped, and a bare sign leaves an empty
        // word, which number refuses.
        if (at < line.words.size() && line.words[at][0] == '@')
            position = row(line, std::string_view(line.words[at++]).substr(1), "the line's start row");
        if (at >= line.words.size() || line.words[at][0] != '/')
            fail(line, "expected '/STEP' (rows a step) after the instrument");
        int step = row(line, std::string_view(line.words[at++]).substr(1), "the step");
        if (step < 1)
            fail(line, "a step is at least one row");

        std::vector<std::string> tokens;
        // Each character of a hit line is its own step, so "x--- o---" and "x---o---" mean the
        // same and spaces serve only for reading. Note lines keep whole words, because "C#4" or
        // "t2" takes several characters.
        if (isHitType(ins.type)) {
            for (; at < line.words.size(); ++at)
                for (char c : line.words[at])
                    tokens.emplace_back(1, c);
        } else {
            tokens.assign(line.words.begin() + static_cast<std::ptrdiff_t>(at), line.words.end());
        }

        std::size_t firstNew = pattern.events.size();
        std::vector<std::size_t> open; // events the next tie extends
        for (const std::string& token : tokens) {
            // A bar line is for the eye only: it takes no time and does not interrupt a held note.
            if (token == "|")
                continue;
            // A rest still moves the position on by a step, but it closes the open events, so a
            // '-' right after it is an error and not a longer note.
            if (token == ".") {
                open.clear();
            } else if (token == "-") {
                if (open.empty())
                    fail(line, "'-' holds a note, but there is none before it");
                // With "/4 C4 - . E4", C4 starts at 0 and grows from 4 to 8 rows, the rest covers
                // 8 to 12, and E4 starts at 12 for 4 rows.
                for (std::size_t e : open)
                    pattern.events[e].length += step;
            } else {
                open.clear();
                for (auto& event : parseToken(line, ins, token)) {
                    event.instrument = instrumentIndex;
                    event.offset = position;
                    event.length = step;
                    open.push_back(pattern.events.size());
                    pattern.events.push_back(std::move(event));
                }
            }
            position += step;
        }
        // Checked after the last token, so trailing rests and holds count too. A shorter line is
        // fine and leaves the rest of the pattern silent for it.
        if (position > pattern.length)
            fail(line, "the line covers " + std::to_string(position) + " rows, more than the pattern's " +
                           std::to_string(pattern.length));
        for (std::size_t e = firstNew; e < pattern.events.size(); ++e)
            pattern.events[e].length = std::min(pattern.events[e].length, pattern.length - pattern.events[e].offset);
    }

    // Turns one token into an event with velocity and pitch reference; patternLine fills in the
    // instrument, offset and length. Rests, holds and bar lines are handled there and do not reach
    // this point. Named chords must already exist, while chords taken from the harmony are looked
    // up later.
    std::vector<PatternEvent> parseToken(const Line& line, const Instrument& ins, const std::string& token) const
    {
        if (isHitType(ins.type)) {
            char c = token[0];
            double velocity = 0.0;
            if (c == 'X') velocity = 1.0;
            else if (c == 'x') velocity = 0.78;
            else if (c == 'o') velocity = 0.5;
            else if (c >= '1' && c <= '9') velocity = (c - '0') / 9.0;
            else
                fail(line, "'" + token + "' is not a hit (X, x, o, 1-9), a rest (.) or a hold (-)");
            PatternEvent event;
            event.velocity = velocity;
            event.token = token;
            return {event};
        }

        std::string_view text = token;
        double velocity = 1.0;
        if (auto atSign = text.find('@'); atSign != std::string_view::npos) {
            velocity = ranged(line, "a velocity", text.substr(atSign + 1), 0.0, 2.0);
            text = text.substr(0, atSign);
        }
        int octaves = 0;
        // The marks add up: "r,," is the root two octaves down.
        while (!text.empty() && (text.back() == '\'' || text.back() == ',')) {
            octaves += text.back() == '\'' ? 1 : -1;
            text.remove_suffix(1);
        }
        PitchRef pitch;
        pitch.octaves = octaves;
        // The order decides what an ambiguous word means: the fixed forms come first, then note
        // names, and chord names last. The name check in chord mirrors it, so a new form added
        // here needs a matching refusal there.
        if (text == "r") {
            pitch.kind = PitchRef::Kind::Root;
        } else if (text == "*") {
            pitch.kind = PitchRef::Kind::CurrentChord;
        } else if (text.size() >= 2 && text[0] == 't' && std::isdigit(static_cast<unsigned char>(text[1]))) {
            pitch.kind = PitchRef::Kind::Tone;
            pitch.value = integer(line, text.substr(1), "a chord tone");
        } else if (auto note = parseNoteName(text)) {
            pitch.kind = PitchRef::Kind::Absolute;
            pitch.value = *note;
        } else if (auto chordIndex = chordNamed(text)) {
            pitch.kind = PitchRef::Kind::NamedChord;
            pitch.value = static_cast<int>(*chordIndex);
        } else {
            fail(line, "'" + token + "' is not a note, a chord, r (root), tN (chord tone) or * (the chord)");
        }
        PatternEvent event;
        event.velocity = velocity;
        event.pitch = pitch;
        event.token = token;
        return {event};
    }

    // Turns the stored plays into notes on their instruments. It runs after the last statement, so
    // the length and the whole harmony are known. Plays may overlap; their notes are simply added
    // together and sorted at the end.
    void expand()
    {
        for (const Play& p : plays) {
            const Line line{p.line, {}};
            if (p.to > score.length)
                fail(line, "the play reaches row " + std::to_string(p.to) + ", past the score's length " +
                               std::to_string(score.length));
            const Pattern& pattern = patterns[p.pattern];
            // Repeats the pattern from FROM until TO. A 16-row pattern played from 0 to 40 starts
            // at 0, 16 and 32; the third pass keeps only events with an offset below 8 and
            // shortens those that would ring past row 40.
            for (int base = p.from; base < p.to; base += pattern.length)
                for (const PatternEvent& event : pattern.events) {
                    int start = base + event.offset;
                    // Skips instead of stopping, because the events are grouped by pattern line
                    // and not sorted by offset; a later one may still start in time.
                    if (start >= p.to)
                        continue;
                    Instrument& ins = score.instruments[p.instrument.value_or(event.instrument)];
                    // Concerns plays with 'as'. Hits carry no pitch and notes need one, so a
                    // replacement instrument must be of the same sort as the one the line was
                    // written for. The test runs per event, as one pattern can hold both sorts.
                    if (isHitType(ins.type) != isHitType(score.instruments[event.instrument].type))
                        fail(line, "'" + ins.name + "' cannot play the notes of '" +
                                       score.instruments[event.instrument].name + "': hits and notes do not mix");
                    // The chord is looked up at the row where the event starts, and a note held
                    // across a chord change keeps that pitch. The transposition is added
                    // afterwards, in semitones, to fixed notes and chord tones alike.
                    for (double pitch : resolve(line, event, start))
                        ins.notes.push_back({start, std::min(event.length, p.to - start), pitch + p.transpose,
                                             event.velocity});
                }
        }
        // Plays append in the order they were written, so notes of different plays can be out of
        // order until here. Identical notes are all kept, in that same order.
        for (auto& ins : score.instruments)
            std::stable_sort(ins.notes.begin(), ins.notes.end(), [](const Note& a, const Note& b) {
                return a.row != b.row ? a.row < b.row : a.pitch < b.pitch;
            });
        // Done this late because the length may be stated after the sections. Sections do not keep
        // their line, so the message names the section instead.
        for (const auto& section : score.sections)
            if (section.row >= score.length)
                throw ScoreError(score.source + ": section '" + section.name + "' starts after the score's end");
    }

    // Gives the pitches one event sounds at an absolute row of the score. Hits return a single
    // 0.0, not an empty list, because expand adds one note per returned pitch. Fixed notes and
    // named chords are settled first and work where there is no harmony.
    std::vector<double> resolve(const Line& line, const PatternEvent& event, int at) const
    {
        const PitchRef& pitch = event.pitch;
        double shift = 12.0 * pitch.octaves;
        switch (pitch.kind) {
        case PitchRef::Kind::None: return {0.0};
        case PitchRef::Kind::Absolute: return {pitch.value + shift};
        case PitchRef::Kind::NamedChord: {
            std::vector<double> tones;
            for (double tone : score.chords[static_cast<std::size_t>(pitch.value)].tones)
                tones.push_back(tone + shift);
            return tones;
        }
        // The remaining kinds, Root, Tone and CurrentChord, all need the chord at this row and
        // share the lookup below.
        default: break;
        }
        const Chord* chord = score.chordAt(at);
        if (!chord)
            fail(line, "'" + event.token + "' at row " + std::to_string(at) + " needs a chord, but the harmony has none there");
        if (pitch.kind == PitchRef::Kind::Root)
            return {chord->root + shift};
        if (pitch.kind == PitchRef::Kind::Tone) {
            // Tones count from 0, so a chord of three has t0 to t2. The check waits until now
            // because the same token may meet chords of different sizes. The subtraction in the
            // message cannot wrap, as chord refuses a chord without tones.
            if (pitch.value < 0 || static_cast<std::size_t>(pitch.value) >= chord->tones.size())
                fail(line, "'" + event.token + "' at row " + std::to_string(at) + ": chord " + chord->name + " has only " +
                               std::to_string(chord->tones.size()) + " tones (t0 .. t" +
                               std::to_string(chord->tones.size() - 1) + ")");
            return {chord->tones[static_cast<std::size_t>(pitch.value)] + shift};
        }
        // Only CurrentChord is left: every tone of the voicing, without the bass note, shifted by
        // the octave marks.
        std::vector<double> tones;
        for (double tone : chord->tones)
            tones.push_back(tone + shift);
        return tones;
    }

    // Instruments and chords are only appended while parsing, so the indices kept in events,
    // harmony spans and plays stay valid until the score is returned.
    Score score;
    std::vector<Pattern> patterns;
    // In written order, which is also the order in which they are expanded; the first faulty play
    // is the one reported.
    std::vector<Play> plays;
};

} // namespace

// Either returns a fully expanded score or throws a ScoreError at the first problem; a half-read
// score never gets out. The text is needed only during the call, since words and names are copied
// into strings.
Score parseScore(std::string_view text, std::string_view sourceName)
{
    return Parser(sourceName).run(splitLines(text));
}

} // namespace Kovra::Synth
