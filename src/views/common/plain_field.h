#pragma once

class QLineEdit;

namespace zembra {

// A text field drawn as plain text: no frame and no fill, so it reads as a label until typed
// in. Only the fill is fixed, so the text keeps following the light or dark palette.
void makePlainField(QLineEdit& field);

}  // namespace zembra
