#pragma once

#include <QByteArray>
#include <QPoint>
#include <initializer_list>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace zembra::test {

// The user's hands on an X server: the pointer, its buttons and the keyboard through XTest,
// and the window manager's close button, which asks the window to close as a manager does.
class XInput {
public:
    explicit XInput(const QByteArray& display);
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool isConnected() const { return c_ && !xcb_connection_has_error(c_); }
    void moveTo(QPoint global);
    void press(int button = 1);
    void release(int button = 1);
    // Moves there, presses and releases the button.
    void click(QPoint global, int button = 1);
    // Presses the keys (keysyms) in order and releases them in reverse.
    void chord(std::initializer_list<quint32> keysyms);
    // What a window manager sends when the window's close button is pressed.
    void closeRequest(quint32 window);

    static constexpr quint32 controlL = 0xffe3;
    static constexpr quint32 escape = 0xff1b;
    static constexpr quint32 returnKey = 0xff0d;

private:
    void fake(quint8 type, quint8 detail, QPoint at = {});
    void roundTrip();

    xcb_connection_t* c_ = nullptr;
    xcb_key_symbols_t* symbols_ = nullptr;
    xcb_window_t root_ = 0;
};

}  // namespace zembra::test
