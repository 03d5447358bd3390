// The order in which the program lists file names: the Select list, the open
// dialog of Drive/Dir and pictool's sheet all keep to it.
#pragma once

// Compares two names as file managers order them: a run of digits counts
// as the number it writes (so "graph 2.PIC" stands before "graph 10.PIC"),
// letters count without regard to case, and every other byte by its value
// (UTF-8 keeps the order of its characters that way). Names that differ
// only in case or in leading zeros still differ: their byte order decides,
// so no two names are ever the same to it. Negative, 0 or positive, as
// strcmp.
int CompareNamesNaturally(const char* first, const char* second);
