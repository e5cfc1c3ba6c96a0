#pragma once

#include "core/net/LoginRequest.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace tavelin::gui {

class ImageButton;

// The window's skinned login for a network share that asks for one: user, domain, password
// and "Remember this password" (kept by the desktop's keyring). OK gives the login, Cancel (or
// Escape) none, which fails the run "network share ... needs a login".
class LoginDialog : public QDialog {
    Q_OBJECT
  public:
    LoginDialog(QWidget* parent, const LoginRequest& request);

    // The login typed; none after Cancel.
    std::optional<Login> login() const { return login_; }

    QLineEdit* userField() const { return user_; }
    QLineEdit* domainField() const { return domain_; }
    QLineEdit* passwordField() const { return password_; }
    QCheckBox* rememberBox() const { return remember_; }
    ImageButton* okButton() const { return ok_; }
    ImageButton* cancelButton() const { return cancel_; }

    void accept() override;
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    QLineEdit* user_ = nullptr;
    QLineEdit* domain_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* remember_ = nullptr;
    ImageButton* ok_ = nullptr;
    ImageButton* cancel_ = nullptr;
    std::optional<Login> login_;
};

} // namespace tavelin::gui
