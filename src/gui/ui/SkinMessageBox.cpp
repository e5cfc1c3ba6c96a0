#include "gui/ui/SkinMessageBox.h"

#include "gui/ui/DialogFrame.h"
#include "gui/ui/ImageButton.h"
#include "gui/ui/Palette.h"
#include "gui/ui/Skin.h"
#include "gui/ui/Surface.h"

#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

namespace tavelin::gui {

namespace {

constexpr int kStrip = 22;
constexpr int kMargin = 16;
constexpr int kIcon = 32;
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 20;
constexpr int kButtonGap = 8;

struct ButtonFace {
    int code;
    const char* name;
    const char* label;
};

// In the order they stand, left to right.
constexpr ButtonFace kFaces[] = {{MessageBoxes::Ok, "BOK", "OK"},
                                 {MessageBoxes::Yes, "BYes", "Yes"},
                                 {MessageBoxes::No, "BNo", "No"},
                                 {MessageBoxes::Retry, "BRetry", "Retry"},
                                 {MessageBoxes::Cancel, "BCancel", "Cancel"}};

QString iconKind(MessageBoxes::Icon icon) {
    switch (icon) {
    case MessageBoxes::Icon::Critical:
        return "critical";
    case MessageBoxes::Icon::Exclamation:
        return "exclamation";
    case MessageBoxes::Icon::Information:
        return "information";
    case MessageBoxes::Icon::None:
        break;
    }
    return {};
}

} // namespace

SkinMessageBox::SkinMessageBox(QWidget* parent, MessageBoxes::Icon icon, const QString& title,
                               const QString& text, int buttons, int defaultButton)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("MessageBox");
    // Without a title of its own a box shows the program's.
    const QString shownTitle = title.isEmpty() ? QStringLiteral("Tavelin") : title;
    setWindowTitle(shownTitle);
    setModal(true);

    std::vector<ButtonFace> faces;
    for (const auto& f : kFaces) {
        if ((buttons & f.code) != 0) {
            faces.push_back(f);
        }
    }
    if (faces.empty()) {
        faces.push_back(kFaces[0]);
    }
    const int row = static_cast<int>(faces.size()) * (kButtonWidth + kButtonGap) - kButtonGap;

    // The text wraps at a width that suits it; the box grows downwards for a long one.
    const QString kind = iconKind(icon);
    const int textLeft = kMargin + (kind.isEmpty() ? 0 : kIcon + 12);
    const QFont font = Palette::sans(9);
    const QFontMetrics metrics(font);
    int textWidth = 0;
    for (const QString& line : text.split('\n')) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    }
    textWidth = std::clamp(textWidth + 4, std::max(row - textLeft + kMargin, 200), 440);
    const QRect measured =
        metrics.boundingRect(QRect(0, 0, textWidth, 2000), Qt::TextWordWrap, text);
    const int textHeight = std::max(measured.height(), kind.isEmpty() ? 0 : kIcon);
    const int width = textLeft + textWidth + kMargin;
    const int panelTop = kStrip + kMargin + textHeight + kMargin;
    const int height = panelTop + kButtonHeight + 12 + 10;
    setFixedSize(width, height);

    auto* background = new Surface(Skin::titledBackground(width, height, shownTitle), this);
    background->setObjectName("Background");
    background->setGeometry(0, 0, width, height);
    if (!kind.isEmpty()) {
        auto* picture = new QLabel(background);
        picture->setObjectName("Icon");
        picture->setPixmap(Skin::messageIcon(kind, kIcon));
        picture->setGeometry(kMargin, kStrip + kMargin, kIcon, kIcon);
    }
    text_ = new QLabel(text, background);
    text_->setObjectName("Text");
    text_->setFont(font);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setStyleSheet("color: rgb(192,255,255); background: transparent;");
    text_->setGeometry(textLeft, kStrip + kMargin, textWidth, textHeight);

    // The buttons on a panel at the bottom right, as on the main window.
    const int panelWidth = row + 12;
    auto* panel = Surface::panel(
        "Image1", QRect(width - kMargin - panelWidth, panelTop, panelWidth, kButtonHeight + 12),
        background);
    int x = 6;
    for (const auto& f : faces) {
        auto* b =
            ImageButton::skinned(f.name, f.label, QRect(x, 6, kButtonWidth, kButtonHeight), panel);
        x += kButtonWidth + kButtonGap;
        buttons_.emplace_back(f.code, b);
        connect(b, &ImageButton::releasedUp, this, [this, code = f.code] { choose(code); });
    }
    // Entering a button or crossing the background puts the others to rest.
    for (const auto& [code, b] : buttons_) {
        connect(b, &ImageButton::hovered, this, [this, b] {
            for (const auto& [otherCode, other] : buttons_) {
                if (other != b) {
                    other->toRest();
                }
            }
        });
    }
    for (Surface* s : {background, panel}) {
        connect(s, &Surface::crossed, this, [this] {
            for (const auto& [code, b] : buttons_) {
                b->toRest();
            }
        });
    }
    default_ = button(defaultButton) != nullptr ? defaultButton : buttons_.front().first;
    button(default_)->setFocus();
    DialogFrame::add(this);
    if (parent != nullptr && parent->isVisible()) {
        move(parent->frameGeometry().center() - rect().center());
    }
}

ImageButton* SkinMessageBox::button(int which) const {
    for (const auto& [code, b] : buttons_) {
        if (code == which) {
            return b;
        }
    }
    return nullptr;
}

int SkinMessageBox::escapeButton() const {
    for (int code : {MessageBoxes::Cancel, MessageBoxes::No}) {
        if (button(code) != nullptr) {
            return code;
        }
    }
    return buttons_.size() == 1 ? buttons_.front().first : 0;
}

void SkinMessageBox::choose(int which) {
    chosen_ = which;
    done(which);
}

void SkinMessageBox::reject() {
    // Escape, or the window closed by other means: the cancelling button, if the box has one.
    const int escape = escapeButton();
    if (escape != 0) {
        choose(escape);
    }
}

void SkinMessageBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A focused button acts on its own key press; elsewhere Enter is the default button.
        choose(default_);
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace tavelin::gui
