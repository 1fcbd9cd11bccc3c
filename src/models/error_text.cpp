/*
 * Turns any thrown failure into display text by rethrowing it and catching from the most specific
 * type to the least.
 */
#include "models/error_text.h"

#include "models/app_error.h"

#include <QUnhandledException>

namespace zembra {

QString errorText(std::exception_ptr failure, const QString& unknown)
{
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException& wrapped) {
        // A wrapped failure is unwrapped recursively; an empty wrapper gives unknown.
        if (wrapped.exception())
            return errorText(wrapped.exception(), unknown);
        return unknown;
    } catch (const AppError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return unknown;
    }
}

}  // namespace zembra
