// The firmware update for this plug-in's unit: requires firmware 1.4.017.
#pragma once

#include "UpdateDevice.h"

class UpdateOrRepair : public UpdateDevice
{
public:
    static constexpr int requiredVersion = 14017;

    UpdateOrRepair(std::shared_ptr<TCPIP> tcpip, StatusText statusLabel,
                   std::shared_ptr<GlobalData> globalData,
                   std::shared_ptr<ProductDescription> productDescription,
                   FirmwareImages images = EmbeddedFirmwareImages());
};
