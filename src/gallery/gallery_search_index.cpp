#include "gallery/gallery_search_index.h"

#include "gallery/substring_search.h"
#include "library/flow_library.h"

#include <algorithm>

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
    // Every flow's entry stays for the whole session: sized to its text, not to the buffer's growth.
    qsizetype estimate = 0;
    for (const auto& [file, text] : texts)
        estimate += text.size() + 1;
    entry->text.reserve(estimate);
    for (const auto& [file, text] : texts) {
        entry->starts.push_back(entry->text.size());
        entry->files.push_back(file);
        entry->text += text.toUtf8();
        entry->text += '\0';
    }
    entry->text.squeeze();
    return entry;
}

std::vector<int> GallerySearchIndex::Entry::find(const QByteArray& needle) const
{
    std::vector<int> out;
    const char* const base = text.constData();
    const char* const end = base + text.size();
    const char* at = base;
    while (at < end) {
        const char* found = search(at, end, needle);
        if (!found)
            break;
        const auto next = std::upper_bound(starts.begin(), starts.end(), found - base);
        const int screen = static_cast<int>(next - starts.begin()) - 1;
        out.push_back(screen);
        at = next == starts.end() ? end : base + *next;
    }
    return out;
}

std::vector<int> GallerySearchIndex::Entry::findAmong(const QByteArray& needle,
                                                      const std::vector<int>& candidates) const
{
    std::vector<int> out;
    const char* const base = text.constData();
    for (const int screen : candidates) {
        const auto i = static_cast<size_t>(screen);
        const qsizetype to = i + 1 < starts.size() ? starts[i + 1] : text.size();
        if (search(base + starts[i], base + to, needle))
            out.push_back(screen);
    }
    return out;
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
