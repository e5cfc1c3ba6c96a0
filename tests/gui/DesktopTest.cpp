// The desktop program as a person uses it: keyboard, texts that fit, the lock's look, a first
// start, Remove, the task dialog, the About links, and the program-level starts (help, no
// display, one program per user).
#include "gui/run/RunController.h"
#include "gui/selection/SelectionController.h"
#include "gui/shell/SingleInstance.h"
#include "gui/tasks/TaskController.h"
#include "gui/tasks/TaskHistory.h"
#include "gui/tasks/TaskInput.h"
#include "gui/tray/TrayController.h"
#include "gui/ui/DirList.h"
#include "gui/ui/DriveBox.h"
#include "gui/ui/FileList.h"
#include "gui/ui/FittingLabel.h"
#include "gui/ui/FrmAbout.h"
#include "gui/ui/ImageButton.h"
#include "gui/ui/LockPair.h"
#include "gui/ui/Palette.h"
#include "gui/ui/SkinMessageBox.h"
#include "gui/ui/StatusLine.h"
#include "tests/gui/GuiFixture.h"
#include "tests/gui/MouseEvents.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavelin;
using namespace tavelin::test;

namespace {

// Writes a task straight into the fixture's task database: source under the fixture tree,
// destination out/<name>, interval 15 minutes. The grid shows the task only after refreshTaskGrid.
// QVERIFY here returns only from this helper, so a failed store is recorded but the caller carries
// on.
void addTask(GuiFixture& f, const std::string& name, const std::string& source) {
    auto store = TaskStore::open(f.tree.path("db/tasks.db"));
    TaskRecord r;
    r.task_name = name;
    r.task_source = f.tree.path(source);
    r.task_destination = f.tree.path("out/" + name);
    r.task_interval = "00:15";
    QVERIFY(store && store->addTask(r, at("10.03.2026 09:00:00")));
}

// Keyboard focus, Tab and grabbed focus marks only behave as they do for a user in an active
// window, hence the wait for activation.
void activate(QWidget* window) {
    window->show();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

// Unlocks, chooses the two folders and locks again, as a user does before Run.
void selectFolders(GuiFixture& f, const std::string& source, const std::string& destination) {
    // setPath is called between the two toggles, while the selection is unlocked.
    f.window->selection().toggleLock();
    f.c().Dir1->setPath(QString::fromStdString(f.tree.path(source)));
    f.c().Dir2->setPath(QString::fromStdString(f.tree.path(destination)));
    f.window->selection().toggleLock();
}

// The text fits its box when it is no wider than the box's room.
bool fits(const QFont& font, const QString& text, int room) {
    // horizontalAdvance is the text's width in pixels in that font. The caller passes the room,
    // usually the box's width minus its frame or padding.
    return QFontMetrics(font).horizontalAdvance(text) <= room;
}

// The caller owns the returned process. TAVELIN_GUI_PATH is a macro naming the program to start.
QProcess* startProgram(const QStringList& args, const QProcessEnvironment& env) {
    auto* p = new QProcess;
    p->setProcessEnvironment(env);
    p->start(TAVELIN_GUI_PATH, args);
    return p;
}

// Pixels of one colour in an image (or in a part of it).
int countColour(const QImage& image, const QColor& colour, QRect part = QRect()) {
    // A null rect means the whole image. Any part is clipped to the image, so pixel() is never
    // asked for a point outside it.
    if (part.isNull()) {
        part = image.rect();
    }
    part &= image.rect();
    int n = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            // The colour must match exactly; an anti-aliased pixel in a near shade does not count.
            n += QColor(image.pixel(x, y)) == colour ? 1 : 0;
        }
    }
    return n;
}

// The control with the keyboard focus shows it: image buttons draw a dotted mark inside
// themselves, every other control gets the mark drawn around it.
bool showsFocus(QWidget* window, QWidget* control) {
    const QImage image = window->grab().toImage();
    // The control's rectangle in window coordinates. The whole window is grabbed so that a mark
    // drawn outside the control's own bounds is included.
    const QRect r(control->mapTo(window, QPoint(0, 0)), control->size());
    // Image buttons: the one-pixel row two below the top, inset three on each side, needs
    // focus-coloured pixels on a sixth of the width and never fewer than 3. A 60 px button needs
    // 10.
    if (qobject_cast<gui::PictureStack*>(control) != nullptr) {
        return countColour(image, gui::Palette::focusMark(),
                           QRect(r.left() + 3, r.top() + 2, r.width() - 6, 1)) >=
               std::max(3, r.width() / 6);
    }
    // Any other control: the row three pixels above it, widened by three on each side, needs at
    // least as many focus-coloured pixels as the control is wide. A 100 px control needs 100 of
    // the row's 106.
    const QRect above(r.left() - 3, r.top() - 3, r.width() + 6, 1);
    return countColour(image, gui::Palette::focusMark(), above) >= r.width();
}

} // namespace

// Most slots build their own GuiFixture, and so their own window, tree and task database, so no
// slot depends on another's state.
class DesktopTest : public QObject {
    Q_OBJECT

  private slots:
    // Each row runs the test once with its key, so both Space and Return are checked on the same
    // buttons.
    void everyImageButtonTakesTheFocusAndActsOnSpaceOrEnter_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("enter") << int(Qt::Key_Return);
    }

    void everyImageButtonTakesTheFocusAndActsOnSpaceOrEnter() {
        QFETCH(int, key);
        GuiFixture f;
        f.window->startUp();
        auto& c = f.c();
        activate(f.window.get());
        for (QWidget* b :
             std::initializer_list<QWidget*>{c.cmdCount, c.lockPair, c.cmdRun, c.cmdClose, c.BSTask,
                                             c.BRemove, c.BInfo, c.BM, c.BX}) {
            // StrongFocus means each button takes the focus both by Tab and by a click.
            QCOMPARE(b->focusPolicy(), Qt::StrongFocus);
        }
        // The focus shows: the button looks different with it.
        const QImage without = c.cmdCount->grab().toImage();
        c.cmdCount->setFocus();
        QTRY_VERIFY(c.cmdCount->hasFocus());
        // Any pixel difference between the grabs taken without and with focus counts as the focus
        // being shown.
        QVERIFY(c.cmdCount->grab().toImage() != without);

        c.lockPair->setFocus();
        // The selection is locked after startUp, so the first key press unlocks it and the second
        // locks it again.
        QTest::keyClick(c.lockPair, static_cast<Qt::Key>(key));
        QVERIFY(!f.window->selection().isLocked());
        QTest::keyClick(c.lockPair, static_cast<Qt::Key>(key));
        QVERIFY(f.window->selection().isLocked());

        c.Dir1->setPath(QString::fromStdString(f.tree.path("program")));
        c.cmdCount->setFocus();
        // The count runs in the background. QTRY waits until the run is no longer busy before the
        // files box is read, and for this folder the count must be 0.
        QTest::keyClick(c.cmdCount, static_cast<Qt::Key>(key));
        QTRY_VERIFY(!f.window->runs().busy());
        QCOMPARE(c.txtFiles->text(), QString("0"));
    }

    void tabReachesEveryControlInTheLayoutsOrderAndLeavesTheGrid() {
        GuiFixture f;
        f.window->startUp();
        addTask(f, "t", "program");
        f.window->tasks().refreshTaskGrid();
        auto& c = f.c();
        f.window->selection().toggleLock(); // unlocked: the selection controls take part
        // With the typed-path box checked, UNCDestination takes part in the Tab order in place of
        // the hidden Drive2, Dir2 and File2.
        c.UNCPathDestTrue->setChecked(true);
        activate(f.window.get());
        c.Drive1->setFocus();
        QStringList seen{c.Drive1->objectName()};
        // The loop ends when the focus comes round to Drive1 again. The cap of 40 presses keeps a
        // broken cycle from looping forever, and such a cycle shows up as a list longer than
        // expected.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* w = QApplication::focusWidget();
            // A combo box's line edit stands for the box.
            const QString name = w->objectName().isEmpty() && w->parentWidget() != nullptr
                                     ? w->parentWidget()->objectName()
                                     : w->objectName();
            if (name == c.Drive1->objectName()) {
                break;
            }
            seen << name;
        }
        // The counter boxes only show results: Tab passes them by. Drive2, Dir2 and File2
        // are hidden behind the typed path.
        const QStringList expected{"Drive1",
                                   "Dir1",
                                   "File1",
                                   "cboFileTypes",
                                   "cboUpdateRate",
                                   "CheStart",
                                   "optCopySubFolder",
                                   "cmdCount",
                                   "cmdLockPair",
                                   "cmdRun",
                                   "cmdClose",
                                   "BSTask",
                                   "BRemove",
                                   "BInfo",
                                   "MSHFlexGrid1",
                                   "UNCPathDestTrue",
                                   "UNCDestination",
                                   "BM",
                                   "BX"};
        // Comparing whole lists checks both which controls are reached and their order.
        QCOMPARE(seen, expected);
    }

    // Wherever Tab stops, the stop shows that it has the focus.
    void everyTabStopShowsItsFocus() {
        GuiFixture f;
        f.window->startUp();
        addTask(f, "t", "program");
        f.window->tasks().refreshTaskGrid();
        auto& c = f.c();
        f.window->selection().toggleLock();
        activate(f.window.get());
        c.Drive1->setFocus();
        QStringList unmarked;
        // Starting at Drive1, 22 successive focus positions are checked, and each one is inspected
        // before Tab moves on.
        for (int i = 0; i < 22; ++i) {
            QWidget* w = QApplication::focusWidget();
            // An unnamed focus widget is taken to be a combo box's line edit, so its parent is the
            // control checked.
            QWidget* control = w->objectName().isEmpty() ? w->parentWidget() : w;
            // Failures are gathered rather than asserted one by one, so a single run names every
            // control that shows no focus.
            if (!showsFocus(f.window.get(), control)) {
                unmarked << control->objectName();
            }
            QTest::keyClick(w, Qt::Key_Tab);
        }
        QVERIFY2(unmarked.isEmpty(), qPrintable("no focus shown on " + unmarked.join(", ")));
    }

    // Letters typed in a folder list move to the next folder whose name starts with them.
    void typingInAFolderListMovesToTheFolder() {
        GuiFixture f;
        for (const char* name : {"alpha", "beta", "Bison", "bravo"}) {
            f.tree.mkdir(std::string("program/") + name);
        }
        f.window->startUp();
        auto& c = f.c();
        f.window->selection().toggleLock();
        const QString program = QString::fromStdString(f.tree.path("program"));
        c.Dir1->setPath(program);
        // Item texts have something before the folder's name, hence the match on a leading space
        // and the trim.
        const auto current = [&c] { return c.Dir1->currentItem()->text().trimmed(); };
        QTest::keyClicks(c.Dir1, "b");
        QVERIFY2(current().endsWith(" beta"), qPrintable(current()));
        QTest::keyClicks(c.Dir1, "r"); // at once: "br"
        QVERIFY2(current().endsWith(" bravo"), qPrintable(current()));
        // Waiting longer than the keyboard input interval ends the typed prefix, so the next
        // letters start a new search instead of extending "br".
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(c.Dir1, "BI"); // a new name, in any case
        QVERIFY2(current().endsWith(" Bison"), qPrintable(current()));
        QCOMPARE(c.Dir1->path(), program); // typing moves; Enter opens
        QTest::keyClick(c.Dir1, Qt::Key_Return);
        QCOMPARE(c.Dir1->path(), program + "/Bison");
    }

    void enterOpensAFolderAndTheGridIsChosenAndLoadedByKeys() {
        GuiFixture f;
        f.tree.mkdir("program/inner");
        f.tree.mkdir("first");
        f.tree.mkdir("second");
        f.window->startUp();
        addTask(f, "one", "first");
        addTask(f, "two", "second");
        f.window->tasks().refreshTaskGrid();
        auto& c = f.c();
        f.window->selection().toggleLock();
        activate(f.window.get());

        c.Dir1->setPath(QString::fromStdString(f.tree.path("program")));
        // Folder items are found by the end of their text, since the name follows other text in
        // the item.
        const auto items = c.Dir1->findItems("inner", Qt::MatchEndsWith);
        QVERIFY(!items.isEmpty());
        c.Dir1->setFocus();
        c.Dir1->setCurrentItem(items.front());
        // Return on the chosen item opens it, so the list's path becomes that folder.
        QTest::keyClick(c.Dir1, Qt::Key_Return);
        QCOMPARE(c.Dir1->path(), QString::fromStdString(f.tree.path("program/inner")));

        c.MSHFlexGrid1->setFocus();
        // Row 0 holds "one" and row 1 "two". Return on a row loads that task's source into Dir1.
        c.MSHFlexGrid1->setCurrentCell(0, 0);
        QTest::keyClick(c.MSHFlexGrid1, Qt::Key_Down); // from "one" to "two"
        QCOMPARE(c.MSHFlexGrid1->currentRow(), 1);
        QTest::keyClick(c.MSHFlexGrid1, Qt::Key_Return);
        QCOMPARE(c.Dir1->path(), QString::fromStdString(f.tree.path("second")));
    }

    void textsFitTheirBoxes() {
        GuiFixture f;
        f.window->startUp();
        auto& c = f.c();
        // The files box must hold its widest count text within 6 px of frame. A cursor at 0 keeps
        // the start of the text in view.
        c.txtFiles->setText("20010 of 20010");
        QVERIFY(fits(c.txtFiles->font(), c.txtFiles->text(), c.txtFiles->width() - 6));
        QCOMPARE(c.txtFiles->cursorPosition(), 0);

        // The status line after a 20,010-file run: no letter touches its border.
        auto* status = static_cast<gui::FittingLabel*>(c.lblStatus);
        status->setText("Last run @ 10.03.2026 10:00:00 -:- 20010 Files Scaned -:- 20010 Files "
                        "copied -:- Copy Size = 123456789012 Bytes -:- 3 Files failed");
        // Measured in fittedFont, the font the label reports it draws with, against the room
        // inside its contents rectangle.
        QVERIFY(fits(status->fittedFont(), status->text(), status->contentsRect().width()));
        {
            // Each pixel column inside the contents rectangle is scanned for the text colour.
            // first and last are the outermost columns with ink, and both must be at least 2 px in
            // from the edges.
            const QImage line = status->grab().toImage();
            const QRect inside = status->contentsRect();
            int first = line.width();
            int last = -1;
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (countColour(line, gui::Palette::fieldText(), QRect(x, 0, 1, line.height())) >
                    0) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
            QVERIFY2(first - inside.left() >= 2 && inside.right() - last >= 2,
                     qPrintable(QString("text from %1 to %2 inside %3..%4")
                                    .arg(first)
                                    .arg(last)
                                    .arg(inside.left())
                                    .arg(inside.right())));
        }

        // The destination drive box shows a long mount point whole or with its middle left
        // out, never cut at the arrow; the whole path is its tooltip.
        auto* drive = qobject_cast<gui::DriveBox*>(c.Drive2);
        QVERIFY(drive != nullptr);
        const QString longPoint = "/mnt/sandboxing/model_tools_env/v1/python";
        drive->addItem(longPoint);
        drive->setCurrentIndex(drive->count() - 1);
        // shownText is what the box draws. It must fit textRoom and keep the path's start and end,
        // so only the middle may be left out.
        QVERIFY(fits(drive->shownFont(), drive->shownText(), drive->textRoom().width()));
        QVERIFY2(drive->shownText().startsWith("/mnt/") && drive->shownText().endsWith("python"),
                 qPrintable(drive->shownText()));
        QCOMPARE(drive->toolTip(), longPoint);
        // Index 0 is the root volume, which is short enough to show whole.
        drive->setCurrentIndex(0);
        QCOMPARE(drive->shownText(), QString("/"));

        for (const auto& [label, box] : {std::pair<QLabel*, QWidget*>{c.Label4, c.txtFolders},
                                         {c.Label5, c.txtFiles},
                                         {c.Label6, c.txtSize},
                                         {c.Label7, c.cboUpdateRate},
                                         {c.Label3, c.cboFileTypes}}) {
            // Each label's text must end strictly left of its box's x, so no label runs under its
            // field.
            QVERIFY2(label->x() + QFontMetrics(label->font()).horizontalAdvance(label->text()) <
                         box->x(),
                     qPrintable(label->objectName()));
        }

        // Enough tasks for the grid's scroll bar: one font size in every column, and every
        // header text (also "Status" beside the scroll bar) whole in its column.
        for (int i = 0; i < 8; ++i) {
            // Eight tasks make the grid tall enough for its vertical scroll bar.
            addTask(f, "task " + std::to_string(i), "program");
        }
        f.window->tasks().refreshTaskGrid();
        auto* grid = c.MSHFlexGrid1;
        activate(f.window.get());
        // The scroll bar is only laid out once the window is shown and active, hence activate
        // before the QTRY.
        QTRY_VERIFY(grid->verticalScrollBar()->isVisible());
        // A cell without its own font role draws in the grid's font, so cellFont returns whichever
        // applies.
        const auto cellFont = [grid](int col) {
            const auto* item = grid->item(0, col);
            return item->data(Qt::FontRole).isValid() ? item->font() : grid->font();
        };
        for (int col = 0; col < grid->columnCount(); ++col) {
            QCOMPARE(cellFont(col).pointSizeF(), cellFont(0).pointSizeF());
        }
        // Column 4's text in the first row must fit its column's width.
        QVERIFY(fits(cellFont(4), grid->item(0, 4)->text(), grid->columnWidth(4)));
        const QFont header = grid->horizontalHeader()->font();
        for (int col = 0; col < grid->columnCount(); ++col) {
            const QString text = grid->horizontalHeaderItem(col)->text();
            // 4 px are kept back from each column width for the header's padding.
            QVERIFY2(fits(header, text, grid->columnWidth(col) - 4), qPrintable(text));
        }
        // length() is the sum of all column widths. With the scroll bar showing, the viewport is
        // narrower, and the columns must still fit inside it.
        const int columns = grid->horizontalHeader()->length();
        QVERIFY2(
            columns <= grid->viewport()->width(),
            qPrintable(
                QString("columns %1 px, room %2 px").arg(columns).arg(grid->viewport()->width())));
    }

    // Message boxes wear the skin: its frame, colours and image buttons, with the texts,
    // titles and buttons they always had.
    void messageBoxesWearTheSkin_data() {
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("answer");
        using B = gui::MessageBoxes;
        // Buttons are flags combined with |. names lists the object names of the image buttons
        // expected in the box, in order.
        QTest::newRow("drive") << int(B::Icon::Critical) << "Selecting Drive"
                               << "drive is not available" << (B::Retry | B::Cancel)
                               << QStringList{"BRetry", "BCancel"} << "BRetry" << int(B::Retry);
        QTest::newRow("delete") << int(B::Icon::None) << "Warning"
                                << "Do you really want to delete this task? docs"
                                << (B::Yes | B::No) << QStringList{"BYes", "BNo"} << "BNo"
                                << int(B::No);
        // An empty title is expected to be replaced by the default title checked in the test.
        QTest::newRow("lock") << int(B::Icon::Critical) << ""
                              << "Click Lock to continue" << int(B::Ok) << QStringList{"BOK"}
                              << "BOK" << int(B::Ok);
    }

    void messageBoxesWearTheSkin() {
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, buttons);
        QFETCH(QStringList, names);
        QFETCH(QString, clicked);
        QFETCH(int, answer);
        GuiFixture f;
        gui::MessageBoxes boxes;
        boxes.setParent(f.window.get());
        QString seenTitle;
        QString seenText;
        QStringList seenButtons;
        int dark = 0;
        // show() runs a modal loop and returns only when a button is chosen. The box is therefore
        // inspected and clicked from a timer that fires every 20 ms inside that loop.
        QTimer poll;
        connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* box = qobject_cast<gui::SkinMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            // Stopping first keeps a later tick from inspecting or clicking the same box again.
            poll.stop();
            seenTitle = box->windowTitle();
            seenText = box->textLabel()->text();
            for (auto* b : box->findChildren<gui::ImageButton*>()) {
                seenButtons << b->objectName();
            }
            const QImage image = box->grab().toImage();
            // dark is 1 when some text is drawn in the field-text colour and the pixel 4 px above
            // the bottom middle has a grey value under 100.
            dark = countColour(image, gui::Palette::fieldText()) > 0 &&
                           qGray(image.pixel(image.width() / 2, image.height() - 4)) < 100
                       ? 1
                       : 0;
            // Clicking the expected button ends the modal loop and makes its value the answer.
            click(box->findChild<gui::ImageButton*>(clicked));
        });
        poll.start(20);
        // After 5 s any modal widget still open is closed, so a box that is not a SkinMessageBox
        // cannot hang the test; the comparisons below then fail.
        QTimer::singleShot(5000, &poll, [] {
            if (QWidget* other = QApplication::activeModalWidget()) {
                other->close(); // not a skinned box: end the test's wait
            }
        });
        const int chosen =
            boxes.show(static_cast<gui::MessageBoxes::Icon>(icon), title, text, buttons);
        QCOMPARE(seenTitle, title.isEmpty() ? QString("Tavelin") : title);
        QCOMPARE(seenText, text);
        QCOMPARE(seenButtons, names);
        QVERIFY2(dark == 1, "not in the skin's colours");
        QCOMPARE(chosen, answer);
    }

    // Keys on a message box: Enter takes the default button, Escape the one that cancels.
    void messageBoxKeys() {
        using B = gui::MessageBoxes;
        // The last argument is the default button, which Return picks.
        gui::SkinMessageBox ask(nullptr, B::Icon::None, "Warning", "Delete?", B::Yes | B::No,
                                B::No);
        QTest::keyClick(&ask, Qt::Key_Return);
        QCOMPARE(ask.chosen(), int(B::No));
        gui::SkinMessageBox retry(nullptr, B::Icon::Critical, "Selecting Drive", "not ready",
                                  B::Retry | B::Cancel);
        // With Retry and Cancel and no default given, Escape picks Cancel.
        QTest::keyClick(&retry, Qt::Key_Escape);
        QCOMPARE(retry.chosen(), int(B::Cancel));
        gui::SkinMessageBox ok(nullptr, B::Icon::Exclamation, "", "done", B::Ok);
        // With OK as the only button, Escape also answers OK.
        QTest::keyClick(&ok, Qt::Key_Escape);
        QCOMPARE(ok.chosen(), int(B::Ok));
    }

    // A failure's whole reason can be read in the history: wrapped, as a tooltip, and copied.
    void theHistoryShowsAWholeReason() {
        TaskRunEntry run;
        run.task_name = "docs";
        run.trigger = TaskRunEntry::kManual;
        run.failed = 1;
        const std::string reason =
            "cannot replace the file: the destination drive was removed while the copy was "
            "under way, so the temporary could not be placed; it was removed again and the "
            "file at the destination is the one from before this run (Input/output error)";
        run.errors.push_back({"/home/bob/docs/reports/2026/the quarterly report.odt", reason});
        // No fixture is needed: the history window is built from the task name and the run entries
        // alone.
        gui::TaskHistory history(nullptr, "docs", {run});
        history.show();
        QVERIFY(QTest::qWaitForWindowExposed(&history));
        auto* list = history.failuresList();
        QCOMPARE(list->count(), 1);
        // An item's text is the path, a colon, a space and the whole reason.
        const QString whole = QString::fromStdString(run.errors[0].path + ": " + reason);
        QCOMPARE(list->item(0)->text(), whole);
        QCOMPARE(list->item(0)->toolTip(), whole);
        const QRect shown = list->visualItemRect(list->item(0));
        // Wrapped: the item is at least two text lines tall and no wider than the viewport, so
        // nothing is cut off on the right.
        QVERIFY2(shown.height() >= 2 * list->fontMetrics().height(),
                 qPrintable(QString("one line high: %1 px").arg(shown.height())));
        QVERIFY(shown.width() <= list->viewport()->width());
        // A row is selected before copyFailures, and the clipboard must then hold that row's whole
        // text.
        list->setCurrentRow(0);
        history.copyFailures();
        QCOMPARE(QGuiApplication::clipboard()->text(), whole);
    }

    void theDestinationListShowsWhatARunCopied() {
        GuiFixture f;
        f.tree.write("src/a.txt", "a");
        f.tree.mkdir("dst");
        f.window->startUp();
        auto& c = f.c();
        selectFolders(f, "src", "dst");
        QCOMPARE(c.File2->count(), 0);
        // runButton starts the copy in the background. busy() turning false marks the end, and
        // File2 is then checked with a QTRY of its own.
        f.window->runs().runButton();
        QTRY_VERIFY(!f.window->runs().busy());
        QTRY_COMPARE(c.File2->count(), 1);
        QCOMPARE(c.File2->item(0)->text(), QString("a.txt"));
    }

    void lockedAndUnlockedLookDifferent() {
        GuiFixture f;
        f.window->startUp();
        auto& c = f.c();
        // The stylesheet is the visible difference: unlocked adds a border, and locking again
        // restores the locked sheet exactly.
        const QString locked = c.Dir1->styleSheet();
        f.window->selection().toggleLock();
        QVERIFY(c.Dir1->styleSheet() != locked);
        QVERIFY(c.Dir1->styleSheet().contains("border"));
        f.window->selection().toggleLock();
        QCOMPARE(c.Dir1->styleSheet(), locked);
    }

    // The drive boxes, the file types and the update box look disabled while locked: drawn
    // in the skin's dimmed field colours, clearly darker than when they take input.
    void lockedControlsShowTheDisabledColours() {
        GuiFixture f;
        f.window->startUp();
        auto& c = f.c();
        // The grey of a control, on average (combo boxes are drawn with some shading).
        const auto grey = [](QWidget* w) {
            const QImage image = w->grab().toImage();
            double sum = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    sum += qGray(image.pixel(x, y));
                }
            }
            // The mean grey over every pixel, on the 0 to 255 scale.
            return sum / (image.width() * image.height());
        };
        const std::initializer_list<QWidget*> locked{c.Drive1, c.Drive2, c.cboFileTypes,
                                                     c.cboUpdateRate};
        std::vector<double> before;
        for (QWidget* w : locked) {
            before.push_back(grey(w));
        }
        f.window->selection().toggleLock();
        std::size_t i = 0;
        for (QWidget* w : locked) {
            const double after = grey(w);
            // Unlocked must be at least 15 grey levels lighter on average. i is advanced inside
            // the check, hence before[i - 1] in the message.
            QVERIFY2(after - before[i++] >= 15,
                     qPrintable(QString("%1: grey %2 locked, %3 unlocked")
                                    .arg(w->objectName())
                                    .arg(before[i - 1])
                                    .arg(after)));
        }
    }

    // The amber frame of an unlocked list is the list's own: none of it on its scroll bar.
    void theUnlockedFrameStaysOffTheScrollBar() {
        GuiFixture f;
        // Forty folders make the list tall enough to need a scroll bar.
        for (int i = 0; i < 40; ++i) {
            f.tree.mkdir("program/folder" + std::to_string(i));
        }
        f.window->startUp();
        auto& c = f.c();
        f.window->selection().toggleLock();
        c.Dir1->setPath(QString::fromStdString(f.tree.path("program")));
        activate(f.window.get());
        QScrollBar* bar = c.Dir1->verticalScrollBar();
        QTRY_VERIFY(bar->isVisible());
        // The frame's colour, matched exactly by countColour.
        const QColor amber(255, 176, 0);
        QVERIFY(countColour(c.Dir1->grab().toImage(), amber) > 0); // the frame is there
        QCOMPARE(countColour(bar->grab().toImage(), amber), 0);
    }

    void aFirstStartOffersHomeAndAnotherDrive() {
        GuiFixture f;
        f.tree.mkdir("home/bob");
        // homeFolder is set before make, so the window make builds sees this folder as home.
        f.homeFolder = QString::fromStdString(f.tree.path("home/bob"));
        f.make(false, QString());
        f.window->startUp();
        auto& c = f.c();
        QCOMPARE(c.Dir1->path(), f.homeFolder);
        // The destination offered is the usb folder under the fixture tree, a volume other than
        // the one holding home.
        QCOMPARE(c.Dir2->path(), QString::fromStdString(f.tree.path("usb")));
        // The drive boxes name the volumes of the folders shown.
        QCOMPARE(c.Drive1->currentText(), QString("/"));
        QCOMPARE(c.Drive2->currentText(), QString::fromStdString(f.tree.path("usb")));
        QVERIFY(c.Dir1->path() != c.Dir2->path());
    }

    // With no drive of the user's own (only the system's, a sandbox's, another disk), the
    // destination offered is the source itself, and Run copies nothing until one is chosen.
    void aFirstStartWithoutADriveOfTheUsersCopiesNothing() {
        GuiFixture f;
        f.tree.write("home/bob/a.txt", "a");
        f.homeFolder = QString::fromStdString(f.tree.path("home/bob"));
        // With no user volumes, no other drive can be offered.
        f.volumes.userVolumes.clear();
        f.make(false, QString());
        f.window->startUp();
        auto& c = f.c();
        QCOMPARE(c.Dir2->path(), f.homeFolder);
        f.window->runs().runButton();
        QVERIFY(!f.window->runs().busy());
        QCOMPARE(c.lblStatus->text(), QString(" destination is the source"));
        // Only a.txt is there: nothing was copied into the source.
        QCOMPARE(f.tree.list("home/bob"), std::string("a.txt"));
        // The same folder by another name (a link) is the same folder.
        QVERIFY(::symlink(f.tree.path("home/bob").c_str(), f.tree.path("bob-link").c_str()) == 0);
        f.window->selection().toggleLock();
        // Dir2 is moved off the source, but the typed path names the source again through the
        // link, and runCopy must still refuse.
        c.Dir2->setPath(QString::fromStdString(f.tree.path("usb")));
        c.UNCPathDestTrue->setChecked(true);
        c.UNCDestination->setText(QString::fromStdString(f.tree.path("bob-link")));
        f.window->selection().toggleLock();
        // The status is cleared first, so the message checked afterwards must come from this run.
        c.lblStatus->clear();
        f.window->runs().runCopy(); // as the update rate runs it
        QVERIFY(!f.window->runs().busy());
        QCOMPARE(c.lblStatus->text(), QString(" destination is the source"));
        QCOMPARE(f.tree.list("home/bob"), std::string("a.txt"));
    }

    void removeAsksOnlyForAChosenTaskWithNoAsTheDefault() {
        GuiFixture f;
        f.window->startUp();
        addTask(f, "keep", "program");
        f.window->tasks().refreshTaskGrid();
        auto& c = f.c();
        // (-1, -1) clears the current cell, so no task is chosen and Remove must ask nothing.
        c.MSHFlexGrid1->setCurrentCell(-1, -1);
        f.window->tasks().removeSelectedTask();
        QVERIFY(f.messages.shown().isEmpty());
        c.MSHFlexGrid1->setCurrentCell(0, 0);
        // The fixture's message boxes will answer No to the next question.
        f.messages.queueAnswer(gui::MessageBoxes::No);
        f.window->tasks().removeSelectedTask();
        QCOMPARE(f.messages.shown(),
                 QStringList{"Warning|Do you really want to delete this task? keep"});
        QCOMPARE(f.messages.lastDefaultButton(), int(gui::MessageBoxes::No));
        // Two rows remain, the kept task and the grid's empty row, so No deleted nothing.
        QCOMPARE(c.MSHFlexGrid1->rowCount(), 2);
    }

    void theTaskDialogHasALightFrame() {
        GuiFixture f;
        // The save callback always accepts. Only the layout and the look of the dialog are
        // checked.
        gui::TaskInput dialog(
            f.window.get(), [](const QString&, const gui::TaskOptions&) { return true; },
            QString());
        // Its options show their whole text.
        for (QCheckBox* box : {dialog.catchUpBox(), dialog.onChangeBox(), dialog.keepVersionsBox(),
                               dialog.onDriveBox()}) {
            // 20 px of each box's width are left for the check indicator.
            QVERIFY2(fits(box->font(), box->text(), box->width() - 20), qPrintable(box->text()));
            QVERIFY(box->geometry().bottom() < dialog.height());
        }
        QVERIFY(dialog.intervalBox()->geometry().bottom() < dialog.height());
        const QImage image = dialog.grab().toImage();
        // The top-left corner and the bottom middle must both be light, with grey above 180.
        for (const QPoint p : {QPoint(0, 0), QPoint(image.width() / 2, image.height() - 1)}) {
            QVERIFY2(qGray(image.pixel(p)) > 180,
                     qPrintable(QString("at %1,%2").arg(p.x()).arg(p.y())));
        }
    }

    void aboutLinksWithoutAHandlerSayWhereTheyLead() {
        GuiFixture f;
        gui::FrmAbout about(f.window.get(), "https://example.org/t", "help@example.org",
                            f.messages);
        // An opener that fails makes each link show a message naming where it leads. One that
        // succeeds adds no message, so the count stays at 2.
        about.setOpener([](const QUrl&) { return false; });
        about.openWebsite();
        about.openEmail();
        QCOMPARE(f.messages.shown().size(), 2);
        QVERIFY(f.messages.shown()[0].contains("https://example.org/t"));
        QVERIFY(f.messages.shown()[1].contains("help@example.org"));
        about.setOpener([](const QUrl&) { return true; });
        about.openWebsite();
        QCOMPARE(f.messages.shown().size(), 2);
    }

    // A task row's menu: Run now records a manual run, History shows the runs and their
    // failures, Remove asks as the button does.
    void taskMenuRunsShowsHistoryAndRemoves() {
        GuiFixture f;
        f.tree.write("docs/a.txt", "a");
        f.tree.write("docs/b.txt", "b");
        // A folder at b.txt's destination path makes that one file fail, so the run ends Failed
        // with one error.
        f.tree.mkdir("out/docs/b.txt/in-the-way");
        f.window->startUp();
        addTask(f, "docs", "docs");
        f.window->tasks().refreshTaskGrid();
        QVERIFY(f.window->tasks().taskMenu(1) == nullptr); // an empty row has no menu
        std::unique_ptr<QMenu> menu(f.window->tasks().taskMenu(0));
        QVERIFY(menu != nullptr);
        QStringList texts;
        for (QAction* a : menu->actions()) {
            texts << a->text();
        }
        // The actions are used by position below: 0 Run now, 3 History, 4 Remove.
        QCOMPARE(texts, (QStringList{"Run now", "Edit\u2026", "Pause", "History\u2026", "Remove"}));

        menu->actions()[0]->trigger();
        QTRY_VERIFY(!f.window->runs().busy());
        QTRY_COMPARE(f.tree.read("out/docs/a.txt"), std::string("a"));

        int shown = 0;
        // The history runner replaces showing the dialog: it receives the built history, and its
        // return stands for the dialog's result. QCOMPARE returns from the lambda it sits in, so
        // the checks are in an inner void lambda and the outer one still counts the call and
        // returns 0.
        f.window->tasks().setHistoryRunner([&](gui::TaskHistory& h) {
            ++shown;
            [&] {
                const auto* m = h.runsTable()->model();
                QCOMPARE(m->rowCount(), 1);
                // Columns read here: 1 the trigger, 2 the status, 5 the count of failed files.
                QCOMPARE(m->index(0, 1).data().toString(), QString("manual"));
                QCOMPARE(m->index(0, 2).data().toString(), QString("Failed"));
                QCOMPARE(m->index(0, 5).data().toString(), QString("1"));
                QCOMPARE(h.failuresList()->count(), 1);
                QVERIFY(h.failuresList()->item(0)->text().contains("a folder is in the way"));
            }();
            return 0;
        });
        menu->actions()[3]->trigger();
        QCOMPARE(shown, 1);

        f.messages.queueAnswer(gui::MessageBoxes::Yes);
        menu->actions()[4]->trigger();
        QCOMPARE(f.messages.shown(),
                 QStringList{"Warning|Do you really want to delete this task? docs"});
        // findTask's outer result is dereferenced, and the inner optional must be empty because
        // the task is gone.
        QVERIFY(!(*TaskStore::open(f.tree.path("db/tasks.db"))->findTask("docs")).has_value());
    }

    // "Edit…" opens the task dialog filled in with the task; OK saves it under its new name
    // with its history. "Pause" keeps the row in its place, shown as "Paused", and the menu
    // then offers "Resume", which sets the next run one interval after it.
    void taskMenuEditsPausesAndResumes() {
        GuiFixture f;
        f.tree.write("docs/a.txt", "a");
        f.tree.write("more/b.txt", "b");
        f.window->startUp();
        addTask(f, "docs", "docs");
        addTask(f, "later", "more");
        {
            auto store = TaskStore::open(f.tree.path("db/tasks.db"));
            TaskRunEntry run;
            run.trigger = TaskRunEntry::kManual;
            run.started = f.clock.instant();
            run.ended = run.started;
            run.status = TaskStatus::Failed;
            // A failed manual run is recorded for docs first; the rename must carry both it and
            // the Failed status over.
            QVERIFY(store && store->recordTaskRun("docs", TaskStatus::Failed, f.clock.instant(), {},
                                                  {}, &run));
        }
        f.window->tasks().refreshTaskGrid();

        int opened = 0;
        // Same pattern as the history runner: the checks and edits sit in an inner lambda, and the
        // outer one returns the dialog's result.
        f.window->tasks().setDialogRunner([&](gui::TaskInput& d) {
            ++opened;
            [&] {
                QCOMPARE(d.windowTitle(), QString("Save Task"));
                QCOMPARE(d.nameBox()->text(), QString("docs"));
                QVERIFY(d.sourceBox() != nullptr);
                QCOMPARE(d.sourceBox()->text(), QString::fromStdString(f.tree.path("docs")));
                QCOMPARE(d.patternBox()->text(), QString("*.*"));
                QVERIFY(!d.subfoldersBox()->isChecked());
                // The stored interval "00:15" is shown as "15 Min".
                QCOMPARE(d.intervalBox()->currentText(), QString("15 Min"));
                QVERIFY(d.catchUpBox()->isChecked());
                d.nameBox()->setText("papers");
                d.sourceBox()->setText(QString::fromStdString(f.tree.path("more")));
                d.patternBox()->setText("*.txt");
                d.subfoldersBox()->setChecked(true);
                d.intervalBox()->setEditText("01:30");
                d.keepVersionsBox()->setChecked(true);
                QVERIFY(!d.onDriveBox()->isChecked());
                d.onDriveBox()->setChecked(true);
                // confirm must accept the edited dialog, and Accepted is what the runner then
                // returns.
                d.confirm();
                QCOMPARE(d.result(), int{QDialog::Accepted});
            }();
            return d.result();
        });
        // Rows are found by exact name, because renaming may move a task within the grid.
        const auto rowOf = [&](const char* name) {
            return f.c().MSHFlexGrid1->findItems(name, Qt::MatchExactly).front()->row();
        };
        std::unique_ptr<QMenu> menu(f.window->tasks().taskMenu(rowOf("docs")));
        QVERIFY(menu != nullptr);
        menu->actions()[1]->trigger();
        QCOMPARE(opened, 1);
        // No message was shown: the rename went through without a warning.
        QVERIFY(f.messages.shown().isEmpty());
        {
            auto store = TaskStore::open(f.tree.path("db/tasks.db"));
            QVERIFY(!(*store->findTask("docs")).has_value());
            const auto t = **store->findTask("papers");
            QCOMPARE(t.task_source, f.tree.path("more"));
            QCOMPARE(t.task_filetypes, std::string("*.txt"));
            QVERIFY(t.task_subfolders && t.task_keepversions && t.task_ondrive);
            QCOMPARE(t.task_interval, std::string("01:30"));
            QCOMPARE(t.task_success, TaskStatus::Failed);
            // The single run recorded under the old name is now found under the new one.
            QCOMPARE(static_cast<int>(store->history("papers", 10)->size()), 1);
        }

        const int row = rowOf("papers");
        menu.reset(f.window->tasks().taskMenu(row));
        QCOMPARE(menu->actions()[2]->text(), QString("Pause"));
        menu->actions()[2]->trigger();
        const auto* status = f.c().MSHFlexGrid1->item(row, 5);
        // The row keeps its name in column 0, while column 5 shows Paused in place of its status.
        QCOMPARE(f.c().MSHFlexGrid1->item(row, 0)->text(), QString("papers"));
        QCOMPARE(status->text(), QString("Paused"));
        f.clock.set(at("10.03.2026 23:00:00"));
        // At a later time only the unpaused task is due.
        QVERIFY(TaskStore::open(f.tree.path("db/tasks.db"))->dueTasks(f.clock.instant())->size() ==
                1u); // only "later"

        menu.reset(f.window->tasks().taskMenu(row));
        QCOMPARE(menu->actions()[2]->text(), QString("Resume"));
        menu->actions()[2]->trigger();
        const auto resumed = **TaskStore::open(f.tree.path("db/tasks.db"))->findTask("papers");
        QVERIFY(!resumed.task_paused);
        // Resume sets the next run one interval after the clock's time: 23:00 plus 1 h 30 gives
        // 00:30 of the next day.
        QCOMPARE(resumed.task_nextdate, at("11.03.2026 00:30:00"));
        // Once resumed, the status column shows the task's stored status again.
        QCOMPARE(f.c().MSHFlexGrid1->item(row, 5)->text(), QString("Failed"));
    }

    // The window's own run that failed for some files says so after its summary.
    void aFailedRunIsNeverShownAsAPlainResult() {
        GuiFixture f;
        f.tree.write("src/a.txt", "a");
        f.tree.write("src/b.txt", "b");
        f.tree.mkdir("dst/b.txt/in-the-way");
        f.window->startUp();
        auto& c = f.c();
        selectFolders(f, "src", "dst");
        f.window->runs().runButton();
        QTRY_VERIFY(!f.window->runs().busy());
        // One character in a.txt gives a copy size of 1 byte, and the failed count comes after the
        // summary.
        QVERIFY2(c.lblStatus->text().endsWith("-:- 1 Files copied -:- Copy Size = 1 Bytes -:- 1 "
                                              "Files failed"),
                 qPrintable(c.lblStatus->text()));
        QVERIFY(f.window->tray().lastNotice().contains("a folder is in the way"));

        // Its failures are read in the history "(this window)", from the status line's menu
        // and from the tray's.
        int shown = 0;
        f.window->tasks().setHistoryRunner([&](gui::TaskHistory& h) {
            ++shown;
            [&] {
                QCOMPARE(h.windowTitle(), QString("History of (this window)"));
                const auto* m = h.runsTable()->model();
                QCOMPARE(m->rowCount(), 1);
                QCOMPARE(m->index(0, 1).data().toString(), QString("window"));
                QCOMPARE(m->index(0, 2).data().toString(), QString("Failed"));
                QCOMPARE(h.failuresList()->count(), 1);
                QVERIFY(h.failuresList()->item(0)->text().contains("a folder is in the way"));
            }();
            return 0;
        });
        // The status line's one action is offered as its context menu.
        const auto statusActions = c.lblStatus->actions();
        QCOMPARE(c.lblStatus->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(statusActions.size(), 1);
        QCOMPARE(statusActions[0]->text(), QString("History of this window"));
        statusActions[0]->trigger();
        QCOMPARE(shown, 1);
        // The tray's entry is found by object name, not by position in the menu.
        auto* trayEntry = f.window->tray().menu()->findChild<QAction*>("MnuWindowHistory");
        QVERIFY(trayEntry != nullptr);
        trayEntry->trigger();
        QCOMPARE(shown, 2);
        // A window run changes no task: there is none, and the grid stays empty.
        QVERIFY(TaskStore::open(f.tree.path("db/tasks.db"))->listTasks()->empty());
    }

    void theStartupBoxSaysRunAtStartup() {
        GuiFixture f;
        QCOMPARE(f.c().CheStart->text(), QString("Run at startup"));
    }

    // The window is placed on the usable area whatever the scale (run with QT_SCALE_FACTOR=2).
    void theWindowLiesOnTheScreen() {
        GuiFixture f;
        f.window->startUp();
        f.window->showAfterLoad();
        // The available geometry excludes panels, so the window's corner must lie within it.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(f.window->x() >= area.left() && f.window->y() >= area.top(),
                 qPrintable(QString("at %1,%2 on %3x%4")
                                .arg(f.window->x())
                                .arg(f.window->y())
                                .arg(area.width())
                                .arg(area.height())));
    }

    void helpAndNoDisplayAreOneClearAnswer_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // out is a part expected somewhere in standard output. An empty err means standard error
        // must be empty.
        QTest::newRow("--help") << QStringList{"--help"} << "" << 0 << "tavelin-cli serve"
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << "" << 0 << "-min"
                            << "";
        QTest::newRow("no display") << QStringList{} << "" << 1 << ""
                                    << "tavelin: no display to show the window on; use "
                                       "'tavelin-cli serve' to run the tasks headless\n";
        // A display address that cannot be opened must give the same message and status as no
        // display at all.
        QTest::newRow("a display that cannot be opened")
            << QStringList{} << ":987" << 1 << ""
            << "tavelin: no display to show the window on; use 'tavelin-cli serve' to run the "
               "tasks headless\n";
    }

    void helpAndNoDisplayAreOneClearAnswer() {
        QFETCH(QStringList, args);
        QFETCH(QString, display);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TempTree tree;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Every variable through which Qt could find a display is removed, so only the row's
        // DISPLAY, when given, counts.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(name);
        }
        if (!display.isEmpty()) {
            env.insert("DISPLAY", display);
        }
        // HOME and the runtime folder point into a fresh tree, so the run touches no real settings
        // and no real lock.
        env.insert("HOME", QString::fromStdString(tree.root()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(tree.root()));
        std::unique_ptr<QProcess> p(startProgram(args, env));
        QVERIFY(p->waitForFinished(10000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), status);
        const QString stdOut = QString::fromUtf8(p->readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(p->readAllStandardError());
        // QString::contains with an empty text is true, so an empty out accepts any output.
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
        if (err.isEmpty()) {
            QCOMPARE(stdErr, QString());
        } else {
            QCOMPARE(stdErr, err);
        }
    }

    // Without $XDG_RUNTIME_DIR the lock goes in TMPDIR/tavelin-UID only when that folder is
    // the user's own and closed to others: one that another user made first (or one left open
    // to all) is passed by for a folder in the user's cache, and the program starts. Run as
    // two other users, made with setpriv.
    void aSquattedLockFolderIsPassedBy_data() {
        QTest::addColumn<int>("maker");
        QTest::addColumn<QString>("mode");
        // The program always runs as uid 65533. 65534 is a second user who may make the folder
        // first.
        QTest::newRow("another user's, closed") << 65534 << "0700";
        QTest::newRow("another user's, open") << 65534 << "0777";
        QTest::newRow("the user's own, open to all") << 65533 << "0777";
    }

    void aSquattedLockFolderIsPassedBy() {
        QFETCH(int, maker);
        QFETCH(QString, mode);
        if (::geteuid() != 0) {
            QSKIP("needs root: setpriv makes the folders of two other users");
        }
        TempTree tree;
        const QString root = QString::fromStdString(tree.root());
        const QString tmp = root + "/tmp";
        const QString home = root + "/home";
        // The tree root is opened so the other users' processes can reach tmp. tmp gets the
        // sticky, world-writable mode of a shared temporary folder.
        QVERIFY(::chmod(tree.root().c_str(), 0755) == 0);
        tree.mkdir("tmp");
        QVERIFY(::chmod(tree.path("tmp").c_str(), 01777) == 0);
        tree.mkdir("home");
        // home belongs to the user the program runs as, so it can make its cache folder there.
        QVERIFY(::chown(tree.path("home").c_str(), 65533, 65533) == 0);
        const QString squat = tmp + "/tavelin-65533";
        // setpriv arguments that run a command with the given uid and gid and no supplementary
        // groups.
        const auto as = [](int uid) {
            return QStringList{"--reuid=" + QString::number(uid), "--regid=" + QString::number(uid),
                               "--clear-groups"};
        };
        // The folder at the lock's usual place is made first, by the row's maker and with the
        // row's mode.
        QCOMPARE(QProcess::execute("setpriv", as(maker) + QStringList{"mkdir", "-m", mode, squat}),
                 0);

        // A minimal environment without XDG_RUNTIME_DIR, so the TMPDIR rule applies.
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", home);
        env.insert("TMPDIR", tmp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LC_ALL", "C.UTF-8");
        const auto start = [&](const QStringList& args) {
            auto* p = new QProcess;
            p->setProcessEnvironment(env);
            p->start("setpriv", as(65533) + QStringList{TAVELIN_GUI_PATH} + args);
            return p;
        };
        std::unique_ptr<QProcess> first(start({"-min"}));
        const QString lock = home + "/.cache/tavelin-65533/tavelin.lock";
        // Waits up to 10 s for whichever comes first: the lock appearing or the program ending.
        // The next check tells the two apart.
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(lock) || first->state() == QProcess::NotRunning,
                                  qPrintable(lock), 10000);
        QVERIFY2(first->state() == QProcess::Running,
                 qPrintable("the program ended: " + first->readAllStandardError()));
        QVERIFY(QFile::exists(lock));
        // Nothing was placed in the passed-by folder.
        QVERIFY2(QDir(squat).isEmpty(), "the other folder was used");
        // A second start finds the same lock and hands over at once.
        std::unique_ptr<QProcess> second(start({}));
        QVERIFY(second->waitForFinished(10000));
        QCOMPARE(second->exitCode(), 0);
        first->terminate();
        QVERIFY(first->waitForFinished(10000));
    }

    // With no private folder to be had at all, the program says why and does not run.
    void noPlaceForTheLockIsSaid() {
        if (::geteuid() != 0) {
            QSKIP("needs root: setpriv makes another user's folder");
        }
        TempTree tree;
        QVERIFY(::chmod(tree.root().c_str(), 0755) == 0);
        tree.mkdir("tmp");
        QVERIFY(::chmod(tree.path("tmp").c_str(), 01777) == 0);
        const QString tmp = QString::fromStdString(tree.path("tmp"));
        // The program runs here as root, so tavelin-0 is its folder's name, and it is made first
        // by uid 65534.
        QCOMPARE(QProcess::execute("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                               "mkdir", "-m", "0700", tmp + "/tavelin-0"}),
                 0);
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("HOME", "/proc/no-home"); // no cache folder can be made there
        env.insert("TMPDIR", tmp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        std::unique_ptr<QProcess> p(startProgram({}, env));
        QString err;
        QTRY_VERIFY_WITH_TIMEOUT(
            (err += QString::fromUtf8(p->readAllStandardError())).contains("tavelin-0"), 10000);
        QVERIFY2(err.contains("tavelin: cannot start: no private folder for its lock: ") &&
                     err.contains("belongs to another user"),
                 qPrintable(err));
        // It waits for the message box to be read; a signal ends it.
        p->terminate();
        p->waitForFinished(5000);
    }

    // A second start hands its wish to the first program and ends at once.
    void aSecondStartBringsTheFirstWindowForward_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("shows");
        QTest::newRow("plain start") << QStringList{} << 1;
        QTest::newRow("-min") << QStringList{"-min"} << 0;
    }

    void aSecondStartBringsTheFirstWindowForward() {
        QFETCH(QStringList, args);
        QFETCH(int, shows);
        TempTree tree;
        const QString runtime = QString::fromStdString(tree.root());
        // The test process claims the runtime folder as the first program, so the started program
        // finds it as the first instance.
        gui::SingleInstance first(runtime);
        QCOMPARE(first.claim(true), gui::SingleInstance::Claim::First);
        // Counts the show requests handed over by the second start.
        QSignalSpy spy(&first, &gui::SingleInstance::showRequested);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("HOME", runtime);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        std::unique_ptr<QProcess> second(startProgram(args, env));
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 10000);
        QCOMPARE(second->exitCode(), 0);
        if (shows > 0) {
            QTRY_COMPARE(spy.count(), shows);
        } else {
            // With -min no request should come; 300 ms give a late one the time to arrive before
            // the count is checked.
            QTest::qWait(300);
            QCOMPARE(spy.count(), 0);
        }
        QVERIFY(!QFile::exists(runtime + "/.config/Tavelin/Tavelin.conf")); // no second window
    }
};

// Runs every private slot, feeding each _data slot's rows to its namesake.
QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
