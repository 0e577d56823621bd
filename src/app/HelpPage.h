// Where the program's help page is: beside the program, or in an installed program's data.
#pragma once

#include <string>

namespace morvex::app {

// The help page to open, given `beside`: the page beside the program (its own name with
// .html), as on Windows and in the build tree. An installed program has none there and looks
// in its data folder, <program folder>/../share/morvex/morvex.html: found from where the
// program is, not from a prefix compiled in, so a package under any prefix, or a tree copied
// elsewhere, finds its page. `beside` when neither reads, so F1 still says the page is missing.
std::string FindHelpPage(const std::string& beside);

}  // namespace morvex::app
