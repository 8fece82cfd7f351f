// A new file that takes over from an old one what it has besides its content: group, permission bits
// (set-group-ID among them), ACL and extended attributes, and loses an ACL its folder gave it that
// the old one lacks.

#include "core/FileAttributes.h"
#include "core/FileToolkit.h"
#include "core/SystemErrorText.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <acl/libacl.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Nothing looks this group up by name: chown takes the bare number, so no such group has to exist
// on the machine. The ACL texts below spell the same number out as g:61010.
constexpr gid_t otherGroup = 61010;

// The bytes are a temporary where callers take constData() from them: the pointer holds until the
// end of that full expression, so it must not be stored.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The attributes the copy is about, by name: the access ACL and the user's own, each value as stored.
QMap<QByteArray, QByteArray> attributesOf(const QString &path)
{
    QMap<QByteArray, QByteArray> attributes;
    const QByteArray name = encoded(path);
    // 64 KiB is Linux's upper limit for a list of names as well as for one value, so a single call
    // suffices without asking for the size first.
    QByteArray list(65536, '\0');
    const ssize_t size = ::llistxattr(name.constData(), list.data(), size_t(list.size()));
    // A failed call gives -1 and becomes an empty list. The names are each closed by a zero byte,
    // so split() also yields an empty last piece, which the prefix check drops.
    list.truncate(qMax<ssize_t>(size, 0));
    for (const QByteArray &attribute : list.split('\0')) {
        if (!attribute.startsWith("user.") && attribute != "system.posix_acl_access")
            continue;
        QByteArray value(65536, '\0');
        const ssize_t length = ::lgetxattr(name.constData(), attribute.constData(), value.data(), size_t(value.size()));
        // A value that cannot be read goes in as empty, yet its name is still listed, so a missing
        // attribute and an unreadable one compare as different.
        value.truncate(qMax<ssize_t>(length, 0));
        attributes.insert(attribute, value);
    }
    return attributes;
}

// False with the reason when the file system takes no such ACL.
bool setAcl(const QString &path, acl_type_t type, const char *text, QString *why)
{
    acl_t acl = ::acl_from_text(text);
    if (!acl) {
        *why = QStringLiteral("not an ACL: ") + QString::fromLatin1(text);
        return false;
    }
    // The error text is built from errno before acl_free() runs, since a later call may overwrite
    // it.
    const bool set = ::acl_set_file(encoded(path).constData(), type, acl) == 0;
    if (!set)
        *why = QStringLiteral("the file system holds no ACL here: ") + systemErrorText(errno);
    ::acl_free(acl);
    return set;
}

bool setUserAttribute(const QString &path, const char *name, QByteArrayView value, QString *why)
{
    // The length is passed along, so zero bytes within the value are stored too. Flags of 0 create
    // the attribute or replace one of that name.
    if (::setxattr(encoded(path).constData(), name, value.data(), size_t(value.size()), 0) == 0)
        return true;
    *why = QStringLiteral("the file system holds no user attributes here: ") + systemErrorText(errno);
    return false;
}

} // namespace

class TestFileAttributes : public QObject {
    Q_OBJECT

private slots:
    void keepsWhatTheOldFileHas_data();
    void keepsWhatTheOldFileHas();
    void refusesAFileSwappedMeanwhile();
};

void TestFileAttributes::keepsWhatTheOldFileHas_data()
{
    // The test matches these strings by their beginning and end: "default acl and acl" gets both
    // the folder's ACL and the file's own, and a new row ending in "acl" would get an access ACL
    // as well.
    QTest::addColumn<QString>("situation");
    QTest::addRow("mode only") << "mode";
    QTest::addRow("old file the tester may only write (as another user than root)") << "write-only";
    QTest::addRow("another group, set-group-ID") << "group";
    QTest::addRow("user attributes, one with zero bytes, one /etc/xattr.conf leaves out") << "user attributes";
    QTest::addRow("access ACL with a named user and group") << "acl";
    QTest::addRow("folder's default ACL, old file without") << "default acl";
    QTest::addRow("folder's default ACL, old file with its own") << "default acl and acl";
}

void TestFileAttributes::keepsWhatTheOldFileHas()
{
    QFETCH(QString, situation);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString oldPath = folder.filePath("alt.txt");
    const QString newPath = folder.filePath("neu.txt");
    QFile oldFile(oldPath);
    QVERIFY(oldFile.open(QIODevice::WriteOnly));
    oldFile.close();
    // Set by chmod, which the umask does not touch. The new file starts from 0666 less the umask,
    // 0644 with 022, so equal modes at the end have to come from the copy.
    QCOMPARE(::chmod(encoded(oldPath).constData(), 0640), 0);

    QString why;
    if (situation == "write-only") {
        QCOMPARE(::chmod(encoded(oldPath).constData(), 0200), 0);
    } else if (situation == "group") {
        if (::geteuid() != 0)
            QSKIP("needs root: the file goes to a group the tester is not in");
        QCOMPARE(::chown(encoded(oldPath).constData(), uid_t(-1), otherGroup), 0);
        // After the chown, because a change of group may clear the set-group-ID bit.
        QCOMPARE(::chmod(encoded(oldPath).constData(), 02660), 0);
    } else if (situation == "user attributes") {
        if (!setUserAttribute(oldPath, "user.notiz", "Interview 3", &why)
            || !setUserAttribute(oldPath, "user.binär", QByteArrayView("a\0b\xff", 4), &why)
            || !setUserAttribute(oldPath, "user.Beagle.index", "7", &why))
            QSKIP(qPrintable(why));
    }
    // Set after the old file was made and before the new one is, so only the new one inherits it.
    // Its mode then starts as 0664: the entries are cut down by the requested 0666, and the umask
    // does not count.
    if (situation.startsWith("default acl")
        && !setAcl(folder.path(), ACL_TYPE_DEFAULT, "u::rwx,g::rwx,g:61010:rw-,m::rwx,o::r-x", &why))
        QSKIP(qPrintable(why));
    // With a mask in the ACL, the group bits of st_mode show the mask: the old file's 0640 now
    // reads 0660, although the owning group still has r-- only.
    if (situation.endsWith("acl") && situation != "default acl"
        && !setAcl(oldPath, ACL_TYPE_ACCESS, "u::rw-,u:61001:r--,g::r--,g:61010:rw-,m::rw-,o::---", &why))
        QSKIP(qPrintable(why));

    // Taken once the old file is fully set up: it is both what the call is given to know the file
    // by and what the new file is measured against.
    struct stat oldInfo;
    QCOMPARE(::stat(encoded(oldPath).constData(), &oldInfo), 0);
    const QMap<QByteArray, QByteArray> oldAttributes = attributesOf(oldPath);
    FileDescriptor folderFd(::open(encoded(folder.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor newFile(::open(encoded(newPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    QVERIFY(folderFd.isOpen() && newFile.isOpen());
    if (situation == "default acl")
        QVERIFY(attributesOf(newPath).contains("system.posix_acl_access")); // from the folder

    QVERIFY(takeOverAttributes(newFile.get(), folderFd.get(), "alt.txt", oldInfo));

    struct stat newInfo;
    QCOMPARE(::stat(encoded(newPath).constData(), &newInfo), 0);
    QCOMPARE(newInfo.st_uid, oldInfo.st_uid);
    QCOMPARE(newInfo.st_gid, oldInfo.st_gid);
    QCOMPARE(uint(newInfo.st_mode), uint(oldInfo.st_mode));
    // Equal maps cut both ways: an attribute lost on the way fails here, and so does an ACL left
    // over from the folder.
    QCOMPARE(attributesOf(newPath), oldAttributes);
}

void TestFileAttributes::refusesAFileSwappedMeanwhile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString oldPath = folder.filePath("alt.txt");
    QFile oldFile(oldPath);
    QVERIFY(oldFile.open(QIODevice::WriteOnly));
    oldFile.close();
    struct stat oldInfo;
    QCOMPARE(::stat(encoded(oldPath).constData(), &oldInfo), 0);
    // Another file under the name, with the old one still open elsewhere so that its inode is not reused.
    FileDescriptor keep(::open(encoded(oldPath).constData(), O_RDONLY | O_CLOEXEC));
    QCOMPARE(::unlink(encoded(oldPath).constData()), 0);
    QVERIFY(oldFile.open(QIODevice::WriteOnly));
    oldFile.close();

    FileDescriptor folderFd(::open(encoded(folder.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor newFile(::open(encoded(folder.filePath("neu.txt")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    // Both files of that name are empty and made the same way, so the name alone cannot tell them
    // apart; oldInfo still describes the first, with its inode.
    QVERIFY(!takeOverAttributes(newFile.get(), folderFd.get(), "alt.txt", oldInfo));
}

QTEST_GUILESS_MAIN(TestFileAttributes)
#include "test_file_attributes.moc"
