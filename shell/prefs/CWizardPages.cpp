/*
 * Builds the set-up wizard's pages. Each page sets its title and stacks word-wrapped labels in a
 * vertical layout, with a stretch that pushes the shared continue prompt to the bottom. The
 * network page adds two radio buttons named through WithId. Its Next stays off until one of them
 * is checked: each click emits completeChanged, and QWizard then asks isComplete again.
 */
#include "shell/prefs/CWizardPages.h"

#include "shell/prefs/PageControls.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Vuxo {

namespace {

constexpr const char* kContinueText = "계속하시려면 다음을 눌러주세요.";

// Makes a word-wrapped label from the translated text, parents it to the page so the page owns it,
// and appends it to the layout.
QLabel* AddText(QWizardPage* page, QVBoxLayout* layout, const char* text) {
    auto* label = new QLabel(ShellText(text), page);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

} // namespace

CWizardPage_Intro::CWizardPage_Intro(QWidget* parent) : QWizardPage(parent) {
    setTitle(ShellText("Quillo Corvanta 설정 마법사 (1/5)"));
    auto* layout = new QVBoxLayout(this);
    AddText(this, layout,
            "이 마법사에서는 다음 설정 항목을 사용 환경 및 용도에 맞게 자동으로 결정합니다.\n\n\n· 포트 "
            "번호\n\n· "
            "표시할 IP주소\n\n· 기본 권한");
    layout->addStretch(1);
    AddText(this, layout, kContinueText);
}

CWizardPage_Step2::CWizardPage_Step2(QWidget* parent) : QWizardPage(parent) {
    setTitle(ShellText("Quillo Corvanta 설정 마법사 (2/5)"));
    auto* layout = new QVBoxLayout(this);
    AddText(this, layout, "어떤 유형의 네트워크를 대상으로 서버를 구성할지 선택합니다.");
    m_internet = WithId(new QRadioButton(ShellText("인터넷 (권장) - 보통 이 항목을 선택합니다."), this),
                        kInternetRadioId);
    m_intranet = WithId(new QRadioButton(ShellText("인트라넷 - 회사나 군대 등, 내부 네트워크만을 대상으로 "
                                                   "서비스할 경우에 이 항목을 선택합니다."),
                                         this),
                        kIntranetRadioId);
    // Neither is checked at first, so the radios are kept exclusive by a group of their own.
    auto* group = new QButtonGroup(this);
    group->addButton(m_internet);
    group->addButton(m_intranet);
    layout->addWidget(m_internet);
    layout->addWidget(m_intranet);
    layout->addStretch(1);
    AddText(this, layout, kContinueText);
    // Without this signal QWizard would keep the Next state it read when the page was shown, so
    // Next would stay off after a choice.
    connect(group, &QButtonGroup::buttonClicked, this, &QWizardPage::completeChanged);
}

// Both radios start unchecked, so this is false until the first click on either.
bool CWizardPage_Step2::isComplete() const {
    return m_internet->isChecked() || m_intranet->isChecked();
}

CWizardPage_Outro::CWizardPage_Outro(QWidget* parent) : QWizardPage(parent) {
    setTitle(ShellText("마법사"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    AddText(this, layout, kContinueText);
}

} // namespace Vuxo
