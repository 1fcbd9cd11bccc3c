#include "views/redaction/screen_editor_window.h"

#include "design/palette.h"
#include "editor/screen_editor.h"
#include "platform/translation_service.h"
#include "views/common/widget_color_scheme.h"
#include "figma/figma_account_cache.h"
#include "figma/figma_avatar_cache.h"
#include "views/redaction/editor_canvas.h"
#include "views/redaction/editor_comment_layer.h"
#include "views/redaction/editor_translation_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace zembra {

ScreenEditorWindow::ScreenEditorWindow(std::unique_ptr<ScreenEditor> editor, QWidget* parent)
    : QDialog(parent), editor_(std::move(editor))
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumEditorSize);
    resize(idealEditorSize);
    setAutoFillBackground(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 6);
    root->setSpacing(12);

    auto* main = new QVBoxLayout;
    main->setContentsMargins(16, 16, 16, 0);
    main->setSpacing(12);
    root->addLayout(main, 1);

    topBar_ = new QWidget(this);
    topBar_->setObjectName(QStringLiteral("editorTopBar"));
    auto* bar = new QHBoxLayout(topBar_);
    bar->setContentsMargins(16, 12, 16, 12);
    bar->setSpacing(12);
    closeButton_ = new QPushButton(tr("Close"), topBar_);
    closeButton_->setObjectName(QStringLiteral("editorClose"));
    closeButton_->setToolTip(tr("Close (%1)").arg(QKeySequence(Qt::Key_Escape).toString(QKeySequence::NativeText)));
    connect(closeButton_, &QPushButton::clicked, this, &ScreenEditorWindow::reject);
    bar->addWidget(closeButton_);
    bar->addStretch(1);
    main->addWidget(topBar_);

    auto* work = new QHBoxLayout;
    work->setSpacing(12);
    main->addLayout(work, 1);

    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    work->addLayout(column, 1);
    canvas_ = new EditorCanvas(*editor_, this);
    column->addWidget(canvas_, 1);
    translation_ = new EditorTranslationControls(*editor_, *canvas_, *bar, systemTranslationService(), this);
    commentLayer_ = new EditorCommentLayer(*editor_, *canvas_, FigmaAccountCache::shared(), FigmaAvatarCache::shared(), this);
    transportRow_ = new QWidget(this);
    transportRow_->setObjectName(QStringLiteral("editorTransport"));
    transportRow_->setMaximumWidth(420);
    column->addWidget(transportRow_, 0, Qt::AlignHCenter);
    titleRow_ = new QWidget(this);
    titleRow_->setObjectName(QStringLiteral("editorTitle"));
    column->addWidget(titleRow_);

    toolColumn_ = new QWidget(this);
    toolColumn_->setObjectName(QStringLiteral("editorTools"));
    toolColumn_->setFixedWidth(46);
    work->addWidget(toolColumn_);

    filmstrip_ = new QWidget(this);
    filmstrip_->setObjectName(QStringLiteral("editorFilmstrip"));
    root->addWidget(filmstrip_);

    // Regions without content yet take no room.
    for (QWidget* region : {transportRow_, titleRow_, toolColumn_, filmstrip_})
        region->setVisible(false);

    connect(editor_.get(), &ScreenEditor::indexChanged, this, &ScreenEditorWindow::updateRegions);
    connect(editor_.get(), &ScreenEditor::loadStateChanged, this, &ScreenEditorWindow::updateRegions);
    applyBackground();
}

ScreenEditorWindow::~ScreenEditorWindow()
{
    // The canvas, the translation and the pins over it refer to the editor: they go first.
    delete commentLayer_;
    delete translation_;
    delete canvas_;
}

void ScreenEditorWindow::updateRegions()
{
    // The transport row belongs to editable clips; the tool column to stills and editable
    // clips. Both stay hidden while they hold nothing.
    transportRow_->setVisible(editor_->videoEditable() && transportRow_->layout());
    toolColumn_->setVisible((!editor_->isClip() || editor_->videoEditable()) && toolColumn_->layout());
    titleRow_->setVisible(titleRow_->layout() != nullptr);
    filmstrip_->setVisible(filmstrip_->layout() != nullptr);
}

void ScreenEditorWindow::reject()
{
    if (editor_->host().onClose)
        editor_->host().onClose();
    else
        QDialog::reject();
}

void ScreenEditorWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (loaded_)
        return;
    loaded_ = true;
    editor_->loadCurrent();
    updateRegions();
}

void ScreenEditorWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyBackground();
}

void ScreenEditorWindow::applyBackground()
{
    QPalette p = palette();
    const QColor background = Palette::windowBackground().resolved(widgetColorScheme(*this));
    if (p.color(QPalette::Window) == background)
        return;
    p.setColor(QPalette::Window, background);
    setPalette(p);
}

}  // namespace zembra
