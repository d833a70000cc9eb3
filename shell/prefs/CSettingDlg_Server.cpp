/*
 * Builds and runs the Server page: a port group with the connection test, three check boxes, and
 * an address group whose radios enable the matching control. Fill copies the configuration into
 * the controls once, at construction; Validate and Refuse deal with a bad port, and Apply writes
 * the controls back. For the test, RunConnectionCheck hands m_worker a snapshot of the running
 * server and disables the button. The worker's callback queues OnCheckAnswered onto the page,
 * which stops the worker, enables the button again and reports the result.
 */
#include "shell/prefs/CSettingDlg_Server.h"

#include "core/text/StringHelpers.h"
#include "service/config/QuilloConfig.h"
#include "service/server/QuilloServer.h"
#include "shell/prefs/PageControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QUrl>
#include <QVBoxLayout>

namespace Vuxo {

namespace {

// Address texts are stored with at most this many characters.
constexpr int kAddressTextLimit = 127;

constexpr const char* kPortToolTip =
    "접속자가 연결할 포트 번호를 지정합니다. 인터넷 회선 공급자가 80번 포트를 "
    "막은 등의 경우에 8080 등으로 바꿔 주시면 됩니다.";

// At most `limit` UTF-16 units, never half of a surrogate pair, as UTF-8.
std::string LimitedUtf8(QString text, int limit) {
    // Example with limit 127: if unit 126 is a high surrogate, only 126 units are kept, so the
    // pair is dropped whole instead of being split; otherwise the text is cut to 127.
    if (text.size() > limit) {
        text.truncate(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
    }
    return text.toStdString();
}

} // namespace

// The callback runs on whatever thread the worker calls it from. The queued invocation brings
// OnCheckAnswered onto the page's thread.
CSettingDlg_Server::CSettingDlg_Server(OptionEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_environment(environment), m_worker([this](bool reachable) {
          // Queued to the page: when the page is gone by then, Qt drops the call.
          QMetaObject::invokeMethod(
              this, [this, reachable] { OnCheckAnswered(reachable); }, Qt::QueuedConnection);
      }) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakePortGroup());
    m_showHidden = WithId(new QCheckBox(ShellText("하드디스크의 숨김 파일 및 폴더도 웹페이지에 표시"), this),
                          kShowHiddenId);
    m_writeLog = WithId(new QCheckBox(ShellText("로그를 파일에 기록"), this), kWriteLogId);
    m_rootAccess = WithId(new QCheckBox(ShellText("접속자가 공유 항목 최상위 목록을 볼 수 있게 함"), this),
                          kRootAccessId);
    layout->addWidget(m_showHidden);
    layout->addWidget(m_writeLog);
    layout->addWidget(m_rootAccess);
    layout->addWidget(MakeAddressGroup());
    layout->addStretch(1);
    // Last, because Fill writes to every control created above.
    Fill();
}

CSettingDlg_Server::~CSettingDlg_Server() {
    // Before the page's parts go: a test still waiting is cancelled, and its answer is queued to a page
    // that still exists (and is then dropped with it).
    m_worker.Stop();
}

QWidget* CSettingDlg_Server::MakePortGroup() {
    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);

    auto* portGroup = new QGroupBox(ShellText("포트 번호"), row);
    auto* portLayout = new QVBoxLayout(portGroup);
    m_port = WithId(new QLineEdit(portGroup), kPortEditId);
    // The validator allows only digits, but it also accepts empty text, and the length limit lets
    // values past 65535 through. ReadPort still rejects those.
    m_port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_port));
    m_port->setMaxLength(10);
    m_port->setToolTip(ShellText(kPortToolTip));
    portLayout->addWidget(m_port);

    auto* checkGroup = new QGroupBox(ShellText("접속 체크"), row);
    auto* checkLayout = new QHBoxLayout(checkGroup);
    checkLayout->addWidget(new QLabel(ShellText("현재 포트"), checkGroup));
    m_currentPort = WithId(new QLineEdit(checkGroup), kCurrentPortId);
    // Display only: it shows the port the server was last running on.
    m_currentPort->setEnabled(false);
    checkLayout->addWidget(m_currentPort);
    m_check = WithId(new QPushButton(ShellText("체크"), checkGroup), kCheckButtonId);
    checkLayout->addWidget(m_check);
    connect(m_check, &QPushButton::clicked, this, &CSettingDlg_Server::RunConnectionCheck);

    rowLayout->addWidget(portGroup);
    rowLayout->addWidget(checkGroup);
    return row;
}

QWidget* CSettingDlg_Server::MakeAddressGroup() {
    auto* group = new QGroupBox(ShellText("IP주소 표시"), this);
    auto* grid = new QGridLayout(group);
    // Each radio is added under its widget id, so checkedId returns the k...RadioId constants
    // directly.
    m_addressChoice = new QButtonGroup(group);
    const std::pair<int, const char*> radios[] = {{kLancardRadioId, "랜카드에 할당된 주소"},
                                                  {kHostNameRadioId, "표시할 주소를 직접 지정"},
                                                  {kPublicRadioId, "외부에서 자동으로 얻어오기"}};
    int row = 0;
    for (const auto& [id, text] : radios) {
        auto* radio = WithId(new QRadioButton(ShellText(text), group), id);
        m_addressChoice->addButton(radio, id);
        // Radios take grid rows 0 to 2. The card list sits beside row 0 and the host name beside
        // row 1; the public radio in row 2 has no control of its own.
        grid->addWidget(radio, row++, 0);
    }
    m_lancard = WithId(new QComboBox(group), kLancardListId);
    m_hostName = WithId(new QLineEdit(group), kHostNameEditId);
    m_hostName->setMaxLength(kAddressTextLimit);
    grid->addWidget(m_lancard, 0, 1);
    grid->addWidget(m_hostName, 1, 1);
    grid->setColumnStretch(1, 1);
    // idClicked fires on user clicks, not on setChecked, which is why Fill calls
    // UpdateAddressControls itself.
    connect(m_addressChoice, &QButtonGroup::idClicked, this, [this] { UpdateAddressControls(); });
    return group;
}

void CSettingDlg_Server::Fill() {
    const QuilloConfig& config = m_environment.config;
    const bool running = config.wasRunning.load();
    // Empty when the server was not running, so the current-port box is blank.
    const QString currentPort = running ? QString::number(config.port.load()) : QString();

    const std::string preferred = config.preferredLancardAddress.Get();
    int selected = 0;
    const std::vector<std::string> addresses =
        m_environment.localAddresses ? m_environment.localAddresses() : std::vector<std::string>();
    // A later duplicate of the preferred address wins. With no match, the first address is
    // selected.
    for (size_t i = 0; i < addresses.size(); ++i) {
        m_lancard->addItem(QString::fromStdString(addresses[i]));
        if (addresses[i] == preferred) {
            selected = static_cast<int>(i);
        }
    }
    // With no addresses nothing is selected, and Apply then stores the combo's empty text.
    m_lancard->setCurrentIndex(addresses.empty() ? -1 : selected);
    m_hostName->setText(QString::fromStdString(config.HostName.Get()));

    // The public address wins when both flags are set.
    const int choice = config.getPublicIP.load()   ? kPublicRadioId
                       : config.useHostName.load() ? kHostNameRadioId
                                                   : kLancardRadioId;
    // Never null: all three ids were added to the group in MakeAddressGroup.
    m_addressChoice->button(choice)->setChecked(true);
    UpdateAddressControls();

    m_rootAccess->setChecked(config.canRootAccess.load());
    m_port->setText(QString::number(config.port.load()));
    m_showHidden->setChecked(config.showHiddenFiles.load());
    m_writeLog->setChecked(config.writeLog.load());
    m_currentPort->setText(currentPort);
    // The test asks the maker's service to reach the running server; without either there is nothing to ask.
    m_check->setEnabled(running && static_cast<bool>(m_environment.connectionCheck.run));
}

void CSettingDlg_Server::UpdateAddressControls() {
    const int choice = m_addressChoice->checkedId();
    m_lancard->setEnabled(choice == kLancardRadioId);
    // The public choice disables both controls.
    m_hostName->setEnabled(choice == kHostNameRadioId);
}

bool CSettingDlg_Server::ReadPort(unsigned& port) const {
    bool ok = false;
    // toUInt fails on empty or unparsable text. "70000" parses but fails the range test, and "0"
    // fails the lower bound.
    port = m_port->text().toUInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

bool CSettingDlg_Server::Validate() {
    unsigned port = 0;
    return ReadPort(port);
}

void CSettingDlg_Server::Refuse() {
    m_port->setFocus(Qt::OtherFocusReason);
    m_port->selectAll();
    m_environment.platform.boxes.Show(
        this,
        QString::fromStdString(FormatString(256, Tr("Failed to exchanging data!\n(Control ID: %u)"),
                                            static_cast<unsigned>(kPortEditId))),
        QString(), BoxIcon::Warning, BoxButtons::Ok);
}

void CSettingDlg_Server::Apply() {
    QuilloConfig& config = m_environment.config;
    config.canRootAccess = m_rootAccess->isChecked();
    unsigned port = 0;
    // The hidden-files and log boxes are stored inside this same branch, so with a bad port they
    // keep their stored values as well.
    if (ReadPort(port)) { // the dialog validated the page before; a bad port keeps the stored one
        config.showHiddenFiles = m_showHidden->isChecked();
        config.writeLog = m_writeLog->isChecked();
        // The narrowing is exact, because ReadPort has already limited the value to 1-65535.
        config.port = static_cast<unsigned short>(port);
    }
    // Both texts are stored whichever radio is checked, each cut to kAddressTextLimit UTF-16
    // units.
    config.preferredLancardAddress.Set(LimitedUtf8(m_lancard->currentText(), kAddressTextLimit));
    config.HostName.Set(LimitedUtf8(m_hostName->text(), kAddressTextLimit));
    const int choice = m_addressChoice->checkedId();
    // Both flags come from one checked id, so at most one is set here; Fill's precedence matters
    // only for configurations where both are stored.
    config.useHostName = choice == kHostNameRadioId;
    config.getPublicIP = choice == kPublicRadioId;
}

void CSettingDlg_Server::RunConnectionCheck() {
    // The server is read here, on its own thread; the worker is handed the port and state it had.
    if (m_worker.StartCheck(m_environment.connectionCheck, m_environment.server.PrepareRunningCheck())) {
        m_check->setEnabled(false);
    }
}

void CSettingDlg_Server::OnCheckAnswered(bool reachable) {
    m_worker.Stop(); // it has answered: this only waits for its last steps
    m_check->setEnabled(true);
    MessageBoxes& boxes = m_environment.platform.boxes;
    const QString caption = QStringLiteral("Quillo Corvanta");
    if (reachable) {
        boxes.Show(this, ShellText("정상적으로 접속이 가능합니다."), caption, BoxIcon::Information,
                   BoxButtons::Ok);
        return;
    }
    // On failure the box adds a link to the local troubleshooting page.
    boxes.ShowWithLink(this, ShellText("접속 테스트에 실패했습니다. 아래 링크의 문서를 참조해 보세요."),
                       ShellText("Quillo Corvanta 서버 문제 해결하기 "),
                       TroubleshootingLink(m_environment.programFolder), caption);
}

QString CSettingDlg_Server::TroubleshootingLink(const std::string& programFolder) {
    // fromLocalFile turns the file path into a file: URL.
    return QUrl::fromLocalFile(QString::fromStdString(programFolder + "/help/server-troubleshooting.html"))
        .toString();
}

} // namespace Vuxo
