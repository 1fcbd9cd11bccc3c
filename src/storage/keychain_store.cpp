/*
 * Keeps binary secrets in the Secret Service through libsecret's synchronous calls. Each item is
 * found by the attributes "service" (this store's service) and "account" (the key). All three
 * methods address items through the one shared schema. Every GError is freed here and turned into
 * an absent value or false.
 */
#include "storage/keychain_store.h"

#include <libsecret/secret.h>

namespace zembra {
namespace {

// Built once and shared by every call; the entry with a null name ends the attribute list.
const SecretSchema* schema()
{
    // Matched by attributes only, so items stay reachable whatever schema name wrote them.
    static const SecretSchema s = {
        "org.zembra.GenericPassword",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

}  // namespace

std::optional<QByteArray> KeychainStore::data(const QString& key) const
{
    const QByteArray svc = service.toUtf8();
    const QByteArray account = key.toUtf8();
    GError* error = nullptr;
    // A lookup error is freed and reported the same way as no item: absent.
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", svc.constData(),
                                                            "account", account.constData(), nullptr);
    if (error)
        g_error_free(error);
    if (!value)
        return std::nullopt;
    gsize length = 0;
    // The bytes belong to `value`, so they are copied into a QByteArray before it is released.
    const gchar* bytes = secret_value_get(value, &length);
    QByteArray out(bytes, static_cast<qsizetype>(length));
    secret_value_unref(value);
    return out;
}

bool KeychainStore::set(const QByteArray& value, const QString& key) const
{
    const QByteArray svc = service.toUtf8();
    const QByteArray account = key.toUtf8();
    // The item's label joins service and key with a space: service "app" and key "token" give "app
    // token".
    const QByteArray label = svc + ' ' + account;
    SecretValue* secret = secret_value_new(value.constData(), value.size(), "application/octet-stream");
    GError* error = nullptr;
    const gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret,
                                                          nullptr, &error, "service", svc.constData(), "account",
                                                          account.constData(), nullptr);
    // The secret is released whether or not the store succeeded.
    secret_value_unref(secret);
    // An error answers false even when `ok` was set.
    if (error) {
        g_error_free(error);
        return false;
    }
    return ok;
}

bool KeychainStore::remove(const QString& key) const
{
    const QByteArray svc = service.toUtf8();
    const QByteArray account = key.toUtf8();
    GError* error = nullptr;
    // Answers false when nothing matched; only an error means the item may still be there.
    secret_password_clear_sync(schema(), nullptr, &error, "service", svc.constData(), "account", account.constData(),
                               nullptr);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

}  // namespace zembra
