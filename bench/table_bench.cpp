// Renders an issue table whose title cell holds a 2 MB text (as a hostile or odd server might
// send in a summary) fitted to a 100-column terminal. Wrapping must cost time in proportion
// to the text: well under a second here.
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "presentation/table.hpp"

int main(int argc, char** argv) {
    const int words = argc > 1 ? std::atoi(argv[1]) : 400'000;
    std::string summary;
    for (int i = 0; i < words; ++i) summary += i ? " word" : "word";
    tolv::presentation::Table table({"#", "ID", "Type", "Status", "Estimation", "Spent Time", "Sprint", "Assignee", "Title"});
    table.add_row({"1", "P-1", "Bug", "Open", "N/A", "N/A", "N/A", "unassigned", summary});

    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out;
    table.write(out, 100);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fmt::print("table: a {:.1f} MB cell fitted to 100 columns: {:.3f} s ({:.1f} MB out)\n",
               static_cast<double>(summary.size()) / 1e6, seconds, static_cast<double>(out.str().size()) / 1e6);
    return 0;
}
