// make-plotstyles FOLDER: writes the plot style tables that come with the program
// (support/plotstyles): "monochrome.ctb", "grayscale.ctb" and "brisko.stb".
#include "BriskoPlotStyleTable.h"

#include <cstdio>
#include <string>

namespace {

// Starts from the default colour table and turns each of its styles black by setting both colour
// fields.
BriskoPlotStyleTable monochrome() {
    BriskoPlotStyleTable t = BriskoPlotStyleTable::newColorTable();
    t.description = "Every colour plots black";
    for (BriskoPlotStyle& s : t.styles)
        s.color = s.modeColor = BriskoPlotStyle::trueColor(0, 0, 0);
    return t;
}

// Keeps the default table's colours. It replaces each style's colour policy with the dither and
// greyscale flags, overwriting whatever policy newColorTable set.
BriskoPlotStyleTable grayscale() {
    BriskoPlotStyleTable t = BriskoPlotStyleTable::newColorTable();
    t.description = "Every colour plots as its shade of grey";
    for (BriskoPlotStyle& s : t.styles)
        s.colorPolicy = BriskoPlotStyle::kDither | BriskoPlotStyle::kGrayscale;
    return t;
}

// A style whose name and localized name are the same text; every other field keeps its default.
BriskoPlotStyle style(const char* name, const char* description) {
    BriskoPlotStyle s;
    s.name = s.localizedName = name;
    s.description = description;
    return s;
}

BriskoPlotStyleTable named() {
    BriskoPlotStyleTable t = BriskoPlotStyleTable::newNamedTable();
    t.description = "Styles for plans: black, screened, heavy and fine lines";
    BriskoPlotStyle black = style("Black", "Plots black");
    black.color = black.modeColor = BriskoPlotStyle::trueColor(0, 0, 0);
    BriskoPlotStyle screened = style("Screened 50%", "Plots black with half the ink");
    screened.color = screened.modeColor = BriskoPlotStyle::trueColor(0, 0, 0);
    screened.screen = 50;
    BriskoPlotStyle heavy = style("Heavy", "Black, 0.70 mm wide");
    heavy.color = heavy.modeColor = BriskoPlotStyle::trueColor(0, 0, 0);
    heavy.lineweight = 17; // 0.70 mm in the standard pen table
    BriskoPlotStyle fine = style("Fine", "Black, 0.13 mm wide");
    fine.color = fine.modeColor = BriskoPlotStyle::trueColor(0, 0, 0);
    fine.lineweight = 4; // 0.13 mm
    BriskoPlotStyle gray = style("Grayscale", "Plots in grey shades");
    gray.colorPolicy = BriskoPlotStyle::kDither | BriskoPlotStyle::kGrayscale;
    // The five styles go after any styles that newNamedTable already made, in this order.
    t.styles.insert(t.styles.end(), {black, screened, heavy, fine, gray});
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-plotstyles FOLDER\n");
        // Exit status 2 for wrong usage, 1 for a failed write and 0 once all three files are
        // saved.
        return 2;
    }
    const std::string folder = argv[1];
    // All three tables are built before any file is written.
    const std::pair<const char*, BriskoPlotStyleTable> tables[] = {
        {"monochrome.ctb", monochrome()}, {"grayscale.ctb", grayscale()}, {"brisko.stb", named()}};
    for (const auto& [name, table] : tables) {
        std::string why;
        // Each file goes to FOLDER joined with "/". The first failed save stops the run with its
        // reason, so earlier files stay written and later ones are not tried.
        if (!table.save(folder + "/" + name, why)) {
            std::fprintf(stderr, "make-plotstyles: %s: %s\n", name, why.c_str());
            return 1;
        }
    }
    return 0;
}
