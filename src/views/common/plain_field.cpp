#include "views/common/plain_field.h"

#include <QLineEdit>

namespace zembra {

void makePlainField(QLineEdit& field)
{
    field.setFrame(false);
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(palette);
}

}  // namespace zembra
