// A WARNING that a condition raises every frame while it lasts (an empty
// editor document leaves the planes illegal in each): said the first time,
// then counted. The count is said in the log's own format, the text as it
// was, at 10, 100, 1000... repeats and when the text changes, the condition
// ends or the program does.
#pragma once

#include <cstdint>
#include <string>

namespace Kovra {

class RepeatedWarning {
public:
    RepeatedWarning() = default;
    ~RepeatedWarning(); // says the repeats not yet said
    RepeatedWarning(const RepeatedWarning&) = delete;
    RepeatedWarning& operator=(const RepeatedWarning&) = delete;

    // Once a frame while the condition holds.
    void say(const std::string& text);
    // The condition has ended: the next say() is said again.
    void clear();

private:
    void tellRepeats();

    std::string last;
    uint64_t repeats = 0; // of last, since it was said
    uint64_t told = 0;    // of those, already said
};

} // namespace Kovra
