// Draws the panel's images into a folder, and optionally a contact sheet of them for a look.
#include "Artwork.h"
#include "Preview.h"

namespace
{
// Reports a failure on stderr and returns false; the caller decides the exit code.
bool writePng(const juce::File& folder, const char* name, const juce::Image& image)
{
    const auto file = folder.getChildFile(name);
    // A FileOutputStream opened on an existing file appends to it, so the old image has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream(image, out))
    {
        std::fprintf(stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: %s <output folder> [preview.png]\n", argv[0]);
        return 2;
    }
    // A relative argument is resolved against the working directory; an absolute path is taken as
    // it is.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    folder.createDirectory();

    // Each file name doubles as the key under which drawPreview receives the image. The lambdas
    // fix the bool argument of functions that draw two variants.
    const std::pair<const char*, std::function<juce::Image()>> images[] = {
        {"panel.png", Artwork::drawPanel},
        {"bezel.png", Artwork::drawBezel},
        {"knob_strip.png", Artwork::drawKnobStrip},
        {"lamp_lit.png", [] { return Artwork::drawLamp(true); }},
        {"lamp_dark.png", [] { return Artwork::drawLamp(false); }},
        {"switch_down.png", [] { return Artwork::drawLever(true); }},
        {"switch_up.png", [] { return Artwork::drawLever(false); }},
        {"loading.png", Artwork::drawLoadingStrip},
        {"sad_face.png", Artwork::drawSadFace},
        {"Qvx.png", Artwork::drawMakerLogo},
        {"preset_page.png", Artwork::drawPresetPage},
        {"folder_icon.png", Artwork::drawFolderIcon},
    };
    std::map<juce::String, juce::Image> drawn;
    for (const auto& [name, draw] : images)
    {
        drawn[name] = draw();
        // The first failed write stops the run; images already written stay in the folder.
        if (!writePng(folder, name, drawn[name]))
            return 1;
    }
    if (argc == 3)
    {
        const auto preview = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
        // The temporary String behind toRawUTF8 lives until this whole expression ends, so the
        // pointer stays valid throughout writePng.
        return writePng(preview.getParentDirectory(), preview.getFileName().toRawUTF8(),
                        Artwork::drawPreview(drawn))
                   ? 0
                   : 1;
    }
    return 0;
}
