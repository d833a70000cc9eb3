// Fakes of the shell's platform services (shell/platform) for the shell's tests: each records what it was
// asked and answers as the test set it up. The one message-box fake of the shell's tests. GUI thread only.
#pragma once

#include "shell/platform/ShellPlatform.h"

#include <QDialog>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Vuxo::ShellTest {

class FakeBoxes final : public MessageBoxes {
public:
    struct Box {
        QString text;
        QString caption;
        BoxIcon icon = BoxIcon::None;
        BoxButtons buttons = BoxButtons::Ok;
        QString checkText; // set for the question with a check box
        QString linkText;  // set for the box with a link
        QString linkAddress;
        bool notice = false; // shown without waiting for it
    };

    BoxAnswer Show(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon,
                   BoxButtons buttons) override;
    BoxAnswer AskWithCheck(QWidget* parent, const QString& text, const QString& checkText,
                           const QString& caption, bool& checked) override;
    BoxAnswer ShowWithLink(QWidget* parent, const QString& text, const QString& linkText,
                           const QString& linkAddress, const QString& caption) override;
    void ShowLinkNotice(QWidget*, const QString& text, const QString& linkText, const QString& linkAddress,
                        const QString& caption) override {
        shown.push_back(
            {text, caption, BoxIcon::None, BoxButtons::Ok, QString(), linkText, linkAddress, true});
    }

    // Yes/No boxes take the answers in order; when none is left, No.
    std::deque<BoxAnswer> answers;
    // What the check box of AskWithCheck reports.
    bool checkBoxState = false;
    std::vector<Box> shown;
    // Called while a box is "open" (to test what happens meanwhile).
    std::function<void()> whileOpen;

private:
    BoxAnswer NextAnswer();
};

// Runs each dialog by the next script: the dialog is shown (not modally), the script sets its controls and
// presses its buttons, and whatever the script left open is rejected, as if its window were closed. With no
// script left, the dialog is rejected at once. Records the object name of every dialog it ran.
class FakeModalRunner final : public ModalRunner {
public:
    using Script = std::function<void(QDialog&)>;

    int Run(QDialog& dialog) override;
    bool IsInteractive() const override { return interactive; }

    std::deque<Script> scripts;
    std::vector<QString> ran;
    bool interactive = true;
};

class FakePicker final : public PathPicker {
public:
    std::optional<QString> PickFileOrFolder(QWidget* parent, const QString& title,
                                            const QString& startFolder) override;

    std::optional<QString> answer;
    int calls = 0;
    QString lastTitle;
    QString lastStartFolder;
};

class FakeUrlOpener final : public UrlOpener {
public:
    bool Open(const QString& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<QString> opened;
};

class FakeTray final : public TrayIcon {
public:
    struct Balloon {
        QString title;
        QString text;
        int milliseconds = 0;
    };

    bool IsAvailable() const override { return available; }
    void SetIcon(const QIcon&) override {}
    void SetToolTip(const QString& text) override { toolTip = text; }
    void SetContextMenu(QMenu* menu) override { contextMenu = menu; }
    void SetEventHandler(std::function<void(TrayEvent)> handler) override { m_handler = std::move(handler); }
    void Show() override { visible = true; }
    void Hide() override { visible = false; }
    bool IsVisible() const override { return visible; }
    void ShowBalloon(const QString& title, const QString& text, int milliseconds) override {
        balloons.push_back({title, text, milliseconds});
    }

    // The user clicks the icon.
    void Send(TrayEvent event) {
        if (m_handler) {
            m_handler(event);
        }
    }

    bool available = true;
    bool visible = false;
    QString toolTip;
    QMenu* contextMenu = nullptr;
    std::vector<Balloon> balloons;

private:
    std::function<void(TrayEvent)> m_handler;
};

class FakeAutostart final : public AutostartEntry {
public:
    bool IsRegisteredFor(const std::string& programPath) const override {
        return !registered.empty() && registered == programPath;
    }
    bool Register(const std::string& programPath) override {
        registered = programPath;
        return true;
    }
    bool Unregister() override {
        registered.clear();
        return true;
    }
    std::string registered;
};

} // namespace Vuxo::ShellTest
