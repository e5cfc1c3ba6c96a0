/*
 * Tests the login dialog by running it modally, as the window does, and answering it from a
 * zero-delay timer queued before exec, so the answer comes once the dialog's event loop is
 * running. request builds one fixed share, user and domain and varies only whether a domain is
 * asked and whether the server can remember. answer returns whatever login the dialog holds after
 * exec ends.
 */
#include "gui/ui/LoginDialog.h"

#include "gui/ui/ImageButton.h"
#include "tests/gui/MouseEvents.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

using namespace tavelin;
using namespace tavelin::gui;
using namespace tavelin::test;

class LoginDialogTest : public QObject {
    Q_OBJECT

  private:
    static LoginRequest request(bool needsDomain, bool canRemember) {
        LoginRequest r;
        r.share = "//nas/docs";
        r.user = "bob";
        r.domain = "WORKGROUP";
        r.needsDomain = needsDomain;
        r.canRemember = canRemember;
        return r;
    }

    // Runs the dialog as the window does (modal, exec) and lets `act` answer it.
    static std::optional<Login> answer(const LoginRequest& r,
                                       const std::function<void(LoginDialog&)>& act) {
        LoginDialog dialog(nullptr, r);
        // The lambda holds dialog and act by reference; both outlive exec, which returns only
        // after act has closed the dialog.
        QTimer::singleShot(0, &dialog, [&dialog, &act] { act(dialog); });
        dialog.exec();
        // Read after exec returns: empty when the dialog was rejected.
        return dialog.login();
    }

  private slots:
    // OK hands over what was typed; "Remember this password" asks for the keyring only when
    // the server can keep it.
    void okGivesTheTypedLogin_data() {
        QTest::addColumn<bool>("needsDomain");
        QTest::addColumn<bool>("canRemember");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("remembered");
        QTest::newRow("smbWithDomainRemembered") << true << true << "WORK" << true;
        // No domain field is shown, so the login's domain is expected empty even though the
        // request carried "WORKGROUP".
        QTest::newRow("noDomainAsked") << false << true << "" << true;
        // The box is ticked in this row too, yet remember must come back false.
        QTest::newRow("serverCannotRemember") << true << false << "WORK" << false;
    }
    void okGivesTheTypedLogin() {
        QFETCH(bool, needsDomain);
        QFETCH(bool, canRemember);
        QFETCH(QString, domain);
        QFETCH(bool, remembered);
        const auto login = answer(request(needsDomain, canRemember), [&](LoginDialog& d) {
            QCOMPARE(d.userField()->text(), QString("bob"));
            QCOMPARE(d.domainField() != nullptr, needsDomain);
            QCOMPARE(d.passwordField()->echoMode(), QLineEdit::Password);
            d.userField()->setText("alice");
            if (d.domainField() != nullptr) {
                d.domainField()->setText("WORK");
            }
            d.passwordField()->setText("s3cret word");
            // Ticked in every row, so only canRemember decides the expected remember value.
            d.rememberBox()->setChecked(true);
            click(d.okButton());
        });
        QVERIFY(login.has_value());
        QCOMPARE(QString::fromStdString(login->user), QString("alice"));
        QCOMPARE(QString::fromStdString(login->domain), domain);
        QCOMPARE(QString::fromStdString(login->password), QString("s3cret word"));
        QCOMPARE(login->remember, remembered);
    }

    // Cancel and Escape give no login, whatever was typed: the run then fails "needs a login".
    void cancelOrEscapeGivesNone_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancelButton") << false;
        QTest::newRow("escapeKey") << true;
    }
    void cancelOrEscapeGivesNone() {
        QFETCH(bool, escape);
        const auto login = answer(request(true, true), [&](LoginDialog& d) {
            // A password is typed first, so the test shows that cancelling drops it and does not
            // hand it over.
            d.passwordField()->setText("typed but cancelled");
            if (escape) {
                QTest::keyClick(&d, Qt::Key_Escape);
            } else {
                click(d.cancelButton());
            }
        });
        QVERIFY(!login.has_value());
    }

    void enterInThePasswordFieldIsOk() {
        const auto login = answer(request(false, false), [](LoginDialog& d) {
            d.passwordField()->setText("pw");
            // Return is sent to the dialog itself, not to the OK button, and still accepts with
            // the typed password.
            QTest::keyClick(&d, Qt::Key_Return);
        });
        QVERIFY(login.has_value());
        QCOMPARE(QString::fromStdString(login->password), QString("pw"));
    }
};

QTEST_MAIN(LoginDialogTest)
#include "LoginDialogTest.moc"
