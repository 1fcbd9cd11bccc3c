/*
 * Shows the library's root folder as a Reveal/Change button row and a selectable, elided path
 * line, all driven by AppSettings. The buttons forward to the optional Actions callbacks. A chosen
 * folder is written to the settings, whose rootFolderPathChanged signal calls refresh, which sets
 * the path line again. The path line elides again on every resize, so the shown text fits its
 * current width.
 */
#include "settings/storage_settings_pane.h"

#include "settings/settings_section.h"
#include "storage/app_settings.h"
#include "views/common/plain_text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zembra {
namespace {

// The path on one line, its middle elided to the width it is given.
class PathLine : public QLabel {
public:
    explicit PathLine(QWidget* parent) : QLabel(parent) {}
    void setPath(const QString& path)
    {
        path_ = path;
        setToolTip(PlainText::toolTip(path));
        relayout();
    }
    // A zero minimum width lets the form shrink the line freely, because elision, not the layout,
    // keeps the path on one line; the height is one text line.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        relayout();
    }

private:
    // Elides from the stored full path, never from the shown text, so widening the line brings
    // characters back. The width is floored at 1 for a line that is not yet laid out.
    void relayout() { setText(fontMetrics().elidedText(path_, Qt::ElideMiddle, std::max(width(), 1))); }
    QString path_;
};

}  // namespace

QString StorageSettingsPane::footerText()
{
    // The window's library reloads as soon as the folder preference changes.
    return QStringLiteral("Each flow is saved here in its own folder. Changes take effect at once.");
}

StorageSettingsPane::StorageSettingsPane(AppSettings& settings, Actions actions, QWidget* parent)
    : QWidget(parent), settings_(settings), actions_(std::move(actions))
{
    auto* pane = new QVBoxLayout(this);
    QFormLayout* form = addSettingsSection(*pane, this, footerText());

    auto* buttons = new QWidget(this);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    reveal_ = new QPushButton(QStringLiteral("Reveal"), buttons);
    reveal_->setObjectName(QStringLiteral("revealButton"));
    change_ = new QPushButton(QStringLiteral("Change…"), buttons);
    change_->setObjectName(QStringLiteral("changeButton"));
    row->addWidget(reveal_);
    row->addWidget(change_);
    row->addStretch(1);
    form->addRow(QStringLiteral("Folder"), buttons);
    // A button whose callback is empty is hidden rather than disabled.
    reveal_->setVisible(static_cast<bool>(actions_.reveal));
    change_->setVisible(static_cast<bool>(actions_.chooseFolder));

    path_ = new PathLine(this);
    path_->setObjectName(QStringLiteral("pathLabel"));
    path_->setTextFormat(Qt::PlainText);
    path_->setForegroundRole(QPalette::PlaceholderText);
    // The Ignored horizontal policy stops a long path from widening the window; the line takes
    // whatever width the form gives it.
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Path"), path_);
    pane->addStretch(1);

    connect(reveal_, &QPushButton::clicked, this, &StorageSettingsPane::revealRootFolder);
    connect(change_, &QPushButton::clicked, this, &StorageSettingsPane::chooseRootFolder);
    connect(&settings_, &AppSettings::rootFolderPathChanged, this, &StorageSettingsPane::refresh);
    // Fills the path line before any change signal arrives.
    refresh();
}

void StorageSettingsPane::revealRootFolder()
{
    if (actions_.reveal)
        actions_.reveal(settings_.rootFolderPath());
}

void StorageSettingsPane::chooseRootFolder()
{
    if (!actions_.chooseFolder)
        return;
    // A cancel writes nothing. A picked folder, even the current one, goes to setRootFolderPath,
    // which stores it and signals only if it differs.
    const std::optional<QString> folder = actions_.chooseFolder(window(), settings_.rootFolderPath());
    if (folder)
        settings_.setRootFolderPath(*folder);
}

QString StorageSettingsPane::shownPath() const { return path_->text(); }

// The cast holds because the constructor creates path_ as a PathLine.
void StorageSettingsPane::refresh() { static_cast<PathLine*>(path_)->setPath(settings_.rootFolderPath()); }

}  // namespace zembra
