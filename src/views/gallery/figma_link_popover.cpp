/*
 * Builds a popup frame with a title, a fixed-width URL field, a "Not a Figma file URL" caption and
 * a default "Link" button, all driven by a bound FlowBandFigma. Typed text goes to the state, and
 * Return or the button asks the state to save the link. refresh copies the state's text, whether
 * the problem shows and whether the text is a link back into the widgets, so the state does the
 * checking. Hiding the popup, however it happens, tells the state it was dismissed.
 */
#include "views/gallery/figma_link_popover.h"

#include "gallery/flow_band_figma.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zembra {

FigmaLinkPopover::FigmaLinkPopover(QWidget* parent)
    : QFrame(parent, Qt::Popup), field_(new QLineEdit(this)), problem_(new QLabel(this)),
      link_(new QPushButton(QStringLiteral("Link"), this))
{
    setObjectName(QStringLiteral("figmaLinkPopover"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Figma file link"), this);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    column->addWidget(title);
    field_->setObjectName(QStringLiteral("figmaLinkField"));
    field_->setFixedWidth(320);
    field_->setPlaceholderText(QStringLiteral("https://www.figma.com/design/…"));
    field_->setClearButtonEnabled(false);
    column->addWidget(field_);
    auto* row = new QHBoxLayout;
    problem_->setText(QStringLiteral("Not a Figma file URL"));
    problem_->setTextFormat(Qt::PlainText);
    QFont caption = problem_->font();
    if (caption.pointSizeF() > 0)
        caption.setPointSizeF(caption.pointSizeF() * 0.9);
    problem_->setFont(caption);
    problem_->setForegroundRole(QPalette::BrightText);  // the theme's failure colour, light or dark
    row->addWidget(problem_);
    row->addStretch(1);
    link_->setObjectName(QStringLiteral("figmaLinkSave"));
    link_->setDefault(true);
    row->addWidget(link_);
    column->addLayout(row);

    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The guarded state may be gone by the time a signal fires, so each handler checks it
        // first.
        if (state_)
            state_->setLinkText(text);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        if (state_)
            state_->saveFigmaLink();
    });
    connect(link_, &QPushButton::clicked, this, [this] {
        if (state_)
            state_->saveFigmaLink();
    });
}

void FigmaLinkPopover::bind(FlowBandFigma* state)
{
    state_ = state;
    refresh();
}

void FigmaLinkPopover::refresh()
{
    if (!state_)
        return;
    // Set only when different: setText moves the cursor, so a refresh while typing would otherwise
    // disturb it.
    if (field_->text() != state_->linkText())
        field_->setText(state_->linkText());
    // The state decides whether the caption shows and whether the button can be pressed.
    problem_->setVisible(state_->showsNotALink());
    link_->setEnabled(state_->linkTextIsLink());
}

void FigmaLinkPopover::present(QWidget* anchor)
{
    refresh();
    // Already on show: only refreshed, not moved.
    if (isVisible())
        return;
    // Sized first so width() and height() below are the final ones.
    adjustSize();
    // Below the anchor, its right edges aligned, kept on the anchor's screen.
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width() - width(), anchor->height() + 6));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Kept between the screen's left edge and the point where its right edge meets the
        // screen's; std::max keeps the range valid when the popover is wider than the screen.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
        // If it would run past the screen's bottom, it is flipped above the anchor with the same
        // 6-point gap.
        if (at.y() + height() > area.bottom())
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 6);
    }
    move(at);
    show();
    field_->setFocus();
    if (state_)
        state_->linkPopoverShown();
    // The second refresh takes up whatever linkPopoverShown changed in the state.
    refresh();
}

void FigmaLinkPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (state_)
        state_->dismissLinkPopover();
}

}  // namespace zembra
