#include "screen/colours.h"

namespace screen {
namespace {

ColourSet g_colours = kColourDisplaySet;

}  // namespace

const ColourSet& Colours() { return g_colours; }

void ChooseColours(bool colour_display) { g_colours = colour_display ? kColourDisplaySet : kMonochromeSet; }

}  // namespace screen
