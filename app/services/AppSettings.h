#pragma once

#include <QObject>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QUrl>

// The application's settings: the defaults built into the binary, then the
// settings file (~/.config/Sunbulon/sunbulon.conf), each value overridden by
// its environment variable, read once at start-up. The user configures nothing
// in the application itself. An empty support number, notice or e-mail is
// done without: the support action reports it cannot open the chat, the
// notice line is not shown, the legal pages leave the address out.
class AppSettings : public QObject
{
    Q_OBJECT
    // The backend's address and key stay in C++: screens have no use for them.
    Q_PROPERTY(QString supportNumber READ supportNumber CONSTANT)
    Q_PROPERTY(QString whatsappUrl READ whatsappUrl CONSTANT)
    Q_PROPERTY(QString signinNotice READ signinNotice CONSTANT)
    Q_PROPERTY(QString contactEmail READ contactEmail CONSTANT)
    // The counter's receipt printer, chosen in the application and kept
    // between runs; empty: none, the print dialog is asked each time.
    Q_PROPERTY(QString receiptPrinter READ receiptPrinter WRITE setReceiptPrinter NOTIFY receiptChanged)
    // Receipts print by themselves on that printer after each delivery.
    Q_PROPERTY(
        bool printAfterDelivery READ printAfterDelivery WRITE setPrintAfterDelivery NOTIFY receiptChanged)

public:
    struct Values
    {
        QString backendUrl; // empty: the built-in local backend
        QString anonKey;
        QString supportNumber;
        QString whatsappUrl = QStringLiteral("https://wa.me/");
        QString signinNotice;
        QString contactEmail;
        QString dataDir; // where the built-in backend keeps its files; empty: the user's data folder
        // Plain http to another computer sends the password and the session
        // in the clear: refused unless this says so.
        bool allowInsecureHttp = false;
        // Where the choices made in the application are kept; empty: choicesFile().
        QString choicesFile;
    };

    // The values built into the binary (CMake cache variables).
    static Values buildDefaults();

    // Reads `iniFile` (missing file: defaults), then the environment overrides.
    static Values read(const QString &iniFile, const QProcessEnvironment &env);
    static QString defaultFile();

    explicit AppSettings(Values values, QObject *parent = nullptr);
    ~AppSettings() override;

    const Values &values() const { return m_values; }
    QString backendUrl() const { return m_values.backendUrl; }
    QString anonKey() const { return m_values.anonKey; }
    QString supportNumber() const { return m_values.supportNumber; }
    QString whatsappUrl() const { return m_values.whatsappUrl; }
    QString signinNotice() const { return m_values.signinNotice; }
    QString contactEmail() const { return m_values.contactEmail; }
    QString dataDir() const { return m_values.dataDir; }
    bool allowInsecureHttp() const { return m_values.allowInsecureHttp; }

    QString receiptPrinter() const;
    void setReceiptPrinter(const QString &name);
    bool printAfterDelivery() const;
    void setPrintAfterDelivery(bool on);
    // Where the choices made in the application are kept (the receipt
    // printer) by default: a file of its own beside the settings file, which
    // only the user writes.
    static QString choicesFile();

    // The window between runs, kept in its own file beside the settings file
    // (which only the user writes). Where the window opens: where it was
    // left, when that still lies on a screen; else 1280 x 800 fitted to the
    // primary screen and centred on it.
    Q_INVOKABLE QRect windowStart() const;
    Q_INVOKABLE bool windowWasMaximized() const;
    // A maximised window keeps the size it had before it was maximised.
    Q_INVOKABLE void saveWindowGeometry(const QRect &geometry, bool maximized) const;
    static QString windowStateFile();

    // This computer's installation, named in every request to the backend: a
    // random id made at the first run and kept in `stateFile` (the window's
    // state file unless told).
    static QString installationId(const QString &stateFile = {});

    // Where a window opens, given where it was last closed (an invalid
    // rectangle before the first run) and the available area of each screen,
    // the primary first.
    static QRect placeWindow(const QRect &saved, const QList<QRect> &screens);
    static constexpr QSize defaultWindowSize{1280, 800};

Q_SIGNALS:
    void receiptChanged();

private:
    QString choicesPath() const;
    Values m_values;
};
