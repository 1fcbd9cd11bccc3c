#pragma once

#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zembra {

// The red line a sheet shows under its fields when its action failed; hidden until set.
QLabel* addSheetErrorLine(QVBoxLayout& column, QDialog& sheet, int width);

// The sheet's closing row: flexible space, "Cancel" (Escape, closes) and the default button
// (Return) titled `confirm`, which the caller connects.
struct SheetButtons {
    QPushButton* cancel;
    QPushButton* confirm;
};
SheetButtons addSheetButtons(QVBoxLayout& column, QDialog& sheet, const QString& confirm);

}  // namespace zembra
