#pragma once

#include "gallery/byte_pair_index.h"
#include "gallery/byte_set.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace zembra {

class FlowLibrary;

// The library's recognised text kept for fast substring search: per flow, every screen's
// lower-cased text as UTF-8 in one buffer, each followed by a NUL (a query never holds one, so
// no match spans two screens). It mirrors FlowLibrary::ocrIndex flow by flow as the indexing
// pass publishes, so a publish costs the size of one flow. Main thread only; entries are
// immutable and may be searched from any thread.
class GallerySearchIndex : public QObject {
    Q_OBJECT
public:
    struct Entry {
        // Indexes into `files`, ascending; shared, never changed once made. Null: none.
        using Hits = std::shared_ptr<const std::vector<int>>;

        QByteArray text;
        std::vector<qsizetype> starts;  // offset of each screen's text in `text`
        std::vector<QString> files;     // screen file names, ascending, in the order of `starts`
        std::vector<ByteSet> bytes;     // the bytes of each screen's text, in the order of `starts`
        ByteSet allBytes;               // the bytes of the whole text
        BytePairIndex pairs;            // the screens holding each pair of adjacent bytes
        Hits all;                       // every screen: the hits of a needle each one holds

        static std::shared_ptr<const Entry> make(const std::map<QString, QString>& texts);
        // The screens whose text holds `needle` (UTF-8, no NUL).
        Hits find(const QByteArray& needle) const;
        // The same, looking only at `candidates` (ascending indexes).
        Hits findAmong(const QByteArray& needle, const std::vector<int>& candidates) const;
        // The entry's `files`, kept alive by the entry.
        static std::shared_ptr<const std::vector<QString>> filesOf(const std::shared_ptr<const Entry>& entry)
        {
            return {entry, &entry->files};
        }

    private:
        bool holds(size_t screen, const QByteArray& needle) const;
        Hits kept(std::vector<int> found) const;
    };

    explicit GallerySearchIndex(const FlowLibrary& library, QObject* parent = nullptr);

    // The flow's entry; null when the library has no text for it yet.
    std::shared_ptr<const Entry> entry(const QString& folder) const { return entries_.value(folder); }
    qsizetype size() const { return entries_.size(); }

    // Takes the library's current text of one flow.
    void update(const QString& folder);

Q_SIGNALS:
    // The flow's text or media counts were published.
    void flowChanged(const QString& folder);
    // Every entry was dropped (the library folder changed).
    void cleared();

private:
    void rebuild();

    const FlowLibrary& library_;
    QHash<QString, std::shared_ptr<const Entry>> entries_;
};

}  // namespace zembra
