#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zembra {

// Small secrets in the user's Secret Service, one item per key, addressed by service and account.
// Nothing throws and nothing is logged; without a Secret Service reads answer absent and writes false.
class KeychainStore {
public:
    explicit KeychainStore(QString service) : service(std::move(service)) {}

    std::optional<QByteArray> data(const QString& key) const;
    // Replaces the item in one call, so a failed write keeps the earlier value.
    bool set(const QByteArray& value, const QString& key) const;
    // True when no item is left, also when there was none.
    bool remove(const QString& key) const;

    QString service;
};

}  // namespace zembra
