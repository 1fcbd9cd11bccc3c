#pragma once

#include "json/json_coding.h"

#include <QByteArray>
#include <QJsonDocument>

namespace zembra {

// The one JSON writer of the library: pretty-printed, keys sorted, "/" escaped as "\/",
// absent optionals left out. Stateless, so any thread may use it.
class JsonEncoder {
public:
    template <class T>
    QByteArray encode(const T& record) const
    {
        return serialize(encodeValue(record));
    }

    static QByteArray serialize(const QJsonValue& value);
};

}  // namespace zembra
