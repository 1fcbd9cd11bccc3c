/*
 * JSON coding for Figma wire types: decoding of accounts and nodes through the shared readers, and
 * the client_meta encoding that ties a comment to a node.
 */
#include "figma/figma_account.h"
#include "figma/figma_client_meta.h"
#include "figma/figma_node.h"
#include "figma/figma_node_reader.h"
#include "json/json_coding.h"

namespace zembra {

void decodeValue(const JsonValue& v, const QString& path, FigmaAccount& out)
{
    const JsonObjectReader r(v, path);
    r.optional("id", out.id);
    // Only handle is read as required; the other three fields may be absent.
    r.required("handle", out.handle);
    r.optional("email", out.email);
    r.optional("img_url", out.imgUrl);
}

void decodeValue(const JsonValue& v, const QString& path, FigmaNode& out)
{
    FigmaNodeReader::readNode(v, path, out);
}

QJsonValue encodeValue(const FigmaClientMeta& meta)
{
    QJsonObject offset;
    offset.insert(QLatin1String("x"), encodeValue(meta.x));
    offset.insert(QLatin1String("y"), encodeValue(meta.y));
    // The result nests x and y under node_offset, beside node_id.
    QJsonObject out;
    out.insert(QLatin1String("node_id"), meta.nodeId);
    out.insert(QLatin1String("node_offset"), offset);
    return out;
}

}  // namespace zembra
