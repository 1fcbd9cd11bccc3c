/*
 * Builds, for each block of up to 32 screens, a sorted list of the adjacent byte pairs in their
 * text, each with a bitmask of the screens holding it. candidates() answers a needle by ANDing the
 * masks of its pairs. of() fills two thread-local scratch tables and leaves them zeroed for the
 * next call.
 */
#include "gallery/byte_pair_index.h"

#include <algorithm>

namespace zembra {
namespace {

// Packs two bytes into one key, first byte high: bytes 0x01 0x02 give 0x0102.
std::uint16_t pairAt(const char* at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) << 8 | static_cast<unsigned char>(at[1]));
}

}  // namespace

BytePairIndex BytePairIndex::of(const QByteArray& text, const std::vector<qsizetype>& starts)
{
    // Built per flow as its text is published: one table per thread, cleared as it is read out.
    // The pairs seen are marked in a bitmap too, read out in ascending order without a sort.
    thread_local std::vector<std::uint32_t> seen(65536);
    thread_local std::vector<std::uint64_t> present(65536 / 64);
    BytePairIndex index;
    index.blocks_.reserve((starts.size() + screensPerBlock - 1) / screensPerBlock);
    const char* const base = text.constData();
    for (size_t first = 0; first < starts.size(); first += screensPerBlock) {
        const size_t last = std::min(starts.size(), first + screensPerBlock);
        size_t count = 0;
        for (size_t s = first; s < last; ++s) {
            const std::uint32_t bit = std::uint32_t{1} << (s - first);
            const qsizetype end = s + 1 < starts.size() ? starts[s + 1] - 1 : text.size() - 1;  // at its NUL
            // The last pair read ends just before the NUL, so no pair spans two screens.
            for (qsizetype i = starts[s]; i + 1 < end; ++i) {
                const std::uint16_t pair = pairAt(base + i);
                if (seen[pair] == 0) {
                    present[pair >> 6] |= std::uint64_t{1} << (pair & 63);
                    ++count;
                }
                // Screens "ab" and "abc" in one block give pair ab the mask 0b11 and bc the mask
                // 0b10; a zero mask before this line meant the pair was new to the block.
                seen[pair] |= bit;
            }
        }
        Block block;
        block.pairs.reserve(count);
        block.screens.reserve(count);
        // Reading words in order yields pairs in ascending order; each word is zeroed as read, and
        // the scan stops once all counted pairs are out.
        for (size_t word = 0; word < present.size() && block.pairs.size() < count; ++word) {
            for (std::uint64_t bits = present[word]; bits != 0; bits &= bits - 1) {
                const auto pair = static_cast<std::uint16_t>(word * 64 + size_t(__builtin_ctzll(bits)));
                block.pairs.push_back(pair);
                block.screens.push_back(seen[pair]);
                seen[pair] = 0;
            }
            present[word] = 0;
        }
        index.blocks_.push_back(std::move(block));
    }
    return index;
}

std::uint32_t BytePairIndex::candidates(size_t block, const QByteArray& needle) const
{
    const Block& b = blocks_[block];
    // Starts with all 32 bits set: a needle under two bytes leaves it so, and any pair missing
    // from the block drops it to zero and ends the loop.
    std::uint32_t screens = ~std::uint32_t{0};
    for (qsizetype i = 0; screens != 0 && i + 1 < needle.size(); ++i) {
        const std::uint16_t pair = pairAt(needle.constData() + i);
        const auto it = std::lower_bound(b.pairs.begin(), b.pairs.end(), pair);
        screens &= it != b.pairs.end() && *it == pair ? b.screens[size_t(it - b.pairs.begin())] : 0;
    }
    return screens;
}

}  // namespace zembra
