#pragma once

#include <cstddef>

namespace zembra {

// Working floats kept by each thread from one blur to the next. Freshly allocated buffers
// of several megabytes cost more in page faults than the blur spends on them, and clips
// blur the same sizes frame after frame. The floats are not cleared.
class ScratchFloats {
public:
    // The uses a blur holds at the same time on one thread.
    enum class Use { grid, gridAcross, gridSmooth, rows, rowsOut, line, ring, frosted, count };

    ScratchFloats(Use use, std::size_t count);
    ~ScratchFloats();
    ScratchFloats(const ScratchFloats&) = delete;
    ScratchFloats& operator=(const ScratchFloats&) = delete;

    float* data() const { return data_; }

private:
    Use use_;
    float* data_ = nullptr;
    float* owned_ = nullptr;  // when the thread's buffer for this use was already taken
};

}  // namespace zembra
