// The Qt implementations behind the frame's platform interfaces, driven offscreen: the picker takes a file
// or a folder, the question with a check box reports the box whichever way it was closed, Escape on a
// yes/no box means No, and the clipboard provider fills the desktop clipboard.
#include "core/text/Clipboard.h"
#include "fixtures/support/TempDir.h"
#include "shell/dialogs/CheckMessageBox.h"
#include "shell/dialogs/DialogIds.h"
#include "shell/dialogs/QtMessageBoxes.h"
#include "shell/dialogs/UrlMessageBox.h"
#include "shell/platform/ModalRunner.h"
#include "shell/platform/PathPicker.h"
#include "shell/platform/QtClipboard.h"
#include "shell/platform/UrlOpener.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <thread>

using namespace Vuxo;

namespace {

// Runs `act` on the modal dialog of type T as soon as it is open (and `ready` says so).
template <typename T>
void WhenModalOpens(
    std::function<void(T&)> act, std::function<bool(T&)> ready = [](T&) { return true; }) {
    // The timer has no parent and is created on the heap, so it outlives this call. Call this
    // before the call that opens the dialog. The test thread then blocks inside that dialog's
    // event loop, and the dialog's loop is what drives the 10 ms ticks.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act, ready] {
        // qobject_cast yields null when no modal widget is open or when the one open is of another
        // type. The tick then does nothing and the next tick tries again.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (dialog != nullptr && ready(*dialog)) {
            // The timer is stopped before `act` runs, so the action happens only once even if
            // `act` spins the event loop, as a key click does. deleteLater defers the timer's
            // deletion, which keeps this lambda's captured copies alive until it returns.
            poll->stop();
            poll->deleteLater();
            // `act` usually closes the dialog. That ends the blocked call that opened it.
            act(*dialog);
        }
    });
    poll->start(10);
}

} // namespace

// Each private slot is one test case, and QTEST_MAIN runs them in order. Every case drives a real
// Qt dialog from a WhenModalOpens timer while the call under test blocks on it.
class QtPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void thePickerTakesAFolderOrAFile() {
        const Fixtures::TempDir folder;
        // Exactly two entries are made, one folder and one file, so `listed` can wait for a row
        // count of 2.
        folder.MakeFolder("music");
        folder.Write("notes.txt", "");
        const QString root = QString::fromStdString(folder.Path());
        QtPathPicker picker;
        // The dialog reads the folder in the background; a user sees its entries before choosing one.
        const auto listed = [](QFileDialog& dialog) {
            const auto* model = dialog.findChild<QFileSystemModel*>();
            // rowCount counts only the entries the background reader has delivered so far.
            // Reaching 2 means both "music" and "notes.txt" are in the model.
            return model != nullptr && model->rowCount(model->index(dialog.directory().absolutePath())) == 2;
        };

        // The same PickFileOrFolder call runs once for a folder and once for a file. The result
        // must be the full path each time.
        for (const QString& name : {QStringLiteral("music"), QStringLiteral("notes.txt")}) {
            const QString path = root + QLatin1Char('/') + name;
            // Names the entry (again, until the dialog takes it as the selection), then chooses it.
            const auto selected = [&listed, path](QFileDialog& dialog) {
                if (!listed(dialog)) {
                    return false;
                }
                // What the user types into the name box.
                auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (nameBox == nullptr) {
                    return false;
                }
                // The name is set again on every poll tick, because the dialog may not turn it
                // into a selection at once. `ready` becomes true only when selectedFiles reports
                // exactly `path`.
                nameBox->setText(QFileInfo(path).fileName());
                return dialog.selectedFiles().value(0) == path;
            };
            WhenModalOpens<QFileDialog>([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); },
                                        selected);
            // This blocks until the scheduled accept closes the dialog.
            const std::optional<QString> picked =
                picker.PickFileOrFolder(nullptr, QStringLiteral("pick"), root);
            QVERIFY(picked.has_value());
            QCOMPARE(*picked, path);
        }

        // Nothing selected: the folder being shown.
        WhenModalOpens<QFileDialog>([](QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); });
        // value_or turns an empty result into an empty string, which fails the comparison instead
        // of dereferencing an empty optional.
        QCOMPARE(picker.PickFileOrFolder(nullptr, QStringLiteral("pick"), root).value_or(QString()), root);

        QStringList buttons;
        // The labels are read inside the action, while the dialog still exists. reject then closes
        // it, so the picker returns nothing.
        WhenModalOpens<QFileDialog>([&buttons](QFileDialog& dialog) {
            buttons << dialog.labelText(QFileDialog::Accept) << dialog.labelText(QFileDialog::Reject);
            dialog.reject();
        });
        QVERIFY(!picker.PickFileOrFolder(nullptr, QStringLiteral("pick"), root).has_value());
        // Only the accept label carries a mnemonic; the cancel label has none.
        QCOMPARE(buttons, (QStringList{QString::fromUtf8("선택(&C)"), QString::fromUtf8("취소")}));
    }

    // Each row runs the test below once. pressYes false means the box is closed with Escape
    // instead of the OK button.
    void theCheckBoxIsReportedWhicheverWayTheQuestionCloses_data() {
        QTest::addColumn<bool>("pressYes");
        QTest::addColumn<bool>("check");
        QTest::newRow("yes, checked") << true << true;
        QTest::newRow("escape, checked") << false << true;
        QTest::newRow("escape, not checked") << false << false;
    }

    void theCheckBoxIsReportedWhicheverWayTheQuestionCloses() {
        QFETCH(bool, pressYes);
        QFETCH(bool, check);
        QtModalRunner runner;
        QtUrlOpener opener;
        QtMessageBoxes boxes(runner, opener);
        QString shownText;
        WhenModalOpens<CCheckMessageBox>([&](CCheckMessageBox& box) {
            // Controls are looked up by ControlName of their ids. The label is read first, to
            // check that the question text reaches the box.
            shownText = box.findChild<QLabel*>(ControlName(CCheckMessageBox::kTextId))->text();
            box.findChild<QCheckBox*>(ControlName(CCheckMessageBox::kCheckId))->setChecked(check);
            if (pressYes) {
                box.findChild<QPushButton*>(ControlName(IDOK))->click();
            } else {
                QTest::keyClick(&box, Qt::Key_Escape);
            }
        });
        // `checked` starts as the opposite of the value the box will be set to. The comparison
        // below can only pass if AskWithCheck writes the box's state back, whatever way the box
        // closed.
        bool checked = !check;
        const BoxAnswer answer =
            boxes.AskWithCheck(nullptr, QStringLiteral("End them?"), QStringLiteral("Ban"),
                               QStringLiteral("Disconnect"), checked);
        // Pressing the OK-id button counts as Yes; Escape counts as No.
        QCOMPARE(answer, pressYes ? BoxAnswer::Yes : BoxAnswer::No);
        QCOMPARE(checked, check);
        QCOMPARE(shownText, QStringLiteral("End them?"));
    }

    void escapeOnAYesNoBoxIsNoAndTheButtonsSpeakTheWindowsLanguage() {
        QtModalRunner runner;
        QtUrlOpener opener;
        QtMessageBoxes boxes(runner, opener);
        QStringList buttons;
        WhenModalOpens<QMessageBox>([&buttons](QMessageBox& box) {
            // button() returns null for a button the box lacks, so this relies on YesNo putting
            // both Yes and No on the box.
            buttons << box.button(QMessageBox::Yes)->text() << box.button(QMessageBox::No)->text();
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        QCOMPARE(boxes.Show(nullptr, QStringLiteral("Exit?"), QStringLiteral("Exit"), BoxIcon::Question,
                            BoxButtons::YesNo),
                 BoxAnswer::No);
        WhenModalOpens<QMessageBox>([&buttons](QMessageBox& box) {
            // The Ok-only box is closed by its button. This adds the third label to the list
            // compared below.
            buttons << box.button(QMessageBox::Ok)->text();
            box.button(QMessageBox::Ok)->click();
        });
        QCOMPARE(boxes.Show(nullptr, QStringLiteral("Done"), QString(), BoxIcon::None, BoxButtons::Ok),
                 BoxAnswer::Ok);
        // The built-in texts, as the table gives them without a language, with their mnemonics.
        QCOMPARE(buttons, (QStringList{QString::fromUtf8("예(&Y)"), QString::fromUtf8("아니오(&N)"),
                                       QString::fromUtf8("확인(&O)")}));
        // Alt+Y fires the "(&Y)" mnemonic on the Yes button. The answer must then be Yes, not the
        // Escape default.
        WhenModalOpens<QMessageBox>(
            [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Y, Qt::AltModifier); });
        QCOMPARE(boxes.Show(nullptr, QStringLiteral("Exit?"), QStringLiteral("Exit"), BoxIcon::Question,
                            BoxButtons::YesNo),
                 BoxAnswer::Yes);
    }

    void theLinkNoticeDoesNotWaitAndGoesWhenClosed() {
        QtModalRunner runner;
        QtUrlOpener opener;
        QtMessageBoxes boxes(runner, opener);
        // The owner stays hidden. This is what makes the box centre itself on the screen below.
        QWidget owner;
        boxes.ShowLinkNotice(&owner, QStringLiteral("Newer"), QStringLiteral("the page"),
                             QStringLiteral("https://corvanta.example/"), QStringLiteral("Quillo Corvanta"));
        // Returned at once: the box shows, and nothing waits in a loop of its own.
        QPointer<CUrlMessageBox> box = owner.findChild<CUrlMessageBox*>();
        QVERIFY(box != nullptr && box->isVisible() && box->windowModality() == Qt::NonModal);
        // The owner is not shown: centred on the screen.
        const QPoint offset = box->geometry().center() - box->screen()->availableGeometry().center();
        // A tolerance of 2 pixels allows for rounding when halves of odd sizes are taken.
        QVERIFY2(std::abs(offset.x()) <= 2 && std::abs(offset.y()) <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
        box->findChild<QPushButton*>(ControlName(IDCANCEL))->click();
        // This delivers only pending deleteLater events. A null pointer afterwards shows that
        // closing the notice deletes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(box.isNull());
    }

    void theClipboardProviderFillsTheDesktopClipboard() {
        SetClipboardProvider(MakeQtClipboardProvider());
        // The CR LF pair must reach the desktop clipboard unchanged.
        QVERIFY(SetClipboardText(u"http://127.0.0.1:8080/\r\nhttp://127.0.0.1:8080/a"));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("http://127.0.0.1:8080/\r\nhttp://127.0.0.1:8080/a"));
        // From another thread the text arrives through the event loop.
        std::thread worker([] { SetClipboardText(u"from a worker"); });
        // The worker is joined before processEvents, so the text it posted is already queued when
        // the loop runs.
        worker.join();
        QCoreApplication::processEvents();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("from a worker"));
        // With an empty provider, SetClipboardText reports failure instead of setting anything.
        SetClipboardProvider({});
        QVERIFY(!SetClipboardText(u"nobody takes this"));
    }
};

QTEST_MAIN(QtPlatformTest)
#include "QtPlatformTest.moc"
