/*
 * Keeps the personal access token in the keychain store under one fixed account as UTF-8 bytes;
 * the writer and remover hooks, when set, take the place of the store.
 */
#include "figma/figma_auth.h"

#include <QStringDecoder>

namespace zembra {

std::optional<QString> FigmaAuth::token() const
{
    const std::optional<QByteArray> data = store.data(account());
    if (!data)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*data);
    // Invalid UTF-8 and an empty item both read as no token.
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

bool FigmaAuth::setToken(const QString& token) const
{
    const QString trimmed = token.trimmed();
    if (trimmed.isEmpty())
        return tokenRemover ? tokenRemover() : store.remove(account());
    const QByteArray bytes = trimmed.toUtf8();
    return tokenWriter ? tokenWriter(bytes) : store.set(bytes, account());
}

}  // namespace zembra
