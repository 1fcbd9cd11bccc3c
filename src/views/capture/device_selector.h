#pragma once

#include <QToolButton>

namespace zembra {

class DeviceManager;

// The pop-up through which the user picks the capture source and refreshes the list: a status
// dot, the selected source's name and a chevron on a rounded surface.
class DeviceSelector : public QToolButton {
    Q_OBJECT
public:
    explicit DeviceSelector(DeviceManager& devices, QWidget* parent = nullptr);

    void setConnected(bool connected);
    bool isConnected() const { return connected_; }
    QString label() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildMenu();

    DeviceManager& devices_;
    bool connected_ = false;
};

}  // namespace zembra
