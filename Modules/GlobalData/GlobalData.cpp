/*
 * Holds state that the parts of an instance share. Text fields are copied in and out under
 * textMutex, while the setters for knobs and switches store a value and then raise a changed flag.
 * Some setters write the settings file at once; SetFps only marks it dirty and leaves the writing
 * to SaveGuiSettingsIfDirty. Preset paths are stored before the request flag that announces them
 * is raised.
 */
#include "GlobalData.h"

#include <locale>
#include <sstream>

#include "../LoadAndSafe/SafeAndLoad.h"
#include "Clock.h"
#include "ProductDescription.h"
#include "TextConversions.h"
#include "WriteLog.h"

namespace
{
bool validIndex(int i)
{
    return i >= 0 && i < GlobalData::listSize;
}
} // namespace

GlobalData::GlobalData(ProductDescription& product) : productDescription(product)
{
    lastSendTime = systemMillisNow();
}

void GlobalData::SetIp(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(textMutex);
    ip = text;
}

std::string GlobalData::GetIp() const
{
    const std::lock_guard<std::mutex> lock(textMutex);
    return ip;
}

void GlobalData::SetSerial(const std::string& text)
{
    {
        // The lock must end before the file is written: GuiSettingsText calls GetSerial, which
        // takes the same non-recursive mutex and would deadlock.
        const std::lock_guard<std::mutex> lock(textMutex);
        serial = text;
    }
    // Only the older unit types keep their serial in the settings file.
    if (productDescription.name == "Dalmoricon" || productDescription.name == "Ulvaskor")
        writeGuiSettings();
}

// Unlike SetSerial, this leaves the settings file alone, so a serial just read from it is not
// written straight back.
void GlobalData::LoadSerial(const std::string& text)
{
    const std::lock_guard<std::mutex> lock(textMutex);
    serial = text;
}

std::string GlobalData::GetSerial() const
{
    const std::lock_guard<std::mutex> lock(textMutex);
    return serial;
}

void GlobalData::SetDeviceFinderDone()
{
    WriteLog(100, "device finder done gesetzt", __FILE__, __LINE__, productDescription.name);
    deviceSearchPending = false;
}

void GlobalData::SetPleaseExit()
{
    WriteLog(0, "Please quit right now!", __FILE__, __LINE__, "Dalmoricon");
    {
        // The flag changes under exitMutex so that a thread which tests it under that mutex and
        // then waits cannot miss the notification.
        const std::lock_guard<std::mutex> lock(exitMutex);
        pleaseExit = true;
    }
    exitRequested.notify_all();
}

void GlobalData::setEntry(List& list, int i, const std::string& text)
{
    // An index outside 0 to listSize - 1 is ignored here and reads as empty text in getEntry.
    if (!validIndex(i))
        return;
    const std::lock_guard<std::mutex> lock(textMutex);
    list[static_cast<size_t>(i)] = text;
}

std::string GlobalData::getEntry(const List& list, int i) const
{
    if (!validIndex(i))
        return {};
    const std::lock_guard<std::mutex> lock(textMutex);
    return list[static_cast<size_t>(i)];
}

void GlobalData::setSwitch(std::atomic<int>& field, int index, int value)
{
    // The value is stored before its flag; the other way round, a reader could take the flag and
    // still pick up the old value.
    field = value;
    switchChanged[static_cast<size_t>(index)] = true;
}

void GlobalData::SetBalance(float value)
{
    balance = value;
    balanceChanged = true;
}

void GlobalData::SetKnob13Value(float value)
{
    knob13Value = value;
    knob13Changed = true;
}

void GlobalData::SetSize(float value)
{
    size = value;
    writeGuiSettings();
}

void GlobalData::SetKnobResolution(float value)
{
    knobResolution = value;
    writeGuiSettings();
}

void GlobalData::SetZeroPreset(bool value)
{
    zeroPreset = value;
    writeGuiSettings();
}

int GlobalData::SetFps(int n)
{
    // Zero or less keeps the old rate and period, and never reaches the division. The period is in
    // whole milliseconds: 60 gives 1000 / 60 = 16.
    if (n > 0)
    {
        fps = n;
        framePeriod = 1000 / n;
    }
    guiSettingsDirty = true;
    return framePeriod;
}

bool GlobalData::SaveGuiSettingsIfDirty()
{
    // exchange reads and clears the flag in one step before the write. A change that arrives
    // during the write sets it again and is saved by the next call.
    if (!guiSettingsDirty.exchange(false))
        return false;
    writeGuiSettings();
    return true;
}

std::string GlobalData::GuiSettingsText() const
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "Size = " << floatToString(size) << ";\n"
         << "Knob Resolution = " << intToString(truncatedToInt(knobResolution)) << ";\n"
         << "Serial = " << GetSerial() << ";\n"
         << "FPS = " << intToString(fps) << ";\n"
         << "ZeroPreset = " << (zeroPreset ? 1 : 0) << ";\n"
         << "MonoMode = " << (monoMode ? 1 : 0) << ";\n";
    return text.str();
}

void GlobalData::writeGuiSettings()
{
    std::stringstream content(GuiSettingsText());
    SafeAndLoad(*this, productDescription).SafeFiles("GuiSettings", content);
}

void GlobalData::SetPresetSavePath(const juce::String& path)
{
    {
        const std::lock_guard<std::mutex> lock(textMutex);
        presetSavePath = path;
    }
    savePresetRequest = true;
}

juce::String GlobalData::GetPresetSavePath() const
{
    const std::lock_guard<std::mutex> lock(textMutex);
    return presetSavePath;
}

// Only one path is kept: a second request made before the first is picked up replaces it.
void GlobalData::RequestPresetLoad(const std::string& path)
{
    {
        const std::lock_guard<std::mutex> lock(textMutex);
        presetLoadPath = path;
    }
    presetLoadRequest = true;
}

std::string GlobalData::GetPresetLoadPath() const
{
    const std::lock_guard<std::mutex> lock(textMutex);
    return presetLoadPath;
}
