#pragma once

#include <QString>

#include <functional>

class QObject;
struct FeedbackAccount;

// The feedback account's password, read when a mail is sent and never kept:
// from the file that the account names (a regular file of the user's, which
// no one else may read or write), else from the desktop keyring through
// QtKeychain (service kKeyringService, key the account's user), when the
// program is built with it.
namespace FeedbackPassword {

// Longest password file read; a longer one is refused.
constexpr qint64 kMaxFileBytes = 4096;
extern const char* const kKeyringService;

// Called once, on the thread of the context given to read: the password, or
// an empty one and a reason.
using Done = std::function<void(const QString& password, const QString& error)>;

bool keyringBuiltIn();
// The first line of the file, without its line end; empty with a reason when
// the file is missing, not the user's own, open to others or too long.
QString readFile(const QString& path, QString* error);
// The file road answers at once; the keyring's answer comes through the
// event loop, and not at all once context is gone.
void read(const FeedbackAccount& account, QObject* context, const Done& done);

} // namespace FeedbackPassword
