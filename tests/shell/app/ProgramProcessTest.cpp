// The real program, started as a process (offscreen) from a program folder of its own in a temporary
// folder: the orderly exit on SIGTERM and SIGINT, a second start waking the first, two copies when the
// setting allows it, the language of a first start, a shared file fetched over HTTP with curl, and the
// maker's service named by the environment. Every copy is given a maker's service on this machine: a fake,
// or a dead port.
#include "core/version/ProgramVersion.h"
#include "fixtures/support/FakeMakerService.h"
#include "fixtures/support/TempDir.h"
#include "service/config/QuilloConfig.h"
#include "service/maker/MakerService.h"
#include "service/mounts/MountManager.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace Vuxo;

namespace {

// Nothing listens there: the program's requests to the maker's service fail at once, on this machine.
const QString kNoService = QStringLiteral("127.0.0.1:1");

// A program folder with a copy of the program, and the private folders of one desktop session.
class ProgramFolder {
public:
    ProgramFolder() {
        for (const char* folder : {"program", "config", "shares"}) {
            m_root.MakeFolder(folder);
        }
        ::chmod(m_root.MakeFolder("run").c_str(), 0700);
        m_copied = QFile::copy(QStringLiteral(CORVANTA_PROGRAM_FILE), Program()) &&
                   QFile::setPermissions(Program(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner);
    }

    bool IsReady() const { return m_copied; }
    QString Path(const char* relative) const { return QString::fromStdString(m_root.Path(relative)); }
    QString Folder() const { return Path("program"); }
    QString Program() const { return Path("program/corvanta"); }

    // Writes mount.ini through the program's own configuration and share classes.
    void Configure(const std::function<void(QuilloConfig&, MountManager&)>& configure) {
        QuilloConfig config(Folder().toStdString());
        config.port = 0;
        config.useVersionCheck = false;
        MountManager mounts(config);
        configure(config, mounts);
        config.Save();
    }

    void WriteMountIni(const QByteArray& bytes) { m_root.Write("program/mount.ini", bytes.toStdString()); }
    QByteArray MountIni() const {
        return QByteArray::fromStdString(Fixtures::ReadFile(m_root.Path("program/mount.ini")));
    }

    QString DayLog() const {
        QString text;
        const QDir logs(Folder() + QStringLiteral("/Log"));
        for (const QString& name :
             logs.entryList({QStringLiteral("Corvanta.*.log")}, QDir::Files, QDir::Name)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }

    // Copies the shipped language file `name` into the program folder's Language/.
    bool AddLanguageFile(const char* name) const {
        const QString language = Folder() + QStringLiteral("/Language");
        return QDir().mkpath(language) &&
               QFile::copy(QStringLiteral(CORVANTA_SOURCE_DIR "/Language/") + QString::fromUtf8(name),
                           language + QLatin1Char('/') + QString::fromUtf8(name));
    }

    // Starts a copy of the program from a working folder that is not the program folder; `locale`, when
    // given, is the desktop's locale (LANG, with LC_ALL and LC_MESSAGES unset); `service` is the maker's.
    std::unique_ptr<QProcess> Start(const QString& locale = QString(),
                                    const QString& service = kNoService) const {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("CORVANTA_SERVICE"), service);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("run"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("config"));
        if (!locale.isNull()) {
            environment.remove(QStringLiteral("LC_ALL"));
            environment.remove(QStringLiteral("LC_MESSAGES"));
            environment.insert(QStringLiteral("LANG"), locale);
        }
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(QString::fromStdString(m_root.Path()));
        process->start(Program(), QStringList());
        return process;
    }

    // Waits until the day log holds `text` `count` times; false when `process` ended first (or after a
    // generous guard time: a hang, not a measure of speed).
    bool WaitForLog(const QString& text, QProcess& process, int count = 1) const {
        QDeadlineTimer guard(120000);
        while (DayLog().count(text) < count) {
            if (process.state() == QProcess::NotRunning || guard.hasExpired()) {
                return false;
            }
            process.waitForFinished(50);
        }
        return true;
    }

    // The port of the last "server started" line.
    int ListeningPort() const {
        const QRegularExpression started(QString::fromUtf8("TCP/IP 포트 (\\d+)에서 대기중"));
        int port = -1;
        auto matches = started.globalMatch(DayLog());
        while (matches.hasNext()) {
            port = matches.next().captured(1).toInt();
        }
        return port;
    }

private:
    Fixtures::TempDir m_root;
    bool m_copied = false;
};

const QString kStarted = QString::fromUtf8("서버 시작: TCP/IP 포트");
const QString kBanner = QString::fromUtf8("Quillo Corvanta 시작...");
const QString kClosing = QString::fromUtf8("Quillo Corvanta 종료");

bool EndsWith(QProcess& process, int signalNumber, int& exitCode) {
    ::kill(static_cast<pid_t>(process.processId()), signalNumber);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        return false;
    }
    exitCode = process.exitCode();
    return true;
}

QString LastLine(const QString& text) {
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// A copy of the tree for the README's run command, whose set-up and build steps are stubs that succeed,
// and folders "내 폴더" (with one file to share) and "다른 폴더".
class RunScriptTree {
public:
    RunScriptTree() {
        ::chmod(m_root.MakeFolder("run").c_str(), 0700);
        m_root.MakeFolder("repo/build/program");
        m_root.Write("repo/scripts/run", Fixtures::ReadFile(CORVANTA_SOURCE_DIR "/scripts/run"));
        m_ready = QFile::copy(QStringLiteral(CORVANTA_PROGRAM_FILE), At("repo/build/program/corvanta"));
        for (const char* step : {"bootstrap", "build"}) {
            const std::string stub = m_root.Write(std::string("repo/scripts/") + step, "#!/bin/sh\nexit 0\n");
            m_ready = m_ready && QFile::setPermissions(QString::fromStdString(stub),
                                                       QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner);
        }
        m_root.Write("내 폴더/a.txt", "served by the run command\n");
        m_root.MakeFolder("다른 폴더");
    }

    bool IsReady() const { return m_ready; }
    QString At(const std::string& relative) const { return QString::fromStdString(m_root.Path(relative)); }
    QByteArray MountIni() const {
        return QByteArray::fromStdString(Fixtures::ReadFile(m_root.Path("repo/build/program/mount.ini")));
    }

    // Runs the script on `folder`, as from a Korean desktop without a display: the built-in texts, whose
    // banner the log is searched for.
    void Start(QProcess& script, const char* folder = "내 폴더") const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), At("run"));
        environment.remove(QStringLiteral("LC_ALL"));
        environment.remove(QStringLiteral("LC_MESSAGES"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("ko_KR.UTF-8"));
        environment.insert(QStringLiteral("CORVANTA_SERVICE"), kNoService);
        script.setProcessEnvironment(environment);
        script.setWorkingDirectory(At(""));
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral("bash"), {At("repo/scripts/run"), At(folder)});
    }

private:
    Fixtures::TempDir m_root;
    bool m_ready = false;
};

// Reads the script's output until `marker`; `output` holds all of it so far.
bool ReadUntil(QProcess& script, const QString& marker, QString& output) {
    QDeadlineTimer guard(120000);
    while (!output.contains(marker)) {
        if (script.state() == QProcess::NotRunning || guard.hasExpired()) {
            return false;
        }
        script.waitForReadyRead(100);
        output += QString::fromUtf8(script.readAll());
    }
    return true;
}

// The port of the address the script printed once the program listened; "" before that.
QString PrintedPort(const QString& output) {
    return QRegularExpression(QStringLiteral("run: open http://127\\.0\\.0\\.1:(\\d+)/"))
        .match(output)
        .captured(1);
}

// Waits until `done` holds; false when `process` ended or `guard` expired first.
bool WaitWhileRunning(QProcess& process, const QDeadlineTimer& guard, const std::function<bool()>& done) {
    while (!done()) {
        if (guard.hasExpired() || process.state() != QProcess::Running) {
            return false;
        }
        process.waitForFinished(50);
    }
    return true;
}

// Asks curl for `url` until it is served or `guard` expires, giving `program` time between the tries;
// `body` is the last answer. False when curl itself did not finish.
bool FetchOnceServed(const QString& url, QProcess& program, const QDeadlineTimer& guard, QByteArray& body) {
    QProcess curl;
    bool served = false;
    while (!served && !guard.hasExpired()) {
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-f"), url});
        if (!curl.waitForFinished(120000)) {
            return false;
        }
        served = curl.exitCode() == 0;
        if (!served) {
            program.waitForFinished(100);
        }
    }
    body = curl.readAllStandardOutput();
    return true;
}

// The program's banners in the day logs of the folder `log`.
qsizetype BannersIn(const QString& log) {
    qsizetype count = 0;
    for (const QString& name : QDir(log).entryList(QDir::Files)) {
        QFile day(QDir(log).filePath(name));
        if (day.open(QIODevice::ReadOnly)) {
            count += QString::fromUtf8(day.readAll()).count(kBanner);
        }
    }
    return count;
}

} // namespace

class ProgramProcessTest : public QObject {
    Q_OBJECT

private slots:
    void terminationEndsInOrderWithCodeOne_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void terminationEndsInOrderWithCodeOne() {
        QFETCH(int, signalNumber);
        ProgramFolder folder;
        QVERIFY(folder.IsReady());
        // A hand-written file with three keys: the program writes every key back when it saves.
        folder.WriteMountIni("port=0\nwasRunning=1\nuseVersionCheck=0\n");
        auto program = folder.Start();
        QVERIFY(folder.WaitForLog(kStarted, *program));
        int exitCode = -1;
        QVERIFY(EndsWith(*program, signalNumber, exitCode));
        QCOMPARE(exitCode, 1);
        QVERIFY(LastLine(folder.DayLog()).endsWith(kClosing));
        const QByteArray saved = folder.MountIni();
        QVERIFY(saved.contains("\nsingleInstance=1"));
        QVERIFY(saved.contains("\nwasRunning=1")); // it was running at exit, so it starts running next time
        QVERIFY(!QDir(folder.Folder() + QStringLiteral("/Error")).exists());
    }

    void aSecondStartWakesTheFirstAndEndsWithCodeZero() {
        ProgramFolder folder;
        QVERIFY(folder.IsReady());
        folder.Configure([](QuilloConfig& config, MountManager&) {
            config.wasRunning = true;
            config.bootOnTray = true;
        });
        auto first = folder.Start();
        QVERIFY(folder.WaitForLog(kStarted, *first));

        auto second = folder.Start();
        QVERIFY(second->waitForFinished(120000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY(QString::fromUtf8(second->readAllStandardError())
                    .contains(QStringLiteral("asked to show its window")));
        // The second copy made no server: one banner in the log, and the first runs on.
        QCOMPARE(folder.DayLog().count(kBanner), 1);
        QCOMPARE(first->state(), QProcess::Running);

        int exitCode = -1;
        QVERIFY(EndsWith(*first, SIGTERM, exitCode));
        QCOMPARE(exitCode, 1);
    }

    void withoutSingleInstanceASecondCopyRunsInFull() {
        ProgramFolder folder;
        QVERIFY(folder.IsReady());
        folder.Configure([](QuilloConfig& config, MountManager&) { config.singleInstance = false; });
        auto first = folder.Start();
        QVERIFY(folder.WaitForLog(kBanner, *first));
        auto second = folder.Start();
        QVERIFY(folder.WaitForLog(kBanner, *second, 2));
        QCOMPARE(first->state(), QProcess::Running);
        int exitCode = -1;
        QVERIFY(EndsWith(*second, SIGTERM, exitCode));
        QCOMPARE(exitCode, 1);
        QVERIFY(EndsWith(*first, SIGTERM, exitCode));
        QCOMPARE(exitCode, 1);
    }

    void aFirstStartSpeaksTheDesktopLocalesLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("English desktop")
            << QStringLiteral("en_US.UTF-8") << QStringLiteral("Quillo Corvanta starting...")
            << QByteArray("uiLanguageFile=English.wul");
        QTest::newRow("Korean desktop")
            << QStringLiteral("ko_KR.UTF-8") << kBanner << QByteArray("uiLanguageFile=\n");
    }

    void aFirstStartSpeaksTheDesktopLocalesLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, banner);
        QFETCH(QByteArray, stored);
        ProgramFolder folder;
        QVERIFY(folder.IsReady());
        QVERIFY(folder.AddLanguageFile("English.wul"));
        QVERIFY(folder.MountIni().isEmpty()); // a first start: no mount.ini at all
        auto program = folder.Start(locale);
        QVERIFY(folder.WaitForLog(banner, *program));
        int exitCode = -1;
        QVERIFY(EndsWith(*program, SIGTERM, exitCode));
        QCOMPARE(exitCode, 1);
        QVERIFY(folder.MountIni().contains(stored));

        // A later start keeps the stored choice whatever the locale says.
        auto again = folder.Start(locale.startsWith(QStringLiteral("ko")) ? QStringLiteral("en_US.UTF-8")
                                                                          : QStringLiteral("ko_KR.UTF-8"));
        QVERIFY(folder.WaitForLog(banner, *again, 2));
        QVERIFY(EndsWith(*again, SIGTERM, exitCode));
        QVERIFY(folder.MountIni().contains(stored));
    }

    void aSharedFileIsServedOverHttp() {
        ProgramFolder folder;
        QVERIFY(folder.IsReady());
        const QString shared = folder.Path("shares/music");
        QDir().mkpath(shared);
        const QByteArray content = "the first bytes ever served\n" + QByteArray(100000, 'x');
        {
            QFile file(shared + QString::fromUtf8("/노래 1.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        folder.Configure([&shared](QuilloConfig& config, MountManager& mounts) {
            config.wasRunning = true;
            QCOMPARE(mounts.AddMount(shared.toStdString()), std::string("music"));
        });
        auto program = folder.Start();
        QVERIFY(folder.WaitForLog(kStarted, *program));
        const int port = folder.ListeningPort();
        QVERIFY(port > 0);

        QProcess curl;
        const QString url = QStringLiteral("http://127.0.0.1:%1/music/%EB%85%B8%EB%9E%98%201.txt").arg(port);
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-f"), url});
        QVERIFY(curl.waitForFinished(120000));
        QCOMPARE(curl.exitCode(), 0);
        QCOMPARE(curl.readAllStandardOutput(), content);

        int exitCode = -1;
        QVERIFY(EndsWith(*program, SIGTERM, exitCode));
        QCOMPARE(exitCode, 1);
    }

    void theMakersServiceIsTheOneTheEnvironmentNames() {
        Fixtures::FakeMakerService maker;
        maker.Queue(kPublicAddressPath, {200, "203.0.113.7\r\n"});
        maker.Queue(kRevisionPath, {200, std::to_string(kProgramRevision + 1)});
        ProgramFolder folder;
        QVERIFY(folder.IsReady());
        folder.Configure([](QuilloConfig& config, MountManager&) {
            config.wasRunning = true;
            config.useVersionCheck = true;
        });
        auto program = folder.Start(QString(), QString::fromStdString(maker.Address()));
        QVERIFY(folder.WaitForLog(QString::fromUtf8("외부에서 주소 얻어오기 성공. 주소 : 203.0.113.7"),
                                  *program));
        QVERIFY(maker.WaitForRequests(kRevisionPath, 1));
        int exitCode = -1;
        QVERIFY(EndsWith(*program, SIGTERM, exitCode));
        QCOMPARE(exitCode, 1);
    }

    // The README's run command, in a copy of the tree whose set-up and build steps are already done.
    void theRunScriptSharesAFolderOnItsFirstStartOnly() {
        RunScriptTree tree;
        QVERIFY(tree.IsReady());
        QProcess first;
        tree.Start(first);
        QString output;
        // The address comes once the program reports that it listens, on the port the script chose.
        QVERIFY2(ReadUntil(first, QStringLiteral("run: open http://"), output), qPrintable(output));
        QVERIFY2(ReadUntil(first, QStringLiteral("another one)"), output), qPrintable(output));
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromUtf8("sharing .* as \"내 폴더\" on port (\\d+)")).match(output);
        QVERIFY2(match.hasMatch(), qPrintable(output));
        const QString port = match.captured(1);
        QCOMPARE(PrintedPort(output), port);
        QVERIFY(output.indexOf(QStringLiteral("listening on TCP port ") + port) <
                output.indexOf(QStringLiteral("run: open")));
        const QString log = tree.At("repo/build/program/Log");
        QDeadlineTimer guard(120000);
        QByteArray body;
        QVERIFY(FetchOnceServed(
            QStringLiteral("http://127.0.0.1:%1/%EB%82%B4%20%ED%8F%B4%EB%8D%94/a.txt").arg(port), first,
            guard, body));
        QCOMPARE(body, QByteArray("served by the run command\n"));

        // A run while that copy holds the per-user lock prints no address and says why it did not start.
        QProcess blocked;
        tree.Start(blocked);
        QVERIFY(blocked.waitForFinished(120000));
        const QString refused = QString::fromUtf8(blocked.readAll());
        QVERIFY2(refused.contains(QStringLiteral("did not start: another copy already runs")),
                 qPrintable(refused));
        QVERIFY2(PrintedPort(refused).isEmpty(), qPrintable(refused));
        QCOMPARE(blocked.exitCode(), 1);

        int exitCode = -1;
        QVERIFY(EndsWith(first, SIGINT, exitCode));
        QCOMPARE(exitCode, 1);

        // A later start leaves mount.ini as the program saved it, says that another folder was not added,
        // and prints the address again.
        const QByteArray saved = tree.MountIni();
        QVERIFY(saved.contains("\nuiLanguageFile=\n"));
        QProcess second;
        tree.Start(second, "다른 폴더");
        output.clear();
        QVERIFY2(ReadUntil(second, QStringLiteral("another one)"), output), qPrintable(output));
        QVERIFY(output.contains(QStringLiteral("using the existing")));
        QVERIFY(!output.contains(QStringLiteral("sharing")));
        QVERIFY2(output.contains(QString::fromUtf8("다른 폴더 was not added")) &&
                     output.contains(QStringLiteral("\"Add share\"")) &&
                     output.contains(QStringLiteral("remove")),
                 qPrintable(output));
        QCOMPARE(PrintedPort(output), port);
        QCOMPARE(tree.MountIni(), saved);
        guard.setRemainingTime(120000);
        QVERIFY(WaitWhileRunning(second, guard, [&log] { return BannersIn(log) >= 2; }));
        QVERIFY(EndsWith(second, SIGTERM, exitCode));
        QCOMPARE(exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(ProgramProcessTest)
#include "ProgramProcessTest.moc"
