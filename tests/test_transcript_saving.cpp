// Saving over the files one meets in shared folders: each case is saved by a separate process (this
// program started again as a saver, as another user where the case needs one) and checked for
// content, owner, group, permissions, ACL, extended attributes, inode and links, and stray files. A
// save killed at each of its steps leaves the old text or the new one.

#include "core/Failure.h"
#include "core/SystemErrorText.h"
#include "transcript/TranscriptFile.h"
#include "transcript/UnfinishedSave.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "support/ScratchDisk.h"

namespace {

// Accounts that exist only as numbers: the kernel needs no more to tell users apart.
constexpr uid_t userA = 61001;
constexpr uid_t userB = 61002;
constexpr gid_t groupA = 61001;
constexpr gid_t groupB = 61002;
constexpr gid_t team = 61010;
constexpr uid_t root = 0;

const QByteArray oldText = "alter Stand\r\n";
const QString newText = QStringLiteral("Frau Müller: neu");
const QByteArray newBytes = "Frau M\xfcller: neu";
const char *const notizAttribute = "user.notiz";

bool isRoot()
{
    return ::geteuid() == 0;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes, uid_t owner, gid_t group, mode_t mode)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
        && ::chown(encoded(path).constData(), owner, group) == 0 && ::chmod(encoded(path).constData(), mode) == 0;
}

bool makeFolder(const QString &path, uid_t owner, gid_t group, mode_t mode)
{
    return QDir().mkpath(path) && ::chown(encoded(path).constData(), owner, group) == 0
        && ::chmod(encoded(path).constData(), mode) == 0;
}

bool makeLink(const QString &text, const QString &path, uid_t owner)
{
    return ::symlink(encoded(text).constData(), encoded(path).constData()) == 0
        && ::lchown(encoded(path).constData(), owner, owner) == 0;
}

// An access ACL in the kernel's form (system.posix_acl_access): owner rw-, the given user r--,
// group r--, mask r--, others ---. Gives the mode 0640.
QByteArray aclGivingUserRead(uid_t user)
{
    QByteArray acl;
    const auto add32 = [&](quint32 value) {
        for (int i = 0; i < 4; ++i)
            acl.append(char((value >> (8 * i)) & 0xFF));
    };
    const auto entry = [&](quint16 tag, quint16 permissions, quint32 id) {
        acl.append(char(tag & 0xFF)).append(char(tag >> 8));
        acl.append(char(permissions & 0xFF)).append(char(permissions >> 8));
        add32(id);
    };
    add32(2); // version
    entry(0x01, 6, quint32(-1)); // owner
    entry(0x02, 4, user); // named user
    entry(0x04, 4, quint32(-1)); // owning group
    entry(0x10, 4, quint32(-1)); // mask
    entry(0x20, 0, quint32(-1)); // others
    return acl;
}

// A default ACL for a folder: everybody in the group may write what is created in it.
QByteArray defaultAclGroupWrites()
{
    QByteArray acl = aclGivingUserRead(userA);
    acl[4 + 8 + 2] = 6; // the named user may write
    acl[4 + 24 + 2] = 6; // the owning group may write
    acl[4 + 32 + 2] = 6; // mask
    return acl;
}

QByteArray attributeOf(const QString &path, const char *name)
{
    char value[4096];
    const ssize_t size = ::lgetxattr(encoded(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray("-") : QByteArray(value, size);
}

// Everything in a folder, hidden files included.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What the checks compare of a file, before and after a save.
struct FileState {
    bool exists = false;
    QByteArray content;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    QByteArray acl;
    QByteArray notiz;

    static FileState of(const QString &path)
    {
        FileState state;
        struct stat info;
        if (::stat(encoded(path).constData(), &info) != 0)
            return state;
        state.exists = true;
        state.content = readBytes(path);
        state.owner = info.st_uid;
        state.group = info.st_gid;
        state.mode = info.st_mode & 07777;
        state.inode = info.st_ino;
        state.links = info.st_nlink;
        state.acl = attributeOf(path, "system.posix_acl_access");
        state.notiz = attributeOf(path, notizAttribute);
        return state;
    }

    // One line for the notes: "uid:gid 0640 inode 123 links 1 ACL yes notiz=x «content»"
    QString describe(ino_t firstInode) const
    {
        if (!exists)
            return QStringLiteral("(no file)");
        return QStringLiteral("%1:%2 %3 %4 links %5 ACL %6 notiz=%7 \"%8\"")
            .arg(owner)
            .arg(group)
            .arg(QString::number(mode, 8).rightJustified(4, u'0'))
            .arg(inode == firstInode ? QStringLiteral("same inode") : QStringLiteral("new inode"))
            .arg(links)
            .arg(acl == "-" ? QStringLiteral("none") : QString::fromLatin1(acl.toHex()).left(12) + "…")
            .arg(QString::fromLatin1(notiz))
            .arg(QString::fromLatin1(content.left(24)).replace("\r\n", "\\r\\n"));
    }
};

// Where the savers' state folders go; empty: the state folder of the test's environment.
QString stateBase;

struct SaveResult {
    bool finished = false;
    bool killed = false;
    int exitCode = -1;
    QString message;
};

// Runs this program again as a saver: as the given user (with the group list), saving the text
// (repeated) to the path, killing itself once the named step is done.
SaveResult saveAs(uid_t user, gid_t group, const QList<gid_t> &groups, const QString &path,
                  const QString &text = newText, int repeat = 1, const QString &killAt = QString())
{
    QStringList arguments{QStringLiteral("--speichern"), path, text, QString::number(repeat), killAt,
                          QString::number(user), QString::number(group)};
    for (gid_t member : groups)
        arguments.append(QString::number(member));
    QProcess saver;
    saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Each user's state folder of its own, where a save in place keeps the old content.
    if (!stateBase.isEmpty()) {
        const QString state = stateBase + QStringLiteral("/state-%1").arg(user);
        QDir().mkpath(state);
        ::chown(encoded(state).constData(), user, group);
        ::chmod(encoded(state).constData(), 0700);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state);
        saver.setProcessEnvironment(environment);
    }
    saver.start(QCoreApplication::applicationFilePath(), arguments);
    SaveResult result;
    result.finished = saver.waitForFinished(60000);
    result.killed = saver.exitStatus() == QProcess::CrashExit;
    result.exitCode = saver.exitCode();
    result.message = QString::fromUtf8(saver.readAllStandardOutput());
    return result;
}

QByteArray killStep;

// The saver: drops to the user, saves, and prints the failure's message.
int saverMain(int argc, char **argv)
{
    if (argc < 8)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString text = QString::fromUtf8(argv[3]).repeated(std::atoi(argv[4]));
    killStep = argv[5];
    const uid_t user = uid_t(std::atol(argv[6]));
    const gid_t group = gid_t(std::atol(argv[7]));
    std::vector<gid_t> groups;
    for (int i = 8; i < argc; ++i)
        groups.push_back(gid_t(std::atol(argv[i])));
    if (user != ::geteuid()) {
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
            std::perror("saver: cannot become the user");
            return 3;
        }
    }
    ::umask(022);
    if (!killStep.isEmpty()) {
        setTranscriptSaveStepObserver([](const char *step) {
            if (killStep == step)
                ::raise(SIGKILL);
        });
    }
    try {
        writeTranscript(path, text);
    } catch (const Failure &failure) {
        std::fputs(failure.what(), stdout);
        return 1;
    }
    return 0;
}

} // namespace

class TestTranscriptSaving : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void savesAsTheFileRequires_data();
    void savesAsTheFileRequires();
    void writesInPlaceWhereNoSecondCopyFits_data();
    void writesInPlaceWhereNoSecondCopyFits();
    void killedSaveLeavesOldOrNewText_data();
    void killedSaveLeavesOldOrNewText();
    void killedSaveInPlaceKeepsTheOldContent_data();
    void killedSaveInPlaceKeepsTheOldContent();
    void oldVersionGoesOnlyOverWhatTheSaveLeft_data();
    void oldVersionGoesOnlyOverWhatTheSaveLeft();
    void copyThatIsNotWholeIsNeverOffered_data();
    void copyThatIsNotWholeIsNeverOffered();
    void noCopyNoSaveInPlace_data();
    void noCopyNoSaveInPlace();
    void savesLongPaths_data();
    void savesLongPaths();

private:
    QString path(const QString &name) const { return m_folder->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestTranscriptSaving::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // Other users reach their folders inside.
    QCOMPARE(::chmod(encoded(m_folder->path()).constData(), 0755), 0);
    stateBase = m_folder->path();
    qputenv("XDG_STATE_HOME", encoded(path("state-self")));
}

void TestTranscriptSaving::cleanup()
{
    qunsetenv("XDG_STATE_HOME");
    m_folder.reset();
}

void TestTranscriptSaving::savesAsTheFileRequires_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("outcome"); // replaced, in place, created, refused
    QTest::addColumn<QString>("message"); // for refused; %1 is the saved path, %2 its folder

    const QString noRight = systemErrorText(EACCES);
    QTest::addRow("own file") << "own" << "replaced" << "";
    QTest::addRow("own file of root") << "own root" << "replaced" << "";
    QTest::addRow("colleague's group-writable file") << "colleague" << "in place" << "";
    QTest::addRow("hard link") << "hard link" << "in place" << "";
    QTest::addRow("ACL and extended attribute") << "acl" << "replaced" << "";
    QTest::addRow("folder with a default ACL, file without") << "default acl" << "replaced" << "";
    QTest::addRow("read-only file") << "read-only" << "refused"
                                    << "Datei \"%1\" kann nicht erstellt werden. " + noRight;
    QTest::addRow("writable file in a read-only folder") << "read-only folder" << "in place" << "";
    QTest::addRow("world-writable file in a sticky folder") << "sticky foreign file" << "in place" << "";
    const QString foreignLink = "Datei \"%1\" wurde nicht gespeichert. Der Name ist ein symbolischer Verweis auf "
                                "\"%3\", den das Benutzerkonto „61002“ angelegt hat, in einem Ordner, in den auch "
                                "andere schreiben dürfen; einem solchen Verweis folgt Hearback nicht";
    QTest::addRow("sticky folder, another user's link") << "foreign link" << "refused" << foreignLink;
    QTest::addRow("sticky folder, own link") << "own link" << "in place" << "";
    QTest::addRow("setgid group folder, a colleague's link") << "group link" << "refused" << foreignLink;
    QTest::addRow("setgid group folder, own link") << "own group link" << "in place" << "";
    QTest::addRow("own folder, root's link") << "root link" << "in place" << "";
    QTest::addRow("link to a folder") << "folder link" << "refused"
                                      << "Datei \"%1\" kann nicht erstellt werden. " + systemErrorText(EISDIR);
    QTest::addRow("new file") << "new" << "created" << "";
    QTest::addRow("new file in a read-only folder")
        << "new in read-only folder" << "refused"
        << "Datei \"%1\" kann nicht erstellt werden. Keine Berechtigung, im Ordner \"%2\" eine Datei anzulegen";
}

// Each situation as the two users A and B (and root) meet it; B saves unless said otherwise.
void TestTranscriptSaving::savesAsTheFileRequires()
{
    QFETCH(QString, situation);
    QFETCH(QString, outcome);
    QFETCH(QString, message);
    if (!isRoot())
        QSKIP("needs root: the cases are files of two other users, saved as them");

    const QString folder = path("ordner");
    QString saved = folder + "/text.txt"; // what the saver names
    QString file = saved; // the file that receives the text
    uid_t saver = userB;
    gid_t saverGroup = groupB;
    QList<gid_t> saverGroups{groupB, team};

    if (situation == "own" || situation == "own root") {
        if (situation == "own root")
            saver = saverGroup = root;
        QVERIFY(makeFolder(folder, saver, saverGroup, 0755));
        QVERIFY(writeFile(file, oldText, saver, saverGroup, 0640));
        QCOMPARE(::setxattr(encoded(file).constData(), notizAttribute, "Interview 3", 11, 0), 0);
    } else if (situation == "colleague") {
        QVERIFY(makeFolder(folder, root, team, 0775));
        QVERIFY(writeFile(file, oldText, userA, team, 0660));
    } else if (situation == "hard link") {
        QVERIFY(makeFolder(folder, userB, groupB, 0755));
        QVERIFY(writeFile(file, oldText, userB, groupB, 0644));
        QCOMPARE(::link(encoded(file).constData(), encoded(folder + "/zweiter.txt").constData()), 0);
    } else if (situation == "acl" || situation == "default acl") {
        QVERIFY(makeFolder(folder, userB, groupB, 0755));
        QVERIFY(writeFile(file, oldText, userB, team, 0640));
        QCOMPARE(::setxattr(encoded(file).constData(), notizAttribute, "Interview 3", 11, 0), 0);
        const QByteArray acl = situation == "acl" ? aclGivingUserRead(userA) : defaultAclGroupWrites();
        const QString holder = situation == "acl" ? file : folder;
        const char *name = situation == "acl" ? "system.posix_acl_access" : "system.posix_acl_default";
        if (::setxattr(encoded(holder).constData(), name, acl.constData(), size_t(acl.size()), 0) != 0)
            QSKIP(qPrintable(QStringLiteral("the file system holds no ACL here: ") + systemErrorText(errno)));
    } else if (situation == "read-only") {
        QVERIFY(makeFolder(folder, userB, groupB, 0755));
        QVERIFY(writeFile(file, oldText, userB, groupB, 0444));
    } else if (situation == "read-only folder") {
        QVERIFY(makeFolder(folder, root, root, 0755));
        QVERIFY(writeFile(file, oldText, userB, groupB, 0644));
    } else if (situation == "sticky foreign file") {
        QVERIFY(makeFolder(folder, root, root, 01777));
        QVERIFY(writeFile(file, oldText, userA, groupA, 0666));
    } else if (situation.endsWith("link") && situation != "folder link") {
        // A's private notes; a link to them in the shared folder (sticky for all, or a team's setgid
        // folder, or A's own), put there by B, by A or by root.
        QVERIFY(makeFolder(path("home-a"), userA, groupA, 0711));
        file = path("home-a/notizen.txt");
        QVERIFY(writeFile(file, oldText, userA, groupA, 0600));
        if (situation.contains("group"))
            QVERIFY(makeFolder(folder, root, team, 02775));
        else if (situation == "root link")
            QVERIFY(makeFolder(folder, userA, groupA, 0755));
        else
            QVERIFY(makeFolder(folder, root, root, 01777));
        const bool byB = situation == "foreign link" || situation == "group link";
        QVERIFY(makeLink(file, saved, byB ? userB : situation == "root link" ? root : userA));
        saver = userA;
        saverGroup = groupA;
        saverGroups = {groupA, team};
    } else if (situation == "folder link") {
        QVERIFY(makeFolder(folder, userB, groupB, 0755));
        QVERIFY(makeFolder(path("ziel"), userB, groupB, 0755));
        QVERIFY(makeLink(path("ziel"), saved, userB));
        file = path("ziel");
    } else if (situation == "new") {
        QVERIFY(makeFolder(folder, userB, groupB, 0755));
    } else if (situation == "new in read-only folder") {
        QVERIFY(makeFolder(folder, root, root, 0755));
    }

    const FileState before = FileState::of(file);
    const QStringList entriesBefore = entriesOf(folder);
    const QString linkBefore = QFileInfo(saved).symLinkTarget();

    const SaveResult result = saveAs(saver, saverGroup, saverGroups, saved);
    QVERIFY(result.finished);
    QVERIFY(!result.killed);

    const FileState after = FileState::of(file);
    qInfo().noquote() << "before:" << before.describe(before.inode);
    qInfo().noquote() << "after: " << after.describe(before.inode) << result.message;

    if (outcome == "refused") {
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.message, QString(message).replace("%1", saved).replace("%2", folder).replace("%3", file));
    } else {
        QCOMPARE(result.message, QString());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(after.content, newBytes);
    }
    if (outcome == "created") {
        QCOMPARE(entriesOf(folder), QStringList{"text.txt"});
        QCOMPARE(after.owner, saver);
        QCOMPARE(after.group, saverGroup);
        QCOMPARE(uint(after.mode), 0644u);
        return;
    }
    if (outcome == "refused")
        QCOMPARE(after.content, before.content);
    QCOMPARE(after.owner, before.owner);
    QCOMPARE(after.group, before.group);
    QCOMPARE(uint(after.mode), uint(before.mode));
    QCOMPARE(after.acl, before.acl);
    QCOMPARE(after.notiz, before.notiz);
    QCOMPARE(after.links, before.links);
    if (outcome == "replaced")
        QVERIFY(after.inode != before.inode);
    else
        QCOMPARE(after.inode, before.inode);
    QCOMPARE(entriesOf(folder), entriesBefore);
    QCOMPARE(QFileInfo(saved).symLinkTarget(), linkBefore);
    if (situation == "hard link")
        QCOMPARE(readBytes(folder + "/zweiter.txt"), newBytes);
}

void TestTranscriptSaving::writesInPlaceWhereNoSecondCopyFits_data()
{
    QTest::addColumn<QByteArray>("options");

    QTest::addRow("no room for a second copy") << QByteArray("size=64k");
    QTest::addRow("no free inode") << QByteArray("size=1m,nr_inodes=2");
}

// The old file takes most of a small disk: the new text fits only in its place.
void TestTranscriptSaving::writesInPlaceWhereNoSecondCopyFits()
{
    QFETCH(QByteArray, options);
    ScratchDisk disk(path("platte"), options.constData());
    if (!disk.isMounted())
        QSKIP(disk.whyNotMounted());
    const QString file = path("platte/text.txt");
    QVERIFY(writeFile(file, QByteArray(40 * 1024, 'a'), ::geteuid(), ::getegid(), 0640));
    const FileState before = FileState::of(file);
    const QString text = QString(36 * 1024, u'b');

    writeTranscript(file, text);

    const FileState after = FileState::of(file);
    QCOMPARE(after.content, text.toLatin1());
    QCOMPARE(after.inode, before.inode);
    QCOMPARE(uint(after.mode), 0640u);
    QCOMPARE(entriesOf(path("platte")), QStringList{"text.txt"});
}

void TestTranscriptSaving::killedSaveLeavesOldOrNewText_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("left"); // the text the file holds after the kill
    QTest::addColumn<bool>("stray"); // the complete new file under the temporary name

    // Replaced: a file of its own.
    QTest::addRow("replace, new file created") << false << "temporary created" << "old" << false;
    QTest::addRow("replace, attributes taken over") << false << "attributes kept" << "old" << false;
    QTest::addRow("replace, written") << false << "written" << "old" << false;
    QTest::addRow("replace, synced") << false << "synced" << "old" << false;
    QTest::addRow("replace, named") << false << "linked" << "old" << true;
    QTest::addRow("replace, renamed") << false << "renamed" << "new" << false;
    QTest::addRow("replace, folder synced") << false << "folder synced" << "new" << false;
    // In place: a file with a second link.
    QTest::addRow("in place, opened") << true << "opened" << "old" << false;
    QTest::addRow("in place, room reserved") << true << "reserved" << "old" << false;
    QTest::addRow("in place, written") << true << "written" << "new" << false;
    QTest::addRow("in place, truncated") << true << "truncated" << "new" << false;
    QTest::addRow("in place, synced") << true << "synced" << "new" << false;
}

// A save of a megabyte, killed (SIGKILL) once a step is done. Replacing leaves the old or the new
// file and nothing else, but for the moment between naming the new file and the rename, which
// leaves it under its temporary name; the next save removes it. Writing in place has no old file
// to fall back to: the new text is longer than the old one, so a kill leaves one of the two.
void TestTranscriptSaving::killedSaveLeavesOldOrNewText()
{
    QFETCH(bool, hardLinked);
    QFETCH(QString, step);
    QFETCH(QString, left);
    QFETCH(bool, stray);
    const QString folder = path("ordner");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + "/text.txt";
    QVERIFY(writeFile(file, oldText, ::geteuid(), ::getegid(), 0640));
    if (hardLinked)
        QCOMPARE(::link(encoded(file).constData(), encoded(folder + "/zweiter.txt").constData()), 0);
    const QStringList entriesBefore = entriesOf(folder);
    const QString line = QStringLiteral("Frau Müller: Das war 1990, glaube ich.\r\n");
    const int repeat = 1024 * 1024 / line.size();
    const QByteArray newFile = line.toLatin1().repeated(repeat);

    const SaveResult result = saveAs(::geteuid(), ::getegid(), {}, file, line, repeat, step);

    QVERIFY(result.finished);
    QVERIFY2(result.killed, qPrintable(result.message));
    QVERIFY(readBytes(file) == (left == "old" ? oldText : newFile));
    const QString temporary = ".text.txt.speichern~";
    QStringList entries = entriesBefore;
    if (stray) {
        entries.prepend(temporary);
        QVERIFY(readBytes(folder + "/" + temporary) == newFile);
    }
    QCOMPARE(entriesOf(folder), entries);

    // The next save completes and leaves nothing beside the file.
    const SaveResult again = saveAs(::geteuid(), ::getegid(), {}, file);
    QCOMPARE(again.message, QString());
    QCOMPARE(readBytes(file), newBytes);
    QCOMPARE(entriesOf(folder), entriesBefore);
}

void TestTranscriptSaving::killedSaveInPlaceKeepsTheOldContent_data()
{
    QTest::addColumn<QString>("step"); // empty: not killed
    QTest::addColumn<bool>("copyLeft");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("file"); // UnfinishedSave::File, for a whole copy

    using File = UnfinishedSave::File;
    QTest::addRow("opened") << "opened" << false << false << 0;
    QTest::addRow("room reserved") << "reserved" << false << false << 0;
    QTest::addRow("copy begun") << "old content copy started" << true << false << 0;
    QTest::addRow("copy without its trailer") << "old content copied" << true << false << 0;
    QTest::addRow("old content kept") << "old content kept" << true << true << int(File::Unchanged);
    QTest::addRow("written") << "written" << true << true << int(File::LeftIncomplete);
    QTest::addRow("truncated") << "truncated" << true << true << int(File::NewComplete);
    QTest::addRow("synced") << "synced" << true << true << int(File::NewComplete);
    QTest::addRow("old content removed") << "old content removed" << false << false << 0;
    QTest::addRow("complete") << "" << false << false << 0;
}

// A save in place killed at each step, its own copy's writing among them. A copy cut short is never
// whole, and its file is untouched: every byte of it is in the file. From the whole copy until the
// file is synced, the old content waits (0600), and says what the file is now; restored, it is the old
// bytes exactly (LF line ends kept), over the file where the save left it incomplete, else beside it.
void TestTranscriptSaving::killedSaveInPlaceKeepsTheOldContent()
{
    QFETCH(QString, step);
    QFETCH(bool, copyLeft);
    QFETCH(bool, whole);
    QFETCH(int, file);
    const QString state = path(QStringLiteral("state-%1/hearback").arg(::geteuid()));
    const QString folder = path("ordner");
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/text.txt";
    // Longer than the new text, so that a kill after writing leaves the old text's end behind it.
    const QByteArray old = QByteArray("alter Stand\n").repeated(3000);
    QVERIFY(writeFile(target, old, ::geteuid(), ::getegid(), 0640));
    QCOMPARE(::link(encoded(target).constData(), encoded(folder + "/zweiter.txt").constData()), 0);

    const SaveResult result = saveAs(::geteuid(), ::getegid(), {}, target, newText, 1000, step);
    QVERIFY(result.finished);
    QCOMPARE(result.killed, !step.isEmpty());

    const QList<UnfinishedSave> unfinished = unfinishedSaves(state);
    QCOMPARE(unfinished.size(), copyLeft ? 1 : 0);
    if (!copyLeft)
        return;
    const UnfinishedSave &save = unfinished.first();
    QCOMPARE(save.target, target);
    QCOMPARE(save.whole, whole);
    struct stat copy;
    QCOMPARE(::stat(encoded(save.copyPath).constData(), &copy), 0);
    QCOMPARE(copy.st_mode & 07777, mode_t(0600));
    if (!whole) {
        QVERIFY(save.useless);
        QCOMPARE(readBytes(target), old);
        QVERIFY_THROWS_EXCEPTION(Failure, restoreOldVersion(save));
        QVERIFY(QFile::exists(save.copyPath));
        return;
    }
    QCOMPARE(int(save.file), file);
    const bool beside = save.file == UnfinishedSave::File::NewComplete;
    QCOMPARE(save.restoresBeside(), beside);
    const QByteArray before = readBytes(target);
    restoreOldVersion(save);
    QCOMPARE(readBytes(save.restorePath), old);
    QCOMPARE(readBytes(folder + "/zweiter.txt"), beside ? before : old);
    QVERIFY(unfinishedSaves(state).isEmpty());
}

void TestTranscriptSaving::oldVersionGoesOnlyOverWhatTheSaveLeft_data()
{
    QTest::addColumn<QString>("step");   // where the save was killed
    QTest::addColumn<QString>("after");  // what happened to the file then
    QTest::addColumn<int>("file");
    QTest::addColumn<bool>("beside");

    using File = UnfinishedSave::File;
    QTest::addRow("cut within the write") << "old content kept" << "half written" << int(File::LeftIncomplete) << false;
    QTest::addRow("written, then newer text of another") << "written" << "appended" << int(File::ChangedSince) << true;
    QTest::addRow("untouched, then newer text of another") << "old content kept" << "appended" << int(File::ChangedSince) << true;
    QTest::addRow("replaced by another program") << "written" << "replaced" << int(File::ChangedSince) << true;
    QTest::addRow("removed") << "written" << "removed" << int(File::Missing) << false;
}

// The old version goes over the file only where the file is what the interrupted save left: the new
// text in part, the rest the old one. Text that someone wrote later is kept: the old version then goes
// beside it.
void TestTranscriptSaving::oldVersionGoesOnlyOverWhatTheSaveLeft()
{
    QFETCH(QString, step);
    QFETCH(QString, after);
    QFETCH(int, file);
    QFETCH(bool, beside);
    const QString state = path(QStringLiteral("state-%1/hearback").arg(::geteuid()));
    const QString folder = path("ordner");
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/text.txt";
    const QByteArray old = QByteArray("alter Stand\r\n").repeated(3000);
    QVERIFY(writeFile(target, old, ::geteuid(), ::getegid(), 0640));
    QCOMPARE(::link(encoded(target).constData(), encoded(folder + "/zweiter.txt").constData()), 0);
    const SaveResult result = saveAs(::geteuid(), ::getegid(), {}, target, newText, 1000, step);
    QVERIFY(result.killed);

    const QByteArray newer = "Nachtrag der Kollegin, eine Stunde nach dem Abbruch.\r\n";
    if (after == "half written") {
        // What a kill within the write leaves: the first blocks new, the rest old.
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadWrite));
        QCOMPARE(written.write(newText.repeated(1000).toLatin1().left(8192)), qint64(8192));
    } else if (after == "appended") {
        QFile written(target);
        QVERIFY(written.open(QIODevice::Append));
        QCOMPARE(written.write(newer), qint64(newer.size()));
    } else if (after == "replaced") {
        const QByteArray content = readBytes(target);
        QVERIFY(QFile::remove(target));
        QVERIFY(writeFile(target, content, ::geteuid(), ::getegid(), 0640));
    } else if (after == "removed") {
        QVERIFY(QFile::remove(target));
    }
    const QByteArray now = readBytes(target);

    const QList<UnfinishedSave> unfinished = unfinishedSaves(state);
    QCOMPARE(unfinished.size(), 1);
    const UnfinishedSave &save = unfinished.first();
    QVERIFY(save.whole);
    QCOMPARE(int(save.file), file);
    QCOMPARE(save.restoresBeside(), beside);
    restoreOldVersion(save);
    QCOMPARE(readBytes(save.restorePath), old);
    if (beside) {
        QCOMPARE(save.restorePath, folder + "/text (alte Fassung).txt");
        QCOMPARE(readBytes(target), now);
    }
    QVERIFY(unfinishedSaves(state).isEmpty());
}

void TestTranscriptSaving::copyThatIsNotWholeIsNeverOffered_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("useless"); // every byte of it is in the file

    QTest::addRow("an older program's copy, a third of the file") << "older, a third" << true;
    QTest::addRow("cut within its header") << "header cut" << true;
    QTest::addRow("cut before its trailer") << "no trailer" << true;
    QTest::addRow("a byte changed") << "flipped" << false;
    QTest::addRow("an older program's copy, file changed since") << "older, file changed" << false;
}

// Whatever is wrong with it, a copy that cannot prove itself whole is not offered; one that holds
// anything not in the file stays on disk.
void TestTranscriptSaving::copyThatIsNotWholeIsNeverOffered()
{
    QFETCH(QString, damage);
    QFETCH(bool, useless);
    const QString state = path(QStringLiteral("state-%1/hearback").arg(::geteuid()));
    const QString folder = path("ordner");
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/text.txt";
    const QByteArray old = QByteArray("Interview, Zeile für Zeile\r\n").repeated(3000);
    QVERIFY(writeFile(target, old, ::geteuid(), ::getegid(), 0640));
    QCOMPARE(::link(encoded(target).constData(), encoded(folder + "/zweiter.txt").constData()), 0);

    if (damage.startsWith("older")) {
        QVERIFY(QDir().mkpath(state));
        QVERIFY(writeFile(state + "/ueberschreiben-4242-alt.alt", encoded(target) + '\0' + old.left(old.size() / 3),
                          ::geteuid(), ::getegid(), 0600));
        if (damage == "older, file changed")
            QVERIFY(writeFile(target, "anders", ::geteuid(), ::getegid(), 0640));
    } else {
        // A whole copy, as a save killed before its first byte leaves it, then cut or changed.
        QVERIFY(saveAs(::geteuid(), ::getegid(), {}, target, newText, 1000, "old content kept").killed);
        const QList<UnfinishedSave> whole = unfinishedSaves(state);
        QCOMPARE(whole.size(), 1);
        QByteArray bytes = readBytes(whole.first().copyPath);
        if (damage == "header cut")
            bytes.truncate(40);
        else if (damage == "no trailer")
            bytes.chop(48);
        else
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
        QVERIFY(writeFile(whole.first().copyPath, bytes, ::geteuid(), ::getegid(), 0600));
    }

    const QList<UnfinishedSave> unfinished = unfinishedSaves(state);
    QCOMPARE(unfinished.size(), 1);
    QVERIFY(!unfinished.first().whole);
    QCOMPARE(unfinished.first().useless, useless);
    QVERIFY_THROWS_EXCEPTION(Failure, restoreOldVersion(unfinished.first()));
    const QString aside = setAsideUnfinishedSave(unfinished.first());
    QCOMPARE(aside, unfinished.first().copyPath + ".unvollstaendig");
    QVERIFY(QFile::exists(aside));
    QVERIFY(unfinishedSaves(state).isEmpty());
}

void TestTranscriptSaving::noCopyNoSaveInPlace_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("why"); // in the message

    QTest::addRow("another user's state folder") << "foreign" << "Der Ordner gehört einem anderen Benutzer";
    QTest::addRow("the state folder a link") << "link" << "Der Ordner ist ein symbolischer Verweis";
    QTest::addRow("the state folder read-only") << "read-only" << systemErrorText(EROFS);
    QTest::addRow("the state folder's disk full") << "full" << systemErrorText(ENOSPC);
}

// Writing in place needs the copy of the old content: without it, the save is refused, naming why,
// and the file stays as it was.
void TestTranscriptSaving::noCopyNoSaveInPlace()
{
    QFETCH(QString, situation);
    QFETCH(QString, why);
    if (!isRoot())
        QSKIP("needs root: the saver is another user, whose state folder is made unusable");
    const QString folder = path("ordner");
    QVERIFY(makeFolder(folder, userB, groupB, 0755));
    const QString target = folder + "/text.txt";
    QVERIFY(writeFile(target, oldText, userB, groupB, 0644));
    QCOMPARE(::link(encoded(target).constData(), encoded(folder + "/zweiter.txt").constData()), 0);
    const QString state = path(QStringLiteral("state-%1").arg(userB));
    QVERIFY(makeFolder(state, userB, groupB, 0700));
    std::unique_ptr<ScratchDisk> disk;
    if (situation == "foreign") {
        QVERIFY(makeFolder(state + "/hearback", userA, groupA, 0777));
    } else if (situation == "link") {
        QVERIFY(makeFolder(path("anderswo"), userB, groupB, 0700));
        QVERIFY(makeLink(path("anderswo"), state + "/hearback", userA));
    } else {
        disk = std::make_unique<ScratchDisk>(state + "/hearback", "size=16k,mode=0700");
        if (!disk->isMounted())
            QSKIP(disk->whyNotMounted());
        QCOMPARE(::chown(encoded(state + "/hearback").constData(), userB, groupB), 0);
        if (situation == "full")
            QVERIFY(writeFile(state + "/hearback/voll", QByteArray(16 * 1024, 'x'), userB, groupB, 0600));
        else
            QVERIFY(disk->remountReadOnly());
    }

    const SaveResult result = saveAs(userB, groupB, {groupB}, target, newText, 1000);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.message.startsWith(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. ").arg(target)),
             qPrintable(result.message));
    QVERIFY2(result.message.contains(why), qPrintable(result.message));
    QVERIFY2(result.message.endsWith("Die Datei ist unverändert"), qPrintable(result.message));
    QCOMPARE(readBytes(target), oldText);
    QCOMPARE(entriesOf(folder), (QStringList{"text.txt", "zweiter.txt"}));
}

void TestTranscriptSaving::savesLongPaths_data()
{
    QTest::addColumn<int>("pathLength");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("hardLinked"); // written in place

    QTest::addRow("4085-byte path, replaced") << 4085 << 250 << false;
    QTest::addRow("4085-byte path, in place") << 4085 << 250 << true;
    QTest::addRow("255-byte name") << 0 << 255 << false;
    QTest::addRow("255-byte name, in place") << 0 << 255 << true;
}

// Any valid path saves, however long: the temporary name, which would not fit beside it within
// PATH_MAX, is named relative to the folder.
void TestTranscriptSaving::savesLongPaths()
{
    QFETCH(int, pathLength);
    QFETCH(int, nameLength);
    QFETCH(bool, hardLinked);
    QString folder = path("lang");
    while (pathLength > 0 && pathLength - folder.size() - 1 - nameLength > 251)
        folder += "/" + QString(250, u'o');
    if (pathLength > 0)
        folder += "/" + QString(pathLength - folder.size() - 2 - nameLength, u'p');
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/" + QString(nameLength - 4, u'n') + ".txt";
    if (pathLength > 0)
        QCOMPARE(encoded(target).size(), qsizetype(pathLength));
    QVERIFY(writeFile(target, oldText, ::geteuid(), ::getegid(), 0640));
    if (hardLinked)
        QCOMPARE(::link(encoded(target).constData(), encoded(folder + "/zweiter.txt").constData()), 0);

    writeTranscript(target, newText);

    QCOMPARE(readBytes(target), newBytes);
    QCOMPARE(entriesOf(folder).size(), hardLinked ? 2 : 1);
    QVERIFY(unfinishedSaves().isEmpty());
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--speichern") == 0)
        return saverMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestTranscriptSaving test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_transcript_saving.moc"
