#pragma once

#include <QByteArray>
#include <QKeyCombination>
#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;
struct _XCBKeySymbols;

namespace zembra {

class XcbConnection;

// Key combinations grabbed on the X server's root window, so they reach us whichever window has
// the focus. Each grab covers the NumLock and CapsLock variants. Presses are reported on the
// main thread. Without an X server nothing is grabbed and nothing is reported.
class X11KeyGrab : public QObject {
    Q_OBJECT
public:
    enum class Result {
        grabbed,
        taken,        // another program holds the combination
        reserved,     // the X server acts on it itself (switching terminals): it never reaches us
        unsupported,  // the keyboard has no key for it
        unavailable,  // no X server
    };

    // Connects to `display`, or $DISPLAY when empty.
    explicit X11KeyGrab(const QByteArray& display = {}, QObject* parent = nullptr);
    ~X11KeyGrab() override;

    bool isAvailable() const;
    // Grabs `combination` for `id`, replacing what `id` held before.
    Result grab(int id, QKeyCombination combination);
    void ungrab(int id);

    // The X keysym of a Qt key; 0 when there is none.
    static quint32 keysym(Qt::Key key);

Q_SIGNALS:
    void activated(int id);

private:
    struct Grab {
        int id;
        quint8 keycode;
        quint16 modifiers;
    };
    void readEvents();
    void release(const Grab& grab);
    bool serverKeeps(quint8 keycode, quint16 modifiers) const;
    std::vector<quint16> variants(quint16 modifiers) const;

    std::unique_ptr<XcbConnection> connection_;
    _XCBKeySymbols* symbols_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    quint16 numLockMask_ = 0;
    std::vector<Grab> grabs_;
};

}  // namespace zembra
