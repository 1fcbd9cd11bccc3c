#pragma once

class QLineEdit;

namespace zembra {

// Keeps `field`'s placeholder in the secondary grey deepened (or lightened) as far as text of
// its size needs to read on the field, through changes of appearance and font: the palette's
// grey is drawn too faint in thin faces.
void keepPlaceholderReadable(QLineEdit& field);

}  // namespace zembra
