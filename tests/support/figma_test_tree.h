#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace zembra::test {

// Builders of Figma node JSON for the test server's file trees.
QJsonObject figmaNode(const QString& id, const QString& type, const QString& name = QString());
QJsonObject withBox(QJsonObject node, double x, double y, double width, double height);
// Adds the values under the plug-in namespace `ns` of "sharedPluginData".
QJsonObject withPluginData(QJsonObject node, const QString& ns, const QJsonObject& values);
QJsonObject withChildren(QJsonObject node, const QJsonArray& children);

// A document as the import plug-in leaves it: page "0:1" holding the board root "1:1" (a frame
// marked with "zembra" flowId and importedAt) whose children "1:2", "1:3", … are the screens,
// each marked with its "file", laid out left to right 400 wide and 800 high.
QJsonObject sampleBoardDocument(const QString& flowId, const QStringList& screenFiles,
                                const QString& importedAt = QStringLiteral("2024-05-01T10:20:30.123Z"));

}  // namespace zembra::test
