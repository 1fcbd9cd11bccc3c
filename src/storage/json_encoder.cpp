/*
 * Wraps a JSON value in a document for writing, with each "/" escaped, and reads bytes back into a
 * value, throwing JsonError with Qt's message and the byte offset when they don't parse.
 */
#include "storage/json_encoder.h"

#include <QJsonParseError>

namespace zembra {

QByteArray JsonEncoder::serialize(const QJsonValue& value)
{
    QJsonDocument doc;
    // Anything that is not an array is written through toObject.
    if (value.isArray())
        doc = QJsonDocument(value.toArray());
    else
        doc = QJsonDocument(value.toObject());
    // A slash can only occur inside strings, so escaping every one is exact.
    return doc.toJson(QJsonDocument::Indented).replace("/", "\\/");
}

QJsonValue parseJson(const QByteArray& data)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (err.error != QJsonParseError::NoError)
        throw JsonError(JsonError::Kind::syntax, QString(),
                        err.errorString() + QStringLiteral(" at offset ") + QString::number(err.offset));
    // A document that parses but holds no array gives its object.
    if (doc.isArray())
        return doc.array();
    return doc.object();
}

}  // namespace zembra
