/*
 * Hands the settings to SupportLink and turns a false answer into a notice, still returning it to
 * the caller.
 */
#include "presentation/SupportChat.h"

#include "providers/MessageBar.h"
#include "services/SupportLink.h"

namespace sbui {

bool openSupportChat(const AppSettings &settings, MessageBar &bar)
{
    const bool opened = SupportLink::open(settings);
    if (!opened)
        bar.notice(QStringLiteral("لا يمكن فتح واتساب. الرجاء التأكد من تثبيته."));
    return opened;
}

} // namespace sbui
