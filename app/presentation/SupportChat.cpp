/*
 * Opens the support link with the shared settings and reports failure on the message bar, both
 * reached through AppObjects.
 */
#include "presentation/SupportChat.h"

#include "AppObjects.h"
#include "providers/MessageBar.h"
#include "services/SupportLink.h"

namespace sbui {

bool openSupportChat()
{
    const bool opened = SupportLink::open(*AppObjects::settings());
    if (!opened)
        AppObjects::messageBar()->notice(QStringLiteral("لا يمكن فتح واتساب. الرجاء التأكد من تثبيته."));
    return opened;
}

} // namespace sbui
