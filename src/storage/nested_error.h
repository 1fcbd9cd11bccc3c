#pragma once

#include "models/app_error.h"

#include <QString>
#include <exception>

namespace zembra {

// An error kept inside another one: the original exception and the text it shows.
struct NestedError {
    std::exception_ptr error;
    QString description;

    // The exception being handled; call only inside a catch block.
    static NestedError current()
    {
        NestedError nested{std::current_exception(), QString()};
        try {
            throw;
        } catch (const AppError& e) {
            nested.description = e.text();
        } catch (const std::exception& e) {
            nested.description = QString::fromUtf8(e.what());
        } catch (...) {
            nested.description = QStringLiteral("Unknown error");
        }
        return nested;
    }

    // An error made here rather than caught.
    template <class E>
    static NestedError of(const E& e)
    {
        return NestedError{std::make_exception_ptr(e), e.text()};
    }

    [[noreturn]] void rethrow() const { std::rethrow_exception(error); }
};

}  // namespace zembra
