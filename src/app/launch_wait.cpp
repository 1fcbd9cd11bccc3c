/*
 * Keeps a launch waiting beside an ending program. A progress note with Cancel shows after a delay
 * and is updated between claim attempts from what the ending program reports, kept clear of its
 * question. Each attempt pauses in a nested event loop for up to 100 ms, so the note stays live
 * and Cancel cuts the pause short.
 */
#include "app/launch_wait.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace zembra {

QString launchWaitText() { return QStringLiteral("Zembra is still closing. It will open as soon as it has ended."); }

QString launchWaitAskingText()
{
    return QStringLiteral("Zembra is still closing: it is waiting for an answer in its window.\n"
                          "It will open as soon as it has ended.");
}

QPoint launchWaitNotePlace(QSize size, const QRect& question, const QRect& screen)
{
    constexpr int gap = 16;
    const QPoint middle = question.center();
    // Four places are tried in order, each centred on the question along one axis and 16 pixels
    // off one side: below, above, right, left.
    const QPoint tries[] = {
        {middle.x() - size.width() / 2, question.bottom() + 1 + gap},
        {middle.x() - size.width() / 2, question.top() - gap - size.height()},
        {question.right() + 1 + gap, middle.y() - size.height() / 2},
        {question.left() - gap - size.width(), middle.y() - size.height() / 2},
    };
    QPoint best = tries[0];
    qint64 least = std::numeric_limits<qint64>::max();
    for (QPoint at : tries) {
        // On the screen, pushed back from its edges.
        at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
        const QRect covered = QRect(at, size) & question;
        const qint64 area = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
        if (area < least) {
            best = at;
            least = area;
        }
        // A place that covers nothing wins at once, so the order keeps its priority; otherwise the
        // least overlap wins, and the first on ties.
        if (area == 0)
            break;
    }
    return best;
}

namespace {

// What the note says, and where it is, as the ending program last told: a note over that
// program's question would hide what its end waits for.
void follow(QProgressDialog& note, const std::optional<QRect>& question)
{
    const QString text = question ? launchWaitAskingText() : launchWaitText();
    if (note.labelText() != text)
        note.setLabelText(text);
    // An empty rectangle means the ending program gave no place: the text still changes, but the
    // note stays where it is.
    if (!question || question->isEmpty())
        return;
    // Placed before it shows; once shown, moved only when it covers the question.
    if (note.isVisible() && !note.frameGeometry().intersects(*question))
        return;
    const QScreen* screen = QGuiApplication::screenAt(question->center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    note.ensurePolished();
    // Before the note first shows, its frame may not be laid out yet, so the size hint sets a
    // floor.
    const QSize size = note.frameGeometry().size().expandedTo(note.sizeHint());
    note.move(launchWaitNotePlace(size, *question, screen->availableGeometry()));
}

}  // namespace

std::optional<SingleInstance::Claim> waitForEndingProgram(SingleInstance& instance, int noteAfterMs)
{
    QProgressDialog note(launchWaitText(), QStringLiteral("Cancel"), 0, 0);
    note.setWindowTitle(QStringLiteral("Zembra"));
    note.setMinimumDuration(std::max(0, noteAfterMs));
    note.setValue(0);  // shows it once the wait has lasted that long
    bool cancelled = false;
    QObject::connect(&note, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    const SingleInstance::Claim claim = instance.claimAfterEnd([&] {
        follow(note, instance.endingAsks());
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        QObject::connect(&note, &QProgressDialog::canceled, &pause, &QEventLoop::quit);
        pause.exec();
        // False stops the claim loop, because the user cancelled.
        return !cancelled;
    });
    if (cancelled)
        return std::nullopt;
    return claim;
}

}  // namespace zembra
