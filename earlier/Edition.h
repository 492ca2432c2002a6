#pragma once

// Which of the two programs built from these sources is running: the program
// itself, or its earlier edition (no TCP command server, no 2D-analysis save
// panel, its own analyzer form, widgets removed from the main form, batch
// ending and debug lines). The edition is set once by main before any window or worker
// exists and is only read afterwards, from any thread.
class Edition
{
public:
    enum Kind { Main, Earlier };

    static void set(Kind kind);
    static Kind current();
    static bool isEarlier() { return current() == Earlier; }
};
