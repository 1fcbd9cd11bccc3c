#pragma once

#include "figma/figma_client_meta.h"

#include <QString>

namespace zembra {

// One step of a comment plan.
struct FigmaCommentOp {
    enum class Kind {
        deleteComment,  // delete the Figma comment `figmaId`
        post,           // post pin `commentId` of screen `filename` as a new comment
        removeLocal,    // drop pin `commentId` of screen `filename`; its comment is gone from Figma
    };

    Kind kind = Kind::deleteComment;
    QString figmaId;
    // post and removeLocal: the pin. deleteComment: the pin whose old comment this is, when
    // `replacesPin`; once the delete succeeds that pin is no longer posted.
    QString filename;
    QString commentId;
    bool replacesPin = false;
    // post only.
    QString message;
    QString signature;
    FigmaClientMeta frameOffset;  // preferred placement, on the board root
    FigmaClientMeta absolute;     // fallback placement, on the page

    static FigmaCommentOp deleteComment(QString figmaId)
    {
        FigmaCommentOp op;
        op.figmaId = std::move(figmaId);
        return op;
    }
    static FigmaCommentOp deleteReplaced(QString figmaId, QString filename, QString commentId)
    {
        FigmaCommentOp op = deleteComment(std::move(figmaId));
        op.filename = std::move(filename);
        op.commentId = std::move(commentId);
        op.replacesPin = true;
        return op;
    }
    static FigmaCommentOp post(QString filename, QString commentId, QString message, QString signature,
                               FigmaClientMeta frameOffset, FigmaClientMeta absolute)
    {
        FigmaCommentOp op;
        op.kind = Kind::post;
        op.filename = std::move(filename);
        op.commentId = std::move(commentId);
        op.message = std::move(message);
        op.signature = std::move(signature);
        op.frameOffset = std::move(frameOffset);
        op.absolute = std::move(absolute);
        return op;
    }
    static FigmaCommentOp removeLocal(QString filename, QString commentId)
    {
        FigmaCommentOp op;
        op.kind = Kind::removeLocal;
        op.filename = std::move(filename);
        op.commentId = std::move(commentId);
        return op;
    }

    bool operator==(const FigmaCommentOp&) const = default;
};

}  // namespace zembra
