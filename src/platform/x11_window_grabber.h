#pragma once

#include <QByteArray>
#include <QImage>

#include <memory>

namespace zembra {

// Reads the pixels of one X window, also where it is covered: the window is redirected off
// screen through XComposite and read through a shared-memory segment (XShm). Without those
// extensions it falls back to reading the window itself, and without shared memory to a
// plain image request. One thread at a time.
class X11WindowGrabber {
public:
    // Throws CaptureError when no X server answers or the window does not exist.
    explicit X11WindowGrabber(quint32 window, const QByteArray& display = {});
    ~X11WindowGrabber();
    X11WindowGrabber(const X11WindowGrabber&) = delete;
    X11WindowGrabber& operator=(const X11WindowGrabber&) = delete;

    // The window's current pixels, opaque RGB32 tagged sRGB; null while it can't be read (not
    // mapped). Throws CaptureError (windowLost) once the window is gone.
    QImage grab();

    bool usesComposite() const;
    bool usesSharedMemory() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

}  // namespace zembra
