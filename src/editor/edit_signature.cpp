/*
 * Builds a text fingerprint of the zones and clone patches in their list order. Equal kinds, rects
 * and patch names in the same order give equal strings, and reordering gives a different one.
 */
#include "editor/edit_signature.h"

#include "models/number_format.h"

#include <QStringList>

namespace zembra::EditSignature {

namespace {
QString numbers(const NormRect& n)
{
    return formatShortestDouble(n.x) + u',' + formatShortestDouble(n.y) + u',' + formatShortestDouble(n.width) +
           u',' + formatShortestDouble(n.height);
}
}  // namespace

QString of(const std::vector<RedactShape>& shapes, const std::vector<EditorPatch>& patches)
{
    QStringList zones;
    for (const RedactShape& s : shapes)
        zones << rawValue(s.kind) + u'|' + numbers(s.rect);
    QStringList clones;
    for (const EditorPatch& p : patches)
        clones << p.file.value_or(p.id.toString(QUuid::WithoutBraces).toUpper()) + u'|' + numbers(p.rect);
    return zones.join(u';') + u'#' + clones.join(u';');
}

}  // namespace zembra::EditSignature
