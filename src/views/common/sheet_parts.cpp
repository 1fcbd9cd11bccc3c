#include "views/common/sheet_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zembra {

// Adds a hidden, word-wrapping error label to the sheet's column. The label is parented to the
// sheet, so the sheet owns it.
QLabel* addSheetErrorLine(QVBoxLayout& column, QDialog& sheet, int width)
{
    auto* line = new QLabel(&sheet);
    line->setObjectName(QStringLiteral("errorLine"));
    line->setTextFormat(Qt::PlainText);
    line->setWordWrap(true);  // grows down rather than being cut
    // A fixed width lets word wrap turn a long message into more lines of height instead of
    // widening the sheet.
    line->setFixedWidth(width);
    QFont small = line->font();
    // Scales the font to 10/13 of the theme's size, so a 13 pt font becomes 10 pt.
    small.setPointSizeF(small.pointSizeF() * 10.0 / 13.0);
    line->setFont(small);
    line->setForegroundRole(QPalette::BrightText);  // the theme's failure colour, light or dark
    line->hide();
    column.addWidget(line);
    return line;
}

// Adds the closing row to the column. Both buttons are parented to the sheet, and only Cancel is
// connected here.
SheetButtons addSheetButtons(QVBoxLayout& column, QDialog& sheet, const QString& confirm)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &sheet);
    // Only the confirming button answers Return.
    cancel->setAutoDefault(false);
    // Cancel rejects the dialog. The confirm button is returned unconnected for the caller to
    // wire.
    QObject::connect(cancel, &QPushButton::clicked, &sheet, &QDialog::reject);
    row->addWidget(cancel);
    auto* ok = new QPushButton(confirm, &sheet);
    ok->setDefault(true);
    row->addWidget(ok);
    column.addLayout(row);
    return {cancel, ok};
}

}  // namespace zembra
