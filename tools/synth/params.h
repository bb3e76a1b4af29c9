// The instrument types and the parameters each one takes in a score, with
// their defaults and allowed ranges. A parameter is a number; a few are chosen
// from a list of words (the wave of a synth, say) and stored as the word's index.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Kovra::Synth {

enum class InstrumentType { Kick, Snare, Clap, Hat, Riser, Impact, Glitch, Synth };

struct ParamInfo {
    std::string_view name;
    double defaultValue;
    double min;
    double max;
    std::vector<std::string_view> words; // non-empty: the value is one of these words
    bool logarithmic = false; // automation moves it in ratios (frequencies)
};

std::optional<InstrumentType> instrumentTypeNamed(std::string_view name);
std::string_view instrumentTypeName(InstrumentType type);

// Drum-like types are written as a grid of hits; a synth is written in notes.
bool isHitType(InstrumentType type);

// Every parameter the type takes, the mixing ones (level, pan, sends) first.
std::span<const ParamInfo> paramInfos(InstrumentType type);

// Index of the named parameter in paramInfos(type), if the type has it.
std::optional<std::size_t> paramIndex(InstrumentType type, std::string_view name);

// The mixing parameters, at the same index for every type.
namespace Mix {
inline constexpr std::size_t level = 0; // dB
inline constexpr std::size_t pan = 1;
inline constexpr std::size_t reverb = 2; // send amounts
inline constexpr std::size_t delay = 3;
inline constexpr std::size_t duck = 4; // depth of the sidechain dip
inline constexpr std::size_t sidechain = 5; // 1: this instrument's hits drive the dip
inline constexpr std::size_t transpose = 6;
inline constexpr std::size_t gate = 7; // fraction of the written note length that is held
inline constexpr std::size_t count = 8;
} // namespace Mix

} // namespace Kovra::Synth
