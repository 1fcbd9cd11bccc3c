#pragma once

#include "models/app_error.h"

namespace zembra {

// An operation refused because work under way in the background still needs the flow's
// files where they are.
class FlowBusyError : public AppError {
public:
    enum class Kind {
        clipBeingSaved,  // a clip bake ends by replacing the file of its screen's name
    };

    FlowBusyError(Kind kind, QString folderName) : AppError(describe(kind)), kind_(kind), folderName_(std::move(folderName)) {}

    Kind kind() const noexcept { return kind_; }
    const QString& folderName() const noexcept { return folderName_; }

private:
    static QString describe(Kind kind)
    {
        switch (kind) {
        case Kind::clipBeingSaved:
            return QStringLiteral("A clip of this flow is still being saved. Try again when it has finished.");
        }
        return QString();
    }
    Kind kind_;
    QString folderName_;
};

}  // namespace zembra
