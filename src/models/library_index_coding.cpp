#include "models/library_index.h"
#include "storage/json_coding.h"

namespace zembra {

void decodeValue(const QJsonValue& v, const QString& path, FlowSummary& out)
{
    const JsonObjectReader r(v, path);
    r.required("id", out.id);
    r.optional("application", out.application);
    r.required("name", out.name);
    r.required("folderName", out.folderName);
    r.optional("categoryL1", out.categoryL1);
    r.required("date", out.date);
    r.required("screenCount", out.screenCount);
}

QJsonValue encodeValue(const FlowSummary& s)
{
    JsonObjectWriter w;
    w.put("id", s.id);
    w.put("application", s.application);
    w.put("name", s.name);
    w.put("folderName", s.folderName);
    w.put("categoryL1", s.categoryL1);
    w.put("date", s.date);
    w.put("screenCount", s.screenCount);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, CategoryNode& out)
{
    const JsonObjectReader r(v, path);
    r.required("name", out.name);
}

QJsonValue encodeValue(const CategoryNode& c)
{
    JsonObjectWriter w;
    w.put("name", c.name);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, LibraryIndex& out)
{
    const JsonObjectReader r(v, path);
    r.required("flows", out.flows);
    r.required("categories", out.categories);
}

QJsonValue encodeValue(const LibraryIndex& index)
{
    JsonObjectWriter w;
    w.put("flows", index.flows);
    w.put("categories", index.categories);
    return w.object();
}

}  // namespace zembra
