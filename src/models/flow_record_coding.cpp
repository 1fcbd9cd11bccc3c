#include "models/capture_source.h"
#include "models/figma_reply.h"
#include "models/figma_thread.h"
#include "models/flow_meta.h"
#include "models/number_format.h"
#include "models/screen_comment.h"
#include "models/screen_ref.h"
#include "storage/json_coding.h"

namespace zembra {

QString rawValue(CaptureSource source)
{
    return source == CaptureSource::autoCapture ? QStringLiteral("auto") : QStringLiteral("manual");
}

void decodeValue(const QJsonValue& v, const QString& path, CaptureSource& out)
{
    const QString text = enumText(v, path);
    if (text == QLatin1String("manual"))
        out = CaptureSource::manual;
    else if (text == QLatin1String("auto"))
        out = CaptureSource::autoCapture;
    else
        throwUnknownEnum(path, text);
}

QJsonValue encodeValue(CaptureSource source) { return rawValue(source); }

QString ScreenComment::signature(double x, double y, const QString& text)
{
    return formatShortestDouble(x) + QLatin1Char(',') + formatShortestDouble(y) + QLatin1Char('|') + text;
}

bool ScreenComment::isDirty() const
{
    if (!postedId)
        return false;
    if (!postedSignature)
        return true;
    return *postedSignature != signature();
}

void decodeValue(const QJsonValue& v, const QString& path, ScreenComment& out)
{
    const JsonObjectReader r(v, path);
    r.required("id", out.id);
    r.required("x", out.x);
    r.required("y", out.y);
    r.required("text", out.text);
    r.required("createdAt", out.createdAt);
    r.optional("postedId", out.postedId);
    r.optional("postedSignature", out.postedSignature);
}

QJsonValue encodeValue(const ScreenComment& c)
{
    JsonObjectWriter w;
    w.put("id", c.id);
    w.put("x", c.x);
    w.put("y", c.y);
    w.put("text", c.text);
    w.put("createdAt", c.createdAt);
    w.put("postedId", c.postedId);
    w.put("postedSignature", c.postedSignature);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, FigmaReply& out)
{
    const JsonObjectReader r(v, path);
    r.required("id", out.id);
    r.required("text", out.text);
    r.required("authorHandle", out.authorHandle);
    r.optional("authorImgURL", out.authorImgURL);
    r.required("authorId", out.authorId);
    r.required("createdAt", out.createdAt);
}

QJsonValue encodeValue(const FigmaReply& reply)
{
    JsonObjectWriter w;
    w.put("id", reply.id);
    w.put("text", reply.text);
    w.put("authorHandle", reply.authorHandle);
    w.put("authorImgURL", reply.authorImgURL);
    w.put("authorId", reply.authorId);
    w.put("createdAt", reply.createdAt);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, FigmaThread& out)
{
    const JsonObjectReader r(v, path);
    r.required("rootId", out.rootId);
    r.optional("x", out.x);
    r.optional("y", out.y);
    r.required("text", out.text);
    r.required("authorHandle", out.authorHandle);
    r.optional("authorImgURL", out.authorImgURL);
    r.required("authorId", out.authorId);
    r.required("createdAt", out.createdAt);
    r.required("resolved", out.resolved);
    r.required("replies", out.replies);
}

QJsonValue encodeValue(const FigmaThread& t)
{
    JsonObjectWriter w;
    w.put("rootId", t.rootId);
    w.put("x", t.x);
    w.put("y", t.y);
    w.put("text", t.text);
    w.put("authorHandle", t.authorHandle);
    w.put("authorImgURL", t.authorImgURL);
    w.put("authorId", t.authorId);
    w.put("createdAt", t.createdAt);
    w.put("resolved", t.resolved);
    w.put("replies", t.replies);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, ScreenRef& out)
{
    const JsonObjectReader r(v, path);
    r.required("filename", out.filename);
    r.required("capturedAt", out.capturedAt);
    r.required("source", out.source);
    r.optional("name", out.name);
    r.optional("redactions", out.redactions);
    r.optional("redactStyle", out.redactStyle);
    r.optional("patches", out.patches);
    r.optional("comments", out.comments);
    r.optional("figmaThreads", out.figmaThreads);
}

QJsonValue encodeValue(const ScreenRef& s)
{
    JsonObjectWriter w;
    w.put("filename", s.filename);
    w.put("capturedAt", s.capturedAt);
    w.put("source", s.source);
    w.put("name", s.name);
    w.put("redactions", s.redactions);
    w.put("redactStyle", s.redactStyle);
    w.put("patches", s.patches);
    w.put("comments", s.comments);
    w.put("figmaThreads", s.figmaThreads);
    return w.object();
}

void decodeValue(const QJsonValue& v, const QString& path, FlowMeta& out)
{
    const JsonObjectReader r(v, path);
    r.required("id", out.id);
    r.optional("application", out.application);
    r.required("name", out.name);
    r.optional("categoryL1", out.categoryL1);
    r.required("date", out.date);
    r.optional("deviceName", out.deviceName);
    r.required("width", out.width);
    r.required("height", out.height);
    r.required("screens", out.screens);
    r.optional("preservesWhenEmpty", out.preservesWhenEmpty);
    r.optional("figmaFileURL", out.figmaFileURL);
    r.optional("figmaPendingDeletes", out.figmaPendingDeletes);
    r.optional("figmaLastPulledAt", out.figmaLastPulledAt);
    r.optional("screensRenumberedAt", out.screensRenumberedAt);
}

QJsonValue encodeValue(const FlowMeta& m)
{
    JsonObjectWriter w;
    w.put("id", m.id);
    w.put("application", m.application);
    w.put("name", m.name);
    w.put("categoryL1", m.categoryL1);
    w.put("date", m.date);
    w.put("deviceName", m.deviceName);
    w.put("width", m.width);
    w.put("height", m.height);
    w.put("screens", m.screens);
    w.put("preservesWhenEmpty", m.preservesWhenEmpty);
    w.put("figmaFileURL", m.figmaFileURL);
    w.put("figmaPendingDeletes", m.figmaPendingDeletes);
    w.put("figmaLastPulledAt", m.figmaLastPulledAt);
    w.put("screensRenumberedAt", m.screensRenumberedAt);
    return w.object();
}

}  // namespace zembra
