// A post that asks two questions before the run: q1 shows the value it asks for (wire diameter
// 0.25), so an empty answer keeps it; q2 (the feed) does not. The start of the program writes
// both.
#pragma once

namespace wirerev::test {

inline constexpr const char* kQuestionPost =
    "fs 1 1.3\n"
    "fmt \"D\" 1 wd\n"
    "fmt \"F\" 1 feed\n"
    "wd : 0.25\n"
    "fq 1 wd Wire diameter //wd//?\n"
    "fq 2 feed Feed?\n"
    "pprep\n"
    "  q1\n"
    "  q2\n"
    "psof\n"
    "  \"WD\", *wd, *feed\n";

}  // namespace wirerev::test
