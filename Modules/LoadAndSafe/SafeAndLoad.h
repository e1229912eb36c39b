// Reads and writes the instance's own files, IP.txt and GuiSettings.txt, in
// <local app data>/<maker>/<product>/<instance>/ (instance "1" for the master).
#pragma once

#include <sstream>
#include <string>

class GlobalData;
class ProductDescription;

class SafeAndLoad
{
public:
    SafeAndLoad(GlobalData& globalData, ProductDescription& productDescription);

    // Replaces <baseName>.txt with the stream's text. 1 on success; negative when the
    // folder could not be prepared or the file could not be written.
    int SafeFiles(const std::string& baseName, std::stringstream& content);
    // Reads IP.txt: 1 when a valid address was stored, 0 when there is none, negative on folder errors.
    int LoadFiles();
    // Reads GuiSettings.txt into GlobalData without rewriting it: 1, -5 when missing, negative on folder
    // errors.
    int LoadDalmoricGuiSettings();

    // The instance folder in UTF-8 (empty when local app data is unknown); nothing is created.
    std::string InstanceFolder() const;

private:
    enum class Operation
    {
        load,
        save,
        loadGui
    };
    // 0 when the folder is ready (its path in folder), 1 when local app data is unknown, else
    // the negative result. The master/instance choice is read once, so the folder prepared is
    // the folder written.
    // "1" for the master, else the instance number.
    std::string instanceFolderName() const;
    int prepareFolder(Operation operation, std::string& folder);

    GlobalData& globalData;
    ProductDescription& productDescription;
};
