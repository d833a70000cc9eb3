/*
 * Handles the crash-notice mode of the program and arms the crash reporter for a normal run. When
 * the notice option is on the command line, the translated notice is shown in a message box if a
 * display is available, and otherwise written to stderr.
 */
#include "shell/app/CrashNotice.h"

#include "core/i18n/LocalizationStringTable.h"
#include "core/platform/crash/CrashReporter.h"
#include "core/text/StringHelpers.h"
#include "core/version/ProgramVersion.h"
#include "service/config/QuilloConfig.h"
#include "service/language/LanguageFiles.h"
#include "shell/platform/MessageBoxes.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

namespace Vuxo {

namespace {

constexpr const char* kCaption = "Quillo Corvanta";

// A message box would be invisible, and wait for ever, on Qt's offscreen platform or with no display.
bool HasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal")) {
        return false;
    }
    // A platform set to anything else counts as a display. With the variable unset, DISPLAY or
    // WAYLAND_DISPLAY decides.
    return !platform.isEmpty() || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

std::optional<std::string> FindCrashNoticeReport(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        // This is a prefix match that skips argv[0]. The first matching argument wins, and
        // whatever follows the option is taken as the report.
        if (argument.substr(0, CrashReporter::kNoticeOption.size()) == CrashReporter::kNoticeOption) {
            return std::string(argument.substr(CrashReporter::kNoticeOption.size()));
        }
    }
    return std::nullopt;
}

int RunCrashNotice(int& argc, char** argv, const std::string& report) {
    // The settings are only read: the process-wide instance is never destroyed, so it never saves.
    QuilloConfig& config = QuilloConfig::GetInstance();
    // The language is loaded before Tr is called, so the caption and text come in the user's
    // chosen language.
    LoadLanguage(config.GetFolder(), config.uiLanguageFile.Get(), LocalizationStringTable::GetInstance());
    const char* text = Tr(kCrashNoticeText);
    const char* caption = Tr(kCaption);
    if (!HasDisplay()) {
        // Only this path prints the report itself. The message box shows just the caption and
        // text, and both paths return 0.
        std::fprintf(stderr, "%s\n%s\n%s\n", caption, text, report.c_str());
        return 0;
    }
    // The QApplication is made only after the display check, so the headless path never creates
    // one; argc is passed by reference because QApplication keeps it.
    QApplication app(argc, argv);
    ShowQtMessageBox(nullptr, QString::fromUtf8(text), QString::fromUtf8(caption), BoxIcon::Error,
                     BoxButtons::Ok);
    return 0;
}

void ArmCrashReporter() {
    // The reporter's title carries the build's revision number.
    CrashReporter::Install(FormatString(256, "Quillo Corvanta  (Revision %d)", kProgramRevision), "Error",
                           "ROZ");
}

} // namespace Vuxo
