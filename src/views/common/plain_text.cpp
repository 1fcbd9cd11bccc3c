#include "views/common/plain_text.h"

#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>

namespace zembra::PlainText {

QString toolTip(const QString& text)
{
    // Text that Qt would take for markup goes escaped inside a paragraph: rich text that reads
    // as the text itself. Any other text is shown as it stands.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

QString actionText(const QString& text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void apply(QLabel& label)
{
    label.setTextFormat(Qt::PlainText);
}

void apply(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    // The informative line is a label of its own; set it once it has its text.
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}

void warning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    apply(box);
    box.exec();
}

}  // namespace zembra::PlainText
