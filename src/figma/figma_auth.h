#pragma once

#include "storage/keychain_store.h"

#include <functional>

namespace zembra {

// The Figma personal access token: one Secret Service item (service below, account "pat").
// Only here and in request headers does the token exist; it is never logged or written elsewhere.
class FigmaAuth {
public:
    static QString service() { return QStringLiteral("design.varek.tressenvale.figma"); }
    static QString account() { return QStringLiteral("pat"); }

    explicit FigmaAuth(KeychainStore store = KeychainStore(service())) : store(std::move(store)) {}

    // The stored token, absent when none is stored, the keyring does not answer or the bytes are not UTF-8.
    std::optional<QString> token() const;
    // Stores the token trimmed of whitespace; a blank token removes the item. False when the
    // keyring refused the write or the removal.
    bool setToken(const QString& token) const;

    KeychainStore store;
    // Replaceable keyring writes, so tests can make them fail; null uses the store.
    std::function<bool(const QByteArray& token)> tokenWriter;
    std::function<bool()> tokenRemover;
};

}  // namespace zembra
