#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace sb {

// Where the session survives a restart. The session holds the refresh token, a
// secret: it goes to the platform's credential store when one answers, else to
// a file under the application's data folder that only the user can read.
class SessionStore
{
public:
    SessionStore(QString key, bool useCredentialStore);

    QCoro::Task<QByteArray> load();
    QCoro::Task<> save(QByteArray data);
    QCoro::Task<> clear();

    QString filePath() const;

private:
    QString m_key;
    bool m_useCredentialStore;
};

} // namespace sb
