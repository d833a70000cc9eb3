#include "shell/frame/MainFrame.h"

#include "core/i18n/LocalizationStringTable.h"
#include "core/log/LogQueue.h"
#include "core/log/Trace.h"
#include "core/text/StringHelpers.h"
#include "core/transfer/GuiTransferStatusAggregator.h"
#include "core/version/ProgramVersion.h"
#include "service/config/QuilloConfig.h"
#include "service/language/LanguageFiles.h"
#include "service/maker/MakerService.h"
#include "service/mounts/MountManager.h"
#include "service/server/QuilloServer.h"
#include "shell/dialogs/InitDlg.h"
#include "shell/frame/AlertRelay.h"
#include "shell/frame/CommandButton.h"
#include "shell/platform/ShellText.h"
#include "shell/res/ShellResources.h"
#include "shell/views/LogView.h"
#include "shell/views/MountView.h"
#include "shell/views/MyTabViewCtrl.h"
#include "shell/views/StatusView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>

#include <algorithm>
#include <climits>
#include <vector>

namespace Vuxo {

namespace {

constexpr const char* kWindowTitle = "Quillo Corvanta";
constexpr const char* kSkinDevelopersTitle = " [SKIN DEVELOPERS MODE]";
constexpr int kBalloonMilliseconds = 15000;

} // namespace

CMainFrame::CMainFrame(Environment environment)
    : m_config(environment.config), m_programFolder(std::move(environment.programFolder)),
      m_programPath(std::move(environment.programPath)), m_aggregator(environment.aggregator),
      m_logQueue(environment.logQueue), m_platform(environment.platform),
      m_serviceAddress(std::move(environment.serviceAddress)), m_viewQuietMs(environment.viewQuietMs) {
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    setWindowIcon(LoadShellIcon(QStringLiteral("corvanta")));
    setMinimumSize(400, 300);
    resize(820, 540);

    if (!LoadUiLanguage()) {
        // The language choice was cancelled: the program ends before a server exists.
        m_languageCancelled = true;
        return;
    }
    CreateServer();
    CreateCommands();
    CreateToolBars();
    CreateStatusBar();
    CreateTabView();
    CreateTrayMenu();
    FillShareList();

    if (m_config.bootOnTray.load()) {
        QTimer::singleShot(0, this, &CMainFrame::HideToTray);
    }
    if (m_config.wasRunning.load()) {
        OnStartStop();
    } else {
        ReportServerOnConsole();
    }
    UpdateRunningState(ServerRunning());
    if (m_config.skinDevelopersMode.load()) {
        setWindowTitle(windowTitle() + QString::fromUtf8(kSkinDevelopersTitle));
    }
    m_autoStartRegistered = m_platform.autostart.IsRegisteredFor(m_programPath);
}

CMainFrame::~CMainFrame() {
    m_platform.tray.SetEventHandler({});
    m_platform.tray.SetContextMenu(nullptr);
    m_platform.tray.Hide();
    if (m_tabView == nullptr) {
        return; // made no further than the cancelled language choice
    }
    // The views outlive this destructor (QWidget deletes them later) and still signal while they go, for
    // example when the focus moves as the window closes: nothing may reach the frame's handlers then.
    m_tabView->disconnect(this);
    m_tabView->GetMountView().disconnect(this);
    m_tabView->GetStatusView().disconnect(this);
    // The server goes first: it stops every connection (no transfer reports after this), saves and writes
    // its closing line while the views and their notification targets still exist.
    m_tabView->SetMountManager(nullptr);
    if (m_server != nullptr) {
        m_server->SetAlertCallback({});
        m_server.reset();
    }
}

void CMainFrame::LoadQtTexts(bool builtInTexts) {
    // Qt's own dialogs (the add-share picker's labels, columns and filter) speak the window's language:
    // the built-in texts are Korean, and Debian ships Qt's Korean catalogue (qt6-translations-l10n).
    if (!builtInTexts || m_qtTexts != nullptr) {
        return;
    }
    auto* texts = new QTranslator(this);
    if (texts->load(QStringLiteral("qtbase_ko"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(texts);
        m_qtTexts = texts;
    } else {
        delete texts;
    }
}

bool CMainFrame::LoadUiLanguage() {
    const std::string fileName = m_config.uiLanguageFile.Get();
    if (Vuxo::LoadLanguage(m_programFolder, fileName, LocalizationStringTable::GetInstance())) {
        LoadQtTexts(fileName.empty());
        return true;
    }
    LoadQtTexts(true);
    // Nobody could answer the choice (Qt's offscreen platform): the built-in texts stay, and the log says
    // so once the server's log sink is there.
    if (!m_platform.runner.IsInteractive()) {
        m_languageFailed = true;
        return true;
    }
    CInitDlg dialog(ListLanguages(m_programFolder));
    if (m_platform.runner.Run(dialog) != QDialog::Accepted) {
        return false;
    }
    // Takes effect at the next start; stored at once so that it survives however this run ends.
    m_config.uiLanguageFile.Set(dialog.GetChosenFileName());
    m_config.Save();
    return true;
}

void CMainFrame::CreateServer() {
    m_alerts = new AlertRelay([this](const QString& text) { ShowAlert(text); }, this);
    QuilloServerOptions options;
    options.serviceAddress = m_serviceAddress;
    // The alerts of the server's own construction (a damaged share item, a skin that fails to load) wait
    // in the relay until the event loop runs.
    options.alert = [relay = m_alerts](const std::u16string& text) { relay->Post(text); };
    options.addressChanged = [this] { ShowRootAddress(); };
    options.newerRevision = [this] {
        QMetaObject::invokeMethod(this, &CMainFrame::ShowNewerRevisionNotice, Qt::QueuedConnection);
    };
    m_server = std::make_unique<QuilloServer>(m_config, m_programFolder, &m_aggregator, std::move(options));
    if (m_languageFailed) {
        Trace(LOG_WARNING, Tr("언어 파일을 읽지 못해 기본 언어로 표시합니다: %s"),
              m_config.uiLanguageFile.Get().c_str());
    }
}

QToolBar* CMainFrame::AddToolBar(int bandId, int iconSize) {
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("band%1").arg(bandId, 0, 16));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(iconSize, iconSize));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, bar);
    m_toolBars[bandId] = bar;
    return bar;
}

void CMainFrame::AddButton(QToolBar* bar, int bandId, QAction* command, const char* iconName, bool iconOnly) {
    auto* button = new CommandButton(command, LoadShellIcon(QString::fromUtf8(iconName)), iconOnly, bar);
    // The band shows or hides the button and the command with it: a hidden command's key does nothing.
    m_bandActions[bandId].push_back(bar->addWidget(button));
    m_bandActions[bandId].push_back(command);
}

void CMainFrame::CreateToolBars() {
    const FrameCommands& c = m_commands;
    QToolBar* main = AddToolBar(kBandMain, 32);
    AddButton(main, kBandMain, c.startStop, "power");
    AddButton(main, kBandMain, c.preferences, "preferences");
    AddButton(main, kBandMain, c.addShare, "add_share");
    AddButton(main, kBandMain, c.exit, "exit");
    // The icon alone; the tray menu names the command.
    AddButton(AddToolBar(kBandAbout, 32), kBandAbout, c.about, "about", true);

    addToolBarBreak(Qt::TopToolBarArea);
    QToolBar* bar = AddToolBar(kBandAddressBox, 16);
    m_bandActions[kBandAddressBox].push_back(
        bar->addWidget(new QLabel(ShellText("주소") + QStringLiteral(" "), bar)));
    m_addressBox = new QLineEdit(QStringLiteral("TEMPORARY TEXT"), bar);
    m_addressBox->setReadOnly(true);
    m_addressBox->setMinimumWidth(200);
    m_addressBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_addressBox->installEventFilter(this);
    m_bandActions[kBandAddressBox].push_back(bar->addWidget(m_addressBox));

    AddButton(bar, kBandAddress, c.copyAddress, "copy");
    AddButton(bar, kBandAddress, c.browse, "browse");
    bar->addSeparator();
    AddButton(bar, kBandShares, c.deleteShares, "delete_share");
    AddButton(bar, kBandShares, c.shareSettings, "share_settings");
    AddButton(bar, kBandStatus, c.disconnect, "disconnect");
    AddButton(bar, kBandStatus, c.speedLimit, "speed_limit");
    AddButton(bar, kBandLog, c.logFilter, "filter");
    AddButton(bar, kBandLog, c.clearLog, "clear_log");

    // Only the shares tab's band shows at first.
    OnTabChanged(CMyTabViewCtrl::kSharesTab);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);
    auto* defaultPane =
        new QLabel(QStringLiteral("Quillo Corvanta %1").arg(QString::fromUtf8(kProgramVersion)), bar);
    bar->addWidget(defaultPane, 1);
    m_panes[kPaneDefault] = defaultPane;
    // Each pane starts with its own text and is sized for it with room to spare, as the blanks say.
    const std::pair<int, const char*> panes[] = {{kPaneSpeed, "0 KB/s          "},
                                                 {kPaneConnections, "0 Connection(s)     "},
                                                 {kPaneRunning, "Offline  "}};
    for (const auto& [id, text] : panes) {
        auto* pane = new QLabel(bar);
        pane->setMinimumWidth(QFontMetrics(pane->font()).horizontalAdvance(QString::fromUtf8(text)));
        bar->addPermanentWidget(pane);
        m_panes[id] = pane;
    }
    // The texts themselves come from the table, as every later one does.
    OnTransferSummary(0, 0);
}

void CMainFrame::CreateTabView() {
    m_tabView = new CMyTabViewCtrl(m_aggregator, m_logQueue, this, m_viewQuietMs);
    m_tabView->SetMountManager(&m_server->GetMountManager());
    setCentralWidget(m_tabView);

    CMountView& shares = m_tabView->GetMountView();
    shares.SetMessageBoxes(&m_platform.boxes);
    shares.SetAddressBox(m_addressBox);
    connect(m_tabView, &CMyTabViewCtrl::tabChanged, this, &CMainFrame::OnTabChanged);
    connect(&m_tabView->GetStatusView(), &CStatusView::transferSummary, this, &CMainFrame::OnTransferSummary);
    connect(&shares, &CMountView::shareSelected, this,
            [this](const QString& alias) { ShowAddress(alias.toStdU16String()); });
    connect(&shares, &CMountView::rootAddressRequested, this, &CMainFrame::ShowRootAddress);
    const FrameCommands& c = m_commands;
    shares.SetMenuActions({c.copyWebAddress, c.renameShare, c.deleteShares, nullptr, c.shareSettings});
    shares.addAction(c.copyWebAddress); // its Ctrl+C
    connect(&shares, &CMountView::settingsRequested, c.shareSettings, &QAction::trigger);
    // Entries logged before the log view existed (the server's banner) are shown at once.
    m_tabView->GetLogView().OnLogAppended();
}

void CMainFrame::CreateTrayMenu() {
    m_trayMenu = new QMenu(this);
    m_trayMenu->addAction(m_commands.restore);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_commands.about);
    m_trayMenu->addAction(m_commands.exit);

    TrayIcon& tray = m_platform.tray;
    tray.SetIcon(LoadShellIcon(QStringLiteral("corvanta")));
    tray.SetToolTip(QString::fromUtf8(kWindowTitle));
    tray.SetContextMenu(m_trayMenu);
    tray.SetEventHandler([this](TrayEvent event) { OnTrayNotify(event); });
}

void CMainFrame::FillShareList() {
    MountManager& mounts = m_server->GetMountManager();
    std::vector<std::string> names;
    mounts.ListMountNames(names);
    for (const std::string& name : names) {
        Mount mount;
        if (mounts.GetMount(name, mount)) {
            m_tabView->GetMountView().AddMount(mount.localPath, name);
        }
    }
}

bool CMainFrame::IsBandVisible(int bandId) const {
    const auto bar = m_toolBars.find(bandId);
    if (bar != m_toolBars.end() && !bar->second->isVisibleTo(this)) {
        return false;
    }
    const auto actions = m_bandActions.find(bandId);
    if (actions == m_bandActions.end()) {
        return bar != m_toolBars.end();
    }
    return std::all_of(actions->second.begin(), actions->second.end(),
                       [](const QAction* action) { return action->isVisible(); });
}

QString CMainFrame::GetPaneText(int pane) const {
    const auto found = m_panes.find(pane);
    return found == m_panes.end() ? QString() : found->second->text();
}

void CMainFrame::UpdateRunningState(bool running) {
    const QString text = ShellText(running ? "켜짐" : "꺼짐");
    m_commands.startStop->setChecked(running);
    m_commands.startStop->setText(text);
    m_commands.copyAddress->setEnabled(running);
    m_commands.browse->setEnabled(running);
    m_panes[kPaneRunning]->setText(text);
    // The address follows the state: a stopped server has no address to show.
    ShowRootAddress();
}

void CMainFrame::OnTabChanged(int index) {
    const int bands[] = {kBandShares, kBandStatus, kBandLog};
    for (int i = 0; i < 3; ++i) {
        for (QAction* action : m_bandActions[bands[i]]) {
            action->setVisible(i == index);
        }
    }
    m_commands.selectAllShares->setEnabled(index == CMyTabViewCtrl::kSharesTab);
    m_logTabDelete->setEnabled(index == CMyTabViewCtrl::kLogTab);
}

void CMainFrame::OnTransferSummary(int liveTransfers, qint64 bytesPerSecond) {
    const qint64 kilobytes = std::clamp<qint64>(bytesPerSecond / 1024, INT_MIN, INT_MAX);
    m_panes[kPaneSpeed]->setText(
        QString::fromStdString(FormatString(64, Tr("%d KB/s"), static_cast<int>(kilobytes))));
    m_panes[kPaneConnections]->setText(
        QString::fromStdString(FormatString(64, Tr("%d 연결"), liveTransfers)));
}

void CMainFrame::ShowAddress(const std::u16string& virtualPath) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, virtualPath] { ShowAddress(virtualPath); }, Qt::QueuedConnection);
        return;
    }
    if (m_server == nullptr) {
        return;
    }
    m_addressBox->setText(m_server->IsRunning()
                              ? QString::fromStdU16String(m_server->GetShareUrl(virtualPath))
                              : ShellText("서버를 먼저 켜 주십시오"));
}

void CMainFrame::ShowRootAddress() {
    ShowAddress(std::u16string());
}

void CMainFrame::ShowAlert(const QString& text) {
    m_platform.boxes.Show(nullptr, text, QString::fromUtf8(kWindowTitle), BoxIcon::Error, BoxButtons::Ok);
}

void CMainFrame::ShowNewerRevisionNotice() {
    // Without a loop of its own: the event loop, and with it the server's window, goes on while it shows.
    const QString homepage = QString::fromUtf8(kMakerHomepage);
    m_platform.boxes.ShowLinkNotice(this,
                                    ShellText("현재 실행되고 있는 Quillo Corvanta가 최신 버전이 아닙니다.\n"
                                              "다음 링크에서 최신 버전을 받으실 수 있습니다."),
                                    homepage, homepage, ShellText(kWindowTitle));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    event->ignore();
    HideToTray();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_addressBox) {
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn) {
        // Select the whole address once the click that gave the focus is done with the box.
        QTimer::singleShot(0, m_addressBox, &QLineEdit::selectAll);
    } else if (event->type() == QEvent::ShortcutOverride &&
               static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
        // Ctrl+A selects the shares wherever the focus is on the shares tab; the box keeps it elsewhere.
        return m_commands.selectAllShares->isEnabled();
    }
    return false;
}

void CMainFrame::HideToTray() {
    if (!m_platform.tray.IsAvailable()) {
        showMinimized();
        return;
    }
    hide();
    AddTrayIcon();
    m_hidden = true;
}

void CMainFrame::AddTrayIcon() {
    TrayIcon& tray = m_platform.tray;
    tray.Show();
    // Once per run, and never when the program started itself into the tray with the session.
    if (m_firstBalloon && !(m_autoStartRegistered && m_config.bootOnTray.load())) {
        tray.ShowBalloon(ShellText("Corvanta 실행 중 "),
                         ShellText("Corvanta가 최소화 된 상태에서 실행 중입니다!"), kBalloonMilliseconds);
        m_firstBalloon = false;
    }
}

void CMainFrame::Restore() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
    m_hidden = false;
}

void CMainFrame::OnTrayNotify(TrayEvent event) {
    switch (event) {
    case TrayEvent::Click:
        // A click on a hidden window's icon restores it (many trays report no double-click); the icon goes
        // away with the click once the window shows.
        if (m_hidden) {
            Restore();
        }
        m_platform.tray.Hide();
        break;
    case TrayEvent::DoubleClick:
        Restore();
        break;
    }
}

void CMainFrame::WakeFromSecondInstance() {
    OnTrayNotify(TrayEvent::DoubleClick);
    QApplication::alert(this);
}

void CMainFrame::RequestExit() {
    m_platform.tray.Hide();
    emit exitRequested(1);
}

bool CMainFrame::ServerRunning() const {
    return m_server != nullptr && m_server->IsRunning();
}

int CMainFrame::TransferRowCount() const {
    return m_tabView->GetStatusView().GetRowCount();
}

QWidget* CMainFrame::DialogParent() {
    QWidget* active = QApplication::activeWindow();
    return active != nullptr ? active : this;
}

BoxAnswer CMainFrame::Box(const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) {
    return m_platform.boxes.Show(DialogParent(), text, caption, icon, buttons);
}

} // namespace Vuxo
