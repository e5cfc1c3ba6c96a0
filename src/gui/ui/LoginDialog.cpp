/*
 * Builds a frameless modal login dialog whose height follows the wrapped message and whether a
 * domain row is needed. Fields, the remember box and an OK/Cancel panel are placed by fixed pixel
 * arithmetic on a titled skin background. accept copies the fields into login_ and reject drops
 * it; both clear the password box before closing.
 */
#include "gui/ui/LoginDialog.h"

#include "gui/ui/DialogFrame.h"
#include "gui/ui/ImageButton.h"
#include "gui/ui/Palette.h"
#include "gui/ui/Skin.h"
#include "gui/ui/Surface.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tavelin::gui {

namespace {

// Pixel sizes: dialog width, title strip height, outer margin, label column and row pitch.
constexpr int kWidth = 380;
constexpr int kStrip = 22;
constexpr int kMargin = 16;
constexpr int kLabelWidth = 90;
constexpr int kRow = 26;

QLabel* label(const QString& text, QWidget* parent, const QRect& r) {
    auto* l = new QLabel(text, parent);
    l->setFont(Palette::sans(9));
    l->setStyleSheet("color: rgb(192,255,255); background: transparent;");
    l->setGeometry(r);
    return l;
}

QLineEdit* field(const QString& name, QWidget* parent, const QRect& r) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    f->setFont(Palette::sans(9));
    f->setStyleSheet(Palette::fieldStyle());
    f->setGeometry(r);
    return f;
}

} // namespace

LoginDialog::LoginDialog(QWidget* parent, const LoginRequest& request)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("LoginDialog");
    const QString title = QStringLiteral("Login");
    setWindowTitle(title);
    setModal(true);

    // On a retry the message starts by saying that the earlier try was refused.
    QString text = request.retry ? QStringLiteral("The login was refused. ") : QString();
    text += QStringLiteral("Network share %1 needs a login.")
                .arg(QString::fromStdString(request.share));
    const int textWidth = kWidth - 2 * kMargin;
    const QFontMetrics metrics(Palette::sans(9));
    // Word-wrapped height of the message at the inner width of 348 pixels; the 2000-pixel box only
    // bounds the measure.
    const int textHeight =
        metrics.boundingRect(QRect(0, 0, textWidth, 2000), Qt::TextWordWrap, text).height();
    const int rows = request.needsDomain ? 3 : 2;
    const int fieldsTop = kStrip + kMargin + textHeight + 10;
    const int rememberTop = fieldsTop + rows * kRow + 4;
    const int panelTop = rememberTop + kRow + 6;
    // Example with one 15-pixel text line and no domain: fieldsTop 22+16+15+10 = 63, rememberTop
    // 63+52+4 = 119, panelTop 119+26+6 = 151, height 151+42 = 193. The 42 holds a 20-pixel row, 12
    // more pixels and 10 below, which covers the 32-pixel panel.
    const int height = panelTop + 20 + 12 + 10;
    setFixedSize(kWidth, height);

    auto* background = new Surface(Skin::titledBackground(kWidth, height, title), this);
    background->setObjectName("Background");
    background->setGeometry(0, 0, kWidth, height);
    auto* message =
        label(text, background, QRect(kMargin, kStrip + kMargin, textWidth, textHeight));
    message->setObjectName("Text");
    message->setWordWrap(true);

    const int fieldLeft = kMargin + kLabelWidth;
    const int fieldWidth = kWidth - fieldLeft - kMargin;
    int y = fieldsTop;
    label("User:", background, QRect(kMargin, y, kLabelWidth, 20));
    user_ = field("User", background, QRect(fieldLeft, y, fieldWidth, 20));
    user_->setText(QString::fromStdString(request.user));
    y += kRow;
    if (request.needsDomain) {
        label("Domain:", background, QRect(kMargin, y, kLabelWidth, 20));
        // Without a domain row domain_ stays null; accept checks for that.
        domain_ = field("Domain", background, QRect(fieldLeft, y, fieldWidth, 20));
        domain_->setText(QString::fromStdString(request.domain));
        y += kRow;
    }
    label("Password:", background, QRect(kMargin, y, kLabelWidth, 20));
    password_ = field("Password", background, QRect(fieldLeft, y, fieldWidth, 20));
    password_->setEchoMode(QLineEdit::Password);
    remember_ = new QCheckBox(QStringLiteral("Remember this password"), background);
    remember_->setObjectName("Remember");
    remember_->setFont(Palette::sans(9));
    remember_->setStyleSheet(Palette::checkStyle(Palette::checkBack()));
    remember_->setGeometry(fieldLeft, rememberTop, fieldWidth, 20);
    remember_->setEnabled(request.canRemember);

    constexpr int kButtonWidth = 76;
    constexpr int kGap = 8;
    // 172 pixels: two 76-pixel buttons, an 8-pixel gap and 6 pixels on each side, set against the
    // right margin.
    const int panelWidth = 2 * kButtonWidth + kGap + 12;
    auto* panel = Surface::panel(
        "Image1", QRect(kWidth - kMargin - panelWidth, panelTop, panelWidth, 32), background);
    ok_ = ImageButton::skinned("BOK", "OK", QRect(6, 6, kButtonWidth, 20), panel);
    cancel_ = ImageButton::skinned("BCancel", "Cancel",
                                   QRect(6 + kButtonWidth + kGap, 6, kButtonWidth, 20), panel);
    connect(ok_, &ImageButton::releasedUp, this, &LoginDialog::accept);
    connect(cancel_, &ImageButton::releasedUp, this, &LoginDialog::reject);

    (user_->text().isEmpty() ? user_ : password_)->setFocus();
    DialogFrame::add(this);
    // Centres over the parent only when the parent is on screen; otherwise the position is left to
    // Qt.
    if (parent != nullptr && parent->isVisible()) {
        move(parent->frameGeometry().center() - rect().center());
    }
}

void LoginDialog::accept() {
    Login login;
    login.user = user_->text().toStdString();
    login.domain = domain_ != nullptr ? domain_->text().toStdString() : std::string();
    login.password = password_->text().toStdString();
    // A disabled box never asks to remember, even if it was checked.
    login.remember = remember_->isEnabled() && remember_->isChecked();
    login_ = std::move(login);
    // Cleared after the copy, so the field no longer holds the password once the dialog closes.
    password_->clear();
    QDialog::accept();
}

void LoginDialog::reject() {
    // Cancel leaves login() empty, even after an earlier accept.
    login_.reset();
    password_->clear();
    QDialog::reject();
}

void LoginDialog::keyPressEvent(QKeyEvent* e) {
    // Return or Enter accepts from any focused field. Other keys, Escape among them, go to
    // QDialog, whose Escape calls reject.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace tavelin::gui
