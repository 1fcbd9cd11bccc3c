#pragma once

#include <QString>
#include <QUuid>

namespace zembra {

// Canonical upper-case text of a fresh random UUID, as flows and pins carry it.
inline QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace zembra
