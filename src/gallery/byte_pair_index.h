#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zembra {

// For each run of up to 32 screens of a flow's text, which of them hold each pair of adjacent
// bytes. Text holding a needle holds every pair of it, so the screens worth reading are found
// without reading any; for a two-byte needle that answer is exact.
class BytePairIndex {
public:
    static constexpr size_t screensPerBlock = 32;

    // `text` holds each screen's bytes from its start in `starts` up to a NUL.
    static BytePairIndex of(const QByteArray& text, const std::vector<qsizetype>& starts);

    size_t blocks() const { return blocks_.size(); }
    // Bit i: screen screensPerBlock * block + i holds every adjacent pair of `needle` (2+ bytes).
    std::uint32_t candidates(size_t block, const QByteArray& needle) const;

private:
    struct Block {
        std::vector<std::uint16_t> pairs;     // ascending
        std::vector<std::uint32_t> screens;  // per pair, its screens in the block
    };
    std::vector<Block> blocks_;
};

}  // namespace zembra
