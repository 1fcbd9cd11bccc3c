#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace zembra {

// Base of every error the system throws: carries the text the user may see.
class AppError : public std::exception {
public:
    explicit AppError(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    const QString& text() const noexcept { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
};

}  // namespace zembra
