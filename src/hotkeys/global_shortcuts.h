#pragma once

#include "platform/x11_key_grab.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zembra {

// The named shortcuts that act while another program has the focus. Each name has no key
// until the user records one; the combination is kept in the preferences under the name (as
// portable text) and grabbed at once. A handler runs on the main thread when its combination is
// pressed; a name without a combination, or without a handler, does nothing.
class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    static inline const QString captureScreen = QStringLiteral("captureScreen");
    static inline const QString toggleVideo = QStringLiteral("toggleVideo");
    static const QStringList& names();

    // Grabs the stored combinations of every name.
    GlobalShortcuts(QSettings& store, std::unique_ptr<X11KeyGrab> grab, QObject* parent = nullptr);

    // False without an X server: then nothing is grabbed.
    bool isAvailable() const { return grab_->isAvailable(); }
    QKeySequence shortcut(const QString& name) const;
    // Stores `keys` (only its first combination counts; empty clears it) and grabs it; says
    // whether the grab worked. Empty gives `grabbed`.
    X11KeyGrab::Result setShortcut(const QString& name, const QKeySequence& keys);
    // What the last grab of the name's stored combination gave; absent when it has none.
    std::optional<X11KeyGrab::Result> status(const QString& name) const;
    // What to tell the user about a grab's result; empty when it worked.
    static QString problemText(X11KeyGrab::Result result);
    // The problem of the name's stored combination as last grabbed; empty when none.
    QString problem(const QString& name) const;
    // Replaces the name's handler; an empty one unbinds it.
    void setHandler(const QString& name, std::function<void()> handler);

Q_SIGNALS:
    void shortcutChanged(const QString& name);

private:
    void apply(const QString& name);

    QSettings& store_;
    std::unique_ptr<X11KeyGrab> grab_;
    QHash<QString, std::function<void()>> handlers_;
    QHash<QString, X11KeyGrab::Result> status_;
};

}  // namespace zembra
