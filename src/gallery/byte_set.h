#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zembra {

// Which of the 256 byte values a text holds. Text holding a needle holds all its bytes, so a
// screen whose set lacks one is passed over without reading its text.
class ByteSet {
public:
    static ByteSet of(const char* bytes, size_t n)
    {
        ByteSet set;
        for (size_t i = 0; i < n; ++i)
            set.add(static_cast<unsigned char>(bytes[i]));
        return set;
    }

    void add(unsigned char byte) { words_[byte >> 6] |= std::uint64_t{1} << (byte & 63); }
    ByteSet& operator|=(const ByteSet& other)
    {
        for (size_t i = 0; i < words_.size(); ++i)
            words_[i] |= other.words_[i];
        return *this;
    }
    // Every byte of `other` is here too.
    bool holds(const ByteSet& other) const
    {
        return ((other.words_[0] & ~words_[0]) | (other.words_[1] & ~words_[1]) | (other.words_[2] & ~words_[2]) |
                (other.words_[3] & ~words_[3])) == 0;
    }

private:
    std::array<std::uint64_t, 4> words_{};
};

}  // namespace zembra
