// The record that makes the shared code base into the plug-in for one unit type:
// names, key word, editor size, knobs, panel rectangles and status texts.
#pragma once

#include <string>

class ProductDescription
{
public:
    // The defaults of the shared code base (another unit type), then the Vellacor values on top.
    ProductDescription();

    int editorHeight = 0;
    int editorWidth = 0;
    int knobCount = 0;

    int knobX[40] = {}, knobY[40] = {}, knobW[40] = {}, knobH[40] = {};
    std::string knobNames[40];
    int labelX[20] = {}, labelY[20] = {}, labelW[20] = {}, labelH[20] = {};
    int dialogX[20] = {}, dialogY[20] = {}, dialogW[20] = {}, dialogH[20] = {};
    std::string dialogTexts[20];
    int okButtonX[20] = {}, okButtonY[20] = {}, okButtonW[20] = {}, okButtonH[20] = {};
    std::string texts2[20];
    int buttonX[20] = {}, buttonY[20] = {}, buttonW[20] = {}, buttonH[20] = {};

    std::string name;
    std::string keyWord;
    std::string makerFolder;
    std::string version;

    std::string GetName() const { return name; }
    std::string GetKeyWord() const { return keyWord; }
    std::string GetMakerFolder() const { return makerFolder; }
    std::string GetVersion() const { return version; }
    int GetKnobCount() const { return knobCount; }
    std::string GetKnobName(int i) const { return knobNames[i]; }
    std::string GetDialogText(int i) const { return dialogTexts[i]; }

private:
    void setGeneralDefaults();
    void setVellacorValues();
};
