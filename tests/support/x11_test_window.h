#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <xcb/xcb.h>

namespace zembra::test {

// A mapped top-level window on an X server, painted with a picture that the server redraws by
// itself (the window's background), with WM_CLASS and a title like a device window's.
class X11TestWindow {
public:
    X11TestWindow(const QByteArray& display, QSize size, const QByteArray& instance, const QByteArray& className,
                  const QString& title);
    ~X11TestWindow();

    quint32 id() const { return window_; }
    bool isValid() const { return window_ != 0; }
    // The picture painted, as opaque RGB32.
    const QImage& picture() const { return picture_; }
    // Lists the given windows in the root's _NET_CLIENT_LIST, as a window manager would.
    void publishClientList(const std::vector<quint32>& windows);
    void destroy();

    // A picture with a different colour at every pixel.
    static QImage pattern(QSize size);

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    xcb_pixmap_t pixmap_ = 0;
    QImage picture_;
};

}  // namespace zembra::test
