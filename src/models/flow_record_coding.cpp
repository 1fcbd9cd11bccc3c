/*
 * Gives each flow record type (comment pins, Figma replies and threads, screens and the flow
 * itself) one field-list template. Both decodeValue and encodeValue pass that template to
 * readFields and writeFields, so each type's JSON keys and their order are stated once. Each list
 * member type also has its own decode and encode pair here. The file also maps CaptureSource to
 * its stored text and builds the signature by which a posted pin is checked for edits.
 */
#include "models/capture_source.h"
#include "models/figma_reply.h"
#include "models/figma_thread.h"
#include "models/flow_meta.h"
#include "models/number_format.h"
#include "models/screen_comment.h"
#include "models/screen_ref.h"
#include "json/json_coding.h"

namespace zembra {
namespace {

// Templated on the callback and the record so one list serves the mutable record when decoding and
// the const one when encoding; the key strings are the stored names, so renaming one stops
// existing files from reading that member.
template <class F, class C>
void commentFields(F& field, C& c)
{
    field("id", c.id);
    field("x", c.x);
    field("y", c.y);
    field("text", c.text);
    field("createdAt", c.createdAt);
    // postedId and postedSignature are the two members isDirty reads; a pin never posted has no
    // postedId.
    field("postedId", c.postedId);
    field("postedSignature", c.postedSignature);
}

template <class F, class R>
void replyFields(F& field, R& r)
{
    field("id", r.id);
    field("text", r.text);
    field("authorHandle", r.authorHandle);
    field("authorImgURL", r.authorImgURL);
    field("authorId", r.authorId);
    field("createdAt", r.createdAt);
}

template <class F, class T>
void threadFields(F& field, T& t)
{
    field("rootId", t.rootId);
    field("x", t.x);
    field("y", t.y);
    field("text", t.text);
    field("authorHandle", t.authorHandle);
    field("authorImgURL", t.authorImgURL);
    field("authorId", t.authorId);
    field("createdAt", t.createdAt);
    field("resolved", t.resolved);
    // The replies list comes last, after the root comment's own fields.
    field("replies", t.replies);
}

template <class F, class S>
void screenFields(F& field, S& s)
{
    field("filename", s.filename);
    field("capturedAt", s.capturedAt);
    field("source", s.source);
    field("name", s.name);
    field("redactions", s.redactions);
    field("redactStyle", s.redactStyle);
    field("patches", s.patches);
    field("comments", s.comments);
    // The per-screen layers follow the file, time, source and name members in the same order as
    // ScreenRef declares them.
    field("figmaThreads", s.figmaThreads);
}

template <class F, class M>
void flowFields(F& field, M& m)
{
    field("id", m.id);
    field("application", m.application);
    field("name", m.name);
    field("categoryL1", m.categoryL1);
    field("date", m.date);
    field("deviceName", m.deviceName);
    field("width", m.width);
    field("height", m.height);
    field("screens", m.screens);
    field("preservesWhenEmpty", m.preservesWhenEmpty);
    field("figmaFileURL", m.figmaFileURL);
    field("figmaPendingDeletes", m.figmaPendingDeletes);
    field("figmaLastPulledAt", m.figmaLastPulledAt);
    field("screensRenumberedAt", m.screensRenumberedAt);
}

}  // namespace

// Any value other than autoCapture is written as "manual", which is also ScreenRef's default
// source.
QString rawValue(CaptureSource source)
{
    return source == CaptureSource::autoCapture ? QStringLiteral("auto") : QStringLiteral("manual");
}

// Only the exact strings "manual" and "auto" are accepted; any other text goes to throwUnknownEnum
// with the path, and out is not assigned.
void decodeValue(const JsonValue& v, const QString& path, CaptureSource& out)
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

// Example: x 0.5, y 0.25 and text "Hi" give "0.5,0.25|Hi"; the shared formatter yields the same
// text for the same double, so an unchanged pin matches the signature stored at posting.
QString ScreenComment::signature(double x, double y, const QString& text)
{
    return formatShortestDouble(x) + QLatin1Char(',') + formatShortestDouble(y) + QLatin1Char('|') + text;
}

// Three cases: a pin with no postedId is never dirty; a posted pin with no stored signature always
// counts as dirty; otherwise it is dirty when the current x, y and text produce a different
// signature from the saved one.
bool ScreenComment::isDirty() const
{
    if (!postedId)
        return false;
    if (!postedSignature)
        return true;
    return *postedSignature != signature();
}

void decodeValue(const JsonValue& v, const QString& path, ScreenComment& out)
{
    readFields(v, path, [&](auto& f) { commentFields(f, out); });
}

QJsonValue encodeValue(const ScreenComment& c)
{
    return writeFields([&](auto& f) { commentFields(f, c); });
}

void decodeValue(const JsonValue& v, const QString& path, FigmaReply& out)
{
    readFields(v, path, [&](auto& f) { replyFields(f, out); });
}

QJsonValue encodeValue(const FigmaReply& r)
{
    return writeFields([&](auto& f) { replyFields(f, r); });
}

void decodeValue(const JsonValue& v, const QString& path, FigmaThread& out)
{
    readFields(v, path, [&](auto& f) { threadFields(f, out); });
}

QJsonValue encodeValue(const FigmaThread& t)
{
    return writeFields([&](auto& f) { threadFields(f, t); });
}

void decodeValue(const JsonValue& v, const QString& path, ScreenRef& out)
{
    readFields(v, path, [&](auto& f) { screenFields(f, out); });
}

QJsonValue encodeValue(const ScreenRef& s)
{
    return writeFields([&](auto& f) { screenFields(f, s); });
}

void decodeValue(const JsonValue& v, const QString& path, FlowMeta& out)
{
    readFields(v, path, [&](auto& f) { flowFields(f, out); });
}

QJsonValue encodeValue(const FlowMeta& m)
{
    return writeFields([&](auto& f) { flowFields(f, m); });
}

}  // namespace zembra
