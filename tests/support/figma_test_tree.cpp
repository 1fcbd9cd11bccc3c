/*
 * Builds Figma node JSON for the test server's file trees: figmaNode makes the bare id/type/name
 * object, and each with* helper takes a node by value and returns it with one key set or merged,
 * so calls nest. sampleBoardDocument composes them into document, page, board frame and screen
 * frames.
 */
#include "support/figma_test_tree.h"

namespace zembra::test {

QJsonObject figmaNode(const QString& id, const QString& type, const QString& name)
{
    QJsonObject node{{QStringLiteral("id"), id}, {QStringLiteral("type"), type}};
    // An empty name leaves the "name" key out rather than storing an empty string.
    if (!name.isEmpty())
        node.insert(QStringLiteral("name"), name);
    return node;
}

QJsonObject withBox(QJsonObject node, double x, double y, double width, double height)
{
    node.insert(QStringLiteral("absoluteBoundingBox"),
                QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("width"), width},
                            {QStringLiteral("height"), height}});
    return node;
}

QJsonObject withPluginData(QJsonObject node, const QString& ns, const QJsonObject& values)
{
    // Other namespaces and existing keys are kept and keys in `values` overwrite, so repeated
    // calls on one node merge.
    QJsonObject data = node.value(QStringLiteral("sharedPluginData")).toObject();
    QJsonObject entries = data.value(ns).toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        entries.insert(it.key(), it.value());
    data.insert(ns, entries);
    node.insert(QStringLiteral("sharedPluginData"), data);
    return node;
}

QJsonObject withChildren(QJsonObject node, const QJsonArray& children)
{
    node.insert(QStringLiteral("children"), children);
    return node;
}

QJsonObject sampleBoardDocument(const QString& flowId, const QStringList& screenFiles, const QString& importedAt)
{
    QJsonArray screens;
    for (qsizetype i = 0; i < screenFiles.size(); ++i) {
        // Screen i gets id "1:(i+2)" and x = 100 + 440·i, so the second screen is "1:3" at x 540,
        // 40 right of the 400-wide first.
        QJsonObject screen = withBox(figmaNode(QStringLiteral("1:%1").arg(i + 2), QStringLiteral("FRAME"), screenFiles[i]),
                                     100 + 440.0 * static_cast<double>(i), 140, 400, 800);
        screens.append(withPluginData(screen, QStringLiteral("zembra"), {{QStringLiteral("file"), screenFiles[i]}}));
    }
    // With two screens the board is 920 wide; with none it is 40.
    const double width = 40 + 440.0 * static_cast<double>(screenFiles.size());
    QJsonObject root = withBox(figmaNode(QStringLiteral("1:1"), QStringLiteral("FRAME"), QStringLiteral("Board")), 80,
                               80, width, 900);
    root = withPluginData(root, QStringLiteral("zembra"),
                          {{QStringLiteral("flowId"), flowId}, {QStringLiteral("importedAt"), importedAt}});
    root = withChildren(root, screens);
    const QJsonObject page = withChildren(figmaNode(QStringLiteral("0:1"), QStringLiteral("CANVAS"), QStringLiteral("Page 1")),
                                          QJsonArray{root});
    return withChildren(figmaNode(QStringLiteral("0:0"), QStringLiteral("DOCUMENT"), QStringLiteral("Document")),
                        QJsonArray{page});
}

}  // namespace zembra::test
