/*
 * Reads the feedback password from a file the account names, or otherwise from the desktop
 * keyring. The file is checked on its opened descriptor: it must be a regular file, the user's
 * own, with no group or other permission, and no larger than kMaxFileBytes. Only its first line is
 * kept. read picks the way: a file or a build without keyring support answers done at once, while
 * the keyring answers later through an asynchronous QtKeychain job.
 */
#include "feedbackpassword.h"

#include "feedbackaccount.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>

#ifdef FEEDBACK_KEYCHAIN
#include <qt5keychain/keychain.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FeedbackPassword {

const char* const kKeyringService = "Quendrix Ferroscope feedback";

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("FeedbackPassword", text);
}

// Permissions are judged on the open file itself, so that the file checked
// is the file read.
bool ownerOnly(int fd, const QString& path, QString* error)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = tr("The password file %1 is not a regular file.").arg(path);
        return false;
    }
    // The owner must be the effective user and no group or other bit may be set. So 0600 and 0400
    // pass, while 0640 fails.
    if (status.st_uid != geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        *error = tr("The password file %1 must belong to the user and be readable by its owner only (mode 0600).")
                     .arg(path);
        return false;
    }
    if (status.st_size > kMaxFileBytes) {
        *error = tr("The password file %1 is too large.").arg(path);
        return false;
    }
    return true;
}

} // namespace

bool keyringBuiltIn()
{
#ifdef FEEDBACK_KEYCHAIN
    return true;
#else
    return false;
#endif
}

QString readFile(const QString& path, QString* error)
{
    // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY stops a terminal device
    // from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = tr("The password file %1 cannot be opened.").arg(path);
        return QString();
    }
    QFile file;
    QByteArray bytes;
    if (ownerOnly(fd, path, error) && file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        // One byte more than the limit is read, so a file that grew past kMaxFileBytes after the
        // fstat check is still caught.
        bytes = file.read(kMaxFileBytes + 1);
    } else {
        ::close(fd);
        return QString();
    }
    if (bytes.size() > kMaxFileBytes) {
        *error = tr("The password file %1 is too large.").arg(path);
        return QString();
    }
    // Only the first line counts: "secret\r\nrest" gives "secret" once the trailing carriage
    // return is chopped.
    QString password = QString::fromUtf8(bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n')));
    if (password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    if (password.isEmpty())
        *error = tr("The password file %1 is empty.").arg(path);
    return password;
}

void read(const FeedbackAccount& account, QObject* context, const Done& done)
{
    // A named file is used instead of the keyring, even when keyring support is built in.
    if (!account.passwordFile.isEmpty()) {
        QString error;
        const QString password = readFile(account.passwordFile, &error);
        done(password, error);
        return;
    }
#ifdef FEEDBACK_KEYCHAIN
    auto* job = new QKeychain::ReadPasswordJob(QLatin1String(kKeyringService));
    job->setAutoDelete(true);
    // With no insecure fallback, the password comes from the keyring or not at all. The job
    // deletes itself once it has finished.
    job->setInsecureFallback(false);
    job->setKey(account.user);
    // Because the connection uses context, it is removed when context is destroyed, and done is
    // then never called.
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* finished) {
        auto* reading = static_cast<QKeychain::ReadPasswordJob*>(finished);
        if (reading->error() != QKeychain::NoError)
            done(QString(), tr("The desktop keyring gave no password: %1").arg(reading->errorString()));
        else
            done(reading->textData(), QString());
    });
    job->start();
#else
    Q_UNUSED(context);
    done(QString(), tr("No password file is named and this program has no keyring support."));
#endif
}

} // namespace FeedbackPassword
