#pragma once

#include <QJsonValue>
#include <QString>

namespace zembra {

// Where a new comment is pinned: an offset inside a node of the file.
struct FigmaClientMeta {
    enum class Kind { frameOffset };

    Kind kind = Kind::frameOffset;
    QString nodeId;
    double x = 0;
    double y = 0;

    static FigmaClientMeta frameOffset(QString nodeId, double x, double y)
    {
        return FigmaClientMeta{Kind::frameOffset, std::move(nodeId), x, y};
    }

    bool operator==(const FigmaClientMeta&) const = default;
};

// {"node_id": …, "node_offset": {"x": …, "y": …}}; throws JsonError for a non-finite coordinate.
QJsonValue encodeValue(const FigmaClientMeta& meta);

}  // namespace zembra
