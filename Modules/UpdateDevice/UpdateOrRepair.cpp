/*
 * Passes its arguments on to the base updater and sets 14017 as the firmware version that updater
 * requires.
 */
#include "UpdateOrRepair.h"

UpdateOrRepair::UpdateOrRepair(std::shared_ptr<TCPIP> client, StatusText status,
                               std::shared_ptr<GlobalData> data, std::shared_ptr<ProductDescription> product,
                               FirmwareImages firmware)
    : UpdateDevice(std::move(client), std::move(status), std::move(data), std::move(product),
                   std::move(firmware))
{
    requiredFirmware = requiredVersion;
}
