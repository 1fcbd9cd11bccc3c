/*
 * Binds named global shortcuts to key grabs and handlers. A name's index in names() is its grab
 * id, so captureScreen is 0 and toggleVideo is 1. apply keeps the grab and status_ in step with
 * the stored combination. The grab's activated signal is mapped from id back to name and handler.
 */
#include "hotkeys/global_shortcuts.h"

namespace zembra {

const QStringList& GlobalShortcuts::names()
{
    static const QStringList all{captureScreen, toggleVideo};
    return all;
}

GlobalShortcuts::GlobalShortcuts(QSettings& store, std::unique_ptr<X11KeyGrab> grab, QObject* parent)
    : QObject(parent), store_(store), grab_(std::move(grab))
{
    connect(grab_.get(), &X11KeyGrab::activated, this, [this](int id) {
        // Ids that name no shortcut are dropped here, since names().at would be out of range for
        // them.
        if (id < 0 || id >= names().size())
            return;
        // A copy: the handler may replace itself.
        const std::function<void()> handler = handlers_.value(names().at(id));
        if (handler)
            handler();
    });
    for (const QString& name : names())
        apply(name);
}

QKeySequence GlobalShortcuts::shortcut(const QString& name) const
{
    return QKeySequence::fromString(store_.value(name).toString(), QKeySequence::PortableText);
}

X11KeyGrab::Result GlobalShortcuts::setShortcut(const QString& name, const QKeySequence& keys)
{
    // An unknown name is refused before the preferences or the grab are touched.
    if (!names().contains(name))
        return X11KeyGrab::Result::unsupported;
    if (keys.isEmpty())
        store_.remove(name);
    else
        store_.setValue(name, QKeySequence(keys[0]).toString(QKeySequence::PortableText));
    apply(name);
    Q_EMIT shortcutChanged(name);
    // After a clear, apply has removed the status, so the default grabbed is returned.
    return status_.value(name, X11KeyGrab::Result::grabbed);
}

std::optional<X11KeyGrab::Result> GlobalShortcuts::status(const QString& name) const
{
    const auto it = status_.constFind(name);
    if (it == status_.constEnd())
        return std::nullopt;
    return *it;
}

QString GlobalShortcuts::problemText(X11KeyGrab::Result result)
{
    switch (result) {
    case X11KeyGrab::Result::grabbed: return {};
    case X11KeyGrab::Result::taken: return QStringLiteral("Another program already uses this shortcut.");
    case X11KeyGrab::Result::reserved: return QStringLiteral("The system keeps this shortcut for itself.");
    case X11KeyGrab::Result::unsupported: return QStringLiteral("This keyboard has no key for this shortcut.");
    case X11KeyGrab::Result::unavailable: return QStringLiteral("Global shortcuts need an X server.");
    }
    return {};
}

QString GlobalShortcuts::problem(const QString& name) const
{
    const std::optional<X11KeyGrab::Result> result = status(name);
    return result ? problemText(*result) : QString();
}

void GlobalShortcuts::setHandler(const QString& name, std::function<void()> handler)
{
    if (handler)
        handlers_.insert(name, std::move(handler));
    else
        handlers_.remove(name);
}

void GlobalShortcuts::apply(const QString& name)
{
    // apply is reached only from the constructor's loop and from setShortcut after its check, so
    // the id is never -1.
    const int id = int(names().indexOf(name));
    const QKeySequence keys = shortcut(name);
    // No combination: any earlier grab of this id is released and the status dropped, which
    // status() then reports as absent.
    if (keys.isEmpty()) {
        grab_->ungrab(id);
        status_.remove(name);
        return;
    }
    // Only the first combination is grabbed. A taken or reserved result is recorded for problem()
    // rather than thrown.
    status_.insert(name, grab_->grab(id, keys[0]));
}

}  // namespace zembra
