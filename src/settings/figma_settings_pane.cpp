/*
 * Builds the page where the Figma personal access token is entered, tested and forgotten, above a
 * footer that lists the scopes the token needs and links to where tokens are made. The token is
 * written to env_.auth when Return is pressed, when the field loses focus, and before each test;
 * forgetting clears both the keyring and the field. Pane state lives in testing_, status_,
 * statusIsError_ and hasStoredToken_. Every change runs refresh, which derives the forget row's
 * visibility, the Test button's text and enabled state, and the status line from that state. The
 * Environment hooks are given defaults in the constructor, so callers replace only the ones they
 * need.
 */
#include "settings/figma_settings_pane.h"

#include "figma/figma_account_cache.h"
#include "figma/figma_api.h"
#include "figma/figma_sync_error.h"
#include "platform/transport_error.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace zembra {

// One line of text, cut at the tail with an ellipsis when it does not fit.
class StatusLine : public QWidget {
public:
    explicit StatusLine(QWidget* parent) : QWidget(parent)
    {
        // Expanding lets the line take the rest of the connection row, and paintEvent then elides
        // the text to whatever width it gets.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // Drawn in the palette's `role` as it is when painted, so it follows the theme.
    void setText(const QString& text, QPalette::ColorRole role)
    {
        text_ = text;
        role_ = role;
        // sizeHint depends on the text, so the layout is told to ask again before the repaint.
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }

    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
    }
    // A zero minimum width lets the layout shrink the line below its text width, and paintEvent
    // then cuts the text with an ellipsis.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(role_));
        // The text is elided to the widget's current width at each paint, so a long account handle
        // ends in an ellipsis rather than being clipped.
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }

private:
    QString text_;
    QPalette::ColorRole role_ = QPalette::PlaceholderText;
};

namespace {

// A flat button drawn as a link in the pane's link colour. The colour is written out, and
// written anew when the pane's palette changes: a style sheet's palette(link) is read once, and
// would keep the light theme's link on a dark window.
class LinkButton : public QPushButton {
public:
    LinkButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // Takes the parent's link colour at construction, so parent must not be null; the pane's
        // changeEvent keeps the colour current afterwards.
        setLinkColor(parent->palette().color(QPalette::Link));
    }

    void setLinkColor(const QColor& link)
    {
        // name() gives the colour as #rrggbb for the style sheet.
        setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }").arg(link.name()));
    }
};

QPushButton* linkButton(const QString& title, QWidget* parent) { return new LinkButton(title, parent); }

// Spaces and tabs only: a token of blanks cannot be tested.
bool isBlank(const QString& text)
{
    // Empty text counts as blank too, so an empty field also disables Test.
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

}  // namespace

// Delegates with a default Environment, whose null hooks the other constructor fills in.
FigmaSettingsPane::FigmaSettingsPane(QWidget* parent) : FigmaSettingsPane(Environment{}, parent) {}

FigmaSettingsPane::FigmaSettingsPane(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment))
{
    // Each hook left null gets the default behaviour, so later code calls the hooks without
    // checking them.
    if (!env_.makeApi)
        env_.makeApi = [](const QString& token) { return std::make_unique<FigmaAPI>(token); };
    if (!env_.tokenChanged)
        env_.tokenChanged = [] { FigmaAccountCache::shared().reset(); };
    if (!env_.openUrl)
        env_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    // Read once here: the field starts with the stored token, and hasStoredToken_ must be set
    // before the first refresh shows or hides the forget row.
    const std::optional<QString> stored = env_.auth.token();
    hasStoredToken_ = stored.has_value();

    auto* outer = new QVBoxLayout(this);
    auto* section = new QFrame(this);
    section->setFrameShape(QFrame::StyledPanel);
    form_ = new QFormLayout(section);

    tokenField_ = new QLineEdit(stored.value_or(QString()), section);
    tokenField_->setObjectName(QStringLiteral("tokenField"));
    tokenField_->setEchoMode(QLineEdit::Password);
    // The filter catches the field's FocusOut, which saves the token as the user leaves the field.
    tokenField_->installEventFilter(this);
    form_->addRow(tr("Personal access token"), tokenField_);

    auto* forgetRow = new QWidget(section);
    auto* forgetLayout = new QHBoxLayout(forgetRow);
    forgetLayout->setContentsMargins(0, 0, 0, 0);
    forgetLayout->addStretch();
    forgetButton_ = linkButton(tr("Forget token"), forgetRow);
    forgetButton_->setObjectName(QStringLiteral("forgetButton"));
    forgetButton_->setToolTip(tr("Remove the stored token from the keyring"));
    forgetLayout->addWidget(forgetButton_);
    // The row index is taken before addRow, so refresh can hide the row through setRowVisible
    // without holding the row widget.
    forgetRow_ = form_->rowCount();
    form_->addRow(forgetRow);

    auto* connection = new QWidget(section);
    auto* connectionLayout = new QHBoxLayout(connection);
    connectionLayout->setContentsMargins(0, 0, 0, 0);
    connectionLayout->setSpacing(8);
    testButton_ = new QPushButton(section);
    testButton_->setObjectName(QStringLiteral("testButton"));
    connectionLayout->addWidget(testButton_, 0, Qt::AlignVCenter);
    statusLine_ = new StatusLine(connection);
    statusLine_->setObjectName(QStringLiteral("statusLine"));
    connectionLayout->addWidget(statusLine_, 1, Qt::AlignVCenter);
    form_->addRow(tr("Connection"), connection);
    outer->addWidget(section);

    auto* footer = new QVBoxLayout;
    footer->setSpacing(6);
    auto* intro = new QLabel(tr("Create a token in Figma → Settings → Security → Personal access tokens, with these scopes:"), this);
    intro->setWordWrap(true);
    footer->addWidget(intro);
    auto* scopes = new QVBoxLayout;
    scopes->setSpacing(2);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // One point smaller than the pane's font but never below 1. For example, 13 pt gives 12 pt,
    // and a pixel-sized font, whose pointSizeF is -1, gives 1.
    mono.setPointSizeF(std::max(1.0, font().pointSizeF() - 1));
    for (const QString& scope : requiredScopes()) {
        auto* label = new QLabel(scope, this);
        label->setFont(mono);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        scopes->addWidget(label);
    }
    footer->addLayout(scopes);
    auto* openSettings = linkButton(tr("Open Figma settings"), this);
    openSettings->setObjectName(QStringLiteral("openFigmaSettingsButton"));
    footer->addWidget(openSettings, 0, Qt::AlignLeft);
    auto* usage = new QLabel(tr("Zembra uses the token to publish your comment pins into the linked Figma file."), this);
    usage->setWordWrap(true);
    footer->addWidget(usage);
    outer->addLayout(footer);
    outer->addStretch();

    // Return saves the token, and every edit refreshes so the Test button follows whether the
    // field is blank.
    connect(tokenField_, &QLineEdit::returnPressed, this, [this] { persistIfPresent(); });
    connect(tokenField_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(forgetButton_, &QPushButton::clicked, this, [this] { forgetToken(); });
    connect(testButton_, &QPushButton::clicked, this, [this] { test(); });
    connect(openSettings, &QPushButton::clicked, this, [this] { env_.openUrl(tokenSettingsURL()); });
    // Sets the initial button text and enabled state and the forget row's visibility.
    refresh();
}

QUrl FigmaSettingsPane::tokenSettingsURL() { return QUrl(QStringLiteral("https://www.figma.com/settings")); }

QStringList FigmaSettingsPane::requiredScopes()
{
    // Reading a file's comments needs its own scope besides the one that posts and deletes them.
    return {QStringLiteral("current_user:read"), QStringLiteral("file_content:read"),
            QStringLiteral("file_comments:read"), QStringLiteral("file_comments:write")};
}

// The raw field text, untrimmed, unlike what persistIfPresent stores.
QString FigmaSettingsPane::token() const { return tokenField_->text(); }

void FigmaSettingsPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // findChildren searches all descendants, so both the forget link inside its row and the
        // footer link are reached; the cast skips plain buttons such as Test.
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (auto* link = dynamic_cast<LinkButton*>(button))
                link->setLinkColor(palette().color(QPalette::Link));
        }
    }
}

bool FigmaSettingsPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tokenField_ && event->type() == QEvent::FocusOut)
        persistIfPresent();
    // Returns the base result, so the focus change still reaches the field.
    return QWidget::eventFilter(watched, event);
}

// Returns false only when the keyring refuses a write; an empty field or an unchanged token counts
// as success with nothing written.
bool FigmaSettingsPane::persistIfPresent()
{
    const QString trimmed = tokenField_->text().trimmed();
    // An emptied field is not treated as forgetting; only the Forget link removes the stored
    // token.
    if (trimmed.isEmpty())
        return true;
    const std::optional<QString> stored = env_.auth.token();
    // Skipping an unchanged token also skips tokenChanged, so leaving the field without editing it
    // keeps the shared account cache.
    if (stored && *stored == trimmed)
        return true;
    if (!env_.auth.setToken(trimmed)) {
        // After a failed write, the flag is read again from the keyring, so the forget row matches
        // what the keyring now holds.
        hasStoredToken_ = env_.auth.token().has_value();
        setStatus(tr("Couldn't save the token to the keyring"), true);
        return false;
    }
    hasStoredToken_ = true;
    setStatus(tr("Saved"), false);
    // Called after the status is set, once the keyring holds the new token.
    env_.tokenChanged();
    return true;
}

void FigmaSettingsPane::forgetToken()
{
    // An empty token asks the keyring to remove the entry; on failure, the field keeps its text.
    if (!env_.auth.setToken(QString())) {
        hasStoredToken_ = env_.auth.token().has_value();
        setStatus(tr("Couldn't remove the token from the keyring"), true);
        return;
    }
    // Clearing the field fires textChanged, whose refresh disables Test.
    tokenField_->clear();
    hasStoredToken_ = false;
    setStatus(tr("Token forgotten"), false);
    env_.tokenChanged();
}

void FigmaSettingsPane::test()
{
    // A second click while a test runs, or a click with a blank field, does nothing.
    if (testing_ || isBlank(tokenField_->text()))
        return;
    // A token the keyring refused is not tested: its failure line must stay visible.
    if (!persistIfPresent())
        return;
    testing_ = true;
    // No status is shown while testing: with testing_ set, refresh hides the line, shows Testing…
    // and disables the button.
    setStatus(std::nullopt, false);
    // The trimmed text is what was stored, so it is what gets tested.
    env_.makeApi(tokenField_->text().trimmed())
        ->me()
        .then(this,
              [this](const FigmaAccount& account) {
                  testing_ = false;
                  setStatus(tr("Connected as ") + account.handle, false);
              })
        .onFailed(this, [this](const FigmaAPIError& error) {
            // Failures are matched by exception type in the order written: API errors first, then
            // transport errors, then anything else. Every branch clears testing_, so Test becomes
            // usable again.
            testing_ = false;
            setStatus(failureText(error), true);
        })
        .onFailed(this, [this](const TransportError&) {
            testing_ = false;
            setStatus(tr("Couldn't reach Figma"), true);
        })
        .onFailed(this, [this] {
            testing_ = false;
            setStatus(tr("Figma sent an answer Zembra can't read"), true);
        });
}

QString FigmaSettingsPane::failureText(const FigmaAPIError& error)
{
    // Rate limiting is checked before the status code, so a rate-limited answer gets the retry
    // text whatever its code.
    if (error.isRateLimit())
        return FigmaSyncError::rateLimited(error.retryAfter()).text();
    // For example, 401 or 403 means the token is refused, 503 gives "trouble (status 503)", and
    // 404 gives "answered with status 404".
    if (error.kind() == FigmaAPIError::Kind::status) {
        if (error.code() == 401 || error.code() == 403)
            return tr("Figma refused the token");
        if (error.code() >= 500 && error.code() <= 599)
            return tr("Figma is having trouble (status %1); try again later").arg(error.code());
        return tr("Figma answered with status %1").arg(error.code());
    }
    // Any other kind of API error is reported as an unreadable answer.
    return tr("Figma sent an answer Zembra can't read");
}

void FigmaSettingsPane::setStatus(std::optional<QString> text, bool isError)
{
    // Every status change goes through refresh, so the line's text and colour update together.
    status_ = std::move(text);
    statusIsError_ = isError;
    refresh();
}

void FigmaSettingsPane::refresh()
{
    // The forget row appears only while a token is believed to be stored.
    form_->setRowVisible(forgetRow_, hasStoredToken_);
    testButton_->setText(testing_ ? tr("Testing…") : tr("Test"));
    testButton_->setEnabled(!testing_ && !isBlank(tokenField_->text()));
    statusLine_->setVisible(status_.has_value());
    // BrightText marks errors and PlaceholderText marks other messages; the colour is read from
    // the palette at paint time.
    statusLine_->setText(status_.value_or(QString()), statusIsError_ ? QPalette::BrightText : QPalette::PlaceholderText);
}

}  // namespace zembra
