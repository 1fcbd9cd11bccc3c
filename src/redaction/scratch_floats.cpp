#include "redaction/scratch_floats.h"

#include <algorithm>
#include <array>
#include <memory>

namespace zembra {
namespace {

// Past this a buffer goes back to the system after use: a rare huge picture must not
// keep its memory in every thread that once blurred it.
constexpr std::size_t kKeptFloats = std::size_t(4) << 20;

struct Kept {
    std::unique_ptr<float[]> floats;
    std::size_t count = 0;
    bool taken = false;
};

std::array<Kept, std::size_t(ScratchFloats::Use::count)>& kept()
{
    thread_local std::array<Kept, std::size_t(ScratchFloats::Use::count)> buffers;
    return buffers;
}

}  // namespace

ScratchFloats::ScratchFloats(Use use, std::size_t count) : use_(use)
{
    count = std::max<std::size_t>(count, 1);
    Kept& k = kept()[std::size_t(use)];
    if (k.taken) {
        owned_ = new float[count];
        data_ = owned_;
        return;
    }
    if (k.count < count) {
        k.floats.reset();
        k.floats.reset(new float[count]);
        k.count = count;
    }
    k.taken = true;
    data_ = k.floats.get();
}

ScratchFloats::~ScratchFloats()
{
    if (owned_) {
        delete[] owned_;
        return;
    }
    Kept& k = kept()[std::size_t(use_)];
    k.taken = false;
    if (k.count > kKeptFloats) {
        k.floats.reset();
        k.count = 0;
    }
}

}  // namespace zembra
