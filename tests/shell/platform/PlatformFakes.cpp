/*
 * Recording fakes of the message boxes, modal runner and path picker: each call is appended to the
 * fake's record, and the answer comes from what the test queued or set.
 */
#include "shell/platform/PlatformFakes.h"

namespace Vuxo::ShellTest {

BoxAnswer FakeBoxes::Show(QWidget*, const QString& text, const QString& caption, BoxIcon icon,
                          BoxButtons buttons) {
    shown.push_back({text, caption, icon, buttons, QString(), QString(), QString()});
    // whileOpen runs after the box is recorded, so inside it `shown` already includes this box.
    if (whileOpen) {
        whileOpen();
    }
    // An Ok-only box answers Ok without using up a queued answer; any other buttons take the next
    // one, or No.
    return buttons == BoxButtons::Ok ? BoxAnswer::Ok : NextAnswer();
}

BoxAnswer FakeBoxes::AskWithCheck(QWidget*, const QString& text, const QString& checkText,
                                  const QString& caption, bool& checked) {
    shown.push_back({text, caption, BoxIcon::Question, BoxButtons::YesNo, checkText, QString(), QString()});
    checked = checkBoxState;
    return NextAnswer();
}

BoxAnswer FakeBoxes::NextAnswer() {
    if (answers.empty()) {
        return BoxAnswer::No;
    }
    const BoxAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

BoxAnswer FakeBoxes::ShowWithLink(QWidget*, const QString& text, const QString& linkText,
                                  const QString& linkAddress, const QString& caption) {
    shown.push_back({text, caption, BoxIcon::None, BoxButtons::Ok, QString(), linkText, linkAddress});
    return BoxAnswer::No;
}

int FakeModalRunner::Run(QDialog& dialog) {
    ran.push_back(dialog.objectName());
    // Rejected is set first so a script that hides the dialog without accepting it still returns
    // Rejected; whatever stays visible is rejected after the script.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (!scripts.empty()) {
        const Script script = std::move(scripts.front());
        scripts.pop_front();
        script(dialog);
    }
    if (dialog.isVisible()) {
        dialog.reject();
    }
    return dialog.result();
}

std::optional<QString> FakePicker::PickFileOrFolder(QWidget*, const QString& title,
                                                    const QString& startFolder) {
    ++calls;
    lastTitle = title;
    lastStartFolder = startFolder;
    return answer;
}

} // namespace Vuxo::ShellTest
