#pragma once

#include "models/flow_meta.h"

#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <vector>

namespace zembra {

// The flow records the library's bands show, read off the main thread. A record is asked for
// with the screen count the index gives the flow; a new count reads it again while the record
// already read stays on show. Only the most recent wishes are read: a wish list replaces the
// pending one, so scrolling fast never queues every flow passed by. Records not wished for in a
// while are forgotten once more than `capacity` are held, so a long scroll keeps no more
// than that in memory. Main thread only.
class FlowRecordLoader : public QObject {
    Q_OBJECT
public:
    enum class State { unknown, loading, loaded, unreadable };

    struct Entry {
        State state = State::unknown;
        std::optional<FlowMeta> meta;  // the last record read, kept while a new read runs
        qint64 screenCount = -1;       // the count the last read (or the running one) was for
        quint64 wished = 0;            // the wish list that last named it
    };

    struct Wish {
        QString folder;
        qint64 screenCount = 0;
    };

    // `root` is the library folder the records are read from.
    static constexpr int defaultCapacity = 400;

    explicit FlowRecordLoader(QString root, QObject* parent = nullptr, int capacity = defaultCapacity);
    ~FlowRecordLoader() override;

    // Seeds a record read elsewhere (the library's memory cache) without touching the disk.
    void seed(const QString& folder, qint64 screenCount, const FlowMeta& meta);
    // Replaces the record after the flow was changed here, and announces it.
    void put(const QString& folder, qint64 screenCount, const FlowMeta& meta);
    // Replaces the pending reads with these, skipping records already read for that count.
    void want(const std::vector<Wish>& wishes);
    const Entry& entry(const QString& folder) const;
    qsizetype size() const { return entries_.size(); }

Q_SIGNALS:
    void recordChanged(const QString& folder);

private:
    struct Queue;
    void take(const QString& folder, qint64 screenCount, std::optional<FlowMeta> meta);
    void startWorkers();
    void forgetOld();

    std::shared_ptr<Queue> queue_;
    QHash<QString, Entry> entries_;
    int capacity_;
    quint64 wishes_ = 0;
    QThreadPool pool_;
};

}  // namespace zembra
