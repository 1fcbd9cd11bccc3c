#include "support/temp_library.h"

#include "models/uuid_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace zembra::test {

TempLibrary::TempLibrary()
{
    // The library folder is a subfolder of the temporary directory, and both must exist before any
    // test writes.
    if (!dir_.isValid() || !QDir().mkpath(root()))
        throw std::runtime_error("cannot make a temporary library");
}

void TempLibrary::writeFile(const QString& relative, const QByteArray& data) const
{
    const QString p = path(relative);
    // Creates missing parent folders, so a relative path like "a/b/01.png" can be written in one
    // call.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    // A short write throws as well, so a test never goes on with a truncated file.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray TempLibrary::readFile(const QString& relative) const
{
    QFile f(path(relative));
    // A missing file gives an empty array, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool TempLibrary::exists(const QString& relative) const
{
    return QFileInfo::exists(path(relative));
}

std::vector<QString> folders(const std::vector<FlowSummary>& flows)
{
    std::vector<QString> out;
    for (const auto& f : flows)
        out.push_back(f.folderName);
    return out;
}

FlowMeta sampleMeta(const QString& name, int screens)
{
    FlowMeta m;
    m.id = newUuidText();
    m.application = QStringLiteral("Photo Editor");
    m.name = name;
    m.categoryL1 = QStringLiteral("Sign Up");
    // Fixed times: screen i is captured i seconds after the whole-second base, for example screen
    // 2 at 700000002.0.
    m.date = Date{700000000.25};
    m.deviceName = QStringLiteral("Test Phone");
    m.width = 390;
    m.height = 844;
    for (int i = 1; i <= screens; ++i) {
        ScreenRef s;
        // Two-digit zero-padded names: screen 1 becomes "01.png".
        s.filename = QStringLiteral("%1.png").arg(i, 2, 10, QLatin1Char('0'));
        s.capturedAt = Date{700000000.0 + i};
        m.screens.push_back(s);
    }
    return m;
}

FlowMeta TempLibrary::addFlow(const QString& folderName, const QString& name, std::optional<QString> application,
                              std::optional<QString> category, int screens) const
{
    FlowMeta m = sampleMeta(name, screens);
    // These replace the sample's application and category outright, so nullopt leaves the record
    // without one.
    m.application = std::move(application);
    m.categoryL1 = std::move(category);
    QDir().mkpath(path(folderName));
    for (const auto& s : m.screens)
        writeFile(folderName + QLatin1Char('/') + s.filename, QByteArray("png:") + s.filename.toUtf8());
    FlowStore st = store();
    // The metadata goes first, then the index entry, which is derived from the same record and
    // folder.
    st.writeMeta(m, folderName);
    st.appendToIndex(FlowStore::summary(m, folderName));
    return m;
}

}  // namespace zembra::test
