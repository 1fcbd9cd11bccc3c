/*
 * Keeps one search entry per flow folder, built from the library's OCR texts, and answers which
 * screens of a flow contain a byte needle. Each entry joins all screen texts as UTF-8 into one
 * buffer, each followed by a zero byte, and keeps each screen's start offset, file name and byte
 * set, plus a pair index over the buffer. Searches first rule screens out by bytes or byte pairs
 * and read the text only when those cannot decide. The index is built in the constructor, replaces
 * one entry on each flowIndexed, and is emptied when the library's index comes back empty.
 */
#include "gallery/gallery_search_index.h"

#include "gallery/substring_search.h"
#include "library/flow_library.h"

#include <numeric>

namespace zembra {
namespace {

// First occurrence of the needle in [from, to), or null.
const char* search(const char* from, const char* to, const QByteArray& needle)
{
    return findSubstring(from, static_cast<size_t>(to - from), needle.constData(), static_cast<size_t>(needle.size()));
}

}  // namespace

std::shared_ptr<const GallerySearchIndex::Entry> GallerySearchIndex::Entry::make(
    const std::map<QString, QString>& texts)
{
    auto entry = std::make_shared<Entry>();
    entry->starts.reserve(texts.size());
    entry->files.reserve(texts.size());
    entry->bytes.reserve(texts.size());
    // Every flow's entry stays for the whole session: sized to its text, not to the buffer's growth.
    qsizetype estimate = 0;
    for (const auto& [file, text] : texts)
        estimate += text.size() + 1;
    entry->text.reserve(estimate);
    for (const auto& [file, text] : texts) {
        const qsizetype start = entry->text.size();
        entry->starts.push_back(start);
        entry->files.push_back(file);
        entry->text += text.toUtf8();
        // The byte set covers only this screen's bytes, taken before its separator is appended.
        entry->bytes.push_back(ByteSet::of(entry->text.constData() + start, size_t(entry->text.size() - start)));
        entry->allBytes |= entry->bytes.back();
        entry->text += '\0';
    }
    entry->text.squeeze();
    entry->pairs = BytePairIndex::of(entry->text, entry->starts);
    // A shared list of every screen index, returned by kept when all screens match, so that case
    // allocates nothing.
    std::vector<int> all(entry->files.size());
    std::iota(all.begin(), all.end(), 0);
    entry->all = std::make_shared<const std::vector<int>>(std::move(all));
    return entry;
}

bool GallerySearchIndex::Entry::holds(size_t screen, const QByteArray& needle) const
{
    const char* const base = text.constData();
    // A screen ends one byte before the next start, at its separator; the last ends before the
    // final separator. With starts {0, 4} and size 8, screen 0 spans [0, 3) and screen 1 spans [4,
    // 7).
    const qsizetype to = screen + 1 < starts.size() ? starts[screen + 1] - 1 : text.size() - 1;
    return search(base + starts[screen], base + to, needle) != nullptr;
}

GallerySearchIndex::Entry::Hits GallerySearchIndex::Entry::kept(std::vector<int> found) const
{
    if (found.empty())
        return nullptr;
    if (found.size() == files.size())
        return all;
    return std::make_shared<const std::vector<int>>(std::move(found));
}

GallerySearchIndex::Entry::Hits GallerySearchIndex::Entry::find(const QByteArray& needle) const
{
    const ByteSet wanted = ByteSet::of(needle.constData(), size_t(needle.size()));
    // A needle byte that is absent from the whole flow means no screen can hold the needle.
    if (!allBytes.holds(wanted))
        return nullptr;
    std::vector<int> out;
    if (needle.size() < 2) {
        // Held exactly where its byte is.
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i].holds(wanted))
                out.push_back(static_cast<int>(i));
        }
        return kept(std::move(out));
    }
    // Only screens holding every pair of the needle are read; a two-byte needle is one pair: exact.
    for (size_t block = 0; block < pairs.blocks(); ++block) {
        for (std::uint32_t mask = pairs.candidates(block, needle); mask != 0; mask &= mask - 1) {
            // Each set bit of the block's mask is one candidate screen; __builtin_ctz finds the
            // lowest bit and mask &= mask - 1 clears it.
            const size_t i = block * BytePairIndex::screensPerBlock + size_t(__builtin_ctz(mask));
            if (needle.size() == 2 || holds(i, needle))
                out.push_back(static_cast<int>(i));
        }
    }
    return kept(std::move(out));
}

GallerySearchIndex::Entry::Hits GallerySearchIndex::Entry::findAmong(const QByteArray& needle,
                                                                     const std::vector<int>& candidates) const
{
    const ByteSet wanted = ByteSet::of(needle.constData(), size_t(needle.size()));
    if (!allBytes.holds(wanted))
        return nullptr;
    std::vector<int> out;
    out.reserve(candidates.size());
    // block starts past the last real block, so the first candidate loads its mask; later
    // candidates in the same block reuse that mask.
    size_t block = pairs.blocks();
    std::uint32_t mask = 0;
    for (const int screen : candidates) {
        const auto i = static_cast<size_t>(screen);
        bool may = false;
        if (needle.size() < 2) {
            may = bytes[i].holds(wanted);
        } else {
            if (i / BytePairIndex::screensPerBlock != block) {
                block = i / BytePairIndex::screensPerBlock;
                mask = pairs.candidates(block, needle);
            }
            may = (mask >> (i % BytePairIndex::screensPerBlock) & 1) != 0;
        }
        // Needles of up to two bytes are decided by the byte set or the pair mask; longer needles
        // are checked against the screen's text.
        if (may && (needle.size() <= 2 || holds(i, needle)))
            out.push_back(screen);
    }
    return kept(std::move(out));
}

GallerySearchIndex::GallerySearchIndex(const FlowLibrary& library, QObject* parent)
    : QObject(parent), library_(library)
{
    rebuild();
    connect(&library_, &FlowLibrary::flowIndexed, this, &GallerySearchIndex::update);
    connect(&library_, &FlowLibrary::ocrIndexChanged, this, [this](const LibraryOcrIndex& index) {
        // Only a change of library folder empties the library's index.
        if (index.empty() && !entries_.isEmpty()) {
            entries_.clear();
            Q_EMIT cleared();
        }
    });
}

void GallerySearchIndex::update(const QString& folder)
{
    const auto& index = library_.ocrIndex();
    const auto it = index.find(folder);
    // A folder that is gone from the library's index loses its entry; flowChanged is emitted in
    // both cases.
    if (it == index.end())
        entries_.remove(folder);
    else
        entries_.insert(folder, Entry::make(it->second));
    Q_EMIT flowChanged(folder);
}

void GallerySearchIndex::rebuild()
{
    entries_.clear();
    for (const auto& [folder, texts] : library_.ocrIndex())
        entries_.insert(folder, Entry::make(texts));
}

}  // namespace zembra
