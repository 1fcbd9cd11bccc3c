/*
 * Codes index.json. Flow summaries, category nodes and the index itself each share one field list
 * between readFields and writeFields, so the keys are the same in both directions. The flows and
 * categories lists are coded through the summary and category overloads defined here.
 */
#include "models/library_index.h"
#include "json/json_coding.h"

namespace zembra {
namespace {

template <class F, class S>
void summaryFields(F& field, S& s)
{
    field("id", s.id);
    field("application", s.application);
    field("name", s.name);
    field("folderName", s.folderName);
    field("categoryL1", s.categoryL1);
    field("date", s.date);
    field("screenCount", s.screenCount);
}

template <class F, class I>
void indexFields(F& field, I& index)
{
    field("flows", index.flows);
    field("categories", index.categories);
}

}  // namespace

void decodeValue(const JsonValue& v, const QString& path, FlowSummary& out)
{
    readFields(v, path, [&](auto& f) { summaryFields(f, out); });
}

QJsonValue encodeValue(const FlowSummary& s)
{
    return writeFields([&](auto& f) { summaryFields(f, s); });
}

// Only the "name" key of a category node is read or written here.
void decodeValue(const JsonValue& v, const QString& path, CategoryNode& out)
{
    readFields(v, path, [&](auto& f) { f("name", out.name); });
}

QJsonValue encodeValue(const CategoryNode& c)
{
    return writeFields([&](auto& f) { f("name", c.name); });
}

void decodeValue(const JsonValue& v, const QString& path, LibraryIndex& out)
{
    readFields(v, path, [&](auto& f) { indexFields(f, out); });
}

QJsonValue encodeValue(const LibraryIndex& index)
{
    return writeFields([&](auto& f) { indexFields(f, index); });
}

}  // namespace zembra
