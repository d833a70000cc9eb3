/*
 * Builds the About dialog: the icon on the left, the version text and homepage link stacked on the
 * right, and an OK button row below.
 */
#include "shell/dialogs/AboutDlg.h"

#include "core/version/ProgramVersion.h"
#include "shell/dialogs/DialogButtons.h"
#include "shell/dialogs/DialogIds.h"
#include "shell/dialogs/LinkLabel.h"
#include "shell/platform/ShellText.h"
#include "shell/res/ShellResources.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Vuxo {

namespace {

constexpr int kIconSize = 64;

} // namespace

QString CAboutDlg::VersionText() {
    // With version 2.1 and revision 340, this gives "2.1 rev 340".
    return QStringLiteral("%1 rev %2").arg(QString::fromUtf8(kProgramVersion)).arg(kProgramRevision);
}

CAboutDlg::CAboutDlg(UrlOpener& opener, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("About"));

    auto* icon = new QLabel(this);
    icon->setPixmap(LoadShellIcon(QStringLiteral("corvanta")).pixmap(kIconSize, kIconSize));
    // Aligned to the top, so the icon stays level with the first line as the text wraps.
    icon->setAlignment(Qt::AlignTop);

    // The whole text, however long: "$ver" is replaced wherever it stands.
    QString text =
        QStringLiteral("Quillo Corvanta $ver\n\n") +
        ShellText("웹 브라우저로 폴더와 파일을 나누는 HTTP 파일 공유 서버") + QStringLiteral("\n") +
        ShellText("공유 항목마다 계정별 권한, 속도 제한과 접속 제한을 지정할 수 있습니다.") +
        QStringLiteral("\n\n") +
        ShellText("창을 닫아도 알림 영역에서 계속 실행되며, 모든 전송과 기록을 창에서 실시간으로 볼 수 "
                  "있습니다.");
    text.replace(QStringLiteral("$ver"), VersionText());
    auto* label = new QLabel(text, this);
    // The control ids become the widgets' object names.
    label->setObjectName(ControlName(kTextId));
    // Plain text, so no character in the translated texts is read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);

    const QString homepage = QString::fromUtf8(kHomepageAddress);
    QLabel* link = MakeLinkLabel(opener, homepage, homepage, this);
    link->setObjectName(ControlName(kLinkId));

    auto* texts = new QVBoxLayout;
    texts->addWidget(label);
    texts->addWidget(link);
    // The stretch keeps the label and link at the top when the dialog is taller than they need.
    texts->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(icon);
    // Stretch factor 1 gives the text column all the spare width, so the icon keeps its size.
    body->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    // The OK button carries the IDOK id.
    layout->addLayout(MakeButtonRow(*this, {{IDOK, ShellText("확인")}}));
}

} // namespace Vuxo
