// The temporary HOME that every unit test process runs in.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

std::filesystem::path testHome();
// $XDG_DATA_HOME inside it: where logs and settings go.
std::filesystem::path testAppData();

// The whole content of a file; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);
// "code:::message" of every line of a device's log file, source file and line left off.
std::vector<std::string> logEntries(const std::string& device);
// Those of them with one code.
std::vector<std::string> logEntries(const std::string& device, int code);

#include <memory>

#include <gtest/gtest.h>

#include "Modules/GlobalData/GlobalData.h"
#include "Modules/GlobalData/ProductDescription.h"
#include "Modules/LoadAndSafe/SafeAndLoad.h"
#include "Modules/TCPIP/TCPIP.h"

// Starts each test on an empty settings tree: no settings, IP.txt or logs of an earlier test.
class EmptySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::error_code error;
        std::filesystem::remove_all(testAppData(), error);
    }
};

// A master instance's shared objects and HTTP client, on an empty settings tree.
class InstanceTest : public EmptySettingsTest
{
protected:
    void SetUp() override
    {
        EmptySettingsTest::SetUp();
        data->isMaster = true;
    }

    std::shared_ptr<ProductDescription> product = std::make_shared<ProductDescription>();
    std::shared_ptr<GlobalData> data = std::make_shared<GlobalData>(*product);
    std::shared_ptr<SafeAndLoad> files = std::make_shared<SafeAndLoad>(*data, *product);
    TCPIP client{data, files, product};
};
