#pragma once

#include "storage/file_identity.h"
#include "storage/thumbnail_cache.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace zembra {

// The tile every strip of screens shows: a phone-shaped card with the screen's picture, a
// play symbol and a duration badge for clips, and a comment-count badge. The picture comes
// from the memory cache at once when it is there; otherwise it is made in the background
// (sidecar, then a new thumbnail, then the whole file) while a placeholder shows; a file no
// picture can be made of shows a broken mark instead, and a clip of sound alone a mark of sound
// with its length. Pictures
// are scaled in the background to the tile's pixels and cached at that size; the tile keeps
// its card drawn once, so painting it while a list scrolls is a plain copy.
class PhoneThumbnail : public QWidget {
    Q_OBJECT
public:
    // Where pictures and clip durations come from; both run off the main thread.
    struct Loader {
        std::function<QImage(const QString& path)> picture;
        std::function<std::optional<QString>(const QString& path)> duration;
    };
    static Loader defaultLoader();

    static constexpr double phoneAspect = 9.0 / 19.5;
    static constexpr double clipFrameSeconds = 0.1;
    static constexpr int fadeMilliseconds = 220;

    // `height` is the picture's height; `aspect` (width ÷ height) fixes the width, otherwise
    // the picture's own proportions do once it is there.
    PhoneThumbnail(const QString& imagePath, double height, std::optional<double> aspect, int commentCount,
                   QWidget* parent = nullptr, ThumbnailCache& cache = ThumbnailCache::shared(),
                   Loader loader = defaultLoader());

    const QString& imagePath() const { return imagePath_; }
    // What the tile's picture is cached under: the identity of the file's bytes (the path when
    // it can't be read). The identity is read when the tile is given its path or reloaded.
    const QString& key() const { return key_; }
    // The identity of the file shown, as read then.
    const std::optional<FileIdentity>& identity() const { return identity_; }
    static QString cacheKey(const QString& path);
    static QString cacheKey(const QString& path, const std::optional<FileIdentity>& identity);
    // Shows another screen, as a tile made for it would: its cached picture or a placeholder.
    void setImagePath(const QString& path);
    // Takes the picture of the same path again, after the file was rewritten or renamed; a file
    // that still holds the same bytes keeps its picture.
    void reload();
    int commentCount() const { return commentCount_; }
    void setCommentCount(int count);

    // The picture shown, fitted to the tile's pixels (a larger cached one is used as it is).
    QImage image() const { return image_; }
    std::optional<QString> duration() const { return duration_; }
    // A ".mov" file with a picture track (as far as is known yet: the name's word until the
    // file was looked into). A broken one shows no play symbol.
    bool isClip() const;
    // No picture could be made of the file shown: its card says so instead of waiting.
    bool isBroken() const { return broken_; }
    // The file shown is a clip of sound alone: its card shows a mark of sound and its length,
    // and says it has no picture when pointed at.
    bool hasNoPicture() const { return soundOnly_; }
    bool isFading() const;
    // A picture is being made for the screen shown.
    bool isLoading() const { return loading_; }

    // The picture's width: height × (aspect, else the picture's, else a phone's proportions).
    double tileWidth() const;
    // With the 1-point border on every side.
    QSizeF tileSize() const;
    QSize sizeHint() const override;

    // The picture for a screen file, made off the main thread: a clip's frame at 0.1 s fitted
    // into 400 × 900; for a still its sidecar, else a new thumbnail, else the whole file.
    static QImage load(const QString& path);
    // "m:ss" of a clip's length (ClipWording::length); absent when unknown or under one second.
    static std::optional<QString> videoDuration(const QString& path);
    // `picture` scaled down to fit `frame` (device pixels; a zero width leaves the width free),
    // never enlarged; an opaque one in three bytes a pixel.
    static QImage fitted(const QImage& picture, QSize frame);

Q_SIGNALS:
    void imageChanged();
    void durationChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startLoading();
    void loadDuration(const QString& path);
    void setSoundOnly(bool on);
    void takePicture(const QString& path, const QImage& picture, double aspect);
    void updateSize();
    // The frame the picture fills, in device pixels (width 0 while the picture decides it).
    QSize pictureFrame() const;
    bool wantsSharperPicture() const;
    const QImage& face();

    ThumbnailCache& cache_;
    Loader loader_;
    QString imagePath_;
    std::optional<FileIdentity> identity_;
    QString key_;
    double height_;
    std::optional<double> aspect_;
    int commentCount_;
    QImage image_;
    double imageAspect_ = 0;  // the screen's own proportions, before fitting
    bool clip_ = false;
    bool broken_ = false;
    bool soundOnly_ = false;
    std::optional<QString> duration_;
    bool loading_ = false;  // a picture load for the path shown is under way
    // Counts the screens shown; loads made for an earlier one are skipped or set aside.
    std::shared_ptr<std::atomic<quint64>> shown_ = std::make_shared<std::atomic<quint64>>(0);
    bool reloaded_ = false;  // a cached picture too small for this tile was made again
    // The card with its picture, drawn when picture, size or scheme change.
    QImage face_;
    qint64 faceSource_ = 0;
    QRgb faceEdge_ = 0;
    QSize faceSize_;
    QVariantAnimation* fade_;
};

}  // namespace zembra
