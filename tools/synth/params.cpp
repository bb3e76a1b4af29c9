/*
 * Holds the table of parameters for each instrument type and answers lookups by type and by name.
 * Each type's list is the shared mixing parameters followed by its own, built on first use and
 * then kept for the life of the program. A parameter's position in its list is its identity: a
 * name is turned into an index once, and the mixing ones can be reached through fixed constants.
 * Changing the order of entries therefore changes what an index means.
 */
#include "tools/synth/params.h"

#include <array>

namespace Kovra::Synth {
namespace {

// The order of these eight rows must match the constants in the Mix namespace, which the renderer
// uses as indices for any type. A type's own parameters start at index 8, which is Mix::count; a
// new mixing row has to be added in both places.
std::vector<ParamInfo> withMixing(std::vector<ParamInfo> own)
{
    std::vector<ParamInfo> all = {
        {"level", 0.0, -90.0, 12.0, {}},
        {"pan", 0.0, -1.0, 1.0, {}},
        {"reverb", 0.0, 0.0, 1.0, {}},
        {"delay", 0.0, 0.0, 1.0, {}},
        {"duck", 0.0, 0.0, 1.0, {}},
        {"sidechain", 0.0, 0.0, 1.0, {}},
        {"transpose", 0.0, -48.0, 48.0, {}},
        {"gate", 1.0, 0.05, 1.0, {}},
    };
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

const std::vector<ParamInfo>& kickParams()
{
    // A function-local static is built once, on the first call, and is not moved afterwards, so
    // spans and references handed out stay valid. The other tables work the same way.
    static const std::vector<ParamInfo> infos = withMixing({
        {"tune", 46.0, 20.0, 150.0, {}, true}, // where the pitch settles, Hz
        {"punch", 230.0, 50.0, 1000.0, {}, true}, // where it starts, Hz
        {"pitchdecay", 0.035, 0.002, 0.5, {}},
        {"decay", 0.34, 0.02, 3.0, {}},
        {"click", 0.35, 0.0, 1.0, {}},
        {"drive", 0.4, 0.0, 1.0, {}},
    });
    return infos;
}

const std::vector<ParamInfo>& snareParams()
{
    static const std::vector<ParamInfo> infos = withMixing({
        {"tone", 185.0, 60.0, 800.0, {}, true},
        {"decay", 0.18, 0.02, 2.0, {}},
        {"snappy", 0.65, 0.0, 1.0, {}},
        {"bright", 3800.0, 500.0, 12000.0, {}, true},
    });
    return infos;
}

const std::vector<ParamInfo>& clapParams()
{
    static const std::vector<ParamInfo> infos = withMixing({
        {"tone", 1150.0, 300.0, 5000.0, {}, true},
        {"decay", 0.2, 0.02, 2.0, {}},
        {"spread", 0.009, 0.002, 0.03, {}}, // seconds between the hands
    });
    return infos;
}

const std::vector<ParamInfo>& hatParams()
{
    // The same name can sit at a different index in another type: decay is 8 here, 9 for the snare
    // and 11 for the kick. An index means something only together with its type.
    static const std::vector<ParamInfo> infos = withMixing({
        {"decay", 0.045, 0.005, 2.0, {}},
        {"tone", 7200.0, 1000.0, 16000.0, {}, true},
        {"metal", 0.55, 0.0, 1.0, {}},
    });
    return infos;
}

const std::vector<ParamInfo>& riserParams()
{
    // The sweep counts semitones from the note, so the defaults take the tonal layer from note 50
    // to note 69. The range also allows negative values, and the two frequencies share one range,
    // so neither has to be the higher.
    static const std::vector<ParamInfo> infos = withMixing({
        {"from", 250.0, 20.0, 20000.0, {}, true},
        {"to", 9000.0, 20.0, 20000.0, {}, true},
        {"reso", 0.45, 0.0, 0.95, {}},
        {"note", 50.0, 0.0, 127.0, {}},
        {"sweep", 19.0, -48.0, 48.0, {}}, // semitones the tonal layer climbs
        {"tonal", 0.35, 0.0, 1.0, {}},
        {"noise", 1.0, 0.0, 1.0, {}},
        {"curve", 2.0, 0.5, 6.0, {}},
    });
    return infos;
}

const std::vector<ParamInfo>& impactParams()
{
    static const std::vector<ParamInfo> infos = withMixing({
        {"tune", 34.0, 20.0, 120.0, {}, true},
        {"boom", 0.9, 0.0, 1.0, {}},
        {"noise", 0.6, 0.0, 1.0, {}},
        {"decay", 1.6, 0.1, 8.0, {}},
        {"bright", 7000.0, 200.0, 18000.0, {}, true},
    });
    return infos;
}

const std::vector<ParamInfo>& glitchParams()
{
    static const std::vector<ParamInfo> infos = withMixing({
        {"decay", 0.06, 0.005, 1.0, {}},
        {"crush", 0.5, 0.0, 1.0, {}},
        {"note", 76.0, 0.0, 127.0, {}},
        {"spread", 24.0, 0.0, 48.0, {}},
        {"fm", 2.5, 0.0, 10.0, {}},
    });
    return infos;
}

const std::vector<ParamInfo>& synthParams()
{
    // Where words are listed, the value is a position in the list, so the maximum must be the
    // number of words minus one: six waves give 0 to 5, and the default 0 is saw. A new word needs
    // a new maximum, and inserting one in the middle renumbers those after it. The low cut is not
    // marked logarithmic, unlike the cutoff; its range includes 0, from which no ratio can be
    // formed.
    static const std::vector<ParamInfo> infos = withMixing({
        {"wave", 0.0, 0.0, 5.0, {"saw", "square", "tri", "sine", "noise", "fm"}},
        {"voices", 1.0, 1.0, 9.0, {}},
        {"detune", 0.0, 0.0, 2.0, {}}, // semitones between the outermost voices
        {"spread", 0.0, 0.0, 1.0, {}}, // stereo width of the voices
        {"sub", 0.0, 0.0, 1.0, {}}, // a sine under the oscillators
        {"suboctave", 1.0, 0.0, 2.0, {}}, // how many octaves under the note it sits
        {"noise", 0.0, 0.0, 1.0, {}},
        {"pw", 0.5, 0.05, 0.95, {}},
        {"pwm", 0.0, 0.0, 0.45, {}},
        {"pwmrate", 0.25, 0.01, 20.0, {}},
        {"attack", 0.003, 0.0, 10.0, {}},
        {"decay", 0.3, 0.001, 20.0, {}},
        {"sustain", 1.0, 0.0, 1.0, {}},
        {"release", 0.08, 0.005, 20.0, {}},
        {"filter", 0.0, 0.0, 2.0, {"lp", "bp", "hp"}},
        {"slope", 0.0, 0.0, 1.0, {"12", "24"}},
        {"cutoff", 8000.0, 20.0, 20000.0, {}, true},
        {"reso", 0.1, 0.0, 0.98, {}},
        {"lowcut", 0.0, 0.0, 2000.0, {}}, // Hz of a high-pass after the filter; 0: none
        {"fenv", 0.0, -8.0, 8.0, {}}, // octaves the filter envelope adds
        {"fdecay", 0.2, 0.001, 10.0, {}},
        {"keytrack", 0.0, 0.0, 1.0, {}},
        {"drive", 0.0, 0.0, 1.0, {}},
        {"glide", 0.0, 0.0, 2.0, {}},
        {"mono", 0.0, 0.0, 1.0, {}},
        {"vibrato", 0.0, 0.0, 2.0, {}}, // semitones
        {"vibrate", 5.0, 0.1, 12.0, {}},
        {"vibdelay", 0.25, 0.0, 5.0, {}},
        {"ratio", 2.0, 0.25, 16.0, {}}, // fm: modulator frequency over carrier
        {"index", 0.0, 0.0, 20.0, {}},
        {"idecay", 0.4, 0.001, 10.0, {}},
    });
    return infos;
}

} // namespace

namespace {
// Both lookups below scan this one table, so a name and its type cannot disagree between the two
// directions. A new type needs a row here and a larger array size.
constexpr std::array<std::pair<std::string_view, InstrumentType>, 8> kTypeNames = {{
    {"kick", InstrumentType::Kick},
    {"snare", InstrumentType::Snare},
    {"clap", InstrumentType::Clap},
    {"hat", InstrumentType::Hat},
    {"riser", InstrumentType::Riser},
    {"impact", InstrumentType::Impact},
    {"glitch", InstrumentType::Glitch},
    {"synth", InstrumentType::Synth},
}};
} // namespace

// The match is exact, including upper and lower case; an unknown name gives an empty result, not
// an error.
std::optional<InstrumentType> instrumentTypeNamed(std::string_view name)
{
    for (const auto& [typeName, type] : kTypeNames)
        if (typeName == name)
            return type;
    return std::nullopt;
}

std::string_view instrumentTypeName(InstrumentType type)
{
    for (const auto& [typeName, t] : kTypeNames)
        if (t == type)
            return typeName;
    // Reached when a type has no row in the table.
    return "?";
}

// Defined by exclusion, so a newly added type counts as a hit type until this line says otherwise.
bool isHitType(InstrumentType type) { return type != InstrumentType::Synth; }

std::span<const ParamInfo> paramInfos(InstrumentType type)
{
    // There is no default case, so a compiler can warn when a new enumerator is not handled. The
    // empty span is what a value outside the enumeration gets.
    switch (type) {
    case InstrumentType::Kick: return kickParams();
    case InstrumentType::Snare: return snareParams();
    case InstrumentType::Clap: return clapParams();
    case InstrumentType::Hat: return hatParams();
    case InstrumentType::Riser: return riserParams();
    case InstrumentType::Impact: return impactParams();
    case InstrumentType::Glitch: return glitchParams();
    case InstrumentType::Synth: return synthParams();
    }
    return {};
}

// Returns the first match, so a type's own parameter that reused a mixing name would be hidden
// behind the mixing one. For example, "pan" gives 1 for any type, while "metal" gives 10 for the
// hat and nothing for the kick.
std::optional<std::size_t> paramIndex(InstrumentType type, std::string_view name)
{
    auto infos = paramInfos(type);
    for (std::size_t i = 0; i < infos.size(); ++i)
        if (infos[i].name == name)
            return i;
    return std::nullopt;
}

} // namespace Kovra::Synth
