#pragma once

#include <QString>
#include <exception>

namespace zembra {

// The text a failure shows: an AppError's own text, another exception's message, the failure a
// background task wrapped; `unknown` for anything else.
QString errorText(std::exception_ptr failure, const QString& unknown = QStringLiteral("unknown error"));

}  // namespace zembra
