#include "json/json_encoder.h"


namespace zembra {

QByteArray JsonEncoder::serialize(const QJsonValue& value)
{
    QJsonDocument doc;
    if (value.isArray())
        doc = QJsonDocument(value.toArray());
    else
        doc = QJsonDocument(value.toObject());
    // A slash can only occur inside strings, so escaping every one is exact.
    return doc.toJson(QJsonDocument::Indented).replace("/", "\\/");
}

}  // namespace zembra
