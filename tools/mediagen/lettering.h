// Lettering for the pictures: text set in the M PLUS 1 face through FreeType,
// found with fontconfig, as coverage masks that the canvas paints.
#pragma once

#include <string>
#include <vector>

namespace mediagen {

struct TextMask {
    int width = 0, height = 0;  // the mask's size in pixels
    int baseline = 0;           // rows from the top of the mask to the baseline
    int origin = 0;             // columns from the left of the mask to the pen's start
    int advance = 0;            // the pen's travel over the whole text
    std::vector<float> coverage;
};

class Lettering {
public:
    // weight: a fontconfig weight (FC_WEIGHT_BOLD 200, FC_WEIGHT_BLACK 210).
    Lettering();
    ~Lettering();
    Lettering(const Lettering&) = delete;
    Lettering& operator=(const Lettering&) = delete;

    // Opens the face; false, with the reason, when fontconfig finds no
    // M PLUS 1 face of that weight or FreeType cannot read it.
    bool Open(int weight, std::string* error);
    // Sets UTF-8 text at the pixel size; stroke > 0 grows every glyph by that
    // many pixels, for outlines drawn under the text.
    TextMask Render(const std::string& utf8, int pixelSize, float stroke) const;
    // The file the face was read from.
    const std::string& file() const { return file_; }

private:
    void* library_ = nullptr;  // FT_Library
    void* face_ = nullptr;     // FT_Face
    std::string file_;
};

}  // namespace mediagen
