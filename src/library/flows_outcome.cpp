/*
 * Answers questions over the per-flow outcomes of one change: how many flows ended in a given
 * kind, their names in order, the reason the first failure gave, and a list of names quoted as a
 * sentence reads.
 */
#include "library/flows_outcome.h"

#include <algorithm>

namespace zembra {

int FlowsOutcome::count(StoreOutcome::Kind kind) const
{
    return int(std::count_if(flows.begin(), flows.end(), [&](const Flow& f) { return f.outcome.kind() == kind; }));
}

QStringList FlowsOutcome::names(StoreOutcome::Kind kind) const
{
    QStringList out;
    for (const Flow& flow : flows) {
        if (flow.outcome.kind() == kind)
            out << flow.name;
    }
    return out;
}

QString FlowsOutcome::firstFailure() const
{
    for (const Flow& flow : flows) {
        if (flow.outcome.kind() == StoreOutcome::Kind::failed)
            return flow.outcome.text();
    }
    return QString();
}

QString FlowsOutcome::quoted(const QStringList& names)
{
    QStringList marked;
    for (const QString& name : names)
        marked << QStringLiteral("“%1”").arg(name);
    // With no names the join gives an empty string, and with one it gives that name; from two on,
    // the last is split off so three read as "“A”, “B” and “C”".
    if (marked.size() < 2)
        return marked.join(QString());
    const QString last = marked.takeLast();
    return marked.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace zembra
