#pragma once

#include "models/app_error.h"

#include <optional>

namespace zembra {

// The Figma client's own failures. Its text names the case and values for logs and sync
// reports; users are shown fixed messages instead.
class FigmaAPIError : public AppError {
public:
    enum class Kind {
        status,           // an HTTP status outside 200…299
        invalidResponse,  // not an HTTP answer, or a nodes answer without the asked node
        invalidRequest,   // a file key or comment id that cannot go into a request path
    };

    // `retryAfter`: the seconds the answer's Retry-After asked to wait, when it had one.
    static FigmaAPIError status(int code, std::optional<QString> text, std::optional<int> retryAfter = std::nullopt)
    {
        FigmaAPIError e(Kind::status, code, std::move(text));
        e.retryAfter_ = retryAfter;
        return e;
    }
    static FigmaAPIError invalidResponse() { return FigmaAPIError(Kind::invalidResponse, 0, std::nullopt); }
    static FigmaAPIError invalidRequest() { return FigmaAPIError(Kind::invalidRequest, 0, std::nullopt); }

    Kind kind() const noexcept { return kind_; }
    int code() const noexcept { return code_; }
    // The answer body, absent when it was not valid UTF-8.
    const std::optional<QString>& body() const noexcept { return body_; }
    const std::optional<int>& retryAfter() const noexcept { return retryAfter_; }

    // A 429, or a 503 that says when to come back: Figma is limiting the rate, not refusing.
    bool isRateLimit() const noexcept
    {
        return kind_ == Kind::status && (code_ == 429 || (code_ == 503 && retryAfter_));
    }

    bool operator==(const FigmaAPIError& o) const
    {
        return kind_ == o.kind_ && (kind_ != Kind::status || (code_ == o.code_ && body_ == o.body_));
    }

private:
    FigmaAPIError(Kind kind, int code, std::optional<QString> body)
        : AppError(describe(kind, code, body)), kind_(kind), code_(code), body_(std::move(body)) {}

    static QString describe(Kind kind, int code, const std::optional<QString>& body)
    {
        switch (kind) {
        case Kind::invalidResponse: return QStringLiteral("invalidResponse");
        case Kind::invalidRequest: return QStringLiteral("invalidRequest");
        case Kind::status: break;
        }
        QString text = QStringLiteral("status %1").arg(code);
        if (body)
            text += QStringLiteral(": ") + *body;
        return text;
    }

    Kind kind_;
    int code_;
    std::optional<QString> body_;
    std::optional<int> retryAfter_;
};

}  // namespace zembra
