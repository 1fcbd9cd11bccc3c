#include "figma/figma_account.h"
#include "figma/figma_client_meta.h"
#include "figma/figma_node.h"
#include "storage/json_coding.h"

namespace zembra {

void decodeValue(const QJsonValue& v, const QString& path, FigmaAccount& out)
{
    const JsonObjectReader r(v, path);
    r.optional("id", out.id);
    r.required("handle", out.handle);
    r.optional("email", out.email);
    r.optional("img_url", out.imgUrl);
}

void decodeValue(const QJsonValue& v, const QString& path, FigmaNode::Box& out)
{
    const JsonObjectReader r(v, path);
    r.required("x", out.x);
    r.required("y", out.y);
    r.required("width", out.width);
    r.required("height", out.height);
}

namespace {

// Every namespace must be an object of strings; one stray value fails the whole answer.
FigmaNode::PluginData decodePluginData(const QJsonValue& v, const QString& path)
{
    if (!v.isObject())
        throwWrongType(path, "an object of plug-in namespaces");
    FigmaNode::PluginData out;
    const QJsonObject namespaces = v.toObject();
    for (auto ns = namespaces.begin(); ns != namespaces.end(); ++ns) {
        const QString nsPath = path + QLatin1Char('.') + ns.key();
        if (!ns.value().isObject())
            throwWrongType(nsPath, "an object of strings");
        std::map<QString, QString>& entries = out[ns.key()];
        const QJsonObject values = ns.value().toObject();
        for (auto it = values.begin(); it != values.end(); ++it)
            decodeValue(it.value(), nsPath + QLatin1Char('.') + it.key(), entries[it.key()]);
    }
    return out;
}

}  // namespace

void decodeValue(const QJsonValue& v, const QString& path, FigmaNode& out)
{
    const JsonObjectReader r(v, path);
    r.required("id", out.id);
    r.optional("name", out.name);
    r.optional("type", out.type);
    r.optional("absoluteBoundingBox", out.absoluteBoundingBox);
    const QJsonValue plugin = r.object().value(QLatin1String("sharedPluginData"));
    if (plugin.isUndefined() || plugin.isNull())
        out.sharedPluginData.reset();
    else
        out.sharedPluginData = decodePluginData(plugin, r.keyPath("sharedPluginData"));
    r.optional("children", out.children);
}

QJsonValue encodeValue(const FigmaClientMeta& meta)
{
    QJsonObject offset;
    offset.insert(QLatin1String("x"), encodeValue(meta.x));
    offset.insert(QLatin1String("y"), encodeValue(meta.y));
    QJsonObject out;
    out.insert(QLatin1String("node_id"), meta.nodeId);
    out.insert(QLatin1String("node_offset"), offset);
    return out;
}

}  // namespace zembra
