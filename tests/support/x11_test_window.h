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
    // As a window manager minimises and restores a window.
    void unmap();
    void map();
    // Resizes the window to `size` and paints a new picture, pattern(size, seed), into it.
    void resize(QSize size, int seed = 0);
    // Paints a new picture of the window's size; also while it is unmapped.
    void repaint(int seed);
    // Paints the whole window in one colour, which survives a lossy encoding; also while unmapped.
    void repaintSolid(QRgb colour);
    // Draws a rectangle of one colour into the window, as an application updating a counter
    // would (picture() is not changed).
    void fill(const QRect& rect, QRgb color);
    void destroy();

    // A picture with a different colour at every pixel; another seed, other colours.
    static QImage pattern(QSize size, int seed = 0);

private:
    void paint(const QImage& picture);
    void sync();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
    xcb_pixmap_t pixmap_ = 0;
    int depth_ = 24;
    QImage picture_;
};

}  // namespace zembra::test
