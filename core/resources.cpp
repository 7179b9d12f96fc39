/*
 * Registers the embedded resources once per process, whichever thread calls first.
 */
#include "core/resources.h"

#include <QtGlobal>
#include <mutex>

static void registerResources()
{
    Q_INIT_RESOURCE(ambrelix);
}

void initAmbrelixResources()
{
    static std::once_flag once;
    std::call_once(once, registerResources);
}
