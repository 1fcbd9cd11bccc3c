#pragma once

#include "models/flow_meta.h"
#include "storage/flow_store.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace zembra::test {

// A library root in a fresh temporary folder, removed with the object.
class TempLibrary {
public:
    TempLibrary();

    QString root() const { return dir_.path() + QStringLiteral("/library"); }
    QString path(const QString& relative) const { return root() + QLatin1Char('/') + relative; }
    FlowStore store() const { return FlowStore(root()); }

    void writeFile(const QString& relative, const QByteArray& data) const;
    QByteArray readFile(const QString& relative) const;
    bool exists(const QString& relative) const;

    // Writes meta.json of a flow folder and its index entry, with `screens` empty PNG stand-ins.
    FlowMeta addFlow(const QString& folderName, const QString& name, std::optional<QString> application,
                     std::optional<QString> category, int screens = 0) const;

private:
    QTemporaryDir dir_;
};

// The folder names of index entries, in order.
std::vector<QString> folders(const std::vector<FlowSummary>& flows);

// A flow record with fixed fields, for tests that only need some record.
FlowMeta sampleMeta(const QString& name = QStringLiteral("Sign Up"), int screens = 0);

}  // namespace zembra::test
