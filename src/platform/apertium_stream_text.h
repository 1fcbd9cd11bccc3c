#pragma once

#include <QByteArray>
#include <QString>

// Plain text in and out of Apertium's stream format, in place of its text deformatter and
// reformatter: every character the stream reserves is escaped, so markup stays text.
namespace zembra::ApertiumStreamText {

// One request: the escaped text, a closing line break (the analyser holds a last word back
// until a blank follows it) and the NUL that makes every program of the pipeline answer.
QByteArray request(const QString& text);
// The answer before its NUL, unescaped, superblanks opened and the closing blank trimmed.
QString answer(const QByteArray& stream);

}  // namespace zembra::ApertiumStreamText
