/*
 * Maps store errors to outcomes and chooses titles. of rethrows the error in order to sort it. The
 * two errors that leave work for the next open are logged and become willFinish, carrying
 * ChangeWillFinishError's fixed text; any other error becomes failed, with errorText's wording.
 */
#include "library/store_outcome.h"

#include "models/error_text.h"
#include "storage/change_will_finish_error.h"
#include "storage/flow_deletion_cleanup_error.h"

#include <QDebug>

namespace zembra {

StoreOutcome StoreOutcome::of(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ChangeWillFinishError& e) {
        qWarning().noquote() << QStringLiteral("Change left for the next open: %1").arg(e.cause().description);
    } catch (const FlowDeletionCleanupError& e) {
        qWarning().noquote() << QStringLiteral("Deletion left for the next open: %1").arg(e.text());
    } catch (...) {
        return failed(errorText(std::current_exception()));
    }
    return StoreOutcome(Kind::willFinish, ChangeWillFinishError::fixedText());
}

QString StoreOutcome::titleFor(const QString& failedTitle, const QString& text)
{
    // Matching on that fixed text lets a caller that holds only the message still give a standing
    // change the "made" title.
    if (text == ChangeWillFinishError::fixedText())
        return standsTitle();
    return failedTitle;
}

QString StoreOutcome::standsTitle() { return QStringLiteral("The change was made."); }

}  // namespace zembra
