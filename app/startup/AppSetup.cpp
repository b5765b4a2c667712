#include "startup/AppSetup.h"

#include "startup/PacedIncubation.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QStringList>
#include <QTranslator>
#include <malloc.h>

namespace sbui {

bool loadFonts()
{
    static const bool loaded = [] {
        bool ok = true;
        for (const char *file :
             {"Exo2-Regular.ttf", "Exo2-Bold.ttf", "Cairo-Regular.ttf", "Cairo-Bold.ttf"}) {
            const QString path = QStringLiteral(":/qt/qml/Sunbulon/assets/fonts/") + QLatin1String(file);
            if (QFontDatabase::addApplicationFont(path) < 0)
                ok = false;
        }
        // The family is named "Exo2" throughout the interface; the file calls it "Exo 2".
        QFont::insertSubstitutions(QStringLiteral("Exo2"),
                                   {QStringLiteral("Exo 2"), QStringLiteral("Cairo")});
        QFont::insertSubstitutions(QStringLiteral("Exo 2"), {QStringLiteral("Cairo")});
        return ok;
    }();
    return loaded;
}

void setUpEngine(QQmlEngine &engine)
{
    // Qt 6.4 does not look for modules under qrc:/qt/qml by itself, where ours lives.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setIncubationController(new PacedIncubation(&engine));
}

void setUpApplication(QGuiApplication &app)
{
    // Blocks of a quarter megabyte and more (answers, snapshots and their
    // decoding, tens of megabytes at 100,000 families) go back to the system
    // when freed: left to itself, the allocator raises this threshold to the
    // largest block freed and keeps the next ones in its heaps, one per
    // thread of the pool, long after they are freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication::setApplicationVersion(QStringLiteral(SUNBULON_VERSION));
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Iraq));
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    loadFonts();
    // The platform's own dialogs (print, save) speak Arabic too.
    for (const char *catalogue : {"qtbase_ar", "qtdeclarative_ar"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(QLatin1String(catalogue), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
    QFont font;
    font.setFamilies({QStringLiteral("Exo 2"), QStringLiteral("Cairo")});
    app.setFont(font);
}

} // namespace sbui
